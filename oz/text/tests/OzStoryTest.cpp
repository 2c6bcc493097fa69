// Stories: positions, reading, insertion with pending attributes, the selection rules, inline
// items, copies between stories, and the run iterators over them.
#include "oz/OzStory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextRun.h"
#include "oz/tstring.h"
#include "oz/OzStream.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/ISelectionManager.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "oztest/OzText.h"

namespace {

// Widens byte by byte into units and does no UTF-8 decoding, so it is meant for plain ASCII text.
std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }
// The pointer borrows the string's buffer. With a temporary, as in P(U("x")), it holds until the
// end of the full expression, so it must not be stored.
const unsigned short* P(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

// The helpers make stories with or without a frame and keep them in fStories, so that tests can
// work with plain references. Text reads through OzStory, while Strand, StyleAt and Overrides look
// at the host's attribute strands beneath it, which lets a test check what really reached the
// document.
class Stories : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("Stories");
  }
  void TearDown() override {
    // The stories must be let go while their document is still there, so this comes before the
    // base class.
    fStories.clear();
    oztest::DocumentTest::TearDown();
  }
  // A story of no frame holding text (its closing return comes on its own).
  OzStory& NewStory(const char* text = "") {
    UID uid = fDB->NewUID(kTextStoryBoss);
    auto* s = new OzStory(fDoc, uid, nullptr);
    fStories.emplace_back(s);
    if (*text) {
      std::u16string t = U(text);
      EXPECT_TRUE(s->PutText(0, P(t), t.size()));
    }
    // PutText leaves the caret behind the new text. Setting it back to 0 gives every test the same
    // start, and false keeps the host's own selection out of it.
    s->SetSelection(0, 0, false);
    return *s;
  }
  UID Layer() { return oztest::FirstSpreadLayer(fDB); }
  UID Frame(PMRect bounds, bool text) { return oztest::NewFrame(fDB, Layer(), bounds, text); }
  // The story of a new text frame.
  OzStory& FrameStory(UID* frame = nullptr) {
    UID f = Frame(PMRect(36, 36, 300, 300), true);
    if (frame) *frame = f;
    // This story is built from a page item, so the text model is found through the frame and not
    // by a UID given directly.
    auto* s = new OzStory(OzPageItem(fDoc, f));
    fStories.emplace_back(s);
    return *s;
  }
  std::u16string Text(const OzStory& s) {
    std::u16string out(size_t(s.GetLength()), u'\0');
    // The string is made as long as the story and then cut to the count GetText returns, so a
    // short read shows up as missing text instead of trailing zeros.
    out.resize(s.GetText(0, s.GetLength(), reinterpret_cast<unsigned short*>(out.data()), out.size()));
    return out;
  }
  InterfacePtr<IAttributeStrand> Strand(const OzStory& s, ClassID cls) {
    return InterfacePtr<IAttributeStrand>(
        static_cast<IAttributeStrand*>(s.GetTextModel()->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
  }
  UID StyleAt(const OzStory& s, ClassID strand, int32 i) {
    int32 n = 0;
    return Strand(s, strand)->GetStyleUID(i, &n);
  }
  bool Overrides(const OzStory& s, ClassID strand, int32 i, ClassID cls) {
    int32 n = 0;
    const AttributeBossList* l = Strand(s, strand)->GetLocalOverrides(i, &n);
    // A null list means that nothing is overridden at this index.
    return l && l->ContainsClass(cls);
  }
  UID ParagraphStyle(const char* name) { return oztest::AddParagraphStyle(fDoc, U(name)); }
  // Puts a point size on [start, start + length) of the character strand.
  void Size(OzStory& s, int32 start, int32 length, double size) {
    InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss));
    a->Set(size);
    // The attribute goes straight to the text model, past the story's pending attributes. forget
    // hands the reference over, so a is not to be used after this.
    ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttribute(s.GetTextModel(), kCharAttrStrandBoss, start, length, a.forget()));
  }

  // The vector may grow while a test holds references to its stories. They stay good because the
  // vector holds pointers and the stories themselves do not move.
  std::vector<OzRef<OzStory>> fStories;
};

// ---- The range rules ----

