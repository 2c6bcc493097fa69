/*
 * Reads and writes descriptor fields by key and checks result codes, values and the requests that
 * reach the data source. Descriptors are loaded from text, and the fixture installs an in-memory
 * source as the procedures of two data kinds, so a call goes from the fixture's helpers through
 * the library's field logic into plain maps. The procedures are static and find that source
 * through one shared pointer, which must be set before a call and is cleared after each test.
 * Tests of another kind swap their state into the fixture and swap it back before deleting it. The
 * remaining tests call the sub-field, key comparison and character set functions directly, without
 * the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/tstring.h"

namespace oztest {
namespace {

// A data source held in memory: records by key, values by column name. It stands in for
// an online kind, whose lookup fields are followed.
struct MemorySource {
  std::map<std::string, std::map<std::string, std::string>> records;  // key -> column -> value
  std::vector<std::string> requests;                                 // "key/keycolumn/column"
  std::vector<std::string> writes;                                   // "key/column=value (list)"
  // Nonzero makes Get log its request and then return this code with error -36. Set ignores it, so
  // a write that fails with it set has failed in a read.
  int failWith = 0;

  // The procedures are plain functions with no argument for a context, so they reach the running
  // test's source through this pointer. It is returned by reference so that the fixture can assign
  // it.
  static MemorySource*& Current() {
    static MemorySource* current = nullptr;
    return current;
  }
  // The request is logged before any failure, so a refused read still shows which key and columns
  // were asked for. On failure the value is left as the caller had it.
  static SInt16 Get(tstring* value, int32_t* error, StringPtr, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state*, tbxdd_tuple*) {
    MemorySource* m = Current();
    m->requests.push_back(P(key) + "/" + P(names.keycolumn) + "/" + P(names.column));
    if (m->failWith) {
      *error = -36;
      return static_cast<SInt16>(m->failWith);
    }
    auto r = m->records.find(P(key));
    if (r == m->records.end()) return kTbxioGetNoRecord;
    // Indexing the map adds a missing column as empty text, so an absent column in an existing
    // record reads as "" with result 0. Only an absent record is an error.
    value->assign(T(r->second[P(names.column)]));
    return 0;
  }
  // A write without `create` to an absent record is refused and leaves no entry in `writes`; with
  // `create`, the indexing below makes the record.
  static SInt16 Set(int32_t*, StringPtr, const tstring* value, ConstStr255Param key, const tbxio_fieldnames& names,
                    tbxio_state*, tbxdd_tuple*, SInt16 create, SInt16 aslist) {
    MemorySource* m = Current();
    auto r = m->records.find(P(key));
    if (r == m->records.end() && !create) return kTbxioSetNoRecord;
    m->records[P(key)][P(names.column)] = A(*value);
    m->writes.push_back(P(key) + "/" + P(names.column) + "=" + A(*value) + (aslist ? " (list)" : ""));
    return 0;
  }
};

const tbxio_kindprocs kMemoryProcs = {&MemorySource::Get, &MemorySource::Set, nullptr};

class FieldAccess : public ::testing::Test {
 protected:
  // Both kinds share one source, so a difference between a FileMaker and a snapshot read comes
  // from how the library treats the kind.
  void SetUp() override {
    MemorySource::Current() = &source;
    tbxio_setkindprocs(kTbxioFileMaker, &kMemoryProcs);
    tbxio_setkindprocs(kTbxioSnapshot, &kMemoryProcs);
    state = tbxio_newstate(kTbxioFileMaker, kTbxioMacRoman);
    ASSERT_NE(state, nullptr);
  }
  // The procedures are process-wide while the source belongs to one test, so both are unhooked
  // here; otherwise a later test could reach a destroyed source.
  void TearDown() override {
    tbxio_deletestate(&state, nullptr, nullptr);
    tbxio_setkindprocs(kTbxioFileMaker, nullptr);
    tbxio_setkindprocs(kTbxioSnapshot, nullptr);
    MemorySource::Current() = nullptr;
  }
  // The outputs start with recognisable contents, and `out` is filled even when the call fails. A
  // case expecting "unchanged" thus proves that the value was not touched.
  SInt16 Get(tbxdd_tuple* t, const std::string& key, const std::string& field, int32_t sub, std::string* out) {
    tstring value = T("unchanged");
    int32_t error = 99;
    Str255 text = {3, 'x', 'y', 'z'};
    SInt16 rc = tbxio_getfieldwithkey(&value, &error, text, PStr(key), PStr(field), sub, state, t);
    *out = A(value);
    return rc;
  }
  // `from` is the state that lookup fields are read through, and `state` the one written to.
  // Without `from`, a write to a lookup field is refused with 10.
  SInt16 Set(tbxdd_tuple* t, const std::string& key, const std::string& field, int32_t sub, const std::string& v,
             SInt16 create = 0, tbxio_state* from = nullptr) {
    tstring value = T(v);
    int32_t error = 99;
    Str255 text;
    return tbxio_setfieldwithkey(nullptr, &error, text, &value, PStr(key), PStr(field), sub, from, state, t, create);
  }

  MemorySource source;
  // The helpers use whichever state is here, and TearDown deletes it, so a test that swaps in its
  // own must swap this one back.
  tbxio_state* state = nullptr;
};

// The first row names the fields, and the "Short" row is a map that gives a column to Code alone.
// In brackets, @ names the field that holds the other record's key, F the column to read there
// (the field's own name if absent) and Y the key column (the @ field if absent). Loop refers to
// itself.
const char kDescriptor[] =
    "\t*Code\tList[M\";\"]\tPlain\tParts[R\";\"]\tTotal[G\"\"]\tLocked[O]\tVia[@\"Ref\" F\"Col\"]\tRef\t"
    "Loop[@\"Loop\"]\tViaKey[@\"Ref\" Y\"RefKey\"]\tAny[M\"\"]\r"
    "Short\t1\r";

TEST_F(FieldAccess, ReadsWholeValuesAndSubFields) {
  Loaded dd(kDescriptor);
  ASSERT_EQ(dd.result, 1);
  source.records["k1"] = {{"List", "a;b"}, {"Plain", "p"}, {"Ref", "k2"}};
  source.records["k2"] = {{"Col", "found"}};
  struct Case {
    const char* field;
    int32_t sub;
    SInt16 rc;
    const char* value;
  };
  // Sub-field numbers start at 1: of "a;b", 2 gives "b" and 3 gives empty text with result 0. For
  // a multiple field, 0 is refused with 3 while -1 reads it whole. Via must stay last, since the
  // check after the loop looks at the latest request.
  const Case cases[] = {
      {"List", 1, 0, "a"},  {"List", 2, 0, "b"},    {"list", 3, 0, ""},           {"List", 0, 3, "unchanged"},
      {"List", -1, 0, "a;b"}, {"Plain", 1, 2, "unchanged"}, {"Plain", 0, 0, "p"},  {"Nope", 0, 1, "unchanged"},
      {"Total", 0, 5, "unchanged"}, {"Via", 0, 0, "found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.sub));
    std::string value;
    EXPECT_EQ(Get(dd.tuple, "k1", c.field, c.sub, &value), c.rc);
    EXPECT_EQ(value, c.value);
  }
  // The lookup reads Ref of k1, then Col of the record k2 found in Ref's column.
  EXPECT_EQ(source.requests.back(), "k2/Ref/Col");
  std::string value;
  // ViaKey names no column, so its own name is asked for, in the record whose RefKey is k2.
  EXPECT_EQ(Get(dd.tuple, "k1", "ViaKey", 0, &value), 0);
  EXPECT_EQ(source.requests.back(), "k2/RefKey/ViaKey");
  EXPECT_EQ(Get(dd.tuple, "none", "Via", 0, &value), kTbxioGetNoRecord);
  EXPECT_EQ(Get(dd.tuple, "k1", "Loop", 0, &value), kTbxioGetNoField) << "a lookup that leads back to itself";
  // One byte more than the 255 a Str255 can hold.
  source.records["long"] = {{"Ref", std::string(256, 'r')}};
  EXPECT_EQ(Get(dd.tuple, "long", "Via", 0, &value), kTbxioGetLookupTooLong);
  source.records["cjk"] = {{"Ref", "\xE6\x97\xA5\xE6\x9C\xAC"}};  // no Mac Roman key holds it
  // This record is a decoy: a key converted with one '?' for each unmappable character would find
  // it.
  source.records["??"] = {{"Col", "another record"}};
  EXPECT_EQ(Get(dd.tuple, "cjk", "Via", 0, &value), kTbxioGetNoRecord);
  EXPECT_NE(value, "another record");

  // The map changes the tuple for all later reads, so this check comes last. List has no column
  // under "Short".
  ASSERT_EQ(tbxdd_setmap(dd.tuple, PStr("Short")), 1);
  EXPECT_EQ(Get(dd.tuple, "k1", "List", 1, &value), kTbxioGetNoColumn);
}

TEST_F(FieldAccess, ErrorsOfTheSourceComeBackUnchanged) {
  Loaded dd(kDescriptor);
  source.failWith = kTbxioGetFileMakerError;
  tstring value;
  int32_t error = 0;
  Str255 text;
  // Called directly because the fixture's Get drops the error number, which is what must arrive
  // here as the source set it.
  EXPECT_EQ(tbxio_getfieldwithkey(&value, &error, text, PStr("k"), PStr("Plain"), 0, state, dd.tuple),
            kTbxioGetFileMakerError);
  EXPECT_EQ(error, -36);
}

TEST_F(FieldAccess, SnapshotLookupFieldsAreReadDirectly) {
  Loaded dd(kDescriptor);
  tbxio_state* snap = tbxio_newstate(kTbxioSnapshot, kTbxioMacRoman);
  std::swap(snap, state);
  // k1 has no Ref, so the value can only come from Col of k1 itself, without a second record.
  source.records["k1"] = {{"Col", "direct"}};
  std::string value;
  EXPECT_EQ(Get(dd.tuple, "k1", "Via", 0, &value), 0);
  EXPECT_EQ(value, "direct");
  std::swap(snap, state);
  tbxio_deletestate(&snap, nullptr, nullptr);
  EXPECT_EQ(snap, nullptr);
}

TEST_F(FieldAccess, WritesSubFieldsAndMultipleValues) {
  Loaded dd(kDescriptor);
  struct Case {
    const char* field;
    const char* current;  // nullptr: no record
    int32_t sub;
    const char* value;
    SInt16 create;
    SInt16 rc;
    const char* after;  // nullptr: nothing written
  };
  // Sub-field 4 of "a;b" is reached by padding: "a;b;;x". For a List field, 0 means add: "c" is
  // appended, while "b" is already there, so the call succeeds without a write. Parts needs a
  // number and refuses 0 with 6. An `after` of "" expects a write of empty text, unlike nullptr,
  // and putting "" into an already empty field writes nothing.
  const Case cases[] = {
      {"Parts", "a;b", 4, "x", 0, 0, "a;b;;x"},
      {"Parts", "", 4, "x", 0, 0, ";;;x"},
      {"Parts", "a;", 2, "x", 0, 0, "a;x"},
      {"Parts", "a;b;c", 2, "x", 0, 0, "a;x;c"},
      {"Parts", "a;b", 0, "x", 0, 6, nullptr},
      {"List", "a;b", 0, "b", 0, 0, nullptr},
      {"List", "a;b", 0, "c", 0, 0, "a;b;c"},
      {"List", "", 0, "c", 0, 0, "c"},
      {"List", "a;b", 1, "z", 0, 0, "z;b"},
      {"Parts", "a", 1, "", 0, 0, ""},
      {"List", "a", 1, "", 0, 0, ""},
      {"Parts", "", 1, "", 0, 0, nullptr},
      {"List", nullptr, 0, "c", 0, 9, nullptr},
      {"List", nullptr, 2, "c", 1, 0, ";c"},
      {"Plain", "p", 0, "q", 0, 0, "q"},
      {"Plain", "p", 1, "q", 0, 5, nullptr},
      {"Code", "k", 0, "new", 0, 8, nullptr},
      {"Locked", "l", 0, "new", 0, 8, nullptr},
      {"Nope", "", 0, "v", 0, 3, nullptr},
      {"Via", "", 0, "v", 0, 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.sub) + " " + c.value);
    source.records.clear();
    source.writes.clear();
    // A `current` of "" makes a record with an empty column, while nullptr leaves the record out,
    // which gives 9 unless `create` is set.
    if (c.current) source.records["k"][c.field] = c.current;
    EXPECT_EQ(Set(dd.tuple, "k", c.field, c.sub, c.value, c.create), c.rc);
    if (c.after) {
      ASSERT_EQ(source.writes.size(), 1u);
      EXPECT_EQ(source.records["k"][c.field], c.after);
    } else {
      EXPECT_TRUE(source.writes.empty());
    }
  }
}

TEST_F(FieldAccess, WritesThroughLookupFieldsOfTheSource) {
  Loaded dd(kDescriptor);
  tbxio_state* from = tbxio_newstate(kTbxioFileMaker, kTbxioMacRoman);
  source.records["k1"] = {{"Ref", "k2"}};
  // k2 must exist, even empty, because the write below comes without `create`.
  source.records["k2"] = {};
  EXPECT_EQ(Set(dd.tuple, "k1", "Via", 0, "v", 0, from), 0);
  EXPECT_EQ(source.records["k2"]["Col"], "v");
  EXPECT_EQ(Set(dd.tuple, "missing", "Via", 0, "v", 0, from), kTbxioSetNoRecord);
  EXPECT_EQ(Set(dd.tuple, "missing", "Via", 0, "w", 1, from), 0) << "with create the caller's key stays";
  EXPECT_EQ(source.records["missing"]["Col"], "w");
  source.records["long"] = {{"Ref", std::string(256, 'r')}};
  EXPECT_EQ(Set(dd.tuple, "long", "Via", 0, "v", 0, from), kTbxioSetLookupTooLong);
  // A lookup value no system string holds names no record, not the one of its '?' form.
  source.records["cjk"] = {{"Ref", "\xE6\x97\xA5\xE6\x9C\xAC"}};
  source.records["??"] = {{"Col", "another record"}};
  source.writes.clear();
  // `create` is set on purpose: the memory source would then accept any key, so the refusal has to
  // come from the lookup.
  EXPECT_EQ(Set(dd.tuple, "cjk", "Via", 0, "v", 1, from), kTbxioSetNoRecord);
  EXPECT_TRUE(source.writes.empty());
  EXPECT_EQ(source.records["??"]["Col"], "another record");
  // Only reads fail here, so the code comes from reading Ref, and it is returned as the matching
  // write code.
  source.failWith = kTbxioGetIndexError;
  EXPECT_EQ(Set(dd.tuple, "k1", "Via", 0, "v", 0, from), kTbxioSetIndexError);
  tbxio_deletestate(&from, nullptr, nullptr);
}

TEST_F(FieldAccess, KindsWithoutAReaderReadAndWriteNothing) {
  Loaded dd(kDescriptor);
  // The ODBC module installs its reader with its first state, for the rest of the process:
  // whether an earlier test made one must not matter here (its next state installs it again).
  tbxio_setkindprocs(kTbxioODBC, nullptr);
  tbxio_state* odbc = tbxio_newstate(kTbxioODBC, kTbxioUnicode);
  std::swap(odbc, state);
  std::string value;
  // Result 0 with the value untouched: for such a kind, success does not mean that something was
  // read.
  EXPECT_EQ(Get(dd.tuple, "k1", "Plain", 0, &value), 0);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(Set(dd.tuple, "k1", "Plain", 0, "v"), 0);
  EXPECT_EQ(tbxio_defaultseparator(state), UTF32Char(','));
  std::swap(odbc, state);
  EXPECT_EQ(tbxio_defaultseparator(state), kTbxioFileMakerSeparator);
  tbxio_deletestate(&odbc, nullptr, nullptr);
  // The FileMaker and snapshot procedures were still installed, so this shows that calls are
  // routed by the state's kind.
  EXPECT_TRUE(source.requests.empty());
}

TEST_F(FieldAccess, SnapshotValuesHoldTheRepeatSeparatorAsZeroWidthSpace) {
  // A snapshot whose repeat separator is ";" reads "a;b" as a, U+200B, b: a field split at
  // ";" (or at the default) must split there, and write the pieces back the same way.
  Loaded dd("\t*Code\tList[M\";\"]\tAny[M\"\"]\tSlash[M\"/\"]\r");
  tbxio_state* snap = tbxio_newstate(kTbxioSnapshot, kTbxioMacRoman);
  OzDataImportOptions options;
  options.mRepeatSeparator = ';';
  snap->dstream = new OzDelimitedTextStream();
  snap->dstream->SetOptions(options);
  std::swap(snap, state);
  // The literal is split because a hex escape takes every hex digit that follows, and the "b"
  // would become part of it.
  const std::string stored = "a\xE2\x80\x8B" "b/c";
  source.records["k"] = {{"List", stored}, {"Any", stored}, {"Slash", stored}};
  std::string value;
  for (const char* field : {"List", "Any"}) {
    EXPECT_EQ(Get(dd.tuple, "k", field, 2, &value), 0);
    EXPECT_EQ(value, "b/c") << field;
  }
  EXPECT_EQ(Get(dd.tuple, "k", "Slash", 2, &value), 0);
  EXPECT_EQ(value, "c") << "another separator is a character of the value";
  std::swap(snap, state);
  tbxio_deletestate(&snap, nullptr, nullptr);
}

TEST(SubFields, SetSubFieldTable) {
  struct Case {
    const char* current;
    int32_t n;
    const char* value;
    const char* out;
  };
  // With number 0 an empty result means that the value is already among the parts, so there is
  // nothing to add. Parts are compared whole: "a" is not found in "ab" and gives "ab;a", but is
  // found in "ab;a". Emptying part 1 of "a;b" keeps its separator: ";b". The "junk" in `out` must
  // never survive.
  const Case cases[] = {
      {"a;b", 4, "x", "a;b;;x"}, {"", 4, "x", ";;;x"}, {"a;", 2, "x", "a;x"}, {"a;b", 1, "", ";b"},
      {"a;b", 0, "b", ""},       {"a;b", 0, "c", "a;b;c"}, {"", 0, "c", "c"}, {"", 0, "", ""},
      {"a;;b", 0, "", ""},       {"ab;a", 0, "a", ""},  {"ab", 0, "a", "ab;a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.n) + " " + c.value);
    tstring out = T("junk"), current = T(c.current), value = T(c.value);
    EXPECT_EQ(tbxio_setsubfield(&out, c.n, ';', &current, &value), 1);
    EXPECT_EQ(A(out), c.out);
  }
  // A separator beyond the BMP is one character of two units.
  tstring out, current, value = T("x");
  current.append(static_cast<UTF32TextChar>('a')).append(static_cast<UTF32TextChar>(0x1F600));
  current.append(static_cast<UTF32TextChar>('b'));
  // The separator takes two units, so "a", separator, "x" is four units long with "x" at index 3.
  EXPECT_EQ(tbxio_setsubfield(&out, 2, 0x1F600, &current, &value), 1);
  EXPECT_EQ(out.length(), 4u);
  EXPECT_EQ(out[3], 'x');
  // Works in place: `out` is both the text to split and the result.
  tbxio_getsubfield(&out, 1, 0x1F600);
  EXPECT_EQ(A(out), "a");
}

TEST(Keys, NormalizeAndCompare) {
  const char* normalized[][2] = {{"  A   B ", "A B"}, {"", ""}, {"   ", ""}, {"A  ", "A"}, {"AB", "AB"}};
  for (auto& c : normalized) {
    PStr key(c[0]);
    tbxio_keynormalize(key.s);
    EXPECT_EQ(P(key.s), c[1]);
    PStr name(c[0]);
    tbxio_fieldnormalize(name.s);
    EXPECT_EQ(P(name.s), c[1]);
  }
  struct Case {
    const char* a;
    const char* b;
    SInt16 exact;
    SInt16 caseless;
  };
  // Exact order is by byte, so "B" (0x42) comes before "a" (0x61), while caseless order puts it
  // after. A key that is a prefix of another comes first. "\xE9" sorts above "e" only if bytes are
  // compared unsigned.
  const Case cases[] = {{"ab", "abc", -1, -1}, {"B", "a", -1, 1}, {"a", "B", 1, -1},
                        {"Ab", "aB", -1, 0},   {"", "", 0, 0},   {"\xE9", "e", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(tbxio_keycompare(PStr(c.a), PStr(c.b), 64), c.exact);
    EXPECT_EQ(tbxio_keycomparecaseless(PStr(c.a), PStr(c.b), 64), c.caseless);
    EXPECT_EQ(tbxio_keycompare(PStr(c.b), PStr(c.a), 64), -c.exact);
  }
}

// Keys are compared a word at a time: on keys of every length that share long prefixes and
// differ in case or in one byte anywhere (in a whole word, in the overlapping last word,
// after a byte that differs only in case), the result is that of a byte-by-byte reading.
TEST(Keys, CompareAgreesWithAByteByByteReading) {
  auto reference = [](const unsigned char* a, const unsigned char* b, bool fold) {
    // Only A to Z are folded; other bytes keep their value.
    auto f = [fold](unsigned char c) { return fold && c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    for (int i = 1; i <= std::min(a[0], b[0]); ++i)
      if (f(a[i]) != f(b[i])) return SInt16(f(a[i]) < f(b[i]) ? -1 : 1);
    return SInt16(a[0] == b[0] ? 0 : a[0] < b[0] ? -1 : 1);
  };
  std::mt19937 rng(9);
  const char letters[] = "aAbBzZ0-";
  for (int t = 0; t < 20000; ++t) {
    unsigned char a[64] = {}, b[64] = {};
    a[0] = UInt8(rng() % 64);
    for (int i = 1; i <= a[0]; ++i) a[i] = UInt8(letters[rng() % 8]);
    std::memcpy(b, a, sizeof a);
    // Zero to two changes, so some pairs stay equal. An empty key is skipped, since the remainder
    // by its length would divide by zero.
    for (int m = int(rng() % 3); m > 0 && a[0] > 0; --m) {
      const int at = 1 + int(rng() % a[0]);
      // Flipping 0x20 changes only the case of a letter, but turns '0' or '-' into a different
      // character, which the caseless comparison must still tell apart.
      b[at] = rng() % 2 ? UInt8(b[at] ^ 0x20) : UInt8(letters[rng() % 8]);
    }
    // Changes the length alone, so that equal bytes are often decided by length. Bytes past the
    // copied key are zeros.
    if (rng() % 4 == 0) b[0] = UInt8(rng() % 64);
    SCOPED_TRACE(std::string(reinterpret_cast<char*>(a + 1), a[0]) + " vs " +
                 std::string(reinterpret_cast<char*>(b + 1), b[0]));
    ASSERT_EQ(reference(a, b, false), tbxio_keycompare(a, b, 64));
    ASSERT_EQ(reference(a, b, true), tbxio_keycomparecaseless(a, b, 64));
    ASSERT_EQ(reference(b, a, true), tbxio_keycomparecaseless(b, a, 64));
  }
}

TEST(DataKinds, StoredKeysAreReadWithinTheirBlock) {
  // A damaged index page may give a key a length byte above what its block holds: the
  // comparison stays inside the block (exactly 64 bytes on the heap, so a read past it shows).
  std::vector<unsigned char> a(64, 'k'), b(64, 'k');
  // A length of 200 has to count as the 63 bytes that fit after the length byte, which makes the
  // keys equal.
  a[0] = 200;
  b[0] = 63;
  EXPECT_EQ(0, tbxio_keycompare(a.data(), b.data(), 64));
  EXPECT_EQ(0, tbxio_keycomparecaseless(a.data(), b.data(), 64));
  b[0] = 5;
  EXPECT_EQ(1, tbxio_keycompare(a.data(), b.data(), 64));
  EXPECT_EQ(-1, tbxio_keycomparecaseless(b.data(), a.data(), 64));
}

TEST(DataKinds, OnlineAndCharacterSets) {
  EXPECT_FALSE(tbxio_datakindisonline(kTbxioSnapshot));
  // Every kind tried here other than the snapshot counts as online, including the out-of-range -1
  // and 99.
  for (tbxio_datakind k : {1, 2, 3, 4, -1, 99}) EXPECT_TRUE(tbxio_datakindisonline(k)) << k;
  const int32_t dd[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}, {5, 2}, {-1, 0}};
  for (auto& c : dd) EXPECT_EQ(tbxio_charsetfromdd(c[0]), c[1]) << c[0];
  EXPECT_EQ(tbxio_charsetencoding(kTbxioMacRoman), 3);
  EXPECT_EQ(tbxio_charsetencoding(kTbxioWinLatin1), 2);
  EXPECT_EQ(tbxio_charsetencoding(kTbxioUnicode), 4);
  // Both a null argument and a pointer to a null state must be accepted; the calls pass by
  // returning.
  tbxio_deletestate(nullptr, nullptr, nullptr);
  tbxio_state* none = nullptr;
  tbxio_deletestate(&none, nullptr, nullptr);
}

}  // namespace
}  // namespace oztest
