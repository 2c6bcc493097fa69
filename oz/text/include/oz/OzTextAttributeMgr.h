// The formatting a text run carries, as the tag readers build it and the writers read it:
// a style and an override list of host attribute objects (AttributeBossList), held by an
// attribute agent (IK2AttributeAgent) and read and written with plain values by class
// through K2AttributeSetMgr. OzParagraphAttributeMgr and OzCharacterAttributeMgr add the
// style handling and the named attributes of their half; OzTextAttributeMgr pairs them.
//
// Getters fall back to the style: an attribute the overrides lack is read from the style's
// attributes (its based-on chain included). A setter that fails leaves the overrides as
// they were and sets the manager's error code (table below).
//
// The paragraph half keeps a leading and a language of its own for whole paragraphs,
// under the host's character classes (leading 0x1B1B, language 0x1B1D): absolute leading
// v as v (0 as -1, automatic), relative leading r as r + 3920 (r within -1080..1080) with a
// marker attribute of its own beside it, so that a large absolute leading stays absolute.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "indesign/IDTypes.h"
#include "indesign/ITextAttributes.h"
#include "mac/MacTypes.h"
#include "oz/OzRect.h"
#include "oz/OzRefCountedObject.h"

class OzColorInfo;
class OzDocument;
class OzDocumentColor;
class OzFont;
class OzStrokeTypeInfo;
class ITextModel;

// Host attribute classes the managers name.
constexpr ClassID kOzFaceNameAttr{0x1B02};
constexpr ClassID kOzPointSizeAttr{0x1B03};
constexpr ClassID kOzHorizontalScaleAttr{0x1B06};
constexpr ClassID kOzKerningMethodAttr{0x1B07};
constexpr ClassID kOzPageNumberPositionAttr{0x1B09};  // character: previous, current, next page
constexpr ClassID kOzTrackingAttr{0x1B0B};
constexpr ClassID kOzKerningAttr{0x1B13};
constexpr ClassID kOzVerticalScaleAttr{0x1B15};
constexpr ClassID kOzLeadingAttr{0x1B1B};   // kept in the paragraph half
constexpr ClassID kOzLanguageAttr{0x1B1D};  // kept in the paragraph half
constexpr ClassID kOzNoBreakAttr{0x1B24};   // character: no break
constexpr ClassID kOzTabsAttr{0x1B29};
constexpr ClassID kOzUnderlineAttr{0x1B2A};
constexpr ClassID kOzFontFamilyAttr{0x1B2B};
constexpr ClassID kOzCapitalsAttr{0x1B31};
constexpr ClassID kOzPositionAttr{0x1B3C};
constexpr ClassID kOzStrikethruAttr{0x1B3D};
constexpr ClassID kOzGotoNextXAttr{0x1B6A};  // character: next column / frame break
constexpr ClassID kOzAlignmentAttr{0x1B7E};
constexpr ClassID kOzGridAlignmentAttr{0x4266};
constexpr ClassID kOzHyphenationAttr = kTextAttrHyphenationBoss;
constexpr ClassID kOzComposerAttr = kTextAttrComposerBoss;
constexpr ClassID kOzRelativeLeadingAttr = kTextAttrRelativeLeadingBoss;  // the kept leading is relative

// The automatic-kerning marker of the kerning attribute.
constexpr double kOzAutoKerning = kTextAttrAutoPairKern;
// Relative leading as kept: the amount plus this, the amount within +-kOzRelativeLeadingMax.
constexpr double kOzRelativeLeadingBase = 3920;
constexpr double kOzRelativeLeadingMax = 1080;

enum OzPagePositionType : int32_t { kOzPageCurrent = 0, kOzPagePrevious = 1, kOzPageNext = 2 };
// 0 none, 1 next column, 2 next frame of the text (host values), 3 next frame.
typedef int32_t OzBreakModeType;
enum OzTypographersQuoteStyle : int32_t { kOzSingleQuote = 0, kOzDoubleQuote = 1 };
enum OzTypographersQuotePosition : int32_t { kOzOpeningQuote = 0, kOzClosingQuote = 1 };
enum OzScalingDirection : int32_t { kOzHorizontalScaling = 0, kOzVerticalScaling = 1 };
typedef int32_t OzTextPositionType;    // 0 normal, 1 superscript, 2 subscript, 3 superior (written as 1)
typedef int32_t OzCapitalModeType;     // 0 normal, 1 small caps, 2 all caps
typedef int32_t OzUnderlineModeType;   // 0 off, 1 on, 2 word underline (written as on)
typedef int32_t OzTextAlignmentType;   // 0 left, 1 centre, 2 right, 3 justified, 4 forced justified
typedef int32_t OzRuleWidthModeType;   // 0 text width, 1 column width
typedef int32_t OzGridAlignmentType;   // 0 none, 1 baseline
typedef int32_t OzTabAlignmentType;    // 0 left, 1 centre, 2 right, 3 on a character, 4 on '.', 5 on ','
// A face element is its bit number in the face flags (bold 0, italic 1, underline 2,
// superscript 5, subscript 6, superior 7, strikethrough 8, all caps 9, small caps 10,
// word underline 11).
typedef int32_t OzTypeFaceElement;
constexpr uint32_t kOzFaceFlagsValid = 0x80000000u;

