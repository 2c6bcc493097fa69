// Record blocks: the copy of one snapshot record kept in the index file of a writable
// snapshot. A block is allocated in the index file in a size that is a power of two, at
// least 32 bytes, so that a value may grow a little without moving it. All numbers are in
// the machine's byte order.
//
//   offset  width  content
//   0       4      size of the block in bytes (the allocation)
//   4       4      number of text bytes
//   8       2      0xDEAD
//   10      2      number of fields, at most 512
//   12      4      number of bytes of the length area
//   16      n      length area, padded to an even size: one length per field
//   16+n'   t      the fields' UTF-16 text, one field after the other
//
// Each length is the field's text length in bytes (units × 2) in groups of bits, low group
// first, five bytes at most: the first byte holds bits 0-5 of the length in its bits 0-5,
// the field's changed flag in bit 6 and in bit 7 whether another byte follows; each further
// byte holds the next 7 bits in bits 0-6 and the follow-on flag in bit 7.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tbxio_snapinternal.h"

using tbxsnap::IndexOf;

namespace {

constexpr UInt16 kBlockMarker = 0xDEAD;
constexpr int32_t kBlockHeaderSize = 16;
constexpr int32_t kMaxLengthBytes = 5;
constexpr int32_t kMinBlockSize = 32;
constexpr OSErr kBadBlock = tbxsnap::kBlockDamaged;
// What a block's first read takes (one index block): the whole of a short record.
constexpr SInt32 kFirstRead = 512;
// Blocks of up to this many bytes are built on the stack.
constexpr int32_t kStackBlock = 512;

#pragma pack(push, 2)
struct BlockHeader {
  int32_t blocksize;   // 0: bytes allocated
  int32_t textbytes;   // 4: UTF-16 text bytes
  UInt16 marker;       // 8: 0xDEAD
  int16_t fieldcount;  // 10: at most 512
  int32_t lengthbytes; // 12: bytes of the length area, unpadded
};
#pragma pack(pop)
static_assert(sizeof(BlockHeader) == kBlockHeaderSize);

int32_t Even(int32_t n) { return (n + 1) & ~1; }

int32_t EncodeLength(UInt8* out, uint32_t length, bool changed) {
  int32_t n = 0;
  UInt8 b = UInt8(length & 0x3F) | (changed ? 0x40 : 0);
  length >>= 6;
  while (length) {
    out[n++] = b | 0x80;
    b = UInt8(length & 0x7F);
    length >>= 7;
  }
  out[n++] = b;
  return n;
}

// The bytes EncodeLength takes for `length`.
int32_t LengthBytes(uint32_t length) {
  int32_t n = 1;
  for (length >>= 6; length; length >>= 7) ++n;
  return n;
}

// One length from the area; false when it runs past `end` or past five bytes.
bool DecodeLength(const UInt8*& p, const UInt8* end, uint32_t* length, bool* changed) {
  if (p >= end) return false;
  UInt8 b = *p++;
  *changed = (b & 0x40) != 0;
  uint64_t v = b & 0x3F;
  int shift = 6;
  for (int i = 1; b & 0x80; ++i) {
    if (i >= kMaxLengthBytes || p >= end) return false;
    b = *p++;
    v |= uint64_t(b & 0x7F) << shift;
    shift += 7;
  }
  if (v > 0x7FFFFFFF) return false;
  *length = uint32_t(v);
  return true;
}

int32_t BlockSizeFor(int32_t bytes) {
  int32_t size = kMinBlockSize;
  while (size < bytes) size <<= 1;
  return size;
}

// Frees a handle when it goes out of scope.
struct HandleHolder {
  Handle h = nullptr;
  ~HandleHolder() {
    if (h) DisposeHandle(h);
  }
};

}  // namespace

bool tbxsnap::BlockHeaderIsSound(const UInt8* header, SInt32 address, SInt64 fileEnd) {
  BlockHeader hdr;
  std::memcpy(&hdr, header, kBlockHeaderSize);
  return hdr.marker == kBlockMarker && hdr.fieldcount >= 0 && hdr.fieldcount <= kTbxioMaxColumns &&
         hdr.textbytes >= 0 && hdr.lengthbytes >= 0 && hdr.textbytes % 2 == 0 &&
         hdr.lengthbytes <= kTbxioMaxColumns * kMaxLengthBytes && hdr.blocksize >= kMinBlockSize &&
         (hdr.blocksize & (hdr.blocksize - 1)) == 0 &&
         int64_t(kBlockHeaderSize) + Even(hdr.lengthbytes) + hdr.textbytes <= hdr.blocksize &&
         address >= 0 && int64_t(address) + hdr.blocksize <= fileEnd;
}

