// The selection of a layout view, and the targets and suites it offers.
//
// Each layout view has one selection (boss kIntegratorSuiteBoss): its ISelectionManager,
// the host's selection suites and the abstract suites plug-ins add to that class. What is
// selected is one kind at a time, each kind a concrete selection of its own class that
// carries its target and the plug-ins' concrete suites:
//   kLayoutSuiteBoss  ILayoutTarget  page items
//   kTextSuiteBoss    ITextTarget    a range of a story
//   kTableSuiteBoss   ITableTarget   a block of table cells
// An abstract suite reaches the concrete suites of the current selection through the
// selection's IIntegratorTarget (the helpers at the end of this file).
//
// Selecting is no undo step, as in the host. The selection follows what commands, undo and
// redo take away: deleted items leave it, a text range is kept within its story, and a
// selection whose story or table is gone is empty.
#pragma once
#include <functional>
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/ITable.h"  // GridArea
#include "indesign/K2Export.h"

class ITextModel;

// A range of a text model, in text-model indexes: [start, end).
class RangeData {
 public:
  constexpr RangeData() = default;
  constexpr RangeData(int32 start, int32 end) : fStart(start < end ? start : end), fEnd(start < end ? end : start) {}
  constexpr int32 Start() const { return fStart; }
  constexpr int32 End() const { return fEnd; }
  constexpr int32 Length() const { return fEnd - fStart; }
  friend constexpr bool operator==(const RangeData&, const RangeData&) = default;

 private:
  int32 fStart = 0, fEnd = 0;
};

namespace Selection {
enum Action : int32 { kReplace = 0, kAddTo = 1, kRemoveFrom = 2 };
enum ScrollChoice : int32 { kDontScrollSelection = 0, kScrollIntoView = 1 };
}  // namespace Selection

class ISelectionManager : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISELECTIONMANAGER;
  enum Kind : int32 { kNoSelection = 0, kLayoutSelection = 1, kTextSelection = 2, kTableSelection = 3 };
  // The document of the view (null once it has closed).
  virtual IDataBase* GetDataBase() const = 0;
  virtual Kind GetSelectionKind() const = 0;
  // Whether anything is selected, of any kind (an empty text range is a selection: the caret).
  virtual bool SelectionExists() const = 0;
  virtual void DeselectAll() = 0;
  // The concrete selection of the current kind (counted): its target and concrete suites.
  // Null when nothing is selected.
  virtual IPMUnknown* QueryConcreteSelection() const = 0;
  // Times the selection changed (each change is also announced on the selection's
  // ISubject: kSelectionChangedMessage, protocol IID_ISELECTIONMANAGER).
  virtual int32 GetChangeCount() const = 0;
};

// The selected page items (on kLayoutSuiteBoss).
class ILayoutTarget : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTTARGET;
  enum Options : int32 {
    kNoStripping = 0,
    kStripStandoffs = 1,       // text-wrap standoffs are no items of their own
    kStripIfParentLocked = 2,  // items on a locked layer
  };
  // The selected items that still exist, in the order selected.
  virtual UIDList GetUIDList(int32 options) const = 0;
};

// The selected text (on kTextSuiteBoss).
class ITextTarget : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTTARGET;
  virtual UIDRef GetTextModel() const = 0;         // empty when no story is selected
  virtual ITextModel* QueryTextModel() const = 0;  // counted; null when none
  virtual RangeData GetRange() const = 0;          // within the story
};

// The selected table cells (on kTableSuiteBoss).
class ITableTarget : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLETARGET;
  virtual UIDRef GetModel() const = 0;  // the table's model; empty when none
  virtual GridArea GetRange() const = 0;
};

// The host's suites on the selection.
class ILayoutSelectionSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTSELECTIONSUITE;
  // Items of the view's document that exist; others are ignored. Replacing or adding
  // items ends a text or table selection.
  virtual void SelectPageItems(const UIDList& items, Selection::Action action,
                               Selection::ScrollChoice scroll = Selection::kDontScrollSelection) = 0;
  virtual bool IsPageItemSelected(UID item) const = 0;
};

class ITextSelectionSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTSELECTIONSUITE;
  // Selects the range of the story (a text model of the view's document), kept to the text
  // before the story's closing return; false, and nothing changed, for another object.
  virtual bool SetTextSelection(const UIDRef& story, const RangeData& range,
                                Selection::ScrollChoice scroll = Selection::kScrollIntoView,
                                const RangeData* anchor = nullptr) = 0;
};

class ITableSelectionSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLESELECTIONSUITE;
  // Selects the cells of the table model; false for an empty block or another database.
  virtual bool Select(const UIDRef& table, const GridArea& cells) = 0;
};

// The concrete selections of the current selection (on kIntegratorSuiteBoss).
class IIntegratorTarget : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IINTEGRATORTARGET;
  // Interface iid of each concrete selection that holds something and has it (counted), in
  // the host's order: layout, text, table.
  virtual std::vector<InterfacePtr<IPMUnknown>> GetTarget(PMIID iid) const = 0;
};

// The active selection and the selection of a view.
class K2_API SelectionUtils {
 public:
  // The selection of the front document's front view (not counted); null when no
  // document has a window.
  static ISelectionManager* GetActiveSelection();
};

// What an abstract suite does with the concrete suites Suite of its selection.
namespace SelectionSuites {
template <class Suite>
std::vector<InterfacePtr<Suite>> Concrete(const IPMUnknown* abstractSuite) {
  std::vector<InterfacePtr<Suite>> out;
  InterfacePtr<IIntegratorTarget> target(abstractSuite, IIntegratorTarget::kDefaultIID);
  if (target)
    for (auto& p : target->GetTarget(Suite::kDefaultIID)) out.emplace_back(static_cast<Suite*>(p.forget()));
  return out;
}
// True when a concrete suite answers true.
template <class Suite>
bool AnyCSBSupports(const IPMUnknown* abstractSuite, const std::function<bool(Suite*)>& f) {
  for (auto& s : Concrete<Suite>(abstractSuite))
    if (f(s.get())) return true;
  return false;
}
// Calls each concrete suite in turn.
template <class Suite>
void CallEach(const IPMUnknown* abstractSuite, const std::function<void(Suite*)>& f) {
  for (auto& s : Concrete<Suite>(abstractSuite)) f(s.get());
}
// Processes each concrete suite; the first error (kSuccess when none failed).
template <class Suite>
ErrorCode Process(const IPMUnknown* abstractSuite, const std::function<ErrorCode(Suite*)>& f) {
  ErrorCode first = kSuccess;
  for (auto& s : Concrete<Suite>(abstractSuite)) {
    ErrorCode e = f(s.get());
    if (first == kSuccess) first = e;
  }
  return first;
}
}  // namespace SelectionSuites
