// File dialogs, their filters and the name-pattern match.
#include "oz/OzFileDialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "mac/CFString.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "oz/OzUtils.h"

namespace {

// The unsigned parameter matters: tolower is undefined for negative values other than EOF, which
// high bytes in a signed char could produce.
int Fold(unsigned char c) { return std::tolower(c); }

// The match of name[i..] against pattern[j..]. Failures are remembered by position, so a
// pattern with many stars costs at most one try per pair of positions.
struct PatternMatch {
  // Both strings are borrowed and measured by their lengths; no terminating zero is expected.
  const unsigned char* name;
  int32_t nlen;
  const unsigned char* pat;
  int32_t plen;
  std::vector<bool> failed;

  // Only failures are stored, since a success ends the whole search. The key numbers the pairs row
  // by row: with plen 5, i = 2 and j = 3 give 2 * 6 + 3 = 15.
  bool From(int32_t i, int32_t j) {
    if (i >= nlen) return j >= plen;
    size_t key = size_t(i) * size_t(plen + 1) + size_t(j);
    if (failed[key]) return false;
    bool r = Walk(i, j);
    if (!r) failed[key] = true;
    return r;
  }
  // Compares character by character without regard to case, and at a star tries the places where
  // the rest could continue. A star inside the pattern may stand for nothing, so "*.txt" matches
  // ".txt".
  bool Walk(int32_t i, int32_t j) {
    while (i < nlen) {
      if (j >= plen) return false;  // the pattern ended before the name
      if (pat[j] != '*') {
        if (Fold(pat[j]) != Fold(name[i])) return false;
        ++i, ++j;
        if (i == nlen) return j == plen;  // a trailing "*" needs a character
        continue;
      }
      // A final star, or a star with a final dot, accepts whatever is left. "read*." therefore
      // matches "readme", which has no dot.
      if (j == plen - 1 || (j == plen - 2 && pat[j + 1] == '.')) return true;
      // The character after the star serves as an anchor. For "*.txt" and "a.b.txt" the dot at 1
      // is tried first and fails on "b"; the dot at 3 leaves "txt", which matches.
      int k = Fold(pat[j + 1]);
      for (;;) {  // each place of k in the rest of the name, until the rest matches
        while (i < nlen && Fold(name[i]) != k) ++i;
        if (i == nlen) return false;
        ++i;
        // The name ends with the anchor, so the pattern must end there too.
        if (i == nlen) return j + 2 == plen;
        if (From(i, j + 2)) return true;
      }
    }
    return false;
  }
};

// dst needs cap + 1 bytes because of the length byte. Longer strings are cut, and null gives an
// empty one.
void CopyP(unsigned char* dst, int32_t cap, ConstStr255Param src) {
  int32_t n = src ? std::min<int32_t>(src[0], cap) : 0;
  dst[0] = uint8_t(n);
  if (n) std::memcpy(dst + 1, src + 1, size_t(n));
}

// The caller owns the result and must release it. It is null for a null string, which CFRelease
// does not accept.
CFStringRef NewCFString(ConstStr255Param p) {
  if (!p) return nullptr;
  UniChar units[256];
  int32_t n = OzMacRomanToUnicodeLossy(p + 1, p[0], units, 256);
  return CFStringCreateWithCharacters(kCFAllocatorDefault, units, n);
}

// The item's name in system bytes.
void NameOf(const FSRef& ref, Str255 name) {
  // Set first, so a failed catalog lookup leaves a valid empty name.
  name[0] = 0;
  HFSUniStr255 uni{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &uni, nullptr, nullptr) != 0) return;
  int32_t read = 0;
  name[0] = uint8_t(OzUnicodeToMacRomanLossy(uni.unicode, uni.length, name + 1, 255, &read));
}

