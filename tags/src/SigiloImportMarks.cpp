// What the import hands to other plug-ins' data by the host's numbers: marks, mark
// references and sub-story names as text attributes of the text-thread plug-in's classes,
// catalog links on text and on items, and masters applied to the insertion point's page, the
// story following its thread onto it.
#include <algorithm>
#include <cstring>

#include "indesign/HostIDs.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "indesign/WideString.h"
#include "oz/OzAlert.h"
#include "oz/OzDocument.h"
#include "tags/SigiloImport.h"
#include "tags/SigiloScanner.h"
#include "tags/SigiloForeignSlots.h"
#include "tags/XClasses.h"

namespace {

// The attribute classes of the text-thread plug-in's range that the import makes; no code
// of this system defines them.
constexpr ClassID kSubStoryNameAttr{0xA6705};
constexpr ClassID kMarkAttr{0xA6706};
constexpr ClassID kMarkReferenceAttr{0xA6707};
// The class says which attribute is created, the interface which of its slots are called;
// ApplyForeign needs the two to belong together, as it casts without a check.
constexpr PMIID kMarkAttrIID{0xA6700};
constexpr PMIID kMarkReferenceAttrIID{0xA6701};
constexpr PMIID kWideStringAttrIID{0x1B11};
constexpr ClassID kCatalogLinkAttr{0x43A0F};

// Hidden-text kinds: the letters AIP and one more.
constexpr uint32_t kHiddenMarkReference = 0x41495021;  // AIP!
constexpr uint32_t kHiddenMark = 0x41495022;           // AIP"
constexpr uint32_t kHiddenSubStoryName = 0x41495023;   // AIP#
// The closing kinds lie below the starting ones, so PutHiddenText tells them apart with one
// comparison. New values must keep this order.
constexpr uint32_t kHiddenMarkStartA = 0x41495041;     // AIPA, AIPB, AIPC start a marked run
constexpr uint32_t kHiddenMarkStartC = 0x41495043;

using sigilo_foreign::CatalogLinkSlots;
using sigilo_foreign::MarkReferenceSlots;
using sigilo_foreign::MarkSlots;
using sigilo_foreign::WideStringSlots;

}  // namespace

namespace sigilo_foreign {

// The text-thread plug-in's per-document thread queries (interface 0xA6718 on the document),
// in its slot order.
class ThreadManagerSlots : public IPMUnknown {
 public:
  // Calls reach the other plug-in by a method's position in this list, not by its name. Adding,
  // removing or reordering an entry, even one not called here, would make the later calls land in
  // the wrong method.
  virtual void GatherAutoThreadItemsOnPage(const UID& page, UIDList* items, const UID& thread) const = 0;
  virtual bool16 PageContainsAutoThreadItem(const UID& page, const UID& thread) const = 0;
  virtual UID FindAutoThreadFrameListUIDOnPage(const UID& page, const UID& thread) const = 0;
  virtual UID FindBossContainingItemTextThreadLink(const UIDRef& item) const = 0;
  virtual UID FindFrameListTextThreadLinkBossUID(const UID& frameList) const = 0;
  virtual bool16 ItemIsThreadable(const UIDRef& item) const = 0;
  virtual UID GetTextThreadUID(const UIDRef& item) const = 0;
  virtual UID GetTextThreadUID(const IMultiColumnTextFrame* frame) const = 0;
  virtual UID GetTextThreadUID(const IFrameList* frameList) const = 0;
  virtual UID GetDefaultAutoTextThreadUID() const = 0;
  virtual void RecomposeAllFrames(const IFrameList* frameList) const = 0;
  virtual bool16 IsOrphaned(const UIDRef& item) const = 0;
  virtual bool16 IsOrphaned(const IMultiColumnTextFrame* frame) const = 0;
};

}  // namespace sigilo_foreign

