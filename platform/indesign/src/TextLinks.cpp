// Frames linked into one story, story locks, and the requests to recompose a frame list.
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IItemLockData.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"

namespace {

constexpr ImplementationID kLinkTextFramesCmdImpl{0x1F4C8};
constexpr ImplementationID kSetStoryLockCmdImpl{0x1F4C9};
constexpr ImplementationID kRecomposeCmdImpl{0x1F4CA};
constexpr ImplementationID kItemLockDataImpl{0x1F4CB};
constexpr ImplementationID kFrameListComposerImpl{0x1F4CC};

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

std::vector<OzRecomposeRequest>& Requests() {
  static std::vector<OzRecomposeRequest>* r = new std::vector<OzRecomposeRequest>;
  return *r;
}

// The text index composition must reach for a frame of the list (by UID, else frame n) to be
// up to date; -1 for the last frame or one the list does not hold: the whole list.
int32 ComposeThrough(IDataBase* db, UID list, UID frame, int32 n) {
  auto ranges = TextComposer::Compose(db, list);
  for (size_t i = 0; i < ranges.size(); i++)
    if (frame.IsValid() ? ranges[i].frame == frame : int32(i) == n)
      return i + 1 == ranges.size() ? -1 : ranges[i].start + ranges[i].span;
  return -1;
}

void RecordAndRecompose(const OzRecomposeRequest& r) {
  Requests().push_back(r);
  if (r.db && r.frameList.IsValid())
    TextComposer::Recompose(r.db, r.frameList, ComposeThrough(r.db, r.frameList, r.frame, r.index));
}

// The text frame (multi-column item) of a page item; kInvalidUID for one without text.
UID TextFrameOf(IDataBase* db, UID item) {
  InterfacePtr<IGraphicFrameData> frame(db, item, IGraphicFrameData::kDefaultIID);
  return frame ? frame->GetTextContentUID() : kInvalidUID;
}

// Links the frame after to the frame before: the frame after leaves its frame list and
// joins the other right after the frame before. When that empties its old list, the old
// story's text follows it to the end of the story, and the old list and story are deleted
// (the list lives on while someone still holds it).
class LinkTextFramesCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Link Frames"); }
  void Do() override {
    const UIDList* items = GetItemList();
    IDataBase* db = items->GetDataBase();
    if (!db || items->Length() != 2) return Fail();
    UID before = TextFrameOf(db, (*items)[0]), after = TextFrameOf(db, (*items)[1]);
    InterfacePtr<IMultiColumnTextFrame> beforeFrame(db, before, IMultiColumnTextFrame::kDefaultIID);
    InterfacePtr<IMultiColumnTextFrame> afterFrame(db, after, IMultiColumnTextFrame::kDefaultIID);
    if (!beforeFrame || !afterFrame) return Fail();
    InterfacePtr<IFrameList> to(db, beforeFrame->GetFrameListUID(), IFrameList::kDefaultIID);
    InterfacePtr<IFrameList> from(db, afterFrame->GetFrameListUID(), IFrameList::kDefaultIID);
    // A frame already in the story would make it flow through itself.
    if (!to || !from || to == from) return Fail();
    fList = ::GetUID(to);
    from->RemoveFrame(after);
    to->AddFrame(after, to->GetFrameIndex(before) + 1);
    afterFrame->SetFrameListUID(fList);
    if (from->GetFrameCount() > 0) return;
    InterfacePtr<ITextModel> story(db, to->GetTextModelUID(), ITextModel::kDefaultIID);
    InterfacePtr<ITextModel> old(db, from->GetTextModelUID(), ITextModel::kDefaultIID);
    if (story && old && old->TotalLength() > 1) {
      std::u16string text = old->GetText(0, old->TotalLength() - 1);
      // A story of nothing but its final return takes the text in place of that paragraph.
      if (story->TotalLength() > 1)
        story->Insert(story->TotalLength() - 1, u"\r" + text);
      else
        story->Insert(0, text);
    }
    if (old) db->DeleteUID(::GetUID(old));
    db->DeleteUID(::GetUID(from));
  }
  void DoNotify() override {
    InterfacePtr<ISubject> subject(GetItemList()->GetDataBase(), fList, ISubject::kDefaultIID);
    if (subject) subject->ModelChange(kTextLinkChangedMessage, IFrameList::kDefaultIID, static_cast<ICommand*>(this));
  }

 private:
  UID fList;  // the frame list the frame joined
};

class ItemLockData : public CPMPersist<IItemLockData> {
 public:
  using CPMPersist::CPMPersist;
  bool16 GetLock(LockKind kind) const override { return (fLocks >> (kind & 31)) & 1; }
  void SetLock(LockKind kind, bool16 on) override {
    PreDirty();
    uint32 bit = 1u << (kind & 31);
    fLocks = on ? (fLocks | bit) : (fLocks & ~bit);
  }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferInt32(fLocks); }

 private:
  uint32 fLocks = 0;  // bit k: lock kind k
};

class SetStoryLockCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Lock Story"); }
  void Do() override {
    const UIDList* items = GetItemList();
    InterfacePtr<IBoolData> lock(this, IBoolData::kDefaultIID);
    if (items->Length() < 1 || !lock) return Fail();
    for (int32 i = 0; i < items->Length(); i++) {
      InterfacePtr<IItemLockData> data(items->GetRef(i), IItemLockData::kDefaultIID);
      if (!data) return Fail();
      data->SetLock(IItemLockData::kStoryLock, lock->GetBool());
    }
  }
};

class RecomposeCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    InterfacePtr<IUIDData> frame(this, IUIDData::kDefaultIID);
    if (!frame) return Fail();
    InterfacePtr<IMultiColumnTextFrame> mc(frame->GetRef(), IMultiColumnTextFrame::kDefaultIID);
    RecordAndRecompose(OzRecomposeRequest{frame->GetItemDataBase(), mc ? mc->GetFrameListUID() : kInvalidUID,
                                          frame->GetUID(), -1, int32(GetUndoability())});
  }
};

class FrameListComposer : public CPMUnknown<IFrameListComposer> {
 public:
  using CPMUnknown::CPMUnknown;
  void RecomposeThruNthFrame(int32 n) override {
    RecordAndRecompose(OzRecomposeRequest{GetDataBaseOfBoss(), Boss()->GetUID(), kInvalidUID, n, 0});
  }
};

}  // namespace

std::vector<OzRecomposeRequest> OzTakeRecomposeRequests() {
  std::vector<OzRecomposeRequest> out;
  out.swap(Requests());
  return out;
}

void k2::RegisterTextLinkClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<ItemLockData>(kItemLockDataImpl);
  M::RegisterImpl<FrameListComposer>(kFrameListComposerImpl);
  k2::RegisterCommand<LinkTextFramesCmd>(kLinkTextFramesCmdBoss, kLinkTextFramesCmdImpl);
  k2::RegisterCommand<SetStoryLockCmd>(kSetStoryLockCmdBoss, kSetStoryLockCmdImpl, {{IBoolData::kDefaultIID, kBoolDataImpl}});
  k2::RegisterCommand<RecomposeCmd>(kRecomposeCmdBoss, kRecomposeCmdImpl, {{IUIDData::kDefaultIID, kUIDDataImpl}});
  M::RegisterAddIn(kTextStoryBoss, {{IItemLockData::kDefaultIID, kItemLockDataImpl}}, PluginID());
  M::RegisterAddIn(kFrameListBoss, {{IFrameListComposer::kDefaultIID, kFrameListComposerImpl}}, PluginID());
}
