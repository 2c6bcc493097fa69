// Transforms: rotation, skew, inversion and decomposition.
#include <cmath>

#include "indesign/IDTypes.h"

namespace {
constexpr PMReal kPi = 3.14159265358979323846;
PMReal Radians(PMReal degrees) { return degrees * kPi / 180; }
PMReal Degrees(PMReal radians) { return radians * 180 / kPi; }
}  // namespace

PMMatrix PMMatrix::Rotation(PMReal degrees) {
  PMReal r = Radians(degrees), cs = std::cos(r), sn = std::sin(r);
  return PMMatrix{cs, sn, -sn, cs, 0, 0};
}

PMMatrix PMMatrix::Skew(PMReal degrees) { return PMMatrix{1, 0, std::tan(Radians(degrees)), 1, 0, 0}; }

bool PMMatrix::Invert() {
  PMReal det = Determinant();
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  PMMatrix inv{d / det, -b / det, -c / det, a / det, 0, 0};
  inv.tx = -(tx * inv.a + ty * inv.c);
  inv.ty = -(tx * inv.b + ty * inv.d);
  *this = inv;
  return true;
}

// Scale S, skew K and rotation R with this == S * K * R (row vectors, S first): the first
// row (a, b) is xScale times R's first row; the second (c, d) is yScale times (tan k times
// R's first row plus R's second row).
bool PMMatrix::Decompose(PMReal* xScale, PMReal* yScale, PMReal* skewDegrees, PMReal* rotationDegrees,
                         PMPoint* translation) const {
  PMReal sx = std::hypot(a, b);
  if (!std::isfinite(sx) || sx < 1e-12 || std::fabs(Determinant()) < 1e-12) return false;
  PMReal rot = std::atan2(b, a), cs = std::cos(rot), sn = std::sin(rot);
  PMReal sy = -c * sn + d * cs;
  PMReal skew = std::atan((c * cs + d * sn) / sy);  // sy is not 0: the determinant is sx * sy
  if (xScale) *xScale = sx;
  if (yScale) *yScale = sy;
  if (skewDegrees) *skewDegrees = Degrees(skew);
  if (rotationDegrees) *rotationDegrees = Degrees(rot);
  if (translation) *translation = PMPoint(tx, ty);
  return true;
}
