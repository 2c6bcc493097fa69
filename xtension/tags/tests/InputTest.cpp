// The scanner's input layer: translation tables and their files, push-back, escapes,
// initialisation and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../shell/tests/XtVolume.h"
#include "ScannerFixture.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPApplication.h"
#include "xpress/XPErrorDisplay.h"
#include "xpress/XPTextServices.h"
#include "xtension/ozlib.h"

namespace {

// One table and one text read through it. The entries are entered in the order written here, which
// matters because it settles ties between equal sources; `expected` is all the text that reading
// gives.
struct TranslationCase {
  const char* what;
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  std::u16string input, expected;
};

// In the row that gives "3221" the text splits as 4E00 4E01 4E02, 4E00 4E01, 4E00 4E01 and 4E00.
// At each place the longest source that fits is taken, so the entry for 4E01 alone is not used
// there. After the read, a further refill must still report the end.
TEST(SigiloTranslation, EntriesRewriteTheInput) {
  const TranslationCase cases[] = {
      {"the longest source wins", {{u"ab", u"X"}, {u"abc", u"Y"}}, u"abcd", u"Yd"},
      {"shorter sources still match", {{u"ab", u"X"}, {u"a", u"Y"}}, u"abac", u"XYc"},
      {"of equal sources the first entered wins", {{u"a", u"1"}, {u"a", u"2"}}, u"a", u"1"},
      {"an empty target deletes its source", {{u"b", u""}}, u"abcb", u"ac"},
      {"an empty source is ignored", {{u"", u"X"}}, u"ab", u"ab"},
      {"a source above 255 is found", {{u"\u4E00x", u"Z"}}, u"a\u4E00x\u4E00b", u"aZ\u4E00b"},
      {"above 255 too the longest source wins, whatever the order entered",
       {{u"\u4E00", u"1"}, {u"\u4E00\u4E01\u4E02", u"3"}, {u"\u4E00\u4E01", u"2"}, {u"\u4E01", u"4"}},
       u"\u4E00\u4E01\u4E02\u4E00\u4E01\u4E00\u4E01\u4E00", u"3221"},
      {"equal sources above 255: the first entered", {{u"\u4E00", u"1"}, {u"\u4E00", u"2"}}, u"\u4E00", u"1"},
      {"targets are not translated again", {{u"a", u"b"}, {u"b", u"c"}}, u"ab", u"bc"},
      {"a source cut by the end does not match", {{u"abc", u"X"}}, u"xab", u"xab"},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Units(c.input);
    ASSERT_EQ(sigilo_initxlationtable(s.get()), 1);
    for (const auto& [from, to] : c.entries) EXPECT_EQ(sigilo_xlationenter(s.get(), Entry(from, to).get()), 1);
    EXPECT_EQ(s.ReadAll(), c.expected) << c.what;
    EXPECT_EQ(sigilo_fillbuf(s.get()), -1) << c.what;
    // The table's own list: longest source first, equal lengths in the order entered.
    std::vector<std::u16string> order, listed;
    // An empty source is accepted with 1 yet must not appear in the list, so it is left out of the
    // expected order too.
    for (const auto& e : c.entries)
      if (!e.first.empty()) order.push_back(e.first);
    // The sort has to be stable: sources of one unit, such as 4E00 and 4E01, must stay in the
    // order entered after the longer ones have moved ahead.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // The list is linked by byte offsets from the start of the table, and a negative offset ends
    // it. The size test lets through one item more than expected, so a chain that loops still ends
    // and the comparison then fails.
    for (SInt32 off = s->xlhead; off >= 0 && listed.size() <= order.size();) {
      xentry* x = reinterpret_cast<xentry*>(*s->xltable + off);
      listed.emplace_back(reinterpret_cast<const char16_t*>(xentry_units(x)), size_t(x->srclen));
      off = x->next;
    }
    EXPECT_EQ(listed, order) << c.what;
  }
}

TEST(SigiloTranslation, ThousandsOfEntriesAboveByteRange) {
  // Each of 3000 ideographs has its own target, some begin longer sources too, and a few
  // entries begin below 256; a table set up again forgets them all.
  Scanner s;
  std::u16string input, expected;
  for (char16_t i = 0; i < 3000; ++i) input += char16_t(0x4E00 + i);
  input += u"\u4E00\u4E01ab\u4E05";
  s.Units(input);
  ASSERT_EQ(sigilo_initxlationtable(s.get()), 1);
  for (char16_t i = 0; i < 3000; ++i) {
    // Each seventh ideograph, counting from the first, has an empty target and so adds nothing to
    // the expected text. The others become a letter: i = 5 gives F, which is the last letter
    // expected below.
    std::u16string target = i % 7 ? std::u16string(1, char16_t(u'A' + i % 26)) : u"";
    ASSERT_EQ(sigilo_xlationenter(s.get(), Entry(std::u16string(1, char16_t(0x4E00 + i)), target).get()), 1);
    expected += target;
  }
  ASSERT_EQ(sigilo_xlationenter(s.get(), Entry(u"\u4E00\u4E01", u"<pair>").get()), 1);
  ASSERT_EQ(sigilo_xlationenter(s.get(), Entry(u"a", u"[a]").get()), 1);
  // The first ideograph's target is empty, so the first letter collected, B, belongs to the
  // second. Both units are now taken by the longer pair source, hence substr(1). The tail reads as
  // the pair again, then [a], an untouched b, and F for 4E05.
  expected = u"<pair>" + expected.substr(1) + u"<pair>[a]bF";
  EXPECT_EQ(s.ReadAll(), expected);

  // 4E05 had the target F and a had [a] in the first table. Both now come out unchanged, which
  // shows that setting up the table anew dropped the old entries and kept only the new one.
  s.Units(u"\u4E05\u4E00a");
  ASSERT_TRUE(Translate(s, {{u"\u4E00", u"new"}}));
  EXPECT_EQ(s.ReadAll(), u"\u4E05newa");
}

TEST(SigiloTranslation, SourcesLongerThanOneRefillWindow) {
  // A source is matched only at the start of a refilled buffer: one of 4095 units still is.
  std::u16string source(4095, u'q'), input = u"a" + source + u"b";
  Scanner s;
  s.Units(input);
  ASSERT_TRUE(Translate(s, {{source, u"Q"}}));
  EXPECT_EQ(s.ReadAll(), u"aQb");
}

TEST(SigiloInput, PushBack) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    const char* steps;  // a unit: sigilo_getc gives it; '<': sigilo_ungetc
    std::u16string rest;
  };
  // In the second case a, X and Y are read, then three push-backs follow. Two of them step over Y
  // and X; the third has no effect, so a does not come back and the rest is XY.
  const Case cases[] = {
      {"at the start of the read buffer a push-back does nothing", "ab", {}, "<a<", u"ab"},
      // The third push-back finds the output's start already.
      {"in translation output the push-back steps back there", "ab", {{u"b", u"XY"}}, "aXY<<<", u"XY"},
      {"a unit given back is not checked for a translation again", "acab", {{u"ab", u"X"}}, "a<", u"acX"},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    if (!c.entries.empty()) {
      ASSERT_TRUE(Translate(s, c.entries)) << c.what;
    }
    for (const char* step = c.steps; *step; ++step) {
      if (*step == '<')
        sigilo_ungetc(s.get());
      else
        EXPECT_EQ(sigilo_getc(s.get()), *step) << c.what;
    }
    EXPECT_EQ(s.ReadAll(), c.rest) << c.what;
  }
}

