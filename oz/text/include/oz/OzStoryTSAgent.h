// The scanner agents that put what a tag reader delivers into a story (ITagScannerAgent.h):
// each holds a counted reference on its story for its lifetime.
//   OzTextOnlyTSAgent   inserts the text at the story's selection with the story's own
//                       pending attributes; a refused insertion answers 28
//   OzStoryTSAgent      binds the reader's running paragraph and character attributes to
//                       the story's pending ones first, so the text takes what the tags set
//                       (the last paragraph too, when the run completes)
//   OzCAttrsTSAgent     binds only the character attributes
// Each makes the tables the host tagged-text reader meets: an anchor character at the
// selection carries a new table, and each cell's text goes into that cell (with the
// attributes bound to the cell's text as they were to the story's), its overrides onto the
// cell; a table that cannot be made there (inside a cell, or refused by the host) answers 28.
#pragma once
#include "indesign/IDataBase.h"
#include "oz/ITagScannerAgent.h"
#include "oz/OzRefCountedObject.h"

class OzStory;

class OzTextOnlyTSAgent : public CTagScannerAgent {
 public:
  explicit OzTextOnlyTSAgent(OzStory* story);
  ~OzTextOnlyTSAgent() override;
  OzTextOnlyTSAgent(const OzTextOnlyTSAgent&) = delete;
  OzTextOnlyTSAgent& operator=(const OzTextOnlyTSAgent&) = delete;
  int32_t OnInit(OzTextAttributeMgr& attributes) override;
  void OnCompleted(OzTextAttributeMgr& attributes) override;
  int32_t PutText(unsigned short* units, uint32_t count) override;
  int32_t OnTableStart(const OzTaggedTableInfo& table, OzTextAttributeMgr& attributes) override;
  int32_t OnCellStart(int32_t row, int32_t column, const AttributeBossList& overrides,
                      OzTextAttributeMgr& attributes) override;
  int32_t OnCellEnd(OzTextAttributeMgr& attributes) override;
  int32_t OnTableEnd(OzTextAttributeMgr& attributes) override;

 protected:
  // What the reader's running attributes follow: nothing here.
  virtual void Bind(OzTextAttributeMgr&, OzStory&) {}
  // The text of a story (or a cell) is complete.
  virtual void EndText(OzStory&) {}
  // Where text goes now: the cell being read, else the story.
  OzStory* Target() const { return mCell ? mCell.get() : mStory.get(); }

  OzRef<OzStory> mStory;
  OzRef<OzStory> mCell;  // the text of the cell being read
  UID mTable;            // the table being read
};

class OzStoryTSAgent : public OzTextOnlyTSAgent {
 public:
  using OzTextOnlyTSAgent::OzTextOnlyTSAgent;

 protected:
  void Bind(OzTextAttributeMgr& attributes, OzStory& story) override;
  // The last paragraph has no return of its own to bring its attributes: it takes them now.
  void EndText(OzStory& story) override;
};

class OzCAttrsTSAgent : public OzTextOnlyTSAgent {
 public:
  using OzTextOnlyTSAgent::OzTextOnlyTSAgent;

 protected:
  void Bind(OzTextAttributeMgr& attributes, OzStory& story) override;
};