bool PatternListMatches(ConstStr255Param list, ConstStr255Param name) {
  int32_t n = list[0], start = 0;
  // Runs one step past the last character so that the final pattern, which has no semicolon after
  // it, is tested as well. "*.txt;*.rtf" is tried at i = 5 and at i = 11.
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && list[1 + i] != ';') continue;
    if (ozlib_namefitspattern(name + 1, name[0], list + 1 + start, i - start)) return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

bool ozlib_namefitspattern(const unsigned char* name, int32_t nameLength, const unsigned char* pattern,
                           int32_t patternLength) {
  // An empty name fits only an empty pattern, not even "*".
  if (nameLength <= 0) return patternLength <= 0;
  if (patternLength < 0) patternLength = 0;
  PatternMatch m{name, nameLength, pattern, patternLength,
                 std::vector<bool>(size_t(nameLength + 1) * size_t(patternLength + 1))};
  return m.Walk(0, 0);
}

// ---- Filters

OzFileFilter::OzFileFilter() : mType(0) { mPatterns[0] = 0; }

// Without patterns, one is made from the four type bytes: 'TEXT' gives "*.TEXT". A zero last byte
// is left off, so a three-letter type gives a three-letter extension.
OzFileFilter::OzFileFilter(OSType type, ConstStr255Param, ConstStr255Param patterns) : mType(type) {
  if (patterns && patterns[0]) {
    CopyP(mPatterns, 27, patterns);
    return;
  }
  unsigned char p[7] = {6, '*', '.', uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
  if (p[6] == 0) p[0] = 5;
  CopyP(mPatterns, 27, p);
}

void OzFileFilter::AppendPattern(ConstStr255Param pattern) {
  // A pattern that does not fit completely is dropped without notice. With 20 bytes in use, 6 more
  // fit, as 20 + 1 + 6 = 27, but 7 do not.
  if (!pattern || mPatterns[0] + 1 + pattern[0] > 27) return;
  // The length grows before the store, so the copy below lands right behind the semicolon.
  mPatterns[++mPatterns[0]] = ';';
  std::memcpy(mPatterns + 1 + mPatterns[0], pattern + 1, pattern[0]);
  mPatterns[0] = uint8_t(mPatterns[0] + pattern[0]);
}

OzFileFilterList::OzFileFilterList(OSType creator) : mCreator(creator) {}

// Keeps one filter per type by merging the patterns of a repeated type into the first. False means
// only that memory ran out.
bool OzFileFilterList::Append(const OzFileFilter& filter) {
  // The wildcard type counts as a success but is not stored.
  if (filter.mType == OzFourCC("????")) return true;
  for (int32_t i = mCount - 1; i >= 0; --i)
    if (mFilters[i].mType == filter.mType) {
      mFilters[i].AppendPattern(filter.mPatterns);
      return true;
    }
  // Room starts at 16 filters and doubles. The old array is replaced only after the copy, so a
  // failed allocation leaves the list as it was.
  if (mCount == mCapacity) {
    int32_t capacity = mCapacity ? mCapacity * 2 : 16;
    std::unique_ptr<OzFileFilter[]> grown(new (std::nothrow) OzFileFilter[size_t(capacity)]);
    if (!grown) return false;
    std::copy(mFilters.get(), mFilters.get() + mCount, grown.get());
    mFilters = std::move(grown);
    mCapacity = capacity;
  }
  mFilters[mCount++] = filter;
  return true;
}

// Either the type or one pattern is enough. A null name leaves only the type to compare, and an
// empty list accepts nothing.
bool OzFileFilterList::Accepts(OSType type, ConstStr255Param name) const {
  for (int32_t i = mCount - 1; i >= 0; --i)
    if (mFilters[i].mType == type || (name && PatternListMatches(mFilters[i].mPatterns, name))) return true;
  return false;
}

// ---- Reply

void OzFileReply::set(const UniChar* path, bool replace) {
  mFile.set(path);
  mReplace = replace;
  tstring name;
  mFile.GetFileName(name);
  // A reply is valid exactly when its file yields a non-empty name; the other overloads keep the
  // same rule.
  mValid = name.length() > 0;
}

void OzFileReply::set(ConstStr255Param path, bool replace) {
  mFile.set(path);
  mReplace = replace;
  tstring name;
  mFile.GetFileName(name);
  mValid = name.length() > 0;
}

void OzFileReply::set(const OzFile& file, bool replace) {
  mFile.set(file);
  mReplace = replace;
  tstring name;
  mFile.GetFileName(name);
  mValid = name.length() > 0;
}

// mFile keeps its old value, so mValid has to be checked before the file is used.
void OzFileReply::reset() {
  mReplace = false;
  mValid = false;
}

// ---- Classic dialog items

void OzDialogHook::EnableDialogItem(DialogRef dialog, int16_t item, bool enable) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(dialog, item, &control) != 0) return;
  if (enable) ActivateControl(control);
  else DeactivateControl(control);
}

