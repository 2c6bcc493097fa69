// The auto-flow preferences: whether new documents get a default threaded text frame on
// their masters, and when pages are inserted for a threaded story that overflows. The
// session workspace holds the defaults new documents take; each document workspace its own.
#pragma once
#include "indesign/IPMUnknown.h"
#include "threads/StrandexID.h"

class IAutoFlowPrefsData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IAUTOFLOWPREFSDATA;
  // Held in 16 bits; a stored value outside these reads back sign-extended.
  enum AutoPageType : int32 {
    kAutoPageOff = 0,       // never
    kAutoPageStory = 1,     // after the page holding the thread's last frame
    kAutoPageSection = 2,   // after the last page of that page's section
    kAutoPageDocument = 3,  // after the document's last page
  };
  virtual void SetMasterDefaultAutoTextFrameOn(int16 on) = 0;
  virtual int16 GetMasterDefaultAutoTextFrameOn() const = 0;
  virtual void SetAutoPage(AutoPageType mode) = 0;
  virtual AutoPageType GetAutoPage() const = 0;
};