TEST(OzTextRangeRules, InsertionsAndDeletionsKeepTheRangeValid) {
  // Every case starts from 2..5. A start at the insertion point moves and an end there stays: two
  // units at 2 give 4..7, at 5 they change nothing, and at 3 they push the end alone, to 7.
  struct Case {
    int32_t pos, n, start, end;
  } inserts[] = {
      {5, 2, 2, 5},  // at the end: unchanged
      {2, 2, 4, 7},  // at the start: moved
      {3, 2, 2, 7},  // inside: widened
      {0, 1, 3, 6},  // before: moved
      {6, 3, 2, 5},  // after: unchanged
  };
  for (auto& c : inserts) {
    OzTextRange r(2, 5);
    r.InsertText(c.pos, c.n);
    EXPECT_EQ(r, OzTextRange(c.start, c.end)) << "insert at " << c.pos;
  }
  // Here start and end share one index and the start's rule wins, so typing goes on behind what
  // was put in.
  OzTextRange caret(4, 4);
  caret.InsertText(4, 3);
  EXPECT_EQ(caret, OzTextRange(7, 7)) << "an insertion point ends after the text";

  // The flag is true when the deletion begins before the range's start and ends after it, that is
  // from < 2 < to. Deleting 1..3 takes the start back to 1 and the end from 5 to 3 and gives true;
  // deleting exactly 2..5 leaves 2..2 and gives false.
  struct Del {
    int32_t from, to, start, end;
    bool inside;
  } deletes[] = {
      {1, 3, 1, 3, true},   // overlaps the start
      {3, 7, 2, 3, false},  // overlaps the end
      {0, 2, 0, 3, false},  // wholly before
      {5, 8, 2, 5, false},  // wholly after
      {2, 5, 2, 2, false},  // exactly the range
      {1, 9, 1, 1, true},   // around it
  };
  for (auto& c : deletes) {
    OzTextRange r(2, 5);
    EXPECT_EQ(r.DeleteText(c.from, c.to), c.inside) << c.from << ".." << c.to;
    EXPECT_EQ(r, OzTextRange(c.start, c.end)) << c.from << ".." << c.to;
  }
}

// ---- Length, reading, insertion ----

TEST_F(Stories, LengthLeavesOutTheClosingReturn) {
  EXPECT_EQ(NewStory().GetLength(), 0);
  EXPECT_EQ(NewStory("ab").GetLength(), 2);
  OzStory& s = NewStory("ab");
  long a = -1, b = -1, n = -1;
  s.SetSelection(1, 2, false);
  s.GetInfo(&a, &b, &n);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(s.IsValid());
  // The document has no story under this UID. Such a story can be made, but it reports itself
  // invalid, reads as empty and refuses text.
  OzStory bad(fDoc, UID(999999), nullptr);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_EQ(bad.GetLength(), 0);
  EXPECT_FALSE(bad.PutText(0, P(U("x")), 1));
}

