// Storage of oz_basic_string<>: growth, copying and the element-wise operations shared by
// the UTF-16 and byte instantiations.
#include <algorithm>
#include <cstring>

#include "oz/OzHostBinding.h"
#include "oz/tstring.h"

namespace {
// Keeps every byte count well inside 32 bits, so growth arithmetic cannot wrap.
constexpr uint64_t kMaxElements = 0x3FFFFFF0u;

// Already-aligned counts stay put: 16 gives 16, 17 gives 32, 0 gives 0. The 64-bit type keeps the
// +15 from wrapping.
constexpr uint64_t RoundUp16(uint64_t n) { return (n + 15) & ~uint64_t(15); }
}  // namespace

template <class T>
oz_basic_string<T>::oz_basic_string(const oz_basic_string& other) {
  Append(other.mData, other.mLength);
}

// The test comes before the subtraction because the counts are unsigned: with pos past the end,
// mLength - pos would wrap to a huge count.
template <class T>
oz_basic_string<T>::oz_basic_string(const oz_basic_string& other, size_type pos, size_type n) {
  if (other.mLength > pos) Append(other.mData + pos, std::min(other.mLength - pos, n));
}

template <class T>
oz_basic_string<T>::oz_basic_string(const T* elems, size_type n) {
  Append(elems, n);
}

