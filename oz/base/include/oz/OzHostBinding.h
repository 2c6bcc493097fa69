// What the host-neutral layer asks of the host it runs in: the array allocator that holds
// strings' text and records' fields, the translator of the system script, and the host's
// own form of files (its colon path, its application folder).
//
// Each host half defines these once (oz/document for InDesign); a program without a host
// (the engine's command-line tools, the B-tree tests) links the neutral binding,
// oz_base_neutral, which answers them over the Mac OS substitute alone. A program links
// exactly one binding: the build refuses a target that reaches two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mac/Files.h"
#include "mac/MacTypes.h"

// Arrays: null when memory runs out, never an exception. Freeing null does nothing.
void* OzBindAllocateArray(size_t bytes);
void OzBindFreeArray(void* p);

// The system script. Bytes to UTF-16: min(n, cap) bytes, one unit each, returns the units
// written. UTF-16 to bytes: up to n units into at most cap bytes (a surrogate pair is one
// character and one byte; a character the script lacks becomes '?'), returns the bytes
// written and, in *unitsRead, the units consumed. The exact form is true only when the
// script has the character.
int32_t OzBindSysToUnicode(const UInt8* src, int32_t n, UniChar* dst, int32_t cap);
int32_t OzBindUnicodeToSys(const UniChar* src, int32_t n, UInt8* dst, int32_t cap, int32_t* unitsRead);
bool OzBindUnicodeToSysExact(UTF32Char c, UInt8* out);

// The host's colon path of (parent, name): "Volume:Folder:Name"; with an empty name the
// parent's own ("Volume:Folder", a root "Volume:"); empty when the parent is gone.
std::u16string OzBindHostPath(const FSRef& parent, const HFSUniStr255& name);

// The folder the host application is installed in, as a colon path (empty when unknown).
std::u16string OzBindApplicationFolder();
