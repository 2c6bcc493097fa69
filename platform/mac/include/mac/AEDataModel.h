// Apple Event Manager descriptors: a type code and a handle of data owned by the
// descriptor. This is the base the Apple-event substitute builds its lists, records and
// events on.
#pragma once
#include "mac/MacTypes.h"

typedef ResType DescType;

enum : DescType {
  typeNull = OzFourCC("null"),
  typeFSRef = OzFourCC("fsrf"),
  typeFSS = OzFourCC("fss "),
  typeAlias = OzFourCC("alis"),
  typeFileURL = OzFourCC("furl"),
};

struct AEDesc {
  DescType descriptorType;
  Handle dataHandle;  // null for typeNull
};
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AppleEvent;

void AEInitializeDesc(AEDesc* desc);  // typeNull, no data
// A new descriptor holding a copy of the bytes (memFullErr when memory runs out; result
// is then a null descriptor).
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc);  // releases the data; the descriptor becomes null
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
