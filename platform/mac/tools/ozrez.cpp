// ozrez: compiles a resource source file into a resource file.
//
// Source format (UTF-8; texts are stored in Mac Roman, and a character Mac Roman lacks is
// an error rather than a silent substitute):
//
//   # a comment, to the end of the line
//   resource 'STR#' 29590 "Engine messages" {
//     1 "First message ^1"          # an optional leading number checks the index
//     "Second message"
//     5 "Fifth"                     # skipped numbers become empty strings
//   }
//   resource 'STR ' 128 { "one string" }
//   resource 'TEXT' 129 { "text " "continued" }
//   resource 'OzCS' 20000 "Settings" { $"0001 0203" "bytes" }
//
// String escapes: \" \\ \n (LF) \r (CR) \t \xHH (one byte).
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mac/Files.h"
#include "mac/OzTextLexer.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {

// Adds the tokens of the resource language to the base lexer, whose src, pos and line it works on.
// The readers either return a complete token with pos just after it or end the program through
// Fail.
struct Lexer : OzTextLexer {
  std::string file;

  // Ends the process, so callers need no error path. The output is written only after the whole
  // source has been read, so a failure here leaves an earlier output file as it was.
  [[noreturn]] void Fail(const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    std::exit(1);
  }

  void Expect(char c) {
    // Peek has to leave pos on the character it returns, since the step below moves past that one
    // alone.
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++pos;
  }

  std::string Word() {
    SkipSpace();
    size_t start = pos;
    while (pos < src.size() && (std::isalnum(UInt8(src[pos])) || src[pos] == '_')) ++pos;
    if (start == pos) Fail("expected a word");
    return src.substr(start, pos - start);
  }

  long Number() {
    SkipSpace();
    size_t start = pos;
    if (pos < src.size() && src[pos] == '-') ++pos;
    while (pos < src.size() && std::isdigit(UInt8(src[pos]))) ++pos;
    // A minus sign with no digit after it is refused here, before stol could see it.
    if (start == pos || (pos == start + 1 && src[start] == '-')) Fail("expected a number");
    return std::stol(src.substr(start, pos - start));
  }

  OSType Type() {
    Expect('\'');
    // Five bytes are needed: the four of the type and the closing quote. Spaces count, so 'STR '
    // is a full type.
    if (pos + 5 > src.size() || src[pos + 4] != '\'') Fail("a resource type has four characters");
    OSType t = 0;
    // The first character ends up in the highest byte: 'STR#' becomes 0x53545223.
    for (int i = 0; i < 4; ++i) t = (t << 8) | UInt8(src[pos + size_t(i)]);
    pos += 5;
    return t;
  }

  // A quoted UTF-8 text, returned in Mac Roman.
  std::string Text() {
    Expect('"');
    std::string utf8;
    std::string out;
    // Plain characters wait in utf8 and are converted together, while a \x byte goes to out as it
    // stands. Flushing before each such byte keeps the order: an é followed by \x41 gives 8E 41.
    auto flushUtf8 = [&]() {
      for (size_t i = 0; i < utf8.size();) {
        int32_t n = 0;
        // A negative result means malformed input; otherwise n is the number of bytes the
        // character took and moves the loop on.
        const int32_t v = OzUTF8Decode(reinterpret_cast<const UInt8*>(utf8.data()) + i,
                                       int64_t(utf8.size() - i), &n);
        if (v < 0) Fail("invalid UTF-8");
        const UTF32Char c = UTF32Char(v);
        UInt8 mac;
        if (!OzUnicodeToMacRoman(c, &mac)) Fail("character U+" + Hex(c) + " has no Mac Roman form");
        out.push_back(char(mac));
        i += n;
      }
      utf8.clear();
    };
    while (true) {
      if (pos >= src.size() || src[pos] == '\n') Fail("unterminated string");
      char c = src[pos++];
      if (c == '"') break;
      if (c != '\\') {
        utf8.push_back(c);
        continue;
      }
      if (pos >= src.size()) Fail("unterminated string");
      char e = src[pos++];
      switch (e) {
        case 'n': utf8.push_back('\n'); break;
        case 'r': utf8.push_back('\r'); break;
        case 't': utf8.push_back('\t'); break;
        case '"': utf8.push_back('"'); break;
        case '\\': utf8.push_back('\\'); break;
        case 'x': {
          if (pos + 2 > src.size()) Fail("bad \\x escape");
          flushUtf8();
          out.push_back(char(std::stoi(src.substr(pos, 2), nullptr, 16)));
          pos += 2;
          break;
        }
        default: Fail(std::string("unknown escape \\") + e);
      }
    }
    flushUtf8();
    return out;
  }

