// Dialogs and their items, run without a person: answers are queued by tests and host
// scripts; every dialog shown is kept for them to read.
#include "xpress/XPDialogs.h"

#include <deque>
#include <map>

#include "mac/MacErrors.h"
#include "mac/OzScriptedAnswers.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPPictures.h"

namespace {

struct Dialogs {
  std::vector<OzXPDialogState> shown;
  std::vector<XPDialogRef> open;  // front last
  // Keyed by dialog id and item, so a width holds for each later showing of that dialog, not for
  // one open reference.
  std::map<std::pair<SInt16, SInt16>, SInt32> widths;
  XPDialogRef next = 1;
  // A depth rather than a flag, since a procedure may run a second modal dialog from inside the
  // first.
  SInt32 modal = 0;
  SInt32 nextcode = 0x4000;
};

Dialogs& D() {
  static Dialogs d;
  return d;
}

// Finds open dialogs only; a closed one stays in the shown list but counts as unknown here. The
// pointer goes stale when another dialog opens, because the list may then move.
OzXPDialogState* Find(XPDialogRef dialog) {
  for (auto& s : D().shown)
    if (s.dialog == dialog && s.open) return &s;
  return nullptr;
}

// Items come into being at first use, so setting an item that nobody declared succeeds. The list
// stays sorted by item number: with items 2 and 5 present, asking for 3 inserts it between them.
// An insertion can move the others, so don't hold an item pointer across a second call.
OzXPItemState* ItemOf(XPControlRef c) {
  OzXPDialogState* s = Find(c.dialog);
  if (!s || c.item < 1) return nullptr;
  auto at = s->items.begin();
  while (at != s->items.end() && at->item < c.item) ++at;
  if (at == s->items.end() || at->item != c.item) {
    OzXPItemState fresh;
    fresh.item = c.item;
    at = s->items.insert(at, fresh);
  }
  return &*at;
}

std::u16string Text(QXStringRef s) {
  const UniChar* b = QXStringGetBuffer(s);
  return b ? std::u16string(reinterpret_cast<const char16_t*>(b), size_t(QXStringGetLength(s))) : std::u16string();
}

OSErr Make(const std::u16string& text, QXStringRef* out) {
  return QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(text.data()), SInt32(text.size()), out);
}

// The same record travels through a dialog's messages, so what a procedure writes into its other
// fields is there at the next one. The callbacks' result is dropped.
void Send(SInt32 code, xtwaprocrec& rec, UInt32 message, SInt16 item = 0) {
  rec.message = message;
  rec.item = item;
  xtcallcallbacks(code, &rec);
}

// Asks the procedure which dialog it is and brings the dialog up to its filled state.
OSErr Open(SInt32 code, void* parameter, bool modal, XPDialogRef* out, xtwaprocrec& rec) {
  rec = xtwaprocrec{};
  rec.parameter = parameter;
  Send(code, rec, kXPWAWhichDialog);
  // No procedure named a dialog, so nothing is recorded and no further message goes out.
  if (rec.dialogid == 0) return paramErr;
  OzXPDialogState state;
  state.dialog = D().next++;
  state.dialogid = rec.dialogid;
  state.modal = modal;
  // The dialog must be listed before the opening messages, because procedures fill its items
  // during them and the item calls accept open dialogs only.
  D().shown.push_back(state);
  D().open.push_back(state.dialog);
  rec.dialog = state.dialog;
  Send(code, rec, kXPWAOpening);
  Send(code, rec, kXPWAReset);
  Send(code, rec, kXPWAInitialise);
  *out = state.dialog;
  return noErr;
}

bool IsOpen(XPDialogRef dialog) { return Find(dialog) != nullptr; }

