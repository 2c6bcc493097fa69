// The streaming story: when cached text and formatting reach the host, the cache following
// the caret, attributes applied over and around the cache, the firewall, and failed writes.
#include "oz/OzStreamingStory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITextAttributes.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStyleInfo.h"
#include "oztest/Frames.h"
#include "oztest/Document.h"
#include "oztest/OzText.h"

namespace {

std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }
const unsigned short* P(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// A point-size attribute (counted).
IPMUnknown* NewSize(double size) {
  InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss));
  a->Set(size);
  return a.forget();
}

class StreamingStories : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("Stream");
  }
  // A frameless story holding text, its caret at `caret`.
  OzRef<OzStreamingStory> NewStory(const char* text = "", long caret = 0) {
    fStory = fDB->NewUID(kTextStoryBoss);
    if (*text) {
      OzStory plain(fDoc, fStory, nullptr);
      std::u16string t = U(text);
      EXPECT_TRUE(plain.PutText(0, P(t), t.size()));
    }
    RangeData at{int32(caret), int32(caret)};
    return OzRef<OzStreamingStory>(new OzStreamingStory(fDoc, fStory, &at));
  }
  // The streaming story of a new text frame holding text, its caret at `caret`.
  OzRef<OzStreamingStory> NewFrameStory(const char* text, long caret) {
    UID frame = oztest::NewFrame(fDB, oztest::FirstSpreadLayer(fDB), PMRect(36, 36, 300, 300), true);
    {
      OzStory plain(OzPageItem(fDoc, frame));
      std::u16string t = U(text);
      EXPECT_TRUE(plain.PutText(0, P(t), t.size()));
      fStory = ::GetUID(plain.GetTextModel());
    }
    OzRef<OzStreamingStory> s(new OzStreamingStory(OzPageItem(fDoc, frame)));
    s->SetSelection(caret, caret, false);
    return s;
  }
  // What the host holds, closing return left out, without writing anything cached.
  std::u16string Host() {
    InterfacePtr<ITextModel> model(fDB, fStory, ITextModel::kDefaultIID);
    return model->GetText(0, model->TotalLength() - 1);
  }
  InterfacePtr<IAttributeStrand> Strand(ClassID cls) {
    InterfacePtr<ITextModel> model(fDB, fStory, ITextModel::kDefaultIID);
    return InterfacePtr<IAttributeStrand>(static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
  }
  // The point size override at i; 0 for none.
  double SizeAt(int32 i) {
    int32 n = 0;
    const AttributeBossList* l = Strand(kCharAttrStrandBoss)->GetLocalOverrides(i, &n);
    InterfacePtr<ITextAttrRealNumber> a(
        l ? static_cast<ITextAttrRealNumber*>(l->QueryByClassID(kTextAttrPointSizeBoss, ITextAttrRealNumber::kDefaultIID))
          : nullptr);
    return a ? double(a->Get()) : 0;
  }
  std::vector<double> Sizes() {
    std::vector<double> out;
    for (size_t i = 0; i < Host().size(); i++) out.push_back(SizeAt(int32(i)));
    return out;
  }
  bool Overrides(int32 i, ClassID cls) {
    int32 n = 0;
    const AttributeBossList* l = Strand(kCharAttrStrandBoss)->GetLocalOverrides(i, &n);
    return l && l->ContainsClass(cls);
  }
  UID ParagraphStyleAt(int32 i) {
    int32 n = 0;
    return Strand(kParaAttrStrandBoss)->GetStyleUID(i, &n);
  }
  UID ParagraphStyle(const char* name) { return oztest::AddParagraphStyle(fDoc, U(name)); }
  void Put(const OzRef<OzStreamingStory>& s, const char* text) {
    std::u16string t = U(text);
    EXPECT_TRUE(s->PutText(P(t), t.size())) << text;
  }

  UID fStory;
};

// ---- When the cache is written ----

