// Descriptors over Memory Manager handles.
#include "mac/AEDataModel.h"

#include <algorithm>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

void AEInitializeDesc(AEDesc* desc) {
  if (!desc) return;
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  if (dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  if (typeCode == typeNull) return noErr;
  Handle h = NewHandle(dataSize);
  if (!h) return memFullErr;
  if (dataSize) std::memcpy(*h, dataPtr, size_t(dataSize));
  result->descriptorType = typeCode;
  result->dataHandle = h;
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return paramErr;
  if (desc->dataHandle) DisposeHandle(desc->dataHandle);
  AEInitializeDesc(desc);
  return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result) {
  if (!desc || !result) return paramErr;
  if (!desc->dataHandle) {
    AEInitializeDesc(result);
    result->descriptorType = desc->descriptorType;
    return noErr;
  }
  return AECreateDesc(desc->descriptorType, *desc->dataHandle, GetHandleSize(desc->dataHandle), result);
}

Size AEGetDescDataSize(const AEDesc* desc) {
  return desc && desc->dataHandle ? GetHandleSize(desc->dataHandle) : 0;
}

OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || (!dataPtr && maximumSize > 0) || maximumSize < 0) return paramErr;
  Size n = std::min(AEGetDescDataSize(desc), maximumSize);
  if (n > 0) std::memcpy(dataPtr, *desc->dataHandle, size_t(n));
  return noErr;
}
