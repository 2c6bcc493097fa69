// Tables: a table model of rows and columns anchored in a story, its cells' texts, and the
// table frames in which its rows are laid out inside the story's text frames.
//
// A table is anchored at an anchor character of its story. Its rows flow through the
// story's frames from the frame that shows the anchor on: each frame takes as many rows as
// its inner height holds (rows are GetRowHeight points high), at least one, with the
// header rows repeated at the top and the footer rows at the bottom of every frame; rows
// that no frame holds are overset. Each frame that holds rows has one table frame, a child
// of its multi-column item, which records the rows it was laid out with; a table frame is
// valid while that record matches the layout the frames give now (rows inserted or frames
// resized make it invalid until the table is recomposed).
//
// Cells have grid IDs that stay with the cell when rows are inserted; each cell's text is a
// thread of the table's own cell story, after an empty main thread: cell k (in row-major
// order) is its text and a closing return.
//
//   command                    item list before -> after     data
//   kNewTableCmdBoss           the story -> the table model   INewTableCmdData
//   kInsertTableRowsCmdBoss    the table model                IIntData (before row), IIntData
//                                                             under IID_ILENGTHDATA (count)
//   kSetCellTextCmdBoss        the table model                IIntData (grid ID), IStringData
//   kRecomposeTableCmdBoss     the table model                -
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

// A cell of a table model (0: none); page items of the layers name cells by it too.
typedef int32 GridID;
constexpr GridID kInvalidGridID = 0;
constexpr int32 kBadCoordinate = -1;

// A cell's row and column; kBadCoordinate for none.
struct GridAddress {
  int32 row = kBadCoordinate;
  int32 col = kBadCoordinate;
  GridAddress() = default;
  GridAddress(int32 r, int32 c) : row(r), col(c) {}
  friend bool operator==(const GridAddress&, const GridAddress&) = default;
};

// Rows [top, bottom) and columns [left, right).
struct GridArea {
  int32 topRow = 0, leftCol = 0, bottomRow = 0, rightCol = 0;
  GridArea() = default;
  GridArea(int32 t, int32 l, int32 b, int32 r) : topRow(t), leftCol(l), bottomRow(b), rightCol(r) {}
  bool IsEmpty() const { return topRow >= bottomRow || leftCol >= rightCol; }
  friend bool operator==(const GridArea&, const GridArea&) = default;
};

inline bool AreaContains(const GridArea& area, GridAddress a) {
  return a.row >= area.topRow && a.row < area.bottomRow && a.col >= area.leftCol && a.col < area.rightCol;
}

// Row ranges [start, start + count).
struct RowRange {
  int32 start = 0, count = 0;
  RowRange() = default;
  RowRange(int32 s, int32 c) : start(s), count(c) {}
  int32 End() const { return start + count; }
  // The smallest range that holds both (an empty range adds nothing).
  RowRange Union(const RowRange& o) const;
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

class ITableModel : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLEMODEL;
  virtual int32 GetBodyRowCount() const = 0;
  virtual int32 GetHeaderRowCount() const = 0;  // rows 0 .. header - 1
  virtual int32 GetFooterRowCount() const = 0;  // the last rows
  virtual int32 GetRowCount() const = 0;        // all of them
  virtual int32 GetColumnCount() const = 0;
  virtual GridArea GetTotalArea() const = 0;
  virtual RowRange GetHeaderRows() const = 0;
  virtual RowRange GetBodyRows() const = 0;
  virtual RowRange GetFooterRows() const = 0;
  virtual GridID GetGridID(GridAddress a) const = 0;        // kInvalidGridID outside
  virtual GridAddress GetGridAddress(GridID id) const = 0;  // bad coordinates for none
  virtual PMReal GetRowHeight() const = 0;
  virtual void SetRowHeight(PMReal h) = 0;
  virtual UID GetStoryUID() const = 0;      // the story the table is anchored in
  virtual UID GetCellStoryUID() const = 0;  // the story of its cells' texts
  // The cells of an area in the model's order (row by row, left to right), and reversed.
  virtual std::vector<GridAddress> GetCells(const GridArea& area) const = 0;
  // A cell's text thread in the cell story: start and span (its return included).
  virtual bool GetCellThread(GridID id, int32* start, int32* span) const = 0;
};