TEST(SigiloEscapes, NumericForms) {
  struct Case {
    const char* input;
    SInt32 declared;
    SInt32 value;
    std::u16string rest;
  };
  // The value comes with the text left over, which shows where each form stops. For 1234 the
  // digits 123 give the brace and 4 stays. A number with no character behind it gives a question
  // mark, while input with no digits gives 0 and is left as it was.
  const Case cases[] = {
      {"65x", 0, 'A', u"x"},
      {"196", 0, 0x0192, u""},       // Mac Roman
      {"196", 1, 0x00C4, u""},       // Windows Latin after encoding 1
      {"300", 0, '?', u""},
      {"1234", 0, '{', u"4"},         // three digits at most
      {"U1F600z", 0, 0x1F600, u"z"},
      {"U+41", 0, 'A', u""},
      {"Ue9", 0, 0xE9, u""},
      {"U110000", 0, '?', u""},
      {"U10FFFF1", 0, 0x10FFFF, u"1"},  // six hexadecimal digits at most
      {"UD800", 0, '?', u""},           // no character: a lone surrogate
      {"UDFFF", 0, '?', u""},
      {"x", 0, 0, u"x"},
      {"", 0, 0, u""},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    s->declaredencoding = c.declared;
    EXPECT_EQ(sigilo_getescapedcharnumeric(s.get()), c.value) << c.input;
    EXPECT_EQ(s.ReadAll(), c.rest) << c.input;
  }
}

