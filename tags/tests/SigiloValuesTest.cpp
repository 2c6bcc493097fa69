// Parameter lists and values, read apart from the tags through a scanner bound to a stream.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "SigiloTestSupport.h"
#include "indesign/ILanguageList.h"
#include "indesign/ISwatchList.h"
#include "oz/OzDocumentColor.h"

using namespace sigilotest;

namespace {

// A scanner whose readers are driven directly, with a list handler that records its calls.
class ListScanner : public SigiloScanner {
 public:
  // One handler call. In the expected lists below, i is -4 for the opening call, -3 for the
  // closing call, -1 for a value without brackets, and otherwise the element's index from 0. j is
  // the index inside a sub-list, or -1 outside one.
  struct Element {
    int32_t i, j;
    std::u16string token;
    bool quoted;
    bool operator==(const Element&) const = default;
  };
  explicit ListScanner(const std::string& bytes, OzDocument* doc = &mDoc)
      : SigiloScanner(doc), in(bytes, kOzTextEncodingUTF8) {
    // Set in the body because the base class is constructed before the member that owns the
    // stream. The scanner keeps a pointer into its own object.
    mStream = &in.stream;
  }
  void Record(int32_t i, int32_t j, OzParagraphAttributeMgr*, int32_t) {
    // Element calls of a raw list are read from mRawString. The calls with a negative i take
    // mToken, even in a raw list.
    const tstring& t = i >= 0 && raw ? mRawString : mToken;
    // The text is copied at the time of the call, as later reads overwrite mToken. A closing call
    // therefore records whatever the token still holds, such as the "f" in the first case below.
    got.push_back({i, j, std::u16string(reinterpret_cast<const char16_t*>(t.data()), t.length()), mTokenQuoted});
  }
  bool List(bool isRaw = false, int32_t argument = -1) {
    raw = isRaw;
    // The cast turns a pointer to a member of this class into one of the base's handler type; it
    // is valid because the scanner making the call is a ListScanner.
    return sigilo_scanlist2(static_cast<ListHandler>(&ListScanner::Record), nullptr, argument, '(', ')', ',', isRaw);
  }
  std::u16string Token() const { return std::u16string(reinterpret_cast<const char16_t*>(mToken.data()), mToken.length()); }
  // Puts text straight into mToken, so the token methods can be tested without reading input.
  void SetToken(const std::u16string& s) { mToken.assign(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size())); }
  int32_t Next() { return sigilo_getchar(); }

  // Built on a null database, and the default document of a scanner given none.
  static inline OzDocument mDoc{static_cast<IDataBase*>(nullptr)};
  Input in;
  bool raw = false;
  std::vector<Element> got;
};

using E = ListScanner::Element;

// gtest finds this by argument-dependent lookup and prints failed comparisons with it. Characters
// are narrowed to char, so text beyond ASCII comes out garbled.
void PrintTo(const E& e, std::ostream* os) {
  *os << "(" << e.i << "," << e.j << "," << std::string(e.token.begin(), e.token.end()) << (e.quoted ? ",q)" : ")");
}

}  // namespace