// Callers count popup items from 0 while the control counts from 1, so index 0 is stored as value
// 1. GetDialogPopupSelection reverses this and gives -1 when there is no control.
void OzDialogHook::SetDialogPopupSelection(DialogRef dialog, int16_t item, int16_t index) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(dialog, item, &control) == 0) SetControlValue(control, int16_t(index + 1));
}

int16_t OzDialogHook::GetDialogPopupSelection(DialogRef dialog, int16_t item) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(dialog, item, &control) != 0) return -1;
  return int16_t(GetControlValue(control) - 1);
}

void OzDialogHook::SetDialogButton(DialogRef dialog, int16_t item, int16_t value) {
  ControlRef control = nullptr;
  if (GetDialogItemAsControl(dialog, item, &control) == 0) SetControlValue(control, value);
}

int16_t OzDialogHook::GetDialogButton(DialogRef dialog, int16_t item) {
  ControlRef control = nullptr;
  // A missing control reads as 0, the same as a button that is off.
  return GetDialogItemAsControl(dialog, item, &control) == 0 ? GetControlValue(control) : 0;
}

void OzDialogHook::SetDialogEditText(DialogRef dialog, int16_t item, ConstStr255Param text) {
  // GetDialogItem reports no error, so the handle starts as null to make a missing item
  // detectable.
  Handle h = nullptr;
  GetDialogItem(dialog, item, nullptr, &h, nullptr);
  if (h) SetDialogItemText(h, text);
}

void OzDialogHook::CopyDialogEditText(DialogRef dialog, int16_t item, Str255 text) {
  // Leaves an empty string if the item has no handle.
  text[0] = 0;
  Handle h = nullptr;
  GetDialogItem(dialog, item, nullptr, &h, nullptr);
  if (h) GetDialogItemText(h, text);
}

void OzDialogHook::SelectDialogEditText(DialogRef dialog, int16_t item, int16_t start, int32_t end) {
  // The focus moves to the item before its text is selected, and is left alone when already there.
  if (GetDialogKeyboardFocusItem(dialog) != item) {
    ControlRef control = nullptr;
    if (GetDialogItemAsControl(dialog, item, &control) == 0) SetKeyboardFocus(GetDialogWindow(dialog), control, 1);
  }
  // The call takes a 16-bit end, so larger values are capped; a plain cast would turn 100000 into
  // a negative number.
  SelectDialogItemText(dialog, item, start, int16_t(std::min<int32_t>(end, 32767)));
}

void OzDialogHook::LoadDialogPopupFromStringResource(DialogRef, int16_t, int16_t) {}

// ---- Dialogs

OzFileDialog::OzFileDialog(int16_t customAreaID, OzFileDialogHook* hook, const OzFileFilterList* filters)
    : mCustomAreaID(customAreaID), mHook(hook), mFilters(filters), mEventProc(NewNavEventUPP(&EventProc)) {}

