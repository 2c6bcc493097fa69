// Colours, stroke types and text wraps as values that belong to no document: a page-item
// description or a tag reader names them, and a document resolves them when they are
// applied (OzDocumentColor, OzDocumentStrokeType).
#pragma once
#include <cstdint>

#include "indesign/IDTypes.h"
#include "mac/MacTypes.h"

class PMString;
class tstring;

enum OzStdColorType : int32_t {
  kOzStdColorNone = 0,
  kOzStdColorPaper = 1,
  kOzStdColorBlack = 2,
  kOzStdColorRegistration = 3,
  kOzStdColorCyan = 4,
  kOzStdColorMagenta = 5,
  kOzStdColorYellow = 6,
  kOzStdColorRed = 7,
  kOzStdColorGreen = 8,
  kOzStdColorBlue = 9,
  kOzStdColorUID0 = 11,  // the colour of UID 0
};

// Index into the standard stroke-style names, 0 solid to 10 triple.
typedef int32_t OzStdStrokeType;

constexpr int32_t kOzColorNameUnits = 64;  // terminator included

class OzColorInfo {
 public:
  enum Kind : int32_t { kNone = 0, kStandard = 1, kNamed = 2, kProcess = 3, kTint = 4 };

  OzColorInfo() = default;
  explicit OzColorInfo(const unsigned char* name);  // named, from a length-prefixed name
  // Copies own their own copy of a tint's base colour.
  OzColorInfo(const OzColorInfo& other);
  OzColorInfo& operator=(const OzColorInfo& other);
  ~OzColorInfo();

  bool Set(OzStdColorType c);  // false for values other than 0 to 9 and 11
  bool Set(ColorFormat format, ColorMode mode, double c1, double c2, double c3, double c4);
  // A tint of base, which this value then owns; false (and no change) for a null base or
  // one that is this value itself.
  bool Set(OzColorInfo* base, double tint);
  bool Set(const unsigned char* name);
  bool Set(const PMString& name);
  bool Set(const tstring& name);
  void SetName(const unsigned char* name);
  void SetName(const PMString& name);
  void SetName(const tstring& name);
  // Deletes a tint's base (which deletes its own base in turn); the value is then none.
  void release();

  bool operator==(const OzColorInfo& other) const;
  bool operator!=(const OzColorInfo& other) const { return !(*this == other); }

  Kind GetKind() const { return mKind; }
  const UniChar* GetName() const { return mName; }  // terminated
  OzStdColorType GetStdColor() const { return mStdColor; }
  ColorFormat GetColorFormat() const { return mFormat; }
  ColorMode GetColorMode() const { return mMode; }
  double GetComponent(int32_t i) const { return i >= 0 && i < 4 ? mComponents[i] : 0; }
  const OzColorInfo* GetBase() const { return mBase; }
  double GetTint() const { return mTint; }

 private:
  void DropBase();
  void SetNameUnits(const UniChar* units, int32_t n);
  void CopyFrom(const OzColorInfo& other);

  Kind mKind = kNone;
  UniChar mName[kOzColorNameUnits] = {};
  OzStdColorType mStdColor = kOzStdColorNone;
  ColorFormat mFormat = 0;
  ColorMode mMode = 0;
  double mComponents[4] = {};
  OzColorInfo* mBase = nullptr;  // owned; set exactly when the kind is a tint
  double mTint = 0;
};

constexpr int32_t kOzStrokeTypeNameUnits = 64;

class OzStrokeTypeInfo {
 public:
  enum Kind : int32_t { kNone = 0, kStandard = 1, kNamed = 2 };

  bool Set(OzStdStrokeType t);  // false (and no change) above 10 or below 0
  bool Set(const PMString& name);
  bool Set(const unsigned char* name);
  bool Set(const tstring& name);
  void SetName(const PMString& name);
  void SetName(const unsigned char* name);
  void SetName(const tstring& name);
  bool operator==(const OzStrokeTypeInfo& other) const;
  bool operator!=(const OzStrokeTypeInfo& other) const { return !(*this == other); }

  Kind GetKind() const { return mKind; }
  const UniChar* GetName() const { return mName; }
  OzStdStrokeType GetStdStrokeType() const { return mStdType; }

 private:
  void SetNameUnits(const UniChar* units, int32_t n);
  Kind mKind = kNone;
  UniChar mName[kOzStrokeTypeNameUnits] = {};
  OzStdStrokeType mStdType = 0;
};

// 0 no wrap; the page-item layer maps 0 to 4 onto the host's wrap modes.
typedef int32_t OzTextWrapMode;

struct OzTextWrapInfo {
  OzTextWrapInfo() = default;
  // The mode, wrap side 5, offsets 0 and the first three flags off; the further reals
  // and the last two flags stay.
  void SetMode(OzTextWrapMode mode);

  OzTextWrapMode mMode = 0;
  int32_t mWrapSide = 5;
  double mOffsets[4] = {};  // left, top, right, bottom
  double mReals[3] = {};    // [1] contour tolerance x 10, [2] contour threshold 0..1
  uint8_t mFlags[5] = {};   // [0..1] contour index (16 bits), [2] invert, [3] inside edges
};
