// The iterator protocol of the host layers: FirstObject starts a walk and returns the first
// object, NextObject the next one; null ends the walk. The object returned belongs to the
// iterator and is overwritten by the next call: a caller that keeps it copies it.
// Iterators made by New...Iterator factories belong to the caller, who deletes them.
#pragma once
#include "oz/OzObject.h"

class IOzObjectIterator {
 public:
  virtual ~IOzObjectIterator() = default;
  virtual OzObject* FirstObject() = 0;
  virtual OzObject* NextObject() = 0;
};

template <class T>
class IOzIterator : public IOzObjectIterator {
 public:
  T* FirstObject() override = 0;
  T* NextObject() override = 0;
};
