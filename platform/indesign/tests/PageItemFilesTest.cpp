// Page items in document files: what is saved reopens the same, damaged items are left out
// with a message, and the page-item commands undo and redo.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "indesign/CAlert.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/IScrapItem.h"
#include "indesign/IScript.h"
#include "indesign/ISpread.h"
#include "indesign/ISwatchList.h"
#include "indesign/ITransform.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Frames.h"

namespace {

// These must match the impl column of the saved file: an UPDATE that matches no row still ends in
// SQLITE_DONE, so a wrong number would leave the file undamaged without Sql noticing.
constexpr uint32 kHierarchyImpl = 0x1F150, kGeometryImpl = 0x1F151;  // their stream rows

// Gives each test a fresh session holding one new document. fDB is that document's database and
// fLayer the first child of its first spread, under which the helpers place their frames.
class K2PageItemFiles : public testing::Test {
 protected:
  // Session, command failure, error code and recorded alerts are reset first, so that nothing left
  // by an earlier test can reach this one.
  void SetUp() override {
    OzResetSession();
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    OzClearRecordedAlerts();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    // The new document can be fetched from the command's data only after the command has been
    // processed.
    fDB = data->GetNewDocument().GetDataBase();
    UID spread = Get<ISpreadList>(fDB, fDB->GetRootUID())->GetNthSpreadUID(0);
    fLayer = Get<IHierarchy>(fDB, spread)->GetChildUID(0);
  }
  void TearDown() override { OzResetSession(); }
  UID Frame(PMRect r, bool text) { return oztest::NewFrame(fDB, fLayer, r, text); }
  UID Group(const UIDList& items) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kGroupCmdBoss));
    cmd->SetItemList(items);
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    // The item list is input before processing and output afterwards: its first entry is then
    // taken as the new group.
    return cmd->GetItemList()->First();
  }
  ErrorCode Transform(UID item, PMMatrix m) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTransformCmdBoss));
    cmd->SetItemList(UIDList(fDB, item));
    InterfacePtr<ITransformCmdData>(cmd, ITransformCmdData::kDefaultIID)
        ->SetTransformData(kPasteboardCoordinates, PMPoint(0, 0), 2, m);
    return CmdUtils::ProcessCommand(cmd);
  }
  // A document with every kind of page-item data: frames, a group, a turned frame, a copy,
  // labels, a swatch and a stroke style.
  void Furnish() {
    // The ASSERT macros require a function returning void, so the items that later tests need are
    // handed over in fText and fGroup.
    fText = Frame(PMRect(0, 0, 100, 50), true);
    UID a = Frame(PMRect(0, 60, 40, 100), false), b = Frame(PMRect(50, 60, 90, 100), false);
    UIDList both(fDB, a);
    both.Append(b);
    fGroup = Group(both);
    ASSERT_EQ(Transform(fText, PMMatrix::Rotation(30)), kSuccess);
    // The copy is made after the rotation, so the document holds two turned frames and the
    // duplicate has a matrix other than the plain one to carry over.
    InterfacePtr<IScrapItem> scrap(fDB, fText, IID_ISCRAPITEM);
    InterfacePtr<ICommand> dup(scrap->GetDuplicateCmd(fDB, fLayer));
    ASSERT_EQ(CmdUtils::ProcessCommand(dup), kSuccess);
    // Frame a is already inside the group here, so the label sits on a nested item rather than on
    // a direct child of the layer.
    ASSERT_EQ(IScriptUtils::SetProperties(IScriptUtils::GetEngineContext(kScriptingClient),
                                          InterfacePtr<IScript>(fDB, a, IID_ISCRIPT),
                                          {{PMString("Label"), PMString("sku")}}),
              kSuccess);
    PMReal c[4] = {0, 90, 85, 0};
    ASSERT_TRUE(SwatchUtils::CreateProcessSwatch(fDB, PMString("Brand red"), 0, c).IsValid());
    ASSERT_TRUE(StrokeUtils::CreateStrokeStyle(fDB, PMString("Wavy")).IsValid());
  }
  // Returns the database of the opened document, taken from the command's item list, or null if
  // opening fails. On failure the global error code is cleared so that it does not stay set for
  // later commands.
  IDataBase* Open(const std::string& path) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOpenDocCmdBoss));
    InterfacePtr<IStringData>(cmd, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
      ErrorUtils::PMClearGlobalErrorCode();
      return nullptr;
    }
    return cmd->GetItemList()->GetDataBase();
  }
  // Changes a saved file behind the application's back by running one SQL statement on it. A
  // non-empty blob is bound to the first question mark; a statement without parameters passes
  // none.
  static void Sql(const std::string& path, const std::string& sql, const std::vector<uint8_t>& blob = {}) {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &s), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    if (!blob.empty()) sqlite3_bind_blob(st, 1, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sql;
    // The statement must be finalized first, because sqlite3_close refuses to close a connection
    // that still has one open.
    sqlite3_finalize(st);
    sqlite3_close(s);
  }
  IDataBase* fDB = nullptr;
  // fLayer is set for every test, fText and fGroup only once Furnish has run.
  UID fLayer, fText, fGroup;
};