TEST_F(Stories, PuttingTextGivesParagraphAttributesWhenTheReturnArrives) {
  OzStory& s = NewStory();
  UID body = ParagraphStyle("Body");
  // Both halves are set while the story is empty. They are pending attributes, which wait for the
  // next text that goes in.
  ASSERT_TRUE(s.PHalf().SetStyleID(body));
  ASSERT_TRUE(s.CHalf().apply_RealNumber(kTextAttrPointSizeBoss, 20));
  std::u16string t = U("a\rb\rc");
  ASSERT_TRUE(s.PutText(0, P(t), 5));
  EXPECT_EQ(Text(s), t);
  // Indexes 0 to 3 are the two paragraphs closed by the returns at 1 and 3. The "c" at 4 has no
  // return of its own in this text, so it does not get the style.
  for (int32 i = 0; i < 4; i++) EXPECT_EQ(StyleAt(s, kParaAttrStrandBoss, i), body) << i;
  EXPECT_NE(StyleAt(s, kParaAttrStrandBoss, 4), body) << "the last paragraph has no return yet";
  // Character attributes go on the letters at 0, 2 and 4 and leave out the returns between them.
  for (int32 i : {0, 2, 4}) EXPECT_TRUE(Overrides(s, kCharAttrStrandBoss, i, kTextAttrPointSizeBoss)) << i;
  for (int32 i : {1, 3}) EXPECT_FALSE(Overrides(s, kCharAttrStrandBoss, i, kTextAttrPointSizeBoss)) << i;
  EXPECT_EQ(*s.TextSelection(), OzTextRange(5, 5));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(Stories, ReadingStopsBeforeAHalfCharacterAndCharactersGoInAsPairs) {
  OzStory& s = NewStory();
  // The character lies above U+FFFF, so it goes in as the units D83D and DE00. That is why the
  // next one is put at 2 and the length comes to 3.
  ASSERT_TRUE(s.PutText(0L, 0x1F600ul));
  ASSERT_TRUE(s.PutText(2, 'x'));
  EXPECT_EQ(s.GetLength(), 3);
  unsigned short one[1] = {0};
  // One unit has no room for the pair, and the answer is 0 units rather than half a character.
  EXPECT_EQ(s.GetText(0, 3, one, 1), 0u);
  unsigned short three[3] = {0};
  ASSERT_EQ(s.GetText(0, 3, three, 3), 3u);
  EXPECT_EQ(three[0], 0xD83D);
  EXPECT_EQ(three[1], 0xDE00);
  EXPECT_EQ(three[2], 'x');
  unsigned char bytes[8] = {0};
  OzStory& plain = NewStory("caf\xC3");  // the bytes are units: 'c' 'a' 'f' U+00C3
  // There is room for three bytes, so reading stops before the fourth character.
  EXPECT_EQ(plain.GetPlatformText(0, 4, bytes, 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "caf");
}

TEST_F(Stories, ParagraphsAndTheCaretLeaningBack) {
  OzStory& s = NewStory("ab\rcd");
  // A paragraph includes its return, so the first is 0..3. The second ends at 6 and not at the
  // length 5, because the closing return counts here.
  EXPECT_EQ(s.FindParagraphContaining(1), std::make_pair(0L, 3L));
  EXPECT_EQ(s.FindParagraphContaining(4), std::make_pair(3L, 6L));
  struct Case {
    // A caret takes its attributes from the character before it, so 2 leans to 1 and 5 to 4. At 3
    // it stays, since the character before is the return of another paragraph; at 0 nothing comes
    // before. A range such as 1..2 does not lean.
    long start, end, lean;
  } cases[] = {{2, 2, 1}, {3, 3, 3}, {0, 0, 0}, {1, 2, 1}, {5, 5, 4}};
  for (auto& c : cases) {
    s.SetSelection(c.start, c.end, false);
    EXPECT_EQ(s.GetSelectionStartLeaningBackwards(), c.lean) << c.start << ".." << c.end;
    long a = -1, b = -1;
    s.GetSelection(&a, &b, OzStory::kLeanBackwards);
    EXPECT_EQ(a, c.start == c.end ? c.lean : c.start);
  }
}

TEST_F(Stories, ReplacingAndDeletingMoveTheSelectionAndReloadWhenItsStartWasHit) {
  OzStory& s = NewStory("abcdef");
  Size(s, 3, 3, 30);  // "def" is big
  // The caret stands between "d" and "e", both big, so SetSelection loads the point size into the
  // pending character attributes.
  s.SetSelection(4, 4, false);
  EXPECT_TRUE(s.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kTextAttrPointSizeBoss));
  ASSERT_TRUE(s.DeleteText(0, 1));  // before: moved, kept
  EXPECT_EQ(*s.TextSelection(), OzTextRange(3, 3));
  ASSERT_TRUE(s.DeleteText(4, 5));  // after: untouched
  EXPECT_EQ(*s.TextSelection(), OzTextRange(3, 3));
  EXPECT_EQ(Text(s), U("bcde"));
  EXPECT_TRUE(s.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kTextAttrPointSizeBoss));
  // The text is now "bcde" with the caret at 3, strictly inside 2..4. It drops to 2 and the
  // pending attributes are read again from the plain "c", so the point size is gone.
  ASSERT_TRUE(s.DeleteText(2, 4));  // holds the caret: reloaded from "c"
  EXPECT_EQ(*s.TextSelection(), OzTextRange(2, 2));
  EXPECT_FALSE(s.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kTextAttrPointSizeBoss));

  OzStory& r = NewStory("0123456789");
  r.SetSelection(6, 8, false);
  // Two units become four, so the selection behind them moves by 2, from 6..8 to 8..10.
  ASSERT_TRUE(r.ReplaceText(1, 3, P(U("xyzw")), 4));  // before the selection
  EXPECT_EQ(*r.TextSelection(), OzTextRange(8, 10));
  // The "7" and "8" at 9 and 10 become one "Q". That takes the selection's end away, and it
  // shrinks to a caret behind the new character, at 10.
  ASSERT_TRUE(r.ReplaceText(9, 11, 'Q'));  // over its end
  EXPECT_EQ(*r.TextSelection(), OzTextRange(10, 10));
  // The replacement begins right at the caret, yet the caret stays in front of the "R". A plain
  // insertion at that place would have moved it.
  ASSERT_TRUE(r.ReplaceText(10, 11, 'R'));  // after it
  EXPECT_EQ(*r.TextSelection(), OzTextRange(10, 10));
  EXPECT_EQ(Text(r), U("0xyzw3456QR"));
  // The end lies beyond the 11 units of the story, so the call is refused as a whole and the text
  // stays as checked above.
  EXPECT_FALSE(r.ReplaceText(5, 99, 'Z'));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(Stories, AFailedCommandLeavesTextAndSelectionAndNoHostError) {
  OzStory& s = NewStory("abc");
  s.SetSelection(1, 1, false);
  // From here on commands of this class fail, until another class is named or the failure is
  // reset.
  OzCmdFailClass(kInsertTextCmdBoss);
  EXPECT_FALSE(s.PutText(0, P(U("x\ry")), 3));
  OzCmdFailClass(kDeleteTextCmdBoss);
  EXPECT_FALSE(s.DeleteText(0, 2));
  OzCmdResetFailure();
  EXPECT_EQ(Text(s), U("abc"));
  EXPECT_EQ(*s.TextSelection(), OzTextRange(1, 1));
  // The host refuses further commands while a global error code stands, so a failed edit has to
  // clear it and report through its return value.
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

  // Pending attributes that could not go on are no success either.
  ASSERT_TRUE(s.CHalf().apply_RealNumber(kTextAttrPointSizeBoss, 20));
  OzCmdFailClass(kApplyTextAttrCmdBoss);
  EXPECT_FALSE(s.ApplyAttributesTo(0, 2, true, false));
  EXPECT_FALSE(s.ApplyAttributesTo(0, 2, true, true));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  EXPECT_FALSE(Overrides(s, kCharAttrStrandBoss, 0, kTextAttrPointSizeBoss));
  // The same call works once the command does, which shows that the pending size outlived the two
  // failures.
  EXPECT_TRUE(s.ApplyAttributesTo(0, 2, true, false));
  EXPECT_TRUE(Overrides(s, kCharAttrStrandBoss, 1, kTextAttrPointSizeBoss));
}

