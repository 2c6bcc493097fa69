// Colours and stroke types of a document: from values to swatches and stroke types, and
// back.
#include "oz/OzDocumentColor.h"

#include <cstdio>

#include "indesign/ICommand.h"
#include "indesign/ISwatchList.h"
#include "oz/OzDocument.h"
#include "oz/OzUtils.h"
#include "oz/tstring.h"

namespace {

// The standard colours 4 to 9, by the names of their swatches.
const char* const kStdColorNames[6] = {"C=100 M=0 Y=0 K=0",    "C=0 M=100 Y=0 K=0",  "C=0 M=0 Y=100 K=0",
                                       "C=15 M=100 Y=100 K=0", "C=75 M=5 Y=100 K=0", "C=100 M=90 Y=10 K=0"};

// A process colour without a name is named by its components, as the host names them.
PMString ProcessName(const OzColorInfo& c) {
  // A name that is already set wins; the components are formatted only when there is none.
  PMString name = OzPMString(c.GetName());
  if (!name.IsEmpty()) return name;
  // %g drops trailing zeros, so components 15, 100, 100 and 0 in format 0 give "C=15 M=100 Y=100
  // K=0", exactly the text kStdColorNames holds for that colour.
  char buf[128];
  auto v = [&](int32_t i) { return c.GetComponent(i); };
  if (c.GetColorFormat() == 0)
    std::snprintf(buf, sizeof buf, "C=%g M=%g Y=%g K=%g", v(0), v(1), v(2), v(3));
  else
    std::snprintf(buf, sizeof buf, "R=%g G=%g B=%g", v(0), v(1), v(2));
  return OzLiteral(buf);
}

}  // namespace

// The host's stroke-style names of the standard stroke types, index = OzStdStrokeType.
const char* const gStdStrokeNameMap[11] = {"Solid",     "Canned Dashed 4x4", "Canned Dashed 3x2", "DashDot",
                                           "Canned Dotted", "ThickThick",    "ThinThick",         "ThickThin",
                                           "ThinThickThin", "ThickThinThick", "Triple_Stroke"};

// Keeps a reference to the document, because the swatch is not looked up here but on the first
// GetColorID.
OzDocumentColor::OzDocumentColor(OzDocument* doc, const OzColorInfo& value) : OzColorInfo(value), mDocument(OzRef<OzDocument>::Retain(doc)) {}

OzDocumentColor::OzDocumentColor(OzDocument* doc, const unsigned char* name) : OzColorInfo(name), mDocument(OzRef<OzDocument>::Retain(doc)) {}

OzDocumentColor::OzDocumentColor(OzDocument* doc) : mDocument(OzRef<OzDocument>::Retain(doc)) {}

// The reverse of GetColorID: the swatch is given, and GetColorInfo fills in the inherited colour
// value. With a null doc no value is read.
OzDocumentColor::OzDocumentColor(OzDocument* doc, UID swatch) : mDocument(OzRef<OzDocument>::Retain(doc)), mColorID(swatch) {
  if (doc) doc->GetColorInfo(swatch, this);
}

OzDocumentColor::OzDocumentColor(const OzDocumentColor& other) = default;

OzDocumentColor& OzDocumentColor::operator=(const OzDocumentColor& other) = default;

OzDocumentColor::~OzDocumentColor() = default;

// Each Set overload drops mColorID before it changes the value. GetColorID returns a valid
// mColorID without looking at the value, so a kept one would still name the swatch of the old
// colour.
bool OzDocumentColor::Set(OzStdColorType c) {
  mColorID = kInvalidUID;
  return OzColorInfo::Set(c);
}
bool OzDocumentColor::Set(const unsigned char* name) {
  mColorID = kInvalidUID;
  return OzColorInfo::Set(name);
}
bool OzDocumentColor::Set(const tstring& name) {
  mColorID = kInvalidUID;
  return OzColorInfo::Set(name);
}
bool OzDocumentColor::Set(ColorFormat format, ColorMode mode, double c1, double c2, double c3, double c4) {
  mColorID = kInvalidUID;
  return OzColorInfo::Set(format, mode, c1, c2, c3, c4);
}
bool OzDocumentColor::Set(OzColorInfo* base, double tint) {
  mColorID = kInvalidUID;
  return OzColorInfo::Set(base, tint);
}

