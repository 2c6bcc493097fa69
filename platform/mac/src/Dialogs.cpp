// Classic dialogs: item lists, controls, the keyboard focus and the scripted modal loop.
#include "mac/ByteOrder.h"
#include "mac/Dialogs.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mac/MacMemory.h"
#include "mac/OzScriptedAnswers.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

// The two vectors run in parallel and must stay the same length. Menu item numbers count from 1,
// so item i is at index i - 1.
struct OzMenu {
  std::vector<std::string> texts;
  std::vector<bool> enabled;
};

// Allocated on its own and owned by its Item, so a ControlRef stays valid when the item list
// grows.
struct OzControl {
  OzDialog* dialog = nullptr;
  // The item number, counted from 1. Attach fills it in together with dialog.
  DialogItemIndex item = 0;
  // SetControlValue keeps it between 0 and maximum. For a popup it is the chosen entry counted
  // from 1, or 0 when there are no entries.
  SInt16 value = 0;
  SInt16 maximum = 1;
  bool active = true;
  OzMenu menu;
};

struct OpaqueWindowPtr {
  OzDialog* dialog = nullptr;
};

namespace {

struct Item {
  DialogItemType type = kUserDialogItem;  // without kItemDisableBit
  bool disabled = false;
  bool visible = true;
  Rect box;
  // Not freed with the Item; DisposeDialog disposes of it, and ParseDITL does so for a damaged
  // list.
  Handle text = nullptr;  // text items, buttons
  std::unique_ptr<OzControl> control;
};

// Live dialogs, the front one last: ModalDialog runs on the front one.
std::vector<OzDialog*>& LiveDialogs() {
  // Allocated once and not destroyed, so the list can still be used while the program exits.
  static std::vector<OzDialog*>* live = new std::vector<OzDialog*>;
  return *live;
}

// Mac Roman bytes of UTF-8 text, at most 255; false when a character has no Mac Roman form.
bool MacRomanOf(const std::string& utf8, std::string* out) { return OzUTF8ToMacRoman(utf8, out) && out->size() <= 255; }

bool IsText(DialogItemType t) { return t == kStaticTextDialogItem || t == kEditTextDialogItem; }
// Edit text is both text and control, which lets SetKeyboardFocus name a field by its ControlRef.
bool IsControl(DialogItemType t) {
  return t == kButtonDialogItem || t == kCheckBoxDialogItem || t == kRadioButtonDialogItem ||
         t == kResourceControlDialogItem || t == kEditTextDialogItem;
}

std::string HandleText(Handle h) {
  if (!h || !*h) return std::string();
  return std::string(*h, size_t(GetHandleSize(h)));
}

void SetHandleText(Handle h, const std::string& s) {
  if (!h) return;
  SetHandleSize(h, Size(s.size()));
  // The bytes are copied only if the resize worked, as the block may otherwise be too small.
  if (MemError() == 0 && !s.empty()) BlockMoveData(s.data(), *h, Size(s.size()));
}

}  // namespace

struct OzDialog {
  SInt16 id = 0;
  std::string title;
  std::vector<Item> items;
  OpaqueWindowPtr window;
  DialogItemIndex defaultItem = 1;
  DialogItemIndex cancelItem = 0;  // 0: 2 when there are two items, else 1
  DialogItemIndex focus = 0;
  TERec te;
  // A TEHandle is a pointer to a pointer, so the address of this field serves as the handle.
  TERec* teMaster = &te;
  bool answered = false;  // the answer was looked for
  bool hasAnswer = false;
  OzDialogAnswer answer;
  // Kept across ModalDialog calls: each call goes on with the steps where the last one stopped.
  size_t nextStep = 0;
  bool reportedEnd = false;

