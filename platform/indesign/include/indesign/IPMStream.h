// Persistent streams: one transfer routine serves reading and writing, so a persistent
// implementation's ReadWrite both saves and restores it.
//
// The memory stream's byte form (what documents store per implementation, and what undo
// keeps) is big-endian with no padding or tags:
//   byte, bool ........ 1 byte (bool: 0 or 1)
//   bool16, int16 ..... 2 bytes
//   int32, UID ........ 4 bytes (UID: its 32-bit value within the database)
//   int64 ............. 8 bytes
//   PMReal ............ 8 bytes, IEEE 754 double
// Reading beyond the end yields zeros and sets the end-of-stream state.
#pragma once
#include "indesign/K2Export.h"
#include <cstdint>
#include <string>
#include <vector>

#include "indesign/IDTypes.h"

class IXferBytes;

class K2_API IPMStream {
 public:
  enum StreamState { kStreamStateGood = 0, kStreamStateEOF = 1, kStreamStateFailure = 2 };

  virtual ~IPMStream() = default;
  virtual bool IsReading() const = 0;
  virtual bool IsWriting() const = 0;
  virtual void XferByte(uchar& b) = 0;
  virtual void XferByte(uchar* buf, int32 n) = 0;
  virtual void XferBool(bool& b) = 0;
  virtual void XferBool(bool16& b) = 0;
  virtual void XferInt16(int16& v) = 0;
  virtual void XferInt16(int16* buf, int32 n) = 0;
  virtual void XferInt32(int32& v) = 0;
  virtual void XferInt64(int64_t& v) = 0;
  virtual void XferReal(PMReal& v) = 0;
  virtual void XferReference(UID& uid) = 0;
  virtual int32 GetStreamState() const = 0;

  // Conveniences over the transfers above.
  void XferInt32(uint32& v) {
    int32 w = int32(v);
    XferInt32(w);
    v = uint32(w);
  }
  template <class Id>
  void XferID(Id& id) {
    uint32 v = id.Get();
    XferInt32(v);
    id = Id(v);
  }
  void XferRect(PMRect& r) {
    XferReal(r.left);
    XferReal(r.top);
    XferReal(r.right);
    XferReal(r.bottom);
  }
  void XferMatrix(PMMatrix& m) {
    XferReal(m.a);
    XferReal(m.b);
    XferReal(m.c);
    XferReal(m.d);
    XferReal(m.tx);
    XferReal(m.ty);
  }
  // A UTF-16 text: a 32-bit count of units, then the units.
  void XferUTF16(std::u16string& s);
  // A list of UIDs: a 32-bit count, then the UIDs.
  void XferUIDs(std::vector<UID>& uids);
};

// The byte form above, over the raw transfer each stream supplies.
class K2_API K2ByteFormStream : public IPMStream {
 public:
  void XferByte(uchar& b) override;
  void XferByte(uchar* buf, int32 n) override;
  void XferBool(bool& b) override;
  void XferBool(bool16& b) override;
  void XferInt16(int16& v) override;
  void XferInt16(int16* buf, int32 n) override;
  void XferInt32(int32& v) override;
  void XferInt64(int64_t& v) override;
  void XferReal(PMReal& v) override;
  void XferReference(UID& uid) override;
  int32 GetStreamState() const override { return fState; }
  using IPMStream::XferInt32;

 protected:
  // bigEndian holds n bytes, most significant first: written out, or filled in.
  virtual void Transfer(uint8_t* bigEndian, size_t n) = 0;
  int32 fState = kStreamStateGood;
};

// A stream over bytes in memory, reading or writing.
class K2_API K2MemoryStream : public K2ByteFormStream {
 public:
  K2MemoryStream();  // writing into its own buffer
  explicit K2MemoryStream(const std::vector<uint8_t>& bytes);  // reading a copy of bytes
  K2MemoryStream(const uint8_t* bytes, size_t n);              // reading a copy
  const std::vector<uint8_t>& Bytes() const { return fBytes; }
  size_t Position() const { return fPos; }
  void Seek(size_t pos);  // clears the end-of-stream state

  bool IsReading() const override { return fReading; }
  bool IsWriting() const override { return !fReading; }

 private:
  void Transfer(uint8_t* bigEndian, size_t n) override;
  std::vector<uint8_t> fBytes;
  size_t fPos = 0;
  bool fReading = false;
};

// A writing stream into raw byte transfer, same byte form; a short write fails it.
class K2_API K2XferBytesWriteStream : public K2ByteFormStream {
 public:
  explicit K2XferBytesWriteStream(IXferBytes* sink);  // not owned
  bool IsReading() const override { return false; }
  bool IsWriting() const override { return true; }

 private:
  void Transfer(uint8_t* bigEndian, size_t n) override;
  IXferBytes* fSink;
};

// The host's stream utilities.
class K2_API StreamUtil {
 public:
  // A new writing stream over the sink (the caller deletes it before the sink).
  static IPMStream* CreateXferBytesWriteStream(IXferBytes* sink);
};

// A reading stream over raw byte transfer (an import's source), same byte form.
class K2_API K2XferBytesStream : public K2MemoryStream {
 public:
  explicit K2XferBytesStream(IXferBytes* source);  // reads the source to its end
};
