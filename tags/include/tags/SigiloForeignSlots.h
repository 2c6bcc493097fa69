// Other plug-ins' interfaces as the tagged-text plug-in reaches them by the host's numbers:
// declared here by their slots, in the order their owners lay them out (only that order
// counts), because no code of another module may be included.
//
// They have external linkage on purpose. In an unnamed namespace the compiler sees every
// class that could override them, finds none, and turns each call into a pure-virtual abort
// in optimised builds.
#pragma once
#include <cstdint>

#include "engine/tbxkeyfield.h"
#include "indesign/IPMUnknown.h"
#include "indesign/WideString.h"

// The objects are the other modules', so the sanitizer's check of their type stays off for
// the calls made through these declarations.
#define SIGILO_FOREIGN_CALL __attribute__((no_sanitize("vptr")))

namespace sigilo_foreign {

// The catalog plug-in's link data (0x43A03) on items and on its link text attribute.
class CatalogLinkSlots : public IPMUnknown {
 public:
  virtual bool16 IsValid() const = 0;
  virtual void Set(const tbx_keyfield* link) = 0;
  virtual void GetTag(tbx_keyfield* out) const = 0;
};

// The text-thread plug-in's mark, mark reference and sub-story name attributes.
class MarkSlots : public IPMUnknown {
 public:
  virtual void Set(uint32_t kind, const WideString& text) = 0;
};
class MarkReferenceSlots : public IPMUnknown {
 public:
  virtual void Set(uint32_t kind, bool flag1, bool flag2, bool flag4, int32_t number, bool flag3,
                   const WideString& text) = 0;
};
class WideStringSlots : public IPMUnknown {
 public:
  virtual const WideString& Get() const = 0;
  virtual void Set(const WideString& text) = 0;
};

}  // namespace sigilo_foreign
