// Host internals shared by the page-item content sources (text frames, pictures, tables,
// anchored objects, graphic attributes).
#pragma once
#include <algorithm>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/ITextFrame.h"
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

// The range the frame shows in its frame list, as composed now.
TextComposer::FrameRange ComposedRange(IDataBase* db, UID frameList, UID frame);
// The list's frames from the first that may show another range than when this was last
// asked, as composed now.
std::vector<TextComposer::FrameRange> ComposedSinceAnnounced(IDataBase* db, UID frameList);

void RegisterTextFrameClasses();  // before the tables: they use its anchor
void RegisterPictureClasses();
void RegisterTableClasses();
void RegisterTableCellClasses();  // cell overrides and their commands
void RegisterGraphicAttributeClasses();
}  // namespace k2
