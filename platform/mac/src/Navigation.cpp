// The scripted open-file and save-file dialogs.
#include "mac/Navigation.h"

#include <vector>

#include "mac/CFURL.h"
#include "mac/MacMemory.h"
#include "mac/OzScriptedAnswers.h"
#include "mac/UnicodeUtilities.h"

namespace {

// The dialog's own controls come before the custom area's items.
constexpr SInt16 kBuiltInItems = 8;

CFStringRef NewCFString(const std::u16string& u) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(u.data()), CFIndex(u.size()));
}

// Raised in NewNav and lowered in NavDialogDispose, so it shows dialogs not yet disposed.
SInt32& LiveNav() {
  static SInt32 n = 0;
  return n;
}
// Never freed, so the reference stays valid until the process ends.
OzNavDialogRecord& LastNav() {
  static OzNavDialogRecord* r = new OzNavDialogRecord;
  return *r;
}

// The built-in items: user items with no area, where the dialog's own controls would be.
Handle BuiltInDITL() {
  // A DITL starts with the item count less one in two bytes, here 0 and 7. Each item is 14 bytes:
  // placeholder, rectangle, type and data length, all zero. The list thus has 2 + 8 * 14 = 114
  // bytes.
  std::vector<UInt8> bytes{0, UInt8(kBuiltInItems - 1)};
  for (SInt16 i = 0; i < kBuiltInItems; ++i) bytes.insert(bytes.end(), 14, 0);
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  return h;
}

}  // namespace

// One dialog from creation to disposal. The client changes it through NavCustomControl, often from
// inside its event callback, so NavDialogRun and Choose read the fields again after each call out.
// action and chosen outlive the run, because NavDialogGetReply reads them afterwards.
struct OzNavDialog {
  bool save = false;
  NavDialogCreationOptions options;
  std::string title, clientName, saveFileName;
  OSType fileType = 0, fileCreator = 0;
  NavEventUPP eventProc = nullptr;
  NavObjectFilterUPP filter = nullptr;
  void* clientData = nullptr;
  DialogRef dialog = nullptr;  // the window with the custom area
  Rect customRect;
  bool customised = false;
  FSRef location{};
  bool hasLocation = false;
  NavActionState actionState = kNavNormalState;
  NavUserAction action = kNavUserActionNone;
  bool ended = false;
  // The choice.
  FSRef chosen{};          // open: the file; save: the folder
  std::u16string saveName; // save: the typed name
  bool replacing = false;

  // The name used in error reports, built from the same kind, key and title by which the scripted
  // answer is found.
  std::string Name() const {
    return OzDialogName(save ? OzDialogKind::kPutFile : OzDialogKind::kGetFile, SInt32(options.preferenceKey), title);
  }
  void Call(NavEventCallbackMessage message, NavCBRec* rec) {
    if (eventProc) eventProc(message, rec, clientData);
  }
  // Makes a snapshot for one callback. What the client writes into the record does not reach the
  // dialog unless the caller copies it back, as NavDialogRun does with customRect.
  NavCBRec Rec() {
    NavCBRec rec;
    rec.context = this;
    rec.window = GetDialogWindow(dialog);
    rec.customRect = customRect;
    rec.userAction = action;
    return rec;
  }
  // The action is stored before the callback, so the client can already ask for the reply while
  // handling it.
  void End(NavUserAction a) {
    action = a;
    NavCBRec rec = Rec();
    rec.userAction = a;
    Call(kNavCBUserAction, &rec);
    ended = true;
  }
};