// The new string starts with no buffer, so the swap leaves `other` empty and valid.
template <class T>
oz_basic_string<T>::oz_basic_string(oz_basic_string&& other) noexcept {
  swap(other);
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::operator=(const oz_basic_string& other) {
  if (this != &other) assign(other.mData, other.mLength);
  return *this;
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::operator=(oz_basic_string&& other) noexcept {
  if (this != &other) {
    // `gone` takes this string's old buffer and frees it at the end of the block, so `other` is
    // left empty instead of holding the old text. Without the self test above, the text would be
    // lost here.
    oz_basic_string gone(std::move(*this));
    swap(other);
  }
  return *this;
}

template <class T>
oz_basic_string<T>::~oz_basic_string() {
  OzBindFreeArray(mData);
}

template <class T>
void oz_basic_string<T>::swap(oz_basic_string& other) noexcept {
  std::swap(mCapacity, other.mCapacity);
  std::swap(mLength, other.mLength);
  std::swap(mData, other.mData);
}

// Allocates before it frees, so a failure leaves the old buffer in use. mLength is not touched:
// newCapacity must cover it when keepText is set, and otherwise the caller sets the new length.
template <class T>
bool oz_basic_string<T>::Reallocate(size_type newCapacity, bool keepText) {
  T* p = static_cast<T*>(OzBindAllocateArray(size_t(newCapacity) * sizeof(T)));
  if (!p) return false;
  if (keepText && mLength) std::memcpy(p, mData, size_t(mLength) * sizeof(T));
  OzBindFreeArray(mData);
  mData = p;
  mCapacity = newCapacity;
  return true;
}

// Grows by doubling from at least 16, so repeated appends seldom reallocate: capacity 16 and n =
// 100 go through 32 and 64 to 128. Never shrinks the buffer; added elements are uninitialised
// until the caller writes them.
template <class T>
bool oz_basic_string<T>::SetLength(size_type n, bool keepText) {
  if (n > mCapacity) {
    if (n > kMaxElements) return false;
    uint64_t cap = mCapacity < 17 ? 16 : mCapacity;
    while (cap < n) cap = RoundUp16(cap * 2);
    if (!Reallocate(size_type(std::min(cap, kMaxElements)), keepText)) return false;
  }
  mLength = n;
  return true;
}

// The gap holds stale elements that the caller must fill. With "abcd", pos 1 and count 2, the
// three elements from index 1 move to index 3; the ranges overlap, hence memmove.
template <class T>
bool oz_basic_string<T>::OpenGap(size_type pos, size_type count) {
  size_type old = mLength;
  if (pos > old || uint64_t(old) + count > kMaxElements) return false;
  if (!SetLength(old + count)) return false;
  std::memmove(mData + pos + count, mData + pos, size_t(old - pos) * sizeof(T));
  return true;
}

template <class T>
bool oz_basic_string<T>::Append(const T* elems, size_type n) {
  if (n == 0) return true;
  if (!elems) return false;
  // The source may lie in this string's own buffer, which growing frees.
  bool own = mData && elems >= mData && elems < mData + mCapacity;
  size_t offset = own ? size_t(elems - mData) : 0;
  size_type old = mLength;
  if (uint64_t(old) + n > kMaxElements || !SetLength(old + n)) return false;
  // For a source in this string, the offset is applied to the current mData, since SetLength may
  // have replaced the buffer `elems` pointed into.
  std::memmove(mData + old, own ? mData + offset : elems, size_t(n) * sizeof(T));
  return true;
}

// Rounds up to 16 without doubling: reserve(100) gives 112.
template <class T>
bool oz_basic_string<T>::reserve(size_type n) {
  if (n <= mCapacity) return true;
  if (n > kMaxElements) return false;
  return Reallocate(size_type(RoundUp16(n)), true);
}

template <class T>
bool oz_basic_string<T>::resize(size_type n, T fill) {
  size_type old = mLength;
  if (!SetLength(n)) return false;
  if (n > old) std::fill(mData + old, mData + n, fill);
  return true;
}

// The result of Append is dropped, so a caller notices a failure only by an unchanged length, as
// OzDelimitedTextStream::FlushUnits does.
template <class T>
oz_basic_string<T>& oz_basic_string<T>::append(const T* elems, size_type n) {
  Append(elems, n);
  return *this;
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::append(const oz_basic_string& other, size_type pos, size_type n) {
  if (pos < other.mLength) Append(other.mData + pos, std::min(other.mLength - pos, n));
  return *this;
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::assign(const T* elems, size_type n) {
  if (mData && elems >= mData && elems < mData + mLength) {
    // A part of this string: move it to the front.
    size_type offset = size_type(elems - mData);
    // Clamped to the text left after the offset: in "abcdef", three elements from index 2 leave
    // "cde". No allocation happens on this path.
    n = std::min(n, mLength - offset);
    std::memmove(mData, elems, size_t(n) * sizeof(T));
    mLength = n;
    return *this;
  }
  if (n > 0 && !elems) return *this;
  // The old text need not survive growth, so it is not copied; if memory runs out it is still
  // intact.
  if (!SetLength(n, false)) return *this;
  if (n) std::memcpy(mData, elems, size_t(n) * sizeof(T));
  return *this;
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::assign(const oz_basic_string& other, size_type pos, size_type n) {
  if (pos >= other.mLength) {
    mLength = 0;
    return *this;
  }
  return assign(other.mData + pos, std::min(other.mLength - pos, n));
}

template <class T>
oz_basic_string<T>& oz_basic_string<T>::replace(size_type pos, size_type n, const T* elems, size_type m) {
  if (pos >= mLength || (m > 0 && !elems)) return *this;
  if (mData && elems >= mData && elems < mData + mCapacity) {
    oz_basic_string copy(elems, m);  // the text moves under its own source
    // A short copy means memory ran out, and the string is left alone. The nested call ends at
    // once, since the copy has its own buffer.
    if (copy.mLength == m) replace(pos, n, copy.mData, m);
    return *this;
  }
  size_type removed = std::min(mLength - pos, n);
  size_type tail = mLength - pos - removed;
  if (m > removed) {
    // Only the difference is opened: replacing 2 elements at 1 of "abcdef" with "WXYZ" opens 2 at
    // index 3 and gives "aWXYZdef".
    if (!OpenGap(pos + removed, m - removed)) return *this;
  } else if (m < removed) {
    // The tail closes up before the new elements are written: with "W" for the same 2 elements,
    // "def" moves from 3 to 2.
    std::memmove(mData + pos + m, mData + pos + removed, size_t(tail) * sizeof(T));
    mLength -= removed - m;
  }
  if (m) std::memcpy(mData + pos, elems, size_t(m) * sizeof(T));
  return *this;
}

template <class T>
typename oz_basic_string<T>::iterator oz_basic_string<T>::erase(iterator it) {
  size_type index = size_type(it - mData);
  if (index < mLength) {
    std::memmove(mData + index, mData + index + 1, size_t(mLength - index - 1) * sizeof(T));
    --mLength;
  }
  return mData + index;
}

template <class T>
typename oz_basic_string<T>::size_type oz_basic_string<T>::find(T elem, size_type pos) const {
  for (size_type i = pos; i < mLength; ++i)
    if (mData[i] == elem) return i;
  return npos;
}

#if OZ_SIGILO_BUILD
template <class T>
typename oz_basic_string<T>::size_type oz_basic_string<T>::find_first_of(const T* set, size_type start,
                                                                         size_type count) const {
  if (!set) return npos;
  for (size_type i = start; i < mLength; ++i)
    for (size_type k = 0; k < count; ++k)
      if (mData[i] == set[k]) return i;
  return npos;
}
#endif

// `pos` is the last start allowed, not the end of the search: "abc" in "abcabc" is found at 3 from
// npos, but at 0 from pos 2.
template <class T>
typename oz_basic_string<T>::size_type oz_basic_string<T>::rfind(const T* elems, size_type pos, size_type n) const {
  if (n == 0) return std::min(pos, mLength);
  if (n > mLength || !elems) return npos;
  // Starting one higher and decrementing in the test lets the unsigned index reach 0 and still
  // stop.
  for (size_type i = std::min(mLength - n, pos) + 1; i-- > 0;)
    if (std::memcmp(mData + i, elems, size_t(n) * sizeof(T)) == 0) return i;
  return npos;
}

// The first differing element decides before length does: "b" against "abc" gives 1. Order is by
// element value, so in UTF-16 a surrogate pair sorts below U+E000. A pos past the end compares as
// an empty part.
template <class T>
int32_t oz_basic_string<T>::compare(size_type pos, size_type n, const T* elems, size_type m) const {
  size_type part = pos < mLength ? std::min(mLength - pos, n) : 0;
  size_type common = std::min(part, m);
  for (size_type i = 0; i < common; ++i) {
    T a = mData[pos + i], b = elems[i];
    if (a != b) return a < b ? -1 : 1;
  }
  if (part < m) return -1;
  return part > m ? 1 : 0;
}

template <class T>
typename oz_basic_string<T>::size_type oz_basic_string<T>::copy(T* buffer, size_type n, size_type pos) const {
  if (pos >= mLength || !buffer) return 0;
  size_type count = std::min(mLength - pos, n);
  std::memcpy(buffer, mData + pos, size_t(count) * sizeof(T));
  return count;
}

// The member bodies are visible only here and the header declares these two instantiations extern,
// so another element type needs its own line here to link.
template class oz_basic_string<UniChar>;
template class oz_basic_string<char>;
