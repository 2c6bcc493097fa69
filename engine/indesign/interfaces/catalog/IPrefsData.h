// IPrefsData: the catalog settings record as the session preferences and the settings
// command hold it. The engine copies the whole record (Copy) before each action; every
// change of the session preferences goes through SetPrefsCmd (TabulonPrefsUtils).
#pragma once
#include "catalog/TabulonID.h"
#include "catalog/tbxprefs.h"
#include "indesign/IPMUnknown.h"
#include "indesign/PMString.h"

class IPrefsData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPREFSDATA;

  virtual void Set(const IPrefsData* other) = 0;  // copies the other's record
  virtual void Set(const tbxprefs& record) = 0;
  virtual void Copy(tbxprefs* out) const = 0;
  virtual const tbxprefs* GrabSettings() const = 0;  // the record itself
  virtual void SetDataImportSettings(const DataImportSettings& settings) = 0;  // all nine words
  virtual void GetDataImportSettings(DataImportSettings* out) const = 0;      // nothing for null
  virtual void SetDataCharacterSet(tbxio_charset charset) = 0;
  virtual tbxio_charset GetDataCharacterSet() const = 0;

  virtual short GetSuppressRedisplay() const = 0;
  virtual void SetSuppressRedisplay(short on) = 0;
  virtual short GetAutoUpdate() const = 0;
  virtual void SetAutoUpdate(short on) = 0;
  virtual tbx_keyselection GetKeySelectionMethod() const = 0;
  virtual void SetKeySelectionMethod(tbx_keyselection method) = 0;
  // The stored system string as a host string held by the object.
  virtual const PMString& GetKeySelectionSearchString() const = 0;
  virtual void SetKeySelectionSearchString(const PMString& s) = 0;  // at most 15 bytes kept
  virtual tbx_shortcutstype GetShortcutsType() const = 0;
  virtual void SetShortcutsType(tbx_shortcutstype type) = 0;
  virtual short GetAutoAddChange() const = 0;
  virtual void SetAutoAddChange(short on) = 0;
  virtual ozlog_level GetBatchLogLevel() const = 0;
  virtual void SetBatchLogLevel(ozlog_level level) = 0;
  virtual ozlog_level GetLogLevel() const = 0;
  virtual void SetLogLevel(ozlog_level level) = 0;
  virtual UInt32 GetLogCreator() const = 0;
  virtual void SetLogCreator(UInt32 creator) = 0;
  virtual short GetIgnorePictures() const = 0;
  virtual void SetIgnorePictures(short on) = 0;
  virtual short GetIgnoreHiddenLayers() const = 0;
  virtual void SetIgnoreHiddenLayers(short on) = 0;
  virtual short GetFuzzyPicLookup() const = 0;
  virtual void SetFuzzyPicLookup(short on) = 0;
  virtual short GetCreateRecords() const = 0;
  virtual void SetCreateRecords(short on) = 0;
  virtual tbxio_datakind GetDataSourceKind() const = 0;
  virtual void SetDataSourceKind(tbxio_datakind kind) = 0;
  virtual tbxio_datakind GetDataDestinationKind() const = 0;
  virtual void SetDataDestinationKind(tbxio_datakind kind) = 0;
  virtual int32 GetPictureSearchLevels() const = 0;
  virtual void SetPictureSearchLevels(int32 levels) = 0;
  virtual short GetDisableInteractiveUpdate() const = 0;
  virtual void SetDisableInteractiveUpdate(short on) = 0;
  virtual tbx_warnlevel GetWarningLevel() const = 0;
  virtual void SetWarningLevel(tbx_warnlevel level) = 0;
};

class TabulonPrefsUtils {
 public:
  // The session preferences (counted; the caller releases); null without the plug-in.
  static IPrefsData* QueryCurrent();

  // Holds the data of a new SetPrefsCmd loaded with the current (or the given) preferences;
  // the caller changes fields through it, and the destructor processes the command: one
  // undoable step per holder. Empty when the command cannot be made.
  class SetPrefsCmdPtr {
   public:
    SetPrefsCmdPtr();
    explicit SetPrefsCmdPtr(const IPrefsData* from);
    ~SetPrefsCmdPtr();
    SetPrefsCmdPtr(const SetPrefsCmdPtr&) = delete;
    SetPrefsCmdPtr& operator=(const SetPrefsCmdPtr&) = delete;
    IPrefsData* operator->() const { return fData; }
    IPrefsData* get() const { return fData; }
    explicit operator bool() const { return fData != nullptr; }
    // Processes the command now and gives its error code; the destructor then does nothing.
    ErrorCode Process();

   private:
    void Init(const IPrefsData* from);
    IPrefsData* fData = nullptr;  // counted
  };
};