// Of a cell, what the table model's cell content says: text cells are all there is here.
class ICellContent : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICELLCONTENT;
  enum ContentType : int32 { kInvalidContent = 0, kTextContentType = 1 };
  virtual ContentType GetContentType(GridID id) const = 0;
};

// Of a table model: its cell texts as story threads.
class ITableTextThreads : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLETEXTTHREADS;
  virtual class IStoryThread* QueryThread(GridID id) const = 0;  // counted; null
};

// Of a table model: the table frames in layout order and the frame of each row.
class ITableLayout : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLELAYOUT;
  virtual const std::vector<UID>& GetTableFrames() const = 0;
  virtual void SetTableFrames(const std::vector<UID>& frames) = 0;
  // The table frame in which row `row` is laid out (the first, for repeated header or
  // footer rows); kInvalidUID for an overset row.
  virtual UID GetRowFrameUID(int32 row) const = 0;
  // Lays the rows out again up to and including row `row` (-1: all of them). Makes and
  // removes table frames: run it inside a command (kRecomposeTableCmdBoss does).
  virtual void RecomposeThru(int32 row) = 0;
};

// Of a table frame (interface 0xB62E).
class ITableFrame : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLEFRAME;
  virtual UID GetTableModelUID() const = 0;
  virtual UID GetContainerUID() const = 0;  // the multi-column item it lies in
  virtual bool HasHeader() const = 0;
  virtual bool HasFooter() const = 0;
  virtual RowRange GetHeaderRows() const = 0;
  virtual RowRange GetBodyRows() const = 0;
  virtual RowRange GetFooterRows() const = 0;
  // All rows it shows, headers and footers included.
  virtual RowRange GetRows() const = 0;
  // The record matches the layout the table's frames give now.
  virtual bool IsValid() const = 0;
  // Host internals: the layout records a frame's rows.
  virtual void SetLayout(UID table, UID container, RowRange header, RowRange body, RowRange footer) = 0;
};

// The row heights (points) a table in tagged text may give.
constexpr PMReal kMinTaggedRowHeight = 0.1;
constexpr PMReal kMaxTaggedRowHeight = 10000;

// The most cells a table holds: a new table beyond it is refused, a stored one is cut.
constexpr int32 kMaxTableCells = 1 << 16;

class INewTableCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWTABLECMDDATA;
  struct Params {
    int32 position = -1;  // text index of the anchor; -1 before the final return
    int32 bodyRows = 1;
    int32 columns = 1;
    int32 headerRows = 0;
    int32 footerRows = 0;
    PMReal rowHeight = 20;
  };
  virtual Params& GetParams() = 0;
};

// Host internals of the table code: the number of rows a text frame holds.
K2_API int32 K2TableRowsInFrame(IDataBase* db, UID columnItem, PMReal rowHeight);

// ---- Cell overrides: attribute objects kept per cell with the table model (a plug-in's
// cell attributes; their classes and values are registered as text attributes are,
// RegisterTextAttrClass). The model keeps them through save, undo and row insertion.
class AttributeBossList;

class ITableAttrAccessor : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLEATTRACCESSOR;
  // The cell's override of class cls through iid (counted); null when it has none.
  virtual IPMUnknown* QueryCellAttribute(GridID cell, ClassID cls, PMIID iid) const = 0;
  // All of the cell's overrides, copied into out (emptied first); false when it has none.
  virtual bool CopyCellOverrides(GridID cell, AttributeBossList* out) const = 0;
};

// The table model's commands over cell overrides: each one undoable command (its error).
class ITableCommands : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLECOMMANDS;
  virtual ErrorCode ApplyCellOverrides(const GridArea& cells, const AttributeBossList& list) = 0;
  // Removes the overrides of the classes the list holds.
  virtual ErrorCode ClearCellOverrides(const GridArea& cells, const AttributeBossList& classes) = 0;
};

// What a cell attribute says of itself (on the attribute's boss).
class ITableAttrReport : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABLEATTRREPORT;
  virtual void AppendDescription(PMString& out, IDataBase* db) const = 0;
  virtual int32 GetType() const = 0;
  virtual int32 GetDamageNotification() const = 0;
};
