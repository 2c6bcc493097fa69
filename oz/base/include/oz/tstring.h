// tstring: the UTF-16 text type of the host layers and of the catalog engine.
//
// oz_basic_string<T> is a growable, unterminated array of elements (UTF-16 units for
// tstring, bytes for oz_basic_string<char>) whose buffer comes from the host's array
// allocator. Capacities are 0 or a multiple of 16. Running out of memory never throws:
// the operation leaves the string as it was (reserve and resize return false).
//
// Positions and counts are in elements unless an operation says UTF-32, where a
// surrogate pair counts as one character. npos means "to the end" as a position or count
// and "not found" as a result.
#pragma once
#include <cstdint>

#include "mac/CFString.h"
#include "mac/MacTypes.h"

class PMString;
class WideString;
class IPMStream;

typedef uint32_t UTF32TextChar;
static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit code points");

template <class T>
class oz_basic_string {
 public:
  typedef uint32_t size_type;
  typedef T value_type;
  typedef T* iterator;
  typedef const T* const_iterator;
  static constexpr size_type npos = 0xFFFFFFFFu;

  oz_basic_string() = default;
  oz_basic_string(const oz_basic_string& other);
  // Empty unless other.length() > pos; else min(other.length() - pos, n) elements from pos.
  oz_basic_string(const oz_basic_string& other, size_type pos, size_type n = npos);
  oz_basic_string(const T* elems, size_type n);
  oz_basic_string(oz_basic_string&& other) noexcept;
  oz_basic_string& operator=(const oz_basic_string& other);
  oz_basic_string& operator=(oz_basic_string&& other) noexcept;
  ~oz_basic_string();

  size_type length() const { return mLength; }
  size_type size() const { return mLength; }
  size_type capacity() const { return mCapacity; }
  bool empty() const { return mLength == 0; }
  const T* data() const { return mData; }
  T* data() { return mData; }
  iterator begin() { return mData; }
  iterator end() { return mData + mLength; }
  const_iterator begin() const { return mData; }
  const_iterator end() const { return mData + mLength; }
  T operator[](size_type i) const { return mData[i]; }
  T& operator[](size_type i) { return mData[i]; }

  void clear() { mLength = 0; }  // keeps the buffer
  void swap(oz_basic_string& other) noexcept;

  bool reserve(size_type n);  // capacity at least n, rounded up to 16; the text stays
  bool resize(size_type n, T fill = T());

  oz_basic_string& append(const T* elems, size_type n);
  oz_basic_string& append(const oz_basic_string& other, size_type pos = 0, size_type n = npos);
  oz_basic_string& assign(const T* elems, size_type n);
  // Also works when `other` is this string.
  oz_basic_string& assign(const oz_basic_string& other, size_type pos = 0, size_type n = npos);
  // Only within the text: at or past the end nothing happens (replace never appends).
  oz_basic_string& replace(size_type pos, size_type n, const T* elems, size_type m);
  iterator erase(iterator it);  // removes one element; returns an iterator at the same index

  size_type find(T elem, size_type pos = 0) const;
  size_type rfind(const T* elems, size_type pos, size_type n) const;
#if OZ_SIGILO_BUILD
  // The first index from start whose element is one of the count elements of set; npos when
  // there is none or start is not inside the string.
  size_type find_first_of(const T* set, size_type start, size_type count) const;
#endif
  // 0 when equal; a shorter part gives -1, a longer one 1; differing contents non-zero.
  int32_t compare(size_type pos, size_type n, const T* elems, size_type m) const;
  size_type copy(T* buffer, size_type n, size_type pos = 0) const;  // no terminator

  friend bool operator==(const oz_basic_string& a, const oz_basic_string& b) {
    return a.compare(0, npos, b.mData, b.mLength) == 0;
  }

 protected:
  // Sets the length to n, growing the buffer when needed (copying the text when
  // keepText). False, with nothing changed, when memory runs out.
  bool SetLength(size_type n, bool keepText = true);
  // Opens a gap of `count` elements at `pos` (pos <= length); false when memory runs out.
  bool OpenGap(size_type pos, size_type count);
  // Appends n elements (which may lie in this string's own buffer); false when memory runs out.
  bool Append(const T* elems, size_type n);

 private:
  bool Reallocate(size_type newCapacity, bool keepText);

  size_type mCapacity = 0;  // elements the buffer holds; 0 or a multiple of 16
  size_type mLength = 0;    // elements in use
  T* mData = nullptr;       // owned; null while nothing was ever allocated
};

extern template class oz_basic_string<UniChar>;
extern template class oz_basic_string<char>;

class tstring : public oz_basic_string<UniChar> {
 public:
  typedef oz_basic_string<UniChar> base;

