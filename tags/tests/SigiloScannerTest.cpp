// The reader's run loop, input, encodings, escapes and translation tables, seen through a
// recording agent.
#include <gtest/gtest.h>

#include <random>

#include "SigiloTestSupport.h"
#include "mac/MacMemory.h"

using namespace sigilotest;

namespace {

struct Reading {
  explicit Reading(const std::string& bytes, uint32_t flags = kOzScanTags,
               OzTextEncoding enc = kOzTextEncodingMacRoman, OzStreamIOMode mode = kOzStreamText)
      : doc(static_cast<IDataBase*>(nullptr)), scanner(&doc), in(bytes, enc, mode) {
    scanner.mFlags = flags;
  }
  int32_t Go() { return result = scanner.Run(in.stream, &agent); }
  OzDocument doc;
  SigiloScanner scanner;
  Input in;
  RecordingAgent agent;
  int32_t result = -99;
};

// What a table does to text by the rule: at each position the longest source that matches
// (the first entered of equal ones) is replaced, and reading goes on after it.
std::string LongestMatchRule(const std::string& text, const std::vector<std::pair<std::string, std::string>>& table) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& e : table)
      if (text.compare(i, e.first.size(), e.first) == 0 && (!best || e.first.size() > best->first.size())) best = &e;
    if (best) {
      out += best->second;
      i += best->first.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::vector<std::string> Kinds(const RecordingAgent& a) {
  std::vector<std::string> k;
  for (const Call& c : a.calls) k.push_back(c.what);
  return k;
}

}  // namespace

TEST(SigiloRun, EmptyStreamFailedStreamAndStoppingAgent) {
  Reading empty("");
  EXPECT_EQ(empty.Go(), 0);
  EXPECT_EQ(Kinds(empty.agent), (std::vector<std::string>{"init", "done"}));

  Reading bad("text");
  bad.in.stream.setstate(kOzStreamBad);
  EXPECT_EQ(bad.Go(), -36);
  EXPECT_TRUE(bad.agent.calls.empty());

  Reading stop("a<G>b<Q>c");
  stop.agent.errorAnswer = 7;
  EXPECT_EQ(stop.Go(), 7);
  EXPECT_EQ(stop.agent.Text(), u"a");  // reading stops at the first error
  EXPECT_TRUE(stop.agent.Of("done").empty());
}

TEST(SigiloRun, BadBytesEndTheRunWithAnIOError) {
  // A malformed UTF-8 sequence fails the stream without ending it: the rest is not lost quietly.
  Reading r("ok\xC3(rest", kOzScanTags, kOzTextEncodingUTF8, kOzStreamBinary);
  EXPECT_EQ(r.Go(), -36);
  EXPECT_TRUE(r.agent.Of("done").empty());
  // Nor does a character cut by the end of input pass for the end.
  Reading cut("ok\xE2\x82", kOzScanTags, kOzTextEncodingUTF8, kOzStreamBinary);
  EXPECT_EQ(cut.Go(), -36);
  EXPECT_TRUE(cut.agent.Of("done").empty());
}

TEST(SigiloRun, AgentTextResultEndsTheRun) {
  Reading r("one\rtwo");
  r.agent.textAnswer = 28;
  EXPECT_EQ(r.Go(), 28);
  EXPECT_EQ(r.agent.Of("text").size(), 1u);
  EXPECT_TRUE(r.agent.Of("para").empty());
}

TEST(SigiloRun, TextRunsParagraphsAndCacheBlocks) {
  Reading r("one<\\m>two\rthree");
  EXPECT_EQ(r.Go(), 0);
  std::vector<std::u16string> runs;
  for (const Call& c : r.agent.Of("text")) runs.push_back(c.text);
  EXPECT_EQ(runs, (std::vector<std::u16string>{u"one", u"\u2014", u"two\r", u"three"}));
  EXPECT_EQ(Kinds(r.agent), (std::vector<std::string>{"init", "text", "text", "text", "para", "text", "done"}));

  Reading big(std::string(2500, 'a'));
  big.Go();
  std::vector<size_t> sizes;
  for (const Call& c : big.agent.Of("text")) sizes.push_back(c.text.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{1023, 1023, 454}));
}

