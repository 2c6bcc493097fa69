// idhost's tagged-text actions: host tagged-text files read into a story (a new one, or a
// text frame's in place of its text) by the layers' reader through a streaming story, and
// story ranges written out by the layers' writer.
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "Actions.h"
#include "indesign/ICommand.h"
#include "indesign/IDataBase.h"
#include "mac/Files.h"
#include "mac/UnicodeUtilities.h"
#include "oz/InDesignTagPutter.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStreamingStory.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

// The story of a text frame (ITEM as the item actions take it), or of the first page's
// primary frame for "primary"; null with the error set. An import streams into it.
OzRef<OzStory> QueryFrameStory(IdHostCall& c, OzDocument* doc, const std::string& word, const char* action,
                               bool streaming = false) {
  UID item;
  if (word == "primary") {
    item = doc->GetPrimaryTextItemUID();
  } else if (!IdHostParseItem(c.db, word, &item)) {
    c.Fail(std::string(action) + ": no item \"" + word + "\"");
    return {};
  }
  OzPageItem frame(doc, item);
  if (!item.IsValid() || !frame.IsTextItem()) {
    c.Fail(std::string(action) + ": \"" + word + "\" is no text frame");
    return {};
  }
  OzRef<OzStory> story(streaming ? new OzStreamingStory(frame) : new OzStory(frame));
  if (!story->IsValid()) {
    c.Fail(std::string(action) + ": the frame has no story");
    return {};
  }
  return story;
}

// Why the host tagged-text reader stopped, by its error.
std::string ReaderReason(int32_t code, const std::string& value) {
  switch (code) {
    case 1: return "the tag is malformed (an encoding tag that is not the first, a character code without 1 to 8 "
                   "hexadecimal digits or past U+10FFFF, a value the attribute cannot read, or a table tag out of "
                   "its place, with numbers the table does not have, or text between a table's cells or a return "
                   "inside a cell)";
    case 2: return "the tag's name is longer than 56 letters and digits";
    case 9: return "the value \"" + value + "\" is no number";
    case 10: return "the value \"" + value + "\" is out of the attribute's range or not of its form";
    case 12: return "the file ends inside the tag or inside a table";
    case 37: return "the value \"" + value + "\" has an exponent out of range";
    case 28: return "the host cannot make the attribute, or a table there";
    case 46: return "a character above U+FFFF stands in a tag's name or does not fit into its value";
    case 50: return "there is no memory for the reader";
    case -36: return "the bytes there are no characters of the file's encoding";
    default: return "the host could not apply the tag";
  }
}

