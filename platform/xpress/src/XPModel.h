// The substitute's document model, shared by the project, layout, text, picture and file
// groups.
#pragma once
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "mac/Files.h"
#include "xpress/XPBoxSpecs.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPText.h"

struct OzXPSlugs {
  std::map<OSType, std::string> items;
  bool locked = false;  // changes are refused (a substitute control)
  boxid box = kXPNoBox;  // the box whose collection this is, once handed out
};

namespace xpm {

struct Layout {
  XPLayoutRef ref;
  std::u16string name;
};

struct Master {
  std::u16string prefix, name;
  OzXPSlugs slugs;
};

struct Page {
  SInt16 master = 1;  // 0 none
  OzXPSlugs slugs;
};

struct Section {
  SInt16 page;  // first document page
  std::u16string prefix;
  SInt32 start;
  SInt16 form;
};

struct Layer {
  std::u16string name;
  bool visible = true, locked = false;
};

// Kinds of story positions.
enum : UInt8 { kText = 0, kHiddenMarker = 1, kHiddenByte = 2, kAnchor = 3 };

struct Unit {
  UniChar c;
  UInt8 special;  // kText, ...
  SInt32 cattr;   // index into Story::cattrs
  SInt32 pattr;   // index into Story::pattrs
  SInt32 ref;     // hidden marker: its type; anchor: the box
};

struct CharAttr {
  charrec rec;
  SInt16 style;
};
struct ParaAttr {
  pararec rec;
  SInt16 style;
  std::vector<tabrec> tabs;
};

struct Story {
  UInt64 keptFor = 0;  // the undo step that last kept it
  std::vector<Unit> units;
  std::vector<CharAttr> cattrs;  // [0] the default
  std::vector<ParaAttr> pattrs;
  SInt32 AddChar(const CharAttr& a);
  SInt32 AddPara(const ParaAttr& a);
};

struct Box {
  UInt64 keptFor = 0;  // the undo step that last kept it
  boxid id = kXPNoBox;
  boxrec rec{};
  SInt16 page = 0;  // host page
  SInt16 layer = 1;
  boxid group = kXPNoBox, next = kXPNoBox, prev = kXPNoBox;
  SInt32 story = 0;  // text boxes: the chain's story
  OzXPSlugs slugs[2];
  std::string pictpath;
  OSType owner = 0;
  std::vector<boxid> members;
  bool hasSpec = false;  // the settings were set; else the tool's defaults
  boxspec spec{};
  SInt16 pdfpage = -1, pdfcrop = 1;  // a placed PDF's page index (-1 none) and crop
};

struct Asset {
  SInt16 id;
  std::u16string name;
};
struct StyleSheet : Asset {
  charrec chars{};
  pararec para{};
  SInt16 charstyle = 0;
  SInt16 basedon = kXPNoStyle, nextstyle = kXPNoStyle;
  std::vector<tabrec> tabs;
  std::shared_ptr<std::remove_pointer_t<Handle>> tabsHandle;  // the host's copy handed out
};
struct HJ : Asset {
  hjrec rec{};
};

struct UndoStep;

struct Document {
  XPDocRef ref;
  std::u16string title;  // the window's title; empty: untitled
  bool saved = false;  // file holds the document's file once it was saved or opened
  FSSpec file{};
  std::vector<Layout> layouts;
  XPLayoutRef current = kXPNoLayout;
  OzXPDocSetup setup;
  std::vector<Master> masters;
  std::vector<Page> pages;
  std::vector<Section> sections;
  std::vector<Layer> layers;
  std::vector<Box> boxes;  // stacking order
  std::map<SInt32, Story> stories;
  SInt32 lastStory = 0;
  std::shared_ptr<UndoStep> undoState;  // what undoing the last outermost undo step restores
  OzXPSlugs slugs;
  std::vector<StyleSheet> charstyles, parastyles;
  std::vector<HJ> hjs;
  std::vector<Asset> dashes, colours;
  std::map<SInt16, std::array<UInt16, 7>> colourModels;  // RGB then CMYK, by colour id
  bool showMasters = false;
  UInt32 windowAttributes = 0;
  SInt32 redraws = 0;
  bool changed = false;
  SInt32 undoDepth = 0, undoSteps = 0;
  boxid curbox = kXPNoBox;
  std::vector<boxid> selection;  // boxes selected with the item tool
  SInt32 selStart = 0, selEnd = 0;
  bool caretHidden = false;
  UInt64 boxesSerial = 0;  // changed whenever a box, the boxes' order or the masters change
};

// What undoing the last outermost step restores, kept in proportion to what changed since it
// began: the document as the step found it without its boxes and stories, the boxes' order
// then, each box as it was before its first change since, and for each story either the
// units each edit replaced (an edit that only replaces a range of units and adds attribute
// records) or a whole copy taken before its first other change. Boxes and stories made since
// (numbers above those of that time) go. Every change to a box or a story calls KeepBox,
// KeepUnits or KeepStory first (XPLayout.cpp).
struct UnitsEdit {
  SInt32 story;
  SInt32 at, added;             // the edit put `added` units at `at`
  size_t pool, from, removed;   // in place of UndoStep::removedUnits[pool][from, from + removed)
  size_t cattrs, pattrs;        // the story's attribute records before it
};
struct UndoStep {
  UInt64 serial = 0;  // this step's number, marked on what it kept whole
  Document rest;
  std::vector<boxid> order;
  boxid lastBox = 0;
  std::vector<Box> boxes;
  std::vector<std::pair<SInt32, Story>> stories;
  std::deque<UnitsEdit> edits;  // in the order made
  std::vector<std::vector<Unit>> removedUnits;  // in blocks that never grow once filled: no copies
#ifndef NDEBUG
  std::vector<Box> auditBoxes;  // debug builds check every undo against a whole copy
  std::map<SInt32, Story> auditStories;
#endif
};
void KeepBox(Document& d, Box& b);  // also notes the change for the box order by spread (BoxesChanged)
void BoxesChanged(Document& d);
void KeepStory(Document& d, SInt32 id, Story& s);
// Before units [at, at + removed) of story `id` are replaced by `added` units, and attribute
// records are only added: nothing else of the story may change in the same edit.
void KeepUnits(Document& d, SInt32 id, Story& s, SInt32 at, SInt32 removed, SInt32 added);
void KeepStory(Document& d, SInt32 id);
// The box to change, kept first; null for an unknown box.
Box* FindBoxToChange(boxid box, Document** doc = nullptr);

extern std::vector<Document> gDocs;  // window order: the front document first
extern XPDocRef gLastDoc;
extern XPLayoutRef gLastLayout;
extern boxid gLastBox;

Document* FindDoc(XPDocRef doc);
// The box and its document; null for an unknown box.
Box* FindBox(boxid box, Document** doc = nullptr);
// The story of a text box, with its document and the box; null when the box is none of those.
Story* TextStoryOf(boxid box, Document** doc = nullptr, Box** boxOut = nullptr);
charrec DefaultChar();
pararec DefaultPara();
// A new empty story of a document; its number.
SInt32 NewStory(Document& d);
// The chain's boxes from its first box.
std::vector<Box*> Chain(Document& d, Box& any);
// The line records of every box of the chain, composed now; with `upTo` at 0 or more, only
// as far as the box that holds that offset.
std::vector<std::vector<linerec>> Compose(Document& d, Box& any, SInt32 upTo = -1);

// The lists of a new document (XPLists.cpp).
void DefaultLists(Document& d);

// Document files (XPSave.cpp).
OSErr Save(const Document& d, const std::string& path);
OSErr Load(const std::string& path, Document& d);

}  // namespace xpm