// A tab stop and a tab stop table over the host's.
class OzTabStop : public TabStop {
 public:
  void SetAlignment(OzTabAlignmentType a);
  OzTabAlignmentType GetAlignment() const;
  // A space alone (c2 0 or a space too) means no leader.
  void SetLeader(uint32_t c1, uint32_t c2);
};
class OzTabStopTable : public TabStopTable {
 public:
  bool operator==(const OzTabStopTable& other) const;  // positions and intervals within 1e-8
};

// A style UID and an override list.
class IK2AttributeAgent {
 public:
  virtual ~IK2AttributeAgent() = default;
  virtual void SetStyleID(const UID& style) = 0;
  virtual UID GetStyleID() const = 0;
  virtual const AttributeBossList* GrabOverrideList() const = 0;
  virtual AttributeBossList* GrabMutableOverrideList() = 0;

  void SetOverrideList(const AttributeBossList* list);  // the own list emptied, then a copy of list
  void Set(const UID& style, const AttributeBossList* list);
  void Set(const IK2AttributeAgent& other);
  void ClearAll();
  // Puts the attribute into the list (replacing its class) and releases one reference on
  // it: the caller hands its reference over.
  void Apply(IPMUnknown* attribute, const ClassID& cls);
  void Clear(const ClassID& cls);
  bool IsEqual(const OzDocument* doc, const IK2AttributeAgent& other) const;
};

class K2AttributeSet : public IK2AttributeAgent {
 public:
  K2AttributeSet() = default;
  explicit K2AttributeSet(const IK2AttributeAgent& other) { Set(other); }
  K2AttributeSet(const UID& style, const AttributeBossList* list) { Set(style, list); }
  K2AttributeSet(const K2AttributeSet& other) : IK2AttributeAgent() { Set(other); }
  K2AttributeSet& operator=(const K2AttributeSet& other) {
    if (this != &other) Set(other);
    return *this;
  }
  K2AttributeSet Duplicate() const { return *this; }

  void SetStyleID(const UID& style) override { mStyle = style; }
  UID GetStyleID() const override { return mStyle; }
  const AttributeBossList* GrabOverrideList() const override { return &mList; }
  AttributeBossList* GrabMutableOverrideList() override { return &mList; }

 private:
  UID mStyle = kInvalidUID;
  AttributeBossList mList;
};

// While a read scope lives (scopes nest), the formatting managers keep what they read of the
// document: each style's attributes (its based-on chain merged) and each face's font, base font
// and face flags. A writer's walk over a long story then reads each once, not once a run. For
// walks that read: a command processed through OzProcessCommand meanwhile makes them read again.
class OzReadScope {
 public:
  OzReadScope();
  ~OzReadScope();
  OzReadScope(const OzReadScope&) = delete;
  OzReadScope& operator=(const OzReadScope&) = delete;
};

class OzBaseAttributeMgr {
 public:
  virtual ~OzBaseAttributeMgr() = default;
  uint32_t GetErrorCode() const { return mError; }
  void ClearError() { mError = 0; }

 protected:
  // 0 none, 1 no attribute object, 2 out of range, 3 no such service provider, 6 no such
  // language, 7 no such composer, 8 no swatch for the colour, 9 no such kerning method,
  // 11 value missing or empty, 12 no stroke type.
  uint32_t mError = 0;
};

class K2AttributeSetMgr : public OzBaseAttributeMgr {
 public:
  explicit K2AttributeSetMgr(OzDocument* doc);
  K2AttributeSetMgr(OzDocument* doc, IK2AttributeAgent* agent);  // not owned
  K2AttributeSetMgr(const K2AttributeSetMgr&) = delete;
  // Style and overrides of the other (the agents stay).
  K2AttributeSetMgr& operator=(const K2AttributeSetMgr& other) {
    if (this != &other) SetAttributes(other);
    return *this;
  }
  ~K2AttributeSetMgr() override;

  void SetAgent(IK2AttributeAgent* agent);  // not owned
  const IK2AttributeAgent& GetAgent() const { return *mAgent; }
  IK2AttributeAgent* GetMutableAgent() { return mAgent; }
  OzDocument* GetDocument() const { return mDocument.get(); }