TEST(SigiloLists, ElementsSubListsAndErrors) {
  ListScanner a("(a, \"b c\" ,  d  e ,,f)");
  EXPECT_TRUE(a.List());
  // Empty elements are counted but not reported. A closing quote ends its element, so the blank
  // before the next comma makes an empty element 2, "d  e" becomes 3 with its inner blanks reduced
  // to one, and "f" becomes 5 after the empty 4.
  EXPECT_EQ(a.got, (std::vector<E>{{-4, -1, u"", false}, {0, -1, u"a", false}, {1, -1, u"b c", true},
                                  {3, -1, u"d e", false}, {5, -1, u"f", false}, {-3, -1, u"f", false}}));

  // Text after a sub-list belongs to the same element, so "z" is reported as 2 with j -1. The ">"
  // arrives at index 3, and the error parameter counts from 1, hence 4.
  ListScanner b("(5,,(6,7)z,>rest");
  EXPECT_FALSE(b.List());
  EXPECT_EQ(b.GetError(), 1);
  EXPECT_EQ(b.GetErrorParameter(), 4);
  EXPECT_EQ(b.got, (std::vector<E>{{-4, -1, u"", false}, {0, -1, u"5", false}, {2, 0, u"6", false},
                                  {2, 1, u"7", false}, {2, -1, u"z", false}, {-3, -1, u"", false}}));

  ListScanner c("(\"abc\"x) (\"abc\" ,x)");
  c.List();
  EXPECT_EQ(c.got[1], (E{0, -1, u"abc", true}));
  EXPECT_EQ(c.got[2], (E{1, -1, u"x", false}));
  // The second list is read on from the same stream, so the first list's calls must go or the
  // indexes below would point at them.
  c.got.clear();
  c.List();
  EXPECT_EQ(c.got[1], (E{0, -1, u"abc", true}));
  EXPECT_EQ(c.got[2], (E{2, -1, u"x", false}));

  ListScanner d("(\" a b \",ab\"c\")");
  d.List();
  EXPECT_EQ(d.got[1], (E{0, -1, u" a b ", true}));
  // A quote that does not open the element is ordinary text: it stays in the token and the element
  // counts as unquoted.
  EXPECT_EQ(d.got[2], (E{1, -1, u"ab\"c\"", false}));

  ListScanner bare("0>");
  EXPECT_TRUE(bare.List());
  EXPECT_EQ(bare.got, (std::vector<E>{{-4, -1, u"", false}, {-1, -1, u"0", false}, {-3, -1, u"0", false}}));
  // The ">" after a bare value is left unread for the caller.
  EXPECT_EQ(bare.Next(), '>');

  const std::pair<const char*, int32_t> errors[] = {{">", 1}, {"\r", 13}, {"", 12}, {"(a,\"b", 12}, {"(a\rb)", 13}};
  for (auto [in, code] : errors) {
    ListScanner e(in);
    EXPECT_FALSE(e.List()) << in;
    EXPECT_EQ(e.GetError(), code) << in;
    // The closing call comes even when the list fails, so a handler can rely on it to finish.
    EXPECT_EQ(e.got.back().i, -3) << in;
  }
}

TEST(SigiloLists, RawListsKeepTheLiteralElement) {
  ListScanner r("(\"ab\" c \"d\",lit \"q\" \\, r)");
  // With argument 1, element 0 loses its quotes while element 1 keeps them. The backslash is
  // dropped and its comma does not split the element.
  r.List(true, 1);
  ASSERT_EQ(r.got.size(), 4u);
  EXPECT_EQ(r.got[1].token, u"ab c d");
  EXPECT_EQ(r.got[2].token, u"lit \"q\" , r");
  ListScanner gt("(a>b)");
  // Here ">" is text, whereas in the ordinary list above it broke off the scan.
  EXPECT_TRUE(gt.List(true, 5));
  EXPECT_EQ(gt.got[1].token, u"a>b");
}