namespace {

// The strings are converted to UTF-8 here, so the title and names used later are those at
// creation.
OzNavDialog* NewNav(bool save, const NavDialogCreationOptions* options, NavEventUPP eventProc, void* clientData) {
  auto* nav = new OzNavDialog;
  nav->save = save;
  if (options) nav->options = *options;
  nav->title = OzCFStringUTF8(nav->options.windowTitle);
  nav->clientName = OzCFStringUTF8(nav->options.clientName);
  nav->saveFileName = OzCFStringUTF8(nav->options.saveFileName);
  nav->eventProc = eventProc;
  nav->clientData = clientData;
  // The built-in items must be there first: the client's items are appended after them, and
  // CustomStep relies on that offset.
  Handle builtIn = BuiltInDITL();
  nav->dialog = OzNewDialogFromDITL(0, builtIn);
  DisposeHandle(builtIn);
  LiveNav()++;
  return nav;
}

// The item a path names: POSIX when it starts with "/", else HFS. For the save dialog the
// folder and the name; the item itself need not exist.
bool ResolvePath(const std::string& path, bool wantParent, FSRef* ref, std::u16string* name, bool* exists) {
  *exists = false;
  if (!path.empty() && path[0] == '/') {
    if (OzFSRefFromPOSIXPath(path.c_str(), ref) == 0) *exists = true;
    if (!wantParent) return *exists;
    // For "/a/b" the folder is "/a" and the name "b"; for "/b" the folder is "/". A path ending in
    // a slash leaves no name and fails.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = OzUTF8ToUTF16(path.substr(slash + 1));
    return !name->empty() && OzFSRefFromPOSIXPath(folder.c_str(), ref) == 0;
  }
  CFStringRef s = NewCFString(OzUTF8ToUTF16(path));
  CFURLRef url = s ? CFURLCreateWithFileSystemPath(kCFAllocatorDefault, s, kCFURLHFSPathStyle, false) : nullptr;
  if (s) CFRelease(s);
  if (!url) return false;
  *exists = CFURLGetFSRef(url, ref);
  bool ok = *exists;
  // ref now changes from the item to its folder, while exists still tells about the item itself.
  if (wantParent) {
    CFStringRef last = CFURLCopyLastPathComponent(url);
    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
    *name = OzUTF8ToUTF16(OzCFStringUTF8(last));
    ok = parent && !name->empty() && CFURLGetFSRef(parent, ref);
    if (last) CFRelease(last);
    if (parent) CFRelease(parent);
  }
  CFRelease(url);
  return ok;
}

// Whether the open dialog shows the item: what the client's object filter says.
bool Shows(OzNavDialog* nav, const FSRef& ref) {
  // Without a filter all items are offered; with one, an item whose catalog information cannot be
  // read counts as hidden.
  if (!nav->filter) return true;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != 0)
    return false;
  NavFileOrFolderInfo fi;
  fi.isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
  const FileInfo* finder = reinterpret_cast<const FileInfo*>(info.finderInfo);
  fi.fileAndFolder.fileInfo.finderInfo.fdType = finder->fileType;
  fi.fileAndFolder.fileInfo.finderInfo.fdCreator = finder->fileCreator;
  // Invisibility is only passed on; the filter decides whether it hides the item.
  fi.visible = (finder->finderFlags & kIsInvisible) == 0;
  AEDesc item;
  if (AECreateDesc(typeFSRef, &ref, sizeof ref, &item) != 0) return false;
  // The descriptor is lent for the call and disposed right after, so the filter must not keep it.
  bool shown = nav->filter(&item, &fi, nav->clientData, kNavFilteringBrowserList);
  AEDisposeDesc(&item);
  return shown;
}

bool IsFolder(const FSRef& ref) {
  FSCatalogInfo info{};
  return FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == 0 &&
         (info.nodeFlags & kFSNodeIsDirectoryMask);
}

// Plays the choice of a path. Each early return leaves the dialog open, so the next scripted step
// can still choose something else or cancel.
void Choose(OzNavDialog* nav, const OzAnswerStep& step) {
  FSRef ref{};
  std::u16string name;
  bool exists = false;
  if (!ResolvePath(step.text, nav->save, &ref, &name, &exists)) {
    OzReportDialogError(nav->Name() + ": there is no " + (nav->save ? "folder for " : "item ") + step.text);
    return;
  }
  if (nav->save) {
    // An existing file needs the step's value to be 1; a new name needs no confirmation.
    if (exists && step.value != 1) return;  // the person did not confirm replacing it
    nav->chosen = ref;
    nav->saveName = name;
    nav->replacing = exists;
    nav->End(kNavUserActionSaveAs);
    return;
  }
  if (!Shows(nav, ref)) {
    OzReportDialogError(nav->Name() + ": " + step.text + " is not offered");
    return;
  }
  // Clears what an earlier selection left behind, so a refusal then does not refuse this item too.
  nav->actionState = kNavNormalState;
  // The client is asked about files only; a folder is accepted once the filter shows it.
  if (!IsFolder(ref)) {
    AEDescList selection;
    AECreateList(nullptr, 0, false, &selection);
    AEPutPtr(&selection, 0, typeFSRef, &ref, sizeof ref);
    NavCBRec rec = nav->Rec();
    rec.eventData.eventDataParms.param = &selection;
    nav->Call(kNavCBOpenSelection, &rec);
    AEDisposeDesc(&selection);
    // The client refuses by setting the action state through NavCustomControl during the callback,
    // so it can only be tested after the call.
    if (nav->actionState & (kNavDontOpenState | kNavDontChooseState)) return;  // refused: stays open
  }
  nav->chosen = ref;
  nav->End(kNavUserActionOpen);
}

