// The base of the plug-ins' dialog and preference-panel controllers: integer text fields,
// pop-up lists and enabling widgets, each by widget id, searched down the whole panel.
// Missing widgets are ignored (lookups give null or -1).
#pragma once
#include "indesign/IDialog.h"

class K2OzDialogController : public CDialogController {
 public:
  using CDialogController::CDialogController;

  void SetTextAsInt32(WidgetID widget, int32 value);
  // The text as a number; -1 when it is not one.
  int32 GetTextAsInt32(WidgetID widget) const;
  void EnableWidget(WidgetID widget, bool enable);
  void EnableWidgetRange(WidgetID first, WidgetID last, bool enable);  // both included
  // -1 when the widget is missing.
  int32 GetSelectedPopupItem(WidgetID widget) const;
  void SelectPopupItem(WidgetID widget, int32 index);  // a negative index deselects
  void SetPopupItemEnabled(WidgetID widget, int32 index, bool enable);
  // An empty pop-up gets strings 1, 2, ... of the string list, up to the first empty one.
  void InitPopupUsingSTR(WidgetID widget, int16 listID);
  void SelectTextRange(WidgetID widget, int32 start, int32 end);
};
