// OzFont: the layers' handle on one host font (IPMFont), counted like the other shared
// wrappers: the creator's reference, then one per holder.
#pragma once
#include <cstdint>

#include "indesign/IPMUnknown.h"
#include "oz/OzRefCountedObject.h"

class IPMFont;
class PMString;

class OzFont : public OzRefCountedObject {
 public:
  explicit OzFont(IPMFont* font);  // takes a reference of its own
  ~OzFont() override;
  IPMFont* GetPMFont() const { return mFont.get(); }

  // The same original font: the host's comparison for two fonts of the first kind (1),
  // otherwise equal names in the second form first.
  bool OriginalsEqual(const OzFont* other) const;
  // Appends the font's name (with second, the second naming form) to the text in buffer,
  // cut to capacity units, terminator included.
  void AppendName(unsigned short* buffer, uint32_t capacity, bool second) const;
  void AppendStyleName(PMString& s) const;
  void AppendFamilyName(PMString& s) const;

 private:
  InterfacePtr<IPMFont> mFont;
};
