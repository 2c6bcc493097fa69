// The counted base of the host layers' shared objects (documents, stories): count 1 after
// construction; the release that takes it below 1 deletes the object.
#pragma once
#include <cstdint>

#include "oz/OzObject.h"

class OzRefCountedObject : public OzObject {
 public:
  OzRefCountedObject() = default;
  OzRefCountedObject(const OzRefCountedObject&) = delete;
  OzRefCountedObject& operator=(const OzRefCountedObject&) = delete;

  void AddRef() { mRefCount++; }
  void Release() {
    if (--mRefCount < 1) delete this;
  }
  int32_t GetRefCount() const { return mRefCount; }

 private:
  int32_t mRefCount = 1;
};