// One step of a scripted answer as a person's action on the dialog: typing over an item,
// clicking an item (a disabled one takes no click), OK (answer 2, accepted first) or Cancel
// (answer 1). False for a step this kind of dialog has no use for.
bool PlayStep(SInt32 wacode, xtwaprocrec& rec, XPDialogRef dialog, const OzAnswerStep& step) {
  switch (step.verb) {
    case OzAnswerStep::kText:
      if (OzXPItemState* i = ItemOf(xtgetcontrol(dialog, SInt16(step.item)))) {
        i->text = OzUTF8ToUTF16(step.text);
        i->selstart = i->selend = SInt32(i->text.size());
        return true;
      }
      return false;
    case OzAnswerStep::kHit: {
      const OzXPItemState* i = ItemOf(xtgetcontrol(dialog, SInt16(step.item)));
      if (!i) return false;
      if (i->enabled) Send(wacode, rec, kXPWAItemHit, SInt16(step.item));
      return true;
    }
    case OzAnswerStep::kOK:
      Send(wacode, rec, kXPWAAccept);
      // The procedure may already have closed the dialog, with an answer of its own, while
      // handling the accept message; that answer then stands.
      if (IsOpen(dialog)) xtclosedialog(dialog, kXPAnswerOK);
      return true;
    case OzAnswerStep::kCancel:
      xtclosedialog(dialog, kXPAnswerCancel);
      return true;
    case OzAnswerStep::kCall:
      if (step.call) step.call();
      return true;
    default:
      return false;
  }
}

}  // namespace

// Unlike the control calls, this creates nothing: null means the item was never touched.
const OzXPItemState* OzXPDialogState::Item(SInt16 item) const {
  for (const auto& i : items)
    if (i.item == item) return &i;
  return nullptr;
}

SInt32 xtreservecallbackcodes(SInt32 count) {
  SInt32 first = D().nextcode;
  // The first call with count 3 returns 0x4000 and the next one 0x4003. A count of zero or less
  // reserves nothing, so the code returned will be handed out again.
  D().nextcode += count > 0 ? count : 0;
  return first;
}

OSErr xtopendialog(SInt32 wacode, void* parameter, XPDialogRef* dialog) {
  if (!dialog) return paramErr;
  xtwaprocrec rec;
  return Open(wacode, parameter, false, dialog, rec);
}

OSErr xtdomodal(SInt32 wacode, void* parameter, SInt16* answer) {
  if (answer) *answer = 0;
  XPDialogRef dialog = kXPNoDialog;
  xtwaprocrec rec;
  // Raised before the dialog opens, so that procedures already see a modal dialog during the
  // opening messages; each way out lowers it again.
  ++D().modal;
  OSErr err = Open(wacode, parameter, true, &dialog, rec);
  if (err) {
    --D().modal;
    return err;
  }
  const SInt16 id = rec.dialogid;
  OzNoteDialogShown(OzDialogKind::kHostDialog, id, {});
  OzDialogAnswer queued;
  const bool answered = OzTakeDialogAnswer(OzDialogKind::kHostDialog, id, {}, &queued);
  for (const OzAnswerStep& step : queued.steps) {
    // A step can close the dialog, directly or through its procedure; the steps left over are then
    // dropped.
    if (!IsOpen(dialog)) break;
    if (!PlayStep(wacode, rec, dialog, step))
      OzReportDialogError("the " + OzDialogName(OzDialogKind::kHostDialog, id, {}) + " cannot take step " +
                          std::to_string(int(step.verb)));
  }
  --D().modal;
  // Nobody is there to finish the dialog, so one still open is closed with answer 0 and the caller
  // gets kXPDialogUnanswered. It is reported as an error only when an answer had been queued for
  // it.
  if (IsOpen(dialog)) {
    if (answered)
      OzReportDialogError("the answer left the " + OzDialogName(OzDialogKind::kHostDialog, id, {}) + " open");
    xtclosedialog(dialog, 0);
    return kXPDialogUnanswered;
  }
  // Find no longer sees the closed dialog, so the answer is read from the shown list.
  for (const auto& s : D().shown)
    if (s.dialog == dialog && answer) *answer = s.answer;
  return noErr;
}

// Sends no message to the dialog's procedure. Closing a second time gives paramErr and keeps the
// first answer.
OSErr xtclosedialog(XPDialogRef dialog, SInt16 answer) {
  OzXPDialogState* s = Find(dialog);
  if (!s) return paramErr;
  s->open = false;
  s->answer = answer;
  auto& open = D().open;
  for (auto it = open.begin(); it != open.end(); ++it)
    if (*it == dialog) {
      open.erase(it);
      break;
    }
  return noErr;
}

XPDialogRef xtgetfrontdialog() { return D().open.empty() ? kXPNoDialog : D().open.back(); }
Boolean xtismodalopen() { return D().modal > 0; }

SInt16 xtgetdialogid(XPDialogRef dialog) {
  OzXPDialogState* s = Find(dialog);
  return s ? s->dialogid : 0;
}