TEST_F(StreamingStories, TextWithoutAReturnWaitsForSomeoneWhoNeedsIt) {
  struct Case {
    const char* who;
    std::function<void(OzRef<OzStreamingStory>&)> ask;
  } cases[] = {
      {"UpdateNow", [](OzRef<OzStreamingStory>& s) { s->UpdateNow(0); }},
      {"SetSelection", [](OzRef<OzStreamingStory>& s) { s->SetSelection(0, 0, false); }},
      {"TextSelection", [](OzRef<OzStreamingStory>& s) { s->TextSelection(); }},
      {"destruction", [](OzRef<OzStreamingStory>& s) {
         s.reset();
       }},
  };
  for (auto& c : cases) {
    OzRef<OzStreamingStory> s = NewStory("[]", 1);
    s->CHalf().Apply(NewSize(20), kTextAttrPointSizeBoss);
    Put(s, "wo");
    Put(s, "rd");
    EXPECT_EQ(Host(), U("[]")) << c.who;
    EXPECT_EQ(s->GetCachedTextLength(), 4u);
    c.ask(s);
    EXPECT_EQ(Host(), U("[word]")) << c.who;
    if (s) {
      EXPECT_EQ(s->GetCachedTextLength(), 0u);
      s->UpdateNow(0);
      s.reset();
    }
    EXPECT_EQ(Sizes(), (std::vector<double>{0, 20, 20, 20, 20, 0})) << c.who << ": the formatting follows";
  }
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(StreamingStories, AReturnWritesItsParagraphAndKeepsWhatFollows) {
  OzRef<OzStreamingStory> s = NewStory();
  UID body = ParagraphStyle("Body");
  ASSERT_TRUE(s->PHalf().SetStyleID(body));
  Put(s, "one\rtwo");
  EXPECT_EQ(Host(), U("one\r"));
  EXPECT_EQ(s->GetCachedTextLength(), 3u);
  EXPECT_EQ(s->GetAttrCache()->GetStart(), 4);
  EXPECT_EQ(s->GetAttrCache()->GetLength(), 3);
  for (int32 i = 0; i < 4; i++) EXPECT_EQ(ParagraphStyleAt(i), body) << i;
  // Reading writes the text only; the paragraph formatting waits for the next full write.
  unsigned short buffer[16];
  EXPECT_EQ(s->GetText(0, 7, buffer, 16), 7u);
  EXPECT_EQ(Host(), U("one\rtwo"));
  EXPECT_NE(ParagraphStyleAt(4), body);
  s->UpdateNow(0);
  EXPECT_EQ(ParagraphStyleAt(4), body);
}

TEST_F(StreamingStories, EachRunKeepsItsOwnCharacterFormatting) {
  OzRef<OzStreamingStory> s = NewStory();
  s->CHalf().Apply(NewSize(12), kTextAttrPointSizeBoss);
  Put(s, "ab");
  s->CHalf().Apply(NewSize(30), kTextAttrPointSizeBoss);
  Put(s, "c");
  Put(s, "d");
  s->CHalf().Apply(NewSize(12), kTextAttrPointSizeBoss);
  Put(s, "e\r");
  const K2AttrCache* cache = s->GetAttrCache();
  EXPECT_EQ(cache->GetLength(), 0) << "restarted after the write";
  EXPECT_EQ(cache->GetStart(), 6);
  EXPECT_EQ(Host(), U("abcde\r"));
  EXPECT_EQ(Sizes(), (std::vector<double>{12, 12, 30, 30, 12, 12}));
}

// ---- The cache follows the caret ----

TEST_F(StreamingStories, TheCacheEndsAtTheCaret) {
  OzRef<OzStreamingStory> s = NewStory("first\rsecond");
  {
    InterfacePtr<ITextModel> model(fDB, fStory, ITextModel::kDefaultIID);
    ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttribute(model, kCharAttrStrandBoss, 6, 2, NewSize(30)));  // "se"
  }
  s->SetSelection(9, 9, false);  // after the cache, in the second paragraph
  const K2AttrCache* cache = s->GetAttrCache();
  EXPECT_EQ(cache->GetStart(), 6) << "never back beyond the caret's paragraph";
  EXPECT_EQ(cache->GetLength(), 3);
  ASSERT_EQ(cache->CountOverrideRuns(), 2u) << "the text's own runs";
  EXPECT_EQ(cache->OverrideRunLength(0), 2);
  EXPECT_TRUE(cache->OverrideList(0).ContainsClass(kTextAttrPointSizeBoss));
  EXPECT_FALSE(cache->OverrideList(1).ContainsClass(kTextAttrPointSizeBoss));
  s->SetSelection(10, 10, false);  // inside the paragraph, past the cache end: one more unit
  EXPECT_EQ(cache->GetStart(), 6);
  EXPECT_EQ(cache->GetLength(), 4);
  s->SetSelection(2, 2, false);  // before the cache start: it restarts there
  EXPECT_EQ(cache->GetStart(), 2);
  EXPECT_EQ(cache->GetLength(), 0);
  Put(s, "XY");
  s.reset();
  EXPECT_EQ(Host(), U("fiXYrst\rsecond"));
  EXPECT_EQ(SizeAt(8), 30) << "the re-appended runs wrote back what was there";
  EXPECT_EQ(SizeAt(10), 0);

  // An edit before the caret moves it to the cache start: the cached text still goes in.
  s = NewStory("abc", 1);
  Put(s, "x");
  ASSERT_TRUE(s->DeleteText(0, 1));
  s.reset();
  EXPECT_EQ(Host(), U("xbc"));
}

