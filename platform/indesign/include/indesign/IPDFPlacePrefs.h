// The session's PDF place preferences (interface 0x250F of the session workspace): which
// page of a PDF file the next place shows and how it is cropped. The command 0x2590 carries
// a copy in its own interface and sets the session's from it (undoable).
#pragma once
#include "indesign/IPMUnknown.h"

constexpr PMIID IID_IPDFPLACEPREFS{0x250F};
constexpr ClassID kSetPDFPlacePrefsCmdBoss{0x2590};

class IPDFPlacePrefs : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPDFPLACEPREFS;
  // The host's crop values: 0 content ... 6 media box; 0 at the start of a session.
  virtual int32 GetPageNumber() const = 0;  // from 1
  virtual void SetPageNumber(int32 page) = 0;
  virtual int32 GetCrop() const = 0;
  virtual void SetCrop(int32 crop) = 0;
  virtual void CopyFrom(const IPDFPlacePrefs* other) = 0;
};
