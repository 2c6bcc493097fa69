// One modal dialog of the plug-in, and the stack of the plug-in's open dialogs. A dialog
// opens where the user last left it (centred on the application window the first time),
// waits for the user, and a dialog opened from another becomes its child. The stack lets
// code find the front dialog and the dialogs below it.
#pragma once
#include "indesign/IDialog.h"

class K2Dialog {
 public:
  K2Dialog(RsrcID resourceID, PluginID pluginID, IDialog::DialogType dialogType = IDialog::kMovableModal);
  K2Dialog(const RsrcSpec& spec, IDialog::DialogType dialogType = IDialog::kMovableModal);
  virtual ~K2Dialog();
  K2Dialog(const K2Dialog&) = delete;
  K2Dialog& operator=(const K2Dialog&) = delete;

  // False without a dialog.
  bool Open();
  // Waits until the user closes the open dialog, then Closed().
  void WaitForClose();
  // Open, then WaitForClose; false only without a dialog.
  bool DoModal();
  // The user closed it: subclasses read its results, then call this.
  virtual void Closed();

  void SetPosition();
  void SavePosition();
  // Finds the widget's view (or its parent's when the widget has none) and redraws it now.
  void ForceUpdate(WidgetID widget, bool invalidate);

  IDialog* GetDialog() const { return fDialog.get(); }  // not counted; null when creation failed
  IControlView* GetDialogPanel() const { return fDialog ? fDialog->GetDialogPanel() : nullptr; }
  bool IsOpen() const { return fOpen; }

  static K2Dialog* GetFrontmostModalDialog() { return fTopDlg; }
  // The first panel of the open dialogs, from the top, with the interface (counted); null.
  static IPMUnknown* QueryModalDialogsFor(PMIID interfaceID);

  static K2Dialog* fTopDlg;

 protected:
  K2Dialog() = default;
  void Create(const RsrcSpec& spec, IDialog::DialogType dialogType);
  void Adopt(IDialog* dialog);  // takes over a counted dialog

 private:
  bool fOpen = false;
  InterfacePtr<IDialog> fDialog;
  K2Dialog* fBelow = nullptr;
};

// A dialog with a list of panels (preferences): the panels come from the panel creators
// registered under a service id, and it can open at a chosen panel.
class K2SelectableDialog : public K2Dialog {
 public:
  K2SelectableDialog(ClassID creatorClass, ServiceID serviceID);
  // Opens at the panel when the widget id is valid and the dialog has it.
  bool Open(WidgetID panelID = WidgetID());
  bool DoModal(WidgetID panelID = WidgetID());
  void ShowPanel(WidgetID panelID);
  void HidePanel(WidgetID panelID);
  void Closed() override;
  IPanelSwitcher* GetSwitcher() const;  // not counted; null
};