TEST_F(StreamingStories, AnEditElsewhereKeepsTheCachedFormattingOnItsText) {
  // (edit start, edit end, replacement, host afterwards, sizes afterwards)
  struct Case {
    long start, end;
    const char* with;
    const char* host;
    std::vector<double> sizes;
  } cases[] = {
      {0, 1, nullptr, "bcxy", {0, 0, 30, 30}},         // deleted before the cached text
      {0, 1, "PQ", "PQbcxy", {0, 0, 0, 0, 30, 30}},    // replaced before it
      {1, 1, "Z", "aZbcxy", {0, 30, 0, 0, 30, 30}},    // put before it, with the pending size
  };
  for (const Case& c : cases) {
    OzRef<OzStreamingStory> s = NewStory("abc", 3);
    s->CHalf().Apply(NewSize(30), kTextAttrPointSizeBoss);
    Put(s, "xy");
    if (!c.with) {
      ASSERT_TRUE(s->DeleteText(c.start, c.end));
    } else if (c.start == c.end) {
      std::u16string t = U(c.with);
      ASSERT_TRUE(s->PutText(c.start, P(t), t.size()));
    } else {
      std::u16string t = U(c.with);
      ASSERT_TRUE(s->ReplaceText(c.start, c.end, P(t), t.size()));
    }
    s.reset();
    EXPECT_EQ(Host(), U(c.host)) << c.host;
    EXPECT_EQ(Sizes(), c.sizes) << c.host;
  }
}

// ---- Attributes over the cache ----

