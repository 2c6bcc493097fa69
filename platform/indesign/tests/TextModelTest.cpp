// Stories keep their text in pieces: every edit reads back as the plain text would, and
// undo and redo put back exactly what was there.
#include <gtest/gtest.h>

#include <random>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

namespace {

// Inserts (IStringData at IIntData) or, with an empty string, deletes one unit.
void Edit(IDataBase* db, UID story, int32 at, const std::u16string& text) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(text.empty() ? kDeleteTextCmdBoss : kInsertTextCmdBoss));
  ASSERT_TRUE(cmd);
  cmd->SetItemList(UIDList(db, story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  if (text.empty())
    InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(1);
  else
    InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)
        ->Set(PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())));
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
}

TEST(K2TextModel, EditsAcrossPiecesReadBackAndUndoExactly) {
  OzClearUndoHistory();
  OzSetUndoHistoryLimit(-1);
  IDataBase db;
  UID story = db.NewUID(kTextStoryBoss);
  auto model = Get<ITextModel>(&db, story);
  std::u16string want(5000, u'a');
  for (size_t i = 0; i < want.size(); i++) want[i] = char16_t(u'a' + i % 26);
  model->Insert(0, want);
  want += u'\r';
  ASSERT_EQ(model->GetText(0, model->TotalLength()), want);

  std::mt19937 rng(7);
  std::vector<std::u16string> history{want};
  for (int step = 0; step < 300; step++) {
    int32 len = int32(want.size());
    int32 at = int32(rng() % uint32(len));  // up to the final return
    if (rng() % 3 == 0 && at < len - 1) {
      Edit(&db, story, at, u"");
      want.erase(size_t(at), 1);
    } else {
      std::u16string text(size_t(1 + rng() % (step % 50 == 0 ? 3000 : 4)), char16_t(u'A' + step % 26));
      Edit(&db, story, at, text);
      want.insert(size_t(at), text);
    }
    history.push_back(want);
    ASSERT_EQ(model->TotalLength(), int32(want.size()));
  }
  ASSERT_EQ(model->GetText(0, model->TotalLength()), want);
  EXPECT_EQ(model->GetText(4990, 20), want.substr(4990, 20));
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

}  // namespace
