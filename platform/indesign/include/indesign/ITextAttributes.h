// Text attributes: one boss per attribute class, each with the value interface of its kind
// (UID, boolean, class id, integers, real, string, point, tab stops and enumerations) and
// the kind interface (paragraph or character attribute). Attribute objects are made with
// CreateObject(attribute class, value interface), get their value, and are then shared by
// the lists that hold them: a value is never changed once an attribute is in a list.
//
// AttributeBossList: an ordered list of attributes, at most one per class, ordered by class
// id. Its persistent form (what strands and styles stream):
//   int32 count, then per attribute: int32 class id, then the value
//     UID, class id, int32, enumerations . 4 bytes    real ........ 8 bytes
//     boolean ......................... 1 byte     int16 ....... 2 bytes
//     string .......................... translatable flag, int32 count, UTF-16 units
//     point ........................... two reals
//     tab stops ....................... real default interval, int32 count, per stop: real
//                                       position, int32 alignment, int32 alignment char,
//                                       int32 leader count and the leader's units
// A plug-in's attribute (any class the host does not list) is written as its int32 class
// id, an int32 byte count and the value's bytes, so that a session without the plug-in
// keeps it, as those bytes, and writes it back unchanged. A damaged stream stops the list
// there (its count is cut), so it loses nothing before it.
#pragma once
#include "indesign/K2Export.h"
#include <string>
#include <utility>
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class ICommand;
class ITextModel;
class IPMStream;

// One stop of a paragraph's tab stop table.
struct TabStop {
  enum TabAlignment : int32 { kTabAlignLeft = 0, kTabAlignCenter = 1, kTabAlignRight = 2, kTabAlignChar = 3 };
  PMReal position = 0;
  int32 alignment = kTabAlignLeft;
  UTF32Char alignChar = 0;  // the character an align-on-character stop aligns on
  std::u16string leader;    // empty: no leader
  friend bool operator==(const TabStop&, const TabStop&) = default;
};
struct TabStopTable {
  std::vector<TabStop> stops;
  PMReal defaultInterval = 36;
  friend bool operator==(const TabStopTable&, const TabStopTable&) = default;
};

// The value interface of an attribute kind. Ranged kinds (integers, reals) answer their
// class's valid range; the others have none.
template <class T, uint32 kIID>
class ITextAttrValue : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{kIID};
  typedef T ValueType;
  virtual T Get() const = 0;
  virtual void Set(const T& v) = 0;
  // False when the class has no range.
  virtual bool GetValidRange(T* lo, T* hi) const = 0;
};

typedef ITextAttrValue<UID, 0x1B01> ITextAttrUID;
typedef ITextAttrValue<bool, 0x1B02> ITextAttrBoolean;
typedef ITextAttrValue<ClassID, 0x1B03> ITextAttrClassID;
typedef ITextAttrValue<int32, 0x1B04> ITextAttrInt32;
typedef ITextAttrValue<TabStopTable, 0x1B05> ITextAttrTabs;
typedef ITextAttrValue<PMReal, 0x1B06> ITextAttrRealNumber;
typedef ITextAttrValue<int16, 0x1B07> ITextAttrInt16;
typedef ITextAttrValue<int32, 0x1B09> ITextAttrAlign;          // 0 left, 1 centre, 2 right, 3 justified ...
typedef ITextAttrValue<int32, 0x1B0B> ITextAttrHyphenMode;     // 0 off, 3 on
typedef ITextAttrValue<int32, 0x1B0C> ITextAttrCapitalMode;    // 0 normal, 1 small caps, 2 all caps
typedef ITextAttrValue<PMString, 0x1B0D> ITextAttrString;
typedef ITextAttrValue<int32, 0x1B0E> ITextAttrBreakMode;
typedef ITextAttrValue<int32, 0x1B0F> ITextAttrPositionMode;   // 0 normal, 1 superscript, 2 subscript
typedef ITextAttrValue<bool, 0x1B10> ITextAttrUnderlineMode;   // on or off
typedef ITextAttrValue<PMPoint, 0x1B12> ITextAttrPoint;
typedef ITextAttrValue<int32, 0x1B13> ITextAttrRuleWidthMode;  // 1 text width, 2 column width
typedef ITextAttrValue<int32, 0x1B15> ITextAttrPagePosition;
// A stroke type as a rule's attribute keeps it: a built-in one is its class with UID 0, a
// style of the document's own its class and UID.
struct TextStrokeType {
  ClassID cls;
  UID style;
  friend bool operator==(const TextStrokeType&, const TextStrokeType&) = default;
};
typedef ITextAttrValue<TextStrokeType, 0x1B6E> ITextAttrStrokeType;
typedef ITextAttrValue<int32, 0x4218> ITextAttrGridAlignment;  // 0 none, 1 baseline

