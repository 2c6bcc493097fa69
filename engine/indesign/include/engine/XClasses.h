// The engine's adapter over the host layers: what the engine needs of links on documents,
// page items, table cells, stories and the selection. Everything the engine does with links
// in the host goes through these classes and the catalog plug-in's link data (ITagData on
// page items, the link text attribute, the cell link attribute). They add no data members
// to their bases.
#pragma once
#include "engine/tbxkeyfield.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzSelection.h"
#include "oz/OzStory.h"

class IDocument;
class OzTextAttributeMgr;
class RangeData;

class XDocument : public OzDocument {
 public:
  using OzDocument::OzDocument;
  ~XDocument() override = default;
  // Sets the document's data-set name through the plug-in's command; false when it failed
  // (the host's error cleared).
  bool SetDDSet(const unsigned short* name);
  // The data-set name into 256 units; false (and empty) when the document has none.
  bool GetDDSet(unsigned short* name) const;
};

class XTableItem : public OzTableItem {
 public:
  XTableItem() = default;
  explicit XTableItem(const OzTableItem& t) : OzTableItem(t) {}
  ~XTableItem() override = default;
};

class XPageItem : public OzPageItem {
 public:
  XPageItem() : OzPageItem(nullptr) {}
  explicit XPageItem(const OzPageItem& item) : OzPageItem(item) {}
  XPageItem(const XPageItem&) = default;
  XPageItem& operator=(const XPageItem&) = default;
  ~XPageItem() override = default;

  // Whether the item (or cell) carries a link, copied into *tag when not null.
  bool GetTag(tbx_keyfield* tag) const;
  // Sets the link, or removes it with null: a frame through the set-link command, a cell
  // through its cell attribute. False when that failed (the host's error cleared).
  bool SetTag(const tbx_keyfield* tag) const;
  // A text frame whose story the text-thread plug-in names as its prototype.
  bool ContainsPrototypeStory() const;
  // The outermost group that holds the item, climbing through the frames that hold
  // anchored items; empty when it belongs to no group.
  XPageItem GetTopmostOwningGroupItem() const;
  XTableItem GetOwningTableItem() const;
};

class XStory : public OzStory {
 public:
  XStory(OzDocument* doc, ITextModel* model, const RangeData* range) : OzStory(doc, model, range) {}
  explicit XStory(const OzPageItem& textFrame) : OzStory(textFrame) {}
  ~XStory() override = default;

  // Links [*start, *end) (one undo step "43A1cTagOn"; an empty range first gets a U+FEFF
  // to carry it), or with null removes the link ("43A1cTagOff"; a lone U+FEFF or U+200B
  // that carried it goes too). False for a reversed range or a failed command.
  bool ApplyTag(long* start, long* end, const tbx_keyfield* tag);
  // Links [start, end) of any story, a table cell's included, inside the caller's command
  // sequence. False for a range outside the story or a failed command.
  static bool ApplyTag(OzStory& story, long start, long end, const tbx_keyfield& tag);
  // The link in an attribute set (the running attributes of a tagged-text reader).
  static bool ApplyTag(OzTextAttributeMgr& attributes, const tbx_keyfield& tag);
  static bool GetTag(const OzTextAttributeMgr& attributes, tbx_keyfield* tag);

  // Link runs: their whole extent. Outputs may be null. An empty range looks at the
  // character at start.
  bool FindFirstTagIn(long start, long end, long* outstart, long* outend, tbx_keyfield* tag) const;
  bool FindFirstTag(tbx_keyfield* tag, long start, long end, long* outstart, long* outend) const;
  bool FindLastTag(tbx_keyfield* tag, long start, long end, long* outstart, long* outend) const;
  // The first link in the selection; *partial = 1 when it does not cover the selection.
  bool FindSelectedTag(tbx_keyfield* tag, long* outstart, long* outend, short* partial) const;
  bool FindAnyTag(tbx_keyfield* tag) const;
  // Clears the links of the runs that overlap the first and last character of the range,
  // whole, and of everything between.
  bool ClearSelectionTags(long start, long end);
  bool ClearSelectionTagsInSelection();

 private:
  // The link on story position pos (false: none); the extent of its run (either may be null).
  bool LinkAt(long pos, tbx_keyfield* tag) const;
  // LinkAt, and the attribute run holding pos (its units carry the same tag).
  bool LinkRunAt(long pos, tbx_keyfield* tag, long* runstart, long* runend) const;
  void RunOf(long pos, long* start, long* end) const;
};

class XSelectionMgr : public OzSelectionMgr {
 public:
  static XSelectionMgr* GrabInstance();
  // The selection as the plug-in's selection suite extracts it.
  void GetSelection(OzSelection* selection) const override;
  ~XSelectionMgr() override = default;
  // The one selected page item (empty unless exactly one), its mode and type.
  static XPageItem GetSelectedPageItem(OzSelection::SelectionMode* mode, OzPageItemType* type);
};

class XApplication {
 public:
  static XDocument* QueryDoc(IDocument* doc);  // null for null; the caller releases it
  // A story over a text model (restricted to the range); null for an invalid reference.
  static XStory* QueryStory(const UIDRef& model, const RangeData* range);
};
