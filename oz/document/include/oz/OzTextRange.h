// OzTextRange: start and end of a story range (story positions), with the rules that keep
// a selection valid while text is inserted and deleted.
#pragma once
#include <cstdint>

// A story range, start <= end, with the rules that keep a selection valid while text moves.
class OzTextRange {
 public:
  OzTextRange() = default;
  OzTextRange(int32_t start, int32_t end) : mStart(start), mEnd(end) {}
  int32_t GetStart() const { return mStart; }
  int32_t GetEnd() const { return mEnd; }
  int32_t GetLength() const { return mEnd - mStart; }
  bool IsEmpty() const { return mStart == mEnd; }
  void Set(int32_t start, int32_t end) {
    mStart = start;
    mEnd = end;
  }
  bool operator==(const OzTextRange& o) const { return mStart == o.mStart && mEnd == o.mEnd; }

  // n units inserted at pos: an insertion inside the range widens it, one at or before its
  // start moves it (an insertion point ends after the text), one at its end leaves it.
  void InsertText(int32_t pos, int32_t n);
  // [from, to) deleted; true when the range start lay inside the deleted text.
  bool DeleteText(int32_t from, int32_t to);

  int32_t mStart = 0;
  int32_t mEnd = 0;
};