// Big-endian stream words, as the document's streams hold them.
void Word(std::vector<uint8_t>& out, uint32 v) {
  // Takes the highest byte first: 100000, which is 0x000186A0, goes out as 00 01 86 A0.
  for (int i = 3; i >= 0; i--) out.push_back(uint8_t(v >> (8 * i)));
}
void Real(std::vector<uint8_t>& out, double d) {
  uint64_t bits;
  // Copies the bit pattern rather than converting the value, so a NaN survives. 1.0 becomes the
  // words 3FF00000 and 00000000.
  std::memcpy(&bits, &d, 8);
  Word(out, uint32(bits >> 32));
  Word(out, uint32(bits));
}

TEST_F(K2PageItemFiles, ItemsReopenAsTheyWereSaved) {
  Furnish();
  oztest::ScratchFolder dir("items");
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(DocumentSaveAs(fDB, dir.path() + "/a.idsub"), kSuccess);
  IDataBase* again = Open(dir.path() + "/a.idsub");
  ASSERT_TRUE(again);
  // Equal UID lists come first, since the loop then looks up the same UIDs in both databases; the
  // original document is still open for the comparison.
  EXPECT_EQ(again->GetUIDs(), fDB->GetUIDs());
  for (UID u : fDB->GetUIDs()) EXPECT_EQ(again->CaptureState(u), fDB->CaptureState(u)) << "object " << u.Get();
  EXPECT_TRUE(OzRecordedAlerts().empty());
}

TEST_F(K2PageItemFiles, DamagedItemsAreLeftOutWithAMessage) {
  Furnish();
  UID keep = Frame(PMRect(200, 200, 300, 300), false);
  UID victim = Frame(PMRect(300, 300, 400, 400), true);
  oztest::ScratchFolder dir("damaged");
  ASSERT_TRUE(dir.ok());
  std::string good = dir.path() + "/good.idsub";
  ASSERT_EQ(DocumentSaveAs(fDB, good), kSuccess);
  auto geometryRow = "UPDATE data SET bytes = ? WHERE uid = " + std::to_string(victim.Get()) +
                     " AND impl = " + std::to_string(kGeometryImpl);
  // The cut blob is three bytes, less than a single word. The nan blob is ten reals, 80 bytes, in
  // which only the sixth is not a number.
  std::vector<uint8_t> nan, cut{0, 0, 0}, overlong;
  for (int i = 0; i < 10; i++) Real(nan, i == 5 ? std::nan("") : 1.0);
  // The layer's item list claims far more items than it holds.
  Word(overlong, Get<IHierarchy>(fDB, fLayer)->GetParentUID().Get());
  // The stream is parent, count, then items. Here it is 12 bytes long, while a count of 100000
  // would need 400000 bytes for the items alone.
  Word(overlong, 100000);
  Word(overlong, keep.Get());
  struct Case {
    const char* name;
    std::string sql;
    std::vector<uint8_t> blob;
    // Whether the layer still lists victim after opening. It is false for the overlong list too,
    // although victim's own data is intact, because the rewritten list names only keep. Deleting
    // the group's object leaves victim alone, hence true.
    bool victimStays;
  } cases[] = {
      {"geometry cut short", geometryRow, cut, false},
      {"geometry not finite", geometryRow, nan, false},
      {"item list longer than its stream",
       "UPDATE data SET bytes = ? WHERE uid = " + std::to_string(fLayer.Get()) + " AND impl = " +
           std::to_string(kHierarchyImpl),
       overlong, false},
      {"item list naming a missing item",
       "DELETE FROM objects WHERE uid = " + std::to_string(fGroup.Get()), {}, true},
  };
  for (auto& c : cases) {
    std::string path = dir.path() + "/bad.idsub";
    // Saves again from the undamaged document in memory, so each case starts from a whole file and
    // damage does not add up.
    ASSERT_EQ(DocumentSaveAs(fDB, path), kSuccess);
    Sql(path, c.sql, c.blob);
    // Cleared just before opening, so the count of one below covers this open alone. However many
    // items are dropped, a single message is expected.
    OzClearRecordedAlerts();
    IDataBase* db = Open(path);
    ASSERT_TRUE(db) << c.name;
    ASSERT_EQ(OzRecordedAlerts().size(), 1u) << c.name;
    EXPECT_NE(OzRecordedAlerts()[0].text.find("could not be read and were left out"), std::string::npos) << c.name;
    // UIDs of the original document are valid keys here because saving and reopening keeps them.
    auto layer = Get<IHierarchy>(db, fLayer);
    EXPECT_EQ(layer->GetChildIndex(victim) >= 0, c.victimStays) << c.name;
    EXPECT_GE(layer->GetChildIndex(keep), 0) << c.name;
    EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(db)) << c.name;
    // Walks what remains under the layer. The bounds are not compared with anything: the call is
    // there to make the geometry and the parent chain of each item be used.
    for (UID u : LayoutUtils::GetDescendants(db, fLayer)) {
      EXPECT_TRUE(db->IsValidUID(u)) << c.name;
      LayoutUtils::GetBoundsInSpread(db, u);
    }
    // The damaged document is closed before the next case saves to the same path.
    InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
    close->SetItemList(UIDList(db, db->GetRootUID()));
    ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  }
}

