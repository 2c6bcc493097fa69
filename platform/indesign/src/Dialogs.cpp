// The dialog manager: layouts, widgets, dialogs and their scripted modal wait, selectable
// dialogs and their panels.
#include <cctype>
#include <cstdio>
#include <map>
#include <utility>

#include "HostClasses.h"
#include "indesign/IDialog.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "mac/MacMemory.h"
#include "mac/OzScriptedAnswers.h"
#include "mac/OzTextLexer.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {

// The cast makes a negative ID print as its 32 bits: 255 gives 0xFF and -1 gives 0xFFFFFFFF.
std::string Hex(int32 id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", uint32(id));
  return buf;
}

// Marked as not translatable, so that layout and answer text is used as written and not looked up
// as a string key.
PMString Text(const std::string& utf8) {
  PMString s;
  s.SetUTF8(utf8.c_str());
  s.SetTranslatable(false);
  return s;
}

// ---- Layout text ----

struct Lexer : OzTextLexer {
  std::string error;

  explicit Lexer(const std::string& text) { src = text; }
  // Keeps the first error only, since that one names the real place. It returns false so that
  // callers can report and leave in one statement.
  bool Fail(const std::string& what) {
    if (error.empty()) error = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  // A bare word: letters, digits, '_', '-', '=' and '.'.
  std::string Word() {
    // Empty when the next character cannot be part of a word, which callers treat as an error.
    // Since '=' belongs to a word but a quote does not, rsrc=128 is read as one word, while
    // items="A;B" stops after items= and leaves the text to Quoted.
    SkipSpace();
    size_t start = pos;
    while (pos < src.size() && (std::isalnum(UInt8(src[pos])) || src[pos] == '_' || src[pos] == '-' || src[pos] == '=' ||
                              src[pos] == '.'))
      ++pos;
    return src.substr(start, pos - start);
  }
  // A backslash makes the next character stand for itself: \" gives a quote and \n gives the
  // letter n, not a line end.
  bool Quoted(std::string* out) {
    SkipSpace();
    if (pos >= src.size() || src[pos] != '"') return Fail("expected a quoted text");
    ++pos;
    out->clear();
    while (pos < src.size() && src[pos] != '"') {
      if (src[pos] == '\n') return Fail("a text that does not end on its line");
      if (src[pos] == '\\' && pos + 1 < src.size()) ++pos;
      out->push_back(src[pos++]);
    }
    if (pos >= src.size()) return Fail("a text that does not end");
    ++pos;
    return true;
  }
};

// Takes a whole word as a decimal or 0x number with an optional minus sign, and leaves out alone
// on failure. "-0x10" gives -16; "12a" and "-" fail. The limit of 12 characters keeps the sum far
// inside 64 bits, so the loop needs no overflow check.
bool Number(const std::string& w, int64_t* out) {
  if (w.empty() || w.size() > 12) return false;
  size_t i = 0;
  bool neg = false;
  if (w[0] == '-') {
    neg = true;
    i = 1;
  }
  int base = 10;
  // Asks for at least one character after the prefix. A bare "0x" stays decimal and then fails at
  // the x.
  if (w.size() > i + 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= w.size()) return false;
  int64_t v = 0;
  for (; i < w.size(); ++i) {
    int d = std::isdigit(UInt8(w[i])) ? w[i] - '0'
            : (base == 16 && std::isxdigit(UInt8(w[i]))) ? std::tolower(UInt8(w[i])) - 'a' + 10
                                                           : -1;
    if (d < 0) return false;
    v = v * base + d;
  }
  *out = neg ? -v : v;
  return true;
}

// Each name here also needs an entry in KindClass, or a layout using it would parse and then fail
// to build.
const char* const kKinds[] = {"dialog", "selectabledialog", "panel",      "cluster", "button", "checkbox",
                              "radio",  "textedit",         "statictext", "popup",   "picture"};

// The outermost widget has depth 0, so 33 levels pass. BuildTree recurses over the same tree and
// is bounded by this too.
constexpr int kMaxDepth = 32;

// Reads one widget and, by recursion, those inside its braces: the kind, the ID, four frame
// numbers, an optional text, options, then children. For example, button 0x10 0 0 80 20 "Go"
// disabled gives widget 16 with a frame 80 wide and 20 high. On failure the node may be half
// filled; OzParseViewLayout clears it.
bool ParseWidget(Lexer& lx, OzViewNode* node, int depth) {
  if (depth > kMaxDepth) return lx.Fail("widgets nested too deeply");
  std::string kind = lx.Word();
  if (kind.empty()) return lx.Fail("expected a widget kind");
  int64_t n = 0;
  bool known = false;
  for (const char* k : kKinds) known = known || kind == k;
  if (known) {
    node->kind = kind;
  } else if (Number(kind, &n) && n > 0 && n <= 0xFFFFFFFF) {
    // A number names a boss class directly. The kind stays empty, which is how BuildTree and the
    // dialog manager know to use cls.
    node->cls = ClassID(uint32(n));
  } else {
    return lx.Fail("unknown widget kind \"" + kind + "\"");
  }
  int64_t v[5];
  for (int64_t& x : v) {
    std::string w = lx.Word();
    if (!Number(w, &x)) return lx.Fail("expected the widget id and four frame numbers");
  }
  // Checked in 64 bits before the cast, so that -1 or 0x100000000 is refused instead of wrapping
  // to some other widget's ID.
  if (v[0] < 0 || v[0] > 0xFFFFFFFF) return lx.Fail("a widget id out of range");
  node->id = WidgetID(uint32(v[0]));
  node->frame = PMRect(PMReal(v[1]), PMReal(v[2]), PMReal(v[3]), PMReal(v[4]));
  while (lx.pos < lx.src.size() && (lx.src[lx.pos] == ' ' || lx.src[lx.pos] == '\t')) ++lx.pos;
  // Only spaces and tabs were skipped before this test, so the text has to stand on the same line
  // as the frame.
  if (lx.pos < lx.src.size() && lx.src[lx.pos] == '"' && !lx.Quoted(&node->text)) return false;
  for (;;) {
    // Options stay on the widget's line.
    while (lx.pos < lx.src.size() && (lx.src[lx.pos] == ' ' || lx.src[lx.pos] == '\t' || lx.src[lx.pos] == '\r')) ++lx.pos;
    if (lx.pos >= lx.src.size() || lx.src[lx.pos] == '\n' || lx.src[lx.pos] == '#') break;
    char c = lx.src[lx.pos];
    // An opening brace starts this widget's children, and a closing one ends the parent's; both
    // are left for the code that handles them.
    if (c == '{' || c == '}') break;
    std::string w = lx.Word();
    if (w.empty()) return lx.Fail(std::string("unexpected \"") + c + "\"");
    if (w == "disabled") {
      node->disabled = true;
    } else if (w == "hidden") {
      node->hidden = true;
    } else if (w == "on") {
      node->on = true;
    } else if (w.rfind("rsrc=", 0) == 0) {
      int64_t r = 0;
      // The range admits a 16-bit ID written either as signed or as unsigned. An ID of 0 counts as
      // no resource when the tree is built.
      if (!Number(w.substr(5), &r) || r < -32768 || r > 65535) return lx.Fail("a bad resource id");
      node->rsrc = RsrcID(r);
    } else if (w == "items=") {
      std::string items;
      if (!lx.Quoted(&items)) return false;
      // Runs one step past the end so that the last piece is stored too. "A;B" gives A and B, "A;"
      // gives A and an empty item, and an empty text gives one empty item. A backslash cannot
      // protect a semicolon, because Quoted has already removed it.
      size_t start = 0;
      for (size_t i = 0; i <= items.size(); ++i)
        if (i == items.size() || items[i] == ';') {
          node->items.push_back(items.substr(start, i - start));
          start = i + 1;
        }
    } else {
      return lx.Fail("unknown option \"" + w + "\"");
    }
  }
  if (lx.Peek() == '{') {
    ++lx.pos;
    while (lx.Peek() != '}') {
      if (lx.AtEnd()) return lx.Fail("a \"{\" without its \"}\"");
      // The pointer to the new child stays good during the recursion, which adds to the child's
      // own list and not to this one.
      node->children.emplace_back();
      if (!ParseWidget(lx, &node->children.back(), depth + 1)) return false;
    }
    ++lx.pos;
  }
  return true;
}

// ---- Implementations ----

class PanelControlDataImpl : public CPMUnknown<IPanelControlData> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 Length() const override { return int32(fKids.size()); }
  IControlView* GetWidget(int32 i) const override {
    return i >= 0 && i < int32(fKids.size()) ? fKids[size_t(i)].get() : nullptr;
  }
  // Looks at all direct children before going deeper, so a near widget wins over a deeper one with
  // the same ID. Depth 0 searches the children alone, 1 their children as well, and a negative
  // depth has no limit. The result is borrowed: the panel keeps the reference.
  IControlView* FindWidget(WidgetID id, int32 depth) const override {
    for (auto& k : fKids)
      if (k->GetWidgetID() == id) return k.get();
    if (depth == 0) return nullptr;
    for (auto& k : fKids) {
      InterfacePtr<IPanelControlData> sub(k.get(), IPanelControlData::kDefaultIID);
      if (!sub) continue;
      if (IControlView* found = sub->FindWidget(id, depth < 0 ? -1 : depth - 1)) return found;
    }
    return nullptr;
  }
  void AddWidget(IControlView* w) override {
    if (!w) return;
    // The InterfacePtr takes over a reference without adding one. This extra reference is the
    // panel's own, so the caller keeps and releases its own as before.
    w->AddRef();
    fKids.emplace_back(w);
  }
  void RemoveAll() override { fKids.clear(); }