TEST(SigiloValues, LengthsPercentsAndRelativeForms) {
  struct Case {
    const char* input;
    uint16_t flags;
    double min, max, start;
    int32_t result;
    double value;
  };
  const uint16_t rel = SigiloScanner::kValRelative, pct = SigiloScanner::kValPercent;
  // Operators apply from left to right without precedence: 1+1*5 is 10. In the first row 3p6 is 42
  // points and 1.5mm is 4.251969. From 10, ".-20" gives -10, which is clamped to 2, or refused
  // with result 10 when kValRangeError is set.
  const Case cases[] = {
      {"(3p6+1.5mm)", 0, 2, 720, 0, 0, 46.251969},
      {"(14ag)", 0, 2, 720, 0, 0, 72},
      {"(1\xE2\x80\x9C)", 0, 2, 720, 0, 0, 72},
      {"(1+1*5)", 0, 2, 720, 0, 0, 10},
      {"(5%)", 0, 2, 720, 7, 9, 7},
      {"(1/0)", 0, 2, 720, 7, 9, 7},
      {"(1in)", 0, 2, 720, 7, 9, 7},
      {"(.*3)", rel, 2, 720, 10, 0, 30},
      {"(.-20)", rel | SigiloScanner::kValRangeError, 2, 720, 10, 10, 10},
      {"(.-20)", rel, 2, 720, 10, 0, 2},
      {"(./0)", rel, 2, 720, 10, 9, 10},  // a division by zero is no number
      {"(.*1e308)", rel, 2, 720, 1e10, 9, 1e10},
      {"(.)", rel, 2, 720, 10, 0, 10},
      {"$", SigiloScanner::kValDollar, 2, 720, 10, -1, 10},
      {"$", 0, 2, 720, 10, 30, 10},
      {"25", pct, 0, 1, 0, 0, 0.25},
      {"(25%)", pct, 0, 1, 0, 0, 0.25},
      {"12B", 0, 2, 720, 0, 0, 12},
      {"B", 0, 2, 720, 0, 0, 2},  // an empty value is 0, clamped
      {">", 0, 0, 720, 5, 0, 0},
      {"(12", 0, 0, 720, 5, 12, 5},
      {"\r", 0, 0, 720, 5, 13, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ListScanner s(c.input);
    // The start value is the base that "." stands for, and also shows that a failed scan leaves
    // the variable untouched.
    double v = c.start;
    EXPECT_EQ(s.sigilo_scanvalue(&v, c.flags, c.min, c.max), c.result);
    EXPECT_NEAR(v, c.value, 1e-6);
  }
  ListScanner i1("(-3.7)");
  int32_t n = 0;
  EXPECT_EQ(i1.sigilo_scanint(&n, 0, -100, 100), 0);
  // The fraction is cut off towards zero; rounding would give -4.
  EXPECT_EQ(n, -3);
  ListScanner i2("99999");
  // This absolute value is clamped with result 0 despite kValRangeError, unlike the relative
  // ".-20" above.
  EXPECT_EQ(i2.sigilo_scanint(&n, SigiloScanner::kValRangeError, 0, 10), 0);
  EXPECT_EQ(n, 10);
}

TEST(SigiloValues, StringsNamesAndTokenShapes) {
  ListScanner g("\"Head|Sub\"");
  EXPECT_EQ(g.sigilo_scanstring(true), 0);
  // With true, "|" is turned into the character U+E00B.
  EXPECT_EQ(g.Token(), u"Head\uE00BSub");
  // The literal is split because a hex escape takes in following hex digits, and "a" is one. Curly
  // quotes delimit a string as straight ones do.
  ListScanner q("\xE2\x80\x9C" "a\\\"b\xE2\x80\x9D");
  EXPECT_EQ(q.sigilo_scanstring(false), 0);
  EXPECT_EQ(q.Token(), u"a\"b");
  ListScanner one("x> \"open");
  EXPECT_EQ(one.sigilo_scanstring(false), 0);
  EXPECT_EQ(one.Token(), u"x");
  EXPECT_EQ(one.sigilo_scanstring(false), 0);  // ">" ends the tag with an empty string
  EXPECT_EQ(one.sigilo_scanstring(false), 12);
  ListScanner d("$");
  EXPECT_EQ(d.sigilo_scanstring(false), -1);

  ListScanner to("a\\:b:rest");
  // Returns the stop character it met; the escaped colon does not stop it and loses its backslash.
  EXPECT_EQ(to.sigilo_scanto(":=\r", false), ':');
  EXPECT_EQ(to.Token(), u"a:b");

  ListScanner t("");
  t.SetToken(u"abcd");
  unsigned short buf[4];
  // Four units hold three characters and the terminating zero, so "abcd" is cut and the result is
  // 38.
  EXPECT_EQ(t.sigilo_token2string(buf, 4), 38);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"abc");
  t.SetToken(u"ab\U0001F600");
  // A cut after three units would keep the first half of the surrogate pair, so the copy stops at
  // two.
  EXPECT_EQ(t.sigilo_token2string(buf, 4), 38);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"ab") << "never half a pair";
  t.SetToken(u"abcd");
  unsigned char p[8];
  EXPECT_EQ(t.sigilo_token2string(p, 8), 0);
  // The byte overload writes a Pascal string, with the length in the first byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "abcd");
  EXPECT_TRUE(t.sigilo_tokenis(reinterpret_cast<const unsigned char*>("\x04" "ABCD"), true));
  EXPECT_FALSE(t.sigilo_tokenis(reinterpret_cast<const unsigned char*>("\x04" "ABCD"), false));

  t.SetToken(u"12?3");
  bool fit = true;
  double margin = 0;
  EXPECT_TRUE(t.sigilo_tokenhasmargin(&fit, &margin, 0, 100));
  EXPECT_FALSE(fit);
  EXPECT_EQ(margin, 3);
  // The "?" and the margin after it are removed from the token, leaving the plain value to be read
  // next.
  EXPECT_EQ(t.Token(), u"12");
  t.SetToken(u"12");
  EXPECT_FALSE(t.sigilo_tokenhasmargin(&fit, &margin, 0, 100));

  t.SetToken(u"36BR2");
  EXPECT_TRUE(t.sigilo_tokenhasrelplacement());
  EXPECT_EQ(t.GetRelPlacementCorner(), 3);
  EXPECT_EQ(t.GetRelPlacementDigit(), 2);
  // Corner and digit are stripped too. The letters match in either case, as "tl9" shows, and "BX"
  // names no corner.
  EXPECT_EQ(t.Token(), u"36");
  t.SetToken(u"tl9");
  EXPECT_TRUE(t.sigilo_tokenhasrelplacement());
  EXPECT_EQ(t.GetRelPlacementCorner(), 0);
  t.SetToken(u"BX2");
  EXPECT_FALSE(t.sigilo_tokenhasrelplacement());
}

