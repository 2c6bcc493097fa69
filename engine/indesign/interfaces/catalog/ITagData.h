// ITagData: the link tag of a page item (also of the link text attribute, the table-cell
// link attribute and the tag command). IsValid says whether there is a tag; GetTag copies
// the record whatever the flag says, so callers test IsValid first.
#pragma once
#include "catalog/TabulonID.h"
#include "engine/tbxkeyfield.h"
#include "indesign/IPMUnknown.h"

class ITagData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITAGDATA;
  virtual bool16 IsValid() const = 0;
  // Null clears the flag and keeps the record's bytes; a tag replaces the whole extended
  // record (its two extra strings become empty).
  virtual void Set(const tbx_keyfield* tag) = 0;
  virtual void GetTag(tbx_keyfield* out) const = 0;
};

// The same interface with the extended record (the form the persistent data keeps).
class ITagData2 : public ITagData {
 public:
  using ITagData::GetTag;
  using ITagData::Set;
  virtual void Set(const tbx_keyfield2* tag) = 0;  // null clears the flag
  virtual void GetTag(tbx_keyfield2* out) const = 0;
};