 private:
  std::vector<InterfacePtr<IControlView>> fKids;
};

// Links a widget to what contains it. The parent pointer holds no reference: the panel already
// holds its children, and a counted pointer back would keep both alive forever.
class WidgetParentImpl : public CPMUnknown<IWidgetParent> {
 public:
  using CPMUnknown::CPMUnknown;
  IPMUnknown* GetParent() const override { return fParent; }
  void SetParent(IPMUnknown* p) override { fParent = p; }
  // Asks its own boss first, then climbs parent by parent until one has the interface. Null means
  // that the top was reached. Setting the parent of a built panel is what lets its widgets reach
  // the dialog and its window.
  IPMUnknown* QueryParentFor(PMIID iid) const override {
    if (IPMUnknown* mine = QueryInterface(iid)) return mine;
    InterfacePtr<IWidgetParent> up(fParent, IWidgetParent::kDefaultIID);
    return up ? up->QueryParentFor(iid) : nullptr;
  }

 private:
  IPMUnknown* fParent = nullptr;
};

// A dialog's position lives on with the dialog manager for the session.
std::map<std::pair<uint32, RsrcID>, PMPoint>& Positions() {
  static auto* m = new std::map<std::pair<uint32, RsrcID>, PMPoint>;
  return *m;
}

// A position that belongs to one object until Key ties it to a plug-in and resource ID. From then
// on, each Set also goes to the session's table, where the next dialog made from the same resource
// finds it.
class PointDataImpl : public CPMUnknown<IPMPointData> {
 public:
  using CPMUnknown::CPMUnknown;
  PMPoint Get() const override { return fP; }
  void Set(PMPoint p) override {
    fP = p;
    if (fKeyed) Positions()[fKey] = p;
  }
  void Key(uint32 plugin, RsrcID id) {
    fKeyed = true;
    fKey = {plugin, id};
    // Without a remembered position, the point keeps the value it already has.
    auto it = Positions().find(fKey);
    if (it != Positions().end()) fP = it->second;
  }

 private:
  PMPoint fP;
  bool fKeyed = false;
  std::pair<uint32, RsrcID> fKey;
};

