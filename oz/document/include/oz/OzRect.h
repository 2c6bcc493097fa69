// Rectangles and points of the layers: doubles in points, spread coordinates unless an
// operation says otherwise.
#pragma once
#include "indesign/IDTypes.h"

struct OzRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  void Set(const PMRect& r) { *this = OzRect{r.left, r.top, r.right, r.bottom}; }
  PMRect AsPMRect() const { return PMRect(left, top, right, bottom); }
  friend bool operator==(const OzRect&, const OzRect&) = default;
};

struct OzPoint {
  double x = 0, y = 0;
  void Set(const PMPoint& p) { *this = OzPoint{p.x, p.y}; }
  PMPoint AsPMPoint() const { return PMPoint(x, y); }
  friend bool operator==(const OzPoint&, const OzPoint&) = default;
};
