// Base types of the InDesign plug-in interface: the host's separate identifier spaces,
// object identifiers within a database, and geometry values.
//
// Class, interface, implementation, action, widget, service and plug-in identifiers are
// separate number spaces whose values collide (one number can be a plug-in, an interface,
// an implementation, an action and a widget), so each space has its own type and a value
// of one never converts silently into another.
#pragma once
#include <cstdint>
#include <functional>

#include "indesign/K2Export.h"
#include "mac/MacTypes.h"

typedef int32_t int32;
typedef uint32_t uint32;
typedef int16_t int16;
typedef uint16_t uint16;
typedef uint8_t uchar;
typedef int16_t bool16;  // the host's 16-bit boolean, streamed as two bytes
typedef double PMReal;
typedef int32 ErrorCode;
typedef int32 ColorFormat;  // the host's colour space of process values
typedef int32 ColorMode;

enum : ErrorCode { kSuccess = 0, kFailure = 1, kCancel = 2, kOutOfMemoryError = 3 };

// One number space of host identifiers.
template <class Tag>
class K2Identifier {
 public:
  constexpr K2Identifier() = default;
  constexpr explicit K2Identifier(uint32 value) : fValue(value) {}
  constexpr uint32 Get() const { return fValue; }
  constexpr bool IsValid() const { return fValue != 0; }
  friend constexpr bool operator==(K2Identifier a, K2Identifier b) { return a.fValue == b.fValue; }
  friend constexpr bool operator!=(K2Identifier a, K2Identifier b) { return a.fValue != b.fValue; }
  friend constexpr bool operator<(K2Identifier a, K2Identifier b) { return a.fValue < b.fValue; }

 private:
  uint32 fValue = 0;
};

struct ClassIDTag;
struct PMIIDTag;
struct ImplementationIDTag;
struct ActionIDTag;
struct WidgetIDTag;
struct ServiceIDTag;
struct PluginIDTag;
struct UIDTag;

typedef K2Identifier<ClassIDTag> ClassID;                  // a boss class
typedef K2Identifier<PMIIDTag> PMIID;                      // an interface
typedef K2Identifier<ImplementationIDTag> ImplementationID;  // an implementation
typedef K2Identifier<ActionIDTag> ActionID;                // a menu action
typedef K2Identifier<WidgetIDTag> WidgetID;                // a widget of a dialog or panel
typedef K2Identifier<ServiceIDTag> ServiceID;              // a kind of service provider
typedef K2Identifier<PluginIDTag> PluginID;                // a plug-in
typedef K2Identifier<UIDTag> UID;                          // an object in one database

constexpr ClassID kInvalidClass{0};
constexpr PMIID kInvalidInterfaceID{0};
constexpr ImplementationID kInvalidImpl{0};
constexpr ServiceID kInvalidService{0};
constexpr UID kInvalidUID{0};

namespace std {
template <class Tag>
struct hash<K2Identifier<Tag>> {
  size_t operator()(K2Identifier<Tag> id) const noexcept { return std::hash<uint32>()(id.Get()); }
};
}  // namespace std

// Geometry in points. Rectangles are (left, top, right, bottom).
struct PMPoint {
  PMReal x = 0, y = 0;
  constexpr PMPoint() = default;
  constexpr PMPoint(PMReal px, PMReal py) : x(px), y(py) {}
  PMReal X() const { return x; }
  PMReal Y() const { return y; }
  friend bool operator==(const PMPoint&, const PMPoint&) = default;
};

struct PMRect {
  PMReal left = 0, top = 0, right = 0, bottom = 0;
  constexpr PMRect() = default;
  constexpr PMRect(PMReal l, PMReal t, PMReal r, PMReal b) : left(l), top(t), right(r), bottom(b) {}
  PMReal Left() const { return left; }
  PMReal Right() const { return right; }
  PMReal Width() const { return right - left; }
  PMReal Height() const { return bottom - top; }
  friend bool operator==(const PMRect&, const PMRect&) = default;
};

// An affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct K2_API PMMatrix {
  PMReal a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static PMMatrix Translation(PMReal dx, PMReal dy) { return PMMatrix{1, 0, 0, 1, dx, dy}; }
  static PMMatrix Scale(PMReal sx, PMReal sy) { return PMMatrix{sx, 0, 0, sy, 0, 0}; }
  static PMMatrix Rotation(PMReal degrees);  // counter-clockwise in the y-up sense
  static PMMatrix Skew(PMReal degrees);      // x moves by y * tan(degrees)
  PMPoint Transform(PMPoint p) const { return PMPoint(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty); }
  PMReal Determinant() const { return a * d - b * c; }
  // This transform, then `then`: Concat(then).Transform(p) == then.Transform(Transform(p)).
  PMMatrix Concat(const PMMatrix& then) const {
    return PMMatrix{a * then.a + b * then.c,          a * then.b + b * then.d,
                    c * then.a + d * then.c,          c * then.b + d * then.d,
                    tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty};
  }
  friend PMMatrix operator*(const PMMatrix& first, const PMMatrix& then) { return first.Concat(then); }
  // The inverse; false (and *this unchanged) when the transform flattens the plane.
  bool Invert();
  // This transform as scale, then skew, then rotation, then translation (degrees); a
  // mirrored transform has a negative y scale. False for a transform that flattens.
  bool Decompose(PMReal* xScale, PMReal* yScale, PMReal* skewDegrees, PMReal* rotationDegrees,
                 PMPoint* translation) const;
  friend bool operator==(const PMMatrix&, const PMMatrix&) = default;
};

// A rectangle of the window system, in whole pixels.
struct SysRect {
  int32 left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const SysRect&, const SysRect&) = default;
};
