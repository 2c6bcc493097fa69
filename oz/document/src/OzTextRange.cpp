/*
 * Keeps a range in step with text edits: an insertion at its start shifts it, one at its end does
 * not extend it.
 */
#include "oz/OzTextRange.h"

#include <algorithm>

void OzTextRange::InsertText(int32_t pos, int32_t n) {
  if (mStart < pos) {
    if (pos < mEnd) mEnd += n;
  } else {
    mStart += n;
    mEnd += n;
  }
}

bool OzTextRange::DeleteText(int32_t from, int32_t to) {
  if (to <= mStart) {
    mStart -= to - from;
    mEnd -= to - from;
    return false;
  }
  if (mStart < to && from < mEnd) {
    bool inside = mStart > from;
    int32_t start = std::min(mStart, from);
    // Deleting 5 to 12 from the range 10 to 20 leaves 5 to 13.
    mEnd = to < mEnd ? mEnd - (to - from) : from;
    mStart = start;
    return inside;
  }
  return false;
}
