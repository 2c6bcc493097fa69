// Members of the tagged-text build's attribute managers (the rest are inline forwarders).
#include "oz/OzTextAttributeMgr.h"

#if OZ_SIGILO_BUILD
#include "indesign/HostIDs.h"

bool K2AttributeSetMgr::get_KerningMethod(const ClassID& cls, unsigned short* name) const {
  return get_service(cls, kKerningMethodService, name);
}

void OzCharacterAttributeMgr::CopyCAttributes(OzCAttributeSet* target) const {
  if (!target) return;
  K2AttributeSet all;
  CopyAllAttributes(&all);
  target->Set(kInvalidUID, all.GrabOverrideList());
}

// The paragraph's character formatting becomes the target's overrides; its style stays.
void OzParagraphAttributeMgr::CopyCAttributes(OzCharacterAttributeMgr& target) const {
  OzCharacterAttributeMgr::OzCAttributeSet set;
  CopyCAttributes(&set);
  target.SetAttributes(target.GetStyleID(), set.GrabOverrideList());
}
#endif

#if OZ_SIGILO_BUILD
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"

bool OzCharacterStyleInfo::AddToDocument() { return mDocument && OzAddCharacterStyle(mDocument.get(), *this); }
#endif