  // Style and overrides.
  UID GetStyleID() const { return mAgent->GetStyleID(); }
  bool IsValidStyle() const { return GetStyleID() != kInvalidUID; }
  void SetStyleID(const UID& style);
  void SetAttributes(const UID& style, const AttributeBossList* list);
  void SetAttributes(const IK2AttributeAgent& agent) { SetAttributes(agent.GetStyleID(), agent.GrabOverrideList()); }
  void SetAttributes(const K2AttributeSetMgr& other) { SetAttributes(other.GetAgent()); }
  void ResetAttributes();
  void ClearRootFont();
  void Apply(IPMUnknown* attribute, const ClassID& cls);  // hands the reference over
  void Clear(const ClassID& cls);
  // The attribute of that class, from the overrides, else from the style; counted; null.
  IPMUnknown* QueryByClassID(const ClassID& cls, const PMIID& iid) const;
  bool IsOverrideListEqual(const AttributeBossList& list) const;
  // Whether this and other read the same value of each of these classes, whatever parent
  // either is given: the same document and style, and neither overrides one of them.
  bool ReadsAlike(const K2AttributeSetMgr& other, std::initializer_list<ClassID> classes) const;
  // The same for what GetFaceFlags and QueryRootFont read (neither holding flags or a root
  // font already: those are not read again); the face flags also with equal agents.
  bool FaceFlagsReadAlike(const K2AttributeSetMgr& other) const;
  bool RootFontsReadAlike(const K2AttributeSetMgr& other) const;
  void CopyAllAttributes(K2AttributeSet* target) const;
  void CopyStyleAttributes(IK2AttributeAgent* target) const;
  bool SetNoneStyleID(const UID& none);
  bool IsNoneStyle() const;
  void GetStylePath(unsigned short* buffer, uint32_t capacity) const;
  UIDRef GetDocWorkSpaceUIDRef() const;
  bool apply_StyleByID(const PMIID& iid, const UID& style);

  // Typed access by class. Setters: true on success; errors as above.
  bool apply_Boolean(const ClassID& cls, bool v);
  bool get_Boolean(const ClassID& cls, bool* v) const;
  bool apply_Int16(const ClassID& cls, int32_t v);
  bool get_Int16(const ClassID& cls, int32_t* v) const;
  bool apply_Int32(const ClassID& cls, int32_t v);
  bool get_Int32(const ClassID& cls, int32_t* v) const;
  bool apply_RealNumber(const ClassID& cls, double v);
  bool get_RealNumber(const ClassID& cls, double* v) const;
  bool apply_Percent(const ClassID& cls, double fraction);
  bool get_Percent(const ClassID& cls, double* fraction) const;
  bool apply_Point(const ClassID& cls, const OzPoint& v);
  bool get_Point(const ClassID& cls, OzPoint* v) const;
  bool apply_ClassID(const ClassID& cls, const ClassID& v);
  bool get_ClassID(const ClassID& cls, ClassID* v) const;
  bool apply_UID(const ClassID& cls, const UID& v);
  bool get_UID(const ClassID& cls, UID* v) const;
  bool apply_BreakMode(const ClassID& cls, OzBreakModeType v);
  bool get_BreakMode(const ClassID& cls, OzBreakModeType* v) const;
  // A swatch UID attribute from a colour of this document (null: error 11; no swatch:
  // error 8); read back as the swatch's name, at most 255 bytes, or as a colour value.
  bool apply_Swatch(const ClassID& cls, OzDocumentColor* color);
  bool get_Swatch(const ClassID& cls, OzDocumentColor* color) const;
  bool apply_ColorInfo(const ClassID& cls, const OzColorInfo* color);
  bool get_ColorInfo(const ClassID& cls, OzColorInfo* color) const;
  bool apply_service(const ClassID& cls, const ServiceID& service, const unsigned short* name);
  // The provider's translated name, at most 63 units and a terminator.
  bool get_service(const ClassID& cls, const ServiceID& service, unsigned short* name) const;
  bool get_FaceName(const ClassID& cls, unsigned char* name) const;      // 256 bytes
  bool get_FontName(const ClassID& cls, unsigned char* name) const;      // 256 bytes
  bool get_LanguageName(const ClassID& cls, unsigned char* name) const;  // 256 bytes
  bool GetTextTracking(double* v) const;  // 1/200 em
  bool GetTextKerning(double* v) const;   // 1/200 em; -10000 automatic
  bool GetTextScaling(OzScalingDirection* d, double* v) const;
  ClassID FindServiceProvider(const ServiceID& service, const PMString& name) const;
#if OZ_SIGILO_BUILD
  // A kerning method's name through the host's attribute service, at most 63 units.
  bool get_KerningMethod(const ClassID& cls, unsigned short* name) const;
#endif

  // Face flags and the root font.
  void SetRootFont(const OzFont* font);
  OzFont* QueryFont(const K2AttributeSetMgr* parent) const;      // counted; null
  OzFont* QueryRootFont(const K2AttributeSetMgr* parent) const;  // counted; null
  uint32_t GetFaceFlags(const K2AttributeSetMgr* parent) const;
  uint32_t GetFaceFlagsFromStyle(const K2AttributeSetMgr* parent) const;
  void SetFaceFlags(uint32_t flags) { mFaceFlags = flags | kOzFaceFlagsValid; }
  bool ApplyRootFontStyle(const K2AttributeSetMgr* parent, bool keepWhenMissing);

 protected:
  // A new attribute object of class cls through interface I (counted), error 1 when none.
  template <class I>
  I* NewAttribute(const ClassID& cls);
  template <class I, class T>
  bool ApplyValue(const ClassID& cls, const T& v);
  template <class I, class T>
  bool GetValue(const ClassID& cls, T* v) const;
  template <class I>
  bool ApplyRanged(const ClassID& cls, typename I::ValueType v, double tolerance);