TEST(SigiloEscapes, CharacterAfterABackslash) {
  // The value 0 stands both for a control character and for the end of the input. Callers such as
  // ReadQuoted add the result to the token only when it is not 0.
  const std::pair<const char*, SInt32> cases[] = {{"q", 'q'}, {"#65", 'A'}, {"\\", '\\'}, {"\x01z", 0}, {"\rz", 0}, {"", 0}};
  for (const auto& [input, value] : cases) {
    Scanner s;
    s.Bytes(input);
    EXPECT_EQ(sigilo_getescapedchar(s.get()), value) << input;
  }
  // Since the control character stays in the input, the caller's own loop meets it on its next
  // read; ReadQuoted, for one, drops such characters there because they are below 32.
  Scanner s;  // a control character is left to be read
  s.Bytes("\x01z");
  EXPECT_EQ(sigilo_getescapedchar(s.get()), 0);
  EXPECT_EQ(s.ReadAll(), u"\x01z");
}

// A finder that has no file for whatever name it is given, so the search goes on to the folders.
// In the next test it serves only as a pointer to compare.
OSErr FindNothing(FSSpec*, const xchar*, sigilo_scanner*) { return fnfErr; }

TEST(SigiloInit, FirstTimeAndAgain) {
  Scanner s;
  s.Bytes("ab", kSigiloTagsOn | kSigiloSmartQuotes);
  EXPECT_EQ(s->version, 7 << 16);
  EXPECT_EQ(s->outstate, 2);
  EXPECT_EQ(s->lexstate, kSigiloInText);
  // The stack tops are indexes of the last entry in use, so -1 means empty and 0 means one entry.
  EXPECT_EQ(s->attrtop, -1);
  EXPECT_EQ(s->objtop, -1);
  EXPECT_EQ(s->tablelevel, -1);
  EXPECT_EQ(s->prevchar, ' ');
  EXPECT_EQ(s->tagson, 1);
  EXPECT_EQ(s->smartquotes, 1);
  EXPECT_EQ(s->auxfinder, nullptr);

  // What a preamble leaves stays for every later field value.
  ASSERT_TRUE(Translate(s, {{u"a", u"X"}}));
  s->version = 6 << 16;
  s->declaredencoding = 1;
  sigilo_setauxfilefinder(s.get(), FindNothing);
  Handle macros = s->macros = NewHandle(16);
  Handle stack = s->attrstack = NewHandleClear(4 * sizeof(sigilo_attrelement));
  s->attrcap = 4;
  // The state and the error here are what a value broken off inside a tag would leave. Unlike the
  // table, version and encoding above, they must not reach the next value.
  s->lexstate = kSigiloInTag;
  s->error = 9;
  s->curchar.size = 14 << 16;
  s->curchar.specialkind = 5;
  // The last argument asks for another initialisation of a scanner already in use. The switches
  // follow the flags of this call: smart quotes are not among them, so that switch goes off
  // although the first call had set it.
  s.Bytes("cab", kSigiloTagsOn, true);
  EXPECT_EQ(s->curchar.size, 14 << 16);  // the caller's to set
  EXPECT_EQ(s->curchar.specialkind, 0);
  EXPECT_EQ(s->version, 6 << 16);
  EXPECT_EQ(s->declaredencoding, 1);
  EXPECT_EQ(s->auxfinder, FindNothing);
  EXPECT_EQ(s->macros, macros);
  EXPECT_EQ(s->attrstack, stack);
  EXPECT_EQ(s->attrcap, 4);
  EXPECT_EQ(s->lexstate, kSigiloInText);
  EXPECT_EQ(s->error, 0);
  EXPECT_EQ(s->tagson, 1);
  EXPECT_EQ(s->smartquotes, 0);
  // The entry made before the second initialisation still turns a into X, so the table itself was
  // kept and not just its handle.
  EXPECT_EQ(s.ReadAll(), u"cXb");
}