  // The title as messages show it.
  std::string Title() const {
    // One Mac Roman byte gives one UTF-16 unit, which is then turned into UTF-8.
    std::u16string u;
    for (char c : title) u.push_back(char16_t(OzMacRomanToUnicode(UInt8(c))));
    return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()));
  }
  // Item numbers count from 1; 0, negative and too large ones give null. The pointer is into the
  // vector, so appending items can invalidate it.
  Item* At(DialogItemIndex i) { return (i >= 1 && size_t(i) <= items.size()) ? &items[size_t(i - 1)] : nullptr; }
  DialogItemIndex Cancel() const {
    if (cancelItem) return cancelItem;
    return items.size() >= 2 ? 2 : 1;
  }
  std::string FocusText() {
    Item* it = At(focus);
    return it ? HandleText(it->text) : std::string();
  }
  // Brings length and selection back in line with the text, which callers can change through its
  // handle. The start is clamped first because the end may not lie before it: 5 to 9 in a 3-byte
  // text becomes 3 to 3.
  void SyncTE() {
    te.teLength = SInt16(FocusText().size());
    te.selStart = std::clamp<SInt16>(te.selStart, 0, te.teLength);
    te.selEnd = std::clamp<SInt16>(te.selEnd, te.selStart, te.teLength);
  }
  void Focus(DialogItemIndex i, SInt16 start, SInt16 end) {
    focus = i;
    te.selStart = start;
    te.selEnd = end;
    SyncTE();
  }
};