  mutable OzRef<OzFont> mRootFont;
  mutable uint32_t mFaceFlags = 0;
  // The style's attributes a read scope keeps, as last looked up (the scope's map is not
  // searched again while the style and the scope's contents stay).
  const AttributeBossList* KeptStyleList() const;
  mutable const AttributeBossList* mKeptStyle = nullptr;
  mutable UID mKeptStyleID = kInvalidUID;
  mutable uint64_t mKeptGeneration = 0;
  OzRef<OzDocument> mDocument;
  std::unique_ptr<K2AttributeSet> mOwnAgent;  // the set made for want of an agent, until one is given
  IK2AttributeAgent* mAgent;                  // the one in use
};

class OzParagraphAttributeMgr;

class OzCharacterAttributeMgr : public K2AttributeSetMgr {
 public:
  using K2AttributeSetMgr::K2AttributeSetMgr;
  // A character attribute set by value.
  class OzCAttributeSet : public K2AttributeSet {
   public:
    OzCAttributeSet() = default;
    explicit OzCAttributeSet(const IK2AttributeAgent& a) : K2AttributeSet(a) {}
  };

  // Styles.
  UID FindStyleID(const unsigned short* name) const;
  bool CanResolveStyle(const unsigned short* name) const { return FindStyleID(name) != kInvalidUID; }
  UID GetNoneStyleID() const;
  UID GetNormalStyleID() const;
  bool SetStyleID(const UID& style) { return apply_StyleByID(IID_ICHARSTYLEGROUPMANAGER, style); }
  bool SetStyle(const unsigned short* name) { return SetStyleID(FindStyleID(name)); }
  bool SetNormalStyle() { return SetStyleID(GetNormalStyleID()); }
  bool SetNoneStyle() { return SetNoneStyleID(GetNoneStyleID()); }
  bool IsNoneStyle() const { return GetStyleID() == GetNoneStyleID(); }

  // Named attributes.
  bool GetNoBreak(bool* v) const { return get_Boolean(kOzNoBreakAttr, v); }
  bool SetNoBreak(bool v) { return apply_Boolean(kOzNoBreakAttr, v); }
  void ClearNoBreak() { Clear(kOzNoBreakAttr); }
  bool apply_PositionIndicator(const ClassID& cls, OzPagePositionType v);
  bool get_PositionIndicator(const ClassID& cls, OzPagePositionType* v) const;
  bool GetPageNumberPosition(OzPagePositionType* v) const { return get_PositionIndicator(kOzPageNumberPositionAttr, v); }
  bool SetPageNumberPosition(OzPagePositionType v) { return apply_PositionIndicator(kOzPageNumberPositionAttr, v); }
  void ClearPageNumberPosition() { Clear(kOzPageNumberPositionAttr); }
  bool GetGotoNextX(OzBreakModeType* v) const { return get_BreakMode(kOzGotoNextXAttr, v); }
  bool SetGotoNextX(OzBreakModeType v) { return apply_BreakMode(kOzGotoNextXAttr, v); }
  void ClearGotoNextX() { Clear(kOzGotoNextXAttr); }
  bool apply_PositionMode(const ClassID& cls, OzTextPositionType v);
  bool SetPosition(OzTextPositionType v) { return apply_PositionMode(kOzPositionAttr, v); }
  bool get_PositionMode(const ClassID& cls, OzTextPositionType* v) const;
  bool apply_CapitalMode(const ClassID& cls, OzCapitalModeType v);
  bool SetCapitalStyle(OzCapitalModeType v) { return apply_CapitalMode(kOzCapitalsAttr, v); }
  bool get_CapitalMode(const ClassID& cls, OzCapitalModeType* v) const;
  bool apply_UnderlineMode(const ClassID& cls, OzUnderlineModeType v);
  bool SetUnderlineMode(OzUnderlineModeType v) { return apply_UnderlineMode(kOzUnderlineAttr, v); }
  bool get_UnderlineMode(const ClassID& cls, OzUnderlineModeType* v) const;
  bool SetStrikethru(bool v) { return apply_Boolean(kOzStrikethruAttr, v); }
  bool SetLeading(double v) { return apply_RealNumber(kOzLeadingAttr, v); }
  bool SetTracking(double v) { return apply_RealNumber(kOzTrackingAttr, v); }
  bool SetKerning(double v) { return apply_KerningValue(kOzKerningAttr, v); }
  bool apply_KerningValue(const ClassID& cls, double v);
  bool SetAutoKerningMethod(const unsigned short* name) { return apply_KerningMethod(kOzKerningMethodAttr, name); }
  bool apply_KerningMethod(const ClassID& cls, const unsigned short* name);
  bool apply_FaceName(const ClassID& cls, const unsigned char* name);
  bool apply_FontName(const ClassID& cls, const unsigned char* family);
  bool apply_LanguageName(const ClassID& cls, const unsigned char* name);