TEST(SigiloInit, DoubleQuotesFromTheHostPreference) {
  // The last two rows lie outside the known indexes, one above and one below, and must fall back
  // to the pair of index 0.
  const std::pair<SInt16, std::pair<UInt16, UInt16>> cases[] = {
      {0, {0x201C, 0x201D}}, {1, {0x201D, 0x201D}}, {2, {0x201E, 0x201C}}, {3, {0x00AB, 0x00BB}},
      {4, {0x00BB, 0x00AB}}, {9, {0x201C, 0x201D}}, {-1, {0x201C, 0x201D}}};
  for (const auto& [index, pair] : cases) {
    OzXPSetSmartQuoteIndex(index);
    Scanner s;
    s.Bytes("");
    EXPECT_EQ(s->openquote, pair.first) << index;
    EXPECT_EQ(s->closequote, pair.second) << index;
  }
  // The index belongs to the host and outlives the scanner, so it is put back for the tests that
  // follow.
  OzXPSetSmartQuoteIndex(0);
}

// Entries left on the stacks by unbalanced pushes own their tabs.
TEST(SigiloInit, StackEntriesGiveBackTheirTabs) {
  long before = OzMemLiveBlocks();
  {
    Scanner s;
    s.Bytes("x");
    s->attrstack = NewHandleClear(4 * sizeof(sigilo_attrelement));
    s->attrcap = 4;
    s->objstack = NewHandleClear(4 * sizeof(sigilo_objelement));
    s->objcap = 4;
    // Gives three attribute entries and one object entry a tabs handle each, four blocks in all,
    // and sets the tops to the last entry filled. The tops matter: they tell the scanner which
    // entries own something.
    auto push = [&] {
      auto* attrs = reinterpret_cast<sigilo_attrelement*>(*s->attrstack);
      auto* objs = reinterpret_cast<sigilo_objelement*>(*s->objstack);
      for (int i = 0; i < 3; ++i) attrs[i].tabs = NewHandle(32);
      objs[0].paradef.tabs = NewHandle(16);
      s->attrtop = 2;
      s->objtop = 0;
    };
    push();
    long pushed = OzMemLiveBlocks();
    s.Bytes("y", kSigiloTagsOn, true);
    EXPECT_EQ(OzMemLiveBlocks(), pushed - 4);  // the stacks' storage stays
    EXPECT_EQ(s->attrtop, -1);
    EXPECT_EQ(s->objtop, -1);
    // The storage kept by the second initialisation is filled again, so that the final release has
    // to give back the tabs as well as the stacks that hold them.
    push();
    sigilo_finalizescanner(s.get());
    EXPECT_EQ(s->attrstack, nullptr);
  }
  EXPECT_EQ(OzMemLiveBlocks(), before);
}

TEST(SigiloInit, ReleaseLeavesNoLiveHandle) {
  long before = OzMemLiveBlocks();
  {
    Scanner s;
    s.Bytes("(ab,X)");
    // The inline list makes the scanner build a translation table of its own, so the release below
    // has that to free besides the handles put into the fields by hand.
    sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, 0, '(', ')', ',', 0);
    ASSERT_EQ(s->error, 0);
    s->macros = NewHandle(8);
    s->tabs = NewHandle(16);
    s->cachetabs = NewHandle(16);
    s->paradef.tabs = NewHandle(16);
    s->parascratch.tabs = NewHandle(16);
    s->buildtabs = NewHandle(16);
    s->otfeatures = NewPtr(8);
    // Makes sure that blocks were really live before the release; without it the equality below
    // could hold because nothing had been counted.
    EXPECT_GT(OzMemLiveBlocks(), before);
    sigilo_finalizescanner(s.get());
    EXPECT_EQ(OzMemLiveBlocks(), before);
  }
  EXPECT_EQ(OzMemLiveBlocks(), before);
}