// A person's action on the custom area: its item numbers count from the area's first item.
void CustomStep(OzNavDialog* nav, OzAnswerStep step) {
  // Item 1 of the custom area is item 9 of the dialog. The count leaves out the built-in items, so
  // a script cannot reach them.
  SInt16 first = kBuiltInItems;
  SInt16 count = SInt16(CountDITL(nav->dialog) - first);
  if (step.item < 1 || step.item > count) {
    OzReportDialogError(nav->Name() + ": no custom item " + std::to_string(step.item));
    return;
  }
  step.item += first;
  DialogItemIndex hit = 0;
  // Without a hit the client gets no event.
  if (!OzPlayDialogStep(nav->dialog, step, nullptr, &hit)) return;
  Rect box;
  GetDialogItem(nav->dialog, hit, nullptr, nullptr, &box);
  EventRecord e;
  e.what = mouseDown;
  // The click is placed in the middle of the item: a box from 10 to 30 gives 20.
  e.whereV = SInt16((box.top + box.bottom) / 2);
  e.whereH = SInt16((box.left + box.right) / 2);
  e.window = GetDialogWindow(nav->dialog);
  NavCBRec rec = nav->Rec();
  rec.eventData.eventDataParms.event = &e;
  rec.eventData.itemHit = hit;
  nav->Call(kNavCBEvent, &rec);
}

}  // namespace

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options) {
  if (!options) return -50;
  *options = NavDialogCreationOptions();
  return 0;
}

// The type list and the preview callback are ignored; only the object filter limits what can be
// chosen.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle, NavEventUPP eventProc,
                                NavPreviewUPP, NavObjectFilterUPP filterProc, void* clientData, NavDialogRef* dialog) {
  if (!dialog) return -50;
  *dialog = NewNav(false, options, eventProc, clientData);
  (*dialog)->filter = filterProc;
  return 0;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* clientData, NavDialogRef* dialog) {
  if (!dialog) return -50;
  *dialog = NewNav(true, options, eventProc, clientData);
  (*dialog)->fileType = fileType;
  (*dialog)->fileCreator = fileCreator;
  return 0;
}

// Runs the dialog to its end before returning, with the events in a fixed order: customize, start,
// whatever the scripted steps cause, the user action, terminate. The return value does not tell a
// choice from a cancel; NavDialogGetReply does.
OSStatus NavDialogRun(NavDialogRef nav) {
  if (!nav) return -50;
  // Resetting these lets the same dialog run again without the previous result.
  nav->action = kNavUserActionNone;
  nav->ended = false;
  OzDialogKind kind = nav->save ? OzDialogKind::kPutFile : OzDialogKind::kGetFile;
  SInt32 id = SInt32(nav->options.preferenceKey);
  OzNoteDialogShown(kind, id, nav->title);

  NavCBRec rec = nav->Rec();
  // The client is asked for a custom area only while the rectangle has no extent, so one set in an
  // earlier run is kept. Its answer comes back in the record and must be copied into the dialog.
  if (nav->customRect.right == nav->customRect.left && nav->customRect.bottom == nav->customRect.top) {
    nav->Call(kNavCBCustomize, &rec);
    nav->customRect = rec.customRect;
  }
  // Taken anew so that the start event carries the rectangle just agreed.
  rec = nav->Rec();
  nav->Call(kNavCBStart, &rec);

  // Recorded after both callbacks, since the client sets the location and adds its controls there.
  OzNavDialogRecord& last = LastNav();
  last = OzNavDialogRecord();
  last.save = nav->save;
  last.title = nav->title;
  last.clientName = nav->clientName;
  last.saveFileName = nav->saveFileName;
  last.flags = nav->options.optionFlags;
  last.fileType = nav->fileType;
  last.fileCreator = nav->fileCreator;
  last.location = nav->hasLocation ? OzFSRefPOSIXPath(&nav->location) : std::string();
  last.customRect = nav->customRect;
  last.customItems = SInt16(CountDITL(nav->dialog) - kBuiltInItems);
  last.parentWindow = nav->options.parentWindow;

  OzDialogAnswer answer;
  if (OzTakeDialogAnswer(kind, id, nav->title, &answer)) {
    // Steps after the one that ends the dialog are not played.
    for (size_t i = 0; i < answer.steps.size() && !nav->ended; ++i) {
      const OzAnswerStep& step = answer.steps[i];
      switch (step.verb) {
        case OzAnswerStep::kChoose: Choose(nav, step); break;
        case OzAnswerStep::kCancel: nav->End(kNavUserActionCancel); break;
        case OzAnswerStep::kOK:
          // Accepting the defaults works only for a save dialog with both a location and a
          // suggested name. They are joined into a colon path and played as a choice; the copied
          // step keeps its value, which confirms a replacement.
          if (nav->save && nav->hasLocation && !nav->saveFileName.empty()) {
            OzAnswerStep s = step;
            std::u16string u = OzHFSPathOf(nav->location, HFSUniStr255{});
            s.text = OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size())) + ":" +
                     nav->saveFileName;
            Choose(nav, s);
          } else {
            OzReportDialogError(nav->Name() + ": nothing chosen to accept");
          }
          break;
        case OzAnswerStep::kCall:
          // Runs the script's own code while the dialog is open.
          if (step.call) step.call();
          break;
        case OzAnswerStep::kMove: break;
        default: CustomStep(nav, step); break;
      }
    }
    if (!nav->ended) OzReportDialogError("the answer to the " + nav->Name() + " ended with it open");
  }
  // Without an answer, or with one that ran out, the dialog counts as cancelled, so the client
  // gets a user action before the terminate event.
  if (!nav->ended) nav->End(kNavUserActionCancel);
  rec = nav->Rec();
  nav->Call(kNavCBTerminate, &rec);
  return 0;
}