  // Tag-language units.
  bool SetTextTracking(double v) { return SetTracking(v / 200); }
  bool SetTextKerning(double v);
  bool SetTextKerning(const unsigned short* method);
  bool SetTextScaling(OzScalingDirection d, double v);
  void ClearTracking() { Clear(kOzTrackingAttr); }
  void ClearKerning() { Clear(kOzKerningAttr); }
  void ClearAutoKerningMethod() { Clear(kOzKerningMethodAttr); }
  void ClearUnderlineMode() { Clear(kOzUnderlineAttr); }
  void ClearStrikethru() { Clear(kOzStrikethruAttr); }
  void ClearCapitalStyle() { Clear(kOzCapitalsAttr); }
  void ClearPosition() { Clear(kOzPositionAttr); }

  void SetCAttributes(const OzParagraphAttributeMgr& para);

  // Face flags (with the paragraph half as parent).
  bool ApplyFaceFlagChanges(uint32_t wanted, uint32_t current, const OzParagraphAttributeMgr* para);
  bool SetFaceFlags(uint32_t flags, const OzParagraphAttributeMgr* para);
  bool SetFace(OzTypeFaceElement e, const OzParagraphAttributeMgr* para);
  bool ToggleFace(OzTypeFaceElement e, const OzParagraphAttributeMgr* para);
  bool ResetFaceFlags(const OzParagraphAttributeMgr* para);
  bool SetFont(const OzFont* font, const OzParagraphAttributeMgr* para);
  bool SetFontID(const UID& family, const OzParagraphAttributeMgr* para);

#if OZ_SIGILO_BUILD
  // The tagged-text build's accessors: each names one host attribute and forwards to the
  // typed get, apply or clear above. Tints are fractions (1 = 100%).
  bool GetTextColor(OzColorInfo* v) const { return get_ColorInfo(kTextAttrColorBoss, v); }
  bool SetTextColor(const OzColorInfo* v) { return apply_ColorInfo(kTextAttrColorBoss, v); }
  void ClearTextColor() { Clear(kTextAttrColorBoss); }
  bool GetTextShade(double* v) const { return get_Percent(kTextAttrTintBoss, v); }
  bool SetTextShade(double v) { return apply_Percent(kTextAttrTintBoss, v); }
  void ClearTextShade() { Clear(kTextAttrTintBoss); }
  bool GetBaselineShift(double* v) const { return get_RealNumber(kTextAttrBaselineShiftBoss, v); }
  bool SetBaselineShift(double v) { return apply_RealNumber(kTextAttrBaselineShiftBoss, v); }
  void ClearBaselineShift() { Clear(kTextAttrBaselineShiftBoss); }
  bool GetTypeSize(double* v) const { return get_RealNumber(kOzPointSizeAttr, v); }
  bool SetTypeSize(double v) { return apply_RealNumber(kOzPointSizeAttr, v); }
  void ClearTypeSize() { Clear(kOzPointSizeAttr); }
  bool GetAutoKerningMethod(unsigned short* name) const { return get_KerningMethod(kOzKerningMethodAttr, name); }
  // Kerning value and method together; both scalings together (the size stays).
  void ClearTextKerning() {
    Clear(kOzKerningAttr);
    Clear(kOzKerningMethodAttr);
  }
  void ClearTextScaling() {
    Clear(kOzHorizontalScaleAttr);
    Clear(kOzVerticalScaleAttr);
  }
  bool IsNormalStyle() const { return GetStyleID() == GetNormalStyleID(); }
  void CopyCAttributes(OzCAttributeSet* target) const;
#endif
};

class OzParagraphAttributeMgr : public K2AttributeSetMgr {
 public:
  using K2AttributeSetMgr::K2AttributeSetMgr;

  // Styles.
  UID FindStyleID(const unsigned short* name) const;
  bool CanResolveStyle(const unsigned short* name) const { return FindStyleID(name) != kInvalidUID; }
  UID GetNoneStyleID() const;
  UID GetNormalStyleID() const;  // "Normal", else "NormalParagraphStyle"
  bool SetStyleID(const UID& style) { return apply_StyleByID(IID_IPARASTYLEGROUPMANAGER, style); }
  bool SetStyle(const unsigned short* name) { return SetStyleID(FindStyleID(name)); }
  bool SetNormalStyle() { return SetStyleID(GetNormalStyleID()); }
  bool SetNoneStyle() { return SetNoneStyleID(GetNoneStyleID()); }
  bool IsNoneStyle() const { return GetStyleID() == GetNoneStyleID(); }
  UID GetCharacterStyleID() const;  // a read scope keeps it for each style
  bool GetTypeSize(double* v) const { return get_RealNumber(kOzPointSizeAttr, v); }