TEST(SigiloTranslation, AllocationFailuresKeepTheTable) {
  {  // the inline entries' table, then their work entry
    for (long successes : {0L, 1L}) {
      Scanner s;
      s.Bytes("(a,X)a");
      // The count starts after the input is set, so the allowed successes are spent on the list
      // itself. With 0 the table fails, with 1 the table succeeds and the work entry fails; both
      // must end in error 15.
      OzMemFailAfter(successes);
      EXPECT_EQ(sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, 0, '(', ')', ',', 0), 0);
      OzMemResetFailure();
      EXPECT_EQ(s->error, 15) << successes;
    }
  }
  // Growth: the table as it was.
  Scanner s;
  s.Bytes("abc");
  std::u16string big(200, u'x');
  ASSERT_TRUE(Translate(s, {{u"a", u"A" + big}, {u"b", u"B" + big}}));
  SInt32 free = s->xlfree, head = s->xlhead;
  Size size = GetHandleSize(s->xltable);
  OzMemFailAfter(0);
  // The target has 101 units and the source one, which at two bytes a unit is 204 bytes for the
  // text alone. The table therefore has to grow, and the growth is what fails.
  Entry third(u"c", u"C" + std::u16string(100, u'y'));  // more than the 192 bytes left
  EXPECT_EQ(sigilo_xlationenter(s.get(), third.get()), 0);
  OzMemResetFailure();
  EXPECT_EQ(s->xlfree, free);
  EXPECT_EQ(s->xlhead, head);
  EXPECT_EQ(GetHandleSize(s->xltable), size);
  // The first two entries still translate and c passes through unchanged, so the failed entry left
  // no half-made link in the list.
  EXPECT_EQ(s.ReadAll(), u"A" + big + u"B" + big + u"c");

  // A list whose entry cannot be entered: error 15.
  Scanner t;
  t.Bytes("(c,C" + std::string(100, 'y') + ")");
  // This table is already in force while the list is read. The list holds neither a nor b, so its
  // own text reaches the handler unchanged.
  ASSERT_TRUE(Translate(t, {{u"a", u"A" + big}, {u"b", u"B" + big}}));
  OzMemFailAfter(1);  // the work entry, not the growth
  EXPECT_EQ(sigilo_scanlist2(t.get(), sigilo_usexlation, nullptr, 0, '(', ')', ',', 0), 0);
  OzMemResetFailure();
  EXPECT_EQ(t->error, 15);
}

TEST(SigiloTranslation, InlineEntries) {
  struct Case {
    const char* input;
    SInt32 tagflags;
    SInt32 error;
    std::u16string read;
  };
  // The list reader resolves escapes first, so the doubled backslash reaches the handler as one
  // backslash before t; with the flag set, the handler then reads that pair as a tab. In the row
  // with X and Y, parameter 0 is the source and parameters 1 and 2 together form the target.
  const Case cases[] = {
      {"(ab,X)xaby", 0, 0, u"xXy"},
      {"(a,X,Y)a", 0, 0, u"XY"},         // later parameters join the target
      {"(a)a", 0, 0, u""},               // no target: deletes
      {"(\\\\t,T)\t", 1, 0, u"T"},     // with "2": the source's own escapes
      {"(\\\\q\\\\n,N)\n", 1, 0, u"N"},  // an unknown escape is dropped
      {"3", 0, 1, u""},                   // a bare value
      {">", 0, 1, u">"},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, c.tagflags, '(', ')', ',', 0);
    EXPECT_EQ(s->error, c.error) << c.input;
    // After a failure the place where reading stopped is not part of the check, so `read` counts
    // only in rows without an error.
    if (!c.error) {
      EXPECT_EQ(s.ReadAll(), c.read) << c.input;
    }
  }
}

