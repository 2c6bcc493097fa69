// The root of the host layers' objects: a virtual destructor, so every object of the
// layers can be deleted through a base pointer.
#pragma once

class OzObject {
 public:
  virtual ~OzObject() = default;
};