TEST(SigiloRun, PairsAreNeverSplitAcrossBlocks) {
  // A block holds at most 1023 units and never ends inside a pair, whether the pair comes
  // as one character (UTF-8) or as two units (UTF-16).
  std::string utf8(1022, 'a');
  utf8 += "\xF0\x9F\x98\x80" "b";
  std::string utf16;
  for (int i = 0; i < 1022; ++i) utf16 += std::string("a\0", 2);
  utf16 += std::string("\x3D\xD8\x00\xDE" "b\0", 6);
  for (const auto& [bytes, enc] : {std::pair{utf8, kOzTextEncodingUTF8}, std::pair{utf16, kOzTextEncodingUTF16LE}}) {
    SCOPED_TRACE(int(enc));
    Reading r(bytes, kOzScanTags, enc);
    EXPECT_EQ(r.Go(), 0);
    auto texts = r.agent.Of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, std::u16string(1022, u'a'));
    EXPECT_EQ(texts[1].text, u"\U0001F600b");
  }
  // One unit earlier the pair fits into the first block, which ends after it.
  std::string fits(1021, 'a');
  fits += "\xF0\x9F\x98\x80" "b";
  Reading r(fits, kOzScanTags, kOzTextEncodingUTF8);
  r.Go();
  auto texts = r.agent.Of("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text.size(), 1023u);
  EXPECT_EQ(texts[1].text, u"b");
}

TEST(SigiloRun, TagErrorsAndTheirTokens) {
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
    std::vector<std::string> tokens;
    std::u16string text;
  };
  const Case cases[] = {
      {"<G>x", {2}, {"G"}, u"x"},
      {"<GG>x", {2, 2}, {"G", "G"}, u"x"},  // the tag goes on after an unknown character
      {"<&q>x", {2}, {"&"}, u"x"},
      {"<\\z>x", {2}, {"z"}, u"x"},
      {"<~Q>x", {2}, {"Q"}, u"x"},
      {"<*>x", {2}, {"*"}, u"x"},
      {"<:>x", {1}, {":"}, u"x"},
      {"<G1\rx", {2, 2, 13}, {"G", "1", "?"}, u"\rx"},  // the CR still ends the paragraph
      {"ab<\\", {12}, {"\\..."}, u"ab"},
      {"<'a comment'>x", {}, {}, u"x"},
      {"<x >x", {}, {}, u"x"},
      {"<:\r\n>x", {}, {}, u"x"},
      {"a<<>b", {}, {}, u"a<>b"},
      {"a@b", {12}, {"@"}, u"a"},  // a style name that the input ends in
      {"a<\\@>b", {}, {}, u"a@b"},
      // A tag that wants one more character at the end of the input gives nothing back.
      {"x<a", {1}, {"a"}, u"x"},
      {"x<N", {10}, {"N"}, u"x"},
      {"x<&i", {2}, {"&"}, u"x"},
      {"x<A(0,\"kind\",t)", {1}, {"A"}, u"x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input);
    EXPECT_EQ(r.Go(), 0);
    EXPECT_EQ(r.agent.Errors(), c.errors);
    std::vector<std::string> tokens;
    for (const Call& e : r.agent.Of("error")) tokens.push_back(e.token);
    EXPECT_EQ(tokens, c.tokens);
    EXPECT_EQ(r.agent.Text(), c.text);
    EXPECT_EQ(r.agent.calls.back().what, "done");
  }
}

TEST(SigiloRun, ControlCharactersInText) {
  std::string in = "a\x07" "b\x0F" "c\x1E" "d\x1F" "e\x0A" "f\x01" "g";
  Reading mapped(in, kOzScanTags, kOzTextEncodingMacRoman, kOzStreamBinary);
  mapped.Go();
  EXPECT_EQ(mapped.agent.Text(), u"a\nb\u2008c\x07" u"d\u00ADefg");
  Reading raw(in, kOzScanTags | kOzScanRawControls, kOzTextEncodingMacRoman, kOzStreamBinary);
  raw.Go();
  EXPECT_EQ(raw.agent.Text(), U(in));

  // 11 and 12 break to the next column and frame: a CR of its own, then a paragraph.
  Reading breaks("a\x0B" "b\x0C" "c", kOzScanTags, kOzTextEncodingMacRoman, kOzStreamBinary);
  breaks.Go();
  std::vector<std::pair<std::u16string, int32_t>> got;
  for (const Call& c : breaks.agent.Of("text")) got.push_back({c.text, c.gotoNext});
  EXPECT_EQ(got, (std::vector<std::pair<std::u16string, int32_t>>{
                     {u"a", -1}, {u"\r", 1}, {u"b", -1}, {u"\r", 3}, {u"c", -1}}));
  EXPECT_EQ(breaks.agent.Of("para").size(), 2u);
}

