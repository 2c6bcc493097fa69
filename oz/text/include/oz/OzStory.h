// OzStory: the layers' handle on one story thread of a host text model, with a selection in
// it and the pending paragraph and character attributes that every insertion applies.
//
// Positions are story positions: UTF-16 units from the start of the thread (the story
// start, a text-model index fixed when the object is bound). The thread's closing return is
// not part of the story, so valid insertion positions are 0 to GetLength(). Every change is
// a host command; a failed one never leaves the host's global error code set.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/IPMUnknown.h"
#include "mac/MacTypes.h"
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzRect.h"
#include "oz/OzTextRange.h"

class IOzPageItemIterator;
class ITextModel;
class OzCAttrRunIterator;
class OzDocument;
class OzInlineItem;
class OzPAttrRunIterator;
class OzPageItem;
class OzStream;
class OzTextRunIterator;
class RangeData;
class K2InlineItemIterator;

class ITextStrand;
class OzStory;
// Writes the paragraph style and overrides in force over story range [start, end) of the
// story as host tagged text (short tag names, no text) into out: the preamble a tagged
// insertion starts with: the host writer (InDesignTagPutter); tests may put another in.
typedef void (*OzStoryPreambleWriter)(const OzStory* story, int32_t start, int32_t end,
                                      std::vector<unsigned short>& out);
extern OzStoryPreambleWriter gOzStoryPreambleWriter;

// The counted base of stories: the document it belongs to.
class OzBaseStory : public OzRefCountedObject {
 public:
  OzBaseStory();  // the front document; invalid when there is none
  explicit OzBaseStory(OzDocument* doc);
  ~OzBaseStory() override;
  OzDocument* GetDocument() const { return mDoc.get(); }
  bool IsInvalid() const { return mInvalid; }

 protected:
  bool mInvalid = false;
  OzRef<OzDocument> mDoc;
};

class OzStory : public OzBaseStory, public K2StoryAttributeMgr {
 public:
  enum LeanType : int32_t { kLeanNone = 0, kLeanBackwards = 1 };

  // range: text-model indexes to select (null: the text focus in this story, else [0, 0]).
  OzStory(OzDocument* doc, UID story, const RangeData* range);
  OzStory(OzDocument* doc, ITextModel* model, const RangeData* range);
  explicit OzStory(const OzPageItem& textFrame);
  ~OzStory() override;
  // A new story of the document made from the stream by the first import provider that
  // takes it, or from host tagged text (the caller releases it); null with the error.
  static OzStory* CreateFromImportStream(OzDocument* doc, OzStream* stream, int32_t& error);
  static OzStory* CreateFromIDTaggedText(OzDocument* doc, const UniChar* text, int32_t length, int32_t& error);
  // The story of a single selected text item (counted; the caller releases it); null.
  static OzStory* QuerySelected();
  OzStory(const OzStory&) = delete;
  OzStory& operator=(const OzStory&) = delete;

  using OzBaseStory::GetDocument;
  void Reset(UID story, const RangeData* range);
  // Deletes the story from its document (one command), then releases this object.
  void DeleteAndRelease();
  bool IsValid() const;
  bool operator==(const OzStory& other) const;
  bool TextItemIsSameStory(const OzPageItem& textFrame) const;
  IDataBase* GetDataBase() const;
  UIDRef GetTextModelUIDRef() const;
  ITextModel* GetTextModel() const { return mTextModel.get(); }  // not counted
  int32_t GetStoryStart() const { return mStoryStart; }

  // Length and reading.
  int32_t GetLength() const;
  void GetInfo(long* selStart, long* selEnd, long* length) const;
  // Units written into buffer (no terminator); never ends on a lone high surrogate.
  unsigned long GetText(long start, long end, unsigned short* buffer, unsigned long capacity) const;
  // Bytes of the system script written.
  unsigned long GetPlatformText(long start, long end, unsigned char* bytes, unsigned long size) const;
  // The paragraph holding pos, its return included: (start, end).
  std::pair<long, long> FindParagraphContaining(long pos) const;
  long GetSelectionStartLeaningBackwards() const;
  void GetSelection(long* start, long* end, LeanType lean) const;
  long GetCaretPos() const;
  // New iterators over [start, end), owned by the caller.
  OzTextRunIterator* NewTextRunIterator(long start, long end) const;
  OzCAttrRunIterator* NewCAttrRunIterator(long start, long end) const;
  OzPAttrRunIterator* NewPAttrRunIterator(long start, long end) const;