TEST(SigiloInit, TagRecognitionSwitch) {
  struct Case {
    const char* input;
    SInt16 tagson;
    SInt32 error;
  };
  // Only parameter 0 sets the switch. In (0,1) the 1 changes nothing, and in (,0) the empty first
  // parameter is not handed to the handler while the 0 arrives as parameter 1. A bare 0 is ignored
  // too. The failing rows leave the switch on: 2 is out of range, the dollar sign has no default
  // here, and x is no number.
  const Case cases[] = {{"(0)", 0, 0},  {"(1)", 1, 0},   {"0", 1, 0},   {"1", 1, 0},  {"(0,1)", 0, 0},
                        {"(2)", 1, 10}, {"($)", 1, 30},  {"(x)", 1, 9}, {">", 1, 1}, {"(,0)", 1, 0}};
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    sigilo_scanlist2(s.get(), sigilo_debug, nullptr, 0, '(', ')', ',', 0);
    EXPECT_EQ(s->tagson, c.tagson) << c.input;
    EXPECT_EQ(s->error, c.error) << c.input;
  }
}

// ---- Translation-table files ----

class SigiloTableFiles : public XtVolume {
 protected:
  // The base class goes first because the application folder lies below its root. The host keeps a
  // list of displayed errors between tests, so it is emptied before the tests that count it.
  void SetUp() override {
    XtVolume::SetUp();
    Make("App/");
    OzXPSetApplicationFolder((mRoot + "/App").c_str());
    OzXPResetDisplayedErrors();
  }
  // The host's settings are undone before the base class takes its turn, the reverse of the order
  // in SetUp.
  void TearDown() override {
    OzXPSetApplicationFolder(nullptr);
    OzXPResetDisplayedErrors();
    XtVolume::TearDown();
  }
  // Runs the table tag over `input` (the quoted name first) and reads the rest.
  std::u16string Load(Scanner& s, const std::string& input, SInt32 flags = 0, sigilo_auxfilefinder finder = nullptr) {
    // The finder is set on each call, even to null, so a scanner used for several loads does not
    // keep the finder of the one before. The tag reads the quoted name from the same input, and
    // what follows the closing quote is returned as translated text.
    s.Bytes(input);
    sigilo_setauxfilefinder(s.get(), finder);
    sigilo_usexlationtable(s.get(), flags);
    return s.ReadAll();
  }
};

TEST_F(SigiloTableFiles, LinesBecomeEntries) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    SInt32 flags;
    std::u16string read;
  };
  // The file's first character chooses the comment character. With a percent sign, the line a%b is
  // cut to a lone a, which has no tab and so deletes a; c becomes Y because its target is cut
  // before %Z. The text acb therefore reads as Yb.
  const Case cases[] = {
      {"tab-separated", "#\rab\tX\rc\t\tY\t\tcomment\r", "abc", 0, u"XY"},
      {"one character and no tab deletes it", "#\rz\r", "azaz", 0, u"aa"},
      {"comment and empty lines", "#\r#ab\tX\r\r\ra\tA # the target runs to here\r", "ab", 0, u"A b"},
      {"the comment character anywhere", "%\ra%b\tX\rc\tY%Z\r", "acb", 0, u"Yb"},
      {"CR LF: sources begin with LF", "#\r\nab\tX\r\n", "ab\nab", 0, u"abX"},
      {"no escapes without 2", "#\r\\t\tT\r", "\\t", 0, u"T"},
      {"escapes with 2", "#\r\\\\\t1\r\\b\t2\r\\n\t3\r\\r\t4\r\\t\t5\r\\v\t6\ra\\qb\t7\r", "\\\b\n\r\t\vab", 1,
       u"1234567"},
      {"no header but the comment character", "\rab\tX\r", "ab", 0, u"X"},
      {"the last line needs no CR", "#\rab\tX", "ab", 0, u"X"},
      {"UTF-8 after #e9", "#e9\r\xC3\xA9\tE\r", "\x8E", 0, u"E"},  // Mac Roman 0x8E is U+00E9
      {"Mac Roman by default", "#\r\x8E\tE\r", "\x8E", 0, u"E"},
      {"Windows Latin after #e1", "#e1\r\xE9\tE\r", "\x8E", 0, u"E"},
  };
  for (const auto& c : cases) {
    Make("App/Sigilo/t.tbl", c.file);
    Scanner s;
    EXPECT_EQ(Load(s, "\"t.tbl\"" + c.text, c.flags ? kSigiloXlateEscapes : 0), c.read) << c.what;
    EXPECT_EQ(s->error, 0) << c.what;
  }
}

