// OzDocument: the layers' handle on one open host document. It wraps the document's
// database (which it does not own) and answers spreads, pages, masters, layers, views,
// coordinates and items in plain numbers, UIDs and strings.
//
// Spread indexes run over the document spreads first (0..S-1) and then the master spreads
// (S..S+M-1, in the host's master order). Page indexes are positions in the page list.
#pragma once
#include <cstdint>

#include "indesign/IDataBase.h"
#include "oz/OzRect.h"
#include "oz/OzRefCountedObject.h"

class IDocument;
class IGeometry;
class IOzPageItemIterator;
class ISpread;
class IWorkspace;
class OzColorInfo;
class OzFile;
class OzPageItem;
class OzCharacterStyleInfo;
class OzFont;
class OzParagraphStyleInfo;
class PMString;
class OzPageItemInfo;
class OzStream;
class OzStory;
class OzStrokeTypeInfo;
class tstring;
struct OzStrokeTypeID;
typedef int32_t OzStdStrokeType;
enum OzStdColorType : int32_t;

// What GetPageInfo fills in.
struct OzPageInfo {
  int32_t spread = 0;         // spread index of the page
  int32_t pageInSpread = 0;   // position within its spread; -1 for a negative page
  int32_t pageInSpread2 = 0;  // the same again
  int32_t page = 0;           // the page index given
  int32_t pageNumber = 0;     // the page's number from the section numbering
};
static_assert(sizeof(OzPageInfo) == 20);

class OzBaseDocument : public OzRefCountedObject {};

class OzDocument : public OzBaseDocument {
 public:
  // The last page and spread ApplyMasterToPage was given with this record.
  struct AMHistory {
    UID page;
    UID spread;
  };

  explicit OzDocument(IDataBase* db) : mDataBase(db) {}
  explicit OzDocument(IDocument* doc);
  bool operator==(const OzDocument& other) const { return mDataBase == other.mDataBase; }
  IDataBase* GetDataBase() const { return mDataBase; }

  // Host access. Query... results are counted; the caller releases them.
  IDocument* QueryDocument() const;
  IWorkspace* QueryWorkSpace() const;
  UIDRef GetDocUIDRef() const;
  IPMUnknown* Instantiate(UID uid, PMIID iid) const;
  ClassID GetClass(UID uid) const;
  // False for a document never saved (the file is left alone).
  bool GetFile(OzFile& file) const;
  void GetName(tstring& name) const;
  bool EnableUndo(bool) { return true; }
  bool IsUndoEnabled() const { return true; }

  // Spreads and pages.
  int32_t GetDocumentSpreadCount() const;
  int32_t GetMasterSpreadCount() const;
  ISpread* QueryNthSpread(int32_t n) const;  // null beyond the masters
  int32_t GetPagesPerSpread() const;          // 2 without page set-up preferences
  int32_t GetPageCount() const;
  int32_t GetPageSpreadNumber(int32_t page) const;  // -1
  void GetPageName(int32_t page, unsigned char* buffer, int32_t cap) const;
  void GetSectionMarker(int32_t page, unsigned char* buffer, int32_t cap) const;
  // The pages of document spread n in spread order (the caller deletes the array with
  // delete[]); null, with count untouched, for a master spread or beyond.
  int32_t* NewSpreadPageNumberList(int32_t spread, int32_t& count) const;
  void GetMasterSpreadName(int32_t i, tstring& name) const;
  int32_t GetMasterSpreadIndex(const tstring& name) const;
  int32_t GetMasterSpreadIndex(int32_t spread, int32_t pageInSpread) const;
#if OZ_SIGILO_BUILD
  // The tagged-text build numbers master pages too: page numbers P.. are the pages of the
  // master spreads in master order (P the document's page count), spread numbers S.. the
  // master spreads. Every page or spread number of this build's members counts so.
  IGeometry* QueryNthPage(int32_t n) const;  // counted; null out of range
  int32_t GetPageNumberFromUID(const UID& page) const;  // -1
  int32_t GetSpreadNumberFromUID(const UID& spread) const;  // -1
  // The name of master spread m after what buf holds (at most cap units, terminated).
  void AppendMasterSpreadName(unsigned short* buf, unsigned long cap, int32_t m) const;
  // 0; -2 for a page that is no document page; -3 when the command failed. Pages that have
  // the master already are left out; none left is 0 with no command.
#else
  // 0, -2 for a negative page, -3 when the command failed. The global error code is
  // cleared in every case.
#endif
  int32_t ApplyMasterToPage(int32_t page, int32_t master, bool pageOnly, bool skipRepeats, AMHistory* history);
  void GetPageInfo(int32_t page, OzPageInfo* info) const;
  int32_t GetCurrentPageNumber() const;
  int32_t GetCurrentSpreadNumber() const;

  // Coordinates: only translations are applied.
  void GetPasteboardBounds(OzRect& r) const;
  void SpreadToNativeSpread(OzPoint* p) const;
  void SpreadToNativeSpread(OzRect* r) const;
  void NativeSpreadToSpread(OzPoint* p) const;
  void NativeSpreadToSpread(OzRect* r) const;
  void PageToSpread(OzRect* r, int32_t page) const;
  void SpreadToPage(OzRect* r, int32_t page) const;

  // Layers.
  UID CreateLayer(const tstring& name);
  UID FindLayerIDByName(const tstring& name) const;
  UID DefaultLayerID() const;
  UID ActiveLayerID() const;
  bool AppendLayerName(tstring& name, UID layer) const;