// Does nothing on a boss without a subject. The protocol tells observers which kind of data
// changed.
void Announce(const IPMUnknown* self, ClassID change, PMIID protocol) {
  InterfacePtr<ISubject> subject(self, ISubject::kDefaultIID);
  if (subject) subject->Change(change, protocol, nullptr);
}
void Invalidate(const IPMUnknown* self) {
  InterfacePtr<IControlView> view(self, IControlView::kDefaultIID);
  if (view) view->Invalidate();
}

class TextControlDataImpl : public CPMUnknown<ITextControlData> {
 public:
  using CPMUnknown::CPMUnknown;
  void SetString(const PMString& text, bool invalidate, bool notify) override {
    fText = text;
    // New text puts the insertion point at its end, with nothing selected. Positions count UTF-16
    // units.
    fStart = fEnd = text.NumUTF16TextChars();
    if (invalidate) Invalidate(this);
    if (notify) Announce(this, kTextChangedMessage, IID_ITEXTCONTROLDATA);
  }
  PMString GetString() const override { return fText; }
  // Both ends are forced into the text, and the end never comes before the start. In a text of 5
  // units, 3 to 99 becomes 3 to 5, and 4 to 1 becomes 4 to 4. The start has to be clamped first
  // because it is the lower bound for the end.
  void SelectRange(int32 start, int32 end) override {
    int32 n = fText.NumUTF16TextChars();
    fStart = std::clamp(start, 0, n);
    fEnd = std::clamp(end, fStart, n);
  }
  void GetSelection(int32* start, int32* end) const override {
    if (start) *start = fStart;
    if (end) *end = fEnd;
  }

 private:
  PMString fText;
  int32 fStart = 0, fEnd = 0;
};

class TriStateControlDataImpl : public CPMUnknown<ITriStateControlData> {
 public:
  using CPMUnknown::CPMUnknown;
  TriState GetState() const override { return fState; }
  // Observers hear of a state only when it differs from the last one, while a redraw follows
  // whenever it is asked for. Any state other than kSelected is announced as false.
  void SetState(TriState state, bool invalidate, bool notify) override {
    bool changed = state != fState;
    fState = state;
    if (invalidate) Invalidate(this);
    if (notify && changed)
      Announce(this, state == kSelected ? kTrueStateMessage : kFalseStateMessage, IID_ITRISTATECONTROLDATA);
  }

 private:
  TriState fState = kUnselected;
};

class StringListControlDataImpl : public CPMUnknown<IStringListControlData> {
 public:
  using CPMUnknown::CPMUnknown;
  // An index outside the list, negative or too large, adds the string at the end.
  void AddString(const PMString& s, int32 index, bool invalidate, bool notify) override {
    if (index < 0 || index > int32(fList.size())) index = int32(fList.size());
    fList.insert(fList.begin() + index, s);
    if (invalidate) Invalidate(this);
    if (notify) Announce(this, kListChangedMessage, IID_ISTRINGLISTCONTROLDATA);
  }
  void Clear(bool invalidate, bool notify) override {
    fList.clear();
    if (invalidate) Invalidate(this);
    if (notify) Announce(this, kListChangedMessage, IID_ISTRINGLISTCONTROLDATA);
  }
  int32 Length() const override { return int32(fList.size()); }
  PMString GetString(int32 i) const override {
    return i >= 0 && i < int32(fList.size()) ? fList[size_t(i)] : PMString();
  }

 private:
  std::vector<PMString> fList;
};

class DropDownListControllerImpl : public CPMUnknown<IDropDownListController> {
 public:
  using CPMUnknown::CPMUnknown;
  // The range comes from the string list on the same boss, so strings have to be added before one
  // can be selected. An index outside it clears the selection. Observers are told even when the
  // selection stays the same, and a disabled item is not refused here; callers ask IsItemEnabled
  // first.
  void Select(int32 index, bool invalidate, bool notify) override {
    InterfacePtr<IStringListControlData> list(this, IStringListControlData::kDefaultIID);
    int32 n = list ? list->Length() : 0;
    fSelected = (index >= 0 && index < n) ? index : kNoSelection;
    if (invalidate) Invalidate(this);
    if (notify) Announce(this, kPopupChangeStateMessage, IID_ISTRINGLISTCONTROLDATA);
  }
  void Deselect(bool invalidate, bool notify) override { Select(kNoSelection, invalidate, notify); }
  int32 GetSelected() const override { return fSelected; }
  void EnableItem(int32 i) override { fDisabled.erase(i); }
  // The map serves as a set: an item is disabled when its key is present, whatever the value.
  void DisableItem(int32 i) override { fDisabled[i] = true; }
  bool IsItemEnabled(int32 i) const override {
    InterfacePtr<IStringListControlData> list(this, IStringListControlData::kDefaultIID);
    return list && i >= 0 && i < list->Length() && !fDisabled.count(i);
  }

 private:
  int32 fSelected = kNoSelection;
  std::map<int32, bool> fDisabled;
};

// Covers only the widgets that are in the tree now. Panels added later need a call of their own,
// as in LoadPanels.
void SetPortDown(IControlView* view, CGrafPtr port) {
  view->SetPort(port);
  InterfacePtr<IPanelControlData> panel(view, IPanelControlData::kDefaultIID);
  if (!panel) return;
  for (int32 i = 0; i < panel->Length(); ++i) SetPortDown(panel->GetWidget(i), port);
}

int32& OpenDialogs() {
  static int32 n = 0;
  return n;
}

// Owns the drawing port that the dialog's views merely borrow. The dialog and its manager reach
// the fields directly by casting IWindow to this class, which holds only as long as dialog bosses
// get their window from this implementation.
class WindowImpl : public CPMUnknown<IWindow> {
 public:
  explicit WindowImpl(K2Boss* boss) : CPMUnknown(boss), fPort(OzNewPort()) {}
  ~WindowImpl() override { OzDisposePort(fPort); }
  SysRect GetFrame() const override { return fFrame; }
  // Moves the window and keeps its size: a frame of 0, 0, 200, 100 moved to 50, 40 becomes 50, 40,
  // 250, 140.
  void SetPosition(int32 left, int32 top) override {
    int32 w = fFrame.right - fFrame.left, h = fFrame.bottom - fFrame.top;
    fFrame = SysRect{left, top, left + w, top + h};
  }
  // The system window handle is the object's own address, so it is good only while the window's
  // boss lives.
  SysWindow GetSysWindow() const override { return const_cast<WindowImpl*>(this); }
  bool IsOpen() const override { return fOpen; }
  SysWindow GetParentWindow() const override { return fParent; }

