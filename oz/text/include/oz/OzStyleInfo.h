// Style definitions: a name (a full path of style groups and a name, U+E00B between the
// levels), a based-on and a next style, for paragraph styles a character style, and the
// definition's own attributes in the manager's set. Filled from a document's style with
// Set, or built piece by piece and added to the document as a new style.
//
// The set's style is the style look-ups fall back to: the based-on style while a
// definition is built, the style itself after Set. A paragraph definition keeps its
// leading and language the way a paragraph half does (ParagraphAttributes()).
#pragma once
#include "oz/OzTextAttributeMgr.h"

class OzCharacterStyleInfo : public OzCharacterAttributeMgr {
 public:
  static constexpr uint32_t kNameCapacity = 256;  // units, terminator included

  explicit OzCharacterStyleInfo(OzDocument* doc);
  OzCharacterStyleInfo(const UID& style, OzDocument* doc);
  OzCharacterStyleInfo(uint32_t style, OzDocument* doc) : OzCharacterStyleInfo(UID(style), doc) {}

  // From the document's style; false (and Reset) when uid is no style of the document.
  virtual bool Set(const UID& style);
  virtual void Reset();
#if OZ_SIGILO_BUILD
  // The definition names a style; a new character style of the definition's document.
  bool IsValid() const { return GetStyleID().IsValid(); }
  bool AddToDocument();
#endif

  const UniChar* GetName() const { return mName; }
  void SetName(const UniChar* name);  // cut to the capacity
  UID GetBaseStyle() const { return mBasedOn; }
  UID GetNextStyle() const { return mNext; }
  bool SetBaseStyle(const UID& style);
  bool SetNextStyle(const UID& style) {
    mNext = style;
    return true;
  }
  // False when the name is no style of the definition's kind.
  bool SetBaseStyle(const UniChar* name);
  bool SetNextStyle(const UniChar* name);
  // False for 0; otherwise the setter with uid, true.
  template <class T>
  bool ValidateAndSetID(bool (T::*setter)(const UID&), const UID& uid) {
    if (!uid.IsValid()) return false;
    (static_cast<T*>(this)->*setter)(uid);
    return true;
  }

 protected:
  virtual UID FindOwnKindStyle(const UniChar* name) const { return FindStyleID(name); }
  UniChar mName[kNameCapacity] = {0};
  UID mBasedOn;
  UID mNext;
};

class OzParagraphStyleInfo : public OzCharacterStyleInfo {
 public:
  explicit OzParagraphStyleInfo(OzDocument* doc);
  OzParagraphStyleInfo(const UID& style, OzDocument* doc);
  OzParagraphStyleInfo(uint32_t style, OzDocument* doc) : OzParagraphStyleInfo(UID(style), doc) {}

  bool Set(const UID& style) override;
  void Reset() override;
  UID GetCharacterStyle() const { return mCharStyle; }
  // The character style's attributes join the definition's own; false for 0.
  bool SetCharacterStyle(const UID& style);
  bool SetCharacterStyle(const UniChar* name);
  // The paragraph accessors over the same set.
  OzParagraphAttributeMgr& ParagraphAttributes() { return mPara; }
  const OzParagraphAttributeMgr& ParagraphAttributes() const { return mPara; }
  // Creates the style: the kept leading becomes a plain leading (relative: the point size
  // plus the amount), the kept language a plain language, and both are kept again after.
  bool AddToDocument();

 protected:
  UID FindOwnKindStyle(const UniChar* name) const override { return mPara.FindStyleID(name); }

 private:
  UID mCharStyle;
  OzParagraphAttributeMgr mPara;
};

// Creates the definition's style in the document's style groups, with the groups of its
// path; false (and the global error code cleared) when it cannot, or when its group has
// the name already.
bool OzAddCharacterStyle(OzDocument* doc, const OzCharacterStyleInfo& info);
bool OzAddParagraphStyle(OzDocument* doc, const OzParagraphStyleInfo& info);