  // Views.
  void FreezeViews(bool freeze);
  void BlockViewUpdates(bool block) { FreezeViews(block); }
  void UpdateViews();
  void ShowRulers(bool show);

  // Items. PutItem moves the item into the spread's part of the layer (0: the default
  // layer), in front or at the back; the item's UID, or 0.
  UID PutItem(UID item, int32_t spread, UID layer, bool front);
  UID PutItem(const OzPageItem& item, int32_t spread, UID layer, bool front);
  UID GroupItems(const K2Vector<UID>& items);  // the new group, or 0
  // A new item from its description (an OzTextItemInfo for kind 2), with no parent until
  // PutItem places it; the empty item when the host made none.
  OzPageItem CreatePageItem(const OzPageItemInfo& info);
  // The first page's override of the primary text frame of its master, made when it is
  // missing; kInvalidUID without a master or primary frame.
  UID GetPrimaryTextItemUID();
  OzPageItem GetPrimaryTextItem();  // the same as a page item (empty for none)

  // Iterators over the items of spread n (combined numbering) and page n; the caller
  // deletes them. Every frame (group members included, groups not), in hierarchy order:
  IOzPageItemIterator* NewSpreadItemIterator(int32_t spread) const;
  // The text frames of the spread, in hierarchy order:
  IOzPageItemIterator* NewSpreadTextItemIterator(int32_t spread) const;
  // The text frames on the page, front to back, then (withMaster) those of its master page.
  IOzPageItemIterator* NewPageTextItemIterator(int32_t page, bool withMaster) const;

  // Colours and stroke types (OzDocumentColor.h).
  UID GetStdColorID(OzStdColorType c) const;  // kInvalidUID
  UID FindColorID(const unsigned char* name) const;
  UID FindColorID(const tstring& name) const;
  bool GetColorInfo(UID swatch, OzColorInfo* info) const;
  OzStrokeTypeID GetStdStrokeTypeID(OzStdStrokeType t) const;
  OzStrokeTypeID FindStrokeTypeID(const tstring& name) const;
  OzStrokeTypeID FindStrokeTypeID(const UniChar* name) const;  // terminated
  bool GetStrokeTypeInfo(const OzStrokeTypeID& id, OzStrokeTypeInfo* info) const;

  // Stories: the UID of a new story made from the stream by the first import provider
  // that takes it, or from host tagged text; kInvalidUID with the error otherwise.
  UID CreateStoryUIDFromImportStream(OzStream* stream, int32_t& error);
  UID CreateStoryUIDFromIDTaggedText(const UniChar* text, int32_t length, int32_t& error);
  // As story objects: OzStory::CreateFromImportStream and CreateFromIDTaggedText (oz/text).

  // Styles, in the style groups of the document workspace. Names are zero-terminated
  // UTF-16; a name holding U+E00B is a full path of groups and a style. A null or empty name
  // finds nothing (kInvalidUID).
  UID FindParagraphStyleByName(const UniChar* name) const;
  UID FindCharacterStyleByName(const UniChar* name) const;
  // True when the name resolves without doubt: a full path, no style groups, or a plain
  // name that fewer than two styles carry.
  bool CanFindParagraphStyleByName(const UniChar* name) const;
  bool CanFindCharacterStyleByName(const UniChar* name) const;
  int32_t GetParagraphStyleCount() const;
  int32_t GetCharacterStyleCount() const;
  UID GetNthParagraphStyleID(int32_t n) const;  // depth first through the groups
  UID GetNthCharacterStyleID(int32_t n) const;
  UID GetNoneParagraphStyleID() const;
  UID GetNoneCharacterStyleID() const;
  // At most cap-1 units, terminated; empty when uid is no style.
  void GetNameFromStyleID(UniChar* buffer, uint32_t cap, UID uid) const;
  void GetFullPathFromStyleID(UniChar* buffer, uint32_t cap, UID uid) const;
  // New styles from definitions: OzAddCharacterStyle and OzAddParagraphStyle (oz/text).

  // Fonts. QueryFont: the face of that style of the family (its default face when it has
  // none of that name), counted; null when family is no font family of the document.
  OzFont* QueryFont(UID family, const UniChar* style) const;
  OzFont* QueryFont(UID family, const unsigned char* style) const;
  UID FontIDFromFont(const OzFont* font, bool add);
  UID FontIDFromFamilyName(const unsigned char* name, bool add);
  bool AppendFontFamilyName(UniChar* buffer, uint32_t cap, UID family) const;
  // Bold 1 and italic 2 of a style name, as the host classifies it; words that only hint
  // at them go to *guess.
  static uint32_t TypeFaceFlagsFromFontStyleName(const PMString& style, uint32_t* guess);
  uint32_t TypeFaceFlagsFromFont(const OzFont* font) const;
  bool AppendFontStyleNameForFontWithTypeFaceFlags(PMString& out, const OzFont* font, uint32_t flags) const;
  OzFont* QueryBaseFont(const OzFont* font) const;  // counted; null

  // Languages of the workspace's language list.
  UID FindLanguageID(const tstring& name) const;
  UID FindLanguageID(const unsigned char* name) const;
  UID DefaultLanguageID() const;
  bool AppendLanguageName(UniChar* buffer, uint32_t cap, UID language) const;

 private:
  UID PageUID(int32_t page) const;  // a number of this build's numbering
  UID MasterUID(int32_t i) const;
  IDataBase* mDataBase;
};
