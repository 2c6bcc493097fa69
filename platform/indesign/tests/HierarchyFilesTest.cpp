// The hierarchy changes through one checked path; damaged document files open nothing;
// transforms; sequences by scope.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "oztest/Frames.h"
#include "oztest/ScratchFolder.h"

namespace {

// Makes a document with the command's default settings, or returns null if the command fails.
IDataBase* NewDoc() {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) return nullptr;
  return data->GetNewDocument().GetDataBase();
}

// The first spread's first child, used below as the ordinary parent for frames and as the place
// where a refused change must leave them.
UID SpreadLayer(IDataBase* db) {
  UID spread = Get<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  return Get<IHierarchy>(db, spread)->GetChildUID(0);
}

UID NewFrame(IDataBase* db, PMRect r) { return oztest::NewFrame(db, SpreadLayer(db), r); }

// The new parent travels in the UID data, and -1 in the integer data puts the item last: moving b
// into a group that holds a gives a, b. The global error code is cleared here, so a refused move
// does not weigh on the next command.
ErrorCode Move(IDataBase* db, UID item, UID parent) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
  cmd->SetItemList(UIDList(db, item));
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, parent);
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(-1);
  ErrorCode err = CmdUtils::ProcessCommand(cmd);
  ErrorUtils::PMClearGlobalErrorCode();
  return err;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class K2Hierarchy : public testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from a fresh session, because documents left open by another would change
    // the counts.
    OzResetSession();
    ErrorUtils::PMClearGlobalErrorCode();
    ASSERT_TRUE(fScratch.ok());
    fDir = fScratch.path();
  }
  // Closes the documents while their folder still exists.
  void TearDown() override { OzResetSession(); }
  oztest::ScratchFolder fScratch{"k2files"};  // removed after TearDown
  std::string fDir;
};

TEST_F(K2Hierarchy, AnItemNeverMovesUnderItselfOrItsDescendant) {
  IDataBase* db = NewDoc();
  UID a = NewFrame(db, PMRect(0, 0, 10, 10)), b = NewFrame(db, PMRect(20, 0, 30, 10));
  InterfacePtr<ICommand> group(CmdUtils::CreateCommand(kGroupCmdBoss));
  group->SetItemList(UIDList(db, a));
  ASSERT_EQ(CmdUtils::ProcessCommand(group), kSuccess);
  UID g = group->GetItemList()->First();
  // Moving an item under itself and under its own child would both cut it off from the spread in a
  // loop. The parent read below shows that the refused moves changed nothing.
  EXPECT_NE(Move(db, g, g), kSuccess);
  EXPECT_NE(Move(db, g, a), kSuccess);  // its own child
  EXPECT_EQ(Get<IHierarchy>(db, g)->GetParentUID(), SpreadLayer(db));
  EXPECT_EQ(Move(db, b, g), kSuccess);  // an ordinary move
  EXPECT_EQ(LayoutUtils::GetDescendants(db, g), (std::vector<UID>{a, b}));
  EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(db));

  // A loop made behind the commands' back: walks end, the saved file is damaged.
  Get<IHierarchy>(db, a)->AddChild(g, -1);
  // A loop needs both links: a lists g as its child, and g names a as its parent.
  Get<IHierarchy>(db, g)->SetParentUID(a);
  // The descendants are still a and b. The walk meets g again beneath a, but neither counts it nor
  // goes round once more.
  EXPECT_EQ(LayoutUtils::GetDescendants(db, g).size(), 2u);
  EXPECT_FALSE(LayoutUtils::IsHierarchyWhole(db));
  std::string path = fDir + "/loop.id";
  // Saved straight through the database, which writes the loop without objecting. It is the open
  // command that looks at the structure and refuses the file.
  ASSERT_EQ(db->SaveAs(path), kSuccess);
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  EXPECT_NE(CmdUtils::ProcessCommand(open), kSuccess);
  ErrorUtils::PMClearGlobalErrorCode();
}