OzFileDialog::~OzFileDialog() {
  if (mCustomItems) ReleaseResource(mCustomItems);
  if (mDialog) NavDialogDispose(mDialog);
  // Freed after the dialog, which refers to this callback until it is disposed of.
  DisposeNavEventUPP(mEventProc);
}

// The returned options hold a newly created title string. The constructors release it once the
// dialog has been created.
NavDialogCreationOptions OzFileDialog::Options(ConstStr255Param prompt, uint32_t flags, const OzFileFilterList* filters,
                                               bool open) {
  NavDialogCreationOptions o;
  NavGetDefaultDialogCreationOptions(&o);
  o.optionFlags &= ~(kNavAllowPreviews | kNavAllowMultipleFiles | kNavAllowInvisibleFiles);
  // Bit 0 of flags asks for the all-files entry. Without it, the type popup is removed when there
  // are fewer than two filters to choose from.
  if (flags & 1) o.optionFlags |= kNavAllFilesInPopup;
  else if (!filters || filters->GetCount() <= 1) o.optionFlags |= kNavNoTypePopup;
  o.optionFlags |= kNavSelectAllReadableItem;
  if (open) o.optionFlags |= kNavDontAddTranslateItems;
  o.windowTitle = NewCFString(prompt);
  o.modality = kWindowModalityAppModal;
  o.parentWindow = static_cast<WindowRef>(OzUtils::AcquireDialogFocus::fTopmostParentWindow);
  return o;
}

// Refuses to run when creation failed, since mStatus still holds that error. True means only that
// the dialog ran; after a cancel the reply is invalid.
bool OzFileDialog::Run() {
  if (mStatus != 0 || !mDialog) return false;
  OzUtils::AcquireDialogFocus focus;
  mStatus = NavDialogRun(mDialog);
  return mStatus == 0;
}

