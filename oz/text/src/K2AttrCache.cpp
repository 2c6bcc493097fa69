/*
 * Holds the character styles and attribute overrides of a stretch of text starting at mStart, as
 * two run sequences with boundaries of their own. Append adds text at the end, Intersect trims the
 * stretch to a range, and Apply puts one attribute on part of it. In both sequences the lengths
 * pair up with the values by index and add up to mLength, so a change to one vector must be
 * matched in the others.
 */
#include <algorithm>

#include "oz/OzStreamingStory.h"

namespace {

// Takes n units off the front (back) of a run sequence: runs wholly inside go, the next one
// is shortened.
template <class T>
void CutFront(std::vector<int32_t>& lengths, std::vector<T>& values, int32_t n) {
  // Counts the runs used up, which are erased together afterwards. Cutting 4 from lengths 3, 5
  // removes the first run and leaves 4.
  size_t gone = 0;
  while (n > 0 && gone < lengths.size()) {
    int32_t take = std::min(n, lengths[gone]);
    lengths[gone] -= take;
    n -= take;
    if (lengths[gone] == 0) gone++;
  }
  lengths.erase(lengths.begin(), lengths.begin() + long(gone));
  values.erase(values.begin(), values.begin() + long(gone));
}

template <class T>
void CutBack(std::vector<int32_t>& lengths, std::vector<T>& values, int32_t n) {
  while (n > 0 && !lengths.empty()) {
    int32_t take = std::min(n, lengths.back());
    lengths.back() -= take;
    n -= take;
    if (lengths.back() == 0) {
      lengths.pop_back();
      values.pop_back();
    }
  }
}

}  // namespace

void K2AttrCache::reset(long start) {
  mStart = int32_t(start);
  mLength = 0;
  mStyleLengths.clear();
  mStyles.clear();
  mOverrideLengths.clear();
  mOverrides.clear();
}

void K2AttrCache::Append(const OzCharacterAttributeMgr& attributes, long count) {
  if (count <= 0) return;
  UID style = attributes.GetStyleID();
  if (!mStyles.empty() && mStyles.back() == style)
    mStyleLengths.back() += int32_t(count);
  else {
    mStyles.push_back(style);
    mStyleLengths.push_back(int32_t(count));
  }
  if (!mOverrides.empty() && attributes.IsOverrideListEqual(mOverrides.back())) {
    mOverrideLengths.back() += int32_t(count);
  } else {
    // Without an override list an empty one is stored, so the text still gets its run and the
    // lengths stay in step.
    const AttributeBossList* list = attributes.GetAgent().GrabOverrideList();
    mOverrides.push_back(list ? *list : AttributeBossList());
    mOverrideLengths.push_back(int32_t(count));
  }
  mLength += int32_t(count);
}

void K2AttrCache::Intersect(const OzTextRange& range) {
  if (range.mStart > mStart) {
    // The whole stretch lies before the range: nothing remains, and the cache restarts empty at
    // the range's start.
    if (range.mStart >= GetEnd()) {
      reset(range.mStart);
      return;
    }
    int32_t cut = range.mStart - mStart;
    CutFront(mStyleLengths, mStyles, cut);
    CutFront(mOverrideLengths, mOverrides, cut);
    mStart = range.mStart;
    mLength -= cut;
  }
  if (GetEnd() > range.mEnd) {
    // Measured after the front cut, from the updated start and length. Text 10 to 30 with range 15
    // to 25 first becomes 15 to 30, then loses 5 at the back.
    int32_t excess = int32_t(GetEnd() - range.mEnd);
    if (excess >= mLength) {
      reset(mStart);
      return;
    }
    CutBack(mStyleLengths, mStyles, excess);
    CutBack(mOverrideLengths, mOverrides, excess);
    mLength -= excess;
  }
}

// Clips the range to the cached text and returns the length actually covered, 0 if there is none.
long K2AttrCache::Apply(long start, long length, const IPMUnknown* attribute) {
  long end = std::min(start + length, GetEnd());
  start = std::max(start, long(mStart));
  if (!attribute || end <= start) return 0;
  // Run boundaries at both ends of the range, then the attribute on every run between.
  auto splitAt = [this](long pos) {
    long at = mStart;
    for (size_t i = 0; i < mOverrides.size(); i++) {
      if (pos == at) return i;
      long runEnd = at + mOverrideLengths[i];
      if (pos < runEnd) {
        int32_t head = int32_t(pos - at);
        // Copies the run and divides its length between the two: a run of 10 split at 4 becomes 4
        // and 6, and the second one's index is returned.
        mOverrides.insert(mOverrides.begin() + long(i), mOverrides[i]);
        mOverrideLengths.insert(mOverrideLengths.begin() + long(i), head);
        mOverrideLengths[i + 1] -= head;
        return i + 1;
      }
      at = runEnd;
    }
    return mOverrides.size();
  };
  size_t first = splitAt(start);
  // Splitting at the later position second leaves the index in first valid.
  size_t last = splitAt(end);
  for (size_t i = first; i < last; i++) mOverrides[i].ApplyAttribute(attribute);
  return end - start;
}