// Parent chains that loop, shorter and longer than what the look-ups keep of a chain in place.
TEST_F(K2Hierarchy, LookUpsUpAParentChainEndOnALoopOfAnyLength) {
  for (int length : {2, 16, 17, 40}) {
    IDataBase* db = NewDoc();
    std::vector<UID> ring;
    for (int i = 0; i < length; i++) ring.push_back(NewFrame(db, PMRect(0, 0, 10, 10)));
    // Made behind the commands' back: each frame the parent of the one before, the last the first's.
    for (int i = 0; i < length; i++) {
      // With length 2, frame 0 gets frame 1 as parent and frame 1 gets frame 0. Child and parent
      // links are both set, so the two directions agree around the ring.
      UID parent = ring[size_t((i + 1) % length)];
      Get<IHierarchy>(db, ring[size_t(i)])->SetParentUID(parent);
      Get<IHierarchy>(db, parent)->AddChild(ring[size_t(i)], -1);
    }
    EXPECT_FALSE(LayoutUtils::IsHierarchyWhole(db)) << length;
    // The chain never reaches a spread layer, so the search has to stop by itself and answer with
    // the invalid UID.
    EXPECT_EQ(LayoutUtils::GetSpreadLayerUID(db, ring[0]), kInvalidUID) << length;
    // The last frame is the furthest ancestor of the first, 39 steps up when the length is 40, so
    // the look-up may not give up early on a long chain.
    EXPECT_TRUE(LayoutUtils::IsSelfOrAncestor(db, ring.back(), ring[0])) << length;
    // The layer still lists the frames as children, but their parent links no longer lead to it,
    // and this look-up goes by parent links.
    EXPECT_FALSE(LayoutUtils::IsSelfOrAncestor(db, SpreadLayer(db), ring[0])) << length;
    OzResetSession();
  }
}

TEST_F(K2Hierarchy, AGroupHoldsEachItemOnceAndTheCheckRefusesAChildListedTwice) {
  IDataBase* db = NewDoc();
  UID a = NewFrame(db, PMRect(0, 0, 10, 10)), b = NewFrame(db, PMRect(20, 0, 30, 10));
  UID layer = SpreadLayer(db);
  std::vector<UID> before = Get<IHierarchy>(db, layer)->GetChildren();
  // The second list has the repeated item apart from its twin, which a comparison of neighbours
  // alone would miss.
  for (std::vector<UID> items : {std::vector<UID>{a, a}, std::vector<UID>{a, b, a}}) {
    InterfacePtr<ICommand> group(CmdUtils::CreateCommand(kGroupCmdBoss));
    UIDList list(db);
    for (UID u : items) list.Append(u);
    group->SetItemList(list);
    EXPECT_NE(CmdUtils::ProcessCommand(group), kSuccess) << items.size();
    ErrorUtils::PMClearGlobalErrorCode();
    // The refusal is complete: the layer's children keep their order, and a keeps its parent.
    EXPECT_EQ(Get<IHierarchy>(db, layer)->GetChildren(), before);
    EXPECT_EQ(Get<IHierarchy>(db, a)->GetParentUID(), layer);
  }
  EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(db));
  // Made behind the commands' back: one child listed twice by its parent.
  Get<IHierarchy>(db, layer)->AddChild(a, -1);
  EXPECT_FALSE(LayoutUtils::IsHierarchyWhole(db));
}

TEST_F(K2Hierarchy, DamagedOrForeignFilesOpenNothingAndStayAsTheyWere) {
  IDataBase* db = NewDoc();
  NewFrame(db, PMRect(0, 0, 100, 100));
  std::string good = fDir + "/good.id";
  ASSERT_EQ(DocumentSaveAs(db, good), kSuccess);
  std::string whole = Bytes(good);
  UID spread = Get<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  UID ws = Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace().GetUID();
  // Each case damages a fresh copy in one of two ways. An empty sql runs no statement, and a
  // truncateTo of 0 keeps the whole file.
  struct Case {
    const char* name;
    std::string sql;     // run on a copy of the good file
    size_t truncateTo;   // or cut the copy to this many bytes
  } cases[] = {
      {"truncated half", "", whole.size() / 2},
      {"truncated to a header", "", 100},
      {"no workspace", "DELETE FROM objects WHERE uid = " + std::to_string(ws.Get()), 0},
      {"missing spread", "DELETE FROM objects WHERE uid = " + std::to_string(spread.Get()), 0},
      {"root of another class", "UPDATE objects SET class = 1 WHERE uid = " + std::to_string(db->GetRootUID().Get()), 0},
      {"spread of an unknown class", "UPDATE objects SET class = 7 WHERE uid = " + std::to_string(spread.Get()), 0},
      {"no format", "DELETE FROM db_info", 0},
  };
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app->QueryDocumentList());
  // The good document stays open throughout, so the count is compared with this number and not
  // with zero.
  int32 open = docs->GetDocCount();
  for (auto& c : cases) {
    std::string path = fDir + "/bad.id";
    {
      // The inner scope closes the stream, so all bytes are in the file before SQLite opens it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << (c.truncateTo ? whole.substr(0, c.truncateTo) : whole);
    }
    if (!c.sql.empty()) {
      sqlite3* s = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(s, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
      sqlite3_close(s);
    }
    // Taken after the damage is done. The refused open must leave exactly these bytes, with no
    // repair and no other write.
    std::string before = Bytes(path);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOpenDocCmdBoss));
    InterfacePtr<IStringData>(cmd, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
    EXPECT_NE(CmdUtils::ProcessCommand(cmd), kSuccess) << c.name;
    ErrorUtils::PMClearGlobalErrorCode();
    EXPECT_EQ(docs->GetDocCount(), open) << c.name;
    EXPECT_EQ(Bytes(path), before) << c.name;
  }
}

