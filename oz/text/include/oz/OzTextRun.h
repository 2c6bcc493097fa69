// A story read run by run: a run is a stretch whose attributes do not change and whose
// characters are all of one kind. The runs carry the attributes of their stretch (read-only
// views of the story's attribute strands); the iterators walk a range of a story and hand
// out one run object, moved on every step: a caller copies what it keeps before it
// advances. Positions are story positions; end is exclusive.
#pragma once
#include <cstdint>
#include <memory>

#include "indesign/IPMUnknown.h"
#include "oz/IOzIterator.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzTextAttributeMgr.h"

class IAttributeStrand;
class IParagraphStrand;
class ITextStrand;
class OzStory;
class tstring;

enum OzTextRunType : int32_t {
  kOzTextRunPlain = 0,      // anything not below
  kOzTextRunObject = 1,     // U+FFFC: an object anchored in the text
  kOzTextRunSpecial18 = 2,  // U+0018
  kOzTextRunSpecial19 = 3,  // U+0019
  kOzTextRunSpecial16 = 4,  // U+0016
  kOzTextRunSpecial17 = 5,  // U+0017
};
OzTextRunType OzTextRunTypeOf(unsigned short c);

// Style and overrides of one attribute strand at a text-model index.
class K2TextRunAttrAgent : public IK2AttributeAgent {
 public:
  K2TextRunAttrAgent(const OzStory* story, const ClassID& strand);
  ~K2TextRunAttrAgent() override;
  K2TextRunAttrAgent(const K2TextRunAttrAgent&) = delete;
  K2TextRunAttrAgent& operator=(const K2TextRunAttrAgent&) = delete;

  void SetStyleID(const UID&) override {}  // runs are read-only
  UID GetStyleID() const override { return mStyle; }
  const AttributeBossList* GrabOverrideList() const override { return mList ? mList : &mEmpty; }
  AttributeBossList* GrabMutableOverrideList() override { return nullptr; }

  bool IsValid() const { return mStrand != nullptr; }
  void SetPosition(int32_t index);
  // From story position `position`: where the run of equal style and overrides ends
  // (neighbouring runs that are equal joined), at most rangeEnd. textOffset is the story's
  // start in its text model.
  int32_t FindJoinedRunTerminus(int32_t textOffset, int32_t position, int32_t rangeEnd) const;

 private:
  const OzStory* mStory;
  InterfacePtr<IAttributeStrand> mStrand;
  UID mStyle = kInvalidUID;
  const AttributeBossList* mList = nullptr;
  AttributeBossList mEmpty;
};

class OzBaseTextRun : public OzObject {
 public:
  explicit OzBaseTextRun(const OzStory* story);
  ~OzBaseTextRun() override;
  OzBaseTextRun(const OzBaseTextRun&) = delete;
  OzBaseTextRun& operator=(const OzBaseTextRun&) = delete;

  virtual void Set(long start, long end, OzTextRunType type);
  long GetStart() const { return mStart; }
  long GetEnd() const { return mEnd; }
  long GetLength() const { return mEnd - mStart; }
  OzTextRunType GetType() const { return mType; }
  const OzStory* GetStory() const { return mStory.get(); }
  // The run's text; false when memory runs out.
  bool GetText(tstring& text) const;
  // From start + offset to the run's end into max units; the units read (0 for an offset
  // outside the run).
  unsigned long GetText(unsigned short* units, unsigned long max, long offset) const;

 protected:
  long mStart = 0;
  long mEnd = 0;
  OzTextRunType mType = kOzTextRunPlain;
  OzRef<OzStory> mStory;
};

class OzTextRun : public OzBaseTextRun, public OzTextAttributeMgr {
 public:
  explicit OzTextRun(const OzStory* story);
  ~OzTextRun() override;
  void Set(long start, long end, OzTextRunType type) override;
  bool IsValid() const { return mParaAgent->IsValid() && mCharAgent->IsValid(); }
  const K2TextRunAttrAgent& ParagraphAgent() const { return *mParaAgent; }
  const K2TextRunAttrAgent& CharacterAgent() const { return *mCharAgent; }

 private:
  // Destroyed before the halves that point at them, which no longer read them then.
  std::unique_ptr<K2TextRunAttrAgent> mParaAgent;
  std::unique_ptr<K2TextRunAttrAgent> mCharAgent;
};

// A run that reads one attribute strand, as the half of the attributes Mgr manages.
template <class Mgr>
class OzOneStrandRun : public OzBaseTextRun, public Mgr {
 public:
  OzOneStrandRun(const OzStory* story, const ClassID& strand);
  ~OzOneStrandRun() override;
  void Set(long start, long end, OzTextRunType type) override;
  bool IsValid() const { return mAgent->IsValid(); }