OSStatus NavDialogGetReply(NavDialogRef nav, NavReplyRecord* reply) {
  if (!nav || !reply) return -50;
  *reply = NavReplyRecord();
  // The reply is made empty before the action is tested, so NavDisposeReply can also be called on
  // it after a cancel.
  AEInitializeDesc(&reply->selection);
  if (nav->action != kNavUserActionOpen && nav->action != kNavUserActionSaveAs && nav->action != kNavUserActionChoose)
    return -128;
  AECreateList(nullptr, 0, false, &reply->selection);
  // For a save dialog this is the folder; the typed name goes separately in saveFileName.
  AEPutPtr(&reply->selection, 0, typeFSRef, &nav->chosen, sizeof nav->chosen);
  reply->validRecord = true;
  reply->replacing = nav->replacing;
  // The reply owns this string, and NavDisposeReply releases it.
  if (nav->save) reply->saveFileName = NewCFString(nav->saveName);
  return 0;
}

OSStatus NavDisposeReply(NavReplyRecord* reply) {
  if (!reply) return -50;
  AEDisposeDesc(&reply->selection);
  if (reply->saveFileName) CFRelease(reply->saveFileName);
  // Cleared so that a second call does not release the string again.
  reply->saveFileName = nullptr;
  reply->validRecord = false;
  return 0;
}

void NavDialogDispose(NavDialogRef nav) {
  if (!nav) return;
  DisposeDialog(nav->dialog);
  delete nav;
  LiveNav()--;
}

// The window belongs to the dialog and is not valid after NavDialogDispose.
WindowRef NavDialogGetWindow(NavDialogRef nav) { return nav ? GetDialogWindow(nav->dialog) : nullptr; }

// The client's way to act on the dialog, mostly from its event callback; parms has a different
// type for each selector. An unknown selector or a missing parameter gives -50.
OSStatus NavCustomControl(NavDialogRef nav, NavCustomControlMessage selector, void* parms) {
  if (!nav) return -50;
  switch (selector) {
    case kNavCtlSetLocation: {
      auto* desc = static_cast<AEDesc*>(parms);
      FSRef ref{};
      // The reference is copied out, so the client may dispose its descriptor afterwards.
      if (!desc || AEGetDescData(desc, &ref, sizeof ref) != 0) return -50;
      nav->location = ref;
      nav->hasLocation = true;
      return 0;
    }
    case kNavCtlAddControlList:
      if (!parms) return -50;
      // Adding at the bottom keeps the built-in items first, as CustomStep and the item count
      // expect.
      AppendDITL(nav->dialog, static_cast<Handle>(parms), appendDITLBottom);
      return 0;
    // Gives the number of items before the custom area, so the client adds its own item number,
    // counted from 1: 8 + 1 is its first.
    case kNavCtlGetFirstControlID:
      if (!parms) return -50;
      *static_cast<UInt16*>(parms) = UInt16(kBuiltInItems);
      return 0;
    case kNavCtlSetActionState:
      if (!parms) return -50;
      // Read by Choose once the selection callback returns.
      nav->actionState = *static_cast<NavActionState*>(parms);
      return 0;
    case kNavCtlCancel:
    case kNavCtlTerminate:
      // A dialog that has already ended keeps its action, so a late cancel cannot undo a choice.
      if (!nav->ended) nav->End(kNavUserActionCancel);
      return 0;
  }
  return -50;
}

// Returns a copy, which a later run does not change.
OzNavDialogRecord OzLastNavDialog() { return LastNav(); }
SInt32 OzLiveNavDialogCount() { return LiveNav(); }
