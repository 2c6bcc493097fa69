// B-tree index files come from disk and may be damaged: opening, checking and requesting over
// any bytes must end in an error or an answer, never a crash, a hang or a read past a page; a
// file that passes the integrity check walks its keys in order, as many as the check counted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzScratch.h"
#include "engine/BTree.h"
#include "engine/tbxio.h"
#include "mac/MacMemory.h"

namespace {

// One request on tree `tree` with a key given as a length-prefixed string in a key block.
OSErr Request(FileControlHandle fcb, SInt16 tree, SInt32 code, const char* text, SInt32* address,
              RequestStatus* outcome, std::string* found = nullptr) {
  const SInt16 keySize = (*fcb)->treeListCopy.trees[0].keySize;  // tree 0's; others may differ
  std::string block(size_t(keySize > 0 ? keySize : 1), '\0');
  const size_t n = std::min(std::strlen(text), block.size() - 1);
  block[0] = char(n);
  std::memcpy(&block[1], text, n);
  Ptr key = block.data();
  SInt16 length = SInt16(block.size() > 64 ? 64 : block.size());
  RequestStatus status = code;
  OSErr err = BTreeRequest(&status, fcb, tree, address, &key, &length, tbxio_keycomparecaseless);
  *outcome = status;
  if (key != block.data()) {
    if (found) found->assign(key, size_t(keySize));
    DisposePtr(key);
  }
  return err;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(fuzzscratch::PathOf("index.x"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  FileControlHandle fcb = nullptr;
  if (OpenBTreeFile(fuzzscratch::FileNamed("index.x"), 3, &fcb) != noErr) return 0;
  BTreeCheckReport report;
  const bool sound = CheckBTreeFile(fcb, tbxio_keycomparecaseless, nullptr, nullptr, &report) == noErr;
  if ((*fcb)->treeListCopy.count > 0) {
    SInt32 address = 0;
    RequestStatus outcome;
    (void)Request(fcb, 0, kBTFind, "k", &address, &outcome);
    // A walk from the empty key: in a sound file each key found sorts after the one before,
    // and there are no more of them than the check counted.
    const bool ordered = sound && (*fcb)->treeListCopy.trees[0].keySize == 64;
    std::string key, found, before;
    SInt32 steps = 0;
    for (; steps <= (ordered ? report.items : 10000); ++steps) {
      found.clear();
      if (Request(fcb, 0, kBTNextKey, key.c_str(), &address, &outcome, &found) != noErr || outcome != kBTFound) break;
      if (ordered && !before.empty() && tbxio_keycomparecaseless(before.data(), found.data(), 64) >= 0) std::abort();
      if (UInt8(found[0]) > 63) break;  // longer than the walk's key can say
      before = found;
      const size_t n = std::min<size_t>(UInt8(found[0]), found.size() - 1);
      key.assign(found.data() + 1, n);
      if (key.find('\0') != std::string::npos) break;  // not a text the walk can go on from
    }
    if (ordered && steps > report.items) std::abort();
    // Changes go through the same checks; a damaged file may refuse them, never crash.
    if ((*fcb)->endOfFile < (1 << 22) && (*fcb)->growthStep <= 64) {
      address = 7;
      (void)Request(fcb, 0, kBTInsertUnique, "fuzz", &address, &outcome);
      (void)Request(fcb, 0, kBTDeleteKey, "fuzz", &address, &outcome);
      if (sound && CheckBTreeFile(fcb, tbxio_keycomparecaseless, nullptr, nullptr, &report) != noErr)
        std::abort();
    }
  }
  (void)CloseBTreeFile(fcb);
  return 0;
}
