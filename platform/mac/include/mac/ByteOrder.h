// Words in the system's files and records: big-endian (the byte order of the machines the
// formats come from), read and written byte by byte so that alignment never matters. The
// little-endian forms serve the text encodings that come in both orders.
#pragma once
#include <cstddef>
#include <string>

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