TEST_F(Stories, TheVirtualPutReplacesTheSelection) {
  OzStory& s = NewStory("hello world");
  s.SetSelection(0, 5, false);
  // Without a position the text replaces the selection, here 0..5, and the caret ends behind it at
  // 3.
  ASSERT_TRUE(s.PutText(P(U("bye")), 3));
  EXPECT_EQ(Text(s), U("bye world"));
  EXPECT_EQ(*s.TextSelection(), OzTextRange(3, 3));
  // One character beyond U+FFFF moves the caret by two units, from 3 to 5.
  ASSERT_TRUE(s.PutText(0x1F600ul));
  EXPECT_EQ(*s.TextSelection(), OzTextRange(5, 5));
}

// ---- Copies between stories ----

TEST_F(Stories, PuttingAStoryCopiesTextAndAttributesAndMovesTheSelection) {
  OzStory& from = NewStory("Head\rbody");
  UID head = ParagraphStyle("Head");
  // The five units are "Head" with its return, which closes the paragraph and so carries the style
  // into the copy.
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(0, 5, head, from.GetTextModel(), kParaAttrStrandBoss));
  Size(from, 5, 4, 24);
  OzStory& to = NewStory("XY");
  to.SetSelection(2, 2, false);
  // Nine units go in at 1, so the caret moves from 2 to 11. Unlike PutText, PutStory returns 0 for
  // success.
  ASSERT_EQ(to.PutStory(1, &from, OzTextRange(0, from.GetLength())), 0);
  EXPECT_EQ(Text(to), U("XHead\rbodyY"));
  // The "X" now shares its paragraph with the copied return and takes that paragraph's style. Of
  // the characters, the "b" at 6 has the copied size and the old "Y" at 10 does not.
  EXPECT_EQ(StyleAt(to, kParaAttrStrandBoss, 0), head);
  EXPECT_TRUE(Overrides(to, kCharAttrStrandBoss, 6, kTextAttrPointSizeBoss));
  EXPECT_FALSE(Overrides(to, kCharAttrStrandBoss, 10, kTextAttrPointSizeBoss));
  EXPECT_EQ(*to.TextSelection(), OzTextRange(11, 11)) << "after the destination: moved";
  to.SetSelection(0, 3, false);
  // The selection 0..3 holds "XHe". "Head" takes its place, "ad" and the rest follow, and the
  // caret stands at 4.
  ASSERT_EQ(to.PutStory(&from, OzTextRange(0, 4)), 0);  // over the selection
  EXPECT_EQ(Text(to), U("Headad\rbodyY"));
  EXPECT_EQ(*to.TextSelection(), OzTextRange(4, 4));
  // The source has nine units, so a range up to 99 is an error, as is a null source.
  EXPECT_EQ(to.PutStory(0, &from, OzTextRange(0, 99)), 1);
  EXPECT_EQ(to.PutStory(0, nullptr, OzTextRange(0, 1)), 1);
}