  // Named attributes.
  bool apply_Align(const ClassID& cls, OzTextAlignmentType v);
  bool get_Align(const ClassID& cls, OzTextAlignmentType* v) const;
  bool apply_Tabs(const ClassID& cls, const OzTabStopTable* tabs);
  bool get_Tabs(const ClassID& cls, OzTabStopTable* tabs) const;
  bool apply_HyphenMode(const ClassID& cls, bool on);
  bool get_HyphenMode(const ClassID& cls, bool* on) const;
  bool apply_ParaRuleMode(const ClassID& cls, OzRuleWidthModeType v);
  bool get_ParaRuleMode(const ClassID& cls, OzRuleWidthModeType* v) const;
  bool apply_GridAlignment(const ClassID& cls, OzGridAlignmentType v);
  bool get_GridAlignment(const ClassID& cls, OzGridAlignmentType* v) const;
  // A stroke type of the document (null: error 11; none of that value: error 12).
  bool apply_StrokeType(const ClassID& cls, const OzStrokeTypeInfo* type);
  bool get_StrokeType(const ClassID& cls, OzStrokeTypeInfo* type) const;
  bool apply_ComposerName(const ClassID& cls, const unsigned short* name);

  void CopyCAttributes(OzCharacterAttributeMgr::OzCAttributeSet* target) const;

#if OZ_SIGILO_BUILD
  // The tagged-text build's accessors (see the character half's).
  void CopyCAttributes(OzCharacterAttributeMgr& target) const;
  bool IsNormalStyle() const { return GetStyleID() == GetNormalStyleID(); }
#define OZ_PARA_REAL(Name, cls)                                        \
  bool Get##Name(double* v) const { return get_RealNumber(cls, v); } \
  bool Set##Name(double v) { return apply_RealNumber(cls, v); }      \
  void Clear##Name() { Clear(cls); }
#define OZ_PARA_INT16(Name, cls)                                        \
  bool Get##Name(long* v) const {                                       \
    int32_t n;                                                          \
    if (!get_Int16(cls, &n)) return false;                              \
    if (v) *v = n;                                                      \
    return true;                                                        \
  }                                                                     \
  bool Set##Name(long v) { return apply_Int16(cls, int32_t(v)); }     \
  void Clear##Name() { Clear(cls); }
#define OZ_PARA_BOOL(Name, cls)                                        \
  bool Get##Name(bool* v) const { return get_Boolean(cls, v); }      \
  bool Set##Name(bool v) { return apply_Boolean(cls, v); }           \
  void Clear##Name() { Clear(cls); }
  OZ_PARA_REAL(LeftIndent, kTextAttrIndentLeftBoss)
  OZ_PARA_REAL(RightIndent, kTextAttrIndentRightBoss)
  OZ_PARA_REAL(FirstLineIndent, kTextAttrIndentFirstBoss)
  OZ_PARA_REAL(SpaceBefore, kTextAttrSpaceBeforeBoss)
  OZ_PARA_REAL(SpaceAfter, kTextAttrSpaceAfterBoss)
  OZ_PARA_INT16(DropCapCharacters, kTextAttrDropCapCharsBoss)
  OZ_PARA_INT16(DropCapLines, kTextAttrDropCapLinesBoss)
  OZ_PARA_INT16(KeepFirstNLines, kTextAttrKeepFirstLinesBoss)
  OZ_PARA_INT16(KeepLastNLines, kTextAttrKeepLastLinesBoss)
  OZ_PARA_BOOL(KeepAllLinesTogether, kTextAttrKeepTogetherBoss)
  OZ_PARA_BOOL(KeepLinesTogether, kTextAttrKeepLinesBoss)
  OZ_PARA_BOOL(RuleAboveOn, kTextAttrRuleAboveOnBoss)
  OZ_PARA_BOOL(RuleBelowOn, kTextAttrRuleBelowOnBoss)
  OZ_PARA_REAL(RuleAboveWeight, kTextAttrRuleAboveWeightBoss)
  OZ_PARA_REAL(RuleBelowWeight, kTextAttrRuleBelowWeightBoss)
  OZ_PARA_REAL(RuleAboveOffset, kTextAttrRuleAboveOffsetBoss)
  OZ_PARA_REAL(RuleBelowOffset, kTextAttrRuleBelowOffsetBoss)
  OZ_PARA_REAL(RuleAboveLeftIndent, kTextAttrRuleAboveIndentLBoss)
  OZ_PARA_REAL(RuleBelowLeftIndent, kTextAttrRuleBelowIndentLBoss)
  OZ_PARA_REAL(RuleAboveRightIndent, kTextAttrRuleAboveIndentRBoss)
  OZ_PARA_REAL(RuleBelowRightIndent, kTextAttrRuleBelowIndentRBoss)