  CGrafPtr fPort;
  SysRect fFrame;
  bool fOpen = false;
  SysWindow fParent = nullptr;
};

// The controllers a dialog's OK and Cancel go to: its panels' first, then its own.
std::vector<InterfacePtr<IDialogController>> Controllers(const IPMUnknown* dialog) {
  std::vector<InterfacePtr<IDialogController>> out;
  InterfacePtr<IPanelSwitcher> switcher(dialog, IPanelSwitcher::kDefaultIID);
  // Every loaded panel takes part, including those not in front, so that their fields are
  // validated and applied as well. Without a switcher the loop does not run.
  for (int32 i = 0; switcher && i < switcher->CountPanels(); ++i) {
    InterfacePtr<IDialogController> c(switcher->GetPanel(i), IDialogController::kDefaultIID);
    if (c) out.push_back(c);
  }
  InterfacePtr<IDialogController> own(dialog, IDialogController::kDefaultIID);
  if (own) out.push_back(own);
  return out;
}

class DialogImpl : public CPMUnknown<IDialog> {
 public:
  using CPMUnknown::CPMUnknown;
  // Without this, OpenDialogs() would go on counting a dialog that is gone.
  ~DialogImpl() override {
    if (fOpen) Close();
  }
  // Opening an open dialog does nothing. Controllers fill in their fields before fOpen is set, so
  // IsOpen is still false while they run.
  void Open(IPMUnknown* parent) override {
    if (fOpen) return;
    InterfacePtr<IWindow> window(this, IWindow::kDefaultIID);
    auto* w = static_cast<WindowImpl*>(window.get());
    InterfacePtr<IWindow> parentWindow(parent, IWindow::kDefaultIID);
    InterfacePtr<IWidgetParent> up(parent, IWidgetParent::kDefaultIID);
    if (!parentWindow && up) parentWindow.reset(static_cast<IWindow*>(up->QueryParentFor(IWindow::kDefaultIID)));
    // The window's parent is, in this order, the parent's own window, the nearest window above it
    // in the widget tree, or the modal window now in front.
    w->fParent = parentWindow ? parentWindow->GetSysWindow() : K2ModalDialogState::GetFrontModalWindow();
    for (auto& c : Controllers(this)) c->InitializeDialogFields();
    fOpen = true;
    w->fOpen = true;
    // Clears the answer of an earlier run, so that a dialog closed by Close alone reports no
    // closing widget.
    fClosing = WidgetID();
    OpenDialogs()++;
    if (fType == kMovableModal) OzOpenModalDialog(w->GetSysWindow());
    OzNoteDialogShown(OzDialogKind::kHostDialog, fSpec.id, fTitle.GetUTF8());
  }
  // fOpen is cleared first, so that a second call, also one made from inside the steps below,
  // returns at once and the counts go down once per Open.
  void Close() override {
    if (!fOpen) return;
    fOpen = false;
    InterfacePtr<IWindow> window(this, IWindow::kDefaultIID);
    static_cast<WindowImpl*>(window.get())->fOpen = false;
    OpenDialogs()--;
    if (fType == kMovableModal) OzCloseModalDialog();
  }
  bool IsOpen() const override { return fOpen; }
  // No events are awaited. A prepared answer found by resource ID and title is played step by
  // step, and without one the dialog is cancelled. Either way the dialog is closed on return, so
  // the caller can read GetClosingWidget.
  void WaitForDialog() override {
    if (!fOpen) return;
    std::string name = OzDialogName(OzDialogKind::kHostDialog, fSpec.id, fTitle.GetUTF8());
    OzDialogAnswer answer;
    if (OzTakeDialogAnswer(OzDialogKind::kHostDialog, fSpec.id, fTitle.GetUTF8(), &answer)) {
      // Playing ends once a step closes the dialog. An OK that fails validation leaves it open, so
      // later steps can correct the field and press OK again.
      for (size_t i = 0; i < answer.steps.size() && fOpen; ++i) Play(answer.steps[i], name);
      if (fOpen) OzReportDialogError("the answer to the " + name + " ended with it open");
    }
    if (fOpen) Cancel();
  }
  IControlView* GetDialogPanel() const override {
    InterfacePtr<IControlView> v(this, IControlView::kDefaultIID);
    return v.get();  // the boss keeps itself alive while the caller holds this dialog
  }
  WidgetID GetClosingWidget() const override { return fClosing; }

  void Setup(const RsrcSpec& spec, DialogType type, const PMString& title) {
    fSpec = spec;
    fType = type;
    fTitle = title;
  }

