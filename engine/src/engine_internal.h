// What the engine's own sources share and nobody else calls.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mac/MacTypes.h"

class OzFile;
class OzStreamAgent;
class OzDelimitedTextStream;
struct ozlog_state;
struct tbxdd_tuple;

// The first 16 characters of a length-prefixed key in a block of `size` bytes, as the key
// compare `compare` sees them (folded by the caseless one), in two big-endian words: keys
// whose words differ compare as their words do, so that a sort looks at the keys themselves
// only when their words are equal. False for a compare that is neither of the engine's.
bool tbxio_keyprefix(SInt16 (*compare)(const void*, const void*, SInt16), const void* key, SInt16 size,
                     uint64_t out[2]);

// The engine's list of prompts and file names, and the items used here.
constexpr SInt16 kTbxddNamesList = 29560;
constexpr SInt16 kTbxddPriceStylesNameIdx = 3;
constexpr SInt16 kTbxddPreambleNameIdx = 4;

// The values of the PWD= and PASSWORD= attributes of an ODBC connection string held at
// positions [from, to] (from 1) of chars: each as the pair of positions around it, for
// messages to show "***" in its place.
void tbx_connectionsecrets(const UInt8* chars, int from, int to, std::vector<std::pair<int, int>>* secrets);

// A descriptor-format input (tab-delimited, CR records, Mac Roman unless marked) over a
// file or a handle.
struct TbxddInput {
  std::unique_ptr<OzStreamAgent> agent;
  std::unique_ptr<OzDelimitedTextStream> stream;
  TbxddInput();
  ~TbxddInput();
};
// Opens the input: over the handle when one is given, else the file for reading with 30
// retries. 0, the OS error, or memFullErr.
OSErr tbxdd_openinput(TbxddInput* in, const OzFile& file, Handle handle);

// The read error a file agent met (a failed read, not the end of the file); 0 for an agent
// that is not a file's.
OSErr tbx_readerror(const OzStreamAgent* agent);

// The file of that name beside the descriptor (aliases resolved), or else the name with
// ".txt"; fnfErr when neither is a file.
OSErr tbxdd_findbeside(OzFile* out, const tbxdd_tuple* tuple, ConstStr255Param name);

// A cleared tuple for n fields with its pool and a default map of n entries; null when
// memory runs out.
tbxdd_tuple* tbxdd_newtuple(int32_t n);

// Reads the tagged-text preamble beside the descriptor, when there is one.
void tbxdd_createsigiloinitstr(tbxdd_tuple* tuple, ozlog_state* log);

// A cleared block for a record that holds pointers, aligned for them (the Memory
// Manager's pointer blocks are only 4-byte aligned); null when memory runs out. The block
// is the locked contents of a handle, so it counts and fails like any other allocation.
void* tbx_newrecord(Size size);
void tbx_disposerecord(void* record);  // null allowed

// Appends n bytes to a pool handle holding *used of *capacity bytes, doubling the
// capacity until they fit; their offset, or -1 (nothing changed) when memory runs out.
int32_t tbx_poolappend(Handle pool, int32_t* used, int32_t* capacity, const void* bytes, int32_t n);