TEST_F(SigiloTableFiles, AByteOrderMarkWinsOverTheHeader) {
  // "#e0" in a UTF-16 file changes nothing: U+00E9 stays one character.
  std::string file = "\xFF\xFE";
  // Each unit is written low byte first, to agree with the mark FF FE before it; U+00E9 becomes
  // the bytes E9 00.
  for (char16_t u : std::u16string(u"#e0\r\u00E9\tE\r")) file += char(u & 0xFF), file += char(u >> 8);
  Make("App/Sigilo/t.tbl", file);
  Scanner s;
  EXPECT_EQ(Load(s, "\"t.tbl\"\x8E"), u"E");
}

TEST_F(SigiloTableFiles, Limits) {
  // Each limit is tried at its last accepted length and one unit beyond: 4096 and 4097 for a
  // source, 16384 and 16385 for a target. The two have different error numbers, so a mix-up would
  // show.
  const std::pair<std::string, SInt32> cases[] = {
      {"#\r" + std::string(4096, 'a') + "\tX\r", 0},
      {"#\r" + std::string(4097, 'a') + "\tX\r", 17},
      {"#\ra\t" + std::string(16384, 'x') + "\r", 0},
      {"#\ra\t" + std::string(16385, 'x') + "\r", 18},
  };
  for (const auto& [file, error] : cases) {
    Make("App/Sigilo/t.tbl", file);
    Scanner s;
    Load(s, "\"t.tbl\"");
    EXPECT_EQ(s->error, error) << file.size();
  }
  Make("App/Sigilo/t.tbl", "#\ra\t" + std::string(16384, 'x') + "\r");
  Scanner s;
  // Accepting the longest target is not enough: a single a must also give back all 16384 units
  // when read.
  EXPECT_EQ(Load(s, "\"t.tbl\"a").size(), 16384u);
}

// Knows the name aux alone and answers any other with fnfErr, which lets the test below see the
// search go on past a finder that has failed.
OSErr FindAux(FSSpec* file, const xchar* name, sigilo_scanner*) {
  if (xcscmp_str(name, PStr("aux")) != 0) return fnfErr;
  return ozlib_makefsspec(0, 0, PStr("Test:aux.tbl"), file);
}

TEST_F(SigiloTableFiles, WhereTablesAreFound) {
  // Each target names the place its file lies in, so the text read tells which file was used. The
  // name aux exists in all three places and shows the order finder, application folder,
  // preferences; p exists only in the last.
  Make("aux.tbl", "#\ra\tfinder\r");
  Make("App/Sigilo/aux", "#\ra\thost\r");
  Make("Prefs/Sigilo/aux", "#\ra\tprefs\r");
  Make("Prefs/Sigilo/p", "#\ra\tprefs\r");
  Scanner s;
  EXPECT_EQ(Load(s, "\"aux\"a", 0, FindAux), u"finder");
  EXPECT_EQ(Load(s, "\"aux\"a", 0, FindNothing), u"host");
  EXPECT_EQ(Load(s, "\"aux\"a"), u"host");
  EXPECT_EQ(Load(s, "\"p\"a", 0, FindAux), u"prefs");
  // A place without the file is a normal step of the search, so nothing may be displayed when a
  // later place has it.
  EXPECT_TRUE(OzXPDisplayedErrors().empty());
}

