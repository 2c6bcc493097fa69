// ILinkMarkerPrefs: whether link markers are drawn over linked text and in which of the
// host's interface colours. One per session, on the session workspace, saved with the
// session; changed only through SetLinkMarkersShowing and SetLinkMarkersUIColor.
#pragma once
#include "catalog/TabulonID.h"
#include "indesign/IPMUnknown.h"

class ILinkMarkerPrefs : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILINKMARKERPREFS;
  virtual int16 GetShowing() const = 0;
  virtual void SetShowing(int16 showing) = 0;
  virtual int32 GetUIColorIndex() const = 0;
  virtual void SetUIColorIndex(int32 index) = 0;
};
