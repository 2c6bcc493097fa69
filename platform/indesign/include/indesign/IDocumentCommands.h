// Data interfaces of the host's document commands (classes in HostIDs.h).
//
//   command                        item list before -> after    data
//   kNewDocCmdBoss                 - -> the new document         INewDocCmdData
//   kOpenLayoutCmdBoss             the document                 -
//   kSetDocNameCmdBoss             the document                 IStringData (the name)
//   kNewLayerCmdBoss               the document -> the layer    INewLayerCmdData
//   kApplyMasterSpreadCmdBoss      pages                        IApplyMasterCmdData
//   kMoveToLayerCmdBoss            items                        IUIDData (spread layer),
//                                                               IIntData (index, -1 front)
//   kGroupCmdBoss                  items -> the new group       -
//   kOverrideMasterPageItemCmdBoss master items -> overrides    IUIDData (the page)
//   kSetRulerPrefsCmdBoss          the document                 IBoolData
//   kNewFrameCmdBoss               spread layer -> the frame    INewFrameCmdData
//   kNewMasterSpreadCmdBoss        the document -> the master   IIntData (pages)
//   kCloseDocCmdBoss               the document                 -
//   kOpenDocCmdBoss                - -> the opened document      IStringData under
//                                                               IID_IOPENFILECMDDATA (path)
//   kInsertTextCmdBoss             the story                    IIntData (position; -1 before
//                                                               the final return), IStringData
//   kDeleteTextCmdBoss             the story                    IIntData (position), IIntData
//                                                               under IID_ILENGTHDATA (units)
//   kNewSpreadCmdBoss              - -> the new spreads          INewSpreadCmdData
//   kNewPageCmdBoss                - -> the new pages            IPageCmdData, IApplyMasterCmdData
//                                                               (the master of the pages),
//                                                               IBoolData (shuffle)
//   kArrangeSpreadCmdBoss          spreads                      IIntData (-1)
//   kMasterBatchCmdBoss,           -                            ICmdCollection: compound
//   kMasterBatch2CmdBoss,                                       commands (ICommand.h)
//   kLockAuditCmdBoss
// A page added with shuffle pushes the pages after it along the spreads, so that no spread
// holds more than the pages per spread; without it the spread grows. Pages keep their items
// where they sit on them. A document holds at most OzGetPageLimit() pages: adding beyond
// fails.
// The text commands announce their change on the story's subject (protocol ITextModel).
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <string>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

// The file a document command works on: a POSIX path in an IStringData.

// Saves the document to a file in one transaction; the document takes the file's name.
// kSuccess, or kFailure with the document and any earlier file unchanged and the Mac OS
// reason in *why.
K2_API ErrorCode DocumentSaveAs(IDataBase* db, const std::string& posixPath, int16_t* why = nullptr);

class INewDocCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWDOCCMDDATA;
  struct Params {
    bool openOptionA = true;  // the two options callers clear first
    bool openOptionB = true;
    PMReal margins[4] = {36, 36, 36, 36};  // left, top, right, bottom
    int32 columnCount = 1;
    PMReal gutter = 12;
    bool columnsFlag = true;
    bool masterTextFrame = false;
    PMRect pageSize{0, 0, 612, 792};
    int32 pageCount = 1;
    int32 pagesPerSpread = 1;
    // Why the command would refuse these settings (a page size or count out of range,
    // margins or columns that leave no room), or null when it takes them.
    K2_API const char* Problem() const;
  };
  virtual Params& GetParams() = 0;
  virtual bool GetCreateMasterTextFrame() const = 0;
  virtual void SetCreateMasterTextFrame(bool on) = 0;
  virtual UIDRef GetNewDocument() const = 0;  // after Do
  virtual void SetNewDocument(const UIDRef& doc) = 0;
};

class IApplyMasterCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IAPPLYMASTERCMDDATA;
  virtual void SetApplyMasterCmdData(UID masterSpread) = 0;
  virtual UID GetMasterSpreadUID() const = 0;
};

class INewLayerCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWLAYERCMDDATA;
  struct Settings {
    PMString name;
    bool visible = true;
    bool locked = false;
    bool guidesVisible = true;
    bool guidesLocked = false;
    UID color;
    bool printable = true;
    bool ignoreWrap = true;
  };
  virtual Settings& GetSettings() = 0;
};

class INewFrameCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWFRAMECMDDATA;
  struct Params {
    PMRect bounds;  // spread coordinates
    bool textFrame = false;
    int32 columns = 1;
    PMReal gutter = 12;
    // A text frame joins this frame list (kInvalidUID: a new story of its own).
    UID frameList;
  };
  virtual Params& GetParams() = 0;
};

// count new objects in a list of `owner`, the first at index `at` of it (-1 or the count:
// at the end).
class ICountAtCmdData : public IPMUnknown {
 public:
  virtual void Set(const UIDRef& owner, int32 count, int32 at) = 0;
  virtual UIDRef GetOwner() const = 0;
  virtual int32 GetCount() const = 0;
  virtual int32 GetAt() const = 0;
};

// New spreads without pages in the spread list of the document (the owner).
class INewSpreadCmdData : public ICountAtCmdData {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWSPREADCMDDATA;
};

// New pages on the spread (the owner).
class IPageCmdData : public ICountAtCmdData {
 public:
  static constexpr PMIID kDefaultIID = IID_IPAGECMDDATA;
};

constexpr int32 kDefaultPageLimit = 9999;
K2_API void OzSetPageLimit(int32 pages);  // for tests; kDefaultPageLimit by default

// Of the override command, after it ran: one entry per overridden master item.
class IOverrideMasterPageItemData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IOVERRIDEMASTERPAGEITEMDATA;
  struct Entry {
    UID masterItem;
    UID page;
    UID overrideItem;
    PMPoint offset;
  };
  virtual std::vector<Entry>& GetEntries() = 0;
};
