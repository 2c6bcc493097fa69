// The settings record and the link tag: their fixed layouts, defaults and stream forms,
// old versions read and upgraded, damaged streams refused without reading past their end.
#include <cstddef>

#include "CatalogTestSupport.h"

namespace {

using namespace cattest;
using tabulon::XferLinkTag;
using tabulon::XferPrefs;

// Writes a stream by hand, in the host stream's byte form.
struct Writer {
  K2MemoryStream s;
  Writer& i32(int32 v) { return s.XferInt32(v), *this; }
  Writer& i16(int16 v) { return s.XferInt16(v), *this; }
  Writer& str(const std::string& t) {
    uchar n = uchar(t.size());
    s.XferByte(n);
    s.XferByte(reinterpret_cast<uchar*>(const_cast<char*>(t.data())), int32(t.size()));
    return *this;
  }
  Writer& wide(const std::u16string& t) {
    std::u16string u = t;
    s.XferUTF16(u);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return s.Bytes(); }
};

TEST(CatalogRecords, FixedSizesAndDefaults) {
  EXPECT_EQ(sizeof(tbxprefs), 628u);
  EXPECT_EQ(sizeof(tbx_keyfield), 908u);
  EXPECT_EQ(offsetof(tbx_keyfield, subfield), 836u);
  EXPECT_EQ(offsetof(tbx_keyfield, pricestyle), 844u);

  tbxprefs p;
  std::memset(static_cast<void*>(&p), 0x5A, sizeof p);
  tbxprefs::init_defaults(&p);
  EXPECT_EQ(p.SuppressRedisplay, 1);
  EXPECT_EQ(p.IgnoreHiddenLayers, 1);
  EXPECT_EQ(p.BatchLogLevel, 3);
  EXPECT_EQ(p.LogLevel, 3);
  const DataImportSettings& d = p.DataImportSettings;
  std::vector<int32_t> words = {d.mSkipFirstRecord, d.mQuoteDoublingOff, d.mFieldDelimiter, d.mRepeatSeparator,
                                d.mRecordDelimiter, d.mQuoteChar,        d.mCRReplacement,  d.mLFReplacement,
                                d.mVTReplacement,   d.mReserved};
  EXPECT_EQ(words, (std::vector<int32_t>{0, 0, 9, 29, 13, 34, 13, -1, 13, 0}));
  // Everything else is zero or empty, padding included.
  tbxprefs expect;
  std::memset(static_cast<void*>(&expect), 0, sizeof expect);
  expect.SuppressRedisplay = 1;
  expect.IgnoreHiddenLayers = 1;
  expect.BatchLogLevel = expect.LogLevel = 3;
  expect.LogCreator = kTbxDefaultLogCreator;
  expect.DataImportSettings = d;
  EXPECT_EQ(std::memcmp(&p, &expect, sizeof p), 0);
}

tbxprefs SomePrefs() {
  tbxprefs p;
  tbxprefs::init_defaults(&p);
  p.AutoUpdate = 1;
  p.KeySelectionMethod = 2;
  SetP(p.KeySelectionSearchString, "-", 16);
  p.ShortcutsType = 1;
  p.DataImportSettings.mQuoteDoublingOff = 1;
  p.DataImportSettings.mFieldDelimiter = ',';
  p.DataImportSettings.mLFReplacement = 0x2028;  // wider than 16 bits would need version 3
  p.DataImportSettings.mQuoteChar = -1;
  SetP(p.SpareString1, "spare one", 256);
  SetP(p.SpareString2, std::string(255, 'z'), 256);
  p.LogCreator = OzFourCC("R*ch");
  p.IgnorePictures = 1;
  p.CreateRecords = 1;
  p.DataSourceKind = kTbxioODBC;
  p.DataDestinationKind = kTbxioFileMaker;
  p.PictureSearchLevels = 3;
  p.DisableInteractiveUpdate = 1;
  p.WarningLevel = 1;
  p.DataCharacterSet = kTbxioUnicode;
  return p;
}

TEST(CatalogPrefsStream, WritesVersion3AndReadsBackAllButTheSessionFields) {
  tbxprefs p = SomePrefs();
  p.BatchLogLevel = 5;
  p.LogLevel = 1;
  p.PlaceOption = 1;
  p.DataImportSettings.mReserved = 77;
  K2MemoryStream out;
  ASSERT_TRUE(XferPrefs(&out, &p));
  K2MemoryStream head(out.Bytes());
  int32 version = 0;
  head.XferInt32(version);
  EXPECT_EQ(version, 3);

  tbxprefs back;
  tbxprefs::init_defaults(&back);
  K2MemoryStream in(out.Bytes());
  ASSERT_TRUE(XferPrefs(&in, &back));
  EXPECT_EQ(in.Position(), out.Bytes().size());
  // Not stored: the object keeps what it had.
  EXPECT_EQ(back.BatchLogLevel, 3);
  EXPECT_EQ(back.LogLevel, 3);
  EXPECT_EQ(back.PlaceOption, 0);
  EXPECT_EQ(back.DataImportSettings.mReserved, 0);
  back.BatchLogLevel = 5;
  back.LogLevel = 1;
  back.PlaceOption = 1;
  back.DataImportSettings.mReserved = 77;
  EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

// Version 1 and 2 streams: the import words as 16 bits, no LF replacement; version 1 also
// without the character set.
std::vector<uint8_t> OldPrefsStream(int32 version, const std::string& search) {
  Writer w;
  w.i32(version).i16(0).i16(1).i16(3).i16(2).i16(1).i16(0).i16(1);
  w.i16(1).i16(0);                                    // word 0: skip first record, quote doubling
  w.i16(';').i16(-3).i16(10).i16(-1).i16(' ').i16(-2);  // words 1-5 and 7
  w.i32(int32(OzFourCC("ABCD"))).i16(1).i16(0).i16(1).i16(0).i16(2).i16(1).i32(4);
  w.str(search).str("x").str("");
  if (version >= 2) w.i16(1);
  return w.bytes();
}

TEST(CatalogPrefsStream, OldVersionsAreUpgraded) {
  struct Case {
    int32 version;
    tbxio_charset charset;
  } cases[] = {{1, kTbxioMacRoman}, {2, kTbxioWinLatin1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    tbxprefs p;
    tbxprefs::init_defaults(&p);
    p.DataCharacterSet = kTbxioUnicode;
    std::vector<uint8_t> bytes = OldPrefsStream(c.version, "abc");
    K2MemoryStream in(bytes);
    ASSERT_TRUE(XferPrefs(&in, &p));
    EXPECT_EQ(in.Position(), bytes.size());
    EXPECT_EQ(p.DataCharacterSet, c.charset);
    const DataImportSettings& d = p.DataImportSettings;
    EXPECT_EQ(d.mSkipFirstRecord, 1);
    std::vector<int32_t> words = {d.mFieldDelimiter, d.mRepeatSeparator, d.mRecordDelimiter, d.mQuoteChar,
                                  d.mCRReplacement,  d.mLFReplacement,   d.mVTReplacement};
    EXPECT_EQ(words, (std::vector<int32_t>{';', -3, 10, -1, ' ', -1, -2}));
    EXPECT_EQ(p.KeySelectionMethod, 3);
    EXPECT_EQ(p.WarningLevel, 1);
    EXPECT_EQ(p.LogCreator, OzFourCC("ABCD"));
    EXPECT_EQ(p.DataSourceKind, 2);
    EXPECT_EQ(p.PictureSearchLevels, 4);
    EXPECT_EQ(P(p.KeySelectionSearchString), "abc");
    EXPECT_EQ(P(p.SpareString1), "x");
  }
}

TEST(CatalogPrefsStream, LongSearchStringAndDamagedStreams) {
  // A stored search string longer than its 15 bytes keeps its first 15.
  std::vector<uint8_t> bytes = OldPrefsStream(2, "0123456789abcdefghij");
  tbxprefs p;
  tbxprefs::init_defaults(&p);
  K2MemoryStream in(bytes);
  ASSERT_TRUE(XferPrefs(&in, &p));
  EXPECT_EQ(P(p.KeySelectionSearchString), "0123456789abcde");
  EXPECT_EQ(P(p.SpareString1), "x");

  // Every stream cut short is refused and changes nothing.
  tbxprefs some = SomePrefs();
  K2MemoryStream out;
  XferPrefs(&out, &some);
  for (size_t n = 0; n < out.Bytes().size(); n++) {
    tbxprefs q;
    tbxprefs::init_defaults(&q);
    tbxprefs before = q;
    K2MemoryStream cut(out.Bytes().data(), n);
    EXPECT_FALSE(XferPrefs(&cut, &q)) << n;
    EXPECT_EQ(std::memcmp(&q, &before, sizeof q), 0) << n;
  }
}

// ---- The link tag's stream.

std::vector<uint8_t> TagBytes(bool16 valid, const tbx_keyfield2& tag) {
  K2MemoryStream out;
  bool16 v = valid;
  tbx_keyfield2 t = tag;
  XferLinkTag(&out, &v, &t);
  return out.Bytes();
}

tbx_keyfield2 Extended(const tbx_keyfield& k, const std::u16string& e1 = u"", const std::u16string& e2 = u"") {
  tbx_keyfield2 t;
  std::memset(&t, 0, sizeof t);
  t.tag = k;
  SetU(t.extra1, e1, 256);
  SetU(t.extra2, e2, 256);
  return t;
}

TEST(CatalogLinkTagStream, ClearedTagIsOneWordAndReadsAsNoTag) {
  tbx_keyfield2 t = Extended(Link(u"Catalog.dd", "k", "f"));
  std::vector<uint8_t> bytes = TagBytes(0, t);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x40, 0x00, 0x00, 0x02}));
  // Read back: no tag, the record untouched, nothing more consumed.
  bytes.insert(bytes.end(), {1, 2, 3, 4});
  K2MemoryStream in(bytes);
  bool16 valid = 1;
  tbx_keyfield2 r = Extended(Link(u"old", "old", "old"));
  tbx_keyfield2 before = r;
  EXPECT_TRUE(XferLinkTag(&in, &valid, &r));
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(in.Position(), 4u);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(CatalogLinkTagStream, PackedWordAndRoundTrip) {
  tbx_keyfield k = Link(u"Catalog.dd", "A-100", "Price", "Euro", 3, kTbxKeyBefore, kOzPicPlaceFitProportional,
                        kTbxLinkPrice | kTbxLinkUnicodeScan);
  std::vector<uint8_t> bytes = TagBytes(1, Extended(k));
  K2MemoryStream head(bytes);
  int32 version = 0, sub = 0, packed = 0;
  head.XferInt32(version);
  head.XferInt32(sub);
  head.XferInt32(packed);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(sub, 3);
  EXPECT_EQ(packed, 0x00050204);

  K2MemoryStream in(bytes);
  bool16 valid = 0;
  tbx_keyfield2 r;
  std::memset(&r, 0x33, sizeof r);
  ASSERT_TRUE(XferLinkTag(&in, &valid, &r));
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(in.Position(), bytes.size());
  EXPECT_TRUE(SameLink(r.tag, k));
  EXPECT_EQ(r.extra1[0], 0);
}

TEST(CatalogLinkTagStream, VersionThreeIsWrittenWhenExtraStringsAreSet) {
  tbx_keyfield k = Link(u"Catalog.dd", "K", "Name");
  for (auto [e1, e2] : {std::pair<std::u16string, std::u16string>{u"first", u""}, {u"", u"second"}, {u"a", u"b"}}) {
    std::vector<uint8_t> bytes = TagBytes(1, Extended(k, e1, e2));
    K2MemoryStream in(bytes);
    int32 version = 0;
    in.XferInt32(version);
    EXPECT_EQ(version, 3);
    in.Seek(0);
    bool16 valid = 0;
    tbx_keyfield2 r;
    ASSERT_TRUE(XferLinkTag(&in, &valid, &r));
    EXPECT_EQ(U(r.extra1), e1);
    EXPECT_EQ(U(r.extra2), e2);
    // Saved again, they are still there.
    EXPECT_EQ(TagBytes(1, r), bytes);
  }
}

TEST(CatalogLinkTagStream, VersionOneReadsAsItsVersionTwoForm) {
  tbx_keyfield k = Link(u"Caf\u00e9.dd", "K\xE9y", "Field", "Style", 2, kTbxKeyGroup, 1, kTbxLinkTagged);
  // Mac Roman bytes: 0x8E is the set name's e acute; the key keeps its byte 0xE9 both ways.
  Writer v1;
  v1.i32(1).i32(2).i32(0x00020101).str("Caf\x8E.dd").str("K\xE9y").str("Field").str("Style");
  tbx_keyfield k1 = k;
  K2MemoryStream in1(v1.bytes());
  bool16 valid = 0;
  tbx_keyfield2 r1, r2;
  ASSERT_TRUE(XferLinkTag(&in1, &valid, &r1));
  EXPECT_EQ(valid, 1);
  K2MemoryStream in2(TagBytes(1, Extended(k1)));
  ASSERT_TRUE(XferLinkTag(&in2, &valid, &r2));
  EXPECT_TRUE(SameLink(r1.tag, r2.tag));
  EXPECT_TRUE(SameLink(r2.tag, k));
}

TEST(CatalogLinkTagStream, StringsThatDoNotFitTheirFields) {
  // Version 1: a field or price style beyond 63 bytes is cut to 63 (the record holds no more).
  Writer v1;
  v1.i32(1).i32(0).i32(0).str("Set").str("Key").str(std::string(100, 'f')).str(std::string(64, 'p'));
  K2MemoryStream in1(v1.bytes());
  bool16 valid = 0;
  tbx_keyfield2 r;
  ASSERT_TRUE(XferLinkTag(&in1, &valid, &r));
  EXPECT_EQ(P(r.tag.field), std::string(63, 'f'));
  EXPECT_EQ(P(r.tag.pricestyle), std::string(63, 'p'));
  EXPECT_EQ(in1.Position(), v1.bytes().size());

  // Version 2: a wide byte-string field that does not fit is left empty; a wide set name
  // is cut to 255 units, never inside a pair.
  std::u16string name(254, u'n');
  name += u"\U0001F600";  // a pair at units 254-255
  Writer v2;
  v2.i32(2).i32(0).i32(0).wide(name).wide(std::u16string(256, u'k')).wide(std::u16string(63, u'f')).wide(
      std::u16string(64, u'p'));
  K2MemoryStream in2(v2.bytes());
  ASSERT_TRUE(XferLinkTag(&in2, &valid, &r));
  EXPECT_EQ(U(r.tag.setname), std::u16string(254, u'n'));
  EXPECT_EQ(P(r.tag.key), "");
  EXPECT_EQ(P(r.tag.field), std::string(63, 'f'));
  EXPECT_EQ(P(r.tag.pricestyle), "");

  // Written, a set name filled to the brim (no terminator) is cut the same way.
  tbx_keyfield2 full = Extended(Link(u"", "k", "f"));
  for (int i = 0; i < 254; i++) full.tag.setname[i] = u'n';
  full.tag.setname[254] = 0xD83D;
  full.tag.setname[255] = 0xDE00;
  K2MemoryStream written(TagBytes(1, full));
  ASSERT_TRUE(XferLinkTag(&written, &valid, &r));
  EXPECT_EQ(U(r.tag.setname), std::u16string(254, u'n'));

  // Versions 0 and above 3: no strings, the rest read.
  for (int32 version : {0, 4, 0x7F}) {
    Writer w;
    w.i32(version).i32(9).i32(0x00010003);
    K2MemoryStream in(w.bytes());
    ASSERT_TRUE(XferLinkTag(&in, &valid, &r));
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(r.tag.subfield, 9);
    EXPECT_EQ(r.tag.placement, 3);
    EXPECT_EQ(r.tag.flags, kTbxLinkPrice);
    EXPECT_EQ(r.tag.key[0], 0);
  }
}

TEST(CatalogLinkTagStream, AZeroInsideATerminatedTextEndsIt) {
  // Records are compared whole, so nothing after the terminator may stay in them: a tag read
  // from a stream whose set name holds a zero must equal the same tag read after a save.
  Writer v1, v2;
  v1.i32(1).i32(0).i32(0).str(std::string("Set\0junk", 8)).str("K").str("F").str("");
  v2.i32(3).i32(0).i32(0).wide(std::u16string(u"Set\0junk", 8)).wide(u"K").wide(u"F").wide(u"").wide(
      std::u16string(u"e\0x", 3)).wide(u"");
  for (const Writer* w : {&v1, &v2}) {
    K2MemoryStream in(w->bytes());
    bool16 valid = 0;
    tbx_keyfield2 r;
    std::memset(&r, 0x33, sizeof r);
    ASSERT_TRUE(XferLinkTag(&in, &valid, &r));
    EXPECT_EQ(U(r.tag.setname), u"Set");
    K2MemoryStream again(TagBytes(1, r));
    tbx_keyfield2 r2;
    ASSERT_TRUE(XferLinkTag(&again, &valid, &r2));
    EXPECT_EQ(std::memcmp(&r.tag, &r2.tag, sizeof r.tag), 0);
    EXPECT_EQ(std::memcmp(r.extra1, r2.extra1, sizeof r.extra1), 0);
  }
}

TEST(CatalogLinkTagStream, DamagedStreamsLeaveTheItemWithoutTag) {
  tbx_keyfield k = Link(u"Catalog.dd", "A-100", "Price", "Euro", 3, 2, 4, 5);
  std::vector<uint8_t> whole = TagBytes(1, Extended(k, u"x", u"y"));
  for (size_t n = 1; n < whole.size(); n++) {
    K2MemoryStream in(whole.data(), n);
    bool16 valid = 1;
    tbx_keyfield2 r = Extended(Link(u"old", "old", "old"));
    tbx_keyfield2 before = r;
    EXPECT_FALSE(XferLinkTag(&in, &valid, &r)) << n;
    EXPECT_EQ(valid, 0) << n;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << n;
  }
  // A string count far beyond the stream's end.
  Writer w;
  w.i32(2).i32(0).i32(0).i32(0x7FFFFFFF);
  K2MemoryStream in(w.bytes());
  bool16 valid = 1;
  tbx_keyfield2 r;
  EXPECT_FALSE(XferLinkTag(&in, &valid, &r));
  EXPECT_EQ(valid, 0);
}

TEST(CatalogLinkTagStream, SnapshotFormIsTheFlagAndTheRecordBytes) {
  tbx_keyfield2 t = Extended(Link(u"S", "k", "f"), u"e");
  K2MemoryStream out;
  bool16 valid = 1;
  tabulon::SnapshotLinkTag(&out, &valid, &t);
  EXPECT_EQ(out.Bytes().size(), 2 + sizeof(tbx_keyfield2));
  K2MemoryStream in(out.Bytes());
  bool16 v = 0;
  tbx_keyfield2 r;
  ASSERT_TRUE(tabulon::SnapshotLinkTag(&in, &v, &r));
  EXPECT_EQ(v, 1);
  EXPECT_EQ(std::memcmp(&r, &t, sizeof r), 0);
}

}  // namespace