  std::string HexBytes() {
    // The caller has already seen the '$' with Peek, so it is skipped unchecked.
    ++pos;  // '$'
    Expect('"');
    std::string out;
    std::string digits;
    while (pos < src.size() && src[pos] != '"') {
      char c = src[pos++];
      // Digits are gathered first and paired afterwards, so white space may stand anywhere: "0001
      // 0203" gives the four bytes 00 01 02 03.
      if (std::isxdigit(UInt8(c))) digits.push_back(c);
      else if (!std::isspace(UInt8(c))) Fail("bad hex digit");
    }
    Expect('"');
    if (digits.size() % 2) Fail("odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2) out.push_back(char(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
  }

  static std::string Hex(UTF32Char c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", unsigned(c));
    return buf;
  }
};

// Builds the data of a string list: a two-byte count, high byte first, then each string behind its
// own length byte. That byte is why an entry stops at 255.
std::string StringList(Lexer& lx) {
  std::vector<std::string> items;
  while (lx.Peek() != '}') {
    if (lx.AtEnd()) lx.Fail("missing '}'");
    if (std::isdigit(UInt8(lx.Peek()))) {
      long n = lx.Number();
      // Numbers may skip ahead but not go back. After two strings the next is 3: a 5 adds two
      // empty ones so that its text becomes the fifth, while a 2 is refused.
      if (n < long(items.size()) + 1) lx.Fail("string number " + std::to_string(n) + " out of order");
      while (long(items.size()) + 1 < n) items.emplace_back();
    }
    std::string s = lx.Text();
    if (s.size() > 255) lx.Fail("a string-list entry holds at most 255 bytes");
    items.push_back(s);
  }
  if (items.size() > 0x7FFF) lx.Fail("too many strings");
  std::string data;
  // 300 strings are stored as 01 2C.
  data.push_back(char(items.size() >> 8));
  data.push_back(char(items.size()));
  for (auto& s : items) {
    data.push_back(char(s.size()));
    data += s;
  }
  return data;
}

}  // namespace

// Returns 2 for wrong usage, 1 for a file or source error and 0 when the output was written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ozrez <source.rez> <output.rsrc>\n";
    return 2;
  }
  Lexer lx;
  lx.file = argv[1];
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "ozrez: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  lx.src = buf.str();

  std::vector<OzResourceEntry> entries;
  while (!lx.AtEnd()) {
    if (lx.Word() != "resource") lx.Fail("expected 'resource'");
    OzResourceEntry e;
    e.type = lx.Type();
    long id = lx.Number();
    // Tested while still a long, because narrowing first would turn 40000 into the valid id
    // -25536.
    if (id < -32768 || id > 32767) lx.Fail("resource id out of range");
    e.id = ResID(id);
    if (lx.Peek() == '"') e.name = lx.Text();
    if (e.name.size() > 255) lx.Fail("resource name too long");
    // Two resources may share an id if their types differ; only the pair must be unique.
    for (auto& other : entries)
      if (other.type == e.type && other.id == e.id) lx.Fail("duplicate resource");
    lx.Expect('{');
    if (e.type == kStringListResType) {
      e.data = StringList(lx);
    } else if (e.type == kStringResType) {
      std::string s = lx.Text();
      if (s.size() > 255) lx.Fail("a 'STR ' holds at most 255 bytes");
      e.data = std::string(1, char(s.size())) + s;
    } else {
      while (lx.Peek() != '}') {
        if (lx.AtEnd()) lx.Fail("missing '}'");
        // Pieces are joined with no length or separator, so $"0001" "ab" gives 00 01 61 62.
        e.data += lx.Peek() == '$' ? lx.HexBytes() : lx.Text();
      }
    }
    lx.Expect('}');
    entries.push_back(std::move(e));
  }

  std::string image = OzEncodeResourceFile(entries);
  if (OzWriteFileAside(argv[2], image.data(), image.size()) != noErr) {
    std::cerr << "ozrez: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
