// Modal dialogs of the plug-in and their stack.
#include "oz/K2Dialog.h"

#include "indesign/IK2ServiceRegistry.h"
#include "indesign/K2Registry.h"
#include "oz/OzUtils.h"

// Keeps the modal dialogs that are open as a linked stack: fTopDlg is the front one, and fBelow
// leads from each dialog to the one it was opened over. Open pushes a dialog and parents it to the
// one below, WaitForClose blocks until the user is done, and Closed saves the position and takes
// the dialog off the stack. DoModal runs these in that order. K2SelectableDialog adds a panel
// switcher, which it sets up before the base opens the dialog and finishes before the base closes
// it.
K2Dialog* K2Dialog::fTopDlg = nullptr;

K2Dialog::K2Dialog(RsrcID resourceID, PluginID pluginID, IDialog::DialogType dialogType) {
  RsrcSpec spec{MLocaleSetting::GetLocale(), pluginID, kViewRsrcType, resourceID};
  Create(spec, dialogType);
}

K2Dialog::K2Dialog(const RsrcSpec& spec, IDialog::DialogType dialogType) { Create(spec, dialogType); }

// Only a dialog opened and never waited for has work left here, since WaitForClose ends in Closed,
// which clears fOpen.
K2Dialog::~K2Dialog() {
  if (fOpen) {
    if (fDialog && fDialog->IsOpen()) fDialog->Close();
    // The base's Closed: a subclass is gone by now.
    K2Dialog::Closed();
  }
}

void K2Dialog::Create(const RsrcSpec& spec, IDialog::DialogType dialogType) {
  InterfacePtr<IDialogMgr> mgr(QueryDialogMgr());
  Adopt(mgr ? mgr->CreateNewDialog(spec, dialogType) : nullptr);
}

// A null dialog is accepted: Open then returns false and nothing reaches the stack.
void K2Dialog::Adopt(IDialog* dialog) {
  fDialog.reset(dialog);
}

bool K2Dialog::Open() {
  if (!fDialog) return false;
  // The push comes first because the parent below is read from fBelow; the first dialog has none
  // and opens with a null parent.
  fBelow = fTopDlg;
  fTopDlg = this;
  SetPosition();
  IPMUnknown* parent = fBelow ? fBelow->GetDialogPanel() : nullptr;
  InterfacePtr<IWidgetParent> link(GetDialogPanel(), IWidgetParent::kDefaultIID);
  if (link) link->SetParent(parent);
  fDialog->Open(parent);
  fOpen = true;
  return true;
}

void K2Dialog::WaitForClose() {
  if (!fOpen || !fDialog) return;
  // Declared before the wait so that dialogs raised while this one runs get the front dialog's
  // window as parent; it lasts until Closed has returned.
  OzUtils::AcquireDialogFocus focus;
  fDialog->WaitForDialog();
  Closed();
}

bool K2Dialog::DoModal() {
  if (!Open()) return false;
  WaitForClose();
  return true;
}

void K2Dialog::Closed() {
  // Makes a second call do nothing, so the position is saved and the stack unlinked once per
  // opening.
  if (!fOpen) return;
  InterfacePtr<IWidgetParent> link(GetDialogPanel(), IWidgetParent::kDefaultIID);
  if (link) link->SetParent(nullptr);
  SavePosition();
  // Dialogs nest strictly; one closed out of order still leaves the stack whole.
  if (fTopDlg == this) {
    fTopDlg = fBelow;
  } else {
    // Closing B in the stack C, B, A finds C, whose fBelow is B, and points it at A.
    for (K2Dialog* d = fTopDlg; d; d = d->fBelow)
      if (d->fBelow == this) {
        d->fBelow = fBelow;
        break;
      }
  }
  fBelow = nullptr;
  fOpen = false;
}