TEST_F(StreamingStories, AnAttributeGoesIntoTheCacheWhereItCoversCachedText) {
  struct Case {
    const char* what;
    long start, length;
    bool hostAtOnce[6];  // size 40 in the host before the cache is written
    bool afterWrite[6];
  } cases[] = {
      // "ab" in the host, "cd" cached at 2, then "ef" of the host after the caret.
      {"starts before the cache", 1, 2, {false, true, false, false, false, false},
       {false, true, true, false, false, false}},
      {"inside the cache", 2, 2, {false, false, false, false, false, false},
       {false, false, true, true, false, false}},
      {"ends beyond the cache", 3, 2, {false, false, false, false, true, false},
       {false, false, false, true, true, false}},
      // The cached text goes in after the part before it: it takes that part's formatting.
      {"covers all", 0, 6, {true, true, true, true, true, true}, {true, true, true, true, true, true}},
  };
  for (auto& c : cases) {
    OzRef<OzStreamingStory> s = NewStory("abef", 2);
    Put(s, "cd");
    InterfacePtr<IPMUnknown> size(NewSize(40));
    EXPECT_TRUE(s->ApplyTextAttribute(c.start, c.length, size)) << c.what;
    EXPECT_EQ(s->GetAttrCache()->GetStart(), 2) << c.what;
    std::u16string host = Host();
    for (size_t i = 0; i < host.size(); i++) {
      size_t at = host.size() == 4 && i >= 2 ? i + 2 : i;  // the host without the cached text
      EXPECT_EQ(SizeAt(int32(i)) == 40, c.hostAtOnce[at]) << c.what << ", at " << at;
    }
    s.reset();
    ASSERT_EQ(Host(), U("abcdef"));
    for (int32 i = 0; i < 6; i++) EXPECT_EQ(SizeAt(i) == 40, c.afterWrite[i]) << c.what << ", at " << i;
  }
}

TEST_F(StreamingStories, AnAttributeThatCannotBeAppliedDirectlyFails) {
  OzRef<OzStreamingStory> s = NewStory("abef", 2);
  Put(s, "cd");
  InterfacePtr<IPMUnknown> size(NewSize(40));
  OzCmdFailClass(kApplyTextAttrCmdBoss);
  EXPECT_FALSE(s->ApplyTextAttribute(0, 3, size)) << "before the cache";
  EXPECT_FALSE(s->ApplyTextAttribute(3, 3, size)) << "beyond the cache";
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  EXPECT_TRUE(s->ApplyTextAttribute(2, 1, size));
  EXPECT_FALSE(s->ApplyTextAttribute(2, 0, size)) << "nothing to apply";
}

// ---- The attribute cache on its own ----

class AttrCaches : public oztest::SessionTest {
 protected:
  // Style runs A:3 B:2 and override runs plain:3 sized:2 from 10.
  K2AttrCache Filled() {
    K2AttrCache c(10);
    K2AttributeSet a(UID(101), nullptr), b(UID(102), nullptr);
    InterfacePtr<IPMUnknown> size(NewSize(9));
    b.GrabMutableOverrideList()->ApplyAttribute(size);
    OzCharacterAttributeMgr ma(nullptr, &a), mb(nullptr, &b);
    c.Append(ma, 1);
    c.Append(ma, 2);  // merged
    c.Append(mb, 2);
    return c;
  }
  static std::vector<long> StyleRuns(const K2AttrCache& c) {
    std::vector<long> out;
    for (size_t i = 0; i < c.CountStyleRuns(); i++) out.push_back(c.StyleRunLength(long(i)));
    return out;
  }
  static std::vector<long> OverrideRuns(const K2AttrCache& c) {
    std::vector<long> out;
    for (size_t i = 0; i < c.CountOverrideRuns(); i++) out.push_back(c.OverrideRunLength(long(i)));
    return out;
  }
};

TEST_F(AttrCaches, IntersectCutsBothRunSequences) {
  struct Case {
    int32_t start, end;
    long wantStart, wantLength;
    std::vector<long> runs;  // style runs and override runs alike here
  } cases[] = {
      {12, 20, 12, 3, {1, 2}},  {13, 14, 13, 1, {1}}, {0, 12, 10, 2, {2}},
      {20, 30, 20, 0, {}},      {15, 20, 15, 0, {}},  {0, 5, 10, 0, {}},
      {0, 99, 10, 5, {3, 2}},
  };
  for (auto& c : cases) {
    K2AttrCache cache = Filled();
    cache.Intersect(OzTextRange(c.start, c.end));
    EXPECT_EQ(cache.GetStart(), c.wantStart) << c.start << ".." << c.end;
    EXPECT_EQ(cache.GetLength(), c.wantLength) << c.start << ".." << c.end;
    EXPECT_EQ(StyleRuns(cache), c.runs) << c.start << ".." << c.end;
    EXPECT_EQ(OverrideRuns(cache), c.runs) << c.start << ".." << c.end;
  }
  K2AttrCache cache = Filled();
  EXPECT_EQ(cache.StyleUID(1), UID(102));
}