 private:
  // Validation runs over all controllers before any is applied, so a fault in the last panel
  // cannot leave the first one's changes in effect. The vector holds references that keep the
  // controllers alive through both loops.
  void OK() {
    auto controllers = Controllers(this);
    for (auto& c : controllers) {
      WidgetID fault = c->ValidateDialogFields();
      if (fault.IsValid()) {
        InterfacePtr<IPanelSwitcher> switcher(this, IPanelSwitcher::kDefaultIID);
        InterfacePtr<IControlView> panel(c.get(), IControlView::kDefaultIID);
        // Brings the panel with the faulty field to the front. For a fault in the dialog's own
        // controller the ID is normally not one of the panels', and SwitchToPanel then changes
        // nothing.
        if (switcher && panel) switcher->SwitchToPanel(panel->GetWidgetID());
        return;  // the host tells the person what is wrong; the dialog stays open
      }
    }
    for (auto& c : controllers) c->ApplyDialogFields(kOKButtonWidgetID);
    fClosing = kOKButtonWidgetID;
    Close();
  }
  // Nothing is validated: each controller is told, and the dialog closes whatever its fields hold.
  void Cancel() {
    for (auto& c : Controllers(this)) c->CancelDialog();
    fClosing = kCancelButtonWidgetID;
    Close();
  }
  // Searches the whole tree, including panels that are not in front. It reports a missing widget
  // itself, so callers only need to stop on null.
  IControlView* Widget(int32 id, const std::string& name) {
    InterfacePtr<IPanelControlData> panel(this, IPanelControlData::kDefaultIID);
    IControlView* w = panel ? panel->FindWidget(WidgetID(uint32(id)), -1) : nullptr;
    if (!w) OzReportDialogError(name + ": no widget " + Hex(id));
    return w;
  }
  // Carries out one step of an answer. Steps that concern the whole dialog are handled first; the
  // rest need a widget that is present, enabled and visible, as a person would. A step that cannot
  // be done is reported in most cases and leaves the dialog open.
  void Play(const OzAnswerStep& step, const std::string& name) {
    switch (step.verb) {
      case OzAnswerStep::kOK: OK(); return;
      case OzAnswerStep::kCancel: Cancel(); return;
      case OzAnswerStep::kCall:
        if (step.call) step.call();
        return;
      case OzAnswerStep::kMove: {
        InterfacePtr<IWindow> window(this, IWindow::kDefaultIID);
        window->SetPosition(step.value, step.value2);
        return;
      }
      case OzAnswerStep::kChoose:
      case OzAnswerStep::kKeys: OzReportDialogError(name + ": a step it cannot take"); return;
      default: break;
    }
    IControlView* w = Widget(step.item, name);
    if (!w) return;
    if (!w->IsEnabled() || !w->IsVisible()) {
      OzReportDialogError(name + ": widget " + Hex(step.item) + " cannot be used now");
      return;
    }
    switch (step.verb) {
      case OzAnswerStep::kText: {
        InterfacePtr<ITextControlData> text(w, ITextControlData::kDefaultIID);
        if (text) text->SetString(Text(step.text));
        else OzReportDialogError(name + ": widget " + Hex(step.item) + " holds no text");
        return;
      }
      case OzAnswerStep::kSelect: {
        InterfacePtr<ITextControlData> text(w, ITextControlData::kDefaultIID);
        if (text) text->SelectRange(step.value, step.value2);
        return;
      }
      case OzAnswerStep::kValue: {
        InterfacePtr<ITriStateControlData> state(w, ITriStateControlData::kDefaultIID);
        if (state) state->SetState(step.value ? ITriStateControlData::kSelected : ITriStateControlData::kUnselected);
        else OzReportDialogError(name + ": widget " + Hex(step.item) + " is no check box");
        return;
      }
      case OzAnswerStep::kPopup: {
        InterfacePtr<IDropDownListController> list(w, IDropDownListController::kDefaultIID);
        // The enabled check has to be made here, because Select accepts disabled items. It also
        // rejects an index outside the list.
        if (list && list->IsItemEnabled(step.value)) list->Select(step.value);
        else OzReportDialogError(name + ": entry " + std::to_string(step.value) + " of widget " + Hex(step.item) + " cannot be chosen");
        return;
      }
      case OzAnswerStep::kHit: {
        if (w->GetWidgetID() == kOKButtonWidgetID) return OK();
        if (w->GetWidgetID() == kCancelButtonWidgetID) return Cancel();
        InterfacePtr<ITriStateControlData> state(w, ITriStateControlData::kDefaultIID);
        if (state) {
          // A hit on a two-state widget flips it, and SetState announces the change. Other widgets
          // have no state, so the true-state message below stands for the press itself.
          state->SetState(state->IsSelected() ? ITriStateControlData::kUnselected : ITriStateControlData::kSelected);
        } else {
          Announce(w, kTrueStateMessage, IID_ITRISTATECONTROLDATA);
        }
        return;
      }
      default: return;
    }
  }

  RsrcSpec fSpec;
  DialogType fType = kMovableModal;
  PMString fTitle;
  bool fOpen = false;
  WidgetID fClosing;
};

IControlView* BuildTree(const OzViewNode& node, const RsrcSpec& spec, bool top);

