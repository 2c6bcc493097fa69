/*
 * Reads and sets dialog widgets by ID, querying the widget for the interface an operation needs
 * and keeping nothing between calls. A widget without that interface is skipped when set or
 * enabled and read as -1.
 */
#include "oz/K2OzDialogController.h"

#include <string>

#include "oz/OzUnicodeUtils.h"

void K2OzDialogController::SetTextAsInt32(WidgetID widget, int32 value) {
  PMString text;
  text.SetUTF8(std::to_string(value).c_str());
  text.SetTranslatable(false);
  SetTextControlData(widget, text, true, true);
}

// Parses strictly after trimming spaces: " -12 " gives -12, while "12a", an empty field or a lone
// sign gives -1. A typed -1 therefore looks the same as a failure.
int32 K2OzDialogController::GetTextAsInt32(WidgetID widget) const {
  InterfacePtr<ITextControlData> data(static_cast<ITextControlData*>(QueryWidget(widget, ITextControlData::kDefaultIID)));
  if (!data) return -1;
  std::string s = data->GetString().GetUTF8();
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  if (a == std::string::npos) return -1;
  s = s.substr(a, b - a + 1);
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // Ten digits at most, leading zeros included, keep v far inside int64_t, so the range check
  // below sees the true value.
  if (i == s.size() || s.size() - i > 10) return -1;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  if (s[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return -1;
  return int32(v);
}

void K2OzDialogController::EnableWidget(WidgetID widget, bool enable) {
  InterfacePtr<IControlView> view(static_cast<IControlView*>(QueryWidget(widget, IControlView::kDefaultIID)));
  if (view) view->Enable(enable);
}

void K2OzDialogController::EnableWidgetRange(WidgetID first, WidgetID last, bool enable) {
  for (uint32 id = first.Get(); id <= last.Get(); ++id) {
    EnableWidget(WidgetID(id), enable);
    // When last is UINT32_MAX, ++id would wrap to 0 and the loop would never end.
    if (id == UINT32_MAX) break;
  }
}

int32 K2OzDialogController::GetSelectedPopupItem(WidgetID widget) const {
  InterfacePtr<IDropDownListController> list(
      static_cast<IDropDownListController*>(QueryWidget(widget, IDropDownListController::kDefaultIID)));
  return list ? list->GetSelected() : -1;
}

void K2OzDialogController::SelectPopupItem(WidgetID widget, int32 index) {
  InterfacePtr<IDropDownListController> list(
      static_cast<IDropDownListController*>(QueryWidget(widget, IDropDownListController::kDefaultIID)));
  if (!list) return;
  if (index < 0) list->Deselect();
  else list->Select(index);
}

void K2OzDialogController::SetPopupItemEnabled(WidgetID widget, int32 index, bool enable) {
  InterfacePtr<IDropDownListController> list(
      static_cast<IDropDownListController*>(QueryWidget(widget, IDropDownListController::kDefaultIID)));
  if (!list) return;
  if (enable) list->EnableItem(index);
  else list->DisableItem(index);
}

void K2OzDialogController::InitPopupUsingSTR(WidgetID widget, int16 listID) {
  InterfacePtr<IStringListControlData> list(
      static_cast<IStringListControlData*>(QueryWidget(widget, IStringListControlData::kDefaultIID)));
  // A list that already has entries is kept, so a second call adds no duplicates.
  if (!list || list->Length() > 0) return;
  // String list indices start at 1, and 32767 is the largest that survives the int16 cast. The
  // first empty string ends the list, even if others follow it.
  for (int32 i = 1; i <= 32767; ++i) {
    StringPtr s = getstring(listID, int16(i));
    if (!s || s[0] == 0) break;
    PMString text;
    CopySysToPMString(s, text);
    list->AddString(text);
  }
}

void K2OzDialogController::SelectTextRange(WidgetID widget, int32 start, int32 end) {
  InterfacePtr<ITextControlData> data(static_cast<ITextControlData*>(QueryWidget(widget, ITextControlData::kDefaultIID)));
  if (data) data->SelectRange(start, end);
}
