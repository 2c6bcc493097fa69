// Page items of document files: a document opened from any stored objects is whole or not
// opened (its hierarchy whole: every child listed once, by the parent it names), and every
// item it keeps answers its geometry, kind, place and label without a crash (damaged items
// are left out when the file is opened).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "DocumentImage.h"
#include "FuzzScratch.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItemIterator.h"
#include "oz/tstring.h"

namespace {

void Visit(OzPageItem& item, int depth) {
  OzRect r;
  item.GetBounds(r);
  item.GetTransformedBounds(r);
  OzPageInfo info;
  item.GetPageInfo(&info);
  tstring label;
  item.AppendScriptingLabel(label);
  (void)(item.IsTextItem() + item.IsImageItem() + item.IsSingleton() + item.IsGrouped() + item.IsMasterPageItem());
  item.GetOwningGroupItem();
  item.LayerID();
  if (!item.IsGroupItem() || depth > 8) return;
  std::unique_ptr<K2ChildItemIterator> members(item.NewGroupMemberIterator());
  for (OzPageItem* m = members->FirstObject(); m; m = members->NextObject()) Visit(*m, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzscratch::PathOf("items.idsub");
  if (!fuzzdoc::WriteInDesignDocument(data, size, path)) return 0;
  OzResetSession();
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  if (CmdUtils::ProcessCommand(open) != kSuccess) {
    ErrorUtils::PMClearGlobalErrorCode();
    return 0;
  }
  IDataBase* db = open->GetItemList()->GetDataBase();
  if (!LayoutUtils::IsHierarchyWhole(db)) std::abort();
  OzRef<OzDocument> doc(OzApplication::QueryDoc(db));
  int32_t spreads = doc->GetDocumentSpreadCount() + doc->GetMasterSpreadCount();
  for (int32_t s = 0; s < spreads; s++) {
    std::unique_ptr<IOzPageItemIterator> items(doc->NewSpreadItemIterator(s));
    for (OzPageItem* item = items->FirstObject(); item; item = items->NextObject()) {
      OzPageItem copy = *item;
      Visit(copy, 0);
      copy.GetOwningGroupItem();
    }
    std::unique_ptr<IOzPageItemIterator> texts(doc->NewSpreadTextItemIterator(s));
    for (OzPageItem* item = texts->FirstObject(); item; item = texts->NextObject()) item->IsSingleton();
  }
  for (int32_t p = 0; p < doc->GetPageCount(); p++) {
    std::unique_ptr<IOzPageItemIterator> texts(doc->NewPageTextItemIterator(p, true));
    for (OzPageItem* item = texts->FirstObject(); item; item = texts->NextObject()) item->GetPageNumber();
  }
  doc.reset();
  OzResetSession();
  return 0;
}