 protected:
  const K2TextRunAttrAgent& Agent() const { return *mAgent; }

 private:
  std::unique_ptr<K2TextRunAttrAgent> mAgent;
};

class OzCAttrRun : public OzOneStrandRun<OzCharacterAttributeMgr> {
 public:
  explicit OzCAttrRun(const OzStory* story);
  const K2TextRunAttrAgent& CharacterAgent() const { return Agent(); }
};

class OzPAttrRun : public OzOneStrandRun<OzParagraphAttributeMgr> {
 public:
  explicit OzPAttrRun(const OzStory* story);
  const K2TextRunAttrAgent& ParagraphAgent() const { return Agent(); }
};

// What the run iterators share: the story, the range (clamped to the story) and the one run
// they hand out, which starts empty at the range's start.
template <class Run>
class OzRunIterator : public IOzIterator<Run> {
 public:
  ~OzRunIterator() override;
  OzRunIterator(const OzRunIterator&) = delete;
  OzRunIterator& operator=(const OzRunIterator&) = delete;
  const OzStory* GetStory() const { return mStory; }
  long GetRangeStart() const { return mRangeStart; }
  long GetRangeEnd() const { return mRangeEnd; }

 protected:
  OzRunIterator(const OzStory* story, long start, long end);
  // The run empty again at the range's start.
  void Rewind();

  const OzStory* mStory;
  std::unique_ptr<Run> mRun;
  long mRangeStart, mRangeEnd;
};

// Paragraph runs: JoinType 0 joins neighbouring paragraphs of equal attributes, 1 gives one
// run per paragraph.
class OzPAttrRunIterator : public OzRunIterator<OzPAttrRun> {
 public:
  enum JoinType : int32_t { kJoinEqual = 0, kEachParagraph = 1 };
  OzPAttrRunIterator(const OzStory* story, long start, long end, int32_t join);
  ~OzPAttrRunIterator() override;
  OzPAttrRun* FirstObject() override;
  OzPAttrRun* NextObject() override;
  bool IsValid() const;

 private:
  InterfacePtr<IParagraphStrand> mParagraphs;
  int32_t mJoin;
};

// The runs that are cut also where the kind of characters changes: the character runs, and
// the text runs, which are cut where the paragraph attributes change as well.
template <class Run>
class OzKindRunIterator : public OzRunIterator<Run> {
 public:
  ~OzKindRunIterator() override;
  Run* FirstObject() override;
  Run* NextObject() override;
  bool IsValid() const;

 protected:
  OzKindRunIterator(const OzStory* story, long start, long end);

 private:
  InterfacePtr<ITextStrand> mText;
  long mNextParagraphChange = 0;  // text runs only
  long mNextCharacterChange = 0;
};

class OzCAttrRunIterator : public OzKindRunIterator<OzCAttrRun> {
 public:
  OzCAttrRunIterator(const OzStory* story, long start, long end) : OzKindRunIterator(story, start, end) {}
  explicit OzCAttrRunIterator(const OzPAttrRunIterator& paragraphs);
};

// The pieces of paragraph runs, taken paragraph by paragraph in story order: a paragraph cut
// where its character runs change. A piece is fresh when it is the first of its paragraph or
// of its character run.
class OzRunPieces {
 public:
  explicit OzRunPieces(OzCAttrRunIterator& characters) : mCharacters(characters), mRun(characters.FirstObject()) {}
  void Start(const OzPAttrRun& paragraph) {
    mPos = int32_t(paragraph.GetStart());
    mEnd = int32_t(paragraph.GetEnd());
    mFresh = true;
  }
  // The character run of the paragraph's next piece, which stretches from *from to *to;
  // null at the paragraph's end or past the last character run.
  OzCAttrRun* Next(int32_t* from, int32_t* to, bool* fresh) {
    if (mPos >= mEnd) return nullptr;
    while (mRun && mPos >= mRun->GetEnd()) {
      mRun = mCharacters.NextObject();
      mFresh = true;
    }
    if (!mRun) return nullptr;
    *from = mPos;
    *to = mRun->GetEnd() < mEnd ? int32_t(mRun->GetEnd()) : mEnd;
    *fresh = mFresh;
    mFresh = false;
    mPos = *to;
    return mRun;
  }

 private:
  OzCAttrRunIterator& mCharacters;
  OzCAttrRun* mRun;
  int32_t mPos = 0, mEnd = 0;
  bool mFresh = true;
};

class OzTextRunIterator : public OzKindRunIterator<OzTextRun> {
 public:
  OzTextRunIterator(const OzStory* story, long start, long end) : OzKindRunIterator(story, start, end) {}
};
