// The counted base of the host layers' shared objects (documents, stories): count 1 after
// construction; the release that takes it below 1 deletes the object. OzRef holds one
// reference and releases it when it goes, as the host's InterfacePtr does for interfaces.
#pragma once
#include <cstdint>
#include <utility>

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

// One counted reference, released when the holder goes. It adopts the reference it is
// given (a Query... or New... result, or null): `OzRef<OzStory> story(new OzStory(frame));`;
// a copy holds a reference of its own, as the host's InterfacePtr does.
template <class T>
class OzRef {
 public:
  OzRef() = default;
  explicit OzRef(T* adopted) : mObject(adopted) {}
  // A reference of its own to an object the caller keeps (null gives an empty holder).
  static OzRef Retain(T* shared) {
    if (shared) shared->AddRef();
    return OzRef(shared);
  }
  OzRef(OzRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  OzRef& operator=(OzRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.mObject, nullptr));
    return *this;
  }
  OzRef(const OzRef& other) : mObject(Retain(other.mObject).forget()) {}
  OzRef& operator=(const OzRef& other) {
    reset(Retain(other.mObject).forget());  // first: the same object stays alive
    return *this;
  }
  ~OzRef() { reset(); }

  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }
  // Releases what it holds and adopts `adopted`.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(mObject, adopted);
    if (old) old->Release();
  }
  // Hands the reference over to the caller.
  T* forget() { return std::exchange(mObject, nullptr); }

 private:
  T* mObject = nullptr;
};
