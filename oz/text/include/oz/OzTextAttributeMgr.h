// The formatting a text run carries, as the tag readers build it and the writers read it:
// a style and an override list of attribute values by host attribute class, in a paragraph
// half (OzParagraphAttributeMgr) and a character half (OzCharacterAttributeMgr), paired by
// OzTextAttributeMgr.
//
// This is the part the tag layer uses today: the typed access of a few attributes (no-break,
// page-number position, go-to-next break, language) and the typographer's quotes of the
// language in effect. Overrides are kept as plain values by class; the attribute objects of
// the host's text model take their place when stories arrive, behind the same members.
#pragma once
#include <cstdint>
#include <map>

#include "indesign/IDTypes.h"
#include "mac/MacTypes.h"

class OzDocument;

// Host attribute classes the managers name.
constexpr ClassID kOzPageNumberPositionAttr{0x1B09};  // character: previous, current, next page
constexpr ClassID kOzLanguageAttr{0x1B1D};            // paragraph half: the language UID
constexpr ClassID kOzNoBreakAttr{0x1B24};             // character: no break
constexpr ClassID kOzGotoNextXAttr{0x1B6A};           // character: next column / frame break

enum OzPagePositionType : int32_t { kOzPageCurrent = 0, kOzPagePrevious = 1, kOzPageNext = 2 };
// 0 none, 1 next column, 2 next frame of the text (host values), 3 next frame.
typedef int32_t OzBreakModeType;
enum OzTypographersQuoteStyle : int32_t { kOzSingleQuote = 0, kOzDoubleQuote = 1 };
enum OzTypographersQuotePosition : int32_t { kOzOpeningQuote = 0, kOzClosingQuote = 1 };

// One attribute value of the override list: integers (booleans, enumerations, UIDs) or reals.
struct OzAttributeValue {
  int64_t integer = 0;
  double real = 0;
  bool operator==(const OzAttributeValue&) const = default;
};

// A style and its overrides; owned by a manager or by an OzTextAttributeSet.
class K2AttributeSet {
 public:
  UID GetStyleID() const { return mStyle; }
  void SetStyleID(UID style) { mStyle = style; }
  void Apply(ClassID cls, const OzAttributeValue& v) { mOverrides[cls.Get()] = v; }
  void Clear(ClassID cls) { mOverrides.erase(cls.Get()); }
  void ClearAll() { mOverrides.clear(); }
  const OzAttributeValue* Find(ClassID cls) const {
    auto it = mOverrides.find(cls.Get());
    return it == mOverrides.end() ? nullptr : &it->second;
  }
  bool operator==(const K2AttributeSet&) const = default;

 private:
  UID mStyle = kInvalidUID;
  std::map<uint32_t, OzAttributeValue> mOverrides;
};

class K2AttributeSetMgr {
 public:
  explicit K2AttributeSetMgr(OzDocument* doc) : mDocument(doc), mAgent(&mOwnSet) {}
  K2AttributeSetMgr(OzDocument* doc, K2AttributeSet* agent)
      : mDocument(doc), mAgent(agent ? agent : &mOwnSet) {}
  K2AttributeSetMgr(const K2AttributeSetMgr&) = delete;
  K2AttributeSetMgr& operator=(const K2AttributeSetMgr& other);  // style and overrides
  virtual ~K2AttributeSetMgr() = default;

  void SetAgent(K2AttributeSet* agent) { mAgent = agent ? agent : &mOwnSet; }
  const K2AttributeSet& GetAgent() const { return *mAgent; }
  K2AttributeSet* GetMutableAgent() { return mAgent; }
  OzDocument* GetDocument() const { return mDocument; }

  UID GetStyleID() const { return mAgent->GetStyleID(); }
  bool IsValidStyle() const { return GetStyleID() != kInvalidUID; }
  void SetStyleID(UID style) { mAgent->SetStyleID(style); }
  void SetAttributes(const K2AttributeSet& set) { *mAgent = set; }
  void ResetAttributes() {
    mError = 0;
    mAgent->ClearAll();
  }
  void Clear(ClassID cls) {
    mError = 0;
    mAgent->Clear(cls);
  }

  bool apply_Boolean(ClassID cls, bool v) { return ApplyValue(cls, {v ? 1 : 0, 0}); }
  bool get_Boolean(ClassID cls, bool* v) const;
  bool apply_Int16(ClassID cls, int32_t v);  // error 2 outside -32768..32767
  bool get_Int16(ClassID cls, int32_t* v) const;
  bool apply_UID(ClassID cls, UID v) { return ApplyValue(cls, {int64_t(v.Get()), 0}); }
  bool get_UID(ClassID cls, UID* v) const;
  bool apply_BreakMode(ClassID cls, OzBreakModeType v) { return ApplyValue(cls, {v, 0}); }
  bool get_BreakMode(ClassID cls, OzBreakModeType* v) const;

