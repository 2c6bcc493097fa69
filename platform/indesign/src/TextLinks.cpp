// Frames linked into one story, story locks, and the requests to recompose a frame list.
#include <map>
#include <vector>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IApplication.h"
#include "indesign/IDocument.h"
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

using k2::Fail;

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

// What each frame showed when it was last composed, by document and frame.
struct Shown {
  int32 start = -1, span = -1;
};
std::map<IDataBase*, std::map<UID, Shown>>& ShownRanges() {
  static auto* m = new std::map<IDataBase*, std::map<UID, Shown>>;
  return *m;
}

// Announces the frames of the list whose range changed since they were last composed.
int32 AnnounceComposed(IDataBase* db, UID frameList) {
  InterfacePtr<ISubject> doc(db, db->GetRootUID(), ISubject::kDefaultIID);
  if (!doc) return 0;
  int32 told = 0;
  auto& shown = ShownRanges()[db];
  for (const auto& r : k2::ComposedSinceAnnounced(db, frameList)) {
    Shown& was = shown[r.frame];
    if (was.start == r.start && was.span == r.span) continue;
    was.start = r.start;
    was.span = r.span;
    InterfacePtr<ISubject> frame(db, r.frame, ISubject::kDefaultIID);
    // Not part of the step: undo leaves composition to the next compose.
    k2::SkipNextAnnouncement();
    doc->ModelChange(kTextFrameComposedMessage, IFrameList::kDefaultIID, nullptr, frame.get());
    told++;
  }
  return told;
}

void RecordAndRecompose(const OzRecomposeRequest& r) {
  Requests().push_back(r);
  if (r.db && r.frameList.IsValid()) {
    TextComposer::Recompose(r.db, r.frameList, ComposeThrough(r.db, r.frameList, r.frame, r.index));
    AnnounceComposed(r.db, r.frameList);
  }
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
    // The document hears it too, naming the frame list.
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<ISubject> doc(db, db->GetRootUID(), ISubject::kDefaultIID);
    if (doc) doc->ModelChange(kTextLinkChangedMessage, IFrameList::kDefaultIID, static_cast<ICommand*>(this), subject.get());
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

int32 OzComposeDocuments() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app ? app->QueryDocumentList() : nullptr);
  int32 told = 0;
  for (int32 i = 0; docs && i < docs->GetDocCount(); i++) {
    IDataBase* db = docs->GetNthDoc(i)->GetDocumentDataBase();
    for (UID u : db->GetUIDs())
      // Text composition follows the text at every call; what changed is announced.
      if (db->GetClass(u) == kFrameListBoss && !db->IsRetired(u)) told += AnnounceComposed(db, u);
  }
  return told;
}

void k2::ForgetComposition(IDataBase* db) {
  ShownRanges().erase(db);
  k2::ForgetComposedLists(db);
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
  // A frame's composition is announced naming its subject.
  M::RegisterAddIn(kMultiColumnItemBoss, {{ISubject::kDefaultIID, kCSubjectImpl}}, PluginID());
}