namespace {

// Parses 'DITL' bytes into items appended to the dialog; false (nothing appended) when damaged.
bool ParseDITL(const UInt8* p, Size size, std::vector<Item>* out) {
  if (size < 2) return false;
  // The list stores its count less one, so a stored -1 means no items, and anything below that is
  // refused.
  SInt32 count = SInt32(OzGetBE<SInt16>(p)) + 1;
  if (count < 0) return false;
  Size pos = 2;
  // Items collect here first, so the dialog's own list is untouched if the data turns out damaged.
  std::vector<Item> items;
  // A damaged list gives back the texts of the items read before the damage.
  auto damaged = [&items] {
    for (auto& item : items)
      if (item.text) DisposeHandle(item.text);
    return false;
  };
  for (SInt32 i = 0; i < count; ++i) {
    // The fixed part of an entry is 14 bytes: 4 that are skipped, 8 for the box, 1 for the type
    // and 1 for the data length.
    if (pos + 14 > size) return damaged();
    Item item;
    item.box.top = OzGetBE<SInt16>(p + pos + 4);
    item.box.left = OzGetBE<SInt16>(p + pos + 6);
    item.box.bottom = OzGetBE<SInt16>(p + pos + 8);
    item.box.right = OzGetBE<SInt16>(p + pos + 10);
    UInt8 type = p[pos + 12];
    // The type byte carries the disable flag in its high bit: 0x84 is type 4, disabled.
    item.disabled = (type & kItemDisableBit) != 0;
    item.type = DialogItemType(type & 0x7F);
    Size n = p[pos + 13];
    pos += 14;
    if (pos + n > size) return damaged();
    std::string data(reinterpret_cast<const char*>(p + pos), size_t(n));
    // Data is padded to an even length, so 5 bytes advance by 6. This may step one past the end
    // after the last item, which does no harm, since a further entry would fail the size check
    // first.
    pos += n + (n & 1);
    if (IsText(item.type) || item.type == kButtonDialogItem || item.type == kCheckBoxDialogItem ||
        item.type == kRadioButtonDialogItem) {
      item.text = NewHandle(0);
      SetHandleText(item.text, data);
    }
    if (IsControl(item.type)) {
      item.control = std::make_unique<OzControl>();
      // The data of a resource control starts with the ID of a string list, and its strings become
      // the popup entries, up to the first empty one.
      if (item.type == kResourceControlDialogItem && n >= 2) {
        SInt16 list = OzGetBE<SInt16>(reinterpret_cast<const UInt8*>(data.data()));
        for (const std::string& s : OzStringListBytes(list)) {
          if (s.empty()) break;
          item.control->menu.texts.push_back(s);
          item.control->menu.enabled.push_back(true);
        }
        // The first entry is chosen at the start, and the entry count is the upper limit for the
        // value.
        item.control->value = item.control->menu.texts.empty() ? 0 : 1;
        item.control->maximum = SInt16(item.control->menu.texts.size());
      }
    }
    items.push_back(std::move(item));
  }
  for (auto& item : items) out->push_back(std::move(item));
  return true;
}

// Safe to repeat: AppendDITL runs it again over the whole list, and earlier items get the same
// numbers as before.
void Attach(OzDialog* d) {
  for (size_t i = 0; i < d->items.size(); ++i)
    if (d->items[i].control) {
      d->items[i].control->dialog = d;
      d->items[i].control->item = DialogItemIndex(i + 1);
    }
}

// The first visible edit-text item after `from`, wrapping; 0 when none.
DialogItemIndex NextEditItem(OzDialog* d, DialogItemIndex from) {
  SInt32 n = SInt32(d->items.size());
  for (SInt32 k = 1; k <= n; ++k) {
    // Wraps round: from item 3 of 3, k = 1 gives (3 - 1 + 1) % 3 + 1 = 1. The last k comes back to
    // `from` itself, so a lone field is its own successor. Starting from 0 tries item 1 first.
    // With no items the loop does not run, which avoids a division by 0.
    DialogItemIndex i = DialogItemIndex((from - 1 + k) % n + 1);
    Item* it = d->At(i);
    if (it->type == kEditTextDialogItem && it->visible && (!it->control || it->control->active)) return i;
  }
  return 0;
}

// The dialog's own answer to a key that the filter let through.
bool DefaultKey(OzDialog* d, const EventRecord& e, DialogItemIndex* itemHit) {
  UInt8 c = UInt8(e.message & charCodeMask);
  if (e.modifiers & cmdKey) return false;  // menu keys type nothing
  if (c == kReturnCharCode || c == kEnterCharCode) {
    *itemHit = d->defaultItem;
    return true;
  }
  if (c == kEscapeCharCode) {
    *itemHit = d->Cancel();
    return true;
  }
  if (c == kTabCharCode) {
    DialogItemIndex next = NextEditItem(d, d->focus);
    if (next) {
      Item* it = d->At(next);
      // Tab selects the whole text of the field it reaches, so the next key typed replaces it.
      d->Focus(next, 0, SInt16(HandleText(it->text).size()));
    }
    return false;
  }
  Item* it = d->At(d->focus);
  if (!it) return false;
  std::string text = HandleText(it->text);
  // The text may have been changed through its handle since the last key. Without this the offsets
  // could lie past its end, and erase or replace would throw.
  d->SyncTE();
  size_t a = size_t(d->te.selStart), b = size_t(d->te.selEnd);
  if (c == kLeftArrowCharCode || c == kRightArrowCharCode) {
    // With a selection the arrows just collapse it to its left or right edge. Otherwise the caret
    // moves one byte and stops at the ends: in "abc" with the caret at 1, left gives 0 and right
    // gives 2.
    size_t caret = c == kLeftArrowCharCode ? (a == b && a > 0 ? a - 1 : a) : (a == b && b < text.size() ? b + 1 : b);
    d->te.selStart = d->te.selEnd = SInt16(caret);
    return false;
  }
  if (c == kUpArrowCharCode || c == kDownArrowCharCode) return false;
  if (c == kBackspaceCharCode || c == kDeleteCharCode) {
    // With nothing selected the range is widened by one byte, before the caret for Backspace and
    // after it for Delete. At the ends of the text it stays empty and nothing is removed.
    if (a == b) {
      if (c == kBackspaceCharCode && a > 0) --a;
      else if (c == kDeleteCharCode && b < text.size()) ++b;
    }
    text.erase(a, b - a);
  } else {
    // The text is held to 255 bytes, the most a Str255 can carry. The selected bytes are counted
    // as free: a full field with 3 selected has 252 left and takes the key.
    if (text.size() - (b - a) >= 255) {
      SysBeep(1);
      return false;
    }
    text.replace(a, b - a, 1, char(c));
    ++a;
  }
  SetHandleText(it->text, text);
  // After an insertion a is behind the new character; after a deletion it is where the gap was.
  d->te.selStart = d->te.selEnd = SInt16(a);
  d->SyncTE();
  return false;
}

// Plays a click. It returns true only when the click is reported as a hit; a missing or hidden
// item is an error, while a disabled or inactive one just yields no hit.
bool Hit(OzDialog* d, DialogItemIndex item, DialogItemIndex* itemHit) {
  Item* it = d->At(item);
  if (!it || !it->visible) {
    OzReportDialogError(OzDialogName(OzDialogKind::kClassic, d->id, d->Title()) + ": no item " +
                        std::to_string(item) + " to click");
    return false;
  }
  // Comes before the disabled test, so a field that reports no hits still takes the focus, with
  // the caret at its end.
  if (it->type == kEditTextDialogItem) {
    SInt16 len = SInt16(HandleText(it->text).size());
    d->Focus(item, len, len);
  }
  if (it->disabled || (it->control && !it->control->active)) return false;
  *itemHit = item;
  return true;
}

}  // namespace

