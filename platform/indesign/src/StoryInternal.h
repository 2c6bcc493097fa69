// Host internals of a story's own strands and text commands (StoryText.cpp).
#pragma once
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IDataBase.h"
#include "indesign/IHierarchy.h"

namespace k2 {
// True when the length units from at lie in the story's text before its final return (which
// stays).
inline bool IsEditableRange(const ITextModel* model, int32 at, int32 length) {
  int32 end = model->TotalLength() - 1;
  return at >= 0 && length >= 0 && at <= end && length <= end - at;
}

// A change of the text of the story its item list names, told to the story's observers as
// typing is. Edit makes it, or refuses (the command fails).
class StoryTextCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    auto model = Get<ITextModel>(db, GetItemList()->First());
    if (!model || !Edit(model.get())) return Fail();
    SetTarget(db);
  }
  void DoNotify() override { AnnounceTextChange(this, GetItemList()->GetDataBase(), GetItemList()->First()); }

 protected:
  virtual bool Edit(ITextModel* model) = 0;
};

// The text, paragraph, owned-item or line strand of the story (ITextStrands.h), a new
// object (counted); null for another class or interface.
IPMUnknown* QueryStoryStrand(const ITextModel* model, ClassID strand, PMIID iid);
void RegisterStoryTextClasses();
}  // namespace k2

// The story of a table's cells changed at `at` by `delta` units: the cell that holds them
// grows or shrinks (Tables.cpp).
void K2CellTextChanged(IDataBase* db, UID table, int32 at, int32 delta);