TEST(SigiloRun, TypographersQuotesAndDashes) {
  struct Case {
    const char* input;
    std::u16string text;
  };
  const Case cases[] = {
      {"(\"yes\") it's -- x-y", u"(\u201Cyes\u201D) it\u2019s \u2014 x-y"},
      {"\"start\" 'a'", u"\u201Cstart\u201D \u2018a\u2019"},
      {"[\"a\"] {'b'}", u"[\u201Ca\u201D] {\u2018b\u2019}"},
      {"a-", u"a-"},
      {"\u201D", u"\u201D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input, kOzScanTags | kOzScanTypographic, kOzTextEncodingUTF8);
    r.Go();
    EXPECT_EQ(r.agent.Text(), c.text);
  }
  Reading plain("\"a\" --", kOzScanTags);
  plain.Go();
  EXPECT_EQ(plain.agent.Text(), u"\"a\" --");
}

TEST(SigiloRun, EscapesAndSpecialCharacters) {
  struct Case {
    const char* input;
    std::u16string text;
  };
  const Case cases[] = {
      {"<\\q>", u"\u2005\u200B"},
      {"<\\f><\\p>", u"\u2002\u200B\u2008\u200B"},
      {"<\\!s><\\s><\\!-><\\->", u"\u00A0 \u2011-"},
      {"<\\<><\\>><\\@><\\\\>", u"<>@\\"},
      {"<\\t\\n\\d\\i\\e\\1\\h>", u"\x08\n\u200B\x07\x03\x19\u00AD"},
      {"<\\#U+1F4A9>", u"\U0001F4A9"},
      {"<\\#u1f4a9>", u"\U0001F4A9"},
      {"<\\#U110000>", u"?"},
      {"<\\#300>", u"?"},
      {"<\\#65>", u"A"},
      {"<\\#233>", u"\u00C8"},  // Mac Roman 0xE9
      {"<e1>\r<\\#128>", u"\u20AC"},
      {"<e0>\r<\\#219>", u"\u20AC"},
      {"<\\#>x", u"x"},
      {"<\\#7>", u"\n"},
      {"<\\#2>", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input);
    EXPECT_EQ(r.Go(), 0);
    EXPECT_EQ(r.agent.Text(), c.text);
    EXPECT_TRUE(r.agent.Errors().empty());
  }
}

TEST(SigiloRun, OneShotNoBreakAndPageNumbers) {
  Reading r("<\\!q>a<\\q>b");
  r.Go();
  auto t = r.agent.Of("text");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, u"\u2005");
  EXPECT_TRUE(t[0].noBreak);
  EXPECT_FALSE(t[1].noBreak);  // "a": the next delivery ends it
  EXPECT_EQ(t[2].text, u"\u2005\u200B");
  EXPECT_FALSE(t[2].noBreak);

  const std::pair<const char*, int32_t> pages[] = {{"<\\2>", 1}, {"<\\3>", 0}, {"<\\4>", 2}};
  for (auto [in, pos] : pages) {
    Reading p(std::string(in) + "x");
    p.Go();
    auto pt = p.agent.Of("text");
    ASSERT_EQ(pt.size(), 2u) << in;
    EXPECT_EQ(pt[0].text, u"\x18");
    EXPECT_EQ(pt[0].pagePos, pos);
    EXPECT_EQ(pt[1].pagePos, -1);  // cleared after the character
  }
  // After a page-number character or a break a straight quote opens, as after any event.
  for (const char* in : {"x<\\2>\"a\"", "x<\\3>'a'", "x<\\c>\"a\""}) {
    Reading q(in, kOzScanTags | kOzScanTypographic);
    q.Go();
    std::u16string text = q.agent.Text();
    ASSERT_GE(text.size(), 5u) << in;
    EXPECT_TRUE(text.substr(2) == u"\u201Ca\u201D" || text.substr(2) == u"\u2018a\u2019") << in;
  }
  Reading col("<\\c><\\b>");
  col.Go();
  auto ct = col.agent.Of("text");
  ASSERT_EQ(ct.size(), 2u);
  EXPECT_EQ(ct[0].gotoNext, 1);
  EXPECT_EQ(ct[1].gotoNext, 3);
  EXPECT_EQ(col.agent.Of("para").size(), 2u);
}