#undef OZ_PARA_REAL
#undef OZ_PARA_INT16
#undef OZ_PARA_BOOL
  bool GetKeepWithNext(long* v) const {
    int32_t n;
    if (!get_Int32(kTextAttrKeepWithNextBoss, &n)) return false;
    if (v) *v = n;
    return true;
  }
  bool SetKeepWithNext(long v) { return apply_Int32(kTextAttrKeepWithNextBoss, int32_t(v)); }
  bool GetTabStopTable(OzTabStopTable* v) const { return get_Tabs(kOzTabsAttr, v); }
  bool SetTabStopTable(const OzTabStopTable* v) { return apply_Tabs(kOzTabsAttr, v); }
  void ClearTabStopTable() { Clear(kOzTabsAttr); }
  bool GetGridAlignment(OzGridAlignmentType* v) const { return get_GridAlignment(kOzGridAlignmentAttr, v); }
  bool SetGridAlignment(OzGridAlignmentType v) { return apply_GridAlignment(kOzGridAlignmentAttr, v); }
  void ClearGridAlignment() { Clear(kOzGridAlignmentAttr); }
  bool GetAlignment(OzTextAlignmentType* v) const { return get_Align(kOzAlignmentAttr, v); }
  bool SetAlignment(OzTextAlignmentType v) { return apply_Align(kOzAlignmentAttr, v); }
  bool GetRuleAboveColor(OzColorInfo* v) const { return get_ColorInfo(kTextAttrRuleAboveColorBoss, v); }
  bool SetRuleAboveColor(const OzColorInfo* v) { return apply_ColorInfo(kTextAttrRuleAboveColorBoss, v); }
  void ClearRuleAboveColor() { Clear(kTextAttrRuleAboveColorBoss); }
  bool GetRuleBelowColor(OzColorInfo* v) const { return get_ColorInfo(kTextAttrRuleBelowColorBoss, v); }
  bool SetRuleBelowColor(const OzColorInfo* v) { return apply_ColorInfo(kTextAttrRuleBelowColorBoss, v); }
  void ClearRuleBelowColor() { Clear(kTextAttrRuleBelowColorBoss); }
  bool GetRuleAboveTint(double* v) const { return get_Percent(kTextAttrRuleAboveTintBoss, v); }
  bool SetRuleAboveTint(double v) { return apply_Percent(kTextAttrRuleAboveTintBoss, v); }
  void ClearRuleAboveTint() { Clear(kTextAttrRuleAboveTintBoss); }
  bool GetRuleBelowTint(double* v) const { return get_Percent(kTextAttrRuleBelowTintBoss, v); }
  bool SetRuleBelowTint(double v) { return apply_Percent(kTextAttrRuleBelowTintBoss, v); }
  void ClearRuleBelowTint() { Clear(kTextAttrRuleBelowTintBoss); }
  // The tag language's width mode: 1 from the text, 0 from the column.
  bool GetRuleAboveMode(OzRuleWidthModeType* v) const { return GetRuleMode(kTextAttrRuleAboveModeBoss, v); }
  bool SetRuleAboveMode(OzRuleWidthModeType v) { return apply_ParaRuleMode(kTextAttrRuleAboveModeBoss, v == 1 ? 0 : 1); }
  void ClearRuleAboveMode() { Clear(kTextAttrRuleAboveModeBoss); }
  bool GetRuleBelowMode(OzRuleWidthModeType* v) const { return GetRuleMode(kTextAttrRuleBelowModeBoss, v); }
  bool SetRuleBelowMode(OzRuleWidthModeType v) { return apply_ParaRuleMode(kTextAttrRuleBelowModeBoss, v == 1 ? 0 : 1); }
  void ClearRuleBelowMode() { Clear(kTextAttrRuleBelowModeBoss); }
  bool GetRuleAboveStrokeType(OzStrokeTypeInfo* v) const { return get_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, v); }
  bool SetRuleAboveStrokeType(const OzStrokeTypeInfo* v) { return apply_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, v); }
  void ClearRuleAboveStrokeType() { Clear(kTextAttrRuleAboveStrokeTypeBoss); }
  bool GetRuleBelowStrokeType(OzStrokeTypeInfo* v) const { return get_StrokeType(kTextAttrRuleBelowStrokeTypeBoss, v); }
  bool SetRuleBelowStrokeType(const OzStrokeTypeInfo* v) { return apply_StrokeType(kTextAttrRuleBelowStrokeTypeBoss, v); }
  void ClearRuleBelowStrokeType() { Clear(kTextAttrRuleBelowStrokeTypeBoss); }
  // Character attributes read from the paragraph's style.
  bool GetNoBreak(bool* v) const { return get_Boolean(kOzNoBreakAttr, v); }
  bool GetTextColor(OzColorInfo* v) const { return get_ColorInfo(kTextAttrColorBoss, v); }
  bool GetTextShade(double* v) const { return get_Percent(kTextAttrTintBoss, v); }
  bool GetBaselineShift(double* v) const { return get_RealNumber(kTextAttrBaselineShiftBoss, v); }
  bool GetAutoKerningMethod(unsigned short* name) const { return get_KerningMethod(kOzKerningMethodAttr, name); }

 private:
  bool GetRuleMode(const ClassID& cls, OzRuleWidthModeType* v) const {
    OzRuleWidthModeType m;
    if (!get_ParaRuleMode(cls, &m)) return false;
    if (v) *v = m == 0 ? 1 : 0;
    return true;
  }

 public:
