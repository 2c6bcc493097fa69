// Swatches and stroke styles of a document.
//
// Every document has four special swatches (none, paper, black, registration) and the six
// standard process colours; users add process and spot colours (three or four components)
// and tints of another swatch. Stroke types are either built in (a class id with UID 0:
// solid, dashed, ... triple) or a style of the document's own (kStrokeStyleBoss).
// Swatches and styles are made and removed by commands only, so undo follows them.
//
//   command                   item list before -> after   data
//   kNewSwatchCmdBoss         the document -> the swatch  INewSwatchCmdData
//   kDeleteSwatchCmdBoss      swatches                    -
//   kNewStrokeStyleCmdBoss    the document -> the style   IStringData (the name)
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IColorData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOLORDATA;
  enum Kind : int32 {
    kNoneSwatch = 0,
    kPaperSwatch = 1,
    kBlackSwatch = 2,
    kRegistrationSwatch = 3,
    kProcessSwatch = 4,
    kSpotSwatch = 5,
    kTintSwatch = 6
  };
  struct Value {
    Kind kind = kProcessSwatch;
    PMString name;
    ColorFormat format = 0;  // 0: four components (CMYK); others three
    PMReal components[4] = {};
    UID base;  // of a tint
    PMReal tint = 1;  // 0..1
  };
  virtual const Value& Get() const = 0;
  virtual void Set(const Value& v) = 0;
  // The components a format has: 4 for format 0, 3 otherwise.
  static int32 ComponentCount(ColorFormat format) { return format == 0 ? 4 : 3; }
};

class ISwatchList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISWATCHLIST;
  virtual int32 GetSwatchCount() const = 0;
  virtual UID GetNthSwatchUID(int32 n) const = 0;
  virtual void AddSwatch(UID swatch) = 0;
  virtual void RemoveSwatch(UID swatch) = 0;
};

class INewSwatchCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWSWATCHCMDDATA;
  virtual IColorData::Value& GetValue() = 0;
};

class IStrokeStyleList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTROKESTYLELIST;
  virtual int32 GetCount() const = 0;
  virtual UID GetNthStyleUID(int32 n) const = 0;
  virtual void AddStyle(UID style) = 0;
};

class IStrokeStyleInfo : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTROKESTYLEINFO;
  virtual void GetName(PMString& name) const = 0;
  virtual void SetName(const PMString& name) = 0;
};

class K2_API SwatchUtils {
 public:
  // The special swatches; kInvalidUID for a database without a swatch list.
  static UID GetNoneSwatchUID(IDataBase* db);
  static UID GetPaperSwatchUID(IDataBase* db);
  static UID GetBlackSwatchUID(IDataBase* db);
  static UID GetRegistrationSwatchUID(IDataBase* db);
  // The swatch of that name (case counts), kInvalidUID.
  static UID FindSwatch(IDataBase* db, const PMString& name);
  // False when uid is no swatch.
  static bool GetSwatchName(IDataBase* db, UID swatch, PMString& name);
  // New swatches through kNewSwatchCmdBoss; kInvalidUID when the command failed (its
  // error stays set for the caller).
  static UID CreateProcessSwatch(IDataBase* db, const PMString& name, ColorFormat format, const PMReal* components);
  static UID CreateSpotSwatch(IDataBase* db, const PMString& name, ColorFormat format, const PMReal* components);
  static UID CreateTintSwatch(IDataBase* db, UID base, PMReal tint);
};

class K2_API StrokeUtils {
 public:
  static constexpr int32 kBuiltInCount = 11;
  // The name of a stroke type of the document: a built-in class with UID 0, or a style of
  // the document's own (its class and UID). False when it names neither.
  static bool GetStrokeStyleName(IDataBase* db, ClassID cls, UID style, PMString& name);
  // The stroke type of that name (case counts): built-ins first, then the document's own.
  static bool FindStrokeStyle(IDataBase* db, const PMString& name, ClassID* cls, UID* style);
  // A style of the document's own, through kNewStrokeStyleCmdBoss; kInvalidUID.
  static UID CreateStrokeStyle(IDataBase* db, const PMString& name);
};
