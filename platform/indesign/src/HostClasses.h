// Implementation ids of the host's own implementations and the registration of each part.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDocumentCommands.h"

class ICommand;
class IDataBase;

constexpr ImplementationID kCompoundCmdImpl{0x1F102};
constexpr ImplementationID kCmdCollectionImpl{0x1F103};
constexpr ImplementationID kTextModelImpl{0x1F156};
// Page-item content reuses the document model's hierarchy and geometry.
constexpr ImplementationID kHostHierarchyImpl{0x1F150};
constexpr ImplementationID kHostGeometryImpl{0x1F151};
constexpr ImplementationID kHostAnchorImpl{0x1F307};
// The master a command applies (DocumentCommands.cpp), also on the new-page command.
constexpr ImplementationID kApplyMasterCmdDataImpl{0x1F177};
// Fonts (Fonts.cpp), on the application and font bosses.
constexpr ImplementationID kFontMgrImpl{0x1F165};
constexpr ImplementationID kFontFamilyImpl{0x1F16A};
constexpr ImplementationID kFontImpl{0x1F16B};
// Text attributes (TextAttributes.cpp) on the story boss.
constexpr ImplementationID kTextModelCmdsImpl{0x1F418};
constexpr ImplementationID kComposeScannerImpl{0x1F419};

// Tagged text (TaggedTextAttributes.cpp, TaggedTextImport.cpp).
constexpr uint32 kTaggedTextAttrImportExportImpl = 0x1F280;
constexpr ImplementationID kTaggedTextImportProviderImpl{0x1F281};
constexpr ImplementationID kTaggedTextImportServiceImpl{0x1F282};

namespace k2 {
void RegisterSubject();
void RegisterGenericData();
void RegisterCommandClasses();
void RegisterDocumentClasses();
void RegisterTextClasses();  // stories (TextModel.cpp)
void RegisterApplicationClasses();
void RegisterSelectionClasses();  // views and selection (Selection.cpp)
void RegisterSignalClasses();
void RegisterAdornmentClasses();
void RegisterDrawingClasses();  // the interface colours (Drawing.cpp)
// Page-item content: text frames, pictures, tables, anchored objects (after the page items).
void RegisterContentClasses();
// Page items: swatches and stroke styles (Swatches.cpp); geometry commands, scrap, script
// labels and item types (PageItems.cpp).
void RegisterSwatchClasses();
void RegisterPageItemClasses();
// A new document's special and standard swatches.
void AddDefaultSwatches(IDataBase* db);
// A document read from a file: page items whose stored geometry or place in the item lists
// is damaged are left out (with their children); the number left out.
int32 LeaveOutDamagedItems(IDataBase* db);
// Page-item creation: splines and text frames without a parent, applied graphic attributes,
// column settings (PageItemCreation.cpp). NewFrame makes a frame under parent, or with no
// parent for kInvalidUID (DocumentCommands.cpp).
void RegisterCreationClasses();
UID NewFrame(IDataBase* db, UID parent, const INewFrameCmdData::Params& p);
// A spread of class cls (a document or master spread) with its spread layers and `pages`
// pages of the size, laid out about its centre; not yet in any list (DocumentCommands.cpp).
UID NewSpread(IDataBase* db, ClassID cls, int32 pages, const PMRect& size);
// The master page on masterSpread that the page takes its items from, down its chain of
// masters (its master page, the master page that one is based on, ...); kInvalidUID when the
// chain never reaches masterSpread (DocumentCommands.cpp).
UID MasterPageInChain(IDataBase* db, UID page, UID masterSpread);
// Pages and spreads added, pages' margins and columns, batch commands (PageCommands.cpp).
void RegisterPageCommandClasses();
void RegisterDialogClasses();  // dialogs and widgets (Dialogs.cpp)
// Text links, story locks, the recorded composer, the utilities (HostUtilities.cpp).
void RegisterTextLinkClasses();
void RegisterUtilityClasses();
// The text attributes' tagged-text interface, and the tagged-text import filter.
void RegisterTaggedTextAttributes();
void RegisterTaggedTextImport();
// Tells the story's observers (its subject) that cmd changed its text, as typing does:
// composition and selections follow (TextFrames.cpp).
void AnnounceTextChange(ICommand* cmd, IDataBase* db, UID story);
void RegisterPDFPlacePrefs();  // the session's PDF place preferences (PDFPlacePrefs.cpp)
}  // namespace k2