TEST(SigiloRun, EncodingTagsAndVersion) {
  Reading utf8("<e9>\r\xC3\xA9");
  utf8.Go();
  EXPECT_EQ(utf8.agent.Text(), u"\u00E9");
  EXPECT_EQ(utf8.scanner.GetCharacterSet(), 9);

  Reading marked("\xEF\xBB\xBF<e1>\r\xC3\xA9", kOzScanTags, kOzTextEncodingMacRoman);
  marked.Go();
  EXPECT_EQ(marked.agent.Text(), u"\u00E9");  // the mark wins over the tag

  Reading big("<e12>\r\xC3\xA9");
  big.Go();
  EXPECT_EQ(big.scanner.GetCharacterSet(), 9);
  EXPECT_EQ(big.agent.Text(), u"\u00E9");

  Reading dollar("<e1>\r<e$>\r\x8E");
  dollar.Go();
  EXPECT_EQ(dollar.scanner.GetCharacterSet(), 0);
  EXPECT_EQ(dollar.agent.Text(), u"\u00E9");  // Mac Roman again
  EXPECT_TRUE(dollar.agent.Errors().empty());

  Reading header("<v1.50><e1>junk\rText");
  header.Go();
  EXPECT_EQ(header.agent.Text(), u"Text");
  EXPECT_DOUBLE_EQ(header.scanner.GetVersion(), 1.5);

  Reading utf16(std::string("<\0e\0" "8\0>\0" "\r\0" "A\0", 12), kOzScanTags, kOzTextEncodingMacRoman);
  utf16.Go();
  EXPECT_EQ(utf16.agent.Text(), u"A");  // zero bytes chose UTF-16 before the tag

  // An 8-bit header that switches to UTF-16: the tag's ">" is still one of its 8-bit bytes.
  Reading widened(std::string("<e8>" "\r\0" "A\0" "\xE9\0", 10));
  EXPECT_EQ(widened.Go(), 0);
  EXPECT_EQ(widened.agent.Text(), u"A\u00E9");

  // LF-only lines keep their paragraphs across an encoding change.
  Reading lf("<e9>\na\nb");
  lf.Go();
  EXPECT_EQ(lf.agent.Text(), u"a\rb");

  // A switch back to Mac Roman: the read-ahead met the Mac Roman byte as UTF-8 that is no
  // text, and the switch reads it again.
  Reading back("<e9>\r\xC3\xA9<e0>\r\x8E" " end");
  EXPECT_EQ(back.Go(), 0);
  EXPECT_EQ(back.agent.Text(), u"\u00E9\u00E9 end");
  EXPECT_EQ(back.scanner.GetCharacterSet(), 0);

  // Without a switch, such bytes still fail the run once reading reaches them.
  Reading bad("<e9>\rab\x8E" "cd");
  EXPECT_EQ(bad.Go(), -36);
}

TEST(SigiloRun, ResetKeepsVersionCharacterSetAndTable) {
  // Completed or stopped by the agent, the run leaves its table for the next stream.
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "completed");
    OzDocument doc(static_cast<IDataBase*>(nullptr));
    SigiloScanner s(&doc);
    Input first(stopped ? "<v3><e1>\r<&tte(a,b)>a<Q>a" : "<v3><e1>\r<&tte(a,b)>a");
    RecordingAgent a1;
    a1.errorAnswer = 7;
    EXPECT_EQ(s.Run(first.stream, &a1), stopped ? 7 : 0);
    EXPECT_EQ(a1.Text(), u"b");
    EXPECT_EQ(s.Reset(), 0);
    EXPECT_TRUE(s.HasTranslationTable());
    Input second("a\x80");
    RecordingAgent a2;
    EXPECT_EQ(s.Run(second.stream, &a2), 0);
    EXPECT_EQ(a2.Text(), u"b\u00C4");  // the table, and the stream's own encoding
    EXPECT_DOUBLE_EQ(s.GetVersion(), 3);
    EXPECT_EQ(s.GetCharacterSet(), 1);
  }
}

