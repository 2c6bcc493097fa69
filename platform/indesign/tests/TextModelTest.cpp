// Stories keep their text in pieces: every edit reads back as the plain text would, and
// undo and redo put back exactly what was there; paragraph runs cover whole paragraphs
// through every deletion and style change; a command that changes the text it changed
// already (a replacement) does so in place without touching what undo keeps; a short text
// and a strand of a few runs, kept in a form of their own, do the same as long ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/IStyles.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextStrands.h"
#include "indesign/K2Registry.h"

namespace {

// Inserts (IStringData at IIntData) or, with an empty string, deletes `erase` units.
void Edit(IDataBase* db, UID story, int32 at, const std::u16string& text, int32 erase = 1) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(text.empty() ? kDeleteTextCmdBoss : kInsertTextCmdBoss));
  ASSERT_TRUE(cmd);
  cmd->SetItemList(UIDList(db, story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  if (text.empty())
    InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(erase);
  else
    InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)
        ->Set(PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())));
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
}

// A text of a few pieces and one of many groups of pieces; insertions and deletions of one
// unit and of thousands, which cross pieces and groups.
TEST(K2TextModel, EditsAcrossPiecesReadBackAndUndoExactly) {
  for (size_t units : {5000, 60000}) {
    SCOPED_TRACE(units);
    OzClearUndoHistory();
    OzSetUndoHistoryLimit(-1);
    IDataBase db;
    UID story = db.NewUID(kTextStoryBoss);
    auto model = Get<ITextModel>(&db, story);
    std::u16string want(units, u'a');
    for (size_t i = 0; i < want.size(); i++) want[i] = char16_t(u'a' + i % 26);
    model->Insert(0, want);
    want += u'\r';
    ASSERT_EQ(model->GetText(0, model->TotalLength()), want);

    std::mt19937 rng(7);
    std::vector<std::u16string> history{want};
    for (int step = 0; step < 300; step++) {
      int32 len = int32(want.size());
      int32 at = int32(rng() % uint32(len));  // up to the final return
      const bool large = step % 50 == 0;
      if (rng() % 3 == 0 && at < len - 1) {
        const int32 n = std::min(int32(1 + rng() % (large ? 9000 : step % 7 == 0 ? 300 : 4)), len - 1 - at);
        Edit(&db, story, at, u"", n);
        want.erase(size_t(at), size_t(n));
      } else {
        std::u16string text(size_t(1 + rng() % (large ? 3000 : 4)), char16_t(u'A' + step % 26));
        Edit(&db, story, at, text);
        want.insert(size_t(at), text);
      }
      history.push_back(want);
      ASSERT_EQ(model->TotalLength(), int32(want.size()));
      if (step % 25 == 0) {
        ASSERT_EQ(model->GetText(0, model->TotalLength()), want) << step;
      }
    }
    ASSERT_EQ(model->GetText(0, model->TotalLength()), want);
    const int32 middle = int32(want.size() / 2);
    EXPECT_EQ(model->GetText(middle - 10, 20), want.substr(size_t(middle - 10), 20));
    // Saved and read back: the plain text.
    auto state = db.CaptureState(story);
    IDataBase copy;
    copy.RestoreState(story, state);
    EXPECT_EQ(Get<ITextModel>(&copy, story)->GetText(0, int32(want.size())), want);

    for (size_t k = history.size() - 1; k > 0; k--) {
      ASSERT_TRUE(OzUndo());
      ASSERT_EQ(model->GetText(0, model->TotalLength()), history[k - 1]) << k;
    }
    while (OzRedo()) {
    }
    EXPECT_EQ(model->GetText(0, model->TotalLength()), want);
    model.reset();
    OzClearUndoHistory();
    OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  }
}

