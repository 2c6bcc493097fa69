// The open and save file dialogs over Navigation Services: filters by file type and name
// pattern, an optional file predicate, an optional custom area (a 'DITL') with its hook,
// and a reply that names the chosen file. Also the name-pattern match the filters use.
#pragma once
#include <cstdint>
#include <memory>

#include "mac/Dialogs.h"
#include "mac/Navigation.h"
#include "oz/OzFile.h"

// Whether a name matches a pattern ("*" any run of at least one character at the end, any
// run before the next character otherwise; "*." at the end matches any rest; no other
// wildcard), characters compared lower-cased. An empty name matches only an empty pattern.
bool ozlib_namefitspattern(const unsigned char* name, int32_t nameLength, const unsigned char* pattern,
                           int32_t patternLength);

// A file type and its name patterns (";" between them, 27 characters at most).
struct OzFileFilter {
  OzFileFilter();
  // Without patterns the list is "*." and the type's four characters (three when its last
  // byte is 0). The description is not kept.
  OzFileFilter(OSType type, ConstStr255Param description, ConstStr255Param patterns);
  // Appends ";" and the pattern when the list stays within 27 characters.
  void AppendPattern(ConstStr255Param pattern);

  OSType mType;
  Str27 mPatterns;
};

class OzFileFilterList {
 public:
  explicit OzFileFilterList(OSType creator = 0);
  OzFileFilterList(const OzFileFilterList&) = delete;
  OzFileFilterList& operator=(const OzFileFilterList&) = delete;
  // "????" filters are ignored; a type already listed (searched from the end) gets the new
  // patterns; otherwise a copy is added. False when memory runs out.
  bool Append(const OzFileFilter& filter);
  int32_t GetCount() const { return mCount; }
  int32_t GetCapacity() const { return mCapacity; }
  const OzFileFilter& Get(int32_t i) const { return mFilters[i]; }
  OSType GetCreator() const { return mCreator; }
  // Whether a file of this type and name passes some filter, searched from the end.
  bool Accepts(OSType type, ConstStr255Param name) const;

 private:
  OSType mCreator;
  int32_t mCount = 0;
  int32_t mCapacity = 0;
  std::unique_ptr<OzFileFilter[]> mFilters;
};

struct OzFileReply {
  void set(const UniChar* path, bool replace);
  void set(ConstStr255Param path, bool replace);
  void set(const OzFile& file, bool replace);
  void reset();  // both flags false

  OzFile mFile;
  bool mReplace = false;
  bool mValid = false;  // a file was chosen (its name is not empty)
};

// The hook of a classic dialog area: item operations on a platform dialog by absolute item
// number, and the calls the dialog makes.
class OzDialogHook {
 public:
  virtual ~OzDialogHook() = default;
  virtual void OnDialogInit() = 0;
  // A click on an item: its absolute number (subtract GetItemOffset for the area's own).
  virtual void OnDialogItemEvent(int item) = 0;
  // The open dialog's chosen file; false refuses it and keeps the dialog open.
  virtual bool OnFileOpen(const OzFile&) { return true; }

  void SetDialog(DialogRef dialog, int16_t offset) {
    mDialog = dialog;
    mItemOffset = offset;
  }
  DialogRef GetDialog() const { return mDialog; }
  int16_t GetItemOffset() const { return mItemOffset; }

  static void EnableDialogItem(DialogRef dialog, int16_t item, bool enable);
  static void SetDialogPopupSelection(DialogRef dialog, int16_t item, int16_t index);  // 0-based
  static int16_t GetDialogPopupSelection(DialogRef dialog, int16_t item);
  static void SetDialogButton(DialogRef dialog, int16_t item, int16_t value);
  static int16_t GetDialogButton(DialogRef dialog, int16_t item);
  static void SetDialogEditText(DialogRef dialog, int16_t item, ConstStr255Param text);
  static void CopyDialogEditText(DialogRef dialog, int16_t item, Str255 text);
  // Moves the keyboard focus there when needed, then selects start..end (end at most 32767).
  static void SelectDialogEditText(DialogRef dialog, int16_t item, int16_t start, int32_t end);
  static void LoadDialogPopupFromStringResource(DialogRef dialog, int16_t item, int16_t listID);  // nothing

 protected:
  DialogRef mDialog = nullptr;
  int16_t mItemOffset = 0;
};

// A file dialog's hook takes the custom area's own item numbers (0 = its first item).
class OzFileDialogHook : public OzDialogHook {
 public:
  void SetButton(int16_t item, int16_t value) { SetDialogButton(mDialog, int16_t(item + mItemOffset), value); }
  void EnableItem(int16_t item, bool enable) { EnableDialogItem(mDialog, int16_t(item + mItemOffset), enable); }
};

class OzFileDialog {
 public:
  virtual ~OzFileDialog();
  OzFileDialog(const OzFileDialog&) = delete;
  OzFileDialog& operator=(const OzFileDialog&) = delete;
  // Runs the dialog; true when the platform ran it. The reply's valid flag tells whether a
  // file was chosen.
  virtual bool DoModal() = 0;

  const OzFileReply& GetReply() const { return mReply; }
  OSStatus GetStatus() const { return mStatus; }

 protected:
  OzFileDialog(int16_t customAreaID, OzFileDialogHook* hook, const OzFileFilterList* filters);
  static NavDialogCreationOptions Options(ConstStr255Param prompt, uint32_t flags, const OzFileFilterList* filters,
                                          bool open);
  static void EventProc(NavEventCallbackMessage message, NavCBRecPtr params, void* self);
  bool Run();

  int16_t mCustomAreaID;
  OzFileDialogHook* mHook;            // not owned
  const OzFileFilterList* mFilters;   // not owned
  OzFileReply mReply;
  OSStatus mStatus = 0;
  NavEventUPP mEventProc = nullptr;
  NavDialogRef mDialog = nullptr;
  Handle mCustomItems = nullptr;      // the custom area's 'DITL', while the dialog runs
  bool mSave = false;
};

class OzGetFileDialog : public OzFileDialog {
 public:
  typedef bool (*Predicate)(const OzFile&);
  OzGetFileDialog(ConstStr255Param prompt, Predicate predicate, const OzFile* defaultFile, ConstStr255Param defaultName,
                  uint32_t flags, const OzFileFilterList* filters, int16_t customAreaID = 0,
                  OzFileDialogHook* hook = nullptr);
  bool DoModal() override;
  // What the dialog shows of an item (folders and items that are no files always).
  bool Shows(const FSRef& item, bool isFolder, OSType type) const;

 private:
  static Boolean FilterProc(AEDesc* item, void* info, void* self, NavFilterModes mode);
  NavTypeListHandle mTypeList = nullptr;  // given to the platform only before Mac OS X 10.4
  NavObjectFilterUPP mFilterProc = nullptr;
  Predicate mPredicate;
};

class OzPutFileDialog : public OzFileDialog {
 public:
  OzPutFileDialog(ConstStr255Param prompt, const OzFile* defaultFile, ConstStr255Param defaultName, uint32_t flags,
                  const OzFileFilterList* filters, int16_t customAreaID = 0, OzFileDialogHook* hook = nullptr);
  bool DoModal() override;
};