  uint32_t GetErrorCode() const { return mError; }
  void ClearError() { mError = 0; }

 protected:
  bool ApplyValue(ClassID cls, const OzAttributeValue& v) {
    mError = 0;
    mAgent->Apply(cls, v);
    return true;
  }

  uint32_t mError = 0;
  OzDocument* mDocument;
  K2AttributeSet* mAgent;  // mOwnSet unless bound to another's
  K2AttributeSet mOwnSet;
};

class OzCharacterAttributeMgr : public K2AttributeSetMgr {
 public:
  using K2AttributeSetMgr::K2AttributeSetMgr;
  using K2AttributeSetMgr::operator=;
  // A character attribute set by value.
  class OzCAttributeSet : public K2AttributeSet {
   public:
    OzCAttributeSet() = default;
    explicit OzCAttributeSet(const K2AttributeSet& s) : K2AttributeSet(s) {}
  };

  bool GetNoBreak(bool* v) const { return get_Boolean(kOzNoBreakAttr, v); }
  bool SetNoBreak(bool v) { return apply_Boolean(kOzNoBreakAttr, v); }
  void ClearNoBreak() { Clear(kOzNoBreakAttr); }
  bool GetPageNumberPosition(OzPagePositionType* v) const;
  bool SetPageNumberPosition(OzPagePositionType v) { return ApplyValue(kOzPageNumberPositionAttr, {v, 0}); }
  void ClearPageNumberPosition() { Clear(kOzPageNumberPositionAttr); }
  bool GetGotoNextX(OzBreakModeType* v) const { return get_BreakMode(kOzGotoNextXAttr, v); }
  bool SetGotoNextX(OzBreakModeType v) { return apply_BreakMode(kOzGotoNextXAttr, v); }
  void ClearGotoNextX() { Clear(kOzGotoNextXAttr); }
};

class OzParagraphAttributeMgr : public K2AttributeSetMgr {
 public:
  using K2AttributeSetMgr::K2AttributeSetMgr;
  using K2AttributeSetMgr::operator=;
  bool SetParagraphLanguageID(UID language) { return apply_UID(kOzLanguageAttr, language); }
  void ClearParagraphLanguageID() { Clear(kOzLanguageAttr); }
  bool GetParagraphLanguageID(UID* language) const { return get_UID(kOzLanguageAttr, language); }
};

class OzTextAttributeMgr : public OzParagraphAttributeMgr, public OzCharacterAttributeMgr {
 public:
  // A saved copy of both halves.
  struct OzTextAttributeSet {
    OzTextAttributeSet() = default;
    explicit OzTextAttributeSet(const OzTextAttributeMgr& m)
        : paragraph(m.PHalf().GetAgent()), character(m.CHalf().GetAgent()) {}
    K2AttributeSet paragraph;
    OzCharacterAttributeMgr::OzCAttributeSet character;
  };

  explicit OzTextAttributeMgr(OzDocument* doc)
      : OzParagraphAttributeMgr(doc), OzCharacterAttributeMgr(doc) {}
  OzTextAttributeMgr(OzDocument* doc, OzTextAttributeSet& set)
      : OzParagraphAttributeMgr(doc, &set.paragraph), OzCharacterAttributeMgr(doc, &set.character) {}
  OzTextAttributeMgr(const OzTextAttributeMgr&) = delete;
  OzTextAttributeMgr& operator=(const OzTextAttributeMgr& other);  // both halves

  OzParagraphAttributeMgr& PHalf() { return *this; }
  const OzParagraphAttributeMgr& PHalf() const { return *this; }
  OzCharacterAttributeMgr& CHalf() { return *this; }
  const OzCharacterAttributeMgr& CHalf() const { return *this; }

  OzTextAttributeSet GetAttributes() const { return OzTextAttributeSet(*this); }
  void SetAttributes(const OzTextAttributeSet& set);
  void SetAttributes(const OzTextAttributeMgr& other) { *this = other; }
  // Both halves work on the other manager's sets from now on (not owned).
  void SetAgents(OzTextAttributeMgr& other);
  void ResetAttributes();  // overrides of both halves dropped, styles kept
  void ClearError();
  uint32_t GetErrorCode() const;  // the paragraph half's first

  // The quote of the language in effect (the character half's, else the paragraph half's),
  // by default U+2018/U+2019 for single and U+201C/U+201D for double quotes.
  UTF32Char TypographersQuote(OzTypographersQuoteStyle style, OzTypographersQuotePosition position) const;
};