  // Selection and the pending attributes (overridden by the streaming story).
  virtual const OzTextRange* TextSelection() const { return &mSelection; }
  virtual void SetSelection(long start, long end, bool show);
  virtual bool PutText(const unsigned short* text, unsigned long count);
  virtual void UpdateNow(long level) const;
  virtual void OnSelectionChange(bool reload);

  // Writing: true on success.
  bool PutText(long pos, const unsigned short* text, unsigned long count);
  bool PutText(long pos, unsigned long ch);
  bool PutText(unsigned long ch);
  bool ReplaceText(long start, long end, const unsigned short* text, unsigned long count);
  bool ReplaceText(long start, long end, unsigned long ch);
  bool DeleteText(long start, long end);
  // The item made inline at pos (at the selection); its UID, or 0 with the text unchanged.
  UID PutItem(long pos, const OzPageItem& item);
  UID PutItem(const OzPageItem& item);
  // Host error codes: 0 success.
  int32_t PutStory(long pos, const OzStory* source, const OzTextRange& sourceRange);
  int32_t PutStory(const OzStory* source, const OzTextRange& sourceRange);
  int32_t PutImportStream(long pos, OzStream* stream);
  int32_t PutImportStream(OzStream* stream);
  int32_t PutIDTaggedText(long pos, const unsigned short* text, unsigned long count);
  int32_t PutIDTaggedText(const unsigned short* text, unsigned long count);

  // Selection and view.
  void ShowSelection() const;
  void Activate();
  // The host's text focus when it lies in this story's thread (counted); null.
  IPMUnknown* QueryTextFocus() const;
  bool DeleteSelection();
  bool CutSelection();
  bool CopySelection();
  bool CopyText(long start, long end);

  // Composition and geometry.
  void Recompose() const;
  bool IsOverset() const;
  OzPageItem GetTextItemContaining(long pos, bool* overset) const;
  bool HasSingleTextItem() const;
  IOzPageItemIterator* NewTextItemListIterator() const;
  bool GetTextLineInfo(long pos, OzPoint* origin, double* height) const;
  bool GetFontAscentDescent(long pos, double* ascent, double* descent) const;

  // Inline items.
  OzInlineItem GetInlineItem(long pos) const;
  K2InlineItemIterator* NewInlineItemIterator(long start, long end, bool forward) const;

  // Pending attributes.
  bool ApplyAttributesTo(long start, long end, bool characters, bool paragraphs);
  bool ApplyParagraphAttributes();

 protected:
  UID InternalInlineItem(long pos, const OzPageItem& item);
  int32_t InternalPutStory(const OzTextRange& destination, const OzStory* source, const OzTextRange& sourceRange);
  int32_t InternalPutImportStream(const OzTextRange& range, OzStream* stream);
  int32_t InternalPutIDTaggedText(const OzTextRange& range, const unsigned short* text, unsigned long count);
  // The selection as stored: no cached text is written first.
  OzTextRange& StoredSelection() { return mSelection; }
  const OzTextRange& StoredSelection() const { return mSelection; }
  K2StrandAgent* ParagraphAgent() const { return mParaAgent.get(); }
  // One host command each, at story positions: no attributes applied, the selection left
  // alone. False for a command that failed (the global error code reset) or, with *made
  // false, one that could not be made.
  bool InsertUnits(long pos, const unsigned short* text, unsigned long count, bool* made = nullptr) const;
  bool DeleteUnits(long start, long end) const;
  // Called before an edit at story positions (put, replace, delete): a story that holds
  // text back writes it now, so that positions and formatting agree with the host.
  virtual void BeforePositionalEdit() {}

 private:
  void Bind(InterfacePtr<ITextModel> model, const RangeData* range);
  void InitSelection(const RangeData* range);
  void CreateAgents();
  void DeleteAgents();
  int32_t ThreadSpan() const;  // of the thread that holds the story start; 0 without
  UID FrameListUID() const;

  InterfacePtr<ITextModel> mTextModel;
  mutable InterfacePtr<ITextStrand> mTextStrand;  // of mTextModel, asked for on first read
  OzTextRange mSelection;
  std::unique_ptr<K2StrandAgent> mParaAgent;
  std::unique_ptr<K2StrandAgent> mCharAgent;
  int32_t mStoryStart = 0;
  // What the attribute halves show while no strand agent exists.
  K2AttributeSet mNoParaAgent, mNoCharAgent;
};
