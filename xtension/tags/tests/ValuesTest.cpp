// The value readers and the parameter-list reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScannerFixture.h"

namespace {

// Drives the readers for lists, numbers, strings and single tokens with tables of small inputs.
// Most rows get a fresh scanner, so no error or token carries over from the row before, and are
// checked for result, error number, token and, where it matters, the text left unread. List
// handlers get a vector through their object pointer and log their calls in it, which turns the
// order of calls into one comparable string. Number rows start from a known value, since relative
// forms build on it and a failure must leave it alone. Points are converted at 65536 units each.
constexpr Fixed Pt(double v) { return Fixed(v * 65536.0); }
// The full range of a Fixed, for rows in which the range check should change nothing.
constexpr Fixed kMin = INT32_MIN, kMax = INT32_MAX;

std::string Narrow(const xchar* t) {
  std::string out;
  // One "#" stands for each unit beyond ASCII, so a surrogate pair shows as two.
  for (; *t; ++t) out += *t < 128 ? char(*t) : '#';
  return out;
}

// Records every handler call as "position[.sub][:token][:q]".
void Record(sigilo_scanner* s, SInt32 position, SInt32 sub, void* object, SInt32) {
  auto& calls = *static_cast<std::vector<std::string>*>(object);
  std::string call = std::to_string(position);
  // A negative sub-position means that the parameter is not inside a nested list.
  if (sub >= 0) call += "." + std::to_string(sub);
  // Among the negative positions only -1, a value without parentheses, has a token to show. The
  // calls at -4 and -3 frame the list, and a list closed with nothing in it has no text.
  if (position >= -2 && position != kSigiloListClosed) call += ":" + Narrow(s->token);
  if (s->quoted && position >= 0) call += ":q";
  calls.push_back(call);
}

// The same for raw lists: the hidden-text bytes of each parameter.
void RecordRaw(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  auto& calls = *static_cast<std::vector<std::string>*>(object);
  // The calls that frame the list carry no parameter and are skipped. The length is passed along
  // because the parameter is raw bytes, not a string of units.
  if (position >= 0) calls.emplace_back(reinterpret_cast<const char*>(s->hidden), s->hiddenlen);
}

std::string Join(const std::vector<std::string>& calls) {
  std::string out;
  // An empty result marks the first call, which works because each recorded call holds at least
  // its position.
  for (const auto& c : calls) out += (out.empty() ? "" : " | ") + c;
  return out;
}

TEST(SigiloList, HandlerCalls) {
  struct Case {
    std::string input;
    std::string calls;
    SInt32 error;
    // What can still be read afterwards, which shows exactly where the list reader stopped.
    std::u16string rest;
  };
  // The longest parameter that fits and one character more. The error for the longer one depends
  // on its place: 39 in a list, 40 in a nested list, 37 without parentheses.
  const std::string p255(255, 'p'), p256(256, 'p');
  // Each row starts with -4 and ends with -3, failures included, so a handler can rely on its
  // closing call. A closing quote ends its parameter and takes a comma directly after it, which
  // puts x at 1 in ("abc",x); with a space before the comma, the comma counts as one more
  // separator and x is at 2. Empty parameters make no call but use up a position: (a,,c) calls 0
  // and 2.
  const Case cases[] = {
      {"(\"abc\" ,x)y", "-4 | 0:abc:q | 2:x | -3", 0, u"y"},
      {"(\"abc\",x)", "-4 | 0:abc:q | 1:x | -3", 0, u""},
      {"(\"abc\"x)", "-4 | 0:abc:q | 1:x | -3", 0, u""},
      {"(\"a\"\"b\")", "-4 | 0:a:q | 1:b:q | -3", 0, u""},
      {"(1,(2,3),4)", "-4 | 0:1 | 1.0:2 | 1.1:3 | 2:4 | -3", 0, u""},
      {"(1,(2,,3),4)", "-4 | 0:1 | 1.0:2 | 1.2:3 | 2:4 | -3", 0, u""},
      {"(a,,c)", "-4 | 0:a | 2:c | -3", 0, u""},
      {"( a   b )", "-4 | 0:a b | -3", 0, u""},
      {"(a\t\tb)", "-4 | 0:a b | -3", 0, u""},
      {"(\" a b \")", "-4 | 0: a b :q | -3", 0, u""},
      {"(ab\"c\")", "-4 | 0:ab\"c\" | -3", 0, u""},
      {"(\\,a\\))", "-4 | 0:,a) | -3", 0, u""},
      {"(a\x01" "b)", "-4 | 0:ab | -3", 0, u""},
      {"3>", "-4 | -1:3 | -3", 0, u">"},
      {"-1.5x", "-4 | -1:-1.5 | -3", 0, u"x"},
      {"  x>", "-4 | -1:x | -3", 0, u">"},
      {"\\,", "-4 | -1:, | -3", 0, u""},
      {">", "-4 | -2 | -3", 0, u">"},
      {"(" + p255 + ")", "-4 | 0:" + p255 + " | -3", 0, u""},
      {"(" + p256 + ")", "-4 | -3", 39, u""},
      // A sub-list item too long: the list is still read to its end, the tag's rest is no text.
      {"((" + p256 + "))x", "-4 | -3", 40, u"x"},
      {"(a,(b," + p256 + ",c)d,e)x", "-4 | 0:a | 1.0:b | -3", 40, u"e)x"},
      {std::string(256, '1'), "-4 | -3", 37, u""},
      {"(a>b)", "-4 | -3", 1, u"b)"},
      {"(a,(b>c))", "-4 | 0:a | -3", 1, u"c))"},
      {"(a\rb)", "-4 | -3", 13, u"\rb)"},
      {"\r", "-4 | -3", 13, u"\r"},
      {"(a,b", "-4 | 0:a | -3", 12, u""},
      {"", "-4 | -3", 12, u""},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    std::vector<std::string> calls;
    // Set by hand because the input starts in the middle of a tag; without it the return to text
    // checked below would prove nothing.
    s->lexstate = kSigiloInTag;
    EXPECT_EQ(sigilo_scanlist2(s.get(), Record, &calls, 0, '(', ')', ',', 0), c.error == 0) << c.input;
    EXPECT_EQ(Join(calls), c.calls) << c.input;
    EXPECT_EQ(s->error, c.error) << c.input;
    // Both errors end the tag, so the scanner must be back in text. They differ in what they
    // consume: the ">" is gone from the rest, while the carriage return is still there to be read.
    if (c.error == 1 || c.error == 13) {
      EXPECT_EQ(s->lexstate, kSigiloInText) << c.input;
    }
    // Comes last because it reads the remaining input and would disturb the state checked above.
    EXPECT_EQ(s.ReadAll(), c.rest) << c.input;
  }
}

TEST(SigiloList, ClosedByTheTagEnd) {
  // A list closed by ">" hands on every parameter and leaves the ">" to the dispatcher.
  Scanner s;
  s.Bytes("<a,,b>x");
  std::vector<std::string> calls;
  ASSERT_EQ(sigilo_scanlist2(s.get(), Record, &calls, 0, '<', '>', ',', 0), 1);
  // The empty middle parameter is reported here as "1:", whereas the same gap between parentheses
  // makes no call.
  EXPECT_EQ(Join(calls), "-4 | 0:a | 1: | 2:b | -3");
  EXPECT_EQ(s.ReadAll(), u">x");
}

TEST(SigiloList, ParameterPositionNamesTheFailure) {
  Scanner s;
  s.Bytes("(a,b,c\r");
  std::vector<std::string> calls;
  sigilo_scanlist2(s.get(), Record, &calls, 0, '(', ')', ',', 0);
  // Counts from 1, unlike the handler's positions: the list breaks off in "c", which a handler
  // would get as 2.
  EXPECT_EQ(s->parampos, 3);
  EXPECT_EQ(s->error, 13);
}

TEST(SigiloList, RawParameters) {
  struct Case {
    std::string input;
    SInt32 declared;
    std::vector<std::string> params;
    SInt32 error;
  };
  // Raw parameters end up as bytes. A ">" is ordinary text here, though it breaks off a normal
  // list, and an escaped comma does not separate, so \#044x gives ",x". A character without a Mac
  // Roman byte becomes "?". The buffer holds 2047 bytes; one more is error 39, and the parameter
  // is not handed on.
  const Case cases[] = {
      {"(a b,\"q,r\"s,x)", 0, {"a b", "q,rs", "x"}, 0},
      {"(0,\"kind\",a\"b\\,c\"d)", 0, {"0", "kind", "a\"b,c\"d"}, 0},  // the literal position keeps quotes
      {"(0,1,a,\"b)", 0, {"0", "1", "a"}, 12},  // elsewhere a quote opens a section
      {"(0,1,\\#044x)", 0, {"0", "1", ",x"}, 0},                      // an escaped separator stays
      {"(a>b)", 0, {"a>b"}, 0},
      {"(\\#200)", 0, {"\xC8"}, 0},  // Mac Roman 200 back as byte 200
      {"(\\#200)", 1, {"\xC8"}, 0},  // the same through Windows Latin
      {"(\\#U4E00\\#U7F)", 0, {"?\x7F"}, 0},
      {"(\\#U00BB)", 0, {"\xC8"}, 0},
      {"(" + std::string(2047, 'h') + ")", 0, {std::string(2047, 'h')}, 0},
      {"(" + std::string(2048, 'h') + ")", 0, {}, 39},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    s->declaredencoding = c.declared;
    std::vector<std::string> params;
    sigilo_scanlist2(s.get(), RecordRaw, &params, 2, '(', ')', ',', 1);
    EXPECT_EQ(s->error, c.error) << c.input;
    EXPECT_EQ(params, c.params) << c.input;
    // Raw text goes to the hidden-text buffer, so the token must stay empty.
    EXPECT_EQ(s->token[0], 0) << c.input;
  }
}

TEST(SigiloNumbers, ScanFix) {
  struct Case {
    std::string input;
    UInt16 flags;
    Fixed current, minimum, maximum;
    SInt16 result;
    Fixed value;
    SInt32 error;
    std::string token;
  };
  // Worked rows: 1p6 is 12 + 6 = 18 pt, and ./4 of 10 pt is 2.5 pt. Division by zero gives a huge
  // value that the range cuts to 720. A lone "." keeps the current 10 pt even though the maximum
  // is 5. Out of range, 800 becomes 720, but under the strict flag it is error 10. An empty value
  // counts as 0 and is then raised to the minimum of 2, or refused when strict.
  const Case cases[] = {
      {"12", 0, 0, kMin, kMax, 1, Pt(12), 0, "12"},
      {"  -5x", kSigiloPlain, 0, kMin, kMax, 1, Pt(-5), 0, "-5"},
      {"5-3", kSigiloPlain, 0, kMin, kMax, 1, Pt(5), 0, "5"},
      {"(12    pt)", 0, 0, kMin, kMax, 1, Pt(12), 0, "12 pt"},
      {"( 1p6 )", 0, 0, kMin, kMax, 1, Pt(18), 0, "1p6"},
      {"(.+2)", kSigiloRelative, Pt(10), kMin, kMax, 1, Pt(12), 0, ".+2"},
      {"(.-2pt)", kSigiloRelative, Pt(10), kMin, kMax, 1, Pt(8), 0, ".-2pt"},
      {"(.*2)", kSigiloRelative, Pt(10), kMin, kMax, 1, Pt(20), 0, ".*2"},
      {"(./4)", kSigiloRelative, Pt(10), kMin, kMax, 1, Pt(2.5), 0, "./4"},
      {"(./0)", kSigiloRelative, Pt(10), Pt(2), Pt(720), 1, Pt(720), 0, "./0"},
      {"(.)", kSigiloRelative, Pt(10), Pt(2), Pt(5), 1, Pt(10), 0, "."},  // no range check
      {"(.+2)", 0, Pt(10), kMin, kMax, 0, Pt(10), 9, ".+2"},  // without relative forms
      {">", 0, Pt(10), Pt(2), Pt(720), 1, Pt(2), 0, ""},     // empty: 0, then the range
      {">", kSigiloStrict, Pt(10), Pt(2), Pt(720), 0, Pt(10), 10, ""},
      {"$", kSigiloDollar, Pt(10), kMin, kMax, 1, Pt(99), 0, "$"},
      {"$", 0, Pt(10), kMin, kMax, 0, Pt(10), 30, "$"},
      {"800", 0, Pt(10), Pt(2), Pt(720), 1, Pt(720), 0, "800"},
      {"800", kSigiloStrict, Pt(10), Pt(2), Pt(720), 0, Pt(10), 10, "800"},
      {"50", kSigiloPercent, 0, kMin, kMax, 1, Pt(0.5), 0, "50"},
      {"(50%)", kSigiloPercent, 0, kMin, kMax, 1, Pt(0.5), 0, "50%"},
      {"(12 zz)", 0, Pt(3), kMin, kMax, 0, Pt(3), 9, "12 zz"},
      {std::string(256, '1'), 0, 0, kMin, kMax, 0, 0, 37, ""},
      {"(" + std::string(256, '1') + ")", 0, 0, kMin, kMax, 0, 0, 37, ""},
      {"\r", 0, 0, kMin, kMax, 0, 0, 13, ""},
      {"(12", 0, 0, kMin, kMax, 0, 0, 12, ""},
      {"", 0, 0, kMin, kMax, 0, 0, 12, ""},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    // Serves as input for the relative forms and as the value that must survive a failure.
    Fixed v = c.current;
    // The 99 pt is the default that "$" stands for; it is taken only with the dollar flag,
    // otherwise "$" is error 30.
    EXPECT_EQ(sigilo_scanfix(s.get(), &v, Pt(99), c.flags, c.minimum, c.maximum), c.result) << c.input;
    EXPECT_EQ(v, c.value) << c.input;
    EXPECT_EQ(s->error, c.error) << c.input;
    // An empty expected token means that the token is not checked, not that it must be empty.
    if (!c.token.empty()) {
      EXPECT_EQ(Narrow(s->token), c.token) << c.input;
    }
  }
}

TEST(SigiloNumbers, RelativeFormsComputeWide) {
  struct Case {
    const char* token;
    Fixed current;
    UInt16 flags;
    SInt16 result;
    Fixed value;
    SInt32 error;
  };
  // Results must be worked out in more than 32 bits before the range applies: 30000 pt times 4 is
  // 120000 pt, far above what a Fixed holds, and has to end at the maximum instead of wrapping to
  // a wrong sign. Under the strict flag the same product is error 10 and the old value stays. A
  // "." followed by a digit is a plain decimal, so .5 is half a point and not relative to the
  // current value.
  const Case cases[] = {
      {"./0", Pt(10), kSigiloRelative, 1, Pt(32767), 0},  // before the range
      {".*4", Pt(30000), kSigiloRelative, 1, kMax, 0},
      {".*4", Pt(-30000), kSigiloRelative, 1, kMin, 0},
      {".+30000", Pt(30000), kSigiloRelative | kSigiloPlain, 1, kMax, 0},
      {".-30000", Pt(-30000), kSigiloRelative | kSigiloPlain, 1, kMin, 0},
      {"./0.0001", Pt(30000), kSigiloRelative, 1, kMax, 0},
      {".*4", Pt(30000), kSigiloRelative | kSigiloStrict, 0, Pt(30000), 10},
      {".5", Pt(1), kSigiloRelative, 1, Pt(0.5), 0},
      {".x", Pt(1), kSigiloRelative, 0, Pt(1), 9},
      {".+", Pt(1), kSigiloRelative, 0, Pt(1), 9},
  };
  for (const auto& c : cases) {
    Scanner s;
    // No input is needed, since the token is filled by hand and the token form of the reader is
    // called directly.
    s.Bytes("");
    // The temporary string lives until the end of this statement, long enough for the copy.
    xcscpy(s->token, kSigiloTokenSize, reinterpret_cast<const xchar*>(std::u16string(c.token, c.token + strlen(c.token)).c_str()));
    Fixed v = c.current;
    EXPECT_EQ(sigilo_token2fix(s.get(), &v, 0, c.flags, kMin, kMax), c.result) << c.token;
    EXPECT_EQ(v, c.value) << c.token;
    EXPECT_EQ(s->error, c.error) << c.token;
  }
}

TEST(SigiloNumbers, Integers) {
  struct Case {
    const char* input;
    UInt16 flags;
    SInt16 result, value;
    SInt32 error;
  };
  // Halves round away from zero, so -2.5 gives -3. Values beyond 500 either way are cut to the
  // limit even under the strict flag.
  const Case cases[] = {
      {"2.6", 0, 1, 3, 0},   {"2.4", 0, 1, 2, 0},     {"-2.5", 0, 1, -3, 0},
      {"900", 0, 1, 500, 0}, {"-900", kSigiloStrict, 1, -500, 0},  // never strict
      {"$", kSigiloDollar, 1, 7, 0}, {"$", 0, 0, 1, 30},
      {"(.+3)", kSigiloRelative, 1, 4, 0}, {"(3pt)", 0, 0, 1, 9},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    SInt16 v = 1;
    // The 7 is the default for "$", and v starts at 1, so .+3 gives 4 and a failed row leaves 1.
    EXPECT_EQ(sigilo_scanint(s.get(), &v, 7, c.flags, -500, 500), c.result) << c.input;
    EXPECT_EQ(v, c.value) << c.input;
    EXPECT_EQ(s->error, c.error) << c.input;
  }
  Scanner s;  // the token form passes the strict bit on
  s.Bytes("");
  // A length byte and three characters: an octal escape ends after three digits, so the 9 belongs
  // to the text.
  xcscpy_str(s->token, kSigiloTokenSize, reinterpret_cast<const UInt8*>("\003900"));
  SInt16 v = 1;
  // Unlike the scanning form above, 900 is refused here instead of being cut to 500.
  EXPECT_EQ(sigilo_token2int(s.get(), &v, 0, kSigiloStrict, -500, 500), 0);
  EXPECT_EQ(s->error, 10);
  EXPECT_EQ(v, 1);
}

TEST(SigiloStrings, ScanString) {
  struct Case {
    std::u16string input;
    SInt16 result;
    std::u16string token;
    SInt32 error;
    std::u16string rest;
  };
  const std::u16string q255 = u"\"" + std::u16string(255, u'q') + u"\"", q256 = u"\"" + std::u16string(256, u'q') + u"\"";
  // Without quotes a single character is taken, a surrogate pair counting as one, and the rest
  // stays unread. "$" gives the default string, and a bare ">" gives an empty string and is
  // consumed. With 256 characters between quotes the call fails with 38 but leaves the first 255
  // in the token.
  const Case cases[] = {
      {u"  \"a\\\"b\"c", 1, u"a\"b", 0, u"c"},
      {u"\u201Cab\u201D", 1, u"ab", 0, u""},
      {u"\u201Cab\"", 1, u"ab", 0, u""},           // any quote closes any other
      {u"\"a\x01\tb\"", 1, u"ab", 0, u""},         // control characters dropped
      {u"\"a\\\rb\"", 0, u"a", 13, u"\rb\""},      // a backslash before CR yields nothing
      {u"\"a\\#U1F600\"", 1, u"a\U0001F600", 0, u""},
      {q255, 1, std::u16string(255, u'q'), 0, u""},
      {q256, 0, std::u16string(255, u'q'), 38, u""},
      {u"$x", 1, u"def", 0, u"x"},
      {u">x", 1, u"", 0, u"x"},
      {u"\\>", 1, u">", 0, u""},
      {u"xy", 1, u"x", 0, u"y"},
      {u"\U0001F600y", 1, u"\U0001F600", 0, u"y"},
      {u"\x01y", 1, u"", 0, u"y"},
      {u"\"ab", 0, u"ab", 12, u""},
      {u"\r", 0, u"", 13, u"\r"},
      {u"", 0, u"", 12, u""},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Units(c.input);
    s->lexstate = kSigiloInTag;
    EXPECT_EQ(sigilo_scanstring(s.get(), reinterpret_cast<const UInt8*>("\003def")), c.result);
    EXPECT_EQ(s.Token(), c.token);
    EXPECT_EQ(s->error, c.error);
    EXPECT_EQ(s.ReadAll(), c.rest);
    // A ">" taken as the value, or a carriage return, ends the tag, so the scanner must be back in
    // text.
    if (c.input[0] == '>' || c.error == 13) {
      EXPECT_EQ(s->lexstate, kSigiloInText);
    }
  }
}

TEST(SigiloStrings, ScanTo) {
  struct Case {
    std::string input;
    SInt32 result;
    std::string token;
    SInt16 overflow;
    std::u16string rest;
  };
  // The result is the character that stopped the reading, which is consumed, or -1 at the end of
  // the input. An escaped stop character becomes part of the token. Text beyond 255 characters is
  // dropped but still read up to the stop, so the "x" after 300 characters is what remains.
  const Case cases[] = {
      {"ab:c", ':', "ab", 0, u"c"},
      {"a\\:b:", ':', "a:b", 0, u""},
      {"a\x01\nb>", '>', "ab", 0, u""},
      {"ab\rc", '\r', "ab", 0, u"c"},
      {std::string(255, 'n') + ":", ':', std::string(255, 'n'), 0, u""},
      {std::string(300, 'n') + ":x", ':', std::string(255, 'n'), 1, u"x"},
      {"ab", -1, "ab", 0, u""},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes(c.input);
    // Starts at 7 so that a reader that never writes the flag is noticed.
    SInt16 overflow = 7;
    EXPECT_EQ(sigilo_scanto(s.get(), &overflow, ":>\r"), c.result) << c.input;
    EXPECT_EQ(Narrow(s->token), c.token) << c.input;
    EXPECT_EQ(overflow, c.overflow) << c.input;
    EXPECT_EQ(s.ReadAll(), c.rest) << c.input;
  }
}

TEST(SigiloTokens, MarginsAndOneCharacter) {
  struct Case {
    std::u16string token;
    SInt16 result, mark;
    Fixed value;
    std::u16string left;
  };
  // The token is split at its mark: 100?6 leaves "100" in the token and returns 6 pt as the
  // margin. A margin above the limit is cut, 99 to 20, and without a mark the value keeps its
  // initial 1 pt.
  const Case cases[] = {
      {u"100?6", 1, '?', Pt(6), u"100"},
      {u"100!2pt", 1, '!', Pt(2), u"100"},
      {u"x?99", 1, '?', Pt(20), u"x"},   // clamped
      {u"100", 0, 0, Pt(1), u"100"},
  };
  for (const auto& c : cases) {
    Scanner s;
    s.Bytes("");
    xcscpy(s->token, kSigiloTokenSize, reinterpret_cast<const xchar*>(c.token.c_str()));
    SInt16 mark = 0;
    Fixed v = Pt(1);
    EXPECT_EQ(sigilo_tokenhasmargin(s.get(), &mark, &v, 0, Pt(20)), c.result);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(s.Token(), c.left);
  }

  Scanner m;  // the text after the first mark is not a measurement: error 9, the text before it left
  m.Bytes("");
  xcscpy(m->token, kSigiloTokenSize, reinterpret_cast<const xchar*>(u"a?b!9"));
  SInt16 mark = 0;
  Fixed v = Pt(1);
  EXPECT_EQ(sigilo_tokenhasmargin(m.get(), &mark, &v, 0, Pt(20)), 0);
  EXPECT_EQ(m->error, 9);
  EXPECT_EQ(v, Pt(1));
  EXPECT_EQ(m.Token(), u"a");

  Scanner s;
  s.Bytes("");
  // The whole token has to be the one character, so "ab" and the empty token do not match even
  // when case is ignored. A surrogate pair is compared as one code point.
  const std::tuple<std::u16string, SInt32, bool, SInt16> is[] = {
      {u"a", 'a', false, 1}, {u"a", 'A', false, 0}, {u"a", 'A', true, 1}, {u"ab", 'a', true, 0},
      {u"", 'a', true, 0},   {u"\U0001F600", 0x1F600, false, 1}};
  for (const auto& [token, c, ignore, result] : is) {
    xcscpy(s->token, kSigiloTokenSize, reinterpret_cast<const xchar*>(token.c_str()));
    EXPECT_EQ(sigilo_tokenis(s.get(), c, ignore), result);
  }
}

}  // namespace
