#include "oz/OzTextAttributeMgr.h"

#include "indesign/ILanguageList.h"

K2AttributeSetMgr& K2AttributeSetMgr::operator=(const K2AttributeSetMgr& other) {
  if (this != &other) *mAgent = *other.mAgent;
  return *this;
}

bool K2AttributeSetMgr::get_Boolean(ClassID cls, bool* v) const {
  const OzAttributeValue* a = mAgent->Find(cls);
  if (!a) return false;
  if (v) *v = a->integer != 0;
  return true;
}

bool K2AttributeSetMgr::apply_Int16(ClassID cls, int32_t v) {
  if (v < -32768 || v > 32767) {
    mError = 2;
    return false;
  }
  return ApplyValue(cls, {v, 0});
}

bool K2AttributeSetMgr::get_Int16(ClassID cls, int32_t* v) const {
  const OzAttributeValue* a = mAgent->Find(cls);
  if (!a) return false;
  if (v) *v = int16_t(a->integer);
  return true;
}

bool K2AttributeSetMgr::get_UID(ClassID cls, UID* v) const {
  const OzAttributeValue* a = mAgent->Find(cls);
  if (!a) return false;
  if (v) *v = UID(uint32_t(a->integer));
  return true;
}

bool K2AttributeSetMgr::get_BreakMode(ClassID cls, OzBreakModeType* v) const {
  const OzAttributeValue* a = mAgent->Find(cls);
  if (!a) return false;
  if (v) *v = OzBreakModeType(a->integer);
  return true;
}

bool OzCharacterAttributeMgr::GetPageNumberPosition(OzPagePositionType* v) const {
  const OzAttributeValue* a = mAgent->Find(kOzPageNumberPositionAttr);
  if (!a) return false;
  if (v) *v = OzPagePositionType(a->integer);
  return true;
}

OzTextAttributeMgr& OzTextAttributeMgr::operator=(const OzTextAttributeMgr& other) {
  PHalf() = other.PHalf();
  CHalf() = other.CHalf();
  return *this;
}

void OzTextAttributeMgr::SetAttributes(const OzTextAttributeSet& set) {
  PHalf().SetAttributes(set.paragraph);
  CHalf().SetAttributes(set.character);
}

void OzTextAttributeMgr::SetAgents(OzTextAttributeMgr& other) {
  PHalf().SetAgent(other.PHalf().GetMutableAgent());
  CHalf().SetAgent(other.CHalf().GetMutableAgent());
}

void OzTextAttributeMgr::ResetAttributes() {
  PHalf().ResetAttributes();
  CHalf().ResetAttributes();
}

void OzTextAttributeMgr::ClearError() {
  PHalf().ClearError();
  CHalf().ClearError();
}

uint32_t OzTextAttributeMgr::GetErrorCode() const {
  uint32_t e = PHalf().GetErrorCode();
  return e ? e : CHalf().GetErrorCode();
}

UTF32Char OzTextAttributeMgr::TypographersQuote(OzTypographersQuoteStyle style,
                                                OzTypographersQuotePosition position) const {
  int32_t i = (style == kOzSingleQuote ? 0 : 2) + (position == kOzOpeningQuote ? 0 : 1);
  UID language = kInvalidUID;
  if (!CHalf().get_UID(kOzLanguageAttr, &language)) PHalf().get_UID(kOzLanguageAttr, &language);
  if (const HostLanguageInfo* info = HostLanguageByUID(language)) return info->quotes[i];
  static const UTF32Char kDefaults[4] = {0x2018, 0x2019, 0x201C, 0x201D};
  return kDefaults[i];
}
