/*
 * Checks the character stream over memory handles, caller buffers, UTF-16 arrays and files:
 * recognising encodings, converting both ways, folding line ends, moving about and keeping errors.
 * Most tests build a HandleStream, put characters in or read them until -1, then compare bytes,
 * characters and the stream's error. Output waits in a 512-byte buffer, so a flush or close must
 * come before the result is inspected. The first error stays with the stream and is reported again
 * by later calls. File tests work on a test volume and inject open failures and a write limit,
 * which they reset themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozcvt.h"
#include "xtension/ozstream.h"

namespace {

using Bytes = std::vector<UInt8>;

// A stream over a copy of the bytes, in a handle so that writes can grow it.
struct HandleStream {
  ozstream s;
  Handle h = nullptr;
  // Encoding 0 sets none and leaves recognition to the first read. The copy is skipped for an
  // empty vector, whose data pointer may be null.
  explicit HandleStream(const Bytes& bytes = {}, SInt32 encoding = 0, SInt32 mode = kOzXStreamBinary) {
    ozstream_initialize(&s);
    h = NewHandle(Size(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    ozstream_attach2handle(&s, h);
    ozstream_setmode(&s, mode);
    if (encoding) ozstream_setencoding(&s, encoding, false);
  }
  // The stream goes first, because it still refers to the handle; the handle belongs to this
  // struct and not to the stream.
  ~HandleStream() {
    ozstream_finalize(&s);
    DisposeHandle(h);
  }
  std::vector<SInt32> ReadAll() {
    std::vector<SInt32> out;
    // A result of -1 stands for the end as well as for a failure, so tests look at s.error
    // afterwards to tell eofErr from a malformed input.
    for (SInt32 c; (c = ozstream_get(&s)) != -1;) out.push_back(c);
    return out;
  }
  Bytes Written() {
    // Flushes first, or the last bytes would be missing. *h is read only after that, since growing
    // a handle can move its block.
    ozstream_flush(&s);
    return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
  }
};

}  // namespace

TEST(XtStream, FirstReadRecognisesMarksAndPatterns) {
  // FF FE 00 00 has to be taken for the four-byte mark although it begins with the two-byte one.
  // Without a mark, the place of the zero bytes decides: 00 41 00 42 has the high byte first, 41
  // 00 42 00 the low byte. Input that shows neither falls back to Mac Roman with detected false.
  // The surrogate pair in UTF-16 comes out as two units, not joined.
  struct { Bytes in; std::vector<SInt32> chars; SInt32 encoding; bool detected; } cases[] = {
      {{0xFF, 0xFE, 0x41, 0x00}, {0x41}, 5, true},
      {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}, {0x41}, 8, true},
      {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, {0x41}, 7, true},
      {{0xFE, 0xFF, 0x00, 0x41}, {0x41}, 6, true},
      {{0x00, 0x41, 0x00, 0x42}, {0x41, 0x42}, 6, true},
      {{0x41, 0x00, 0x42, 0x00}, {0x41, 0x42}, 5, true},
      {{0x00, 0x00, 0x00, 0x41}, {0x41}, 8, true},
      {{0xEF, 0xBB, 0xBF, 0x41}, {0x41}, 4, true},
      {{0xEF, 0xBB, 0x41}, {0xD4, 0xAA, 0x41}, 3, false},  // no mark: Mac Roman bytes
      {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, {0xD83D, 0xDE00}, 5, true},
      {{0x41, 0x8E}, {0x41, 0xE9}, 3, false},
  };
  for (auto& c : cases) {
    HandleStream hs(c.in);
    EXPECT_EQ(hs.ReadAll(), c.chars) << int(c.in[0]) << " " << int(c.in[1]);
    EXPECT_EQ(hs.s.encoding, c.encoding);
    EXPECT_EQ(bool(hs.s.detected), c.detected);
    EXPECT_EQ(hs.s.error, eofErr);
  }
}

TEST(XtStream, UnitBuffersOnlySkipTheirMark) {
  xchar text[] = {0x4E00, 0x0100, 'a'};  // low bytes 00 are not a pattern in UTF-16 units
  ozstream s;
  ozstream_initialize(&s);
  ozstream_attach2xstring(&s, text, 3);
  EXPECT_EQ(ozstream_get(&s), 0x4E00);
  EXPECT_EQ(ozstream_get(&s), 0x0100);
  EXPECT_EQ(ozstream_get(&s), 'a');
  EXPECT_EQ(s.encoding, 5);
  xchar marked[] = {0xFEFF, 'b'};
  // The same stream is attached again without a new initialise. FE FF here is one unit, 0xFEFF,
  // which is skipped and noted in detected.
  ozstream_attach2xstring(&s, marked, 2);
  EXPECT_EQ(ozstream_get(&s), 'b');
  EXPECT_TRUE(s.detected);
}

TEST(XtStream, TextModeFoldsLineEnds) {
  const char* text = "a\r\nb\nc\r";
  Bytes in(text, text + std::strlen(text));
  HandleStream textMode(in, 3, kOzXStreamText);
  EXPECT_EQ(textMode.ReadAll(), (std::vector<SInt32>{'a', 13, 'b', 13, 'c', 13}));
  HandleStream binary(in, 3, kOzXStreamBinary);
  EXPECT_EQ(binary.ReadAll(), (std::vector<SInt32>{'a', 13, 10, 'b', 10, 'c', 13}));

  HandleStream back(in, 3, kOzXStreamText);
  EXPECT_EQ(ozstream_get(&back.s), 'a');
  EXPECT_EQ(ozstream_get(&back.s), 13);
  // The CR LF lies at bytes 1 and 2, so the position goes from 3 back to 1. Stopping at 2 would
  // make the next read deliver the LF as a second line end.
  ozstream_unget(&back.s);  // over both bytes of the CR LF
  EXPECT_EQ(ozstream_tell(&back.s), 1);
  EXPECT_EQ(ozstream_get(&back.s), 13);
  EXPECT_EQ(ozstream_get(&back.s), 'b');

  HandleStream wide({'a', 0, 13, 0, 10, 0, 'b', 0}, 5, kOzXStreamText);
  ozstream_get(&wide.s);
  EXPECT_EQ(ozstream_get(&wide.s), 13);
  // With two bytes to a unit the pair covers bytes 2 to 5, and the position returns from 6 to 2.
  ozstream_unget(&wide.s);
  EXPECT_EQ(ozstream_tell(&wide.s), 2);
  EXPECT_EQ(wide.ReadAll(), (std::vector<SInt32>{13, 'b'}));
}

TEST(XtStream, UngetStepsOverWholeCharacters) {
  HandleStream utf8({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, 4);
  EXPECT_EQ(ozstream_get(&utf8.s), 'a');
  EXPECT_EQ(ozstream_get(&utf8.s), 0x1F600);
  // Goes back over all four bytes, from 5 to 1, not into the middle of the sequence.
  ozstream_unget(&utf8.s);
  EXPECT_EQ(ozstream_tell(&utf8.s), 1);
  EXPECT_EQ(ozstream_get(&utf8.s), 0x1F600);

  Bytes big(600);
  for (size_t i = 0; i < big.size(); ++i) big[i] = UInt8('A' + i % 26);
  HandleStream across(big, 3);
  for (int i = 0; i < 512; ++i) ozstream_get(&across.s);
  // The 513th character is the first one outside a 512-byte buffer. The two ungets then go from
  // 513 to 511, a byte that is no longer in the buffer and has to be loaded again.
  EXPECT_EQ(ozstream_get(&across.s), 'A' + 512 % 26);  // refilled
  ozstream_unget(&across.s);
  ozstream_unget(&across.s);  // back across the buffer's start
  EXPECT_EQ(ozstream_tell(&across.s), 511);
  EXPECT_EQ(ozstream_get(&across.s), 'A' + 511 % 26);
  ozstream_seek(&across.s, 0, 0);
  ozstream_unget(&across.s);  // at position 0 nothing happens
  EXPECT_EQ(ozstream_tell(&across.s), 0);
}

TEST(XtStream, WritesEachEncoding) {
  // The bytes show what the encoding numbers select: 3 is Mac Roman, 4 UTF-8, 5 and 6 UTF-16 with
  // the low or the high byte first, 7 and 8 the same for UTF-32. In text mode 13 becomes CR LF for
  // encoding 2 and a lone CR for the others listed. A character the encoding lacks turns into a
  // question mark, but values outside Unicode, -1 and 0x110000, are dropped without one.
  struct { SInt32 encoding, mode; std::vector<SInt32> chars; Bytes out; } cases[] = {
      {2, kOzXStreamText, {13}, {0x0D, 0x0A}},
      {3, kOzXStreamText, {13}, {0x0D}},
      {5, kOzXStreamText, {13}, {0x0D, 0x00}},
      {8, kOzXStreamText, {13}, {0, 0, 0, 0x0D}},
      {2, kOzXStreamBinary, {13}, {0x0D}},
      {1, kOzXStreamBinary, {0xE9, 'a'}, {'?', 'a'}},
      {2, kOzXStreamBinary, {0x20AC, 0x4E00}, {0x80, '?'}},
      {3, kOzXStreamBinary, {0x20AC, 0xE9}, {0xDB, 0x8E}},
      {4, kOzXStreamBinary, {0xE9, 0x1F600}, {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}},
      {6, kOzXStreamBinary, {0x4E00, 0x1F600}, {0x4E, 0x00, 0xD8, 0x3D, 0xDE, 0x00}},
      {7, kOzXStreamBinary, {0x1F600}, {0x00, 0xF6, 0x01, 0x00}},
      {8, kOzXStreamBinary, {0x1F600}, {0x00, 0x01, 0xF6, 0x00}},
      {3, kOzXStreamBinary, {-1, 0x110000, 'x'}, {'x'}},
  };
  for (auto& c : cases) {
    HandleStream hs({}, c.encoding, c.mode);
    for (SInt32 ch : c.chars) ozstream_put(&hs.s, ch);
    EXPECT_EQ(hs.Written(), c.out) << c.encoding;
  }
  HandleStream bom({}, 4);
  ozstream_putBOM(&bom.s);
  EXPECT_EQ(bom.Written(), (Bytes{0xEF, 0xBB, 0xBF}));
  // Mac Roman has no mark, so the call writes nothing.
  HandleStream noBom({}, 3);
  ozstream_putBOM(&noBom.s);
  EXPECT_EQ(noBom.Written(), Bytes{});
}

TEST(XtStream, Encodable) {
  // Encoding 5 denies 0x1F600 because it takes two units, even though a put of such a character
  // writes the pair. Character 0 is refused as well.
  struct { SInt32 encoding, c, expected; } cases[] = {
      {1, 0xE9, 0}, {4, 0xE9, 1},    {2, 0x20AC, 1}, {3, 0x20AC, 1}, {2, 0x2260, 0}, {3, 0x2260, 1},
      {1, 'a', 1},  {5, 0x1F600, 0}, {4, 0, 0},      {8, 0x4E00, 1},
  };
  for (auto c : cases) {
    HandleStream hs({}, c.encoding);
    EXPECT_EQ(ozstream_isencodable(&hs.s, c.c), c.expected) << c.encoding << " " << c.c;
  }
}

TEST(XtStream, CallersBufferKeepsRoomForATerminator) {
  // Nine characters fit into ten bytes; the tenth would take the place kept for a terminator. The
  // refusal covers the whole flush, so even buf[0] keeps its AA, and the stream does not write the
  // terminator itself.
  for (int n : {9, 10}) {
    UInt8 buf[10];
    std::memset(buf, 0xAA, sizeof buf);
    ozstream s;
    ozstream_initialize(&s);
    ozstream_attach2string(&s, buf, 10);
    for (int i = 0; i < n; ++i) ozstream_put(&s, '0' + i);
    EXPECT_EQ(ozstream_flush(&s), n == 9 ? 0 : -1);
    EXPECT_EQ(s.error, n == 9 ? noErr : dskFulErr);  // refused output is kept as an error
    EXPECT_EQ(buf[0], n == 9 ? '0' : 0xAA) << n;
    EXPECT_EQ(buf[9], 0xAA);
  }
}

TEST(XtStream, RefusedFlushWritesNothingLater) {
  UInt8 buf[100];
  std::memset(buf, 0xAA, sizeof buf);
  ozstream s;
  ozstream_initialize(&s);
  ozstream_attach2string(&s, buf, sizeof buf);
  // The 512th put triggers a flush that 100 bytes cannot take. The 88 characters after it would
  // fit, and without the kept error they would land at the start of the buffer as if they were the
  // whole output.
  for (int i = 0; i < 600; ++i) ozstream_put(&s, 'a' + i % 26);
  EXPECT_EQ(ozstream_flush(&s), -1);
  EXPECT_EQ(s.error, dskFulErr);
  for (UInt8 b : buf) ASSERT_EQ(b, 0xAA);  // the tail never lands at offset 0
}

TEST(XtStream, SurrogatesJoinAcrossPuts) {
  // A high surrogate has to wait for the next put: D83D and DE00 join to 0x1F600, while D800
  // followed by c becomes a question mark ahead of the c. The closing DC00 has no partner and
  // becomes one too. Encoding 3 writes a single question mark for the joined pair.
  struct { SInt32 encoding; Bytes bytes; } cases[] = {
      {4, {'a', 0xF0, 0x9F, 0x98, 0x80, 'b', '?', 'c', '?'}},
      {8, {0, 0, 0, 'a', 0, 1, 0xF6, 0, 0, 0, 0, 'b', 0, 0, 0, '?', 0, 0, 0, 'c', 0, 0, 0, '?'}},
      {3, {'a', '?', 'b', '?', 'c', '?'}},
      {5, {'a', 0, 0x3D, 0xD8, 0, 0xDE, 'b', 0, 0, 0xD8, 'c', 0, 0, 0xDC}},  // units pass through
  };
  for (auto& c : cases) {
    HandleStream hs({}, c.encoding);
    for (SInt32 u : {0x61, 0xD83D, 0xDE00, 0x62, 0xD800, 0x63, 0xDC00}) ozstream_put(&hs.s, u);
    EXPECT_EQ(hs.Written(), c.bytes) << c.encoding;
  }
  // The stream's own reader reads all of it back.
  HandleStream hs({}, 4);
  for (SInt32 u : {0x61, 0xD83D, 0xDE00, 0x62, 0xD800, 0x63}) ozstream_put(&hs.s, u);
  Bytes written = hs.Written();
  HandleStream back(written, 4);
  EXPECT_EQ(back.ReadAll(), (std::vector<SInt32>{'a', 0x1F600, 'b', '?', 'c'}));
  // Encodings 5 and 6 are left out because UTF-16 passes single surrogates through.
  for (SInt32 enc : {1, 2, 3, 4, 7, 8}) {
    HandleStream e({}, enc);
    EXPECT_EQ(ozstream_isencodable(&e.s, 0xD800), 0) << enc;
  }
}

// What the stream says it can write, it reads back: the noncharacters U+FFFE and U+FFFF too.
TEST(XtStream, WrittenNoncharactersReadBack) {
  for (SInt32 enc : {4, 5, 6, 7, 8}) {
    HandleStream hs({}, enc);
    // 0xFFFE looks like a mark with its bytes swapped, and 0xFFFF is -1 in 16 bits, so a reader
    // that confused either would skip a character or stop early.
    std::vector<SInt32> chars{'a', 0xFFFE, 'b', 0xFFFF, 'c'};
    for (SInt32 c : chars) {
      EXPECT_EQ(ozstream_isencodable(&hs.s, c), 1) << enc << " " << c;
      ozstream_put(&hs.s, c);
    }
    HandleStream back(hs.Written(), enc);
    EXPECT_EQ(back.ReadAll(), chars) << enc;
    EXPECT_NE(back.s.error, kTextMalformedInputErr) << enc;  // only the end
  }
}

TEST(XtStream, BufferFlushesEvery512Bytes) {
  HandleStream hs({}, 3);
  for (int i = 0; i < 511; ++i) ozstream_put(&hs.s, 'x');
  EXPECT_EQ(GetHandleSize(hs.h), 0);
  // The put that fills the buffer empties it at once. The z after it is still waiting, yet tell
  // and size already count it: 512 written and 1 buffered make 513.
  ozstream_put(&hs.s, 'y');
  EXPECT_EQ(GetHandleSize(hs.h), 512);
  ozstream_put(&hs.s, 'z');
  EXPECT_EQ(ozstream_tell(&hs.s), 513);
  EXPECT_EQ(hs.s.size, 513);
}

TEST(XtStream, HandleThatCannotGrowKeepsTheError) {
  HandleStream hs({}, 3);
  ozstream_put(&hs.s, 'a');
  OzMemFailAfter(0);
  EXPECT_EQ(ozstream_flush(&hs.s), -1);
  // Memory works again from here on, so the second flush can fail only because of the error the
  // stream has kept.
  OzMemResetFailure();
  EXPECT_EQ(hs.s.error, memFullErr);
  ozstream_put(&hs.s, 'b');  // sticky
  EXPECT_EQ(ozstream_flush(&hs.s), -1);  // the kept error is reported again
  EXPECT_EQ(GetHandleSize(hs.h), 0);
}

TEST(XtStream, MalformedInputStopsTheStream) {
  // The cases are a sequence cut off after its lead byte, a surrogate encoded in UTF-8, a byte
  // that cannot begin a sequence, a UTF-16 unit and a UTF-32 unit left incomplete, and 0x110000,
  // one past the last code point. Characters before the fault are still delivered.
  struct { Bytes in; SInt32 encoding; std::vector<SInt32> chars; } cases[] = {
      {{'a', 0xC3}, 4, {'a'}},
      {{'a', 0xED, 0xA0, 0x80, 'b'}, 4, {'a'}},
      {{'a', 0xFF, 'b'}, 4, {'a'}},
      {{'a', 0, 'b'}, 5, {'a'}},
      {{0, 0, 0, 'a', 0, 0}, 8, {'a'}},
      {{0, 0x11, 0, 0}, 8, {}},
  };
  for (auto& c : cases) {
    HandleStream hs(c.in, c.encoding);
    EXPECT_EQ(hs.ReadAll(), c.chars);
    EXPECT_EQ(hs.s.error, kTextMalformedInputErr);
    EXPECT_EQ(ozstream_get(&hs.s), -1);
  }
}

TEST(XtStream, GetLineLeavesWhatDoesNotFit) {
  HandleStream hs({'a', 'b', 'c', 'd', 'e', 'f', 13, 'g'}, 3);
  xchar line[4];
  // A capacity of 4 gives 3 characters and the terminator. lastread counts what was taken from the
  // stream: 3 here, but 4 for def, whose line end is consumed without being stored.
  EXPECT_EQ(ozstream_getline(&hs.s, line, 4, 13), 3);
  EXPECT_EQ(std::u16string(line, line + 3), u"abc");
  EXPECT_EQ(line[3], 0);
  EXPECT_EQ(hs.s.lastread, 3);
  xchar rest[16];
  EXPECT_EQ(ozstream_getline(&hs.s, rest, 16, 13), 3);  // d is still there
  EXPECT_EQ(std::u16string(rest, rest + 3), u"def");
  EXPECT_EQ(hs.s.lastread, 4);
  EXPECT_EQ(ozstream_getline(&hs.s, rest, 16, 13), 1);
  EXPECT_EQ(hs.s.lastread, 1);
  EXPECT_EQ(ozstream_getline(&hs.s, rest, 16, 13), 0);
  EXPECT_EQ(hs.s.lastread, 0);
  EXPECT_EQ(ozstream_getline(&hs.s, rest, 0, 13), 0);

  HandleStream pair({'a', 0xF0, 0x9F, 0x98, 0x80}, 4);
  // After the a, one unit and the terminator place are left, too little for the pair. It stays in
  // the stream whole instead of being split.
  EXPECT_EQ(ozstream_getline(&pair.s, line, 3, 13), 1);  // the pair needs two units and the terminator
  EXPECT_EQ(ozstream_get(&pair.s), 0x1F600);
}

TEST(XtStream, SeekAndTell) {
  HandleStream hs({'a', 'b', 'c', 'd'}, 3);
  ozstream_seek(&hs.s, 2, 0);
  EXPECT_EQ(ozstream_get(&hs.s), 'c');
  // Origin 1 counts from the current position, 3 after reading c, so -3 leads to 0. Origin 2
  // counts from the end and origin 0 from the start.
  ozstream_seek(&hs.s, -3, 1);
  EXPECT_EQ(ozstream_get(&hs.s), 'a');
  ozstream_seek(&hs.s, -1, 2);
  EXPECT_EQ(ozstream_get(&hs.s), 'd');
  ozstream_seek(&hs.s, 1, 0);
  ozstream_seek(&hs.s, 5, 0);  // beyond the size: nothing changes
  // From position 1 this would lead to -1, so it is ignored like the seek past the end, and no
  // error is set.
  ozstream_seek(&hs.s, -2, 1);
  EXPECT_EQ(hs.s.error, noErr);
  EXPECT_EQ(ozstream_tell(&hs.s), 1);
  ozstream_put(&hs.s, 'X');  // writing at the read position
  ozstream_seek(&hs.s, 0, 0);
  EXPECT_EQ(hs.ReadAll(), (std::vector<SInt32>{'a', 'X', 'c', 'd'}));
}

#include "mac/OSUtils.h"
#include "XtVolume.h"
#include "xtension/ozlib.h"

namespace {

class XtStreamFile : public XtVolume {
 protected:
  FSSpec Spec(const std::string& name) {
    FSSpec spec;
    OSErr err = ozlib_makefsspec(0, 0, PStr("Test:" + name), &spec);
    // fnfErr is accepted because a spec for a file that does not exist yet is still usable; the
    // full disk test creates its file from one.
    EXPECT_TRUE(err == noErr || err == fnfErr);
    return spec;
  }
};

}  // namespace

TEST_F(XtStreamFile, OpenFlagsDecideTruncationAndPosition) {
  // Opening for reading and writing starts at position 0 of the old content, so XY replaces only
  // the first two bytes.
  struct { SInt16 flags; std::string after; } cases[] = {
      {kOzXOpenRead | kOzXOpenWrite, "XYcdef"},  // read-write keeps the content (batch control files)
      {kOzXOpenWrite, "XY"},                     // write-only starts afresh
      {kOzXOpenAppend, "abcdefXY"},
      {kOzXOpenWrite | kOzXOpenAtEnd, "abcdefXY"},
  };
  for (auto& c : cases) {
    Make("f.txt", "abcdef");
    FSSpec spec = Spec("f.txt");
    ozstream s;
    ozstream_initialize(&s);
    ASSERT_EQ(ozstream_fileopen(&s, &spec, c.flags, 0), noErr);
    EXPECT_EQ(s.kind, kOzXStreamOwnFile);
    EXPECT_EQ(s.mode, kOzXStreamText);
    ozstream_put(&s, 'X');
    ozstream_put(&s, 'Y');
    EXPECT_EQ(ozstream_fileclose(&s), noErr);
    EXPECT_EQ(Read("f.txt"), c.after) << c.flags;
  }
  Make("r.txt", "a\r\nb");
  FSSpec spec = Spec("r.txt");
  ozstream s;
  ozstream_initialize(&s);
  ASSERT_EQ(ozstream_fileopen(&s, &spec, kOzXOpenRead | kOzXOpenWrite, 0), noErr);
  xchar line[8];
  EXPECT_EQ(ozstream_getline(&s, line, 8, 13), 1);
  // Both lines have length 1, which shows that a file opened without the binary flag folds its CR
  // LF.
  EXPECT_EQ(ozstream_getline(&s, line, 8, 13), 1);
  EXPECT_EQ(line[0], 'b');
  FSSpec back;
  EXPECT_EQ(ozstream_getfsspec(&s, &back), 1);
  EXPECT_EQ(S(back.name), "r.txt");
  ozstream_fileclose(&s);
  EXPECT_EQ(OzFileOpenForkCount(), 0);
  EXPECT_EQ(ozstream_getfsspec(&s, &back), 0);

  ozstream_initialize(&s);
  ASSERT_EQ(ozstream_fileopen(&s, &spec, kOzXOpenRead | kOzXOpenBinary, 0), noErr);
  EXPECT_EQ(s.mode, kOzXStreamBinary);
  ozstream_fileclose(&s);
  FSSpec missing = Spec("missing.txt");
  EXPECT_EQ(ozstream_fileopen(&s, &missing, kOzXOpenRead, 0), fnfErr);
  EXPECT_EQ(s.kind, kOzXStreamNone);
}

TEST_F(XtStreamFile, EveryOpenStartsClean) {
  Make("le.txt", std::string("\xFF\xFE\x68\x00\xE9\x00", 6));
  FSSpec spec = Spec("le.txt");
  xchar units[] = {'x', 'y'};
  ozstream s;
  ozstream_initialize(&s);
  ozstream_attach2xstring(&s, units, 2);
  EXPECT_EQ(ozstream_get(&s), 'x');
  ozstream_fileclose(&s);
  ASSERT_EQ(ozstream_fileopen(&s, &spec, kOzXOpenRead | kOzXOpenBinary, 0), noErr);
  // With true the encoding is only a default: the FF FE mark overrides it, and the bytes E9 00 are
  // read as one character. The unit array attached earlier must leave neither its encoding nor its
  // buffered y behind.
  ozstream_setencoding(&s, 3, true);
  EXPECT_EQ(ozstream_get(&s), 'h');
  EXPECT_EQ(ozstream_get(&s), 0xE9);
  EXPECT_EQ(s.detected, 1);
  ozstream_fileclose(&s);
}

TEST_F(XtStreamFile, BusyFilesAreRetriedOnceASecond) {
  Make("busy.txt", "x");
  FSSpec spec = Spec("busy.txt");
  for (SInt16 retries : {1, 2}) {
    // Two opens fail. One retry means two attempts, both refused, after 60 ticks; two retries
    // reach a third attempt, which succeeds after 120.
    OzFileInjectError(kOzFileOpOpen, opWrErr, 2);
    UInt32 start = TickCount();
    ozstream s;
    ozstream_initialize(&s);
    OSErr err = ozstream_fileopen(&s, &spec, kOzXOpenRead, retries);
    EXPECT_EQ(err, retries == 2 ? noErr : opWrErr);
    EXPECT_EQ(TickCount() - start, UInt32(60 * retries));
    ozstream_fileclose(&s);
    OzFileResetFaults();
  }
}

TEST_F(XtStreamFile, CallersFileStaysOpenAndWritesGoToTheFile) {
  Make("c.txt", "0123456789");
  FSSpec spec = Spec("c.txt");
  SInt16 ref;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  ASSERT_EQ(SetFPos(ref, fsFromStart, 4), noErr);
  ozstream s;
  ozstream_initialize(&s);
  ASSERT_EQ(ozstream_attach2file(&s, ref, kOzXStreamBinary), 0);
  // The stream takes over the file's own mark, set to 4 just before, and does not start at 0.
  EXPECT_EQ(ozstream_get(&s), '4');
  ozstream_seek(&s, 0, 2);
  for (int i = 0; i < 600; ++i) ozstream_put(&s, 'w');
  // Closing writes the remaining bytes but leaves the caller's file open, so GetEOF still works:
  // 10 old bytes and 600 new ones make 610.
  EXPECT_EQ(ozstream_fileclose(&s), noErr);
  SInt32 eof = 0;
  EXPECT_EQ(GetEOF(ref, &eof), noErr);  // still open
  EXPECT_EQ(eof, 610);
  FSClose(ref);
}

TEST_F(XtStreamFile, FullDiskKeepsTheError) {
  FSSpec spec = Spec("full.txt");
  ASSERT_EQ(FSpCreate(&spec, 0, 0, 0), noErr);
  ozstream s;
  ozstream_initialize(&s);
  ASSERT_EQ(ozstream_fileopen(&s, &spec, kOzXOpenWrite, 0), noErr);
  OzFileSetWriteLimit(100);
  // The flush at 512 bytes meets the limit of 100 and fails partway; the 100 bytes stay in the
  // file. Closing returns the kept error, so a caller who checks only the close still learns of
  // it.
  for (int i = 0; i < 700; ++i) ozstream_put(&s, 'z');
  EXPECT_EQ(s.error, dskFulErr);
  EXPECT_EQ(ozstream_fileclose(&s), dskFulErr);
  OzFileResetFaults();
  EXPECT_EQ(Read("full.txt").size(), 100u);
}
