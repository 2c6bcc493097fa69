// Dialogs: the dialog manager makes a dialog from a plug-in's layout resource ('VIEW', see
// below), the dialog opens in a window, its controller fills and reads its widgets, and the
// host's modal wait plays the scripted answer queued for it (mac/OzScriptedAnswers.h, kind
// kHostDialog, id = the layout's resource id) as a person's actions on its widgets:
//   kText (widget id, text), kValue (check box or radio on/off), kPopup (entry), kSelect
//   (a text range), kHit (presses a button: widget 1 is OK, 2 is Cancel; other widgets
//   announce kTrueStateMessage), kMove (the window), kOK, kCancel, kCall.
// OK asks the controller to validate (a refusal keeps the dialog open), then to apply, and
// closes; Cancel tells the controller and closes. An answer that ends with the dialog still
// open, or no answer at all, is an error naming the dialog, which then closes as cancelled.
//
// Selectable dialogs (a list of panels) load their panels from the panel creators
// registered under a service id; OK and Cancel go to every panel's controller in order.
//
// A layout resource is text, one widget a line, a widget's children in braces after it:
//   <kind> <widget id> <left> <top> <right> <bottom> ["text"] [option ...] [{]
//   }
// kind: dialog, selectabledialog, panel, cluster, button, checkbox, radio, textedit,
// statictext, popup, picture, or a boss class id (a plug-in's own widget class, derived from
// one of those). Options: rsrc=<id> (a picture's resource), items="a;b" (pop-up entries),
// disabled, hidden, on (a check box or radio that starts on). Numbers are decimal or 0x hex;
// "#" starts a comment. The first widget is the dialog or panel itself.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <memory>
#include <string>
#include <vector>

#include "indesign/IApplication.h"
#include "indesign/IControlView.h"
#include "indesign/IPMUnknown.h"
#include "indesign/PMString.h"

// The user's locale; one here.
struct LocaleSetting {
  int32 language = 0;
  int32 region = 0;
  friend bool operator==(const LocaleSetting&, const LocaleSetting&) = default;
};
class K2_API MLocaleSetting {
 public:
  static LocaleSetting GetLocale();
};

// Where a resource is: a locale, a plug-in, a type and a number.
struct RsrcSpec {
  LocaleSetting locale;
  PluginID plugin;
  ResType type = 0;
  RsrcID id = 0;
};
constexpr ResType kViewRsrcType = OzFourCC("VIEW");

constexpr WidgetID kOKButtonWidgetID{1};
constexpr WidgetID kCancelButtonWidgetID{2};

// A window on the screen (a dialog's).
class IWindow : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IWINDOW;
  virtual SysRect GetFrame() const = 0;  // in screen pixels
  virtual void SetPosition(int32 left, int32 top) = 0;
  virtual SysWindow GetSysWindow() const = 0;
  virtual bool IsOpen() const = 0;
  // The window it opened in front of; null for none.
  virtual SysWindow GetParentWindow() const = 0;
};

class IDialog : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDIALOG;
  enum DialogType { kMovableModal = 0, kModeless = 1 };
  // Opens the window in front of the parent panel's window (or the topmost parent window
  // of the modal state, or none); the controller fills the widgets first.
  virtual void Open(IPMUnknown* parent = nullptr) = 0;
  virtual void Close() = 0;  // without asking the controller
  virtual bool IsOpen() const = 0;
  // The host's modal wait: plays the dialog's answer until it closes.
  virtual void WaitForDialog() = 0;
  virtual IControlView* GetDialogPanel() const = 0;  // the dialog's own panel; not counted
  // Which button closed it the last time: kOKButtonWidgetID, kCancelButtonWidgetID, or 0.
  virtual WidgetID GetClosingWidget() const = 0;
};