// Called by Navigation Services with the object that was passed at creation. It prepares the
// custom area, places the dialog at its start folder, forwards clicks to the hook and finally
// fills mReply from the user's choice.
void OzFileDialog::EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* me) {
  auto* self = static_cast<OzFileDialog*>(me);
  if (!self || !params) return;
  switch (message) {
    case kNavCBCustomize: {
      Rect& r = params->customRect;
      // A rectangle that already has a size is left unchanged, so the area is requested only once.
      if (r.right != r.left || r.bottom != r.top || !self->mCustomAreaID) return;
      if (!self->mCustomItems) self->mCustomItems = GetResource(OzFourCC("DITL"), self->mCustomAreaID);
      if (!self->mCustomItems) return;
      // A temporary dialog built from the item list serves only to measure the items; it is
      // disposed of as soon as their union is known.
      DialogRef items = OzNewDialogFromDITL(self->mCustomAreaID, self->mCustomItems);
      if (!items) return;
      Rect u;
      for (int16_t i = 1; i <= CountDITL(items); ++i) {
        Rect b;
        GetDialogItem(items, i, nullptr, nullptr, &b);
        // The first item starts the union. Starting from an empty rectangle at the origin would
        // make the margins vanish.
        if (i == 1) {
          u = b;
        } else {
          u.top = std::min(u.top, b.top);
          u.left = std::min(u.left, b.left);
          u.bottom = std::max(u.bottom, b.bottom);
          u.right = std::max(u.right, b.right);
        }
      }
      DisposeDialog(items);
      // The items keep their top and left margins on the far sides too.
      r.right = int16_t(r.left + u.right + u.left);
      // Items reaching from 8 to 60 make the area 68 high, which leaves 8 below them as well as
      // above.
      r.bottom = int16_t(r.top + u.bottom + u.top);
      return;
    }
    case kNavCBStart: {
      if (self->mCustomItems) {
        NavCustomControl(self->mDialog, kNavCtlAddControlList, self->mCustomItems);
        // Asked for after the items are added. The hook receives the dialog number of the first
        // custom item: if first is 10, that item is number 11.
        UInt16 first = 0;
        NavCustomControl(self->mDialog, kNavCtlGetFirstControlID, &first);
        if (self->mHook) {
          self->mHook->SetDialog(GetDialogFromWindow(NavDialogGetWindow(self->mDialog)), int16_t(first + 1));
          self->mHook->OnDialogInit();
        }
      }
      // Before the user acts, mReply holds the default file from the constructor and so gives the
      // start location. A folder is used as it is, anything else is replaced by its parent folder.
      if (self->mReply.mValid) {
        OzFile where(self->mReply.mFile);
        if (!where.isfolder()) {
          OzFile folder;
          if (folder.SetToParentFolderOf(where) == 0) where = folder;
        }
        AEDesc desc;
        if (where.MakeAEDesc(&desc) == 0) {
          NavCustomControl(self->mDialog, kNavCtlSetLocation, &desc);
          AEDisposeDesc(&desc);
        }
      }
      return;
    }
    case kNavCBEvent: {
      EventRecord* e = params->eventData.eventDataParms.event;
      if (!e || e->what != mouseDown || !self->mHook || !self->mCustomItems) return;
      DialogRef dialog = GetDialogFromWindow(params->window);
      Point where;
      where.v = e->whereV;
      where.h = e->whereH;
      DialogItemIndex item = FindDialogItem(dialog, where);
      // FindDialogItem counts from 0 and returns a negative number when no item is hit. With an
      // item offset of 11, a result of 10 is the first custom item and is reported as 11; the
      // dialog's own items before it are not passed on.
      if (item >= 0 && item + 1 >= self->mHook->GetItemOffset()) self->mHook->OnDialogItemEvent(item + 1);
      OzUtils::EventWaiting();  // let the windows redraw what the hook changed
      return;
    }
    case kNavCBOpenSelection: {
      auto* selection = static_cast<AEDescList*>(params->eventData.eventDataParms.param);
      SInt32 n = 0;
      // The hook is asked only about a single selected item.
      if (!self->mHook || !selection || AECountItems(selection, &n) != 0 || n != 1) return;
      FSRef ref;
      DescType type;
      Size size = 0;
      if (AEGetNthPtr(selection, 1, typeFSRef, nullptr, &type, &ref, sizeof ref, &size) != 0) return;
      OzFile file(ref);
      // Folders can be opened without asking, and a true result from the hook lets the file
      // through.
      if (file.isfolder() || self->mHook->OnFileOpen(file)) return;
      // A refused file stays in the dialog: the open and choose actions are blocked instead of
      // closing it.
      NavActionState state = kNavDontOpenState | kNavDontChooseState;
      NavCustomControl(self->mDialog, kNavCtlSetActionState, &state);
      return;
    }
    case kNavCBUserAction: {
      // Invalidates the default file too, so a cancel or a failed reply cannot pass for a choice.
      self->mReply.reset();
      NavUserAction action = params->userAction;
      if (action == kNavUserActionNone || action == kNavUserActionCancel) return;
      NavReplyRecord reply;
      if (NavDialogGetReply(self->mDialog, &reply) != 0) return;
      FSRef ref;
      DescType type;
      Size size = 0;
      if (reply.validRecord && AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, &type, &ref, sizeof ref, &size) == 0) {
        // When saving, the selection is the folder and the name comes separately, so the file is
        // put together from both. The name is cut to the 255 units that HFSUniStr255 holds.
        if (reply.saveFileName) {
          HFSUniStr255 name{};
          CFIndex n = std::min<CFIndex>(CFStringGetLength(reply.saveFileName), 255);
          CFStringGetCharacters(reply.saveFileName, CFRangeMake(0, n), name.unicode);
          name.length = UInt16(n);
          self->mReply.set(OzFile(ref, &name), reply.replacing);
        } else {
          self->mReply.set(OzFile(ref), reply.replacing);
        }
      }
      // Nothing above returns once the reply has been obtained, so it is disposed of on each of
      // those paths.
      NavDisposeReply(&reply);
      return;
    }
    case kNavCBTerminate:
      if (self->mCustomItems) ReleaseResource(self->mCustomItems);
      // Cleared so that the destructor does not release the items a second time.
      self->mCustomItems = nullptr;
      return;
    default: return;
  }
}

