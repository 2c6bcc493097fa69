// The stored descriptor reference and the documents' data-set names, kept by the catalog
// plug-in's document data (session workspace and document workspaces) and changed only
// through its undoable commands.
#include "engine/tbxdd_doc.h"

#include "catalog/IDDTupleData.h"
#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxmsg.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "mac/MacErrors.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"

namespace {

// The front document's workspace data-set name; null without a front document or the plug-in.
IStringData* QueryFrontDocSetName(OzRef<OzDocument>* docOut) {
  docOut->reset(OzApplication::QueryCurDoc());
  if (!*docOut) return nullptr;
  IDataBase* db = (*docOut)->GetDataBase();
  InterfacePtr<IDocument> doc(db, db->GetRootUID(), IDocument::kDefaultIID);
  if (!doc) return nullptr;
  UIDRef ws = doc->GetDocWorkSpace();
  return static_cast<IStringData*>(db->Instantiate(ws.GetUID(), IID_IDDSETNAME));
}

}  // namespace

void tbxdd_freezetuple(void*, const tbxdd_tuple* tuple, ozlog_state* log) {
  if (!tuple) return;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
  InterfacePtr<IDDTupleData> data(cmd, IID_IDDTUPLEDATA);
  bool ok = false;
  if (cmd && data) {
    data->Set(tuple->folder ? *tuple->folder : OzFile(), tuple->name, tuple->mapname);
    // The failure is reported here; the host shows no alert of its own.
    ok = OzProcessCommand(cmd) == kSuccess;
  }
  if (!ok) ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgDescriptorNotKept, "ud", tuple->name, int32_t(memFullErr));
}

SInt16 tbxdd_thawtuple(tbxdd_tuple** out, void*) {
  if (out) *out = nullptr;
  InterfacePtr<IDDTupleData> stored(static_cast<IDDTupleData*>(QuerySessionPreferences(IID_IDDTUPLEDATA)));
  if (!stored || !out || stored->GrabDDSet().GetName().length == 0) return fnfErr;
  OzFile folder(stored->GrabDDSet());
  UniChar name[256];
  ucscpy(name, 256, stored->GrabDDName());
  Str63 map;
  pstrcpyn(map, stored->GrabDDMapName(), 64);
  return tbxdd_createtuple(out, folder, name, nullptr, map, 0, nullptr);
}

void tbxdd_getdocset(UniChar* name) {
  if (!name) return;
  name[0] = 0;
  OzRef<OzDocument> doc;
  InterfacePtr<IStringData> setName(QueryFrontDocSetName(&doc));
  if (setName) PM2UniStringCopy(name, 256, setName->GetString());
}

void tbxdd_setdocset(const tbxdd_tuple* tuple) {
  if (!tuple) return;
  OzRef<OzDocument> doc(OzApplication::QueryCurDoc());
  if (!doc) return;
  UniChar setname[256];
  tbxdd_getsetname(setname, tuple);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
  InterfacePtr<IStringData> data(cmd, IStringData::kDefaultIID);
  if (cmd && data) {
    data->Set(PMString(setname, ucslen(setname)));
    cmd->SetItemList(UIDList(doc->GetDocUIDRef()));
    OzProcessCommand(cmd);
  }
}