// Checks nothing; a wrong dialog or an item below 1 shows up as paramErr once the control is used.
XPControlRef xtgetcontrol(XPDialogRef dialog, SInt16 item) { return XPControlRef{dialog, item}; }

OSErr xtsetdialogtitle(XPDialogRef dialog, QXStringRef title) {
  OzXPDialogState* s = Find(dialog);
  if (!s) return paramErr;
  s->title = Text(title);
  return noErr;
}

OSErr xtsetcontroltext(XPControlRef control, QXStringRef text) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  i->text = Text(text);
  i->selstart = i->selend = SInt32(i->text.size());
  return noErr;
}

OSErr xtsetcontroltextshortened(XPControlRef control, QXStringRef text) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  std::u16string t = Text(text);
  auto w = D().widths.find({xtgetdialogid(control.dialog), control.item});
  const SInt32 width = w == D().widths.end() ? 0 : w->second;
  // Without a registered width, or with one of 0 or less, the text stays whole.
  if (width > 0 && SInt32(t.size()) > width) {
    // Keep the start and the end, which name the volume and the file.
    const SInt32 keep = width > 1 ? width - 1 : 0;
    // The odd unit goes to the start: for width 8, keep is 7, head 4 and tail 3, and the ellipsis
    // makes 8 again.
    const SInt32 tail = keep / 2, head = keep - tail;
    t = t.substr(0, size_t(head)) + u"\u2026" + t.substr(t.size() - size_t(tail));
    if (width == 1) t = u"\u2026";
  }
  i->text = t;
  return noErr;
}

OSErr xtgetcontroltext(XPControlRef control, QXStringRef* text) {
  if (!text) return paramErr;
  *text = nullptr;
  OzXPItemState* i = ItemOf(control);
  return i ? Make(i->text, text) : OSErr(paramErr);
}

OSErr xtselectcontroltext(XPControlRef control, SInt32 start, SInt32 end) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  const SInt32 n = SInt32(i->text.size());
  // Clamps both ends into the text: in 5 units, 2 to 99 selects 2 to 5, and 4 to 1 becomes an
  // empty selection at 4.
  i->selstart = start < 0 ? 0 : start > n ? n : start;
  i->selend = end < i->selstart ? i->selstart : end > n ? n : end;
  return noErr;
}

OSErr xtsetcontrolenabled(XPControlRef control, Boolean enabled) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  i->enabled = enabled != 0;
  return noErr;
}

OSErr xtsetcontrolvisible(XPControlRef control, Boolean visible) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  i->visible = visible != 0;
  return noErr;
}

OSErr xtsetcontrolstyle(XPControlRef control, SInt16 style) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  i->style = style;
  return noErr;
}

OSErr xtresetcontrol(XPControlRef control) {
  OzXPItemState* i = ItemOf(control);
  if (!i) return paramErr;
  ++i->resets;
  return noErr;
}

OSErr xtsetlistrows(XPControlRef control, const QXStringRef* rows, SInt32 count) {
  OzXPItemState* i = ItemOf(control);
  // Tested before the old rows are cleared, so a refused call keeps them. A count of 0 empties the
  // list and needs no array.
  if (!i || count < 0 || (count && !rows)) return paramErr;
  i->rows.clear();
  for (SInt32 r = 0; r < count; ++r) i->rows.push_back(Text(rows[r]));
  return noErr;
}

OSErr xtgetlistrow(XPControlRef control, SInt32 row, QXStringRef* text) {
  if (!text) return paramErr;
  *text = nullptr;
  OzXPItemState* i = ItemOf(control);
  if (!i || row < 0 || row >= SInt32(i->rows.size())) return paramErr;
  return Make(i->rows[size_t(row)], text);
}

const std::vector<OzXPDialogState>& OzXPShownDialogs() { return D().shown; }

void OzXPSetItemWidth(SInt16 dialogid, SInt16 item, SInt32 characters) { D().widths[{dialogid, item}] = characters; }

void OzXPResetDialogs() {
  // Dialog references start again at 1, but callers may still hold reserved codes, and handing
  // those out twice would mix up their procedures.
  const SInt32 codes = D().nextcode;
  D() = Dialogs{};
  D().nextcode = codes;  // codes handed out stay taken
}