TEST_F(K2PageItemFiles, EveryPageItemCommandUndoesAndRedoes) {
  Furnish();
  UID frame = Frame(PMRect(0, 0, 10, 10), false);
  struct Case {
    const char* name;
    // Called later, in table order, on one shared document. Since a case ends redone, the next one
    // starts from its result: fText is gone after "delete", and "delete swatch" relies on Brand
    // red from Furnish still being there.
    std::function<ErrorCode()> run;
  } cases[] = {
      {"set bounding box",
       [&] {
         InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetBoundingBoxCmdBoss));
         cmd->SetItemList(UIDList(fDB, frame));
         InterfacePtr<ISetBoundingBoxCmdData>(cmd, ISetBoundingBoxCmdData::kDefaultIID)
             ->SetBoundingBoxData(PMRect(5, 5, 50, 70), kPasteboardCoordinates, 1);
         return CmdUtils::ProcessCommand(cmd);
       }},
      {"transform", [&] { return Transform(frame, PMMatrix::Scale(2, 3)); }},
      {"duplicate",
       [&] {
         InterfacePtr<IScrapItem> scrap(fDB, fGroup, IID_ISCRAPITEM);
         InterfacePtr<ICommand> cmd(scrap->GetDuplicateCmd(fDB, fLayer));
         return CmdUtils::ProcessCommand(cmd);
       }},
      {"delete",
       [&] {
         InterfacePtr<IScrapItem> scrap(fDB, fText, IID_ISCRAPITEM);
         InterfacePtr<ICommand> cmd(scrap->GetDeleteCmd());
         return CmdUtils::ProcessCommand(cmd);
       }},
      {"label",
       [&] {
         return IScriptUtils::SetProperties(IScriptUtils::GetEngineContext(kScriptingClient),
                                            InterfacePtr<IScript>(fDB, frame, IID_ISCRIPT),
                                            {{PMString("Label"), PMString("x")}});
       }},
      {"new swatch",
       [&] {
         // The helper returns a UID, not an error code, so validity is turned into one for the
         // common loop.
         return SwatchUtils::CreateTintSwatch(fDB, SwatchUtils::GetBlackSwatchUID(fDB), 0.25).IsValid() ? kSuccess
                                                                                                          : kFailure;
       }},
      {"delete swatch",
       [&] {
         InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteSwatchCmdBoss));
         cmd->SetItemList(UIDList(fDB, SwatchUtils::FindSwatch(fDB, PMString("Brand red"))));
         return CmdUtils::ProcessCommand(cmd);
       }},
      {"new stroke style",
       [&] { return StrokeUtils::CreateStrokeStyle(fDB, PMString("Zigzag")).IsValid() ? kSuccess : kFailure; }},
  };
  // Maps each UID to its captured state, so comparing two snapshots shows objects added or removed
  // as well as objects changed.
  auto snapshot = [&] {
    std::map<UID, IDataBase::ObjectState> all;
    for (UID u : fDB->GetUIDs()) all[u] = fDB->CaptureState(u);
    return all;
  };
  for (auto& c : cases) {
    auto before = snapshot();
    ASSERT_EQ(c.run(), kSuccess) << c.name;
    auto after = snapshot();
    // Without this check a command that did nothing would pass the undo and redo comparisons
    // trivially.
    EXPECT_NE(after, before) << c.name;
    // One undo must take back the whole case, including those that go through a helper rather than
    // a single visible command.
    ASSERT_TRUE(OzUndo()) << c.name;
    EXPECT_EQ(snapshot(), before) << c.name;
    ASSERT_TRUE(OzRedo()) << c.name;
    EXPECT_EQ(snapshot(), after) << c.name;
  }
}