// Names of colours, stroke types and languages, looked up in a document of the session.
class SigiloNames : public sigilotest::DocumentTest {
 protected:
  static tstring T(const char16_t* s) { return tstring(reinterpret_cast<const UniChar*>(s)); }
  static std::u16string Name(const UniChar* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

  // A name to look up, and what the look-up finds: a standard value by its number, any other
  // by its name.
  template <class Info>
  struct Lookup {
    const char16_t* name;
    bool found;
    typename Info::Kind kind;
    int32_t std;  // of a standard value
  };
  // Each name through `find` (name, info), a standard value's number read by `stdOf`.
  template <class Info, size_t N, class Find, class StdOf>
  static void ExpectFound(const Lookup<Info> (&cases)[N], Find find, StdOf stdOf) {
    for (const Lookup<Info>& c : cases) {
      // A fresh info for each row, so no result carries over from the row before.
      Info info;
      EXPECT_EQ(find(T(c.name), &info), c.found) << Name(reinterpret_cast<const UniChar*>(c.name)).size();
      EXPECT_EQ(info.GetKind(), c.kind);
      if (c.kind == Info::kStandard) {
        EXPECT_EQ(stdOf(info), c.std);
      } else {
        // Rows that are not found come here too: a failed look-up must still leave the name in the
        // info.
        EXPECT_EQ(Name(info.GetName()), c.name);
      }
    }
  }
};

TEST_F(SigiloNames, ColoursAreTheDocumentsSwatchesBeforeTheTable) {
  OzColorInfo rot;
  rot.Set(0, 0, 0, 100, 100, 0);
  rot.SetName(reinterpret_cast<const unsigned char*>("\x03" "Rot"));
  // The swatch must exist before the look-up, since "Rot" is expected as a named colour and not as
  // a standard one.
  ASSERT_TRUE(OzDocumentColor(mDoc, rot).GetColorID().IsValid());
  ListScanner s("", mDoc);
  const Lookup<OzColorInfo> colours[] = {{u"y", true, OzColorInfo::kStandard, 6},
                            {u"k", true, OzColorInfo::kStandard, 2},
                            {u"GR\u00DCN", true, OzColorInfo::kStandard, 8},
                            {u"ROUGE", true, OzColorInfo::kStandard, 7},
                            {u"Rep\u00E9rage", true, OzColorInfo::kStandard, 3},
                            {u"Rot", true, OzColorInfo::kNamed, 0},
                            {u"C=100 M=0 Y=0 K=0", true, OzColorInfo::kNamed, 0},
                            {u"Mauve", false, OzColorInfo::kNamed, 0}};
  ExpectFound(colours, [&](const tstring& name, OzColorInfo* info) { return s.sigilo_getcolorbyname(name, info); },
              [](const OzColorInfo& info) { return info.GetStdColor(); });
}

TEST_F(SigiloNames, StrokeTypesAreTheTableThenTheDocumentsStyles) {
  ASSERT_TRUE(StrokeUtils::CreateStrokeStyle(mDoc->GetDataBase(), PMString("Wavy")).IsValid());
  ListScanner s("", mDoc);
  // Table names match without regard to case, but the document's styles need it exact: "Wavy" is
  // found and "wavy" is not.
  const Lookup<OzStrokeTypeInfo> strokes[] = {{u"Tout Pointill\u00E9", true, OzStrokeTypeInfo::kStandard, 4},
                            {u"TRIPLE", true, OzStrokeTypeInfo::kStandard, 10},
                            {u"d\u00FCnn-dick", true, OzStrokeTypeInfo::kStandard, 6},
                            {u"Wavy", true, OzStrokeTypeInfo::kNamed, 0},
                            {u"Solid", true, OzStrokeTypeInfo::kStandard, 0},
                            {u"Canned Dotted", true, OzStrokeTypeInfo::kNamed, 0},  // the host's own name
                            {u"wavy", false, OzStrokeTypeInfo::kNamed, 0}};
  ExpectFound(strokes,
              [&](const tstring& name, OzStrokeTypeInfo* info) { return s.sigilo_getstroketypebyname(name, info); },
              [](const OzStrokeTypeInfo& info) { return info.GetStdStrokeType(); });
}

TEST_F(SigiloNames, LanguagesAreTheDocumentsByTheirHostNames) {
  ListScanner s("", mDoc);
  struct Language {
    const char16_t* name;
    const char* host;
  };
  // Language names in the table ignore case, as "franÇais" shows; the host's own names do not, so
  // "english: uk" fails.
  const Language languages[] = {{u"Schweizerdeutsch", "German: Swiss"}, {u"fran\u00C7ais", "French"},
                                {u"German", "German: Traditional"}, {u"English: UK", "English: UK"},
                                {u"english: uk", nullptr}, {u"Klingon", nullptr}};
  for (const Language& l : languages) {
    // Starts as something other than kInvalidUID, so the check after a failed look-up proves that
    // the id was reset.
    UID id(1);
    bool found = s.sigilo_getlanguagebyname(T(l.name), &id);
    EXPECT_EQ(found, l.host != nullptr) << (l.host ? l.host : "");
    if (l.host) {
      UniChar name[64] = {};
      // The id is turned back into the host's name, which shows that it points at the intended
      // language.
      ASSERT_TRUE(mDoc->AppendLanguageName(name, 64, id));
      tstring expected;
      expected.append(reinterpret_cast<const unsigned char*>(l.host), tstring::size_type(std::strlen(l.host)));
      EXPECT_EQ(tstring(name), expected);
    } else {
      EXPECT_EQ(id, kInvalidUID);
    }
  }
  // Without a document nothing is found.
  ListScanner none("");
  UID id;
  EXPECT_FALSE(none.sigilo_getlanguagebyname(T(u"French"), &id));
  OzColorInfo info;
  EXPECT_TRUE(none.sigilo_getcolorbyname(T(u"Red"), &info));  // the table needs no document
}

TEST_F(SigiloNames, QuotesFollowTheLanguage) {
  OzTextAttributeMgr m(mDoc);
  // Checked before the language changes, to have the default closing quote for comparison.
  EXPECT_EQ(m.TypographersQuote(kOzDoubleQuote, kOzClosingQuote), 0x201Du);
  ListScanner s("", mDoc);
  UID german;
  ASSERT_TRUE(s.sigilo_getlanguagebyname(tstring(reinterpret_cast<const UniChar*>(u"Deutsch")), &german));
  // The quotes asked for afterwards follow this paragraph language: German opens double quotes
  // low, with U+201E, and closes single ones with U+2018.
  m.PHalf().SetParagraphLanguageID(german);
  EXPECT_EQ(m.TypographersQuote(kOzDoubleQuote, kOzOpeningQuote), 0x201Eu);
  EXPECT_EQ(m.TypographersQuote(kOzSingleQuote, kOzClosingQuote), 0x2018u);
}