DialogRef OzNewDialogFromDITL(SInt16 dialogID, Handle ditl) {
  if (!ditl || !*ditl) return nullptr;
  auto d = std::make_unique<OzDialog>();
  d->id = dialogID;
  // On damaged data the unique_ptr frees the dialog, which has not yet entered the live list.
  if (!ParseDITL(reinterpret_cast<const UInt8*>(*ditl), GetHandleSize(ditl), &d->items)) return nullptr;
  d->window.dialog = d.get();
  Attach(d.get());
  // The first usable edit field gets the focus with all its text selected. Without one the focus
  // stays 0.
  DialogItemIndex first = NextEditItem(d.get(), 0);
  if (first) d->Focus(first, 0, SInt16(HandleText(d->At(first)->text).size()));
  // The new dialog becomes the front one, which ModalDialog will run on.
  LiveDialogs().push_back(d.get());
  return d.release();
}

DialogRef GetNewDialog(SInt16 dialogID, void*, WindowRef) {
  Handle ditl = GetResource(OzFourCC("DITL"), dialogID);
  DialogRef d = OzNewDialogFromDITL(dialogID, ditl);
  if (!d) return nullptr;
  Handle title = GetResource(kStringResType, dialogID);
  if (title && *title && GetHandleSize(title) > 0) {
    const UInt8* t = reinterpret_cast<const UInt8*>(*title);
    // The length byte is not relied on beyond the resource's size: a length of 10 in a 6-byte
    // handle takes 5 characters.
    d->title.assign(reinterpret_cast<const char*>(t + 1), std::min<size_t>(t[0], size_t(GetHandleSize(title) - 1)));
  }
  return d;
}

// Ends the life of all that was handed out for the dialog: its window, controls, text handles and
// TEHandle. The next dialog in the live list becomes the front one.
void DisposeDialog(DialogRef dialog) {
  if (!dialog) return;
  for (auto& it : dialog->items)
    if (it.text) DisposeHandle(it.text);
  auto& live = LiveDialogs();
  live.erase(std::remove(live.begin(), live.end(), dialog), live.end());
  delete dialog;
}

WindowRef GetDialogWindow(DialogRef dialog) { return dialog ? &dialog->window : nullptr; }
DialogRef GetDialogFromWindow(WindowRef window) { return window ? window->dialog : nullptr; }
SInt16 CountDITL(DialogRef dialog) { return dialog ? SInt16(dialog->items.size()) : 0; }

void SetWTitle(WindowRef window, ConstStr255Param title) {
  DialogRef d = GetDialogFromWindow(window);
  if (d && title) d->title.assign(reinterpret_cast<const char*>(title + 1), title[0]);
}
void GetWTitle(WindowRef window, Str255 title) {
  if (!title) return;
  DialogRef d = GetDialogFromWindow(window);
  std::string t = d ? d->title.substr(0, 255) : std::string();
  title[0] = UInt8(t.size());
  std::copy(t.begin(), t.end(), title + 1);
}

