// Colour, stroke-type and text-wrap values.
#include "oz/OzColorInfo.h"

#include <algorithm>
#include <cstring>

#include "indesign/PMString.h"
#include "mac/UnicodeUtilities.h"
#include "oz/tstring.h"

namespace {

// Counts units up to the first zero but never beyond cap, so a name that fills its array without a
// terminator is still read within bounds.
int32_t Units(const UniChar* s, int32_t cap) {
  int32_t n = 0;
  while (n < cap && s[n]) n++;
  return n;
}

// Names compare without regard to case, as the host compares them.
bool SameName(const UniChar* a, const UniChar* b, int32_t cap) {
  return PMString(a, Units(a, cap)).Compare(false, PMString(b, Units(b, cap))) == 0;
}

void CopyName(UniChar* dst, int32_t cap, const UniChar* units, int32_t n) {
  // The cut to cap - 1 keeps the last unit zero: an array of 32 units takes at most 31 of the
  // name.
  n = OzUniCutLength(units, n, cap - 1);
  // The whole array is cleared, so a shorter name leaves no tail of the old one. With n at 0 this
  // is the only write, which is how the setters blank a name by passing null units.
  std::memset(dst, 0, sizeof(UniChar) * size_t(cap));
  if (n > 0) std::memcpy(dst, units, sizeof(UniChar) * size_t(n));
}

tstring FromBytes(const unsigned char* name) { return name ? tstring(name) : tstring(); }

}  // namespace

OzColorInfo::OzColorInfo(const unsigned char* name) { Set(name); }

OzColorInfo::OzColorInfo(const OzColorInfo& other) { CopyFrom(other); }

OzColorInfo& OzColorInfo::operator=(const OzColorInfo& other) {
  if (this != &other) {
    // Copy first: other may be our own base.
    OzColorInfo copy(other);
    DropBase();
    CopyFrom(copy);
  }
  return *this;
}

OzColorInfo::~OzColorInfo() { release(); }

// Overwrites mBase without freeing it, so the target must hold no base: the copy constructor
// starts fresh, and assignment calls DropBase first.
void OzColorInfo::CopyFrom(const OzColorInfo& o) {
  mKind = o.mKind;
  std::memcpy(mName, o.mName, sizeof mName);
  mStdColor = o.mStdColor;
  mFormat = o.mFormat;
  mMode = o.mMode;
  std::memcpy(mComponents, o.mComponents, sizeof mComponents);
  mTint = o.mTint;
  // The base is cloned through the copy constructor, which clones its own base in turn. Each value
  // therefore owns its whole chain of tints and deletes it alone.
  mBase = o.mBase ? new OzColorInfo(*o.mBase) : nullptr;
}

void OzColorInfo::DropBase() {
  delete mBase;
  mBase = nullptr;
}

// Resets only a tint; other kinds keep their value. Testing the kind is enough to find a base to
// free, because the setters for the other kinds drop it.
void OzColorInfo::release() {
  if (mKind != kTint) return;
  DropBase();
  mKind = kNone;
}

void OzColorInfo::SetNameUnits(const UniChar* units, int32_t n) { CopyName(mName, kOzColorNameUnits, units, n); }

bool OzColorInfo::Set(OzStdColorType c) {
  // Accepts 0 to 9 and kOzStdColorUID0. The check comes before any change, so a refused value
  // leaves the old colour whole.
  if (c < 0 || (c > 9 && c != kOzStdColorUID0)) return false;
  DropBase();
  mKind = kStandard;
  mStdColor = c;
  SetNameUnits(nullptr, 0);
  return true;
}

bool OzColorInfo::Set(ColorFormat format, ColorMode mode, double c1, double c2, double c3, double c4) {
  DropBase();
  mKind = kProcess;
  mFormat = format;
  mMode = mode;
  mComponents[0] = c1;
  mComponents[1] = c2;
  mComponents[2] = c3;
  mComponents[3] = c4;
  SetNameUnits(nullptr, 0);
  return true;
}