  tstring() = default;
  tstring(const tstring&) = default;
  tstring(tstring&&) noexcept = default;
  tstring& operator=(const tstring&) = default;
  tstring& operator=(tstring&&) noexcept = default;
  tstring(const tstring& other, size_type pos, size_type n = npos) : base(other, pos, n) {}
  tstring(const UniChar* units, size_type n) : base(units, n) {}
  explicit tstring(const UniChar* zeroTerminated);
  explicit tstring(const unsigned char* pstring);  // system bytes
  explicit tstring(const PMString& s);

  // Appending. System bytes are in the system 8-bit encoding.
  tstring& append(const UniChar* units, size_type n) { base::append(units, n); return *this; }
  tstring& append(const tstring& other, size_type pos = 0, size_type n = npos) {
    base::append(other, pos, n);
    return *this;
  }
  tstring& append(const UniChar* zeroTerminated);
  tstring& append(const unsigned char* pstring);
  tstring& append(const unsigned char* sysBytes, size_type n);
  tstring& append(const char* sysBytes, size_type n) {
    return append(reinterpret_cast<const unsigned char*>(sysBytes), n);
  }
  tstring& append(const PMString& s);
  tstring& append(const WideString& s);
  tstring& append(CFStringRef s);
  tstring& append(UTF32TextChar ch);  // one or two units

  // Assigning: the same sources (emptied, then appended).
  tstring& assign(const UniChar* units, size_type n) { base::assign(units, n); return *this; }
  tstring& assign(const tstring& other, size_type pos = 0, size_type n = npos) {
    base::assign(other, pos, n);
    return *this;
  }
  tstring& assign(const UniChar* zeroTerminated);
  tstring& assign(const unsigned char* pstring);
  tstring& assign(const unsigned char* sysBytes, size_type n);
  tstring& assign(const char* sysBytes, size_type n) {
    return assign(reinterpret_cast<const unsigned char*>(sysBytes), n);
  }
  tstring& assign(const PMString& s);
  tstring& assign(const WideString& s);
  tstring& assign(CFStringRef s);
  tstring& assign(UTF32TextChar ch);
  tstring& assign(size_type n, UTF32TextChar ch);  // n copies

  tstring& replace(size_type pos, size_type n, const UniChar* units, size_type m) {
    base::replace(pos, n, units, m);
    return *this;
  }

  // Inserting. `pos32` is a UTF-32 position (at or past the end appends); `pos16` a
  // UTF-16 one (npos appends; past the end nothing happens).
  tstring& insert(size_type pos32, size_type n, UTF32TextChar ch);
  tstring& InsertUTF32Chars(size_type pos32, const UTF32TextChar* chars, size_type n);
  tstring& insert(size_type pos16, const wchar_t* wchars, size_type n);

  // Removal, in UTF-32 positions and counts.
  tstring& RemoveUTF32Chars(size_type pos32, size_type n);
  tstring& ReplaceUTF32Chars(size_type pos32, size_type n, const UTF32TextChar* chars, size_type m);

  // Copying out. `copy_cstr` buffers hold n + 1 elements.
  using base::copy;
  size_type copy_cstr(UniChar* units, size_type n, size_type pos = 0) const;
  size_type copy(unsigned char* sysBytes, size_type n, size_type pos = 0) const;  // byte count
  size_type copy_sysstr(unsigned char* pstring, size_type n, size_type pos = 0) const;
  size_type copy(wchar_t* wchars, size_type n, size_type pos = 0) const;  // characters
  size_type copy_cstr(wchar_t* wchars, size_type n, size_type pos = 0) const;

  // Host forms.
  PMString AsPMString() const;
  CFStringRef CreateCFString() const;  // the caller releases it
  void XferString(IPMStream* stream);  // read or write as a host WideString

  // Comparison: -1, 0 or 1 (the positional icompare may give umemicmp's non-zero value).
  using base::compare;
  int32_t compare(const unsigned char* pstring) const;
  int32_t compare(const wchar_t* wchars) const;
  int32_t icompare(const unsigned char* pstring) const;
  int32_t icompare(const wchar_t* wchars) const;
  int32_t icompare(const UniChar* zeroTerminated) const;
  int32_t icompare(size_type pos, size_type n, const UniChar* units, size_type m) const;

  // Search: caseless in UTF-16 positions, exact in UTF-32 positions.
  size_type ifind(const UniChar* units, size_type pos, size_type n) const;
  size_type ifind(const tstring& needle, size_type pos = 0) const;
  size_type FindUTF32Chars(const UTF32TextChar* chars, size_type pos, size_type n) const;

  // UTF-32 indexing.
  size_type NumUTF32Chars() const;
  size_type UTF32IndexToUTF16Index(size_type i) const;
  UTF32TextChar GetUTF32Char(size_type i) const;  // all bits set past the end

  // Case mapping in place.
  void tolower();
  void toupper();
};
static_assert(sizeof(tstring) == sizeof(oz_basic_string<UniChar>), "tstring adds no field");
