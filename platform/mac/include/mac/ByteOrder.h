// Words in the system's files and records: big-endian (the byte order of the machines the
// formats come from), read and written byte by byte so that alignment never matters. The
// little-endian forms serve the text encodings that come in both orders; the native forms
// serve bytes a program writes and reads back itself. OzByteReader reads any of them from
// bytes of outside origin without ever reading past their end.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "mac/MacTypes.h"

template <class U>
inline U OzGetBE(const void* p) {
  const auto* b = static_cast<const UInt8*>(p);
  U v = 0;
  for (size_t i = 0; i < sizeof(U); ++i) v = U((v << 8) | b[i]);
  return v;
}
template <class U>
inline void OzPutBE(void* p, U v) {
  auto* b = static_cast<UInt8*>(p);
  for (size_t i = 0; i < sizeof(U); ++i) b[i] = UInt8(v >> (8 * (sizeof(U) - 1 - i)));
}
template <class U>
inline U OzGetLE(const void* p) {
  const auto* b = static_cast<const UInt8*>(p);
  U v = 0;
  for (size_t i = sizeof(U); i-- > 0;) v = U((v << 8) | b[i]);
  return v;
}
template <class U>
inline void OzPutLE(void* p, U v) {
  auto* b = static_cast<UInt8*>(p);
  for (size_t i = 0; i < sizeof(U); ++i) b[i] = UInt8(v >> (8 * i));
}

inline UInt16 OzGetBE16(const void* p) { return OzGetBE<UInt16>(p); }
inline UInt32 OzGetBE32(const void* p) { return OzGetBE<UInt32>(p); }
inline void OzPutBE16(void* p, UInt16 v) { OzPutBE<UInt16>(p, v); }
inline void OzPutBE32(void* p, UInt32 v) { OzPutBE<UInt32>(p, v); }

// Appends the word's bytes to a byte string being built.
inline void OzAppendBE16(std::string& s, UInt16 v) {
  char b[2];
  OzPutBE16(b, v);
  s.append(b, 2);
}
inline void OzAppendBE32(std::string& s, UInt32 v) {
  char b[4];
  OzPutBE32(b, v);
  s.append(b, 4);
}

// Native order: the machine's own, any trivially copyable value.
template <class T>
inline T OzGetNative(const void* p) {
  static_assert(std::is_trivially_copyable_v<T>);
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void OzPutNative(void* p, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(p, &v, sizeof v);
}
template <class T>
inline void OzAppendNative(std::string& s, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Values taken one after another from n bytes. A read past the end gives a zero value and
// clears `ok` for good, so a caller reads a whole record and checks `ok` once; nothing is
// read outside the bytes.
struct OzByteReader {
  const char* p;
  size_t left;
  bool ok = true;

  OzByteReader(const void* data, size_t n) : p(static_cast<const char*>(data)), left(n) {}
  explicit OzByteReader(std::string_view bytes) : OzByteReader(bytes.data(), bytes.size()) {}

  // The next value in native order.
  template <class T>
  T Get() {
    if (!Take(sizeof(T))) return T{};
    return OzGetNative<T>(p - sizeof(T));
  }
  // The next big-endian word.
  template <class U>
  U GetBE() {
    if (!Take(sizeof(U))) return U{};
    return OzGetBE<U>(p - sizeof(U));
  }
  // The next n bytes (empty, and not ok, when fewer are left).
  std::string_view Bytes(size_t n) {
    if (!Take(n)) return {};
    return std::string_view(p - n, n);
  }
  // A native 32-bit count of items of at least `unit` bytes each: 0, and not ok, when the
  // bytes left could not hold that many.
  UInt32 Count(size_t unit) {
    UInt32 n = Get<UInt32>();
    if (unit && n > left / unit) ok = false;
    return ok ? n : 0;
  }

 private:
  bool Take(size_t n) {
    if (!ok || left < n) {
      ok = false;
      return false;
    }
    p += n;
    left -= n;
    return true;
  }
};