TEST_F(SigiloTableFiles, MissingTables) {
  // These files lie where the colon names below would lead if they were followed as paths. Their
  // entry turns a into leak, so opening one would show in the text read as well as in the error.
  Make("Prefs/Sigilo/secret", "#\ra\tleak\r");
  Make("App/x/secret", "#\ra\tleak\r");
  struct Case {
    const char* input;
    SInt32 flags;
    SInt32 error;
  };
  const Case cases[] = {
      {"\"none\"a", 0, 16},
      {"\"none\"a", kSigiloXlateQuiet, 0},
      {"$a", 0, 16},  // an empty name: the folder itself is no table
      {"\"::x:secret\"a", 0, 16},  // names never climb out of the folder
      {"\"..:x:secret\"a", 0, 16},
      {"\":secret\"a", 0, 16},
      {"\"\\#U4E00\"a", 0, 16},    // Mac Roman cannot spell it
  };
  for (const auto& c : cases) {
    OzXPResetDisplayedErrors();
    Scanner s;
    ASSERT_TRUE(Translate(s, {{u"a", u"old"}}));
    // Initialising again keeps the old table in force up to the tag. Without that, the last check
    // could not tell a table that was dropped from one that had not been there.
    s.Bytes(c.input, kSigiloTagsOn, true);
    EXPECT_EQ(sigilo_usexlationtable(s.get(), c.flags), c.error == 0) << c.input;
    EXPECT_EQ(s->error, c.error) << c.input;
    // A failed load displays exactly one error. The quiet flag suppresses both the display and the
    // scanner's error, and the call then reports success although no table was loaded.
    EXPECT_EQ(OzXPDisplayedErrors().size(), c.error ? 1u : 0u) << c.input;
    EXPECT_EQ(s.ReadAll(), u"a") << c.input;  // the old table is gone all the same
  }
}

TEST_F(SigiloTableFiles, ADamagedFileIsReported) {
  // The bytes FF FE cannot occur in UTF-8, which the header declares. The entry before them stays
  // in use and the one after is not entered, so ac reads as Ac.
  Make("App/Sigilo/t.tbl", "#e9\ra\tA\r\xFF\xFE\tB\rc\tC\r");
  Scanner s;
  EXPECT_EQ(Load(s, "\"t.tbl\"ac"), u"Ac");
  EXPECT_EQ(s->error, 16);
  ASSERT_EQ(OzXPDisplayedErrors().size(), 1u);
  // The host is shown the converter's own error, while the scanner keeps its general number 16 for
  // the tag.
  EXPECT_EQ(OzXPDisplayedErrors()[0], kTextMalformedInputErr);
}

TEST_F(SigiloTableFiles, LoadingReplacesInlineEntriesExtend) {
  Make("App/Sigilo/t.tbl", "#\rb\tB\r");
  Scanner s;
  // The first list enters a, the file replaces the table and leaves only b, and the second list
  // adds c to it. So abc reads as aBC: a has lost its entry, b and c have theirs.
  s.Bytes("(a,A)\"t.tbl\"(c,C)abc");
  ASSERT_EQ(sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, 0, '(', ')', ',', 0), 1);
  ASSERT_EQ(sigilo_usexlationtable(s.get(), 0), 1);
  ASSERT_EQ(sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, 0, '(', ')', ',', 0), 1);
  EXPECT_EQ(s.ReadAll(), u"aBC");
}

TEST_F(SigiloTableFiles, TheTextAfterTheTagIsTranslated) {
  // The tag's own text was read through a window that the new table must not skip.
  Make("App/Sigilo/t.tbl", "#\rb\tB\r");
  Scanner s;
  s.Bytes("\"t.tbl\"abab");
  // One read is enough to bring the following text into the window before any table exists. The
  // push-back then gives the tag its opening quote again.
  EXPECT_EQ(sigilo_getc(s.get()), '"');  // the window now covers the whole text
  sigilo_ungetc(s.get());
  ASSERT_EQ(sigilo_usexlationtable(s.get(), 0), 1);
  EXPECT_EQ(s.ReadAll(), u"aBaB");
}

TEST_F(SigiloTableFiles, AllocationFailures) {
  Make("App/Sigilo/t.tbl", "#\ra\tA\r");
  // Error 15 tells a lack of memory apart from a table that cannot be found, which is 16. The file
  // does exist here, so only the allocation can be the cause.
  for (long successes : {0L, 1L}) {  // the table, the work entry
    Scanner s;
    s.Bytes("\"t.tbl\"a");
    OzMemFailAfter(successes);
    EXPECT_EQ(sigilo_usexlationtable(s.get(), 0), 0);
    OzMemResetFailure();
    EXPECT_EQ(s->error, 15) << successes;
  }
}

}  // namespace