// The preamble writer hears what the insertion would be based on.
std::vector<std::pair<int32_t, int32_t>> gPreambles;
// Notes the range and leaves the vector empty, so the tagged text goes in with nothing put before
// it.
void RecordPreamble(const OzStory*, int32_t start, int32_t end, std::vector<unsigned short>&) {
  gPreambles.emplace_back(start, end);
}

TEST_F(Stories, TaggedTextStartingWithAParagraphStyleGetsNoPreamble) {
  OzStory& s = NewStory("abc");
  // The writer is a global hook shared by all stories, so the former one is kept here and put back
  // at the end.
  OzStoryPreambleWriter saved = gOzStoryPreambleWriter;
  gOzStoryPreambleWriter = RecordPreamble;
  gPreambles.clear();
  // Both spellings of the tag count, in any mix of capitals, but only at the very start and with
  // the colon. The last case has no colon and so still gets a preamble.
  struct Case {
    const char* text;
    long at;
    bool preamble;
  } cases[] = {
      {"<parastyle:Body>x", 2, false},
      {"<PSTYLE:Body>x", 2, false},
      {"<ParaStyle:Body>x", 2, false},
      {"x<ParaStyle:Body>", 2, true},
      {"<pstyle", 0, true},
  };
  for (auto& c : cases) {
    gPreambles.clear();
    std::u16string t = U(c.text);
    // The result is not looked at: what matters is whether the writer was called.
    s.PutIDTaggedText(c.at, P(t), t.size());
    EXPECT_EQ(!gPreambles.empty(), c.preamble) << c.text;
  }
  gPreambles.clear();
  s.PutIDTaggedText(2, P(U("x")), 1);
  ASSERT_EQ(gPreambles.size(), 1u);
  EXPECT_EQ(gPreambles[0], std::make_pair(1, 2)) << "an insertion point looks at the character before";
  gOzStoryPreambleWriter = saved;
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

// ---- Frames and inline items ----

TEST_F(Stories, AFrameStoryAndItsItems) {
  UID frame;
  OzStory& s = FrameStory(&frame);
  ASSERT_TRUE(s.IsValid());
  EXPECT_TRUE(s.TextItemIsSameStory(OzPageItem(fDoc, frame)));
  EXPECT_TRUE(s.HasSingleTextItem());
  ASSERT_TRUE(s.PutText(0, P(U("0123456789")), 10));
  bool overset = true;
  // overset starts as true, so the check below proves that the call wrote it.
  EXPECT_EQ(s.GetTextItemContaining(3, &overset).GetUID(), frame);
  EXPECT_FALSE(overset);
  EXPECT_FALSE(s.IsOverset());
  OzPoint origin;
  double height = 0;
  ASSERT_TRUE(s.GetTextLineInfo(2, &origin, &height));
  EXPECT_GT(height, 0);
  EXPECT_GT(origin.x, 36);
  {
    // Two OzStory objects made from the same frame compare equal, although they are separate
    // objects.
    OzRef<OzStory> again(new OzStory(OzPageItem(fDoc, frame)));
    EXPECT_TRUE(*again == s);
  }

  // The frames that show it, in thread order.
  INewFrameCmdData::Params p;
  p.bounds = PMRect(36, 320, 300, 500);
  p.textFrame = true;
  // Giving the new frame the first one's frame list threads it onto the same story instead of
  // starting a new one.
  p.frameList = Get<IMultiColumnTextFrame>(fDB, Get<IGraphicFrameData>(fDB, frame)->GetTextContentUID())->GetFrameListUID();
  UID next = oztest::NewFrame(fDB, Layer(), p);
  EXPECT_FALSE(s.HasSingleTextItem());
  // The iterator belongs to the caller, and FirstObject must come before NextObject.
  std::unique_ptr<IOzPageItemIterator> frames(s.NewTextItemListIterator());
  std::vector<UID> shown;
  for (OzPageItem* i = frames->FirstObject(); i; i = frames->NextObject()) shown.push_back(i->GetUID());
  EXPECT_EQ(shown, (std::vector<UID>{frame, next}));
  OzStory none(OzPageItem(fDoc, Frame(PMRect(400, 400, 500, 500), false)));
  EXPECT_FALSE(none.IsValid());
}

TEST_F(Stories, InlineItemsAreFoundByTheirAnchorsAndAFailedInlineLeavesNoAnchor) {
  OzStory& s = FrameStory();
  ASSERT_TRUE(s.PutText(0, P(U("abcdefgh")), 8));
  UID first = Frame(PMRect(400, 400, 420, 420), false);
  UID second = Frame(PMRect(400, 500, 420, 520), false);
  // Each anchor takes one unit, so the first item is at 5 and the second at 6, and the length
  // grows from 8 to 10.
  ASSERT_EQ(s.PutItem(5, OzPageItem(fDoc, first)), first);
  ASSERT_EQ(s.PutItem(6, OzPageItem(fDoc, second)), second);
  EXPECT_EQ(s.GetLength(), 10);
  EXPECT_TRUE(s.GetInlineItem(5).GetUID().IsValid());
  EXPECT_FALSE(s.GetInlineItem(4).GetUID().IsValid());
  struct Case {
    // The anchors are at 5 and 6. An empty range still finds an anchor at its own index, as 5..5
    // does; -3..5 stops before the first one; and an end past the text, as in 6..99, does no harm.
    long start, end;
    bool forward;
    int32_t count;
  } cases[] = {{5, 5, true, 1}, {0, 10, true, 2}, {0, 10, false, 2}, {-3, 5, true, 0}, {6, 99, true, 1}, {8, 8, true, 0}};
  for (auto& c : cases) {
    std::unique_ptr<K2InlineItemIterator> it(s.NewInlineItemIterator(c.start, c.end, c.forward));
    int32_t n = 0;
    std::vector<UID> seen;
    for (OzInlineItem* i = it->FirstObject(); i; i = it->NextObject(), n++) seen.push_back(i->GetUID());
    EXPECT_EQ(n, c.count) << c.start << ".." << c.end;
    if (c.count == 2) {
      // Going forward the anchor at 5 comes first, going backward the one at 6, so the comparison
      // must equal the direction.
      EXPECT_EQ(seen[0] == s.GetInlineItem(5).GetUID(), c.forward);
    }
  }

  std::u16string before = Text(s);
  // The anchor goes into the text before the item is attached to it. When attaching fails, the
  // anchor must come out again and the selection return to where it was, both with a given index
  // and at the caret.
  OzCmdFailClass(kInlineInsertCmdBoss);
  EXPECT_EQ(s.PutItem(2, OzPageItem(fDoc, Frame(PMRect(400, 600, 420, 620), false))), kInvalidUID);
  s.SetSelection(3, 3, false);
  EXPECT_EQ(s.PutItem(OzPageItem(fDoc, Frame(PMRect(400, 650, 420, 670), false))), kInvalidUID);
  OzCmdResetFailure();
  EXPECT_EQ(Text(s), before);
  EXPECT_EQ(*s.TextSelection(), OzTextRange(3, 3));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

// ---- Run iterators ----

TEST_F(Stories, CharacterRunsSplitByKindAndAttributes) {
  OzStory& s = NewStory();
  std::u16string t = {u'a', char16_t(0x18), char16_t(0x18), u'b', char16_t(0xFFFC), u'c', u'd'};
  ASSERT_TRUE(s.PutText(0, P(t), t.size()));
  // Makes the "d" at 6 differ from the "c" at 5. Both are plain text, so this size alone divides
  // the last two runs.
  Size(s, 6, 1, 30);
  struct Run {
    long start, end;
    OzTextRunType type;
  } want[] = {{0, 1, kOzTextRunPlain}, {1, 3, kOzTextRunSpecial18}, {3, 4, kOzTextRunPlain}, {4, 5, kOzTextRunObject},
              {5, 6, kOzTextRunPlain}, {6, 7, kOzTextRunPlain}};
  // The end 100 is cut to the seven units of the story, as the last run's end at 7 shows.
  std::unique_ptr<OzCAttrRunIterator> it(s.NewCAttrRunIterator(0, 100));
  ASSERT_TRUE(it->IsValid());
  size_t n = 0;
  for (OzCAttrRun* r = it->FirstObject(); r; r = it->NextObject(), n++) {
    // Keeps a surplus run from reading past the table; the count after the loop catches a missing
    // one.
    ASSERT_LT(n, std::size(want));
    EXPECT_EQ(r->GetStart(), want[n].start) << n;
    EXPECT_EQ(r->GetEnd(), want[n].end) << n;
    EXPECT_EQ(r->GetType(), want[n].type) << n;
  }
  EXPECT_EQ(n, std::size(want));
  double size = 0;
  std::unique_ptr<OzCAttrRunIterator> last(s.NewCAttrRunIterator(6, 7));
  ASSERT_TRUE(last->FirstObject());
  EXPECT_TRUE(last->FirstObject()->get_RealNumber(kTextAttrPointSizeBoss, &size));
  EXPECT_EQ(size, 30);
  std::unique_ptr<OzCAttrRunIterator> empty(s.NewCAttrRunIterator(5, 5));
  EXPECT_EQ(empty->FirstObject(), nullptr);
}

TEST_F(Stories, ParagraphRunsJoinEqualParagraphsOrGiveOneEach) {
  OzStory& s = NewStory("one\rtwo\rthree");
  UID head = ParagraphStyle("Head");
  // The paragraphs are 0..4, 4..8 and 8..13, and the style goes on the third, which leaves the
  // first two alike.
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(8, 5, head, s.GetTextModel(), kParaAttrStrandBoss));
  // A last argument of 0 joins neighbouring paragraphs with equal attributes, giving 0..8 and
  // 8..13. With 1 each paragraph is a run of its own.
  for (auto [join, count] : {std::pair{0, 2}, std::pair{1, 3}}) {
    OzPAttrRunIterator it(&s, 0, s.GetLength(), join);
    std::vector<std::pair<long, long>> runs;
    for (OzPAttrRun* r = it.FirstObject(); r; r = it.NextObject()) runs.emplace_back(r->GetStart(), r->GetEnd());
    ASSERT_EQ(int(runs.size()), count) << "join " << join;
    EXPECT_EQ(runs.back(), std::make_pair(8L, 13L));
  }
  OzPAttrRunIterator it(&s, 8, 13, 0);
  ASSERT_TRUE(it.FirstObject());
  EXPECT_EQ(it.FirstObject()->GetStyleID(), head);
}

TEST_F(Stories, TextRunsChangeAtEitherKindOfAttributeChange) {
  OzStory& s = NewStory("abcd\refgh");
  // The size covers 2..7, across the return at 4. The return makes no run boundary, since the
  // paragraphs on both sides have equal attributes.
  Size(s, 2, 5, 18);  // cd\ref
  std::vector<std::pair<long, long>> runs;
  std::unique_ptr<OzTextRunIterator> it(s.NewTextRunIterator(0, 99));
  ASSERT_TRUE(it->IsValid());
  tstring text;
  for (OzTextRun* r = it->FirstObject(); r; r = it->NextObject()) {
    runs.emplace_back(r->GetStart(), r->GetEnd());
    if (r->GetStart() == 2) {
      EXPECT_TRUE(r->GetText(text));
      unsigned short units[8];
      // The last argument is an offset into the run. At its length of 5 nothing is left to read,
      // and at 1 four units remain.
      EXPECT_EQ(r->GetText(units, 8, r->GetLength()), 0u);
      EXPECT_EQ(r->GetText(units, 8, 1), 4u);
    }
  }
  std::vector<std::pair<long, long>> want = {{0, 2}, {2, 7}, {7, 9}};
  EXPECT_EQ(runs, want);
  EXPECT_EQ(text.length(), 5u);
  // A range whose end lies before its start gives an iterator without runs.
  std::unique_ptr<OzTextRunIterator> back(s.NewTextRunIterator(9, 3));
  EXPECT_EQ(back->FirstObject(), nullptr);
}

// ---- The text focus, imports and temporary stories ----

TEST_F(Stories, EditingTheFocusCopiesCutsAndDeletesOnlyInThisStory) {
  UID frame;
  OzStory& s = FrameStory(&frame);
  ASSERT_TRUE(s.PutText(0, P(U("cut me here")), 11));
  OzStory& other = NewStory("elsewhere");
  EXPECT_FALSE(s.CopySelection()) << "no focus yet";
  // With true the host selects the range as well, and the clipboard and delete calls below depend
  // on that focus.
  s.SetSelection(4, 6, true);  // the host's text selection follows
  InterfacePtr<IPMUnknown> focus(s.QueryTextFocus());
  EXPECT_TRUE(focus);
  EXPECT_FALSE(InterfacePtr<IPMUnknown>(other.QueryTextFocus()));
  // The focus is in the first story, so this one must refuse; otherwise it would delete text that
  // is not its own.
  EXPECT_FALSE(other.DeleteSelection());
  ASSERT_TRUE(s.CopySelection());
  InterfacePtr<IClipboardController> clip(QueryClipboardController());
  InterfacePtr<ITextModel> copied(clip->QueryTextModel());
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->GetText(0, 2), U("me"));
  ASSERT_TRUE(s.CutSelection());
  EXPECT_EQ(Text(s), U("cut  here"));
  EXPECT_EQ(*s.TextSelection(), OzTextRange(4, 4));
  // CopyText works on the range it is given. After the cut two spaces stand at 3 and 4, so "here"
  // is 5..9, while the caret is at 4.
  ASSERT_TRUE(s.CopyText(5, 9));
  copied = InterfacePtr<ITextModel>(clip->QueryTextModel());
  EXPECT_EQ(copied->GetText(0, 4), U("here"));
  s.SetSelection(0, 3, true);
  ASSERT_TRUE(s.DeleteSelection());
  EXPECT_EQ(Text(s), U("  here"));
  EXPECT_EQ(*s.TextSelection(), OzTextRange(0, 0));
  // A new OzStory on the same frame sees the edited length, two spaces and "here", so the cuts
  // were made in the document itself.
  OzStory again(OzPageItem(fDoc, frame));
  EXPECT_EQ(again.GetLength(), 6);
}

