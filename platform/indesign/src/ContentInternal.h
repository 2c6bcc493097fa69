// Host internals shared by the page-item content sources (text frames, pictures, tables,
// anchored objects, graphic attributes).
#pragma once
#include <algorithm>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"
#include "K2Internal.h"

namespace k2 {

// Counts read from a stream: never more than the bytes left could hold.
inline int32 ReadCount(IPMStream* s, int32 n, int32 limit = 1 << 20) {
  if (s->GetStreamState() != IPMStream::kStreamStateGood || n < 0 || n > limit) return 0;
  return n;
}

inline void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// The nearest object, item itself first, that has iid; kInvalidUID.
UID FindSelfOrParentWith(IDataBase* db, UID item, PMIID iid);

void RegisterTextFrameClasses();  // before the tables: they use its anchor
void RegisterPictureClasses();
void RegisterTableClasses();
void RegisterTableCellClasses();  // cell overrides and their commands
void RegisterGraphicAttributeClasses();
}  // namespace k2
