// The host's utility interfaces, reached as Utils<IFoo>: each is an interface of the host's
// utilities class (kUtilsBoss), so a plug-in can add utilities of its own to it. A Utils<>
// lives for one statement or block, like any counted reference.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/K2Registry.h"

template <class T>
class Utils {
 public:
  Utils() : fP(CreateObject2<T>(kUtilsBoss)) {}
  T* operator->() const { return fP.get(); }
  T* get() const { return fP.get(); }
  explicit operator bool() const { return fP.get() != nullptr; }

 private:
  InterfacePtr<T> fP;
};