class PanelSwitcherImpl : public CPMUnknown<IPanelSwitcher> {
 public:
  using CPMUnknown::CPMUnknown;
  // Asks each provider of the service for a panel resource and builds it. Providers without a
  // panel creator, and panels that cannot be built, are passed over, so the panel count may be
  // lower than the provider count. Finally the first panel is brought to the front, which hides
  // the others.
  void LoadPanels(ServiceID service) override {
    InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
    InterfacePtr<IPanelControlData> own(this, IPanelControlData::kDefaultIID);
    InterfacePtr<IControlView> ownView(this, IControlView::kDefaultIID);
    InterfacePtr<IDialogMgr> mgr(QueryDialogMgr());
    for (int32 n = 0; registry && n < registry->GetServiceProviderCount(service); ++n) {
      InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(service, n));
      InterfacePtr<IPanelCreator> creator(provider, IPanelCreator::kDefaultIID);
      if (!creator) continue;
      RsrcSpec spec{MLocaleSetting::GetLocale(), creator->GetPanelPluginID(), kViewRsrcType, creator->GetPanelRsrcID()};
      InterfacePtr<IControlView> panel(mgr->CreatePanel(spec));
      if (!panel) continue;
      InterfacePtr<IWidgetParent> up(panel, IWidgetParent::kDefaultIID);
      if (up) up->SetParent(own);
      // These panels are added after the manager has set the port on the rest of the dialog's
      // tree, so they have to be given it here.
      SetPortDown(panel, ownView->GetPort());
      // The panel becomes a child of the dialog as well as an entry in fPanels. Being a child is
      // what lets FindWidget reach the widgets on it.
      own->AddWidget(panel);
      fPanels.push_back(panel);
      fShown[panel->GetWidgetID().Get()] = true;
    }
    if (!fPanels.empty()) SwitchToPanel(fPanels.front()->GetWidgetID());
  }
  int32 CountPanels() const override { return int32(fPanels.size()); }
  IControlView* GetPanel(int32 i) const override {
    return i >= 0 && i < int32(fPanels.size()) ? fPanels[size_t(i)].get() : nullptr;
  }
  bool HasPanel(WidgetID id) const override { return Find(id) != nullptr; }
  // Makes exactly the panels with this ID visible. An unknown ID returns false and leaves the
  // panel in front as it was.
  bool SwitchToPanel(WidgetID id) override {
    if (!Find(id)) return false;
    for (auto& p : fPanels) p->Show(p->GetWidgetID() == id);
    fCurrent = id;
    return true;
  }
  WidgetID GetCurrentPanel() const override { return fCurrent; }
  // Records a mark that IsPanelShown reads. It does not change a view's visibility, which
  // SwitchToPanel controls.
  void ShowPanel(WidgetID id) override {
    if (Find(id)) fShown[id.Get()] = true;
  }
  void HidePanel(WidgetID id) override {
    if (Find(id)) fShown[id.Get()] = false;
  }
  bool IsPanelShown(WidgetID id) const override {
    auto it = fShown.find(id.Get());
    return it != fShown.end() && it->second;
  }
  void SetParentPanel(IPMUnknown* parent) override { fParent = parent; }
  void FinishPanels() override { fParent = nullptr; }

 private:
  IControlView* Find(WidgetID id) const {
    for (auto& p : fPanels)
      if (p->GetWidgetID() == id) return p.get();
    return nullptr;
  }
  std::vector<InterfacePtr<IControlView>> fPanels;
  std::map<uint32, bool> fShown;
  WidgetID fCurrent;
  IPMUnknown* fParent = nullptr;
};

// A name without an entry gives kInvalidClass.
ClassID KindClass(const std::string& kind) {
  static const std::map<std::string, ClassID> classes = {
      {"dialog", kDialogBoss},          {"selectabledialog", kSelectableDialogBoss},
      {"panel", kPanelWidgetBoss},      {"cluster", kClusterPanelWidgetBoss},
      {"button", kButtonWidgetBoss},    {"checkbox", kCheckBoxWidgetBoss},
      {"radio", kRadioButtonWidgetBoss}, {"textedit", kTextEditBoxWidgetBoss},
      {"statictext", kStaticTextWidgetBoss}, {"popup", kDropDownListWidgetBoss},
      {"picture", kPictureWidgetBoss}};
  auto it = classes.find(kind);
  return it == classes.end() ? kInvalidClass : it->second;
}

// Builds a widget and everything inside it, and returns a reference that the caller owns. One
// child that cannot be built fails the whole layout; the smart pointers then release what was made
// so far.
IControlView* BuildTree(const OzViewNode& node, const RsrcSpec& spec, bool top) {
  ClassID cls = node.kind.empty() ? node.cls : KindClass(node.kind);
  bool isDialog = K2ObjectModel::IsDerivedFrom(cls, kDialogBoss);
  // Children are built with top false, so a dialog is accepted only as the root.
  if (top == false && isDialog) return nullptr;  // a dialog inside a layout
  InterfacePtr<IControlView> view(static_cast<IControlView*>(CreateObject(cls, IControlView::kDefaultIID)));
  if (!view) return nullptr;
  view->SetWidgetID(node.id);
  view->SetFrame(node.frame);
  view->Enable(!node.disabled);
  view->Show(!node.hidden);
  if (node.rsrc) view->SetRsrc(spec.plugin, node.rsrc);
  // These first values are set without redraw or notice, so that building a layout does not look
  // like a person's changes to observers.
  if (InterfacePtr<ITextControlData> text(view, ITextControlData::kDefaultIID); text)
    text->SetString(Text(node.text), false, false);
  if (InterfacePtr<ITriStateControlData> state(view, ITriStateControlData::kDefaultIID); state)
    state->SetState(node.on ? ITriStateControlData::kSelected : ITriStateControlData::kUnselected, false, false);
  if (InterfacePtr<IStringListControlData> list(view, IStringListControlData::kDefaultIID); list) {
    // The strings go in before the selection, because Select checks its index against the list. A
    // list with items starts on its first one.
    for (auto& item : node.items) list->AddString(Text(item), IStringListControlData::kEnd, false, false);
    InterfacePtr<IDropDownListController> dd(view, IDropDownListController::kDefaultIID);
    if (dd && !node.items.empty()) dd->Select(0, false, false);
  }
  InterfacePtr<IPanelControlData> panel(view, IPanelControlData::kDefaultIID);
  for (auto& child : node.children) {
    InterfacePtr<IControlView> kid(BuildTree(child, spec, false));
    // Children under a widget that has no panel data, such as a button, make the layout fail too.
    if (!kid || !panel) return nullptr;
    panel->AddWidget(kid);
    InterfacePtr<IWidgetParent> up(kid, IWidgetParent::kDefaultIID);
    // The panel holds the child, while the child's pointer back to the view is not counted.
    if (up) up->SetParent(view);
  }
  return view.forget();
}

// Each byte becomes one UTF-16 unit and the whole is then converted: the byte 0x8E becomes U+00E9,
// which is C3 A9 in UTF-8. The cast to UInt8 keeps bytes above 127 from turning negative.
std::string MacRomanToUTF8(const std::string& bytes) {
  std::u16string u;
  for (char c : bytes) u.push_back(char16_t(OzMacRomanToUnicode(UInt8(c))));
  return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()));
}

