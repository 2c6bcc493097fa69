// The document: the root object of its database. It names the document's workspace
// (preferences shared by the whole document) and answers the spread, page, layer and
// section lists of ISpread.h and ILayerList.h.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IDocument : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDOCUMENT;
  virtual void GetName(PMString& name) const = 0;  // as the host shows it
  virtual void SetName(const PMString& name) = 0;
  virtual UIDRef GetDocWorkSpace() const = 0;
  virtual void SetDocWorkSpace(UID uid) = 0;
  virtual IDataBase* GetDocumentDataBase() const = 0;
};

// The workspace of a document or of the session: a boss of preferences.
class IWorkspace : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IWORKSPACE;
  virtual bool IsSessionWorkspace() const = 0;
};

// Page set-up preferences of the document workspace.
class IPageSetupPrefs : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPAGESETUPPREFS;
  virtual int32 GetPagesPerSpread() const = 0;
  virtual void SetPagesPerSpread(int32 n) = 0;
  virtual PMRect GetPageSizePref() const = 0;  // (0, 0, width, height)
  virtual void SetPageSizePref(const PMRect& r) = 0;
  virtual bool GetPrimaryTextFrame() const = 0;  // new masters get a primary text frame
  virtual void SetPrimaryTextFrame(bool on) = 0;
  virtual bool GetFacingPages() const = 0;
};

// Margins and columns of pages (the workspace's defaults).
class IMarginColumnPrefs : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMARGINCOLUMNPREFS;
  virtual void GetMargins(PMReal* left, PMReal* top, PMReal* right, PMReal* bottom) const = 0;
  virtual void SetMargins(PMReal left, PMReal top, PMReal right, PMReal bottom) = 0;
  virtual int32 GetColumnCount() const = 0;
  virtual PMReal GetGutter() const = 0;
  virtual void SetColumns(int32 count, PMReal gutter) = 0;
};

// Whether the rulers show (document workspace).