OzGetFileDialog::OzGetFileDialog(ConstStr255Param prompt, Predicate predicate, const OzFile* defaultFile,
                                 ConstStr255Param, uint32_t flags, const OzFileFilterList* filters,
                                 int16_t customAreaID, OzFileDialogHook* hook)
    : OzFileDialog(customAreaID, hook, filters), mFilterProc(NewNavObjectFilterUPP(&FilterProc)), mPredicate(predicate) {
  NavDialogCreationOptions o = Options(prompt, flags, filters, true);
  o.clientName = NewCFString(OzProduct::mUIName);
  // The inner cast keeps a negative ID from being sign-extended: -1 becomes 65535.
  o.preferenceKey = UInt32(uint16_t(customAreaID));
  // Serves only as the start location; the reply is reset when the user acts.
  if (defaultFile) mReply.set(*defaultFile, false);
  // Both callbacks receive this, so the object must stay at its address as long as the dialog
  // exists. A failure is kept in mStatus for Run.
  mStatus = NavCreateGetFileDialog(&o, mTypeList, mEventProc, nullptr, mFilterProc, this, &mDialog);
  // The strings may be null, and CFRelease must not be given null.
  if (o.windowTitle) CFRelease(o.windowTitle);
  if (o.clientName) CFRelease(o.clientName);
}

bool OzGetFileDialog::DoModal() { return Run(); }

// Folders stay visible so that the user can move through them. Without a filter list no file is
// shown, and the predicate is asked only about files the filters accept.
bool OzGetFileDialog::Shows(const FSRef& item, bool isFolder, OSType type) const {
  if (isFolder) return true;
  if (!mFilters) return false;
  Str255 name;
  NameOf(item, name);
  if (!mFilters->Accepts(type, name)) return false;
  return !mPredicate || mPredicate(OzFile(item));
}

Boolean OzGetFileDialog::FilterProc(AEDesc* item, void* info, void* me, NavFilterModes) {
  auto* self = static_cast<OzGetFileDialog*>(me);
  auto* fi = static_cast<NavFileOrFolderInfo*>(info);
  if (!self || !item || item->descriptorType != typeFSRef || !fi) return true;  // other kinds are shown
  FSRef ref;
  if (AEGetDescData(item, &ref, sizeof ref) != 0) return true;
  // The Finder type is meaningful for files only; Shows answers for a folder before looking at it.
  return self->Shows(ref, fi->isFolder, fi->fileAndFolder.fileInfo.finderInfo.fdType);
}

OzPutFileDialog::OzPutFileDialog(ConstStr255Param prompt, const OzFile* defaultFile, ConstStr255Param defaultName,
                                 uint32_t flags, const OzFileFilterList* filters, int16_t customAreaID,
                                 OzFileDialogHook* hook)
    : OzFileDialog(customAreaID, hook, filters) {
  mSave = true;
  NavDialogCreationOptions o = Options(prompt, flags, filters, false);
  o.saveFileName = NewCFString(defaultName);
  o.preferenceKey = UInt32(uint16_t(customAreaID));
  if (defaultFile) mReply.set(*defaultFile, false);
  // The first filter decides the type of the saved file, and without filters it is 0.
  OSType type = filters && filters->GetCount() > 0 ? filters->Get(0).mType : 0;
  OSType creator = filters ? filters->GetCreator() : 0;
  mStatus = NavCreatePutFileDialog(&o, type, creator, mEventProc, this, &mDialog);
  if (o.windowTitle) CFRelease(o.windowTitle);
  if (o.saveFileName) CFRelease(o.saveFileName);
}

bool OzPutFileDialog::DoModal() { return Run(); }