// Line and character (from 1) of a byte position of the file, in units of its encoding.
std::string LineAndCharacter(const std::string& bytes, int32_t at, OzTextEncoding enc) {
  const size_t unit = enc == kOzTextEncodingUTF16LE || enc == kOzTextEncodingUTF16BE   ? 2
                      : enc == kOzTextEncodingUTF32LE || enc == kOzTextEncodingUTF32BE ? 4
                                                                                       : 1;
  const bool big = enc == kOzTextEncodingUTF16BE || enc == kOzTextEncodingUTF32BE;
  size_t end = at < 0 || size_t(at) > bytes.size() ? bytes.size() : size_t(at);
  size_t i = 0;
  if (unit > 1 && bytes.size() >= 2 && (uint8_t(bytes[0]) == 0xFE || uint8_t(bytes[0]) == 0xFF) &&
      (uint8_t(bytes[1]) == 0xFE || uint8_t(bytes[1]) == 0xFF))
    i = unit == 4 ? 4 : 2;  // the byte-order mark
  else if (unit == 1 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    i = 3;
  long line = 1, column = 1;
  uint32_t previous = 0;
  for (; i + unit <= end; i += unit) {
    uint32_t v = 0;
    for (size_t k = 0; k < unit; k++) v |= uint32_t(uint8_t(bytes[i + k])) << (8 * (big ? unit - 1 - k : k));
    if (v == '\n' && previous == '\r') {
      previous = v;
      continue;  // one line end
    }
    previous = v;
    if (v == '\r' || v == '\n') {
      line++;
      column = 1;
    } else if (unit > 1 || (v & 0xC0) != 0x80 || enc != kOzTextEncodingUTF8) {
      column++;  // a UTF-8 continuation byte is no character of its own
    }
  }
  return "line " + FormatWhole(line) + ", character " + FormatWhole(column);
}

// Where the first malformed UTF-8 sequence before `end` starts, by the one strict decoder
// (the stream stops only after it); end when there is none.
int32_t FirstMalformedUTF8(const std::string& bytes, int32_t end) {
  const auto* b = reinterpret_cast<const UInt8*>(bytes.data());
  const int32_t n = end < 0 || size_t(end) > bytes.size() ? int32_t(bytes.size()) : end;
  for (int32_t i = 0, width = 0; i < n; i += width)
    if (OzUTF8Decode(b + i, int64_t(bytes.size()) - i, &width) < 0) return i;
  return end;
}

bool ImportTagged(IdHostCall& c) {
  if (c.size() < 2 || c.size() > 3) return c.Fail("import-tagged: give a file, and a text frame or none");
  std::ifstream in(c.w[1], std::ios::binary);
  if (!in) return c.Fail("import-tagged: cannot read \"" + c.w[1] + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  OzDocument doc(c.db);
  // One import is one undo step; one that fails is rolled back whole, so a frame keeps
  // its text and no new story is left.
  PMString name("Import Tagged Text");
  CmdUtils::SequenceContext step(&name);
  OzRef<OzStory> story;
  if (c.size() == 3) {
    story = QueryFrameStory(c, &doc, c.w[2], "import-tagged", true);
    if (!story) return step.SetState(kFailure), false;
    if (story->GetLength() > 0 && !story->DeleteText(0, story->GetLength())) {
      story.reset();
      step.SetState(kFailure);
      return c.Fail("import-tagged: the frame's text could not be replaced");
    }
    story->SetSelection(0, 0, false);
  } else {
    int32_t error = 0;
    OzRef<OzStory> made(OzStory::CreateFromIDTaggedText(&doc, nullptr, 0, error));
    if (!made) return step.SetState(kFailure), c.Fail("import-tagged: the host could not make a story (" + FormatWhole(error) + ")");
    story.reset(new OzStreamingStory(&doc, made->GetTextModel(), nullptr));
  }
  // Bytes in Mac Roman unless a byte-order mark or the first tag says otherwise.
  OzMemoryStreamAgent block(bytes.data(), int32_t(bytes.size()));
  OzTextStream stream(&block, kOzTextEncodingMacRoman, kOzStreamText);
  int32_t result;
  std::string problem;
  {
    InDesignTagScanner reader(&doc);
    OzStoryTSAgent agent(story.get());
    result = reader.Run(stream, &agent);
    if (result != 0 && result == reader.GetError()) {
      // Bad bytes are shown where they are, inside a tag too; other faults at their tag.
      int32_t at = reader.GetErrorTagStart() >= 0 && result != -36 ? reader.GetErrorTagStart() : reader.GetErrorPosition();
      if (result == -36 && stream.GetEncoding() == kOzTextEncodingUTF8) at = FirstMalformedUTF8(bytes, at);
      problem = LineAndCharacter(bytes, at, stream.GetEncoding());
      if (!reader.GetErrorTagName().empty() || reader.GetErrorTagStart() >= 0) {
        PMString tag(reinterpret_cast<const UniChar*>(reader.GetErrorTagName().data()),
                     int32(reader.GetErrorTagName().size()));
        problem += ", tag <" + tag.GetUTF8() + ">";
      }
      problem += ": " + ReaderReason(result, reader.GetErrorValue().GetUTF8()) + " (error " + FormatWhole(result) + ")";
    } else if (result != 0) {
      problem = "the story did not take the text (error " + FormatWhole(result) + ")";
    }
  }
  int32_t length = story->GetLength();
  story.reset();
  if (result != 0) {
    step.SetState(kFailure);
    return c.Fail("import-tagged: \"" + c.w[1] + "\" " + problem + "; nothing was imported");
  }
  c.out << "imported " << length << " character(s)\n";
  return true;
}

bool ExportTagged(IdHostCall& c) {
  if (c.size() != 3 && c.size() != 5) return c.Fail("export-tagged: give a file, a text frame, and a range or none");
  OzDocument doc(c.db);
  OzRef<OzStory> story = QueryFrameStory(c, &doc, c.w[2], "export-tagged");
  if (!story) return false;
  int32_t start = 0, end = 0;
  if (c.size() == 5) {
    long a = 0, b = 0;
    if (!ParseCount(c.w[3], 0L, long(story->GetLength()), &a) || !ParseCount(c.w[4], a, long(story->GetLength()), &b))
      return c.Fail("export-tagged: the range is not in the story");
    start = int32_t(a);
    end = int32_t(b);
  }
  tstring out;
  int32_t result;
  {
    InDesignTagPutter writer(-1);
    writer.mFlags = kOzPutNoStylePass;
    writer.mEncoding = kOzTextEncodingMacRoman;
    IDTagPutterAgent agent(out);
    result = writer.PutStory(story.get(), start, end, &agent);
  }
  story.reset();
  if (result != 0) return c.Fail("export-tagged: writing failed with error " + FormatWhole(result));
  // The file: the encoding tag, then the text in Mac Roman (the writer put what it lacks as
  // character tags), written whole or not at all. A style name or tag value has no such
  // tags: a character of it that Mac Roman lacks would come back as another name.
  std::string bytes = "<ASCII-MAC>\r";
  const UniChar* units = out.data();
  for (int32_t i = 0, n = int32_t(out.length()), width = 1; i < n; i += width) {
    const UTF32Char ch = OzUniCharAt(units + i, n - i, &width);
    const uint8_t b = ch < 0x80 ? uint8_t(ch) : OzUnicodeUtils::UTF32CharToMacChar(ch);
    if (!b && ch)
      return c.Fail("export-tagged: " + FormatCharCode(ch) + " of a style name or tag value has no Mac Roman "
                    "character; nothing was written to \"" + c.w[1] + "\"");
    bytes.push_back(char(b));
  }
  if (OSErr err = OzWriteFileAside(c.w[1], bytes.data(), bytes.size()))
    return c.Fail("export-tagged: cannot write \"" + c.w[1] + "\" (error " + FormatWhole(err) + ")");
  c.out << "exported " << bytes.size() << " byte(s)\n";
  return true;
}

const IdHostAction kActions[] = {
    {"import-tagged", "FILE [FRAME]",
     "reads a host tagged-text file into a new story, or into the text frame\nFRAME (an item number, last or primary) in place of its text",
     kNeedsDocument, ImportTagged},
    {"export-tagged", "FILE FRAME [START END]",
     "writes the story of FRAME (or its range START..END) as host tagged text\n(Mac Roman, other characters as <0x...> tags)",
     kNeedsDocument, ExportTagged},
};

}  // namespace

IdHostActionGroup TaggedTextActions() { return {"host tagged text:", kActions}; }
