// The host's persistent UID reference: the base of implementations that keep one object of
// their own database (a frame list's thread, say). The interface T declares the two
// operations, SetUID then GetUID, in that slot order.
//
// Stream form (IPMStream.h), no version:
//   offset 0, 4 bytes   the UID as a reference (kInvalidUID = 0 when unset)
#pragma once
#include "indesign/IPMStream.h"
#include "indesign/IPMUnknown.h"

template <class T>
class CPersistUIDRefData : public CPMPersist<T> {
 public:
  using CPMPersist<T>::CPMPersist;
  // Marks the object changed on every call, so undo and saving see it.
  void SetUID(const UID& uid) override {
    this->PreDirty();
    fUID = uid;
  }
  UID GetUID() const override { return fUID; }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferReference(fUID); }

 private:
  UID fUID;  // the referenced object, kInvalidUID when none
};
