// Installed fonts: a built-in list of families, each with its faces. A face's font name
// is "Family Style" and its platform (PostScript) name "Family-Style" without spaces.
//
// A document keeps the families its text uses in its font list (IDocFontMgr of the
// document workspace): one font-family object (IFontFamily, 0x3E03) per family, named by
// its UID in the document's database, whose faces are those of the installed family of
// that name (none when it is not installed).
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"
#include <vector>

#include "indesign/PMString.h"

class IPMFont : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPMFONT;
  enum FontStatus { kFontNotInstalled = 0, kFontInstalled = 1 };
  // The technology of the font: 1 Type 1, 2 TrueType, 3 OpenType.
  enum FontType { kType1 = 1, kTrueType = 2, kOpenType = 3 };
  virtual void AppendFontName(PMString& s) const = 0;  // "Times Bold"
  virtual void AppendPostScriptName(PMString& s) const = 0;  // "Times-Bold" (the second naming form)
  virtual void AppendFamilyName(PMString& s) const = 0;
  virtual void AppendStyleName(PMString& s) const = 0;
  virtual FontStatus GetFontStatus() const = 0;
  virtual FontType GetFontType() const = 0;
  // The host's comparison: the same face of the same family.
  virtual bool IsSameFont(const IPMFont* other) const = 0;
};

class IFontFamily : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFONTFAMILY;
  enum StyleVariant : int32 { kToggleBold = 1, kToggleItalic = 2 };
  virtual void GetFamilyName(PMString& s) const = 0;
  virtual void GetDisplayFamilyName(PMString& s) const = 0;  // the second form
  virtual int32 GetNumFaces() const = 0;
  virtual void GetFaceStyleName(int32 face, PMString& s) const = 0;
  virtual void GetFaceDisplayStyleName(int32 face, PMString& s) const = 0;  // second form
  virtual IPMFont* QueryFace(int32 face) const = 0;  // counted
  // The face of that style name (without regard to case), counted; null when the family
  // has none. The further arguments are the host's (a face index hint and a size).
  virtual IPMFont* QueryFace(const PMString& style, int32 hint, PMReal size) const = 0;
  virtual IPMFont* QueryDefaultFace() const = 0;  // the regular face, else the first; counted
  // The style-variant service: the style name of the face that has the bold (or italic)
  // of `style` turned the other way and the rest alike; `style` itself when the family
  // has no such face.
  virtual PMString GetStyleVariant(const PMString& style, StyleVariant toggle) const = 0;
};

class IFontMgr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFONTMGR;
  virtual int32 GetNumFamilies() const = 0;
  virtual IFontFamily* QueryFamily(int32 n) const = 0;  // counted
  virtual IFontFamily* QueryFamily(const PMString& name) const = 0;  // without regard to case; counted
  virtual IPMFont* QueryFont(const PMString& fontName) const = 0;  // by font name; counted
  virtual IPMFont* QueryFontPlatformByName(const PMString& platformName) const = 0;
  // Whether a style name is the regular style of its family ("Regular", "Roman",
  // "Plain", "Normal", "Book", "Medium" without regard to case).
  virtual bool IsRegularStyleName(const PMString& style) const = 0;
};
K2_API IFontMgr* QueryFontMgr();  // counted

// The host's text utilities' classification of a style name (without regard to case):
// 0 regular, 1 "Bold", 2 "Italic" or "Oblique", 3 "Bold Italic" or "Bold Oblique", -1 any
// other name.
K2_API int32 ClassifyFontStyleName(const PMString& style);

// The document's font list (interface of the document workspace).
class IDocFontMgr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDOCFONTMGR;
  // The family of that name (without regard to case); with add, a missing one is added
  // (a change of the document). kInvalidUID.
  virtual UID GetFontFamilyUID(const PMString& family, bool add) = 0;
};

// Substitute control: installs one more family (after the built-in ones) with these faces.
K2_API void OzAddFontFamily(const char* family, const std::vector<const char*>& styles);
