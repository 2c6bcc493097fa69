// Memory Manager over the C++ heap: relocatable handles and non-relocatable pointers.
//
// A Handle points at a master pointer that holds the block's address; resizing may move
// the block but never the master pointer. Every allocation can be made to fail on demand
// so that callers' out-of-memory paths are tested: OzMemFailAfter(n) lets n more
// allocations succeed and fails the following ones until OzMemResetFailure().
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);  // MemError() tells whether it worked
OSErr HandToHand(Handle* h);                  // replaces *h by a new copy of it
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr PtrAndHand(const void* src, Handle h, Size size);  // appends
void HLock(Handle h);

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

void BlockMove(const void* src, void* dst, Size n);
void BlockMoveData(const void* src, void* dst, Size n);

OSErr MemError();

// Substitute controls for tests.
void OzMemFailAfter(long successes);  // the allocation after `successes` more ones fails
void OzMemResetFailure();
long OzMemLiveBlocks();  // handles and pointers not yet disposed

OZ_MAC_API_END