TEST_F(Stories, ActivatingShowsTheRangeWithTheTextTool) {
  OzStory& s = FrameStory();
  ASSERT_TRUE(s.PutText(0, P(U("hello world")), 11));
  s.SetSelection(2, 5, false);
  EXPECT_FALSE(InterfacePtr<IPMUnknown>(s.QueryTextFocus())) << "not shown yet";
  InterfacePtr<ITool> pointer(ToolBoxUtils::QueryTool(kPointerToolBoss));
  // Starting from the pointer tool makes sure that it is Activate which switches to the text tool.
  ASSERT_TRUE(ToolBoxUtils::SetActiveTool(pointer));
  auto focusRange = [&] {
    // QueryTextFocus answers null when this story has no focus, and the lambda turns that into
    // -1..-1, which matches no real range.
    InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(s.QueryTextFocus()));
    return focus ? std::make_pair(focus->GetStart(), focus->GetEnd()) : std::make_pair(-1, -1);
  };
  s.Activate();
  EXPECT_TRUE(InterfacePtr<ITool>(ToolBoxUtils::QueryActiveTool())->IsTextTool());
  EXPECT_EQ(focusRange(), std::make_pair(2, 5));
  s.SetSelection(7, 9, false);
  EXPECT_EQ(focusRange(), std::make_pair(2, 5)) << "the host's selection stays until shown";
  s.ShowSelection();
  EXPECT_EQ(focusRange(), std::make_pair(7, 9));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(Stories, ImportedTextGoesInAndItsTemporaryStoryGoes) {
  OzStory& s = NewStory("[]");
  // The import reads into a story of its own first. Counting the UIDs before and after shows
  // whether that story was removed.
  size_t before = fDB->GetUIDs().size();
  oz_basic_string<char> bytes("one\rtwo", 7);
  OzStringStreamAgent<oz_basic_string<char>> agent(bytes);
  OzStream in(&agent, kOzStreamBinary);
  ASSERT_EQ(s.PutImportStream(1, &in), 0);
  EXPECT_EQ(Text(s), U("[one\rtwo]"));
  EXPECT_EQ(fDB->GetUIDs().size(), before) << "the temporary story is deleted";
  int32_t error = -1;
  // error starts at -1, so the 0 below must have been written by the call. The new story belongs
  // to the caller.
  OzStory* made = OzStory::CreateFromIDTaggedText(fDoc, P(U("x")), 1, error);
  ASSERT_TRUE(made) << "the host's tagged-text filter reads it";
  EXPECT_EQ(error, 0);
  EXPECT_EQ(made->GetLength(), 1);
  // Removes the story from the document and gives up the caller's reference, so made must not be
  // used after this.
  made->DeleteAndRelease();
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(Stories, FontMetricsAndComposerRequests) {
  OzStory& s = FrameStory();
  ASSERT_TRUE(s.PutText(0, P(U("abc")), 3));
  double ascent = 0, descent = 0;
  ASSERT_TRUE(s.GetFontAscentDescent(1, &ascent, &descent)) << "the default style names a font";
  EXPECT_GT(ascent, descent);
  EXPECT_GT(descent, 0);
  // Empties the list of requests gathered so far, so that the calls below are counted alone.
  OzTakeRecomposeRequests();
  s.UpdateNow(5);
  s.UpdateNow(15);
  s.UpdateNow(0);
  auto asked = OzTakeRecomposeRequests();
  // Three calls leave two requests, so one of the values asks for nothing. The two that remain
  // take different ways: the first carries no index, the second names a frame.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].index, -1);           // the composer, through its last frame
  EXPECT_TRUE(asked[1].frame.IsValid());   // the recompose command
}

}  // namespace