// On success this object owns base and will delete it, so it must come from new; on false the
// caller still owns it.
bool OzColorInfo::Set(OzColorInfo* base, double tint) {
  // A tint always has a base; and a value cannot be its own base.
  if (!base || base == this) return false;
  // Passing the base already held changes only the tint. Dropping it here would delete the very
  // object that is to be kept.
  if (base != mBase) {
    DropBase();
    mBase = base;
  }
  mTint = tint;
  mKind = kTint;
  SetNameUnits(nullptr, 0);
  return true;
}

bool OzColorInfo::Set(const tstring& name) {
  DropBase();
  SetName(name);
  mKind = kNamed;
  return true;
}
bool OzColorInfo::Set(const unsigned char* name) { return Set(FromBytes(name)); }
bool OzColorInfo::Set(const PMString& name) { return Set(tstring(name)); }

// Leaves mKind alone, so a name can be attached to a colour of another kind. The standard, process
// and tint setters blank the name, so call this after them.
void OzColorInfo::SetName(const tstring& name) { SetNameUnits(name.data(), int32_t(name.length())); }
void OzColorInfo::SetName(const unsigned char* name) { SetName(FromBytes(name)); }
void OzColorInfo::SetName(const PMString& name) { SetName(tstring(name)); }

bool OzColorInfo::operator==(const OzColorInfo& o) const {
  if (mKind != o.mKind) return false;
  switch (mKind) {
    case kStandard:
      return mStdColor == o.mStdColor;
    case kNamed:
      return SameName(mName, o.mName, kOzColorNameUnits);
    case kProcess:
      // Components must match exactly, with no tolerance. The fourth counts only when mFormat is
      // 0: in format 1, (1, 0, 0, 0.5) equals (1, 0, 0, 0).
      return mFormat == o.mFormat && mMode == o.mMode && mComponents[0] == o.mComponents[0] &&
             mComponents[1] == o.mComponents[1] && mComponents[2] == o.mComponents[2] &&
             (mFormat != 0 || mComponents[3] == o.mComponents[3]);
    case kTint:
      // Compares the bases by value, down the chain, so two tints with separate but equal bases
      // are equal.
      return mBase && o.mBase && *mBase == *o.mBase && mTint == o.mTint;
    // Two colours of kind kNone end up here and compare unequal, whereas two stroke types of kind
    // kNone compare equal.
    default:
      return false;
  }
}

void OzStrokeTypeInfo::SetNameUnits(const UniChar* units, int32_t n) {
  CopyName(mName, kOzStrokeTypeNameUnits, units, n);
}

bool OzStrokeTypeInfo::Set(OzStdStrokeType t) {
  // Accepts 0 to 10, both included; anything else returns false with the old value untouched.
  if (t < 0 || t > 10) return false;
  mKind = kStandard;
  mStdType = t;
  SetNameUnits(nullptr, 0);
  return true;
}

bool OzStrokeTypeInfo::Set(const tstring& name) {
  SetName(name);
  mKind = kNamed;
  return true;
}
bool OzStrokeTypeInfo::Set(const PMString& name) { return Set(tstring(name)); }
bool OzStrokeTypeInfo::Set(const unsigned char* name) { return Set(FromBytes(name)); }
void OzStrokeTypeInfo::SetName(const tstring& name) { SetNameUnits(name.data(), int32_t(name.length())); }
void OzStrokeTypeInfo::SetName(const PMString& name) { SetName(tstring(name)); }
void OzStrokeTypeInfo::SetName(const unsigned char* name) { SetName(FromBytes(name)); }

bool OzStrokeTypeInfo::operator==(const OzStrokeTypeInfo& o) const {
  if (mKind != o.mKind) return false;
  switch (mKind) {
    case kNone:
      return true;
    case kStandard:
      return mStdType == o.mStdType;
    case kNamed:
      return SameName(mName, o.mName, kOzStrokeTypeNameUnits);
    default:
      return false;
  }
}

// Also resets the wrap side, offsets and flags, so set those after the mode, or they are lost.
void OzTextWrapInfo::SetMode(OzTextWrapMode mode) {
  mMode = mode;
  mWrapSide = 5;
  std::fill(std::begin(mOffsets), std::end(mOffsets), 0.0);
  mFlags[0] = mFlags[1] = mFlags[2] = 0;
}