void AppendDITL(DialogRef dialog, Handle ditl, DITLMethod) {
  if (!dialog || !ditl || !*ditl) return;
  // New items are numbered after the existing ones and keep their boxes as stored, since the
  // method is ignored. A damaged list leaves the dialog unchanged.
  if (ParseDITL(reinterpret_cast<const UInt8*>(*ditl), GetHandleSize(ditl), &dialog->items)) Attach(dialog);
}

void SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item) {
  if (dialog) dialog->defaultItem = item;
}
void SetDialogCancelItem(DialogRef dialog, DialogItemIndex item) {
  if (dialog) dialog->cancelItem = item;
}

// Each result pointer may be null. A missing item is described as a user item with no handle and
// an empty box.
void GetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType* type, Handle* handle, Rect* box) {
  Item* it = dialog ? dialog->At(item) : nullptr;
  if (type) *type = it ? DialogItemType(it->type | (it->disabled ? DialogItemType(kItemDisableBit) : DialogItemType(0))) : DialogItemType(kUserDialogItem);
  if (handle) {
    *handle = nullptr;
    // Text comes first: buttons, check boxes and edit fields have a control too, but give their
    // text handle here. Their control comes from GetDialogItemAsControl.
    if (it && it->text) *handle = it->text;
    else if (it && it->control) *handle = reinterpret_cast<Handle>(it->control.get());
  }
  if (box) *box = it ? it->box : Rect();
}