// Against a plain model (a style per unit, every paragraph evened to its first unit after
// each change): deletions that join paragraphs and styles applied to parts of paragraphs,
// in a text of many pieces in several groups.
TEST(K2TextModel, ParagraphRunsCoverWholeParagraphsThroughDeletionsAndStyles) {
  IDataBase db;
  UID story = db.NewUID(kTextStoryBoss);
  auto model = Get<ITextModel>(&db, story);
  std::u16string text(20000, u'x');
  for (size_t i = 36; i < text.size(); i += 37) text[i] = u'\r';
  model->Insert(0, text);
  text += u'\r';
  InterfacePtr<IAttributeStrand> para(
      static_cast<IAttributeStrand*>(model->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  ASSERT_TRUE(para);
  std::vector<uint32> want(text.size(), 0);
  auto even = [&] {
    for (size_t i = 0, first = 0; i < text.size(); i++) {
      if (i > 0 && text[i - 1] == u'\r') first = i;
      want[i] = want[first];
    }
  };
  auto style = [&](int32 at, int32 n, uint32 uid) {
    para->ApplyStyle(at, n, UID(uid));
    size_t from = size_t(at), to = size_t(at + n);
    while (from > 0 && text[from - 1] != u'\r') from--;
    while (to < text.size() && (to == 0 || text[to - 1] != u'\r')) to++;
    for (size_t i = from; i < to; i++) want[i] = uid;
  };
  for (int32 p = 0; p * 37 < int32(text.size()); p++) style(p * 37, 1, uint32(100 + p % 7));
  std::mt19937 rng(11);
  for (int step = 0; step < 400; step++) {
    int32 len = int32(text.size());
    if (len < 200) break;
    int32 at = int32(rng() % uint32(len - 1)), n = int32(1 + rng() % 90);
    if (step % 4 == 3) {
      style(at, std::min(n, len - at), uint32(200 + step));
    } else {
      n = std::min(n, len - 1 - at);
      model->Delete(at, n);
      text.erase(size_t(at), size_t(n));
      want.erase(want.begin() + at, want.begin() + at + n);
      even();
    }
    ASSERT_EQ(model->GetText(0, model->TotalLength()), text) << step;
    if (step % 10 != 0) continue;
    for (int32 i = 0; i < int32(text.size()); i++) {
      int32 count = 0;
      ASSERT_EQ(para->GetStyleUID(i, &count).Get(), want[size_t(i)]) << "step " << step << " at " << i;
      i += count - 1;  // a run holds one style
    }
  }
}


// Replacements of a short story's text, each one command that inserts and then deletes
// within one piece and one character run, in one sequence: the text and every unit's
// character style read back as a plain model says, and one undo gives back the story as
// it was before the sequence, redo the story after it.
TEST(K2TextModel, ReplacementsInOneSequenceUndoAsOne) {
  OzClearUndoHistory();
  IDataBase db;
  UID story = db.NewUID(kTextStoryBoss);
  auto model = Get<ITextModel>(&db, story);
  model->Insert(0, u"old text");
  InterfacePtr<IAttributeStrand> chars(
      static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  ASSERT_TRUE(chars);
  chars->ApplyStyle(0, 3, UID(300));
  std::u16string text = u"old text\r";
  std::vector<uint32> styles = {300, 300, 300, 0, 0, 0, 0, 0, 0};
  auto check = [&](const std::u16string& t, const std::vector<uint32>& st) {
    ASSERT_EQ(model->GetText(0, model->TotalLength()), t);
    for (int32 i = 0; i < int32(t.size()); i++) ASSERT_EQ(chars->GetStyleUID(i, nullptr).Get(), st[size_t(i)]) << i;
  };
  const std::u16string before = text;
  const std::vector<uint32> stylesBefore = styles;
  std::mt19937 rng(5);
  {
    PMString name("replace");
    CmdUtils::SequenceContext seq(&name);
    for (int step = 0; step < 200; step++) {
      const int32 len = int32(text.size());
      const int32 at = int32(rng() % uint32(len - 1)), n = std::min(int32(1 + rng() % 3), len - 1 - at);
      std::u16string with(size_t(1 + rng() % 5), char16_t(u'a' + step % 26));
      InterfacePtr<ICommand> cmd(TextUtils::BuildReplaceTextCmd(model.get(), at, n, with));
      ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
      // The new units take the style of the last unit replaced.
      const uint32 style = styles[size_t(at + n - 1)];
      text.replace(size_t(at), size_t(n), with);
      styles.erase(styles.begin() + at, styles.begin() + at + n);
      styles.insert(styles.begin() + at, with.size(), style);
      ASSERT_NO_FATAL_FAILURE(check(text, styles)) << step;
    }
  }
  ASSERT_TRUE(OzUndo());
  ASSERT_NO_FATAL_FAILURE(check(before, stylesBefore));
  ASSERT_TRUE(OzRedo());
  ASSERT_NO_FATAL_FAILURE(check(text, styles));
  chars.reset();
  model.reset();
  OzClearUndoHistory();
}

// A story that grows past a frame's few units and shrinks back, with character runs that
// grow past a few and merge again: after every step its text and each unit's character
// style read back as a plain model says, and undo and redo give back every step.
TEST(K2TextModel, StoriesGrowingAndShrinkingPastTheShortFormUndoExactly) {
  OzClearUndoHistory();
  OzSetUndoHistoryLimit(-1);
  IDataBase db;
  UID story = db.NewUID(kTextStoryBoss);
  auto model = Get<ITextModel>(&db, story);
  InterfacePtr<IAttributeStrand> chars(
      static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  ASSERT_TRUE(chars);
  std::u16string text = u"\r";
  std::vector<uint32> styles = {0};
  auto check = [&](int step) {
    ASSERT_EQ(model->GetText(0, model->TotalLength()), text) << step;
    int32 n = 0;
    const char16_t* peek = model->PeekText(0, &n);
    ASSERT_TRUE(peek && n > 0 && std::u16string(peek, size_t(n)) == text.substr(0, size_t(n))) << step;
    for (int32 i = 0; i < int32(text.size()); i++)
      ASSERT_EQ(chars->GetStyleUID(i, nullptr).Get(), styles[size_t(i)]) << step << " at " << i;
  };
  InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kDefaultIID);
  ASSERT_TRUE(cmds);
  std::vector<uint32> charStyles;  // the first one plain
  for (int k = 0; k < 14; k++) {
    UID uid = db.NewUID(kStyleBoss);
    Get<IStyleInfo>(&db, uid)->SetIsParagraphStyle(false);
    charStyles.push_back(uid.Get());
  }
  auto style = [&](int32 at, int32 n, uint32 uid) {
    InterfacePtr<ICommand> cmd(cmds->ApplyStyleCmd(at, n, UID(uid), kCharAttrStrandBoss));
    ASSERT_TRUE(cmd);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    std::fill_n(styles.begin() + at, n, uid);
  };
  // One command a step: the text grows to a few hundred units and shrinks to a few; styles
  // of a few units make a dozen runs or more, one style over all of it one run again.
  std::mt19937 rng(3);
  std::vector<std::pair<std::u16string, std::vector<uint32>>> history{{text, styles}};
  size_t most = 0, mostRuns = 0;
  for (int step = 0; step < 160; step++) {
    const int32 len = int32(text.size());
    if (step == 70 || step == 150) {
      ASSERT_NO_FATAL_FAILURE(style(0, len, charStyles[0]));
    } else if (step % 3 == 2) {
      const int32 at = int32(rng() % uint32(len)), n = std::min(int32(1 + rng() % 4), len - at);
      ASSERT_NO_FATAL_FAILURE(style(at, n, charStyles[size_t(1 + step % 13)]));
    } else if (step >= 80 && len > 2) {
      const int32 at = int32(rng() % uint32(len - 1)), n = std::min(int32(1 + rng() % 25), len - 1 - at);
      ASSERT_NO_FATAL_FAILURE(Edit(&db, story, at, u"", n));
      text.erase(size_t(at), size_t(n));
      styles.erase(styles.begin() + at, styles.begin() + at + n);
    } else {
      const int32 at = int32(rng() % uint32(len));
      std::u16string add(size_t(1 + rng() % 20), char16_t(u'a' + step % 26));
      ASSERT_NO_FATAL_FAILURE(Edit(&db, story, at, add));
      text.insert(size_t(at), add);
      styles.insert(styles.begin() + at, add.size(), styles[size_t(at > 0 ? at - 1 : 0)]);
    }
    ASSERT_NO_FATAL_FAILURE(check(step));
    most = std::max(most, text.size());
    mostRuns = std::max(mostRuns, size_t(chars->GetRunCount()));
    history.push_back({text, styles});
  }
  EXPECT_GT(most, 512u);
  EXPECT_GT(mostRuns, 8u);
  EXPECT_LT(text.size(), 100u);
  for (size_t k = history.size() - 1; k > 0; k--) {
    ASSERT_TRUE(OzUndo());
    std::tie(text, styles) = history[k - 1];
    ASSERT_NO_FATAL_FAILURE(check(-int(k)));
  }
  for (size_t k = 1; k < history.size(); k++) {
    ASSERT_TRUE(OzRedo());
    std::tie(text, styles) = history[k];
    ASSERT_NO_FATAL_FAILURE(check(int(k)));
  }
  chars.reset();
  model.reset();
  OzClearUndoHistory();
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
}

}  // namespace
