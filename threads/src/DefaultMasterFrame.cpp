// The default master text frame: a new document whose preferences ask for it gets, on each
// master page, a text frame that fills the page's margins, has its columns and belongs to the
// document's default thread (DocThreadObserver.h).
#include "DocThreadObserver.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/ITextFrame.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

namespace {
// Without margins of its own a page's frame keeps this far from its edges.
constexpr PMReal kDefaultInset = 36;
}  // namespace

void DocThreadObserver::PopulateMasterSpreads(const UIDList& masterSpreads) const {
  IDataBase* db = masterSpreads.GetDataBase();
  InterfacePtr<ILayerList> layers(db, db ? db->GetRootUID() : kInvalidUID, ILayerList::kDefaultIID);
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (!layers || !manager) return;
  UID layer = layers->GetActiveLayerUID();
  UID thread = manager->GetDefaultAutoTextThreadUID();
  if (!thread.IsValid()) return;
  for (UID spreadUID : masterSpreads.UIDs()) {
    InterfacePtr<ISpread> spread(db, spreadUID, ISpread::kDefaultIID);
    for (int32 i = spread ? spread->GetNumPages() - 1 : -1; i >= 0; i--) {
      UIDRef page(db, spread->GetNthPageUID(i));
      if (TextThreadUtils::MasterPageContainsAutoThreadItem(page, thread)) continue;
      UIDRef frame;
      if (!CreateDefaultTextFrame(page, spread->QueryLayerUID(layer), &frame)) continue;
      TextThreadUtils::ApplyTextThreadUIDToSplineItem(frame, thread);
      // The first page's frame is the master's text frame, as the host's own would have been.
      InterfacePtr<IMasterSpread> master(db, spreadUID, IMasterSpread::kDefaultIID);
      if (i == 0 && master && !master->GetPrimaryTextFrameUID().IsValid()) master->SetPrimaryTextFrameUID(frame.GetUID());
    }
  }
}

bool DocThreadObserver::CreateDefaultTextFrame(const UIDRef& page, UID layer, UIDRef* frame) const {
  IDataBase* db = page.GetDataBase();
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateMultiColumnItemCmdBoss));
  InterfacePtr<ICreateMultiColumnItemCmdData> data(cmd, ICreateMultiColumnItemCmdData::kDefaultIID);
  InterfacePtr<IGeometry> geometry(page, IGeometry::kDefaultIID);
  if (!cmd || !data || !geometry) return false;

  InterfacePtr<IColumns> columns(page, IColumns::kDefaultIID);
  int32 count = columns ? columns->GetNumberOfColumns() : 1;
  PMReal gutter = columns ? columns->GetGutter() : PMReal(12);
  data->SetColumns(count, gutter, 0);

  // The document's first-baseline options, with vertical justification at the top.
  InterfacePtr<IDocument> doc(QueryThisDocument());
  InterfacePtr<ITextOptions> options(doc ? doc->GetDocWorkSpace() : UIDRef(), ITextOptions::kDefaultIID);
  if (options)
    data->SetTextOptions(options->GetFirstBaselineMetric(), options->GetMinFirstBaselineOffset(),
                         ITextFrameOptions::kVJTop);

  // The page's bounds in its spread.
  PMRect b = geometry->GetStrokeBoundingBox();
  PMMatrix m = geometry->GetInnerToParentMatrix();
  PMPoint lt = m.Transform(PMPoint(b.left, b.top)), rb = m.Transform(PMPoint(b.right, b.bottom));
  PMRect r(std::min(lt.x, rb.x), std::min(lt.y, rb.y), std::max(lt.x, rb.x), std::max(lt.y, rb.y));
  InterfacePtr<IMargins> margins(page, IMargins::kDefaultIID);
  if (margins && margins->HasMargins()) {
    PMReal l = 0, t = 0, rt = 0, bt = 0;
    margins->GetMargins(&l, &t, &rt, &bt);
    r = PMRect(r.left + l, r.top + t, r.right - rt, r.bottom - bt);
  } else {
    r = PMRect(r.left + kDefaultInset, r.top + kDefaultInset, r.right - kDefaultInset, r.bottom - kDefaultInset);
  }
  data->Set(db, kSplineItemClass, 1, PMPoint(r.left, r.top), PMPoint(r.right, r.bottom));
  data->SetParent(layer);
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) return false;
  if (frame) *frame = cmd->GetItemList()->GetRef(0);
  return true;
}

}  // namespace strandex