// The kind of an attribute object.
class IAttrReport : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IATTRREPORT;
  virtual bool IsParagraphAttribute() const = 0;
  // Attributes that styles never carry (markers of the host layers' own).
  virtual bool IsStyleAttribute() const = 0;
  // Appends what the attribute lists show for it (the host's own attributes: nothing).
  virtual void AppendDescription(PMString* out, IDataBase* db, const class AttributeBossList* list) const {
    (void)out, (void)db, (void)list;
  }
  // Composing a run the attribute covers: what it asks of the run's drawing (its text
  // adornments, ITextAdornment.h). The host's own attributes ask nothing.
  virtual void TellComposition(class ICompositionStyle* composition, class IDrawingStyle* drawing) const {
    (void)composition, (void)drawing;
  }
};

// What the host knows of an attribute class.
struct TextAttrClassInfo {
  ClassID cls;
  PMIID valueIID;  // its value interface
  bool paragraph;  // a paragraph attribute (else a character attribute)
  bool hasRange;
  PMReal lo, hi;   // the valid range of ranged kinds
  bool style;      // styles may carry it
};
// Null for a class that is no text attribute.
K2_API const TextAttrClassInfo* GetTextAttrClassInfo(ClassID cls);
// The pair kern's value for automatic kerning, outside the range of set amounts.
constexpr double kTextAttrAutoPairKern = 100000000;
// A plug-in's attribute class (replacing an earlier registration of it). Its value
// interface's implementation is also a TextAttrValue.
K2_API void RegisterTextAttrClass(const TextAttrClassInfo& info);

// What every attribute value implementation is besides its value interface: streamed,
// compared and copied without knowing its kind.
class K2_API TextAttrValue {
 public:
  virtual void XferValue(IPMStream* s) = 0;
  // False for a value no attribute can hold (read from a damaged file).
  virtual bool IsSound() const = 0;
  virtual bool SameValue(const TextAttrValue& other) const = 0;

 protected:
  ~TextAttrValue() = default;
};

class K2_API AttributeBossList {
 public:
  AttributeBossList() = default;
  AttributeBossList(const AttributeBossList&) = default;
  AttributeBossList& operator=(const AttributeBossList&) = default;

  int32 CountBosses() const { return int32(fList.size()); }
  ClassID GetClassN(int32 n) const;
  // The n-th attribute (or the one of class cls) through interface iid, counted; null.
  IPMUnknown* QueryBossN(int32 n, PMIID iid) const;
  IPMUnknown* QueryByClassID(ClassID cls, PMIID iid) const;
  bool ContainsClass(ClassID cls) const;
  // Puts the attribute in, replacing the one of its class; the list holds a reference
  // of its own. An object that is no text attribute is ignored (false).
  bool ApplyAttribute(const IPMUnknown* attribute);
  void ClearOverride(ClassID cls);
  void ClearAllOverrides() { fList.clear(); }
  // Every attribute of `other` put in (replacing the same classes).
  void ApplyAttributes(const AttributeBossList& other);
  // Drops every attribute that styles never carry.
  void ClearNonStyleOverrides();
  // This list's attributes of the classes `classes` holds (a new list; caller deletes).
  AttributeBossList* CopyTheseAttributes(const AttributeBossList& classes) const;
  // Same classes with equal values. The database is the one the values' UIDs belong to.
  bool IsEqual(const AttributeBossList& other, IDataBase* db = nullptr) const;
  void ReadWrite(IPMStream* s);
  friend bool operator==(const AttributeBossList& a, const AttributeBossList& b) { return a.IsEqual(b); }

