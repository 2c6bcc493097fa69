// Test support for the catalog plug-in: the plug-in registered in the test's own process
// over a fresh host session, a scratch folder that removes itself, documents with frames,
// and link records from text.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CatalogInternal.h"
#include "catalog/TabulonID.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oztest/Document.h"
#include "oztest/MacStrings.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"

namespace cattest {

using oztest::ScratchFolder;

// The plug-in's classes registered as its module would register them, over a new session.
class CatalogHost : public oztest::PlugInSessionTest {
 protected:
  CatalogHost() : PlugInSessionTest(tabulon::RegisterAll, kTabulonPluginID) {}

  // A letter-size one-page document made as the layers make one.
  static OzRef<OzDocument> NewLayersDoc() { return oztest::NewLetterDocument("T", {.columnsFlag = true}); }

  // A one-page document with `frames` graphic frames on its first page.
  IDataBase* NewDocWithFrames(int32 frames, std::vector<UID>* uids) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    data->GetParams().pageCount = 1;
    data->GetParams().pagesPerSpread = 1;
    data->GetParams().masterTextFrame = false;
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) return nullptr;
    IDataBase* db = data->GetNewDocument().GetDataBase();
    UID spread = Get<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
    UID layer = Get<IHierarchy>(db, spread)->GetChildUID(0);
    for (int32 i = 0; i < frames; i++) {
      InterfacePtr<ICommand> nf(CmdUtils::CreateCommand(kNewFrameCmdBoss));
      nf->SetItemList(UIDList(db, layer));
      InterfacePtr<INewFrameCmdData>(nf, INewFrameCmdData::kDefaultIID)->GetParams().bounds =
          PMRect(10.0 * i, 0, 10.0 * i + 5, 5);
      if (CmdUtils::ProcessCommand(nf) != kSuccess) return nullptr;
      uids->push_back(nf->GetItemList()->First());
    }
    LayoutUIUtils::OpenLayoutWindow(db);  // the front document
    OzClearUndoHistory();
    db->SetModified(false);
    return db;
  }

};

// The catalog session with one new document, mDoc (its database mDB), given back after the test.
class CatalogDocument : public CatalogHost {
 protected:
  void SetUp() override {
    CatalogHost::SetUp();
    if (HasFatalFailure()) return;
    mDoc = NewLayersDoc();
    ASSERT_TRUE(mDoc);
    mDB = mDoc->GetDataBase();
  }
  void TearDown() override {
    mDoc.reset();
    CatalogHost::TearDown();
  }
  OzRef<OzDocument> mDoc;
  IDataBase* mDB = nullptr;
};

inline void SetP(unsigned char* p, const std::string& s, size_t cap) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, s.data(), n);
}
using oztest::P;
inline void SetU(UniChar* u, const std::u16string& s, size_t cap) {
  size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
  std::memcpy(u, s.data(), n * 2);
  u[n] = 0;
}
inline std::u16string U(const UniChar* u) {
  std::u16string s;
  while (*u) s.push_back(char16_t(*u++));
  return s;
}

// A link record: set name, key, field, price style, sub-field, key type, placement, flags.
inline tbx_keyfield Link(const std::u16string& set, const std::string& key, const std::string& field,
                         const std::string& price = "", int32_t sub = 0, int16_t keytype = 0,
                         int16_t placement = 0, UInt8 flags = 0) {
  tbx_keyfield k;
  std::memset(&k, 0, sizeof k);
  SetU(k.setname, set, 256);
  SetP(k.key, key, 256);
  SetP(k.field, field, 64);
  SetP(k.pricestyle, price, 64);
  k.subfield = sub;
  k.keytype = keytype;
  k.placement = placement;
  k.flags = flags;
  return k;
}

inline bool SameLink(const tbx_keyfield& a, const tbx_keyfield& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace cattest
