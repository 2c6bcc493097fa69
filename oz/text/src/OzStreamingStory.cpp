#include "oz/OzStreamingStory.h"

#include <algorithm>
#include <memory>

#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextStrands.h"
#include "oz/OzTextRun.h"

namespace {

const unsigned short kReturn = 0x0D;

const unsigned short* Units(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.data()); }

}  // namespace

OzStreamingStory::OzStreamingStory(OzDocument* doc, UID story, const RangeData* range) : OzStory(doc, story, range) {
  CreateCache();
}

OzStreamingStory::OzStreamingStory(OzDocument* doc, ITextModel* model, const RangeData* range)
    : OzStory(doc, model, range) {
  CreateCache();
}

OzStreamingStory::OzStreamingStory(const OzPageItem& textFrame) : OzStory(textFrame), mFirewallWanted(true) {
  CreateCache();
}

OzStreamingStory::~OzStreamingStory() {
  WriteCache(false, true);
  delete mAttrCache;
  mAttrCache = nullptr;
  RemoveFirewall();
}

void OzStreamingStory::CreateCache() {
  if (IsValid()) mAttrCache = new K2AttrCache(StoredSelection().mStart);
}

// ---- The cache ----

void OzStreamingStory::AddToCache(const unsigned short* text, unsigned long count) {
  if (!mAttrCache || !text || count == 0) return;
  mCachedText.append(reinterpret_cast<const char16_t*>(text), count);
  mAttrCache->Append(CHalf(), long(count));
}

bool OzStreamingStory::WriteCache(bool textOnly, bool resetCache) {
  if (!mAttrCache || mAttrCache->GetLength() == 0) return true;
  bool ok = true;
  if (!mCachedText.empty()) {
    // Taken out before the insert: what the insert sets off may ask for the selection again.
    std::u16string text;
    text.swap(mCachedText);
    const long n = long(text.size());
    bool made = false;
    OzTextRange& sel = StoredSelection();
    if (InsertUnits(sel.mStart, Units(text), text.size(), &made)) {
      sel.Set(sel.mStart + int32_t(n), sel.mEnd + int32_t(n));
      OnSelectionChange(false);
    } else if (!made) {
      mCachedText.swap(text);  // nothing happened: kept for the next write
      return false;
    } else {
      // The text is gone: so is the formatting that was kept for it, or the next write
      // would put it on the characters that follow.
      long start = mAttrCache->GetStart();
      mAttrCache->Intersect(OzTextRange(int32_t(start), int32_t(std::max(start, mAttrCache->GetEnd() - n))));
      ErrorUtils::PMClearGlobalErrorCode();
      ok = false;
    }
  }
  if (textOnly || mAttrCache->GetLength() == 0) return ok;

  ITextModel* model = GetTextModel();
  const int32_t from = int32_t(mAttrCache->GetStart()) + GetStoryStart();
  const int32_t length = int32_t(mAttrCache->GetLength());
  {
    OzParagraphAttributeMgr::HackedAttributeVault kept(PHalf());
    ParagraphAgent()->ApplyTo(from, length);
    int32_t at = from;
    for (size_t i = 0; i < mAttrCache->CountStyleRuns(); i++) {
      int32_t n = int32_t(mAttrCache->StyleRunLength(long(i)));
      K2StoryAttributeMgr::ApplyStyle(at, n, mAttrCache->StyleUID(long(i)), model, kCharAttrStrandBoss);
      at += n;
    }
    at = from;
    for (size_t i = 0; i < mAttrCache->CountOverrideRuns(); i++) {
      int32_t n = int32_t(mAttrCache->OverrideRunLength(long(i)));
      K2StoryAttributeMgr::ApplyAttributes(at, n, &mAttrCache->OverrideList(long(i)), model, kCharAttrStrandBoss);
      at += n;
    }
    // Leading and language last: the override runs above leave each run exactly its list.
    kept.ApplyTo(model, from, length);
  }
  if (resetCache) mAttrCache->reset(mAttrCache->GetEnd());
  // A failed formatting command must not surface as a host alert either.
  ErrorUtils::PMClearGlobalErrorCode();
  return ok;
}