TEST(K2Matrix, ConcatInvertAndDecompose) {
  // The product applies its factors from left to right: scale first, translation last. The nested
  // calls below do the same one at a time, with the scale innermost.
  PMMatrix m = PMMatrix::Scale(2, 3) * PMMatrix::Skew(20) * PMMatrix::Rotation(30) * PMMatrix::Translation(5, -7);
  PMPoint p(3, 4);
  PMPoint step = PMMatrix::Translation(5, -7).Transform(
      PMMatrix::Rotation(30).Transform(PMMatrix::Skew(20).Transform(PMMatrix::Scale(2, 3).Transform(p))));
  EXPECT_NEAR(m.Transform(p).x, step.x, 1e-9);
  EXPECT_NEAR(m.Transform(p).y, step.y, 1e-9);
  PMReal sx, sy, skew, rot;
  PMPoint t;
  ASSERT_TRUE(m.Decompose(&sx, &sy, &skew, &rot, &t));
  EXPECT_NEAR(sx, 2, 1e-9);
  EXPECT_NEAR(sy, 3, 1e-9);
  EXPECT_NEAR(skew, 20, 1e-9);
  EXPECT_NEAR(rot, 30, 1e-9);
  // The translation is applied last, so its offsets come through without being scaled or turned.
  EXPECT_EQ(t, PMPoint(5, -7));
  PMMatrix inv = m;
  ASSERT_TRUE(inv.Invert());
  PMPoint back = inv.Transform(m.Transform(p));
  EXPECT_NEAR(back.x, 3, 1e-9);
  EXPECT_NEAR(back.y, 4, 1e-9);
  // An x scale of 0 flattens the plane onto a line. The determinant is 0, so there is neither an
  // inverse nor a way to split the matrix into its parts.
  PMMatrix flat = PMMatrix::Scale(0, 1);
  EXPECT_FALSE(flat.Invert());
  EXPECT_EQ(flat, PMMatrix::Scale(0, 1));  // unchanged
  EXPECT_FALSE(flat.Decompose(&sx, &sy, &skew, &rot, &t));
  ASSERT_TRUE(PMMatrix::Scale(1, -1).Decompose(&sx, &sy, &skew, &rot, &t));  // a mirror
  EXPECT_NEAR(sy, -1, 1e-12);
}

TEST_F(K2Hierarchy, ASequenceByScopeEndsOrAborts) {
  IDataBase* db = NewDoc();
  OzClearUndoHistory();
  UID made;
  {
    PMString name("Two Frames");
    // There is no explicit end: the sequence closes when seq leaves its scope, and both frames
    // become one undo step under the given name.
    CmdUtils::SequenceContext seq(&name);
    NewFrame(db, PMRect(0, 0, 10, 10));
    made = NewFrame(db, PMRect(0, 0, 20, 20));
  }
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "Two Frames");
  {
    CmdUtils::SequenceContext seq;
    UID gone = NewFrame(db, PMRect(0, 0, 30, 30));
    EXPECT_TRUE(db->IsValidUID(gone));
    // With the state set to failure, the end of the scope aborts the sequence instead of ending
    // it, and the frame made inside it goes.
    seq.SetState(kFailure);
    made = gone;
  }
  EXPECT_FALSE(db->IsValidUID(made));
  // The aborted sequence adds no step, and the one recorded before it stays.
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), 0);
}

}  // namespace
