// Host internals of a story's own strands and text commands (StoryText.cpp).
#pragma once
#include "indesign/IDataBase.h"

class ITextModel;

namespace k2 {
// The text, paragraph, owned-item or line strand of the story (ITextStrands.h), a new
// object (counted); null for another class or interface.
IPMUnknown* QueryStoryStrand(const ITextModel* model, ClassID strand, PMIID iid);
void RegisterStoryTextClasses();
}  // namespace k2

// The story of a table's cells changed at `at` by `delta` units: the cell that holds them
// grows or shrinks (Tables.cpp).
void K2CellTextChanged(IDataBase* db, UID table, int32 at, int32 delta);