TEST_F(AttrCaches, ApplySplitsRunsAndRecordsOnlyTheCachedPart) {
  struct Case {
    long start, length, recorded;
    std::vector<long> runs;
    std::vector<bool> kerned;
  } cases[] = {
      {8, 4, 2, {2, 1, 2}, {true, false, false}},  // from before the start
      {11, 3, 3, {1, 2, 1, 1}, {false, true, true, false}},
      {13, 10, 2, {3, 2}, {false, true}},  // beyond the end: not recorded here
      {15, 2, 0, {3, 2}, {false, false}},
  };
  for (auto& c : cases) {
    K2AttrCache cache = Filled();
    InterfacePtr<ITextAttrRealNumber> kern(CreateObject2<ITextAttrRealNumber>(kOzKerningAttr));
    EXPECT_EQ(cache.Apply(c.start, c.length, kern), c.recorded) << c.start;
    EXPECT_EQ(OverrideRuns(cache), c.runs) << c.start;
    for (size_t i = 0; i < c.kerned.size() && i < cache.CountOverrideRuns(); i++)
      EXPECT_EQ(cache.OverrideList(long(i)).ContainsClass(kOzKerningAttr), c.kerned[i]) << c.start << " run " << i;
    EXPECT_EQ(StyleRuns(cache), (std::vector<long>{3, 2})) << "styles are not split";
  }
}

// ---- The firewall ----

TEST_F(StreamingStories, TheFirewallKeepsImportedParagraphsOffTheFollowingOne) {
  // Leading kept for whole paragraphs goes onto the characters of the cached text's
  // paragraphs: without the firewall that is the paragraph after the insertion point too.
  for (bool wanted : {true, false}) {
    OzRef<OzStreamingStory> s = NewFrameStory("one\rtwo", 4);
    EXPECT_TRUE(s->IsFirewallWanted());
    s->SetFirewallWanted(wanted);
    ASSERT_TRUE(s->PHalf().SetParagraphLeading(30, false));
    Put(s, "x\ry");
    EXPECT_EQ(s->IsFirewallPresent(), wanted);
    EXPECT_EQ(Host(), wanted ? U("one\rx\r\rtwo") : U("one\rx\rtwo")) << "the return after the caret";
    EXPECT_EQ(s->GetLength(), 10) << "measuring writes the text and takes the firewall out";
    EXPECT_FALSE(s->IsFirewallPresent());
    EXPECT_EQ(Host(), U("one\rx\rytwo"));
    Put(s, "z");
    EXPECT_EQ(s->IsFirewallPresent(), wanted) << "back with the next text";
    s.reset();
    ASSERT_EQ(Host(), U("one\rx\ryztwo"));
    for (int32 i : {4, 6, 7}) EXPECT_TRUE(Overrides(i, kOzLeadingAttr)) << wanted << " at " << i;
    for (int32 i : {9, 11}) EXPECT_EQ(Overrides(i, kOzLeadingAttr), !wanted) << wanted << " at " << i;
  }

  OzRef<OzStreamingStory> plain = NewStory("ab", 1);
  EXPECT_FALSE(plain->IsFirewallWanted());
  Put(plain, "x");
  EXPECT_FALSE(plain->IsFirewallPresent());
  plain->SetFirewallWanted(true);
  Put(plain, "y");
  EXPECT_TRUE(plain->IsFirewallPresent());
  EXPECT_EQ(ParagraphStyleAt(1), fDoc->GetNoneParagraphStyleID()) << "the firewall's paragraph has no style";
  plain.reset();
  EXPECT_EQ(Host(), U("axyb"));
}

