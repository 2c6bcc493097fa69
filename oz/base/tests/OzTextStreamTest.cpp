/*
 * Runs fixed byte strings through OzTextStream and checks the characters that come out, then
 * writes characters and checks the bytes. An agent over memory, a string or a handle holds the
 * bytes and a starting encoding; the stream on top decodes or encodes them, folds line ends, and
 * keeps the current encoding and the state bits. Many tests send a table of cases through one loop
 * and name the failing row in the message. Each agent is declared before the stream that points at
 * it, so it outlives that stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oztest/Streams.h"
#include "mac/MacMemory.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"

using oztest::ReadChars;
using oztest::WrittenBytes;

namespace {

struct DecodeCase {
  const char* name;
  // Given an explicit length where it holds a zero byte, since a std::string built from a bare
  // literal stops at the first zero.
  std::string bytes;
  OzTextEncoding start;  // the agent's encoding before detection
  std::vector<int32_t> chars;
  OzTextEncoding encoding;  // after reading
  bool detected;
};

}  // namespace

// Longer patterns have to win over shorter ones: FF FE 00 00 opens with the UTF-16 LE mark, yet
// must be taken as the UTF-32 LE mark. A recognised mark is consumed and does not appear among the
// characters. A pattern that fails halfway gives its bytes back: EF BB 41 is no UTF-8 mark, so EF
// and BB come out as the Mac Roman characters U+00D4 and U+00AA.
TEST(OzTextStream, RecognisesMarksAndZeroBytesAtTheStart) {
  const DecodeCase cases[] = {
      {"utf16le mark", std::string("\xFF\xFE\x41\x00", 4), kOzTextEncodingMacRoman, {'A'},
       kOzTextEncodingUTF16LE, true},
      {"utf16le zeros", std::string("\x41\x00\x42\x00", 4), kOzTextEncodingMacRoman, {'A', 'B'},
       kOzTextEncodingUTF16LE, true},
      {"utf16be zeros", std::string("\x00\x41\x00\x42", 4), kOzTextEncodingMacRoman, {'A', 'B'},
       kOzTextEncodingUTF16BE, true},
      {"utf16be mark", std::string("\xFE\xFF\x00\x41", 4), kOzTextEncodingMacRoman, {'A'},
       kOzTextEncodingUTF16BE, true},
      {"utf32le mark", std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8),
       kOzTextEncodingMacRoman, {'A'}, kOzTextEncodingUTF32LE, true},
      {"utf32be mark", std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8),
       kOzTextEncodingMacRoman, {'A'}, kOzTextEncodingUTF32BE, true},
      {"utf32be zeros", std::string("\x00\x00\x00\x41", 4), kOzTextEncodingMacRoman, {'A'},
       kOzTextEncodingUTF32BE, true},
      {"utf8 mark", std::string("\xEF\xBB\xBF\x41", 4), kOzTextEncodingMacRoman, {'A'},
       kOzTextEncodingUTF8, true},
      {"half a utf8 mark", std::string("\xEF\xBB\x41", 3), kOzTextEncodingMacRoman,
       {0x00D4, 0x00AA, 'A'}, kOzTextEncodingMacRoman, false},
      {"plain", "Ab", kOzTextEncodingWinLatin1, {'A', 'b'}, kOzTextEncodingWinLatin1, false},
  };
  for (const DecodeCase& c : cases) {
    OzMemoryStreamAgent agent(c.bytes.data(), int32_t(c.bytes.size()), 0, c.start);
    OzTextStream s(&agent, kOzStreamBinary);
    EXPECT_EQ(ReadChars(s), c.chars) << c.name;
    EXPECT_EQ(s.GetEncoding(), c.encoding) << c.name;
    EXPECT_EQ(s.WasDetected(), c.detected) << c.name;
    EXPECT_EQ(s.rdstate(), kOzStreamEnd | kOzStreamFail) << c.name;
  }
}

// Only the first get is checked, so a row shows one character or one error. E2 82 AC gives 0x2000
// + 0x80 + 0x2C = 0x20AC; F0 82 82 AC carries the same value in four bytes and is refused as
// overlong. F4 90 80 80 would be 0x110000, one past the largest code point. A malformed character
// sets fail alone, while one that runs out of bytes sets end as well.
TEST(OzTextStream, DecodesEachEncodingAndRejectsMalformedUTF8) {
  struct Case {
    const char* name;
    OzTextEncoding enc;
    std::string bytes;
    int32_t first;
    uint16_t state;  // after the first get
  } cases[] = {
      {"e acute", kOzTextEncodingUTF8, "\xC3\xA9", 0xE9, 0},
      {"euro", kOzTextEncodingUTF8, "\xE2\x82\xAC", 0x20AC, 0},
      {"emoji", kOzTextEncodingUTF8, "\xF0\x9F\x98\x80", 0x1F600, 0},
      {"surrogate", kOzTextEncodingUTF8, "\xED\xA0\x80", -1, kOzStreamFail},
      {"lone continuation", kOzTextEncodingUTF8, "\x80", -1, kOzStreamFail},
      {"five-byte lead", kOzTextEncodingUTF8, "\xF8\x88\x80\x80\x80", -1, kOzStreamFail},
      // U+FFFE and U+FFFF are characters: what the writer writes, the reader reads.
      {"U+FFFE", kOzTextEncodingUTF8, "\xEF\xBF\xBE", 0xFFFE, 0},
      {"U+FFFF", kOzTextEncodingUTF8, "\xEF\xBF\xBF", 0xFFFF, 0},
      // Overlong forms would smuggle a slash or a NUL past a check of the bytes.
      {"overlong zero", kOzTextEncodingUTF8, std::string("\xC0\x80", 2), -1, kOzStreamFail},
      {"overlong slash", kOzTextEncodingUTF8, "\xC0\xAF", -1, kOzStreamFail},
      {"overlong three-byte zero", kOzTextEncodingUTF8, std::string("\xE0\x80\x80", 3), -1, kOzStreamFail},
      {"overlong four-byte", kOzTextEncodingUTF8, "\xF0\x82\x82\xAC", -1, kOzStreamFail},
      {"above U+10FFFF", kOzTextEncodingUTF8, "\xF4\x90\x80\x80", -1, kOzStreamFail},
      {"largest", kOzTextEncodingUTF8, "\xF4\x8F\xBF\xBF", 0x10FFFF, 0},
      {"cut short", kOzTextEncodingUTF8, "\xE2\x82", -1, kOzStreamEnd | kOzStreamFail},
      {"mac euro", kOzTextEncodingMacRoman, "\xDB", 0x20AC, 0},
      {"windows euro", kOzTextEncodingWinLatin1, "\x80", 0x20AC, 0},
      {"windows undefined", kOzTextEncodingWinLatin1, "\x81", '?', 0},
      {"7-bit keeps the byte", kOzTextEncoding7Bit, "\xE9", 0xE9, 0},
      {"utf16be unit", kOzTextEncodingUTF16BE, "\x20\xAC", 0x20AC, 0},
      {"utf16 half unit", kOzTextEncodingUTF16LE, "\x41", -1, kOzStreamEnd | kOzStreamFail},
      {"utf32le", kOzTextEncodingUTF32LE, std::string("\x00\xF6\x01\x00", 4), 0x1F600, 0},
      {"utf32 all bits", kOzTextEncodingUTF32LE, "\xFF\xFF\xFF\xFF", -1, kOzStreamFail},
      {"utf32 above U+10FFFF", kOzTextEncodingUTF32LE, std::string("\x00\x00\x11\x00", 4), -1, kOzStreamFail},
      {"utf32 surrogate", kOzTextEncodingUTF32BE, std::string("\x00\x00\xDF\xFF", 4), -1, kOzStreamFail},
  };
  for (const Case& c : cases) {
    OzMemoryStreamAgent agent(c.bytes.data(), int32_t(c.bytes.size()), 0, c.enc);
    OzTextStream s(&agent, kOzStreamBinary);
    // The false turns detection off, so bytes such as 00 F6 01 00 are decoded as the row says and
    // not searched for a pattern first.
    s.SetEncoding(c.enc, false);
    EXPECT_EQ(s.get(), c.first) << c.name;
    EXPECT_EQ(s.rdstate(), c.state) << c.name;
  }
}

// A reader looping until the end stops at a character cut by the end of input, and can
// still tell that loss from a clean end; bad bytes in the middle are no end.
TEST(OzTextStream, ACharacterCutByTheEndIsTheEndAndAFailure) {
  struct Case {
    const char* name;
    OzTextEncoding enc;  // none: detected from the start
    std::string bytes;
    std::vector<int32_t> chars;
    uint16_t state;
    // What CutShort must answer. The state can't tell the two apart, because a clean end and a cut
    // character both leave end and fail set.
    bool cut;
  } cases[] = {
      {"utf8 two of three", kOzTextEncodingUTF8, "a\xE2\x82", {'a'}, kOzStreamEnd | kOzStreamFail, true},
      {"utf8 lead alone", kOzTextEncodingUTF8, "a\xF0", {'a'}, kOzStreamEnd | kOzStreamFail, true},
      {"utf16le half", kOzTextEncodingUTF16LE, std::string("a\0b", 3), {'a'}, kOzStreamEnd | kOzStreamFail, true},
      {"utf16be half", kOzTextEncodingUTF16BE, std::string("\0a\0", 3), {'a'}, kOzStreamEnd | kOzStreamFail, true},
      {"utf32le three bytes", kOzTextEncodingUTF32LE, std::string("a\0\0\0b\0\0", 7), {'a'},
       kOzStreamEnd | kOzStreamFail, true},
      {"utf32be mark cut", kOzTextEncoding7Bit, std::string("\0\0\xFE", 3), {}, kOzStreamEnd | kOzStreamFail,
       true},
      {"clean end", kOzTextEncodingUTF8, "ab", {'a', 'b'}, kOzStreamEnd | kOzStreamFail, false},
      {"bad bytes before the end", kOzTextEncodingUTF8, "a\xE2\x41", {'a'}, kOzStreamFail, false},
  };
  for (const Case& c : cases) {
    OzMemoryStreamAgent agent(c.bytes.data(), int32_t(c.bytes.size()), 0, c.enc);
    OzTextStream s(&agent, kOzStreamBinary);
    // The 7-bit value serves as the flag for a row that leaves detection on. There 00 00 FE could
    // be the beginning of the mark 00 00 FE FF, and ending after three bytes counts as a cut
    // character.
    if (c.enc != kOzTextEncoding7Bit) s.SetEncoding(c.enc, false);
    std::vector<int32_t> got;
    // The limit of 16 keeps a stream that sets neither bit from looping for ever; no row expects
    // more than two characters. Bad bytes leave the loop through fail, without the end bit.
    for (int i = 0; i < 16 && !s.eof() && !s.fail(); ++i) {
      int32_t v = s.get();
      if (v >= 0) got.push_back(v);
    }
    EXPECT_EQ(got, c.chars) << c.name;
    EXPECT_EQ(s.rdstate(), c.state) << c.name;
    EXPECT_EQ(s.CutShort(), c.cut) << c.name;
    if (!c.cut) continue;
    // With the state cleared the stream can be read again. The stray bytes of the cut character
    // must not be reported a second time, so this get behaves as at an ordinary end.
    s.clear();
    EXPECT_EQ(s.get(), -1) << c.name;
    EXPECT_FALSE(s.CutShort()) << c.name << ": a later read at the end is a clean end";
  }
}

// Text mode turns CR LF into one CR, and a lone LF into CR too, so a reader sees one kind of line
// end. The match has to be made on whole units: in UTF-16 LE the pair is 0D 00 0A 00, where CR and
// LF are not neighbouring bytes.
TEST(OzTextStream, LineEndsFoldInEveryUnitWidth) {
  struct Case {
    OzTextEncoding enc;
    std::string bytes;  // CR LF x LF
  } cases[] = {
      {kOzTextEncodingMacRoman, std::string("\x0D\x0Ax\x0A", 4)},
      {kOzTextEncodingUTF16LE, std::string("\x0D\x00\x0A\x00x\x00\x0A\x00", 8)},
      {kOzTextEncodingUTF16BE, std::string("\x00\x0D\x00\x0A\x00x\x00\x0A", 8)},
      {kOzTextEncodingUTF32BE, std::string("\0\0\0\x0D\0\0\0\x0A\0\0\0x\0\0\0\x0A", 16)},
  };
  for (const Case& c : cases) {
    for (OzStreamIOMode mode : {kOzStreamText, kOzStreamBinary}) {
      OzMemoryStreamAgent agent(c.bytes.data(), int32_t(c.bytes.size()), 0, c.enc);
      OzTextStream s(&agent, mode);
      s.SetEncoding(c.enc, false);
      std::vector<int32_t> want = mode == kOzStreamText
                                      ? std::vector<int32_t>{0x0D, 'x', 0x0D}
                                      : std::vector<int32_t>{0x0D, 0x0A, 'x', 0x0A};
      EXPECT_EQ(ReadChars(s), want) << "encoding " << c.enc << " mode " << mode;
    }
  }
  // A CR followed by something else leaves all of it.
  const char bytes[] = {0x0D, 0x00, 0x0B, 0x00};
  OzMemoryStreamAgent agent(bytes, 4, 0, kOzTextEncodingUTF16LE);
  OzTextStream s(&agent, kOzStreamText);
  s.SetEncoding(kOzTextEncodingUTF16LE, false);
  // After the CR the stream has to find out whether an LF follows. Here the next unit is 0B 00,
  // and both its bytes must remain for the next get, or later units would be read out of step.
  EXPECT_EQ(ReadChars(s), (std::vector<int32_t>{0x0D, 0x0B}));
}

TEST(OzTextStream, UngetStepsBackOverWholeCharacters) {
  // UTF-8: e acute, then CR LF, then z, in text mode.
  const char bytes[] = "\xC3\xA9\x0D\x0Az";
  OzMemoryStreamAgent agent(bytes, 5, 0, kOzTextEncodingUTF8);
  OzTextStream s(&agent, kOzStreamText);
  s.SetEncoding(kOzTextEncodingUTF8, false);
  EXPECT_EQ(s.get(), 0xE9);
  s.unget();
  EXPECT_EQ(s.tellg(), 0);
  EXPECT_EQ(s.get(), 0xE9);
  EXPECT_EQ(s.get(), 0x0D);
  s.unget();
  // The pair at offsets 2 and 3 was read as one character, so unget goes back two bytes. Stopping
  // at 3 would make the next get read the LF as a second line end.
  EXPECT_EQ(s.tellg(), 2);
  EXPECT_EQ(s.get(), 0x0D);
  EXPECT_EQ(s.get(), 'z');

  // UTF-16 LE in text mode: a lone LF after a unit that is not CR.
  const char wide[] = {'a', 0, 0x0A, 0, 'b', 0};
  OzMemoryStreamAgent wagent(wide, 6, 0, kOzTextEncodingUTF16LE);
  OzTextStream w(&wagent, kOzStreamText);
  w.SetEncoding(kOzTextEncodingUTF16LE, false);
  EXPECT_EQ(w.get(), 'a');
  EXPECT_EQ(w.get(), 0x0D);
  w.unget();
  EXPECT_EQ(w.tellg(), 2);
  EXPECT_EQ(w.get(), 0x0D);
  EXPECT_EQ(w.get(), 'b');
}

TEST(OzTextStream, GetlineFillsUnitsAndDropsTheCharacterThatDoesNotFit) {
  const char text[] = "abcdef";
  OzMemoryStreamAgent agent(text, 6);
  OzTextStream s(&agent, kOzStreamBinary);
  UniChar line[4];
  // The size counts the terminator, so 4 leaves room for three units, and a delimiter of -1
  // matches nothing in this text. The 'd' has already been read when it turns out not to fit; it
  // is lost, and the next get gives 'e'.
  s.getline(line, 4, -1);
  EXPECT_EQ(oztest::U(tstring(line)), u"abc");
  EXPECT_EQ(s.rdstate(), kOzStreamFail);
  s.clear();
  EXPECT_EQ(s.get(), 'e');

  // A character above U+FFFF needs two units plus the terminator.
  const char emoji[] = "x\xF0\x9F\x98\x80;y";
  OzMemoryStreamAgent eagent(emoji, 7, 0, kOzTextEncodingUTF8);
  OzTextStream e(&eagent, kOzStreamBinary);
  UniChar wide[8];
  // The semicolon is taken from the input but not stored, so the next call begins at y. Stopping
  // at the delimiter is success and sets no bit.
  e.getline(wide, 8, ';');
  EXPECT_EQ(oztest::U(tstring(wide)), u"x\U0001F600");
  EXPECT_EQ(e.rdstate(), 0);
  e.getline(wide, 8, ';');  // the end of input ends the line with end and failure
  EXPECT_EQ(oztest::U(tstring(wide)), u"y");
  EXPECT_EQ(e.rdstate(), kOzStreamEnd | kOzStreamFail);
  // On a stream that has already failed, getline still writes the terminator, so the caller finds
  // an empty line and not the old y.
  e.getline(wide, 8, ';');
  EXPECT_EQ(wide[0], 0);
}

// A character the encoding lacks becomes one question mark, while 0x110000 is no code point and is
// dropped, leaving just the k. CR is expanded to CR LF for Windows Latin 1 in text mode; the other
// text rows keep it as a single CR.
TEST(OzTextStream, PutEncodesEachEncoding) {
  struct Case {
    const char* name;
    OzTextEncoding enc;
    OzStreamIOMode mode;
    std::vector<int32_t> values;
    std::string bytes;
  } cases[] = {
      {"mac euro", kOzTextEncodingMacRoman, kOzStreamBinary, {0x20AC}, "\xDB"},
      {"windows euro", kOzTextEncodingWinLatin1, kOzStreamBinary, {0x20AC}, "\x80"},
      {"mac lacks CJK", kOzTextEncodingMacRoman, kOzStreamBinary, {0x4E00}, "?"},
      {"7-bit", kOzTextEncoding7Bit, kOzStreamBinary, {'a', 0xE9}, "a?"},
      {"utf8", kOzTextEncodingUTF8, kOzStreamBinary, {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
      {"utf16le", kOzTextEncodingUTF16LE, kOzStreamBinary, {0x20AC}, "\xAC\x20"},
      {"utf16be", kOzTextEncodingUTF16BE, kOzStreamBinary, {0x20AC}, "\x20\xAC"},
      {"utf32be", kOzTextEncodingUTF32BE, kOzStreamBinary, {0x20AC}, std::string("\0\0\x20\xAC", 4)},
      {"above U+10FFFF", kOzTextEncodingUTF8, kOzStreamBinary, {0x110000, 'k'}, "k"},
      {"CR in windows text", kOzTextEncodingWinLatin1, kOzStreamText, {0x0D}, "\x0D\x0A"},
      {"CR in mac text", kOzTextEncodingMacRoman, kOzStreamText, {0x0D}, "\x0D"},
      {"CR in utf16le text", kOzTextEncodingUTF16LE, kOzStreamText, {0x0D}, std::string("\x0D\0", 2)},
      {"CR in utf32le text", kOzTextEncodingUTF32LE, kOzStreamText, {0x0D},
       std::string("\x0D\0\0\0", 4)},
      {"CR in windows bytes", kOzTextEncodingWinLatin1, kOzStreamBinary, {0x0D}, "\x0D"},
      // Surrogate pairs handed over one unit at a time are joined outside UTF-16.
      {"pair in utf8", kOzTextEncodingUTF8, kOzStreamBinary, {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"pair in utf32le", kOzTextEncodingUTF32LE, kOzStreamBinary, {0xD83D, 0xDE00},
       std::string("\x00\xF6\x01\x00", 4)},
      {"pair in mac", kOzTextEncodingMacRoman, kOzStreamBinary, {0xD83D, 0xDE00}, "?"},
      {"pair in utf16le", kOzTextEncodingUTF16LE, kOzStreamBinary, {0xD83D, 0xDE00},
       std::string("\x3D\xD8\x00\xDE", 4)},
      {"whole in utf16be", kOzTextEncodingUTF16BE, kOzStreamBinary, {0x1F600},
       std::string("\xD8\x3D\xDE\x00", 4)},
      {"lone high", kOzTextEncodingUTF8, kOzStreamBinary, {0xD83D, 'A'}, "?A"},
      {"two highs", kOzTextEncodingUTF8, kOzStreamBinary, {0xD83D, 0xD83D, 0xDE00},
       "?\xF0\x9F\x98\x80"},
      {"lone low", kOzTextEncodingUTF32BE, kOzStreamBinary, {0xDE00}, std::string("\0\0\0?", 4)},
  };
  for (const Case& c : cases) {
    std::string got = WrittenBytes(c.enc, c.mode, [&](OzTextStream& s) {
      // Outside UTF-16 a high half has to wait in the stream until the next put shows what
      // follows. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In D83D, D83D,
      // DE00 the first half proves to be alone and becomes a question mark, and the second still
      // joins its partner.
      for (int32_t v : c.values) s.put(v);
    });
    EXPECT_EQ(got, c.bytes) << c.name;
  }
}

TEST(OzTextStream, AHighSurrogateLeftWaitingIsWrittenAsAQuestionMark) {
  // At the very end of output, and before a seek moves the output elsewhere.
  for (OzTextEncoding enc : {kOzTextEncodingUTF8, kOzTextEncodingUTF32BE, kOzTextEncodingMacRoman}) {
    oz_basic_string<char> sink;
    OzStringStreamAgent<oz_basic_string<char>> agent(sink);
    {
      // The inner block matters: the waiting half is written when the stream is destroyed, so the
      // sink is complete only after the closing brace.
      OzTextStream s(&agent, enc, kOzStreamBinary);
      s.put('A');
      s.put(0xD83D);
    }
    std::string bytes(sink.data(), sink.length());
    std::string want = enc == kOzTextEncodingUTF32BE ? std::string("\0\0\0A\0\0\0?", 8) : "A?";
    EXPECT_EQ(bytes, want) << "encoding " << enc;
  }
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  {
    OzMacHandleStreamAgent agent(h);
    OzTextStream s(&agent, kOzTextEncodingUTF8, kOzStreamBinary);
    s.put('a');
    s.put('b');
    s.put(0xD83D);
    // The waiting half belongs at offset 2, after a and b. The seek must write it there before
    // moving to 1, where z then replaces b; written after the move it would give a?z.
    EXPECT_EQ(s.seekg(1, kOzSeekBeg), 1);
    s.put('z');
    EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "az?");  // "?" went out before the seek
  }
  DisposeHandle(h);
}

TEST(OzTextStream, SupplementaryCharactersWrittenAsUnitsReadBackWhole) {
  for (OzTextEncoding enc : {kOzTextEncodingUTF8, kOzTextEncodingUTF32LE, kOzTextEncodingUTF16BE}) {
    tstring text = oztest::T(u"a\U0001F600\U00020000b");
    std::string bytes = WrittenBytes(enc, kOzStreamBinary, [&](OzTextStream& s) {
      // The reader below is told no encoding, so the mark is what leads it to the right one, and
      // it must precede the text.
      s.putBOM();
      for (UniChar unit : text) s.put(unit);
    });
    OzMemoryStreamAgent agent(bytes.data(), int32_t(bytes.size()));
    OzTextStream in(&agent, kOzStreamBinary);
    std::vector<int32_t> got = ReadChars(in);
    // Here get does not join surrogates, so the two supplementary characters come back as four
    // units.
    if (enc == kOzTextEncodingUTF16BE)  // UTF-16 reads units
      EXPECT_EQ(got, (std::vector<int32_t>{'a', 0xD83D, 0xDE00, 0xD840, 0xDC00, 'b'}));
    else
      EXPECT_EQ(got, (std::vector<int32_t>{'a', 0x1F600, 0x20000, 'b'})) << "encoding " << enc;
    EXPECT_EQ(in.GetEncoding(), enc);
    EXPECT_FALSE(in.bad());
  }
}

// The mark is U+FEFF in the stream's own encoding. Encodings outside Unicode get nothing at all,
// not the question mark that put writes for a missing character.
TEST(OzTextStream, PutBOMOnlyInUnicodeEncodings) {
  struct Case {
    OzTextEncoding enc;
    std::string bytes;
  } cases[] = {
      {kOzTextEncodingMacRoman, ""},
      {kOzTextEncodingWinLatin1, ""},
      {kOzTextEncoding7Bit, ""},
      {kOzTextEncodingUTF8, "\xEF\xBB\xBF"},
      {kOzTextEncodingUTF16LE, "\xFF\xFE"},
      {kOzTextEncodingUTF16BE, "\xFE\xFF"},
      {kOzTextEncodingUTF32LE, std::string("\xFF\xFE\0\0", 4)},
      {kOzTextEncodingUTF32BE, std::string("\0\0\xFE\xFF", 4)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrittenBytes(c.enc, kOzStreamBinary, [](OzTextStream& s) { s.putBOM(); }), c.bytes)
        << "encoding " << c.enc;
}

// A refused SetEncoding must change nothing: neither the encoding nor detection, which the false
// would otherwise have turned off.
TEST(OzTextStream, SetEncodingRespectsTheAgent) {
  tstring text;
  OzStringStreamAgent<tstring> agent(text);
  OzTextStream s(&agent, kOzStreamBinary);
  EXPECT_EQ(s.GetEncoding(), kOzTextEncodingUTF16Native);
  s.SetEncoding(kOzTextEncodingUTF8, false);  // a UTF-16 string holds no UTF-8
  EXPECT_EQ(s.GetEncoding(), kOzTextEncodingUTF16Native);
  EXPECT_TRUE(s.IsDetecting());
  OzTextStream none(nullptr, kOzStreamBinary);
  EXPECT_EQ(none.GetEncoding(), kOzTextEncodingMacRoman);
  EXPECT_TRUE(none.bad());
}

TEST(OzTextStream, UnitsInMemoryAreReadInTheirOwnEncoding) {
  // U+4E00 is the bytes 00 4E in memory: no zero-byte pattern may turn it big-endian.
  tstring text = oztest::T(u"\u4E00\u0100\uFEFFz");
  OzStringStreamAgent<tstring> agent(text);
  OzTextStream fromString(&agent, kOzStreamBinary);
  EXPECT_EQ(ReadChars(fromString), (std::vector<int32_t>{0x4E00, 0x0100, 0xFEFF, 'z'}));
  EXPECT_EQ(fromString.GetEncoding(), kOzTextEncodingUTF16Native);

  // On a little-endian machine FEFF 0000 lies in memory as FF FE 00 00, the same bytes as the
  // UTF-32 LE mark.
  const UniChar units[] = {0xFEFF, 0x0000, 'A'};  // a mark, then U+0000: still UTF-16
  OzMemoryStreamAgent block(units, 3);
  OzTextStream fromBlock(&block, kOzStreamBinary);
  fromBlock.SetEncoding(kOzTextEncodingMacRoman, true);  // refused: the block is UTF-16
  EXPECT_EQ(ReadChars(fromBlock), (std::vector<int32_t>{0, 'A'}));
  EXPECT_EQ(fromBlock.GetEncoding(), kOzTextEncodingUTF16Native);

  // One element per character, which holds only where wchar_t is wide enough for U+1F600.
  const wchar_t wide[] = {L'\U0001F600', L'b'};
  OzMemoryStreamAgent wblock(wide, 2);
  OzTextStream fromWide(&wblock, kOzStreamBinary);
  EXPECT_EQ(ReadChars(fromWide), (std::vector<int32_t>{0x1F600, 'b'}));
}

TEST(OzTextStream, AFailedWriteStopsTheCharacterAndLaterWrites) {
  const char bytes[] = "";
  // A memory agent over constant bytes accepts no output, so the put fails and leaves the stream
  // bad.
  OzMemoryStreamAgent readOnly(bytes, 0);
  OzTextStream s(&readOnly, kOzTextEncodingUTF8, kOzStreamBinary);
  s.put(0x20AC);
  EXPECT_TRUE(s.bad());
  EXPECT_EQ(s.get(), -1);
}