namespace {

using sigilo_foreign::ThreadManagerSlots;

// The cast is unchecked: manager must be the pointer QueryTextThreadManager returned, since only
// that interface has these slots.
SIGILO_FOREIGN_CALL UID ThreadOf(IPMUnknown* manager, const IFrameList* list) {
  return reinterpret_cast<ThreadManagerSlots*>(manager)->GetTextThreadUID(list);
}
SIGILO_FOREIGN_CALL bool IsOrphaned(IPMUnknown* manager, const IMultiColumnTextFrame* frame) {
  return reinterpret_cast<ThreadManagerSlots*>(manager)->IsOrphaned(frame);
}
SIGILO_FOREIGN_CALL UID FrameListOnPage(IPMUnknown* manager, UID page, UID thread) {
  return reinterpret_cast<ThreadManagerSlots*>(manager)->FindAutoThreadFrameListUIDOnPage(page, thread);
}

WideString Wide(const unsigned short* text, unsigned long length) {
  return WideString(reinterpret_cast<const UniChar*>(text), int32(length));
}

// Applies a new attribute of the class over [start, end) once set; false when no plug-in
// provides the class.
template <class Slots, class SetUp>
SIGILO_FOREIGN_CALL bool ApplyForeign(XStory* story, long start, long end, ClassID cls, PMIID iid, SetUp setUp) {
  // The class is looked up before CreateObject, so a host without the plug-in gets false here. An
  // empty run, where end equals start, is let through.
  if (!story || end < start || !K2ObjectModel::IsClassRegistered(cls)) return false;
  InterfacePtr<IPMUnknown> attribute(CreateObject(cls, iid));
  if (!attribute) return false;
  // The values must be set before the attribute is applied, and the attribute is applied with a
  // length, not an end position.
  setUp(reinterpret_cast<Slots*>(attribute.get()));
  return story->ApplyTextAttribute(start, end - start, attribute.get());
}

// Accepts ASCII digits alone, so subtracting '0' from an accepted character gives 0 to 9.
bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- XStory

bool XStory::ApplyMark(long start, long end, unsigned long kind, const unsigned short* text, unsigned long length) {
  return ApplyForeign<MarkSlots>(this, start, end, kMarkAttr, kMarkAttrIID, [&](MarkSlots* a) SIGILO_FOREIGN_CALL {
    a->Set(uint32_t(kind), Wide(text, length));
  });
}

bool XStory::ApplyMarkReference(long start, long end, unsigned long kind, short flag1, short flag2, short flag3,
                                short flag4, long number, const unsigned short* text, unsigned long length) {
  return ApplyForeign<MarkReferenceSlots>(
      this, start, end, kMarkReferenceAttr, kMarkReferenceAttrIID, [&](MarkReferenceSlots* a) SIGILO_FOREIGN_CALL {
        // The slot's order differs from this method's: flag4 comes before the number and flag3
        // after it. Passing the flags straight through would swap their meaning.
        a->Set(uint32_t(kind), flag1 != 0, flag2 != 0, flag4 != 0, int32_t(number), flag3 != 0, Wide(text, length));
      });
}

bool XStory::ApplySubStoryName(long start, long end, const unsigned short* text, unsigned long length) {
  return ApplyForeign<WideStringSlots>(this, start, end, kSubStoryNameAttr, kWideStringAttrIID,
                                       [&](WideStringSlots* a) SIGILO_FOREIGN_CALL { a->Set(Wide(text, length)); });
}

bool XStory::ApplyCatalogLink(long start, long end, const tbx_keyfield& link) {
  return ApplyForeign<CatalogLinkSlots>(this, start, end, kCatalogLinkAttr, kSigiloCatalogLinkDataIID,
                                        [&](CatalogLinkSlots* a) SIGILO_FOREIGN_CALL { a->Set(&link); });
}

// The caller owns the returned reference; ApplyMaster hands it to an InterfacePtr, which releases
// it. A null database gives null.
IPMUnknown* QueryTextThreadManager(IDataBase* db) {
  return db ? db->Instantiate(db->GetRootUID(), kSigiloThreadManagerIID) : nullptr;
}

// Applies the master to the page of the insertion point, then moves to the thread's story on that
// page if the text there is another one. Returns 0 when done, -1 when the thread has no frame list
// on the page, -3 without a document or frame, and otherwise the document's own nonzero code.
int32_t XStory::ApplyMaster(long master, bool pageOnly, bool unlessSame) {
  OzDocument* doc = GetDocument();
  IDataBase* db = GetDataBase();
  if (!doc || !db) return -3;
  UpdateNow(0);
  const long at = TextSelection()->mStart;
  bool overset = false;
  OzPageItem frame = GetTextItemContaining(at, &overset);
  if (!frame.Exists()) return -3;
  const int32_t page = frame.GetPageNumber();
  if (int32_t r = doc->ApplyMasterToPage(page, int32_t(master), pageOnly, unlessSame, &GetMasterHistory())) return r;

  InterfacePtr<IPMUnknown> threads(QueryTextThreadManager(db));
  InterfacePtr<IMultiColumnTextFrame> columns(frame.QueryMultiColumnTextFrame());
  // From here on the master is already applied, so a missing manager, a frame outside any thread
  // or an orphaned one counts as success and the story stays as it is.
  if (!threads || !columns) return 0;
  InterfacePtr<IFrameList> list(db, columns->GetFrameListUID(), IFrameList::kDefaultIID);
  const UID thread = list ? ThreadOf(threads.get(), list.get()) : kInvalidUID;
  if (!thread.IsValid() || IsOrphaned(threads.get(), columns.get())) return 0;
  auto pages = Get<IPageList>(db, db->GetRootUID());
  const UID pageUID = pages ? pages->GetNthPageUID(page) : kInvalidUID;
  const UID onPage = FrameListOnPage(threads.get(), pageUID, thread);
  if (!onPage.IsValid()) return -1;
  InterfacePtr<IFrameList> other(db, onPage, IFrameList::kDefaultIID);
  // If the thread's frames on the page already hold this story, there is nothing to move to.
  if (!other || other->GetFrameCount() == 0 || other->GetTextModelUID() == ::GetUID(GetTextModel())) return 0;
  // The thread's frame on this page: the frame list may run over other pages before it.
  OzPageItem onThisPage(doc, kInvalidUID);
  for (int32 i = 0; i < other->GetFrameCount() && !onThisPage.Exists(); i++) {
    // The list's entries are not the page items themselves; the hierarchy parent of each is taken
    // as the candidate frame, and the first one on the wanted page is used.
    auto h = Get<IHierarchy>(db, other->GetNthFrameUID(i));
    OzPageItem candidate(doc, h ? h->GetParentUID() : kInvalidUID);
    if (candidate.Exists() && candidate.GetPageNumber() == page) onThisPage = candidate;
  }
  if (!onThisPage.Exists()) return 0;
  // The insertion point counts from the story's start, while GetTextStart is compared as a
  // position in the text model, so the start is added.
  const int32_t index = GetStoryStart() + int32_t(at);
  if (index < onThisPage.GetTextStart()) {
    InterfacePtr<ITextModel> model(db, other->GetTextModelUID(), ITextModel::kDefaultIID);
    // The old position may lie beyond the other story's end, so it is cut to the last index:
    // position 500 in a text of length 1 becomes 0.
    const int32_t clipped = model ? std::min(index, model->TotalLength() - 1) : 0;
    RangeData here(clipped, clipped);
    Reset(other->GetTextModelUID(), &here);
  }
  return 0;
}

// ---- The agent

int32_t SigiloScannerAgent::PutHiddenText(uint32_t kind, const unsigned short* text, uint32_t length) {
  // Handles a marked run in two calls: a starting kind notes the insertion point, and a later
  // closing kind applies its attribute from there to the present one. Kinds outside the range are
  // ignored.
  if (!HasValidTarget() || kind < kHiddenMarkReference || kind > kHiddenMarkStartC) return 0;
  const long at = InsertionPoint();
  if (kind >= kHiddenMarkStartA) {
    mMarkStart = at;
    return 0;
  }
  if (kind > kHiddenSubStoryName) return 0;  // no kind of ours
  const long start = mMarkStart;
  mMarkStart = -1;  // a closing kind ends the run, applied or not
  // A closing kind without a start before it does nothing and reports no error.
  if (start < 0 || !text) return 0;
  XStory* story = GetStory();
  // Any character other than '0' switches a flag on, not just '1'.
  auto flag = [&](uint32_t i) -> short { return text[i] != '0'; };
  switch (kind) {
    case kHiddenMarkReference:
      // The first character gives the form. Form 1 is four flags, one kind character and the text:
      // "11010Xabc" has flags 1, 0, 1, 0, kind X and text "abc". Form 2 puts two digits before the
      // text: "20000X07abc" has number 7. The length is tested first, so no index runs past the
      // end.
      if (length >= 6 && text[0] == '1')
        story->ApplyMarkReference(start, at, text[5], flag(1), flag(2), flag(3), flag(4), 0, text + 6, length - 6);
      else if (length >= 8 && text[0] == '2' && IsDigit(text[6]) && IsDigit(text[7]))
        story->ApplyMarkReference(start, at, text[5], flag(1), flag(2), flag(3), flag(4),
                                  (text[6] - '0') * 10 + (text[7] - '0'), text + 8, length - 8);
      break;
    case kHiddenMark:
      // Here the kind character follows the form digit directly: "1Xabc" is kind X with text
      // "abc".
      if (length >= 2 && text[0] == '1') story->ApplyMark(start, at, text[1], text + 2, length - 2);
      break;
    case kHiddenSubStoryName:
      if (length >= 1 && text[0] == '1') story->ApplySubStoryName(start, at, text + 1, length - 1);
      break;
  }
  return 0;
}

// A null link starts a run of text. With a link, index -1 closes that run, 0 links the last
// anchored item and 1 to kRingSize a ring entry; other numbers give error 19. Whatever comes with
// a link also forgets the start of the run.
int32_t SigiloScannerAgent::ApplyTag(tbx_keyfield* link, int32_t index) {
  if (!HasValidTarget()) return 0;
  SetErrorTag();
  const long at = InsertionPoint();
  if (!link) {
    mLinkStart = at;
  } else if (index == -1) {
    // If no start was noted, nothing is linked and no error is set.
    if (mLinkStart >= 0) GetStory()->ApplyCatalogLink(mLinkStart, at, *link);
    mLinkStart = -1;
  } else if (index >= 0 && index <= kRingSize) {
    OzDocument* doc = mStory->GetDocument();
    UID item = index == 0 ? mLastAnchored : RingEntry(index);
    XPageItem target(doc, item);
    if (!doc || !item.IsValid() || !target.Exists())
      mError = 20;
    else
      target.SetTag(*link);
    mLinkStart = -1;
  } else {
    mError = 19;
    mLinkStart = -1;
  }
  FinishOperation();
  return 0;
}

int32_t SigiloScannerAgent::ApplyMaster(int32_t master, bool pageOnly, bool unlessSame) {
  SetErrorTag();
  int32_t result = 0;
  // A master can be applied only while no text box is open, as the insertion point's page is then
  // that of the main story.
  if (mLevel != -1 || !mStory) {
    mError = 10;
  } else {
    switch (GetStory()->ApplyMaster(master, pageOnly, unlessSame)) {
      case -1:
        // This case goes back to the caller as the return value and leaves mError alone, unlike
        // the failures below.
        result = OzAlert::MapError(7);  // the thread's frames are missing on the page
        break;
      case -2:
      case -3:
        mError = 7;
        break;
      default:
        // The story object may have been reset to another text model by now, so the attributes are
        // bound to it again.
        if (mAttributes) mAttributes->SetAgents(*mStory);
        break;
    }
  }
  FinishOperation();
  return result;
}
