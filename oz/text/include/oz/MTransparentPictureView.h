// A control view that draws the picture resource of its resource id with white as the
// transparent colour: colour images drawn in copy mode go through in the transparent mode
// over a white background, one-bit images in copy mode are ORed; other modes stand.
#pragma once
#include "indesign/IControlView.h"
#include "mac/QuickDraw.h"

class MTransparentPictureView : public CControlView {
 public:
  using CControlView::CControlView;

 protected:
  void Draw() override;
};

// The integer rectangle around a window-system rectangle (fractions cut).
Rect QDRectFromHIRect(const HIRect& rect);
