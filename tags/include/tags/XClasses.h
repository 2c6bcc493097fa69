// The tagged-text plug-in's adapter classes over the host layers: a story that buffers
// imported text and makes one undo step of an import, page items with the catalog plug-in's
// links (reached by the host's numbers only: without that plug-in there are none), the
// document's tag file, the PDF place options and the plug-in's selection manager. They
// share the catalog engine's class names but are this plug-in's own.
#pragma once
#include "engine/tbxkeyfield.h"
#include "indesign/ICommand.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzSelection.h"
#include "oz/OzStreamingStory.h"
#include "tags/SigiloID.h"

class OzFile;

// The text-thread plug-in's thread manager of a document (interface 0xA6718 on its root),
// counted; null without that plug-in.
constexpr PMIID kSigiloThreadManagerIID{0xA6718};
IPMUnknown* QueryTextThreadManager(IDataBase* db);

// The catalog plug-in's numbers: its link data on page items and its set-link command.
constexpr PMIID kSigiloCatalogLinkDataIID{0x43A03};
constexpr ClassID kSigiloCatalogSetLinkCmdBoss{0x43A0B};
constexpr ClassID kSigiloCatalogLinkTextAttr{0x43A0F};  // the link attribute of text

class OzCharacterAttributeMgr;

class XStory : public OzStreamingStory {
 public:
  XStory(OzDocument* doc, UID story, const RangeData* range);
  explicit XStory(const OzPageItem& textFrame);
  ~XStory() override;

  // Opens the import's command sequence ("A8DcImport") and deletes the selected text: the
  // delete's result.
  bool StartTextInsertion();
  // Writes the cache, shows the selection and closes the sequence StartTextInsertion opened.
  void FinishTextInsertion();
  bool IsInsertionOpen() const { return mSequence != nullptr; }
  // Attributes of other plug-ins over [start, end): true when one was made and applied
  // (never when no plug-in provides its class).
  bool ApplyMark(long start, long end, unsigned long kind, const unsigned short* text, unsigned long length);
  bool ApplyMarkReference(long start, long end, unsigned long kind, short flag1, short flag2, short flag3, short flag4,
                          long number, const unsigned short* text, unsigned long length);
  bool ApplySubStoryName(long start, long end, const unsigned short* text, unsigned long length);
  bool ApplyCatalogLink(long start, long end, const tbx_keyfield& link);
  // Master m on the insertion point's page (Sigilo numbering), following the story's thread
  // onto the page: 0; -1 when the thread has no frame list there; -2, -3 as
  // OzDocument::ApplyMasterToPage, -3 also when no frame shows the insertion point.
  int32_t ApplyMaster(long master, bool pageOnly, bool unlessSame);

  OzDocument::AMHistory& GetMasterHistory() { return mHistory; }

  // The catalog link of text that is open while runs go by.
  struct CatalogLinkState {
    tbx_keyfield link{};
    bool open = false;
  };
  // Set names without case; keys only for own keys; price styles only for prices; flags
  // 0x2 and 0x4, sub-fields, placements. False when either is null.
  static bool CatalogLinksEqual(const tbx_keyfield* a, const tbx_keyfield* b);
  // The run's link attribute (among its overrides) opens a link: true when it is valid and
  // not the open one (the state then holds it); no attribute closes the state.
  static bool IsCatalogLinkOpenRun(const OzCharacterAttributeMgr* attributes, CatalogLinkState& state);
  // The open link ends here (no attribute, a valid other link, or null attributes at the
  // end of the text): true, the link copied to closed and the state closed.
  static bool IsCatalogLinkCloseRun(const OzCharacterAttributeMgr* attributes, CatalogLinkState& state,
                                    tbx_keyfield* closed);

 private:
  ICommandSequence* mSequence = nullptr;
  OzDocument::AMHistory mHistory{kInvalidUID, kInvalidUID};
};

class XPageItem : public OzPageItem {
 public:
  explicit XPageItem(OzDocument* doc) : OzPageItem(doc) {}
  XPageItem(OzDocument* doc, UID uid) : OzPageItem(doc, uid) {}
  XPageItem(const OzPageItem& item) : OzPageItem(item) {}  // NOLINT: an item is an XPageItem
  ~XPageItem() override = default;

  XStory* QueryStory() const;  // a new story of the text frame (the caller releases it); null
  // The catalog link of the item; false without one (always without the catalog plug-in).
  bool GetTag(tbx_keyfield* out) const;
  // Sets it through the catalog plug-in's command; a failure never leaves the global error set.
  void SetTag(const tbx_keyfield& link) const;
};

class XDocument : public OzDocument {
 public:
  using OzDocument::OzDocument;
  // The tag file the document was made from (the document file list), else its own file.
  bool GetFile(OzFile& file) const;
};

class XApplication {
 public:
  // A new story of the referenced text model with the insertion point at position (clipped);
  // null when the reference names no text model.
  static XStory* QueryStoryFrom(const UIDRef& story, long position);
  // Page and crop of the next placed PDF (crop 0 -> 6, 2 -> 5, 3 -> 4, other -> 0); only for
  // page > 0 and only when the session's PDF place preferences differ.
  static void SetPDFImportOptions(long page, long crop);
};

class XSelectionMgr : public OzSelectionMgr {
 public:
  void GetSelection(OzSelection* selection) const override;
  ~XSelectionMgr() override = default;
  // The singleton, made as an XSelectionMgr on first use.
  static XSelectionMgr* GrabInstance();
  // The story of a single selected text frame (the caller releases it); null otherwise.
  static XStory* QuerySelectedStory();
};

// What XSelectionMgr asks of the selection: the first slots of the plug-in's suite.
class ISigilumSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISIGILUMSUITE;
  virtual bool16 CanExtractSelection() const = 0;
  virtual void ExtractSelection(OzSelection* selection) const = 0;
};

namespace sigilo {
void RegisterSuites(PluginID owner);
}