// What the host asks of a dialog's or panel's controller (the plug-in's, on its boss).
class IDialogController : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDIALOGCONTROLLER;
  virtual void InitializeDialogFields() = 0;
  // The widget at fault, or an invalid widget id when the fields can be applied.
  virtual WidgetID ValidateDialogFields() = 0;
  virtual void ApplyDialogFields(const WidgetID& widget) = 0;
  virtual void CancelDialog() = 0;
};

class IDialogMgr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDIALOGMGR;
  // A new dialog, not yet open (counted); null when the layout resource is missing or bad.
  virtual IDialog* CreateNewDialog(const RsrcSpec& spec, IDialog::DialogType type) = 0;
  // A panel made from a layout resource (counted); null.
  virtual IControlView* CreatePanel(const RsrcSpec& spec) = 0;
};
K2_API IDialogMgr* QueryDialogMgr();  // counted; the application's

// A dialog-creator object (a plug-in's class) makes its selectable dialog.
class IDialogCreator : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDIALOGCREATOR;
  virtual IDialog* CreateDialog() = 0;  // counted; null
};

// A panel creator, registered as a service provider under its dialog's service id.
class IPanelCreator : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPANELCREATOR;
  virtual RsrcID GetPanelRsrcID() const = 0;
  virtual PluginID GetPanelPluginID() const = 0;
};

// The panels of a selectable dialog.
class IPanelSwitcher : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPANELSWITCHER;
  // Makes the panel of every creator registered under the service, in registration order;
  // the first becomes the default panel.
  virtual void LoadPanels(ServiceID service) = 0;
  virtual int32 CountPanels() const = 0;
  virtual IControlView* GetPanel(int32 index) const = 0;  // not counted
  virtual bool HasPanel(WidgetID panel) const = 0;
  // Shows that panel (hiding the others); false when there is none.
  virtual bool SwitchToPanel(WidgetID panel) = 0;
  virtual WidgetID GetCurrentPanel() const = 0;
  // Whether a panel is offered in the dialog's list.
  virtual void ShowPanel(WidgetID panel) = 0;
  virtual void HidePanel(WidgetID panel) = 0;
  virtual bool IsPanelShown(WidgetID panel) const = 0;
  virtual void SetParentPanel(IPMUnknown* parent) = 0;
  // The dialog is closing: the current panel is kept as the one to open at next time.
  virtual void FinishPanels() = 0;
};

// The controller of the host's widgets as plug-ins know it: fields by widget id, searched
// down the dialog's (or panel's) own panel.
class K2_API CDialogController : public CPMUnknown<IDialogController> {
 public:
  using CPMUnknown<IDialogController>::CPMUnknown;
  void InitializeDialogFields() override {}
  WidgetID ValidateDialogFields() override { return WidgetID(); }
  void ApplyDialogFields(const WidgetID&) override {}
  void CancelDialog() override {}

  void SetTextControlData(WidgetID widget, const PMString& text, bool invalidate = true, bool notify = true);
  PMString GetTextControlData(WidgetID widget) const;
  void SetTriStateControlData(WidgetID widget, bool selected, bool invalidate = true, bool notify = true);
  bool GetTriStateControlData(WidgetID widget) const;
  // The widget's interface (counted); null.
  IPMUnknown* QueryWidget(WidgetID widget, PMIID iid) const;
  // This controller's panel: its boss's.
  IPanelControlData* GetPanel() const;
};

// Parses a layout resource. The tree of widgets it describes; false with a message naming
// the line when the text is not a layout.
struct OzViewNode {
  std::string kind;    // "dialog", ..., or empty for a boss class given by number
  ClassID cls;         // the class of a numbered kind
  WidgetID id;
  PMRect frame;
  std::string text;    // UTF-8
  RsrcID rsrc = 0;
  std::vector<std::string> items;
  bool disabled = false, hidden = false, on = false;
  std::vector<OzViewNode> children;
};
K2_API bool OzParseViewLayout(const std::string& text, OzViewNode* root, std::string* error);

// Substitute controls.
K2_API int32 OzOpenDialogCount();
// The position the dialog manager keeps for a dialog between its openings.
K2_API void OzForgetDialogPositions();