 private:
  // Puts an attribute in under its class (an absent plug-in's kept one under its own).
  void Put(ClassID cls, const InterfacePtr<IPMUnknown>& held);
  std::vector<std::pair<ClassID, InterfacePtr<IPMUnknown>>> fList;  // by class id
};

// ---- Text-model strands ----

// An attribute strand of a story (class 0x236 paragraph attributes, 0x235 character
// attributes): runs that each carry one style and one list of local overrides. Indexes
// are text-model indexes; a count is the number of units from index to the run's end.
class IAttributeStrand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IATTRIBUTESTRAND;
  virtual int32 GetRunCount() const = 0;
  // The run at index: its start and length; false beyond the text.
  virtual bool GetRun(int32 index, int32* start, int32* length) const = 0;
  virtual UID GetStyleUID(int32 index, int32* count) const = 0;
  // The run's local overrides (valid until the strand changes); null beyond the text.
  virtual const AttributeBossList* GetLocalOverrides(int32 index, int32* count) const = 0;
  // Changes, for the text commands only (they announce them and make them undoable).
  // The paragraph strand widens every range to whole paragraphs.
  virtual void ApplyOverrides(int32 start, int32 length, const AttributeBossList& list) = 0;
  virtual void ClearOverrides(int32 start, int32 length, const AttributeBossList* classes) = 0;  // null: all
  virtual void ApplyStyle(int32 start, int32 length, UID style) = 0;
};

// The composer's view of a story: the attribute in effect at a position, resolved through
// the character run, its style, the paragraph run and its style (the styles' based-on
// chains included).
class IComposeScanner : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOMPOSESCANNER;
  // Counted, null when nothing gives it; *count: units from index over which it is the same.
  virtual IPMUnknown* QueryAttributeAt(int32 index, ClassID attribute, PMIID iid, int32* count) const = 0;
  // The paragraph that holds index: [*start, *end), its return included.
  virtual void FindParagraph(int32 index, int32* start, int32* end) const = 0;
};

// Makes the commands that change a story's attribute strands (each a new command,
// counted; null for a range outside the text or an unknown strand). The item list is the
// story; the commands are undoable and announce their change on the story's subject.
class ITextModelCmds : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTMODELCMDS;
  // Puts the list's attributes on the range, keeping other overrides.
  virtual ICommand* ApplyCmd(int32 start, int32 length, const AttributeBossList& list, ClassID strand) = 0;
  // Removes the overrides of the classes `classes` holds (null: every override).
  virtual ICommand* ClearOverridesCmd(int32 start, int32 length, const AttributeBossList* classes, ClassID strand) = 0;
  virtual ICommand* ApplyStyleCmd(int32 start, int32 length, UID style, ClassID strand) = 0;
};

// The data of the three text-attribute commands.
class ITextAttrCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTATTRCMDDATA;
  struct Params {
    int32 start = 0, length = 0;
    ClassID strand;
    AttributeBossList list;  // what to apply, or the classes to clear
    bool all = false;        // clear: every override
    UID style;
  };
  virtual Params& GetParams() = 0;
};

// The text-attribute command utility: one attribute applied or cleared over a range.
class K2_API TextAttrUtils {
 public:
  // A new command (counted) that applies the attribute (the command holds a reference of
  // its own), or clears the attribute class; null when none can be made.
  static ICommand* BuildApplyTextAttrCmd(ITextModel* model, int32 start, int32 length, const IPMUnknown* attribute,
                                         ClassID strand);
  static ICommand* BuildClearTextAttrCmd(ITextModel* model, int32 start, int32 length, ClassID attribute,
                                         ClassID strand);
};