// Turns the value into a swatch and caches the result. This is more than a lookup: process and
// tint colours may add a swatch to the document, while named and standard ones are only searched
// for.
UID OzDocumentColor::GetColorID() {
  if (mColorID.IsValid() || !mDocument) return mColorID;
  IDataBase* db = mDocument->GetDataBase();
  UID id;
  switch (GetKind()) {
    case kNamed:
      id = SwatchUtils::FindSwatch(db, OzPMString(GetName()));
      break;
    case kStandard:
      id = mDocument->GetStdColorID(GetStdColor());
      break;
    case kProcess: {
      // The same string serves for creating the swatch and for the search after a failure, so both
      // must use this one variable.
      PMString name = ProcessName(*this);
      PMReal c[4] = {GetComponent(0), GetComponent(1), GetComponent(2), GetComponent(3)};
      id = GetColorMode() == 0 ? SwatchUtils::CreateProcessSwatch(db, name, GetColorFormat(), c)
                               : SwatchUtils::CreateSpotSwatch(db, name, GetColorFormat(), c);
      if (!id.IsValid()) {
        // A swatch of that name is there already: the colour is that swatch.
        ErrorUtils::PMClearGlobalErrorCode();
        id = SwatchUtils::FindSwatch(db, name);
      }
      break;
    }
    case kTint: {
      if (!GetBase()) break;
      // The base becomes a document colour of its own and runs through this same switch. A process
      // base therefore gets its swatch before the tint does, and a tint of a tint recurses.
      OzDocumentColor base(mDocument.get(), *GetBase());
      UID baseID = base.GetColorID();
      if (baseID.IsValid()) id = SwatchUtils::CreateTintSwatch(db, baseID, GetTint());
      // The failure is reported by the invalid UID alone; an error code left set globally would
      // make later commands fail.
      if (!id.IsValid()) ErrorUtils::PMClearGlobalErrorCode();
      break;
    }
    default:
      break;
  }
  // An invalid result is stored too, but the test at the top accepts only a valid one, so the next
  // call tries again.
  mColorID = id;
  return mColorID;
}

OzDocumentStrokeType::OzDocumentStrokeType(OzDocument* doc, const OzStrokeTypeInfo& value)
    : OzStrokeTypeInfo(value), mDocument(OzRef<OzDocument>::Retain(doc)) {}

OzDocumentStrokeType::OzDocumentStrokeType(OzDocument* doc, const OzStrokeTypeID& id)
    : mDocument(OzRef<OzDocument>::Retain(doc)), mStrokeTypeID(id) {
  if (doc) doc->GetStrokeTypeInfo(id, this);
}

OzDocumentStrokeType::OzDocumentStrokeType(const OzDocumentStrokeType& other) = default;

OzDocumentStrokeType& OzDocumentStrokeType::operator=(const OzDocumentStrokeType& other) = default;

OzDocumentStrokeType::~OzDocumentStrokeType() = default;

// Unlike GetColorID this only searches and creates nothing. Kinds other than standard and named
// return the ID unset, and an unset ID is looked up again on the next call.
OzStrokeTypeID OzDocumentStrokeType::GetStrokeTypeID() {
  if (mStrokeTypeID.IsSet() || !mDocument) return mStrokeTypeID;
  if (GetKind() == kStandard)
    mStrokeTypeID = mDocument->GetStdStrokeTypeID(GetStdStrokeType());
  else if (GetKind() == kNamed)
    mStrokeTypeID = mDocument->FindStrokeTypeID(GetName());
  return mStrokeTypeID;
}