void K2Dialog::SetPosition() {
  InterfacePtr<IWindow> window(GetDialogPanel(), IWindow::kDefaultIID);
  if (!window) return;
  InterfacePtr<IPMPointData> stored(GetDialogPanel(), IPMPointData::kDefaultIID);
  PMPoint p = stored ? stored->Get() : PMPoint();
  // (0, 0) stands for no stored position, so a dialog left exactly there is centred next time.
  // With an application window from 100 to 1100 and a dialog 400 wide, left becomes 100 + (1000 -
  // 400) / 2 = 400.
  if (p.x == 0 && p.y == 0) {
    SysRect app;
    OzUtils::GetAppWindowBBox(&app);
    SysRect w = window->GetFrame();
    int32 width = w.right - w.left, height = w.bottom - w.top;
    window->SetPosition(app.left + (app.right - app.left - width) / 2, app.top + (app.bottom - app.top - height) / 2);
  } else {
    window->SetPosition(int32(p.x), int32(p.y));
  }
}

void K2Dialog::SavePosition() {
  InterfacePtr<IPMPointData> stored(GetDialogPanel(), IPMPointData::kDefaultIID);
  InterfacePtr<IWindow> window(GetDialogPanel(), IWindow::kDefaultIID);
  if (!stored || !window) return;
  SysRect frame = window->GetFrame();
  stored->Set(PMPoint(frame.left, frame.top));
}

// Searches from the front dialog down, so the topmost panel with the interface wins. The reference
// from QueryInterface passes to the caller, who releases it.
IPMUnknown* K2Dialog::QueryModalDialogsFor(PMIID interfaceID) {
  for (K2Dialog* d = fTopDlg; d; d = d->fBelow)
    if (IControlView* panel = d->GetDialogPanel())
      if (IPMUnknown* found = panel->QueryInterface(interfaceID)) return found;
  return nullptr;
}

void K2Dialog::ForceUpdate(WidgetID widget, bool invalidate) {
  InterfacePtr<IPanelControlData> panel(GetDialogPanel(), IPanelControlData::kDefaultIID);
  IControlView* view = panel ? panel->FindWidget(widget, -1) : nullptr;
  if (!view) return;
  if (invalidate) view->Invalidate();
  view->ForceRedraw();
}

K2SelectableDialog::K2SelectableDialog(ClassID creatorClass, ServiceID serviceID) {
  InterfacePtr<IDialogCreator> creator(static_cast<IDialogCreator*>(CreateObject(creatorClass, IDialogCreator::kDefaultIID)));
  // The dialog must be adopted before GetSwitcher, which looks for the switcher on its panel.
  Adopt(creator ? creator->CreateDialog() : nullptr);
  if (IPanelSwitcher* switcher = GetSwitcher()) switcher->LoadPanels(serviceID);
}

IPanelSwitcher* K2SelectableDialog::GetSwitcher() const {
  InterfacePtr<IPanelSwitcher> switcher(GetDialogPanel(), IPanelSwitcher::kDefaultIID);
  // The pointer carries no reference for the caller: don't release it or keep it beyond the
  // dialog's life.
  return switcher.get();  // the dialog holds it
}

bool K2SelectableDialog::Open(WidgetID panelID) {
  IPanelSwitcher* switcher = GetSwitcher();
  if (switcher && panelID.IsValid() && switcher->HasPanel(panelID)) {
    // Runs before K2Dialog::Open pushes this dialog, while fTopDlg is still the one that will lie
    // below; afterwards it would be this dialog itself.
    switcher->SetParentPanel(fTopDlg ? fTopDlg->GetDialogPanel() : nullptr);
    switcher->SwitchToPanel(panelID);
  }
  return K2Dialog::Open();
}

bool K2SelectableDialog::DoModal(WidgetID panelID) {
  if (!Open(panelID)) return false;
  WaitForClose();
  return true;
}

void K2SelectableDialog::ShowPanel(WidgetID panelID) {
  IPanelSwitcher* switcher = GetSwitcher();
  if (switcher && switcher->HasPanel(panelID)) switcher->ShowPanel(panelID);
}

void K2SelectableDialog::HidePanel(WidgetID panelID) {
  IPanelSwitcher* switcher = GetSwitcher();
  if (switcher && switcher->HasPanel(panelID)) switcher->HidePanel(panelID);
}

void K2SelectableDialog::Closed() {
  // The panels finish while the dialog is still on the stack and linked to its parent.
  if (IPanelSwitcher* switcher = GetSwitcher()) switcher->FinishPanels();
  K2Dialog::Closed();
}
