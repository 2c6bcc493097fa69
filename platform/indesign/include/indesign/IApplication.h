// The session and the application: the document list and the front document, layout
// windows, tools, progress bars, the clipboard, the main window, modal dialogs.
//
// Nothing is drawn: layout views record whether drawing is on and how often they were
// invalidated, and what a user would do (open a modal dialog, copy text) is a call on the
// substitute controls at the end of this file.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <string>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IDocument;
// A window of the window system.
typedef void* SysWindow;
class ISelectionManager;
class ITextModel;
class IWorkspace;

class IDocumentList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDOCUMENTLIST;
  virtual int32 GetDocCount() const = 0;
  virtual IDocument* GetNthDoc(int32 n) const = 0;  // not counted; first opened first
  virtual int32 GetDocIndex(IDataBase* db) const = 0;  // -1
};

class IApplication : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IAPPLICATION;
  virtual IDocumentList* QueryDocumentList() const = 0;
};

class ISession : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISESSION;
  virtual IApplication* QueryApplication() const = 0;
  virtual IWorkspace* QueryWorkspace() const = 0;
  virtual UIDRef GetWorkspaceRef() const = 0;
  virtual IDataBase* GetSessionDataBase() const = 0;
};

// The session; never null. The caller does not release it.
K2_API ISession* GetExecutionContextSession();
// Interface iid of the session workspace (counted), as preferences are asked for.
K2_API IPMUnknown* QuerySessionPreferences(PMIID iid);

// The application's main window (interface 0x144 of the application).
class IApplicationWindow : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IAPPLICATIONWINDOW;
  virtual SysRect GetBounds() const = 0;
};

// Progress bars (interface 381 of the application).
class IProgressBarManager : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPROGRESSBARMANAGER;
  virtual bool GetSuppressed() const = 0;
  virtual void SetSuppressed(bool on) = 0;
};

// A tool of the toolbox.
class ITool : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITOOL;
  virtual bool IsTextTool() const = 0;
};

class K2_API ToolBoxUtils {
 public:
  static ITool* QueryActiveTool();           // counted; null when none
  static ITool* QueryTool(ClassID toolClass);  // counted; null for an unknown tool
  static bool SetActiveTool(ITool* tool);
};

// The clipboard (the session's interface 0x7514).
class IClipboardController : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICLIPBOARDCONTROLLER;
  virtual bool DataExists() const = 0;
  // Its contents in the text flavour as a story of the clipboard's own database
  // (counted); null when it holds no text.
  virtual ITextModel* QueryTextModel() = 0;
};
K2_API IClipboardController* QueryClipboardController();  // counted

// A layout window's view of one document: a boss of class kLayoutWidgetBoss with an
// ISubject (showing another page announces kShownPageChangedMessage, protocol
// IID_ILAYOUTCONTROLDATA) and a selection of its own. The application holds every open
// view; callers do not release what LayoutUIUtils hands out.
class K2LayoutView : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTCONTROLDATA;
  virtual IDataBase* GetDataBase() const = 0;  // null once the window has closed
  virtual bool IsDrawingEnabled() const = 0;
  virtual void EnableDrawing(bool on) = 0;
  virtual void Invalidate() = 0;
  virtual int32 GetInvalidationCount() const = 0;
  virtual UID GetShownSpread() const = 0;
  virtual UID GetShownPage() const = 0;
  virtual void ShowPage(UID spread, UID page) = 0;
  virtual ISelectionManager* GetSelectionManager() const = 0;  // not counted; never null
};

// Data of the show-spread command (kShowSpreadCmdBoss, its item list the spread, its
// IUIDData the page, its IBoolData unused here): the document and the view that shows it.
class ILayoutCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTCMDDATA;
  virtual void Set(const UIDRef& document, K2LayoutView* view) = 0;  // keeps a reference to the view
  virtual UIDRef GetDocument() const = 0;
  virtual K2LayoutView* GetLayoutView() const = 0;  // not counted
};

class K2_API LayoutUIUtils {
 public:
  // The document of the front layout window (not counted); null when none is open.
  static IDocument* GetFrontDocument();
  static void SetFrontDocument(IDataBase* db);
  // The document's layout windows, first opened first.
  static std::vector<K2LayoutView*> GetLayoutViews(IDataBase* db);
  static K2LayoutView* GetFrontView(IDataBase* db);  // null without a window
  static K2LayoutView* GetFrontLayoutView();         // the front document's; null when none
  static K2LayoutView* OpenLayoutWindow(IDataBase* db);
  static void CloseLayoutWindows(IDataBase* db);
};

// The state of modal dialogs: which is in front. A state object is made around work that
// opens dialogs of its own; they are counted so tests can see they were deleted.
class K2_API K2ModalDialogState {
 public:
  K2ModalDialogState();
  ~K2ModalDialogState();
  K2ModalDialogState(const K2ModalDialogState&) = delete;
  K2ModalDialogState& operator=(const K2ModalDialogState&) = delete;
  static bool IsModalDialogOpen();
  static SysWindow GetFrontModalWindow();  // null when none
};

// The session workspace's preferences (every plug-in's interfaces on it) saved to a file
// like a document, and read back into the running session. kSuccess or kFailure (why, when
// given, has the Mac OS error of a failed save); a failed load changes nothing.
K2_API ErrorCode OzSaveSessionPreferences(const std::string& posixPath, int16_t* why = nullptr);
K2_API ErrorCode OzLoadSessionPreferences(const std::string& posixPath);

// Substitute controls.
K2_API void OzOpenModalDialog(SysWindow window);  // a modal dialog comes to the front
K2_API void OzCloseModalDialog();             // the front one goes
K2_API int32 OzLiveModalDialogStates();
K2_API void OzSetAppWindowBounds(const SysRect& r);
K2_API void OzSetClipboardText(const std::u16string& text);  // text flavour
K2_API void OzSetClipboardNonText();                         // data, but no text flavour
K2_API void OzClearClipboard();
// Closes every document and forgets the session's state, for tests that need a fresh host.
K2_API void OzResetSession();
