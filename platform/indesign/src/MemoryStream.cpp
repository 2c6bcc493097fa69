// The byte form of the persistent streams (layout in IPMStream.h), in memory and over raw
// byte transfer.
#include <cstring>

#include "indesign/IPMStream.h"
#include "mac/ByteOrder.h"

K2MemoryStream::K2MemoryStream() = default;
// A stream built from bytes copies them and reads; a default-constructed one writes. The direction
// then decides what each transfer does.
K2MemoryStream::K2MemoryStream(const std::vector<uint8_t>& bytes) : fBytes(bytes), fReading(true) {}
K2MemoryStream::K2MemoryStream(const uint8_t* bytes, size_t n) : fBytes(bytes, bytes + n), fReading(true) {}

void K2MemoryStream::Seek(size_t pos) {
  // A position beyond the end is clamped to it, and seeking clears an earlier end-of-stream state.
  fPos = pos < fBytes.size() ? pos : fBytes.size();
  fState = kStreamStateGood;
}

// The typed transfers of K2ByteFormStream end here. Writing appends to the bytes whatever the
// position; reading fills the caller's buffer from the position.
void K2MemoryStream::Transfer(uint8_t* bigEndian, size_t n) {
  if (!fReading) {
    fBytes.insert(fBytes.end(), bigEndian, bigEndian + n);
    return;
  }
  // A read that does not fit yields zeros instead of a partial value: an int32 with two bytes left
  // reads as 0, the position moves to the end and the state becomes EOF.
  if (fPos + n > fBytes.size()) {
    std::memset(bigEndian, 0, n);
    fPos = fBytes.size();
    fState = kStreamStateEOF;
    return;
  }
  std::memcpy(bigEndian, fBytes.data() + fPos, n);
  fPos += n;
}

void K2ByteFormStream::XferByte(uchar& b) { Transfer(&b, 1); }
void K2ByteFormStream::XferByte(uchar* buf, int32 n) {
  if (n > 0) Transfer(buf, size_t(n));
}
void K2ByteFormStream::XferBool(bool& b) {
  uint8_t v = b ? 1 : 0;
  Transfer(&v, 1);
  b = v != 0;
}
// A bool16 takes two bytes in the stream, a bool only one.
void K2ByteFormStream::XferBool(bool16& b) { XferInt16(b); }
// One body serves both directions: the value is encoded, transferred and decoded again. Writing
// leaves the buffer as it was, so v keeps its value; reading overwrites the buffer, so v takes the
// stream's. The wider integers work the same way.
void K2ByteFormStream::XferInt16(int16& v) {
  uint8_t buf[2];
  OzPutBE(buf, uint16_t(v));
  Transfer(buf, 2);
  v = int16(OzGetBE<uint16_t>(buf));
}
void K2ByteFormStream::XferInt16(int16* buf, int32 n) {
  for (int32 i = 0; i < n; i++) XferInt16(buf[i]);
}
void K2ByteFormStream::XferInt32(int32& v) {
  uint8_t buf[4];
  OzPutBE(buf, uint32_t(v));
  Transfer(buf, 4);
  v = int32(OzGetBE<uint32_t>(buf));
}
void K2ByteFormStream::XferInt64(int64_t& v) {
  uint8_t buf[8];
  OzPutBE(buf, uint64_t(v));
  Transfer(buf, 8);
  v = int64_t(OzGetBE<uint64_t>(buf));
}
void K2ByteFormStream::XferReal(PMReal& v) {
  uint64_t bits;
  // The bit pattern is carried over as an integer, because converting the value would lose its
  // fraction.
  std::memcpy(&bits, &v, 8);
  int64_t w = int64_t(bits);
  XferInt64(w);
  bits = uint64_t(w);
  std::memcpy(&v, &bits, 8);
}
void K2ByteFormStream::XferReference(UID& uid) { XferID(uid); }

void IPMStream::XferUTF16(std::u16string& s) {
  int32 n = int32(s.size());
  XferInt32(n);
  if (IsReading()) {
    s.clear();
    // A negative count reads nothing, and one larger than the data stops at the first read that
    // fails.
    for (int32 i = 0; i < n && GetStreamState() == kStreamStateGood; i++) {
      int16 u = 0;
      XferInt16(u);
      if (GetStreamState() != kStreamStateGood) break;  // a unit cut short is no unit
      s.push_back(char16_t(uint16(u)));
    }
    return;
  }
  for (char16_t c : s) {
    int16 u = int16(c);
    XferInt16(u);
  }
}

void IPMStream::XferUIDs(std::vector<UID>& uids) {
  int32 n = int32(uids.size());
  XferInt32(n);
  if (IsReading()) {
    uids.clear();
    for (int32 i = 0; i < n && GetStreamState() == kStreamStateGood; i++) {
      UID u;
      XferReference(u);
      uids.push_back(u);
    }
    return;
  }
  for (UID& u : uids) XferReference(u);
}

#include "indesign/IXferBytes.h"

namespace {
std::vector<uint8_t> ReadAll(IXferBytes* source) {
  std::vector<uint8_t> all;
  if (!source) return all;
  uint8_t buf[4096];
  for (;;) {
    uint32 n = source->Read(buf, sizeof buf);
    all.insert(all.end(), buf, buf + n);
    // A read shorter than the buffer means the end: 5000 bytes arrive as 4096 and then 904, which
    // ends the loop.
    if (n < sizeof buf || source->GetStreamState() != IXferBytes::kStreamStateGood) break;
  }
  return all;
}
}  // namespace

// The whole source is read during construction; later reads and seeks work on the copy in memory.
K2XferBytesStream::K2XferBytesStream(IXferBytes* source) : K2MemoryStream(ReadAll(source)) {}

K2XferBytesWriteStream::K2XferBytesWriteStream(IXferBytes* sink) : fSink(sink) {}

void K2XferBytesWriteStream::Transfer(uint8_t* bigEndian, size_t n) {
  // A failure sticks: after one short write the later ones are dropped, so the sink gets no data
  // beyond the gap.
  if (!fSink || fState != kStreamStateGood) return;
  if (fSink->Write(bigEndian, uint32(n)) != n) fState = kStreamStateFailure;
}

IPMStream* StreamUtil::CreateXferBytesWriteStream(IXferBytes* sink) { return new K2XferBytesWriteStream(sink); }