TEST_F(K2PageItemFiles, CommandsRefuseWhatNoItemCanBe) {
  UID frame = Frame(PMRect(0, 0, 10, 10), true);
  double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* name;
    ClassID cls;
    // Runs after the loop has put frame in the item list, so a case may add data to the command
    // or, as the last one does, replace the list.
    std::function<void(ICommand*)> set;
  } cases[] = {
      {"box not finite", kSetBoundingBoxCmdBoss,
       [&](ICommand* c) {
         InterfacePtr<ISetBoundingBoxCmdData>(c, ISetBoundingBoxCmdData::kDefaultIID)
             ->SetBoundingBoxData(PMRect(0, 0, inf, 1), kPasteboardCoordinates, 1);
       }},
      {"box upside down", kSetBoundingBoxCmdBoss,
       [&](ICommand* c) {
         InterfacePtr<ISetBoundingBoxCmdData>(c, ISetBoundingBoxCmdData::kDefaultIID)
             ->SetBoundingBoxData(PMRect(10, 10, 0, 0), kPasteboardCoordinates, 1);
       }},
      {"matrix with NaN", kTransformCmdBoss,
       [&](ICommand* c) {
         InterfacePtr<ITransformCmdData>(c, ITransformCmdData::kDefaultIID)
             ->SetTransformData(kPasteboardCoordinates, PMPoint(), 2, PMMatrix::Scale(nan, 1));
       }},
      {"matrix that flattens", kTransformCmdBoss,
       [&](ICommand* c) {
         // A zero scale in one direction squeezes the item to no width and has no inverse, so it
         // could not be undone by a matrix.
         InterfacePtr<ITransformCmdData>(c, ITransformCmdData::kDefaultIID)
             ->SetTransformData(kPasteboardCoordinates, PMPoint(), 2, PMMatrix::Scale(0, 1));
       }},
      {"duplicate under itself", kDuplicateCmdBoss,
       [&](ICommand* c) { InterfacePtr<IUIDData>(c, IUIDData::kDefaultIID)->Set(fDB, frame); }},
      {"delete a spread layer", kDeleteCmdBoss, [&](ICommand* c) { c->SetItemList(UIDList(fDB, fLayer)); }},
  };
  // The interface is kept across the loop and asked again after each refusal, while box and m hold
  // the values from before the first one.
  auto geo = Get<IGeometry>(fDB, frame);
  PMRect box = geo->GetStrokeBoundingBox();
  PMMatrix m = geo->GetInnerToParentMatrix();
  int32 steps = OzUndoStepCount();
  for (auto& c : cases) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(c.cls));
    cmd->SetItemList(UIDList(fDB, frame));
    c.set(cmd);
    EXPECT_NE(CmdUtils::ProcessCommand(cmd), kSuccess) << c.name;
    // The refusal leaves an error behind; clearing it means the next case has to fail for its own
    // reason.
    ErrorUtils::PMClearGlobalErrorCode();
    EXPECT_EQ(geo->GetStrokeBoundingBox(), box) << c.name;
    EXPECT_EQ(geo->GetInnerToParentMatrix(), m) << c.name;
    // Matters for the last case, the one that aims at the layer itself.
    EXPECT_TRUE(fDB->IsValidUID(fLayer)) << c.name;
  }
  // The count was taken after the frame was made, so equality means that no refused command left
  // an undo step.
  EXPECT_EQ(OzUndoStepCount(), steps);
}

}  // namespace
