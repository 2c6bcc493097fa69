// Shared between the file half (header, maps, tree list) and the request half (pages,
// search, insert, delete) of the B-tree library.
#pragma once
#include <cstring>

#include "engine/BTree.h"

namespace btree {

inline SInt32 Get32(const char* p) {
  SInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put32(char* p, SInt32 v) { std::memcpy(p, &v, 4); }
inline SInt16 Get16(const char* p) {
  SInt16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Put16(char* p, SInt16 v) { std::memcpy(p, &v, 2); }

// Tree entry i of the record's tree-list copy.
inline TreeControlRecord* TreeEntry(FileControlHandle fcb, SInt32 i) {
  char* list = reinterpret_cast<char*>(&(*fcb)->treeListCopy);
  return reinterpret_cast<TreeControlRecord*>(list + 2 + i * SInt32(sizeof(TreeControlRecord)));
}

// Largest run one allocation can hold: every data block of one map.
inline SInt64 LargestAllocation(SInt32 blockSize) {
  return SInt64(blockSize - 8) * 8 * blockSize;
}

// Error for a file whose stored structures are not a B-tree file's.
constexpr OSErr kBTBadFileErr = 5;

OSErr WriteTreeList(FileControlHandle fcb);

// Forgets the cached pages that bytes [address, address + count) overlap: every write of
// the file passes here, so a cached page is never older than the file.
void ForgetPages(FileControlHandle fcb, SInt32 address, SInt32 count);
void DisposePageCache(FileControlHandle fcb);

}  // namespace btree