namespace {

// The record of a block whose header `hdr` is sound, from its length area and text (`body`,
// the even length area and the text bytes) into the state.
OSErr DecodeBlock(tbxio_state* state, const BlockHeader& hdr, const char* body) {
  OzDataRecord& rec = *state->record;
  // (A fixed record of the block's count of fields already is what the resize gives.)
  if ((rec.IsGrowable() || rec.size() != hdr.fieldcount) && !rec.resize(hdr.fieldcount)) return memFullErr;
  const UInt8* p = reinterpret_cast<const UInt8*>(body);
  const UInt8* areaEnd = p + hdr.lengthbytes;
  const char* text = body + Even(hdr.lengthbytes);
  int64_t textUsed = 0;
  for (int32_t i = 0; i < hdr.fieldcount; ++i) {
    uint32_t length;
    bool changed;
    if (!DecodeLength(p, areaEnd, &length, &changed) || length % 2 != 0 ||
        textUsed + length > hdr.textbytes)
      return kBadBlock;
    tstring& field = rec[i];
    field.assign(reinterpret_cast<const UniChar*>(text + textUsed), length / 2);
    if (field.length() != length / 2) return memFullErr;
    textUsed += length;
    state->changed[i] = changed ? 1 : 0;
  }
  if (p != areaEnd || textUsed != hdr.textbytes) return kBadBlock;
  // A flag tells a field the text does not hold yet. An index without unsaved changes
  // matches its text in every record, so the flags its blocks still carry (a write-back
  // leaves them, as it leaves the blocks it wrote from) say nothing.
  const int32_t flagged = tbxsnap::ClientWord(state, kTbxioIdxUnsaved) != 0 ? hdr.fieldcount : 0;
  std::memset(state->changed + flagged, 0, size_t(kTbxioMaxColumns - flagged));
  return noErr;
}

}  // namespace

OSErr tbxio_getrecordfromidx(tbxio_state* state) {
  FileControlHandle fcb = IndexOf(state);
  // The block's first bytes in one read, header and all: a short record lies in them. Fewer
  // than a header's bytes left in the file fail the read as a header's would.
  alignas(8) char first[kFirstRead];
  const SInt64 left = SInt64((*fcb)->endOfFile) - state->recordaddress;
  const SInt32 got = SInt32(std::clamp<SInt64>(left, kBlockHeaderSize, kFirstRead));
  OSErr err = Read_Record(fcb, state->recordaddress, got, first);
  if (err) return err;
  BlockHeader hdr;
  std::memcpy(&hdr, first, kBlockHeaderSize);
  std::memcpy(state->blockheader, &hdr, kBlockHeaderSize);
  // A damaged block must not size the buffer below: it has to lie inside the index file.
  if (!tbxsnap::BlockHeaderIsSound(reinterpret_cast<const UInt8*>(&hdr), state->recordaddress,
                                   (*fcb)->endOfFile))
    return kBadBlock;
  const int32_t bodyBytes = Even(hdr.lengthbytes) + hdr.textbytes;
  if (kBlockHeaderSize + bodyBytes <= got) return DecodeBlock(state, hdr, first + kBlockHeaderSize);
  HandleHolder buf;
  buf.h = NewHandle(bodyBytes);
  if (!buf.h) return memFullErr;
  if ((err = Read_Record(fcb, state->recordaddress + kBlockHeaderSize, bodyBytes, *buf.h))) return err;
  return DecodeBlock(state, hdr, *buf.h);
}

OSErr tbxsnap::RecordFromBlockBytes(tbxio_state* state, SInt32 address, const char* bytes, int32_t count) {
  BlockHeader hdr;
  if (count < kBlockHeaderSize) return kBadBlock;
  std::memcpy(&hdr, bytes, kBlockHeaderSize);
  if (!BlockHeaderIsSound(reinterpret_cast<const UInt8*>(bytes), address, (*IndexOf(state))->endOfFile) ||
      kBlockHeaderSize + Even(hdr.lengthbytes) + hdr.textbytes != count)
    return kBadBlock;
  std::memcpy(state->blockheader, &hdr, kBlockHeaderSize);
  state->recordaddress = address;
  return DecodeBlock(state, hdr, bytes + kBlockHeaderSize);
}

