// Graphic attributes of page items (stroke, fill, tints, gap, corners), their path kind,
// position lock and text wrap, with the utilities that read them and the facade that
// changes a text wrap through commands.
//
//   command                     item list     data
//   kLockPositionCmdBoss        items         IBoolData (locked)
//   kSetTextWrapCmdBoss         items         ITextWrapData (the whole wrap record)
//   kApplyGraphicAttributesCmdBoss items      IApplyGraphicAttributesCmdData (all or none)
//   kReplaceWithOvalCmdBoss     items         - (the path becomes an oval of the bounds)
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <map>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/IGenericData.h"

// The graphic attributes an item carries; an attribute it does not carry cannot be read.
class IGraphicStyleDescriptor : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IGRAPHICSTYLEDESCRIPTOR;
  enum Attribute : int32 {
    kStrokeWeight = 1,    // points
    kStrokeColor = 2,     // swatch UID
    kStrokeTint = 3,      // percent; -1 for none
    kGapColor = 4,        // swatch UID
    kGapTint = 5,
    kStrokeType = 6,      // stroke style UID (0 for a built-in one)
    kFillColor = 7,       // swatch UID
    kFillTint = 8,
    kCornerImpl = 9,      // class of the corner effect, 0 for none
    kCornerRadius = 10,   // points
    kGraphicFlag = 11,    // 0 or 1: the item is a graphic cell's placeholder
    kStrokeTypeClass = 12,  // the stroke style's class
    kStrokeAlignment = 13,  // 0 centred, 1 inside, 2 outside
    kNonPrint = 14,         // 0 or 1: the item does not print
    kSuppressPicturePrint = 15,  // 0 or 1: a picture frame prints without its picture
  };
  virtual bool Has(Attribute a) const = 0;
  virtual PMReal Get(Attribute a) const = 0;  // 0 when absent
  virtual void Set(Attribute a, PMReal v) = 0;
  virtual void Remove(Attribute a) = 0;
};

class K2_API GraphicAttributeUtils {
 public:
  // Each false (and *v unchanged) when the item has no such attribute.
  static bool GetStrokeWeight(IGraphicStyleDescriptor* d, PMReal* v);
  static bool GetStrokeRenderingUID(IGraphicStyleDescriptor* d, UID* swatch);
  static bool GetStrokeTint(IGraphicStyleDescriptor* d, PMReal* percent);
  static bool GetGapRenderingUID(IGraphicStyleDescriptor* d, UID* swatch);
  static bool GetGapTint(IGraphicStyleDescriptor* d, PMReal* percent);
  // The stroke style's class and UID (0 for a built-in one).
  static bool GetStrokeType(IGraphicStyleDescriptor* d, ClassID* strokeClass, UID* strokeStyle);
  static bool GetFillRenderingUID(IGraphicStyleDescriptor* d, UID* swatch);
  static bool GetFillTint(IGraphicStyleDescriptor* d, PMReal* percent);
  static bool GetCornerImplementation(IGraphicStyleDescriptor* d, ClassID* corner);
  static bool GetCornerRadius(IGraphicStyleDescriptor* d, PMReal* radius);
  static bool GetGraphicFlag(IGraphicStyleDescriptor* d, bool* flag);
  static bool GetNonPrint(IGraphicStyleDescriptor* d, bool* flag);
  static bool GetSuppressPicturePrint(IGraphicStyleDescriptor* d, bool* flag);
  static bool GetStrokeAlignment(IGraphicStyleDescriptor* d, int32* alignment);
  // One attribute to apply with kApplyGraphicAttributesCmdBoss.
  static struct K2GraphicAttribute CreateAttribute(IGraphicStyleDescriptor::Attribute a, PMReal value);
};

// An attribute and its value, as the apply command takes them; the stroke alignment is of
// class kStrokeAlignmentAttrBoss.
struct K2GraphicAttribute {
  ClassID attrClass;
  IGraphicStyleDescriptor::Attribute attribute = IGraphicStyleDescriptor::kStrokeWeight;
  PMReal value = 0;
};

class IApplyGraphicAttributesCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IAPPLYGRAPHICATTRIBUTESCMDDATA;
  virtual void Add(const K2GraphicAttribute& a) = 0;
  virtual const std::vector<K2GraphicAttribute>& Get() const = 0;
};

// The kind of an item's path.
class IPathGeometry : public IValueData<int32> {
 public:
  static constexpr PMIID kDefaultIID = IID_IPATHGEOMETRY;
  enum PathKind : int32 {
    kRectanglePath = 0,
    kLinePath = 1,
    kRegularPolygonPath = 2,
    kIrregularPath = 3,
    kOvalPath = 4,
    kCirclePath = 5,
  };
  int32 GetPathKind() const { return Get(); }
  void SetPathKind(int32 kind) { Set(kind); }
};

// Splines made without a parent (for PutItem to place): a rectangle or an oval of bounds
// (spread coordinates) of path kind; frame setting 1 a plain item, 2 a graphic frame.
// kInvalidUID for bounds that are not finite or of negative size.
class K2_API PathUtils {
 public:
  static UID CreateSpline(IDataBase* db, const PMRect& bounds, int32 pathKind, int32 frameSetting);
};

class ILockPosition : public IValueData<bool> {
 public:
  static constexpr PMIID kDefaultIID = IID_ILOCKPOSITION;
  bool IsLocked() const { return Get(); }
  void SetLocked(bool on) { Set(on); }
};

// An item's text wrap. Modes: 0 none, 1 bounding box, 2 jump object, 3 next column,
// 6 contour. Contour types: 0 bounding box, 1 detect edges, 2 alpha channel, 3 clipping
// path, 4 same as frame, 5 graphic frame.
struct K2TextWrap {
  int32 mode = 0;
  int32 side = 0;  // 0 both sides .. 5 largest area
  bool invert = false;
  PMReal offsets[4] = {};  // top, left, bottom, right
  int32 contourType = 0;
  PMReal tolerance = 2;     // detect edges and alpha channel
  uint8_t threshold = 25;   // 0..255
  bool insideEdges = false;
  int16 alphaIndex = 0;
  int16 pathIndex = 0;
  friend bool operator==(const K2TextWrap&, const K2TextWrap&) = default;
};

class ITextWrapData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTWRAPDATA;
  virtual const K2TextWrap& Get() const = 0;
  virtual void Set(const K2TextWrap& w) = 0;
};

// Reads and changes text wraps; every change is one kSetTextWrapCmdBoss command.
// Readers answer false for an item without a text wrap. Setters return the command's
// error code (kFailure for an item without one).
class K2_API TextWrapFacade {
 public:
  static bool GetMode(const UIDRef& item, int32* mode);
  static ErrorCode SetMode(const UIDRef& item, int32 mode);
  static bool GetSide(const UIDRef& item, int32* side);
  static ErrorCode SetSide(const UIDRef& item, int32 side);
  static bool GetInvert(const UIDRef& item, bool* invert);
  static ErrorCode SetInvert(const UIDRef& item, bool invert);
  // uniform: all four offsets are equal.
  static bool GetOffsets(const UIDRef& item, PMReal* top, PMReal* left, PMReal* bottom, PMReal* right,
                         bool* uniform);
  static ErrorCode SetOffsets(const UIDRef& item, PMReal top, PMReal left, PMReal bottom, PMReal right);
  static bool GetContour(const UIDRef& item, K2TextWrap* contour);
  // The contour fields of w: type, tolerance, threshold, inside edges, indexes.
  static ErrorCode SetContour(const UIDRef& item, const K2TextWrap& w);
};
