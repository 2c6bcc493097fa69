// Rectangles and points of the layers: doubles in points, spread coordinates unless an
// operation says otherwise.
#pragma once

struct OzRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const OzRect&, const OzRect&) = default;
};

struct OzPoint {
  double x = 0, y = 0;
  friend bool operator==(const OzPoint&, const OzPoint&) = default;
};
