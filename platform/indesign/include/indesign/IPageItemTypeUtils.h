// What kind of page item an object is.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

// What selecting a page item climbs to (interface 0x16CB): frames and groups have it.
class IPageItemShape : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPAGEITEMSHAPE;
};

class K2_API IPageItemTypeUtils {
 public:
  static bool IsGroup(IDataBase* db, UID item);
  // An item anchored in text: its parent is an inline object (it carries the anchor
  // interface), and it moves with its anchor, never on its own.
  static bool IsInline(IDataBase* db, UID item);
  static bool IsTextFrame(IDataBase* db, UID item);
  static bool IsGraphicFrame(IDataBase* db, UID item);
};
