// What kind of page item an object is, and the anchoring object of items in text.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

// Of the object (kInlineBoss) an item anchored in text hangs from: true while the item
// sits in its text and moves with it.
class IAnchoredObjectData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IANCHOREDOBJECTDATA;
  virtual bool IsAnchored() const = 0;
  virtual void SetAnchored(bool on) = 0;
};

class K2_API IPageItemTypeUtils {
 public:
  static bool IsGroup(IDataBase* db, UID item);
  // An item whose parent is an anchoring object (kInlineBoss).
  static bool IsInline(IDataBase* db, UID item);
  static bool IsTextFrame(IDataBase* db, UID item);
  static bool IsGraphicFrame(IDataBase* db, UID item);
};
