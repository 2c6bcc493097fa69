// Transforms of page items and the two commands that change geometry.
//
// An item's geometry (IGeometry) is its box in its own (inner) coordinates and the matrix
// to its parent's. Pasteboard coordinates are the spread's own: the product of the inner-
// to-parent matrices up to the spread takes an item's points there.
//
//   command                  item list   data
//   kSetBoundingBoxCmdBoss   items       ISetBoundingBoxCmdData: each item's box takes the
//                                        rectangle's size and its centre the rectangle's
//                                        centre; rotation, skew and scale stay
//   kTransformCmdBoss        items       ITransformCmdData: each item is transformed by the
//                                        matrix about the reference point
// A text frame's columns follow its box. Rectangles and matrices that are not finite, and
// boxes of negative size, are refused (the command fails and nothing changes).
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

// The host's coordinate spaces of the geometry commands.
enum : int32 { kPasteboardCoordinates = 0, kParentCoordinates = 1, kInnerCoordinates = 2 };

class ITransform : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITRANSFORM;
  virtual PMMatrix GetInnerToParentMatrix() const = 0;
};

class ISetBoundingBoxCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISETBOUNDINGBOXCMDDATA;
  virtual void SetBoundingBoxData(const PMRect& box, int32 coordinateSpace, int32 option) = 0;
  virtual PMRect GetBoundingBox() const = 0;
  virtual int32 GetCoordinateSpace() const = 0;
};

class ITransformCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITRANSFORMCMDDATA;
  virtual void SetTransformData(int32 coordinateSpace, const PMPoint& referencePoint, int32 mode,
                                const PMMatrix& matrix) = 0;
  virtual int32 GetCoordinateSpace() const = 0;
  virtual PMPoint GetReferencePoint() const = 0;
  virtual int32 GetMode() const = 0;
  virtual PMMatrix GetMatrix() const = 0;
};

class K2_API TransformUtils {
 public:
  // Identity for an object without geometry.
  static PMMatrix InnerToParent(IDataBase* db, UID item);
  static PMMatrix InnerToPasteboard(IDataBase* db, UID item);
  static PMMatrix ParentToPasteboard(IDataBase* db, UID item);
  // The axis-aligned box of r under m.
  static PMRect TransformRect(const PMMatrix& m, const PMRect& r);
};
