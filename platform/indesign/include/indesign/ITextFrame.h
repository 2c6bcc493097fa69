// Text frames as the composer sees them: the text columns of a frame (the multi-column
// item), the range of a story each shows, parcels, story threads, insets and frame options.
//
// The composer is deterministic and has no state of its own: what each frame of a frame
// list shows follows from the story's length and each frame's capacity at every call.
// A frame's capacity is a number of characters: the one set with SetCapacity, or else
// columns x lines x characters per line of its inner area (a line is kComposerLineHeight
// points high, a character kComposerCharWidth points wide). Frames fill in frame-list
// order; what does not fit in the last frame is overset. Each column of a frame is a parcel.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <vector>

#include "indesign/IDataBase.h"

constexpr PMReal kComposerLineHeight = 12;
constexpr PMReal kComposerCharWidth = 6;
constexpr PMReal kComposerBaseline = kComposerLineHeight * 0.75;  // below a line's top

struct K2WaxLine;  // ITextStrands.h

// Of a multi-column item: the range of its story that it shows.
class ITextFrameColumn : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTFRAMECOLUMN;
  virtual int32 TextStart() const = 0;  // the index of its first character
  virtual int32 TextSpan() const = 0;   // how many characters it shows
  virtual UID GetFrameListUID() const = 0;
};

// Of a multi-column item: settings of the column frame, persistent.
class ITextFrameOptions : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTFRAMEOPTIONS;
  enum { kVJTop = 0, kVJCenter = 1, kVJBottom = 2, kVJJustify = 3 };
  virtual int32 GetVerticalJustification() const = 0;
  virtual void SetVerticalJustification(int32 vj) = 0;
  // The first-baseline metric: 0 ascent, 1 cap height, 2 leading, 3 x height, 4 fixed.
  virtual int32 GetFirstBaselineMetric() const = 0;
  virtual void SetFirstBaselineMetric(int32 metric) = 0;
  // Two real column settings: A the paragraph spacing limit of vertical justification,
  // B the minimum first-baseline offset.
  virtual PMReal GetColumnValueA() const = 0;
  virtual void SetColumnValueA(PMReal v) = 0;
  virtual PMReal GetColumnValueB() const = 0;
  virtual void SetColumnValueB(PMReal v) = 0;
  // Characters the frame holds: -1 follows its size.
  virtual int32 GetCapacity() const = 0;
  virtual void SetCapacity(int32 characters) = 0;
};

// The document's text options (on its workspace): the first-baseline metric and the minimum
// first-baseline offset that its new text frames start with. Kept while the document is open.
class ITextOptions : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTOPTIONS;
  virtual int32 GetFirstBaselineMetric() const = 0;
  virtual void SetFirstBaselineMetric(int32 metric) = 0;
  virtual PMReal GetMinFirstBaselineOffset() const = 0;
  virtual void SetMinFirstBaselineOffset(PMReal offset) = 0;
};

// Of a graphic frame: the space between its edges and its text, (left, top, right, bottom).
class ITextInset : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTINSET;
  virtual PMRect GetRectInset() const = 0;
  virtual void SetRectInset(const PMRect& inset) = 0;
};

// A run of a story that flows on its own: the main text (start 0, shown by a frame list)
// or the text of one table cell (after the main text, kept for the cell by its table).
class IStoryThread : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTORYTHREAD;
  virtual int32 GetTextStart() const = 0;
  virtual int32 GetTextSpan() const = 0;  // its closing return included
  virtual UID GetTextModelUID() const = 0;
  virtual UID GetFrameListUID() const = 0;   // kInvalidUID for a cell's thread
  virtual UID GetTableModelUID() const = 0;  // kInvalidUID for a main thread
  virtual int32 GetCellGridID() const = 0;  // 0 for a main thread
};

// A story's threads and the objects anchored in its text (in text order: the n-th entry
// sits on the n-th anchor character, U+FFFC). Persistent, on every story.
class IStoryThreadDict : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTORYTHREADDICT;
  // The thread that holds text index i, counted; null beyond the story.
  virtual IStoryThread* QueryThread(int32 index) const = 0;
  // The table whose cell texts this story keeps, kInvalidUID for a story of frames.
  virtual UID GetTableModelUID() const = 0;
  virtual void SetTableModelUID(UID table) = 0;
  virtual const std::vector<UID>& GetOwnedItems() const = 0;
  virtual void SetOwnedItems(const std::vector<UID>& inlines) = 0;
};

// One column of a composed frame.
struct K2Parcel {
  UID frame;  // the multi-column item
  int32 column = 0;
  int32 start = 0;
  int32 span = 0;
};

// A run of a line drawn in one style, with that style's height.
struct K2WaxRun {
  int32 start = 0;
  int32 span = 0;
  PMReal height = 0;
};

// Creates a text frame with no parent (kCreateMultiColumnItemCmdBoss; the new frame is the
// command's item list): the item class must be kSplineItemClass.
class ICreateMultiColumnItemCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICREATEMULTICOLUMNITEMCMDDATA;
  virtual void Set(IDataBase* db, ClassID itemClass, int32 value, const PMPoint& leftTop,
                   const PMPoint& rightBottom) = 0;
  virtual void SetColumns(int32 count, PMReal gutter, int32 setting) = 0;
  virtual IDataBase* GetDataBase() const = 0;
  virtual ClassID GetItemClass() const = 0;
  virtual PMRect GetBounds() const = 0;
  virtual int32 GetColumnCount() const = 0;
  virtual PMReal GetGutter() const = 0;
  // The spread layer the frame is made in; kInvalidUID (the default): no parent.
  virtual void SetParent(UID layer) = 0;
  virtual UID GetParent() const = 0;
  // The new frame's first-baseline metric, minimum first-baseline offset and vertical
  // justification (ITextFrameOptions); not set: the frame's defaults.
  virtual void SetTextOptions(int32 firstBaselineMetric, PMReal minFirstBaselineOffset,
                              int32 verticalJustification) = 0;
};

class K2_API TextComposer {
 public:
  // The characters frame `column item` holds when full.
  static int32 Capacity(IDataBase* db, UID columnItem);
  // Start and span of every frame of the list, in list order: the spans cover the story
  // from 0 up to its end or to what the frames hold.
  struct FrameRange {
    UID frame;
    int32 start = 0;
    int32 span = 0;
  };
  static std::vector<FrameRange> Compose(IDataBase* db, UID frameList);
  static bool IsOverset(IDataBase* db, UID frameList);
  // The parcels of the frame list in order; the parcel that holds index i, or the last
  // parcel when no frame shows i (overset text); false when the list has no frame.
  static std::vector<K2Parcel> Parcels(IDataBase* db, UID frameList);
  static bool ParcelAt(IDataBase* db, UID frameList, int32 index, K2Parcel* parcel);
  // Brings composition up to date through text index `index` (-1: the whole list) and
  // says whether anything had to change. Composition follows the text at every call, so
  // only table layout can be behind (ITable.h).
  static bool Recompose(IDataBase* db, UID frameList, int32 index = -1);
  // The position of anchor character n (0-based) in the story; -1 when there are fewer.
  static int32 AnchorPosition(IDataBase* db, UID story, int32 n);
  // The line of column item that holds text index `index` (the one place lines are
  // computed: the story's wax strand asks it too); false when the item does not show it.
  // Its runs, in order.
  static bool LineAt(IDataBase* db, UID columnItem, int32 index, K2WaxLine* line);
  static std::vector<K2WaxRun> LineRuns(IDataBase* db, UID columnItem, const K2WaxLine& line);
};
