/*
 * Checks the parser that splits delimited text into records and fields. The text passes from an
 * ozstream into a di_state, and each call of di_parsenextrecord puts one record as UTF-16 into a
 * handle and describes its fields by slots of offset and length. The result is 0 for a record, -4
 * for one with more fields than slots, -1 at the end, -2 for a stream error and -5 when memory
 * runs out. The stream position and the skipped header live on in the state between calls, so the
 * order of calls matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac/MacMemory.h"
#include "xtension/di.h"

namespace {

// Reads every record of a Mac Roman text with the given settings.
struct Reader {
  // Kept in the Reader so that the bytes the stream is attached to last as long as the stream.
  std::string text;
  ozstream stream;
  di_state state;
  Handle record = NewHandle(0);
  explicit Reader(std::string t, const di_settings* settings = nullptr) : text(std::move(t)) {
    ozstream_initialize(&stream);
    ozstream_attach2string(&stream, text.data(), SInt32(text.size()));
    ozstream_setencoding(&stream, 3, false);
    di_initialize(&state, &stream);
    if (settings) state.settings = *settings;
    else tbxio_setdefaultdis(&state.settings);
  }
  ~Reader() { DisposeHandle(record); }
  SInt16 Next(std::vector<std::u16string>* fields, SInt32 slots = 8, SInt32* position = nullptr) {
    // The extra slot is a guard: its -7 must survive the call. The same value in the other slots
    // shows when one was not filled in.
    std::vector<di_slot> s(size_t(slots) + 1, di_slot{-7, -7});
    SInt32 pos = 0;
    SInt16 r = di_parsenextrecord(&state, s.data(), slots, record, &pos);
    if (position) *position = pos;
    fields->clear();
    if (r != 0 && r != -4) return r;  // no record: the slots are not filled
    // The handle is dereferenced only after parsing, since the parser may resize the block and so
    // move it.
    const xchar* units = reinterpret_cast<const xchar*>(*record);
    // Slots of length 0 are skipped, so an empty field looks the same here as an unused slot.
    for (SInt32 i = 0; i < slots; ++i)
      if (s[size_t(i)].length) fields->emplace_back(units + s[size_t(i)].offset, units + s[size_t(i)].offset + s[size_t(i)].length);
    EXPECT_EQ(s[size_t(slots)].length, -7);  // nothing past the slots
    return r;
  }
};

using Fields = std::vector<std::u16string>;

}  // namespace

TEST(XtDelimited, DefaultSettingsAndCheckValue) {
  di_settings d;
  // A pattern instead of zeros exposes a field that the defaults fail to set.
  std::memset(&d, 0x55, sizeof d);
  tbxio_setdefaultdis(&d);
  EXPECT_EQ(d.flags, 0);
  EXPECT_EQ(d.fielddelim, 9);
  EXPECT_EQ(d.repeatsep, 29);
  EXPECT_EQ(d.recorddelim, 13);
  EXPECT_EQ(d.quote, 34);
  EXPECT_EQ(d.lfrepl, -1);
  EXPECT_EQ(d.reserved, 0);
  EXPECT_EQ(di_getchecksum(&d), 0xD8);
  // The check value ignores the reserved field but follows the delimiters and the flags.
  di_settings r = d;
  r.reserved = 1234;
  EXPECT_EQ(di_getchecksum(&r), 0xD8);
  di_settings q = d;
  q.fielddelim = ',';
  EXPECT_NE(di_getchecksum(&q), 0xD8);
  di_settings h = d;
  h.flags = kDiHeaderRecord;
  EXPECT_NE(di_getchecksum(&h), di_getchecksum(&d));
}

TEST(XtDelimited, VersionOneSettings) {
  UInt8 old[24] = {0};
  old[0] = 0x5;  // header and quote doubling off
  // The old layout has six 16-bit values from byte 4 on, in the order field, repeat, record,
  // quote, CR and VT replacement. It has no LF replacement, which must come out as -1.
  SInt16 words[6] = {',', 30, 10, '\'', 32, -1};
  std::memcpy(old + 4, words, sizeof words);
  di_settings s;
  di_copysettingsfromv1(&s, old);
  // The old flags at bits 0 and 2 move to the adjacent bits 0 and 1, so 5 becomes 3.
  EXPECT_EQ(s.flags, 3);
  EXPECT_EQ(s.fielddelim, ',');
  EXPECT_EQ(s.repeatsep, 30);
  EXPECT_EQ(s.recorddelim, 10);
  EXPECT_EQ(s.quote, '\'');
  EXPECT_EQ(s.crrepl, 32);
  EXPECT_EQ(s.vtrepl, -1);
  EXPECT_EQ(s.lfrepl, -1);
  EXPECT_EQ(s.reserved, 0);
}

TEST(XtDelimited, FieldsOfOneRecord) {
  // With the defaults a vertical tab turns into a return, other control characters such as 0x01
  // and 0x7F vanish, and so does a line feed inside quotes. Outside quotes a line feed ends the
  // record just as a return does. A quote left open runs to the end of the text.
  struct { std::string in; Fields fields; } cases[] = {
      {"a\t\"b\tc\"\td\r", {u"a", u"b\tc", u"d"}},
      {"\"x\"\"y\"\r", {u"x\"y"}},
      {"\"a\"b\tc\r", {u"a\"b\tc\r"}},  // a quote and another character stay quoted
      {"a\x1D" "b\tc\r", {u"a\x1D" "b", u"c"}},
      {"\"a\"\x1D\"b\"\r", {u"a\x1D" "b"}},
      {"a\x0B" "b\x7F" "c\x01\r", {u"a\rbc"}},
      {"\"l1\nl2\"\r", {u"l1l2"}},
      {"\"a\rb\"\r", {u"a\rb"}},
      {"a\r\nb\r", {u"a"}},
      {"a\nb\r", {u"a"}},
      {"ab", {u"ab"}},
      {"\"ab", {u"ab"}},
  };
  for (auto& c : cases) {
    Reader r(c.in);
    Fields f;
    EXPECT_EQ(r.Next(&f), 0) << c.in;
    EXPECT_EQ(f, c.fields) << c.in;
  }
}

TEST(XtDelimited, DoubledQuotesKeptWhenAsked) {
  di_settings s;
  tbxio_setdefaultdis(&s);
  s.flags = kDiKeepDoubledQuotes;
  Reader r("\"x\"\"y\"\r", &s);
  Fields f;
  EXPECT_EQ(r.Next(&f), 0);
  EXPECT_EQ(f, (Fields{u"x\"\"y"}));
}

TEST(XtDelimited, RecordsInTurn) {
  Reader crlf("a\tb\r\nc\td\r\ne");
  Fields f;
  SInt32 pos = 0;
  EXPECT_EQ(crlf.Next(&f, 8, &pos), 0);
  EXPECT_EQ(f, (Fields{u"a", u"b"}));
  // The first record takes 5 bytes, CR and LF included, so the position reported is where the next
  // one starts.
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(crlf.Next(&f), 0);
  EXPECT_EQ(f, (Fields{u"c", u"d"}));
  EXPECT_EQ(crlf.Next(&f), 0);  // the last record has no delimiter
  EXPECT_EQ(f, (Fields{u"e"}));
  EXPECT_EQ(crlf.Next(&f), -1);

  for (const char* text : {"x\ty\r", "x\ty\r\n"}) {  // a delimiter at the very end
    Reader ended(text);
    EXPECT_EQ(ended.Next(&f), 0);
    EXPECT_EQ(f, (Fields{u"x", u"y"}));
    EXPECT_EQ(ended.Next(&f), -1);
  }

  Reader wide("1\t2\t3\t4\t5\rnext\r");
  // Five fields do not fit three slots. The surplus is dropped, yet the rest of the record is
  // consumed, so the next call starts cleanly at "next".
  EXPECT_EQ(wide.Next(&f, 3), -4);
  EXPECT_EQ(f, (Fields{u"1", u"2", u"3"}));
  EXPECT_EQ(wide.Next(&f, 3), 0);
  EXPECT_EQ(f, (Fields{u"next"}));

  di_settings s;
  tbxio_setdefaultdis(&s);
  s.flags = kDiHeaderRecord;
  Reader header("h1\th2\th3\th4\tmore\rv1\tv2\r", &s);
  EXPECT_EQ(header.Next(&f, 2), 0);
  EXPECT_EQ(f, (Fields{u"v1", u"v2"}));
  // Going back to the start does not bring back the skipping: the header is now read as data, and
  // its five fields overflow the two slots.
  di_setfpos(&header.state, 0);
  EXPECT_EQ(header.Next(&f, 2), -4);  // the header is skipped only once
}

TEST(XtDelimited, UnusedSlotsPointAtTheRecordEnd) {
  Reader r("ab\tc\r");
  di_slot slots[4];
  ASSERT_EQ(di_parsenextrecord(&r.state, slots, 4, r.record, nullptr), 0);
  EXPECT_EQ(slots[1].offset, 2);
  EXPECT_EQ(slots[1].length, 1);
  EXPECT_EQ(slots[2].length, 0);
  // Offsets count UTF-16 units in the record, which holds no delimiters: "ab" and "c" make 3, so
  // unused slots point to 3.
  EXPECT_EQ(slots[2].offset, 3);
  EXPECT_EQ(slots[3].offset, 3);
}

TEST(XtDelimited, LongRecordGrowsTheBufferOrFails) {
  std::string big(5000, 'x');
  Reader r(big + "\ty\r");
  Fields f;
  EXPECT_EQ(r.Next(&f), 0);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].size(), 5000u);
  // 5000 units and the one for "y" take 10002 bytes, while the handle started empty.
  EXPECT_GE(GetHandleSize(r.record), 10002);

  Reader failing(big);
  // Failure is switched on only after the Reader exists, so that its own handle can still be
  // allocated, and is reset before later tests allocate.
  OzMemFailAfter(0);
  EXPECT_EQ(failing.Next(&f), -5);
  OzMemResetFailure();
}

TEST(XtDelimited, StreamErrorAtARecordStart) {
  Reader r("ok\r\xC3");
  // The lone 0xC3 opens a two-byte UTF-8 sequence that never ends. The record before it must still
  // be delivered, with the error reported by the next call.
  ozstream_setencoding(&r.stream, 4, false);
  Fields f;
  EXPECT_EQ(r.Next(&f), 0);
  EXPECT_EQ(r.Next(&f), -2);
}

TEST(XtDelimited, RecordCutByAStreamErrorIsNoRecord) {
  Reader r("a\tb\xFF\rc\td");
  ozstream_setencoding(&r.stream, 4, false);  // 0xFF is no UTF-8
  Fields f;
  // The fields read before the bad byte are not handed out as a shorter record.
  EXPECT_EQ(r.Next(&f), -2);
  EXPECT_EQ(r.Next(&f), -2);  // the error stays until the stream is attached again
}