TEST(SigiloTranslation, EntriesInTags) {
  struct Case {
    const char* input;
    std::u16string text;
    std::vector<int32_t> errors;
  };
  const Case cases[] = {
      {"<&tte(ing,ING)><&tte(in,IN)><&tte(i,!)>ringing in it", u"rINGING IN !t", {}},
      {"<&tte(a,ab)>aa", u"abab", {}},
      {"<&tt2e(\\\\t,~)>a\tb", u"a~b", {}},
      {"<&tte(ab,X)><&tte(a,Y)>abac", u"XYc", {}},
      {"<&tte(x,)>axb", u"ab", {}},
      {"<&tte(ab,c,d)>ab", u"cd", {}},  // later elements join the replacement
      {"<&tte5>a", u"a", {1}},
      {"<&tte(\xC3\xA9,e)>caf\xC3\xA9", u"cafe", {}},
      {"<&tte(\xE2\x82\xAC,EUR)>5\xE2\x82\xAC", u"5EUR", {}},  // a source above U+00FF
      // Positions whose first character starts a source but where none matches read on.
      {"<&tte(ae,Z)>a% ae a", u"a% Z a", {}},  // "%" and "e" share their low six bits
      {"<&tte(\xE2\x82\xACx,E)>\xE2\x82\xACy\xE2\x82\xACx", u"\u20ACyE", {}},
      {"<&tte(c,C)><&tte(cd,D)>abcc", u"abCC", {}},  // one character, last in the input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reading r(c.input, kOzScanTags, kOzTextEncodingUTF8);
    EXPECT_EQ(r.Go(), 0);
    EXPECT_EQ(r.agent.Text(), c.text);
    EXPECT_EQ(r.agent.Errors(), c.errors);
  }
}

TEST(SigiloTranslation, SourcesMatchAcrossBufferRefills) {
  // A source that straddles the 4096-character refill point still matches.
  std::string s(4094, '.');
  s += "abc";
  Reading r("<&tte(abc,X)>" + s);
  r.Go();
  std::u16string want(4094, u'.');
  want += u"X";
  EXPECT_EQ(r.agent.Text(), want);
}

// Random tables over a small alphabet against the rule itself: at each position the longest
// source that matches (the first entered of equal ones) is replaced, and reading goes on
// after it; over inputs that cross the 4096-character refills. The tables come from files,
// so that no entry translates the tags that make the next. The second set has what plain
// text cannot take as it is in its replacements (dashes, quotes, a character of two units),
// and long ones that do not fit what is left of an output block. The third has sources
// longer than the characters a look-up compares at once, over two letters, and text made
// of sources whole and with their last letter changed, so that long ones match and ones
// that differ only after those characters are tried.
TEST(SigiloTranslation, RandomTablesReadAsTheLongestMatchRule) {
  Folders f;
  f.scratch.MakeDir("User/Sigilo");
  struct Set {
    unsigned seed;
    int rounds;
    std::vector<std::string> pieces;
    const char* header;
    OzTextEncoding encoding;
    std::string alphabet;  // the text's; sources take all but its last, a space
    int longest;           // source characters
    bool ofSources;        // the text is made of sources, whole or changed
  };
  const Set sets[] = {
      {5, 40, {"P", "Q", "R", "S"}, "#\r", kOzTextEncodingMacRoman, "abcd ", 3, false},
      {11, 30, {"P", "Q", "-", "'", "\"", "RSTUVWXYZ", std::string(37, 'L'), "\xF0\x9F\x98\x80"}, "#e9\r",
       kOzTextEncodingUTF8, "abcd ", 3, false},
      {17, 30, {"P", "QR", "-", std::string(20, 'S')}, "#\r", kOzTextEncodingMacRoman, "ab ", 13, true},
  };
  for (const Set& set : sets) {
    std::mt19937 rng(set.seed);
    for (int round = 0; round < set.rounds; ++round) {
      SCOPED_TRACE(round);
      const std::string& alphabet = set.alphabet;
      const size_t letters = alphabet.size() - 1;
      std::vector<std::pair<std::string, std::string>> table;
      std::string file = set.header;
      for (int e = 0, n = 1 + int(rng() % 6); e < n; ++e) {
        std::string src, rep;
        for (int k = 0, l = 1 + int(rng() % set.longest); k < l; ++k) src += alphabet[rng() % letters];
        for (int k = 0, l = int(rng() % 3); k < l; ++k) rep += set.pieces[rng() % set.pieces.size()];
        table.push_back({src, rep});
        file += src + "\t" + rep + "\r";
      }
      f.scratch.Write("User/Sigilo/random.txt", file);
      std::string text;
      for (int k = 0, l = 3000 + int(rng() % 6000); k < l; ++k) {
        if (!set.ofSources || rng() % 3 == 0) {
          text += alphabet[rng() % alphabet.size()];
          continue;
        }
        std::string piece = table[rng() % table.size()].first;
        if (rng() % 2) piece.back() = piece.back() == 'a' ? 'b' : 'a';
        text += piece;
        k += int(piece.size()) - 1;
      }
      Reading r("<&tt\"random.txt\">" + text, kOzScanTags, set.encoding);
      EXPECT_EQ(r.Go(), 0);
      EXPECT_EQ(r.agent.Text(), U(LongestMatchRule(text, table))) << file;
    }
  }
}