namespace {

// The number of fields a block of a record of `count` fields holds: past the record's own
// fields, up to the last column with a changed flag. Most records leave all of those past
// their own clear, which one comparison tells; only flags that are not all zeros are looked
// at one by one.
int32_t LastChangedAfter(const UInt8* changed, int32_t count) {
  static const UInt8 kClear[kTbxioMaxColumns] = {};
  if (count >= kTbxioMaxColumns || std::memcmp(changed + count, kClear, size_t(kTbxioMaxColumns - count)) == 0)
    return count;
  for (int32_t i = kTbxioMaxColumns - 1; i >= count; --i)
    if (changed[i] & 1) return i + 1;
  return count;
}

// The block of the state's record in *out: header (its block size still to be set), length
// area and text, `need` bytes; in `stack` (kStackBlock bytes) when it fits, else in `heap`.
OSErr EncodeBlock(tbxio_state* state, char* stack, HandleHolder& heap, char** out, BlockHeader* hdr, int32_t* need) {
  OzDataRecord& rec = *state->record;
  int32_t count = rec.size();
  if (count > kTbxioMaxColumns) return paramErr;
  count = LastChangedAfter(state->changed, count);
  if (count > rec.size() && !rec.resize(count)) return memFullErr;

  int64_t textBytes = 0;
  int32_t lengthBytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t bytes = rec[i].length() * 2;
    textBytes += bytes;
    lengthBytes += LengthBytes(bytes);
  }
  if (textBytes > 0x3FFFFFFF) return paramErr;
  const int64_t room = textBytes + kBlockHeaderSize + Even(lengthBytes);
  char* block = stack;
  if (room > kStackBlock) {
    heap.h = NewHandle(Size(room));
    if (!heap.h) return memFullErr;
    block = *heap.h;
  }
  *out = block;
  UInt8* area = reinterpret_cast<UInt8*>(block) + kBlockHeaderSize;
  if (lengthBytes & 1) area[lengthBytes] = 0;  // the padding byte
  char* text = block + kBlockHeaderSize + Even(lengthBytes);
  for (int32_t i = 0; i < count; ++i) {
    const tstring& field = rec[i];
    const uint32_t bytes = field.length() * 2;
    area += EncodeLength(area, bytes, state->changed[i] & 1);
    if (bytes) std::memcpy(text, field.data(), bytes);
    text += bytes;
  }
  *need = kBlockHeaderSize + Even(lengthBytes) + int32_t(textBytes);
  *hdr = BlockHeader{};
  hdr->marker = kBlockMarker;
  hdr->fieldcount = int16_t(count);
  hdr->textbytes = int32_t(textBytes);
  hdr->lengthbytes = lengthBytes;
  return noErr;
}

}  // namespace

OSErr tbxsnap::PutRecordInPlace(tbxio_state* state, bool* inPlace) {
  *inPlace = false;
  char stack[kStackBlock];
  HandleHolder heap;
  char* block = nullptr;
  BlockHeader hdr, old;
  int32_t need = 0;
  if (OSErr err = EncodeBlock(state, stack, heap, &block, &hdr, &need)) return err;
  std::memcpy(&old, state->blockheader, kBlockHeaderSize);
  if (state->recordaddress == -1 || old.blocksize < need) return noErr;
  *inPlace = true;
  hdr.blocksize = old.blocksize;
  std::memcpy(block, &hdr, kBlockHeaderSize);
  const OSErr err = WriteBTreeAlone(IndexOf(state), state->recordaddress, need, block);
  if (err == noErr) std::memcpy(state->blockheader, &hdr, kBlockHeaderSize);
  if (err == noErr && state->snapchanges) state->snapchanges->Wrote(state->recordaddress, block, need);
  return err == ioErr ? OSErr(eofErr) : err;
}

OSErr tbxio_putrecordtoidx(tbxio_state* state) {
  FileControlHandle fcb = IndexOf(state);
  char stack[kStackBlock];
  HandleHolder heap;
  char* block = nullptr;
  BlockHeader hdr;
  int32_t need = 0;
  if (OSErr err = EncodeBlock(state, stack, heap, &block, &hdr, &need)) return err;

  BlockHeader old;
  std::memcpy(&old, state->blockheader, kBlockHeaderSize);
  OSErr err;
  if (state->recordaddress != -1 && old.blocksize >= need) {
    hdr.blocksize = old.blocksize;
    std::memcpy(block, &hdr, kBlockHeaderSize);
    err = Write_Record(fcb, state->recordaddress, need, block);
    if (err == noErr) std::memcpy(state->blockheader, &hdr, kBlockHeaderSize);
    if (err == noErr && state->snapchanges) state->snapchanges->Wrote(state->recordaddress, block, need);
    return err == ioErr ? OSErr(eofErr) : err;
  }
  // A record that moves is written to its new block before the old one is given back: a
  // failure on the way leaves the key leading to the old block, whole, and the old block is
  // never handed to another record while the key still leads there.
  hdr.blocksize = BlockSizeFor(need);
  SInt32 address;
  if ((err = GetBytes(fcb, &address, hdr.blocksize))) return err;
  if (address == -1) return dskFulErr;
  std::memcpy(block, &hdr, kBlockHeaderSize);
  if ((err = Write_Record(fcb, address, need, block))) {
    RelBytes(fcb, address, hdr.blocksize);
    return err == ioErr ? OSErr(eofErr) : err;
  }
  if (state->recordaddress != -1 && old.blocksize > 0 &&
      (err = RelBytes(fcb, state->recordaddress, old.blocksize)))
    return err;
  state->recordaddress = address;
  std::memcpy(state->blockheader, &hdr, kBlockHeaderSize);
  if (state->snapchanges) state->snapchanges->Wrote(address, block, need);
  return noErr;
}