void SetDialogItemText(Handle item, ConstStr255Param text) {
  if (!item || !text) return;
  // Just the text changes; the selection of a focused field is corrected by the next SyncTE.
  SetHandleText(item, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

void GetDialogItemText(Handle item, Str255 text) {
  if (!text) return;
  std::string s = HandleText(item);
  if (s.size() > 255) s.resize(255);
  text[0] = UInt8(s.size());
  std::copy(s.begin(), s.end(), text + 1);
}

void HideDialogItem(DialogRef dialog, DialogItemIndex item) {
  // The focus stays where it is, but Hit and NextEditItem pass over a hidden item.
  if (Item* it = dialog ? dialog->At(item) : nullptr) it->visible = false;
}

DialogItemIndex FindDialogItem(DialogRef dialog, Point where) {
  if (!dialog) return -1;
  for (size_t i = 0; i < dialog->items.size(); ++i) {
    const Rect& r = dialog->items[i].box;
    // The right and bottom edges are outside the box. Where boxes overlap, the earlier item wins.
    // The result counts from 0, unlike item numbers elsewhere, so add 1 before passing it on.
    if (where.v >= r.top && where.v < r.bottom && where.h >= r.left && where.h < r.right) return DialogItemIndex(i);
  }
  return -1;
}

OSErr GetDialogItemAsControl(DialogRef dialog, SInt16 item, ControlRef* control) {
  Item* it = dialog ? dialog->At(item) : nullptr;
  if (control) *control = it && it->control ? it->control.get() : nullptr;
  return it && it->control ? 0 : -30580;  // errItemNotControl
}

void SelectDialogItemText(DialogRef dialog, SInt16 item, SInt16 strtSel, SInt16 endSel) {
  Item* it = dialog ? dialog->At(item) : nullptr;
  if (!it || it->type != kEditTextDialogItem) return;
  SInt16 len = SInt16(HandleText(it->text).size());
  // Offsets are clamped to the text and may come in either order: 0 to 32767 on a 5-byte text
  // selects 0 to 5.
  SInt16 a = std::clamp<SInt16>(strtSel, 0, len), b = std::clamp<SInt16>(endSel, 0, len);
  dialog->Focus(item, std::min(a, b), std::max(a, b));
}

DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog) { return dialog ? dialog->focus : 0; }

TEHandle GetDialogTextEditHandle(DialogRef dialog) {
  if (!dialog) return nullptr;
  // Length and selection may be out of date if the text was set through its handle.
  dialog->SyncTE();
  return &dialog->teMaster;
}

OSErr SetKeyboardFocus(WindowRef window, ControlRef control, SInt16) {
  DialogRef d = GetDialogFromWindow(window);
  if (!d || !control || control->dialog != d) return -50;
  Item* it = d->At(control->item);
  if (!it || it->type != kEditTextDialogItem) return -50;
  SInt16 len = SInt16(HandleText(it->text).size());
  // A field that already has the focus keeps its selection; a newly focused one gets the caret at
  // the end.
  if (d->focus != control->item) d->Focus(control->item, len, len);
  return 0;
}

SInt16 GetControlValue(ControlRef control) { return control ? control->value : 0; }
void SetControlValue(ControlRef control, SInt16 value) {
  // The upper limit is 1 for plain controls and the number of entries for a popup.
  if (control) control->value = std::clamp<SInt16>(value, 0, std::max<SInt16>(control->maximum, 0));
}
OSErr ActivateControl(ControlRef control) {
  if (!control) return -50;
  control->active = true;
  return 0;
}
OSErr DeactivateControl(ControlRef control) {
  if (!control) return -50;
  // An inactive control reports no hit, and NextEditItem skips an inactive edit field.
  control->active = false;
  return 0;
}
Boolean IsControlActive(ControlRef control) { return control && control->active; }
MenuRef GetControlPopupMenuHandle(ControlRef control) {
  // A control without entries has no menu. The pointer is into the control and lives as long as it
  // does.
  return control && !control->menu.texts.empty() ? &control->menu : nullptr;
}

void GetMenuItemText(MenuRef menu, UInt16 item, Str255 text) {
  if (!text) return;
  text[0] = 0;
  if (!menu || item < 1 || item > menu->texts.size()) return;
  const std::string& s = menu->texts[item - 1];
  text[0] = UInt8(std::min<size_t>(s.size(), 255));
  std::copy(s.begin(), s.begin() + text[0], text + 1);
}
void DisableMenuItem(MenuRef menu, UInt16 item) {
  // A disabled entry is refused by a scripted popup step, but SetControlValue does not look at
  // this flag.
  if (menu && item >= 1 && item <= menu->enabled.size()) menu->enabled[item - 1] = false;
}
Boolean IsMenuItemEnabled(MenuRef menu, UInt16 item) {
  return menu && item >= 1 && item <= menu->enabled.size() && menu->enabled[item - 1];
}

// Plays one scripted step. True means an item was hit and ModalDialog has to return it; false
// means the step changed the dialog, did nothing or was reported as an error, and the next one can
// follow.
Boolean OzPlayDialogStep(DialogRef d, const OzAnswerStep& step, ModalFilterUPP filter, DialogItemIndex* itemHit) {
  if (!d || !itemHit) return false;
  std::string name = OzDialogName(OzDialogKind::kClassic, d->id, d->Title());
  switch (step.verb) {
    case OzAnswerStep::kKeys:
      for (char ch : step.text) {
        EventRecord e;
        e.what = keyDown;
        e.message = UInt8(ch);
        e.modifiers = UInt16(step.value);
        e.window = &d->window;
        DialogItemIndex hit = 0;
        // The filter sees each key first, and a hit from it or from DefaultKey ends the step,
        // dropping the characters that are left.
        if (filter && filter(d, &e, &hit)) {
          *itemHit = hit;
          return true;
        }
        // The filter can alter the event: a changed message is what DefaultKey then handles, and a
        // different kind of event keeps the key from it.
        if ((e.what == keyDown || e.what == autoKey) && DefaultKey(d, e, &hit)) {
          *itemHit = hit;
          return true;
        }
      }
      return false;
    case OzAnswerStep::kHit: return Hit(d, DialogItemIndex(step.item), itemHit);
    case OzAnswerStep::kText: {
      Item* it = d->At(DialogItemIndex(step.item));
      if (!it || !it->text) {
        OzReportDialogError(name + ": no text item " + std::to_string(step.item));
        return false;
      }
      std::string bytes;
      if (!MacRomanOf(step.text, &bytes)) {
        OzReportDialogError(name + ": the text for item " + std::to_string(step.item) + " is not Mac Roman");
        return false;
      }
      SetHandleText(it->text, bytes);
      // The old selection refers to the old text, so the caret goes to the end of the new one.
      if (d->focus == step.item) d->Focus(d->focus, SInt16(bytes.size()), SInt16(bytes.size()));
      return false;
    }
    case OzAnswerStep::kSelect:
      SelectDialogItemText(d, SInt16(step.item), SInt16(step.value), SInt16(step.value2));
      return false;
    case OzAnswerStep::kPopup:
    case OzAnswerStep::kValue: {
      Item* it = d->At(DialogItemIndex(step.item));
      if (!it || !it->control) {
        OzReportDialogError(name + ": no control item " + std::to_string(step.item));
        return false;
      }
      // Popup steps count entries from 0 and control values count from 1, so entry 0 sets value 1.
      // A kValue step is used as it is.
      SInt16 v = SInt16(step.verb == OzAnswerStep::kPopup ? step.value + 1 : step.value);
      if (step.verb == OzAnswerStep::kPopup && !IsMenuItemEnabled(&it->control->menu, UInt16(v))) {
        OzReportDialogError(name + ": entry " + std::to_string(step.value) + " of item " +
                            std::to_string(step.item) + " cannot be chosen");
        return false;
      }
      // The value is set before the click is reported, so the caller finds the new one when it
      // handles the hit.
      SetControlValue(it->control.get(), v);
      return Hit(d, DialogItemIndex(step.item), itemHit);
    }
    case OzAnswerStep::kOK:
      *itemHit = d->defaultItem;
      return true;
    case OzAnswerStep::kCancel:
      *itemHit = d->Cancel();
      return true;
    case OzAnswerStep::kCall:
      if (step.call) step.call();
      return false;
    case OzAnswerStep::kMove:
    case OzAnswerStep::kChoose:
      OzReportDialogError(name + ": a step it cannot take");
      return false;
  }
  return false;
}

void ModalDialog(ModalFilterUPP filter, DialogItemIndex* itemHit) {
  if (!itemHit) return;
  // The loop runs on the front dialog, the last one made that still exists.
  DialogRef d = LiveDialogs().empty() ? nullptr : LiveDialogs().back();
  if (!d) {
    *itemHit = 0;
    return;
  }
  std::string name = OzDialogName(OzDialogKind::kClassic, d->id, d->Title());
  // The script is asked once per dialog, on its first ModalDialog call; later calls go on with the
  // same answer.
  if (!d->answered) {
    d->answered = true;
    OzNoteDialogShown(OzDialogKind::kClassic, d->id, d->Title());
    if (!d->hasAnswer) d->hasAnswer = OzTakeDialogAnswer(OzDialogKind::kClassic, d->id, d->Title(), &d->answer);
  }
  while (d->hasAnswer && d->nextStep < d->answer.steps.size()) {
    // nextStep moves on before the step is played, so a step that itself calls ModalDialog on this
    // dialog continues with the next step and does not repeat itself.
    OzAnswerStep step = d->answer.steps[d->nextStep++];
    DialogItemIndex hit = 0;
    if (OzPlayDialogStep(d, step, filter, &hit)) {
      *itemHit = hit;
      return;
    }
  }
  // Reached when the steps ran out without a hit or there was no answer. The cancel item is then
  // returned on each call, so that a caller looping until it is dismissed can finish. An answer
  // that ended early is reported once.
  if (d->hasAnswer && !d->reportedEnd) OzReportDialogError("the answer to the " + name + " ended with it open");
  d->reportedEnd = true;
  *itemHit = d->Cancel();
}

Boolean OzIsDialogItemVisible(DialogRef dialog, DialogItemIndex item) {
  Item* it = dialog ? dialog->At(item) : nullptr;
  return it && it->visible;
}
SInt32 OzLiveDialogCount() { return SInt32(LiveDialogs().size()); }
DialogRef OzFrontDialog() { return LiveDialogs().empty() ? nullptr : LiveDialogs().back(); }