TEST(SigiloTranslation, TableFilesFoldersAndLimits) {
  Folders f;
  for (const char* d : {"App/Sigilo", "User/Sigilo", "Network/Sigilo"}) f.scratch.MakeDir(d);
  // A Windows-1252 table in the user's Preferences: comment ';', encoding e1.
  f.scratch.Write("User/Sigilo/latin.txt", ";e1\r\xE9\te\r;x\roe\t\x9C\ty\r");
  Reading r("<&tt\"latin.txt\">oeuvre caf\xC3\xA9", kOzScanTags, kOzTextEncodingUTF8);
  EXPECT_EQ(r.Go(), 0);
  EXPECT_EQ(r.agent.Text(), u"\u0153uvre cafe");
  EXPECT_EQ(r.agent.Of("find").size(), 1u);  // the agent is asked first
  EXPECT_TRUE(r.agent.Errors().empty());

  // The application folder comes before the Preferences folders; a UTF-8 header, escapes.
  f.scratch.Write("App/Sigilo/t", "#e9\r\\t\tTAB\r");
  f.scratch.Write("Network/Sigilo/t", "#\rx\ty\r");
  Reading app("<&tt2\"t\">a\tb");
  app.Go();
  EXPECT_EQ(app.agent.Text(), u"aTABb");

  Reading net("<&tt\"t\">x");  // without escapes "\t" is the source
  net.Go();
  EXPECT_EQ(net.agent.Text(), u"x");

  struct Case {
    const char* input;
    std::vector<int32_t> errors;
  };
  const Case cases[] = {
      {"<&tt\"missing\">", {16}},
      {"<&ttw\"missing\">", {}},
      {"<&tt$>", {16}},
      {"<&ttw$>", {}},
      {"<&tt\"../App/Sigilo/t\">", {16}},  // only a plain file name is looked for
      {"<&tt\"Sigilo:t\">", {16}},
      {"<&tt\"..\">", {16}},
      {"<&tt\"Dir\">", {16}},  // a folder is no table
  };
  f.scratch.MakeDir("User/Sigilo/Dir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Reading e(c.input);
    e.Go();
    EXPECT_EQ(e.agent.Errors(), c.errors);
  }

  // An agent that finds the file itself.
  f.scratch.Write("elsewhere.txt", "#\rq\tQ\r");
  Reading found("<&tt\"any\">q");
  FSRef folder;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(f.scratch.path().c_str()), &folder, nullptr), 0);
  found.agent.found.set(folder, nullptr);
  ASSERT_EQ(found.agent.found.AppendPath(tstring(reinterpret_cast<const UniChar*>(u"elsewhere.txt"), 13)), 0);
  found.agent.findAnswer = 0;
  found.Go();
  EXPECT_EQ(found.agent.Text(), u"Q");
}

TEST(SigiloTranslation, LimitsAndMemory) {
  Folders f;
  f.scratch.MakeDir("App/Sigilo");
  f.scratch.Write("App/Sigilo/long-src", "#\r" + std::string(4097, 'a') + "\tb\r");
  f.scratch.Write("App/Sigilo/long-rep", "#\ra\t" + std::string(16385, 'b') + "\r");
  f.scratch.Write("App/Sigilo/ok", "#\ra\tb\r");
  const std::pair<const char*, int32_t> cases[] = {{"<&tt\"long-src\">", 17}, {"<&tt\"long-rep\">", 18}};
  for (auto [in, code] : cases) {
    Reading r(in);
    r.Go();
    EXPECT_EQ(r.agent.Errors(), (std::vector<int32_t>{code})) << in;
  }
  Reading src("<&tte(" + std::string(4097, 'a') + ",b)>");
  src.Go();
  EXPECT_EQ(src.agent.Errors(), (std::vector<int32_t>{17}));

  // The table's block cannot be had.
  Reading mem("<&tt\"ok\">a");
  OzMemFailAfter(0);
  mem.Go();
  OzMemResetFailure();
  EXPECT_EQ(mem.agent.Errors(), (std::vector<int32_t>{15}));
  EXPECT_EQ(mem.agent.Text(), u"a");
}