// The first four colours have accessors of their own and do not depend on a swatch name; the other
// six are found by name.
UID OzDocument::GetStdColorID(OzStdColorType c) const {
  switch (c) {
    case kOzStdColorNone:
      return SwatchUtils::GetNoneSwatchUID(mDataBase);
    case kOzStdColorPaper:
      return SwatchUtils::GetPaperSwatchUID(mDataBase);
    case kOzStdColorBlack:
      return SwatchUtils::GetBlackSwatchUID(mDataBase);
    case kOzStdColorRegistration:
      return SwatchUtils::GetRegistrationSwatchUID(mDataBase);
    default:
      // The range test guards the subscript, which runs from 0 to 5: kOzStdColorCyan + 3 gives
      // "C=15 M=100 Y=100 K=0".
      if (c >= kOzStdColorCyan && c <= kOzStdColorBlue)
        return SwatchUtils::FindSwatch(mDataBase, OzLiteral(kStdColorNames[c - kOzStdColorCyan]));
      return kInvalidUID;
  }
}

UID OzDocument::FindColorID(const unsigned char* name) const { return name ? FindColorID(tstring(name)) : kInvalidUID; }

UID OzDocument::FindColorID(const tstring& name) const { return SwatchUtils::FindSwatch(mDataBase, name.AsPMString()); }

bool OzDocument::GetColorInfo(UID swatch, OzColorInfo* info) const {
  if (!info) return false;
  // An invalid UID is not an error here: it has a standard colour of its own, and the result is
  // that of Set.
  if (!swatch.IsValid()) return info->Set(kOzStdColorUID0);
  PMString name;
  if (!SwatchUtils::GetSwatchName(mDataBase, swatch, name)) return false;
  bool set = false;
  // The reserved swatches are told by UID, before names are compared, so their names play no part
  // in the choice.
  if (swatch == SwatchUtils::GetNoneSwatchUID(mDataBase))
    set = info->Set(kOzStdColorNone);
  else if (swatch == SwatchUtils::GetBlackSwatchUID(mDataBase))
    set = info->Set(kOzStdColorBlack);
  else if (swatch == SwatchUtils::GetPaperSwatchUID(mDataBase))
    set = info->Set(kOzStdColorPaper);
  else if (swatch == SwatchUtils::GetRegistrationSwatchUID(mDataBase))
    set = info->Set(kOzStdColorRegistration);
  else if (name.IsEmpty())
    return false;
  else {
    // The inverse of the lookup in GetStdColorID: index 2 becomes kOzStdColorCyan + 2. Both use
    // the one table, so its order must follow the enum.
    for (int32_t i = 0; i < 6 && !set; i++)
      if (name == OzLiteral(kStdColorNames[i])) set = info->Set(OzStdColorType(kOzStdColorCyan + i));
    if (!set) set = info->Set(name);
  }
  // Comes after Set so that the info ends up with the swatch's own name, for standard colours as
  // well.
  if (set) info->SetName(name);
  return set;
}

// The bounds are those of gStdStrokeNameMap, whose last index is 10; any other value gives an
// unset ID.
OzStrokeTypeID OzDocument::GetStdStrokeTypeID(OzStdStrokeType t) const {
  if (t < 0 || t > 10) return OzStrokeTypeID();
  return FindStrokeTypeID(tstring(PMString(gStdStrokeNameMap[t])));
}

OzStrokeTypeID OzDocument::FindStrokeTypeID(const tstring& name) const {
  ClassID cls;
  UID style;
  if (!StrokeUtils::FindStrokeStyle(mDataBase, name.AsPMString(), &cls, &style)) return OzStrokeTypeID();
  return OzStrokeTypeID{cls.Get(), style.Get()};
}

OzStrokeTypeID OzDocument::FindStrokeTypeID(const UniChar* name) const {
  return name ? FindStrokeTypeID(tstring(name)) : OzStrokeTypeID();
}

bool OzDocument::GetStrokeTypeInfo(const OzStrokeTypeID& id, OzStrokeTypeInfo* info) const {
  PMString name;
  if (!info || !StrokeUtils::GetStrokeStyleName(mDataBase, ClassID(id.classID), UID(id.uid), name)) return false;
  // Names are compared before Translate, because the table holds the host's untranslated names. A
  // match that Set refuses does not end the search, and the style may still end up as a named one.
  for (int32_t k = 0; k < 11; k++)
    if (name.IsEqual(PMString(gStdStrokeNameMap[k])) && info->Set(OzStdStrokeType(k))) return true;
  name.Translate();
  return info->Set(name);
}
