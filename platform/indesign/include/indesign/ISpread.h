// Spreads, master spreads, pages and sections of a document.
//
// A spread holds its pages side by side; spread coordinates have their origin at the
// spread's centre, pages extend to the left and right of it and are centred vertically.
// Each document layer has one spread layer on every spread, in layer order; page items
// are children of spread layers (IHierarchy.h).
#pragma once
#include "indesign/HostIDs.h"
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"
#include "indesign/IGenericData.h"

class ISpreadList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISPREADLIST;
  virtual int32 GetSpreadCount() const = 0;
  virtual UID GetNthSpreadUID(int32 n) const = 0;  // kInvalidUID out of range
  virtual int32 GetSpreadIndex(UID spread) const = 0;  // -1 when not a document spread
  virtual void InsertSpread(UID spread, int32 at) = 0;  // at -1: at the end
};

class IMasterSpreadList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMASTERSPREADLIST;
  virtual int32 GetMasterSpreadCount() const = 0;
  virtual UID GetNthMasterSpreadUID(int32 n) const = 0;
  virtual int32 GetMasterSpreadIndex(UID master) const = 0;
  virtual void InsertMasterSpread(UID master, int32 at) = 0;
};

class ISpread : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISPREAD;
  virtual int32 GetNumPages() const = 0;
  virtual UID GetNthPageUID(int32 n) const = 0;
  virtual int32 GetPageIndex(UID page) const = 0;  // position within the spread, -1
  virtual void InsertPage(UID page, int32 at) = 0;  // at -1: at the end
  virtual void RemovePage(UID page) = 0;
  // The spread layer of document layer `layer` (the page items' parent), kInvalidUID.
  virtual UID QueryLayerUID(UID documentLayer) const = 0;
};

// A master spread's two names: the prefix with the base name ("A-Master") and the base
// name alone ("Master"); and its primary text frame, if any.
class IMasterSpread : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMASTERSPREAD;
  virtual void GetName(PMString& full) const = 0;
  virtual void GetBaseName(PMString& base) const = 0;
  virtual void SetNames(const PMString& prefix, const PMString& base) = 0;
  virtual UID GetPrimaryTextFrameUID() const = 0;  // the frame on its first page
  virtual void SetPrimaryTextFrameUID(UID frame) = 0;
};

// The document's pages in order, across its spreads.
class IPageList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPAGELIST;
  virtual int32 GetPageCount() const = 0;
  virtual UID GetNthPageUID(int32 n) const = 0;
  virtual int32 GetPageIndex(UID page) const = 0;  // -1
  // The page's name as page numbering shows it: section prefix and number ("3", "A-1").
  virtual void GetPageString(UID page, PMString& name) const = 0;
  virtual int32 GetPageNumber(UID page) const = 0;  // the section's number for it
};

// Of a page: the master spread applied to it and the master page it uses.
class IMasterPage : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMASTERPAGE;
  virtual UID GetMasterSpreadUID() const = 0;
  virtual int32 GetMasterPageIndex() const = 0;  // the page of the master spread used
  virtual void SetMasterPageData(UID masterSpread, int32 masterPageIndex) = 0;
};

// Sections: each starts at a page, numbers from its start number and carries a marker.
class ISectionList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISECTIONLIST;
  struct Section {
    UID startPage;
    int32 startNumber = 1;
    PMString prefix;
    PMString marker;
  };
  virtual int32 GetSectionCount() const = 0;
  virtual Section GetNthSection(int32 n) const = 0;
  virtual void SetSections(const std::vector<Section>& sections) = 0;
  // The section of the page at that index in the page list; -1.
  virtual int32 GetSectionIndexOfPage(int32 pageIndex) const = 0;
  // The side of the page at that index: true for a right-hand page (of facing pages, the
  // second of its spread); false for a left-hand one, any page of single pages, or none.
  virtual bool16 IsRightHandPage(int32 pageIndex) const = 0;
};

// Of a page: its margins, the document's unless the page has its own or none (persistent).
class IMargins : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMARGINS;
  virtual bool16 HasMargins() const = 0;
  virtual void GetMargins(PMReal* left, PMReal* top, PMReal* right, PMReal* bottom) const = 0;  // 0 without
  virtual void SetMargins(PMReal left, PMReal top, PMReal right, PMReal bottom) = 0;
  virtual void SetNoMargins() = 0;
};

// Of a page: its columns, the document's unless the page has its own (persistent).
class IColumns : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOLUMNS;
  virtual int32 GetNumberOfColumns() const = 0;
  virtual PMReal GetGutter() const = 0;
  virtual void SetColumns(int32 count, PMReal gutter) = 0;
};

// The document's pasteboard: the area that holds the spreads.
class IPasteboard : public IValueData<PMRect> {
 public:
  static constexpr PMIID kDefaultIID = IID_IPASTEBOARD;
  PMRect GetPasteboardBounds() const { return Get(); }
  void SetPasteboardBounds(const PMRect& r) { Set(r); }
};
