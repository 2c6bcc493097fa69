// Small look-ups the plug-in's parts share.
#pragma once
#include "indesign/IDataBase.h"
#include "indesign/IDocument.h"

namespace strandex {

// The workspace of the document whose database db is; the null UIDRef without one.
inline UIDRef DocWorkspace(IDataBase* db) {
  InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : kInvalidUID, IDocument::kDefaultIID);
  return doc ? doc->GetDocWorkSpace() : UIDRef();
}

// Registers the override command (its own file: it joins frames through the utilities).
void RegisterOverrideMasterFrameCmd(PluginID owner);

}  // namespace strandex