bool OzStreamingStory::ApplyTextAttribute(long start, long length, const IPMUnknown* attribute) {
  if (!attribute || length <= 0) return false;
  const long end = start + length;
  auto direct = [this, attribute](long a, long b) {
    attribute->AddRef();  // the apply takes one reference
    return K2StoryAttributeMgr::ApplyAttribute(GetTextModel(), kCharAttrStrandBoss, int32_t(a) + GetStoryStart(),
                                               int32_t(b - a), attribute);
  };
  if (!mAttrCache) return direct(start, end);
  bool ok = true, any = false;
  if (start < mAttrCache->GetStart()) {
    ok = direct(start, std::min(end, mAttrCache->GetStart())) && ok;
    any = true;
  }
  if (end > mAttrCache->GetEnd()) {
    // Beyond the cache lies text after the cached text: that must be in the host first.
    long from = std::max(start, mAttrCache->GetEnd());
    ok = WriteCache(true, false) && direct(from, end) && ok;
    any = true;
  }
  if (mAttrCache->Apply(start, length, attribute) > 0) any = true;
  return any && ok;
}

// ---- The firewall ----

void OzStreamingStory::InsertFirewall() {
  const long at = StoredSelection().mStart;
  if (!InsertUnits(at, &kReturn, 1)) return;
  mFirewallPresent = true;
  K2StoryAttributeMgr::ApplyStyle(int32_t(at) + GetStoryStart(), 1, PHalf().GetNoneStyleID(), GetTextModel(),
                                  kParaAttrStrandBoss);
  ErrorUtils::PMClearGlobalErrorCode();
}

void OzStreamingStory::RemoveFirewall() const {
  if (!mFirewallPresent) return;
  const long at = StoredSelection().mStart;
  // Only our own return goes: when an edit around the caret took it, nothing is deleted.
  ITextModel* model = GetTextModel();
  if (!model || model->GetText(int32_t(at) + GetStoryStart(), 1) != std::u16string(1, char16_t(kReturn))) {
    mFirewallPresent = false;
    return;
  }
  if (DeleteUnits(at, at + 1)) mFirewallPresent = false;
}

// ---- The story's virtual operations ----

const OzTextRange* OzStreamingStory::TextSelection() const {
  UpdateNow(20);
  return &StoredSelection();
}

void OzStreamingStory::SetSelection(long start, long end, bool show) {
  if (mAttrCache && mAttrCache->GetLength() != 0)
    UpdateNow(0);
  else
    RemoveFirewall();  // it belongs after the old insertion point, not the new one
  OzStory::SetSelection(start, end, show);
}

bool OzStreamingStory::PutText(const unsigned short* text, unsigned long count) {
  if (!mAttrCache) return OzStory::PutText(text, count);
  if (count == 0) return true;
  if (!text) return false;
  const OzTextRange r = StoredSelection();
  if (!r.IsEmpty() && !DeleteText(r.mStart, r.mEnd)) return false;
  if (mFirewallWanted && !mFirewallPresent) InsertFirewall();
  unsigned long split = count;
  while (split > 0 && text[split - 1] != kReturn) split--;
  if (split > 0) {
    AddToCache(text, split);
    if (!WriteCache(false, true)) return false;
  }
  AddToCache(text + split, count - split);
  return true;
}

void OzStreamingStory::UpdateNow(long level) const {
  Self()->WriteCache(level >= 11, false);
  if (level < 20) RemoveFirewall();
  OzStory::UpdateNow(level);
}

void OzStreamingStory::OnSelectionChange(bool reload) {
  OzStory::OnSelectionChange(reload);
  if (!mAttrCache) return;
  // Text still cached goes in where the caret now is, so that the cache matches the text.
  if (!mCachedText.empty()) WriteCache(true, false);
  const long caret = StoredSelection().mStart;
  if (caret <= mAttrCache->GetStart()) {
    mAttrCache->reset(caret);
  } else if (caret > mAttrCache->GetEnd()) {
    std::pair<long, long> paragraph = FindParagraphContaining(caret);
    mAttrCache->Intersect(OzTextRange(int32_t(paragraph.first), int32_t(paragraph.second)));
    std::unique_ptr<OzCAttrRunIterator> runs(NewCAttrRunIterator(mAttrCache->GetEnd(), caret));
    for (OzCAttrRun* run = runs->FirstObject(); run; run = runs->NextObject())
      mAttrCache->Append(*run, run->GetLength());
  }
}