#endif

  // Leading and language kept for whole paragraphs.
  bool SetParagraphLeading(double value, bool relative);
  bool GetParagraphLeading(double* value, bool* relative) const;
  bool IsParagraphLeadingHacked() const;
  bool IsParagraphLanguageIDHacked() const;
  void ClearParagraphLeading();
  void ClearParagraphLanguageID() { Clear(kOzLanguageAttr); }
  bool SetParagraphLanguageID(UID language);
  bool GetParagraphLanguageID(UID* language) const { return get_UID(kOzLanguageAttr, language); }
  // From the text at a text-model index, when one value covers its whole paragraph.
  bool SetParagraphLeadingFrom(const ITextModel* model, int32_t index);
  bool SetParagraphLanguageIDFrom(const ITextModel* model, int32_t index);
  bool SetParagraphAttributesFrom(const ITextModel* model, int32_t index, const OzParagraphAttributeMgr& source);
  // Over the whole paragraphs of [start, start + length) on the character strand.
  static bool ApplyParagraphLeadingTo(ITextModel* model, int32_t start, int32_t length, double value, bool relative);
  static bool ApplyParagraphLanguageIDTo(ITextModel* model, int32_t start, int32_t length, UID language);

  // Takes the kept leading and language out of the manager's overrides for its lifetime.
  class HackedAttributeVault {
   public:
    explicit HackedAttributeVault(OzParagraphAttributeMgr& mgr);
    ~HackedAttributeVault();
    HackedAttributeVault(const HackedAttributeVault&) = delete;
    HackedAttributeVault& operator=(const HackedAttributeVault&) = delete;
    bool ApplyTo(ITextModel* model, int32_t start, int32_t length) const;
    bool HasLeading() const { return mHasLeading; }
    bool HasLanguage() const { return mHasLanguage; }
    double GetLeading() const { return mLeading; }
    bool IsLeadingRelative() const { return mRelative; }
    UID GetLanguage() const { return mLanguage; }

   private:
    OzParagraphAttributeMgr& mMgr;
    double mLeading = 0;
    bool mRelative = false;
    UID mLanguage;
    bool mHasLeading = false;
    bool mHasLanguage = false;
  };

 private:
  UID FindCharacterStyleID() const;
};

class OzTextAttributeMgr : public OzParagraphAttributeMgr, public OzCharacterAttributeMgr {
 public:
  // A copy of both halves.
  struct OzTextAttributeSet {
    OzTextAttributeSet() = default;
    explicit OzTextAttributeSet(const OzTextAttributeMgr& m)
        : paragraph(m.PHalf().GetAgent()), character(m.CHalf().GetAgent()) {}
    K2AttributeSet paragraph;
    OzCharacterAttributeMgr::OzCAttributeSet character;
  };

  explicit OzTextAttributeMgr(OzDocument* doc) : OzParagraphAttributeMgr(doc), OzCharacterAttributeMgr(doc) {}
  OzTextAttributeMgr(OzDocument* doc, OzTextAttributeSet& set)
      : OzParagraphAttributeMgr(doc, &set.paragraph), OzCharacterAttributeMgr(doc, &set.character) {}
  OzTextAttributeMgr(OzDocument* doc, IK2AttributeAgent* para, IK2AttributeAgent* chars)
      : OzParagraphAttributeMgr(doc, para), OzCharacterAttributeMgr(doc, chars) {}

  OzTextAttributeMgr& operator=(const OzTextAttributeMgr& other) {
    SetAttributes(other);
    return *this;
  }

  OzParagraphAttributeMgr& PHalf() { return *this; }
  const OzParagraphAttributeMgr& PHalf() const { return *this; }
  OzCharacterAttributeMgr& CHalf() { return *this; }
  const OzCharacterAttributeMgr& CHalf() const { return *this; }

  // To the half of the attribute's kind; an attribute that cannot tell is dropped.
  void Apply(IPMUnknown* attribute, const ClassID& cls);
  void Clear(const ClassID& cls);
  void SetAgents(OzParagraphAttributeMgr& para, OzCharacterAttributeMgr& chars);
  void SetAgents(OzTextAttributeMgr& other) { SetAgents(other.PHalf(), other.CHalf()); }
  void SetAttributes(const OzTextAttributeSet& set);
  void SetAttributes(const OzTextAttributeMgr& other);
  OzTextAttributeSet GetAttributes() const { return OzTextAttributeSet(*this); }
  void ResetAttributes();
  bool SetParagraphStyle(const unsigned short* name);
  bool SetNormalParagraphStyle();
  bool SetNoneParagraphStyle();
  void ClearError();
  uint32_t GetErrorCode() const;  // the paragraph half's first
  void ClearKerning() { CHalf().Clear(kOzKerningAttr); }
  void ClearTypeFace() { CHalf().Clear(kOzFaceNameAttr); }
  // The character formatting in effect as one set without a style.
  void GetCAttributes(OzCharacterAttributeMgr::OzCAttributeSet* target) const;
  OzCharacterAttributeMgr::OzCAttributeSet GetCAttributes() const;

  // The quote of the language in effect (the character half's, else the paragraph half's),
  // by default U+2018/U+2019 for single and U+201C/U+201D for double quotes.
  UTF32Char TypographersQuote(OzTypographersQuoteStyle style, OzTypographersQuotePosition position) const;
};