TEST_F(StreamingStories, TheFirewallNeverTakesAnotherCharacter) {
  // The selection moved while the cache was empty: the return goes before the move.
  OzRef<OzStreamingStory> s = NewFrameStory("abc", 1);
  Put(s, "x\r");
  EXPECT_EQ(Host(), U("ax\r\rbc"));
  s->SetSelection(0, 0, false);
  EXPECT_FALSE(s->IsFirewallPresent());
  s.reset();
  EXPECT_EQ(Host(), U("ax\rbc"));

  // Someone else deleted it: nothing else is deleted in its place. (An edit at story
  // positions writes the cached text first: the return is then after the x.)
  s = NewFrameStory("abc", 1);
  Put(s, "x");
  ASSERT_EQ(Host(), U("a\rbc"));
  ASSERT_TRUE(s->DeleteText(2, 3));
  s.reset();
  EXPECT_EQ(Host(), U("axbc"));

  // A failed removal leaves it present; the next chance takes it.
  s = NewFrameStory("abc", 1);
  Put(s, "x");
  OzCmdFailClass(kDeleteTextCmdBoss);
  s->UpdateNow(19);
  EXPECT_TRUE(s->IsFirewallPresent());
  OzCmdResetFailure();
  s->UpdateNow(19);
  EXPECT_FALSE(s->IsFirewallPresent());
  s.reset();
  EXPECT_EQ(Host(), U("axbc"));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

// ---- Failed writes ----

TEST_F(StreamingStories, AFailedWriteDropsTheTextWithItsFormattingAndSaysSo) {
  OzRef<OzStreamingStory> s = NewStory("[]", 1);
  s->CHalf().Apply(NewSize(30), kTextAttrPointSizeBoss);
  OzCmdFailClass(kInsertTextCmdBoss);
  std::u16string bad = U("lost\r");
  EXPECT_FALSE(s->PutText(P(bad), bad.size()));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(s->GetCachedTextLength(), 0u);
  EXPECT_EQ(s->GetAttrCache()->GetLength(), 0) << "no runs left for text that is not there";
  OzCmdResetFailure();
  s->CHalf().Apply(NewSize(10), kTextAttrPointSizeBoss);
  Put(s, "ok\r");
  s.reset();
  EXPECT_EQ(Host(), U("[ok\r]"));
  EXPECT_EQ(Sizes(), (std::vector<double>{0, 10, 10, 10, 0})) << "the new text has its own formatting";

  // A text written earlier without formatting keeps its formatting when a later write fails.
  s = NewStory("", 0);
  s->CHalf().Apply(NewSize(20), kTextAttrPointSizeBoss);
  Put(s, "ab");
  s->TextSelection();  // "ab" in, formatting still cached
  Put(s, "cd");
  OzCmdFailClass(kInsertTextCmdBoss);
  EXPECT_FALSE(s->WriteCache(false, true));
  OzCmdResetFailure();
  s.reset();
  EXPECT_EQ(Host(), U("ab"));
  EXPECT_EQ(Sizes(), (std::vector<double>{20, 20}));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(StreamingStories, AReaderStopsWhenTheStoryRefusesItsText) {
  OzRef<OzStreamingStory> s = NewStory();
  {
    OzTextOnlyTSAgent agent(s.get());
    std::u16string t = U("para\r");
    OzCmdFailClass(kInsertTextCmdBoss);
    EXPECT_EQ(agent.PutText(const_cast<unsigned short*>(P(t)), uint32_t(t.size())), 28);
    OzCmdResetFailure();
    EXPECT_EQ(agent.PutText(const_cast<unsigned short*>(P(t)), uint32_t(t.size())), 0);
  }
  s.reset();
  EXPECT_EQ(Host(), U("para\r"));
}

}  // namespace