// The layout resource: in the plug-in's own resource file when it is loaded, else through
// the open resource files.
bool LoadLayout(const RsrcSpec& spec, OzViewNode* root) {
  Handle h = nullptr;
  for (PlugIn* p : K2PlugInManager::GetLoadedPlugIns())
    if (p->GetPluginID() == spec.plugin && p->GetResourceRefNum() >= 0) {
      // Get1Resource searches the current resource file alone, so the plug-in's file is made
      // current for the call. The former one is put back at once, as later resource calls depend
      // on it.
      SInt16 saved = CurResFile();
      UseResFile(p->GetResourceRefNum());
      h = Get1Resource(spec.type ? spec.type : kViewRsrcType, ResID(spec.id));
      UseResFile(saved);
    }
  if (!h) h = GetResource(spec.type ? spec.type : kViewRsrcType, ResID(spec.id));
  // A handle can be valid and still have no memory behind it, so both levels are tested.
  if (!h || !*h) return false;
  // The bytes are copied out with the handle's size, since resource text has no terminating zero.
  std::string text = MacRomanToUTF8(std::string(*h, size_t(GetHandleSize(h))));
  std::string error;
  // The parser's message is dropped; callers only learn that there is no usable layout.
  return OzParseViewLayout(text, root, &error);
}

class DialogMgrImpl : public CPMUnknown<IDialogMgr> {
 public:
  using CPMUnknown::CPMUnknown;
  // Returns a reference the caller owns, or null if the layout is missing, does not parse, or has
  // a root that is not a dialog. The class is checked before anything is built. The root's text
  // becomes the title.
  IDialog* CreateNewDialog(const RsrcSpec& spec, IDialog::DialogType type) override {
    OzViewNode root;
    if (!LoadLayout(spec, &root)) return nullptr;
    ClassID cls = root.kind.empty() ? root.cls : KindClass(root.kind);
    if (!K2ObjectModel::IsDerivedFrom(cls, kDialogBoss)) return nullptr;
    InterfacePtr<IControlView> view(BuildTree(root, spec, true));
    if (!view) return nullptr;
    InterfacePtr<IDialog> dialog(view, IDialog::kDefaultIID);
    InterfacePtr<IWindow> window(view, IWindow::kDefaultIID);
    InterfacePtr<IPMPointData> point(view, IPMPointData::kDefaultIID);
    if (!dialog || !window) return nullptr;
    // The casts here rely on RegisterDialogClasses giving dialog bosses exactly these
    // implementations.
    static_cast<DialogImpl*>(dialog.get())->Setup(spec, type, Text(root.text));
    auto* w = static_cast<WindowImpl*>(window.get());
    // Only the size of the root's frame is used; the window starts at 0, 0 wherever the layout
    // puts it.
    w->fFrame = SysRect{0, 0, int32(root.frame.Width()), int32(root.frame.Height())};
    // Keying the point brings back the position remembered for this plug-in and resource, if there
    // is one.
    if (point) static_cast<PointDataImpl*>(point.get())->Key(spec.plugin.Get(), spec.id);
    SetPortDown(view, w->fPort);
    return dialog.forget();
  }
  // Dialog classes derive from the panel class, so they pass the first test and have to be
  // excluded by the second. A cluster derives from the plain widget class and is refused as well.
  IControlView* CreatePanel(const RsrcSpec& spec) override {
    OzViewNode root;
    if (!LoadLayout(spec, &root)) return nullptr;
    ClassID cls = root.kind.empty() ? root.cls : KindClass(root.kind);
    if (!K2ObjectModel::IsDerivedFrom(cls, kPanelWidgetBoss) || K2ObjectModel::IsDerivedFrom(cls, kDialogBoss))
      return nullptr;
    return BuildTree(root, spec, true);
  }
};

// Each ID appears twice below: once to tie it to a C++ class and once in the boss tables that use
// it. They have to stay distinct, or one implementation would stand in for another.
constexpr ImplementationID kControlViewImpl{0x1F3C0};
constexpr ImplementationID kPanelControlDataImpl{0x1F3C1};
constexpr ImplementationID kWidgetParentImpl{0x1F3C2};
constexpr ImplementationID kPointDataImpl{0x1F3C3};
constexpr ImplementationID kTextControlDataImpl{0x1F3C4};
constexpr ImplementationID kTriStateControlDataImpl{0x1F3C5};
constexpr ImplementationID kStringListControlDataImpl{0x1F3C6};
constexpr ImplementationID kDropDownListControllerImpl{0x1F3C7};
constexpr ImplementationID kWindowImpl{0x1F3C8};
constexpr ImplementationID kDialogImpl{0x1F3C9};
constexpr ImplementationID kDialogMgrImpl{0x1F3CA};
constexpr ImplementationID kPanelSwitcherImpl{0x1F3CB};

}  // namespace

// ---- Exported pieces ----

void CControlView::ForceRedraw() {
  // The current port is global to QuickDraw, so it is saved and put back around the drawing. A
  // view without a port draws into whichever one is current.
  GrafPtr saved = nullptr;
  ::GetPort(&saved);
  if (fPort) ::SetPort(fPort);
  Draw();
  ::SetPort(saved);
}

LocaleSetting MLocaleSetting::GetLocale() { return LocaleSetting(); }

// Searches to any depth. A null panel, a missing widget and a missing interface all give null.
IPMUnknown* QueryWidgetInterface(const IPanelControlData* panel, WidgetID id, PMIID iid) {
  IControlView* w = panel ? panel->FindWidget(id, -1) : nullptr;
  return w ? w->QueryInterface(iid) : nullptr;
}

// The manager is found on the application's boss, where RegisterDialogClasses adds it, so there is
// none before that has run. The caller owns the reference returned.
IDialogMgr* QueryDialogMgr() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  return app ? static_cast<IDialogMgr*>(app->QueryInterface(IDialogMgr::kDefaultIID)) : nullptr;
}

