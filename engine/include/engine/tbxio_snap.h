// Data snapshots: a delimited text file (or the same text in a memory handle) read by key
// through a B-tree index file beside it, "<snapshot>.x", kept and reused while the
// snapshot's dates match. A snapshot opened for writing back also keeps a copy of every
// record in the index; changed records are written there, and closing the state writes
// the text file anew. The record blocks and the index's client words are documented at the
// top of tbxio_snapblock.cpp and tbxio_snap.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/tbxio.h"
#include "mac/MacTypes.h"

struct OzDataImportOptions;
struct BTreeCheckReport;

// Snapshot flags of a state (tbxio_state::flags).
enum : UInt8 {
  kTbxioSnapOpen = 0x01,       // the snapshot file is open
  kTbxioSnapIndexed = 0x02,    // the index is open and usable
  kTbxioSnapTemporary = 0x04,  // from a handle: the index is a temporary file, deleted on close
  kTbxioSnapWritable = 0x08,   // opened for writing back
  kTbxioSnapRecords = 0x10,    // the index holds a block per record
  kTbxioSnapWriteBack = 0x20,  // write the text back when the state is closed
};

// Client words of the index file's header.
enum : int32_t {
  kTbxioIdxBuilding = 0,    // 1 while the index is being built
  kTbxioIdxUnsaved = 1,     // 1 when records in the index differ from the snapshot text
  kTbxioIdxRecords = 2,     // 1 when the index holds a block per record
  kTbxioIdxKeySize = 3,     // 64
};
constexpr int16_t kTbxioIdxKeyBytes = 64;  // a key block: a length byte and up to 63 bytes
constexpr OSType kTbxioIdxCreator = OzFourCC("OZTQ");
constexpr OSType kTbxioIdxType = OzFourCC("OzIX");

// Opens a snapshot from a file (handle null) or from the text of a handle, and opens or
// builds its index. 1 with the state in *out; 0 with *out null, having logged why.
// `check` (0..255, or -1 for none) is a check value of the caller's settings that the index
// must carry to be reused: an index without it, or with another, is built anew and then
// carries it. It is kept apart from the set-up, so an opening without a check value
// neither looks at it nor clears it, and each opening reuses the other's index.
SInt16 tbxio_createstatesnap(tbxio_state** out, const OzFile& snapshot, char** handle,
                             SInt16 extractable, SInt16 writeback, const OzDataImportOptions& options,
                             tbxio_charset charset, tbxdd_tuple* tuple, ozlog_state* log,
                             SInt16 check = -1);

// Reuses the index when it is still valid, else builds it from the text. 1 when usable.
SInt16 tbxio_createidxfromsnap(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log);

// The value of descriptor field `field` of the record of `key`: 0, 6 (no record, or key
// longer than 63), 8 (index error), 9 (snapshot read error); *error the OS error.
SInt16 tbxio_getfieldwithkeysnap(tstring* value, int32_t* error, ConstStr255Param key, int32_t field,
                                 tbxio_state* state, tbxdd_tuple* tuple);

// Writes the value into the record of `key` in the index (creating the record when asked):
// 0, 1 (not writable), 9 (no record and no create, or key longer than 63), 12 (index or
// write error).
SInt16 tbxio_setfieldwithkeysnap(SInt16* ignored, int32_t* error, StringPtr text, const tstring* value,
                                 ConstStr255Param key, int32_t field, tbxio_state* state,
                                 tbxdd_tuple* tuple, SInt16 create);

// Reads the record at the record address from the text; the record's status.
int16_t tbxio_getrecordfromsnap(tbxio_state* state);
// Reads the current record's block: 0, an OS error, or 4 for a block that is not one.
OSErr tbxio_getrecordfromidx(tbxio_state* state);
// Writes the current record as a block (moving it when it outgrew its block): 0 or an OS error.
OSErr tbxio_putrecordtoidx(tbxio_state* state);

// The B-tree library's integrity check over the index "<snapshot>.x" (opened for reading),
// with the key order of the descriptor and the snapshot's own rules for its items: keys as
// the index holds them, record blocks (or positions inside the text) behind their
// addresses. 0 sound; 5 damaged, the fault in the report; an OS error.
OSErr tbxio_checkindex(const OzFile& snapshot, const tbxdd_tuple* tuple, BTreeCheckReport* report);

// Writes the snapshot text anew from the original text and the index. 1 done, 0 failed
// (the snapshot file is then as it was).
SInt16 tbxio_createsnapfromidx(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log);

// The steps of a write-back, in order, each reported to tbxio_snapwritestep as it ends (a
// test stops the process there to see that nothing is lost at any point).
enum : int {
  kTbxioWriteTextWritten = 1,  // the new text is complete beside the snapshot
  kTbxioWriteAnnounced = 2,    // the index knows the new text is coming
  kTbxioWriteReady = 3,        // the new text has the snapshot's type and creator
  kTbxioWriteReplaced = 4,     // the new text is in the snapshot's place
  kTbxioWriteSettled = 5,      // the index says its changes are written
  kTbxioWriteClosed = 6,       // the index is closed
};
extern void (*tbxio_snapwritestep)(int step);

// Bytes of keys an index build holds in memory (6 MiB unless set); past them it sorts
// through a scratch file in the temporary-items folder.
extern size_t tbxio_snapbuildmemory;
// Bytes of an open index the engine keeps in memory, its pages first (16 MiB unless set).
extern size_t tbxio_snapcachememory;
