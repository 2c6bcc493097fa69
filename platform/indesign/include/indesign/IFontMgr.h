// Installed fonts: a built-in list of families, each with its faces. A face's font name
// is "Family Style" and its platform (PostScript) name "Family-Style" without spaces.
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
  virtual void AppendFontName(PMString& s) const = 0;  // "Times Bold"
  virtual void AppendPostScriptName(PMString& s) const = 0;  // "Times-Bold"
  virtual void AppendFamilyName(PMString& s) const = 0;
  virtual void AppendStyleName(PMString& s) const = 0;
  virtual FontStatus GetFontStatus() const = 0;
};

class IFontFamily : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFONTFAMILY;
  virtual void GetFamilyName(PMString& s) const = 0;
  virtual void GetDisplayFamilyName(PMString& s) const = 0;  // the second form
  virtual int32 GetNumFaces() const = 0;
  virtual void GetFaceStyleName(int32 face, PMString& s) const = 0;
  virtual void GetFaceDisplayStyleName(int32 face, PMString& s) const = 0;  // second form
  virtual IPMFont* QueryFace(int32 face) const = 0;  // counted
};

class IFontMgr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFONTMGR;
  virtual int32 GetNumFamilies() const = 0;
  virtual IFontFamily* QueryFamily(int32 n) const = 0;  // counted
  virtual IPMFont* QueryFont(const PMString& fontName) const = 0;  // by font name; counted
  virtual IPMFont* QueryFontPlatformByName(const PMString& platformName) const = 0;
  // Whether a style name is the regular style of its family ("Regular", "Roman",
  // "Plain", "Normal", "Book", "Medium" without regard to case).
  virtual bool IsRegularStyleName(const PMString& style) const = 0;
};
K2_API IFontMgr* QueryFontMgr();  // counted

// Substitute control: installs one more family (after the built-in ones) with these faces.
K2_API void OzAddFontFamily(const char* family, const std::vector<const char*>& styles);