IPanelControlData* CDialogController::GetPanel() const {
  InterfacePtr<IPanelControlData> panel(this, IPanelControlData::kDefaultIID);
  return panel.get();  // the controller's own boss keeps it
}
IPMUnknown* CDialogController::QueryWidget(WidgetID widget, PMIID iid) const {
  return QueryWidgetInterface(GetPanel(), widget, iid);
}
// Does nothing when the widget is missing or holds no text.
void CDialogController::SetTextControlData(WidgetID widget, const PMString& text, bool invalidate, bool notify) {
  InterfacePtr<ITextControlData> data(static_cast<ITextControlData*>(QueryWidget(widget, ITextControlData::kDefaultIID)));
  if (data) data->SetString(text, invalidate, notify);
}
// A missing widget gives an empty string, which the caller cannot tell from an empty field.
PMString CDialogController::GetTextControlData(WidgetID widget) const {
  InterfacePtr<ITextControlData> data(static_cast<ITextControlData*>(QueryWidget(widget, ITextControlData::kDefaultIID)));
  return data ? data->GetString() : PMString();
}
void CDialogController::SetTriStateControlData(WidgetID widget, bool selected, bool invalidate, bool notify) {
  InterfacePtr<ITriStateControlData> data(
      static_cast<ITriStateControlData*>(QueryWidget(widget, ITriStateControlData::kDefaultIID)));
  if (data) data->SetState(selected ? ITriStateControlData::kSelected : ITriStateControlData::kUnselected, invalidate,
                           notify);
}
// False also stands for a widget that is missing or has no such state.
bool CDialogController::GetTriStateControlData(WidgetID widget) const {
  InterfacePtr<ITriStateControlData> data(
      static_cast<ITriStateControlData*>(QueryWidget(widget, ITriStateControlData::kDefaultIID)));
  return data && data->IsSelected();
}

bool OzParseViewLayout(const std::string& text, OzViewNode* root, std::string* error) {
  Lexer lx(text);
  *root = OzViewNode();
  bool ok = ParseWidget(lx, root, 0);
  // A layout is exactly one outermost widget with its children. On any failure the root is reset,
  // so the caller never sees half a tree.
  if (ok && !lx.AtEnd()) ok = lx.Fail("text after the layout's first widget");
  if (!ok) {
    if (error) *error = lx.error;
    *root = OzViewNode();
  }
  return ok;
}

int32 OzOpenDialogCount() { return OpenDialogs(); }
// Affects dialogs made from now on; those that exist keep the position they hold.
void OzForgetDialogPositions() { Positions().clear(); }

// Implementations are registered first, then classes with each base ahead of those derived from
// it. Interfaces add up along that chain: a selectable dialog has its switcher, the dialog and
// window of kDialogBoss, the panel data and point of kPanelWidgetBoss, and the view, parent and
// subject of kWidgetBoss.
void k2::RegisterDialogClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<CControlView>(kControlViewImpl);
  M::RegisterImpl<PanelControlDataImpl>(kPanelControlDataImpl);
  M::RegisterImpl<WidgetParentImpl>(kWidgetParentImpl);
  M::RegisterImpl<PointDataImpl>(kPointDataImpl);
  M::RegisterImpl<TextControlDataImpl>(kTextControlDataImpl);
  M::RegisterImpl<TriStateControlDataImpl>(kTriStateControlDataImpl);
  M::RegisterImpl<StringListControlDataImpl>(kStringListControlDataImpl);
  M::RegisterImpl<DropDownListControllerImpl>(kDropDownListControllerImpl);
  M::RegisterImpl<WindowImpl>(kWindowImpl);
  M::RegisterImpl<DialogImpl>(kDialogImpl);
  M::RegisterImpl<DialogMgrImpl>(kDialogMgrImpl);
  M::RegisterImpl<PanelSwitcherImpl>(kPanelSwitcherImpl);
  const K2ImplEntry view{IControlView::kDefaultIID, kControlViewImpl};
  const K2ImplEntry parent{IWidgetParent::kDefaultIID, kWidgetParentImpl};
  const K2ImplEntry subject{ISubject::kDefaultIID, kCSubjectImpl};
  M::RegisterClass(kWidgetBoss, kInvalidClass, {view, parent, subject});
  M::RegisterClass(kPanelWidgetBoss, kWidgetBoss,
                   {{IPanelControlData::kDefaultIID, kPanelControlDataImpl},
                    {IPMPointData::kDefaultIID, kPointDataImpl}});
  // Built on the plain widget and not on the panel, so a cluster holds children but has no
  // remembered position and cannot be the root for CreatePanel.
  M::RegisterClass(kClusterPanelWidgetBoss, kWidgetBoss, {{IPanelControlData::kDefaultIID, kPanelControlDataImpl}});
  M::RegisterClass(kDialogBoss, kPanelWidgetBoss,
                   {{IDialog::kDefaultIID, kDialogImpl}, {IWindow::kDefaultIID, kWindowImpl}});
  M::RegisterClass(kSelectableDialogBoss, kDialogBoss, {{IPanelSwitcher::kDefaultIID, kPanelSwitcherImpl}});
  M::RegisterClass(kButtonWidgetBoss, kWidgetBoss, {});
  M::RegisterClass(kCheckBoxWidgetBoss, kWidgetBoss,
                   {{ITriStateControlData::kDefaultIID, kTriStateControlDataImpl}});
  // Adds no interfaces: a radio button shares the check box's state, and a hit flips it in the
  // same way.
  M::RegisterClass(kRadioButtonWidgetBoss, kCheckBoxWidgetBoss, {});
  M::RegisterClass(kStaticTextWidgetBoss, kWidgetBoss, {{ITextControlData::kDefaultIID, kTextControlDataImpl}});
  M::RegisterClass(kTextEditBoxWidgetBoss, kStaticTextWidgetBoss, {});
  M::RegisterClass(kDropDownListWidgetBoss, kWidgetBoss,
                   {{IStringListControlData::kDefaultIID, kStringListControlDataImpl},
                    {IDropDownListController::kDefaultIID, kDropDownListControllerImpl}});
  M::RegisterClass(kPictureWidgetBoss, kWidgetBoss, {});
  M::RegisterAddIn(kApplicationBoss, {{IDialogMgr::kDefaultIID, kDialogMgrImpl}}, PluginID());
}
