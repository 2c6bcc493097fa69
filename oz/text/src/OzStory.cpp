// Stories over the host's text model (oz/OzStory.h): sections, in order, the story base,
// the binding to the text model with the file's command helpers, length and reading,
// writing (insert, replace, delete as host commands), selection and view, composition and
// geometry, inline items, pending attributes, and the stories of a document and a page
// item. What a reader must know: positions are the story's own, counted from its start in
// the host's text model (mStoryStart), and changes go through host commands, so that undo
// takes them back.
#include "oz/InDesignTagPutter.h"
#include "oz/OzStory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "indesign/CTUnicodeTranslator.h"
#include "indesign/ICommand.h"
#include "indesign/IFontMgr.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/ITransform.h"
#include "indesign/IApplication.h"
#include "indesign/IFrameListComposer.h"
#include "mac/UnicodeUtilities.h"
#include "oz/ITagScannerAgent.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzSelection.h"
#include "oz/OzTextRun.h"
#include "oz/OzTextStream.h"
#include "oz/OzUtils.h"

// ---- OzBaseStory ----

OzBaseStory::OzBaseStory() : mDoc(OzApplication::QueryCurDoc()) { mInvalid = !mDoc; }

// A null document is accepted here, but it leaves the story marked invalid; the constructor above
// does the same when the application has no current document.
OzBaseStory::OzBaseStory(OzDocument* doc) : mDoc(OzRef<OzDocument>::Retain(doc)) { mInvalid = !mDoc; }

OzBaseStory::~OzBaseStory() = default;

// ---- Binding ----

namespace {

// The thread of a text model that holds index: its start and span.
bool ThreadAt(const ITextModel* model, int32_t index, int32_t* start, int32_t* span) {
  // On failure start and span are left as they were, so callers preset them to 0 before asking.
  if (!model) return false;
  InterfacePtr<IStoryThreadDict> dict(model, IStoryThreadDict::kDefaultIID);
  // Only a table's story has threads of its own to ask for (each asking makes one); a
  // story of frames is one thread, the whole text.
  InterfacePtr<IStoryThread> thread(dict && dict->GetTableModelUID().IsValid() ? dict->QueryThread(index) : nullptr);
  if (thread) {
    *start = thread->GetTextStart();
    *span = thread->GetTextSpan();
    return true;
  }
  // The index must fall on an existing character: with a total length of 10, index 9 is accepted
  // and index 10 is refused.
  if (index < 0 || index >= model->TotalLength()) return false;
  *start = 0;
  *span = model->TotalLength();
  return true;
}

// A null model gives a null pointer, so callers need to test only the strand they get back. The
// cast relies on the interface asked for being T's own default one.
template <class T>
InterfacePtr<T> StrandOf(const ITextModel* model, ClassID cls) {
  return InterfacePtr<T>(model ? static_cast<T*>(model->QueryStrand(cls, T::kDefaultIID)) : nullptr);
}

// The index is one of the text model, not a story position, so callers add mStoryStart first. The
// command comes back as a raw pointer that the caller has to take over, as InsertUnits does with
// an InterfacePtr.
ICommand* NewInsertCmd(ITextModel* model, int32_t at, const unsigned short* text, int32_t count) {
  ICommand* cmd = CmdUtils::CreateCommand(kInsertTextCmdBoss);
  if (!cmd) return nullptr;
  cmd->SetItemList(UIDList(::GetDataBase(model), ::GetUID(model)));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString(text, count));
  return cmd;
}

}  // namespace

// Both attribute halves start on the idle agents, so they have something to point to even if no
// text model can be instantiated. Bind switches them to the strand agents once there is a model.
OzStory::OzStory(OzDocument* doc, UID story, const RangeData* range)
    : OzBaseStory(doc), K2StoryAttributeMgr(doc, &mNoParaAgent, &mNoCharAgent) {
  Bind(InterfacePtr<ITextModel>(doc ? static_cast<ITextModel*>(doc->Instantiate(story, ITextModel::kDefaultIID))
                                    : nullptr),
       range);
}

OzStory::OzStory(OzDocument* doc, ITextModel* model, const RangeData* range)
    : OzBaseStory(doc), K2StoryAttributeMgr(doc, &mNoParaAgent, &mNoCharAgent) {
  Bind(InterfacePtr<ITextModel>(model, ITextModel::kDefaultIID), range);
}

// The frame's own thread supplies the story start here, so this constructor does Bind's work
// itself instead of searching for a thread by index.
OzStory::OzStory(const OzPageItem& textFrame)
    : OzBaseStory(textFrame.GetDocument()),
      K2StoryAttributeMgr(textFrame.GetDocument(), &mNoParaAgent, &mNoCharAgent) {
  InterfacePtr<IStoryThread> thread(textFrame.QueryStoryThread());
  IDataBase* db = textFrame.GetDataBase();
  mTextModel.reset(thread && db ? static_cast<ITextModel*>(
                                      db->Instantiate(thread->GetTextModelUID(), ITextModel::kDefaultIID))
                                : nullptr);
  if (!mTextModel) return;
  // The start has to be set before the focus is asked for, because QueryTextFocus turns down a
  // focus whose thread does not begin at mStoryStart.
  mStoryStart = thread->GetTextStart();
  mSelection = OzTextRange();
  if (InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(QueryTextFocus())); focus)
    mSelection = OzTextRange(focus->GetStart() - mStoryStart, focus->GetEnd() - mStoryStart);
  // This comes last because creating the agents also loads them from the selection, which needs
  // both mStoryStart and mSelection in place.
  CreateAgents();
}

OzStory::~OzStory() { DeleteAgents(); }

// The cached text strand belongs to the former model, so it is dropped with it. With a null model
// the method stops early; no agents are made and IsValid stays false.
void OzStory::Bind(InterfacePtr<ITextModel> model, const RangeData* range) {
  mTextModel = std::move(model);
  mTextStrand.reset();
  mStoryStart = 0;
  if (!mTextModel) return;
  InitSelection(range);
  CreateAgents();
}

// The range and the host's focus both count in text-model indexes, and the selection is stored in
// story positions. If the thread starts at 40, a range of 45 to 48 becomes a selection of 5 to 8.
// Without a range or a focus in this model, both ends start from index 0.
void OzStory::InitSelection(const RangeData* range) {
  int32_t start = 0, end = 0;
  if (range) {
    start = range->Start();
    end = range->End();
  } else if (InterfacePtr<ITextFocus> focus(TextFocusUtils::QueryActiveFocus()); focus &&
             focus->GetTextModel() == GetTextModelUIDRef()) {
    start = focus->GetStart();
    end = focus->GetEnd();
  }
  int32_t threadStart = 0, span = 0;
  // If no thread holds the index, mStoryStart keeps the 0 that Bind gave it.
  if (ThreadAt(mTextModel, start, &threadStart, &span)) mStoryStart = threadStart;
  mSelection = OzTextRange(start - mStoryStart, end - mStoryStart);
}

// Both agents must exist and be set in their halves before the closing call, since
// OnSelectionChange does nothing until IsValid holds.
void OzStory::CreateAgents() {
  mParaAgent = std::make_unique<K2StrandAgent>(mTextModel, kParaAttrStrandBoss);
  mCharAgent = std::make_unique<K2StrandAgent>(mTextModel, kCharAttrStrandBoss);
  PHalf().SetAgent(mParaAgent.get());
  CHalf().SetAgent(mCharAgent.get());
  OnSelectionChange(true);
}

void OzStory::DeleteAgents() {
  // The halves show the idle agents again before the strand agents go.
  PHalf().SetAgent(&mNoParaAgent);
  CHalf().SetAgent(&mNoCharAgent);
  mCharAgent.reset();
  mParaAgent.reset();
}

// Rebinds the same object to another story of the same document. The old agents go before the new
// model arrives, and mStoryStart is worked out anew in Bind. If the story cannot be instantiated,
// the object stays unbound.
void OzStory::Reset(UID story, const RangeData* range) {
  mTextModel.reset();
  mTextStrand.reset();
  DeleteAgents();
  mSelection = OzTextRange();
  Bind(InterfacePtr<ITextModel>(mDoc ? static_cast<ITextModel*>(mDoc->Instantiate(story, ITextModel::kDefaultIID))
                                     : nullptr),
       range);
}

// The story is removed from the document first and this object's reference is given up last, so a
// caller must not use the pointer afterwards. The release happens even when there was nothing to
// delete.
void OzStory::DeleteAndRelease() {
  if (InterfacePtr<IStoryDeleteCmd> del(mTextModel, IStoryDeleteCmd::kDefaultIID); del)
    OzProcessCommand(InterfacePtr<ICommand>(del->CreateDeleteStoryCmd()));
  Release();
}

// The agents are part of the test because OnSelectionChange and ApplyAttributesTo use them without
// checking them again.
bool OzStory::IsValid() const { return mTextModel && mParaAgent && mCharAgent; }

// The cells of a table share one text model, so the start is compared as well; two cells with the
// same model UID but starts 40 and 55 are different stories.
bool OzStory::operator==(const OzStory& other) const {
  return GetDataBase() == other.GetDataBase() && mStoryStart == other.mStoryStart &&
         ::GetUID(mTextModel) == ::GetUID(other.mTextModel);
}

// Unlike the equality operator, this compares the text model alone and leaves the thread's start
// out of account.
bool OzStory::TextItemIsSameStory(const OzPageItem& textFrame) const {
  InterfacePtr<IStoryThread> thread(textFrame.QueryStoryThread());
  return thread && mTextModel && textFrame.GetDataBase() == GetDataBase() &&
         thread->GetTextModelUID() == ::GetUID(mTextModel);
}

// An unbound story still answers with its document's database.
IDataBase* OzStory::GetDataBase() const {
  if (mTextModel) return ::GetDataBase(mTextModel);
  return mDoc ? mDoc->GetDataBase() : nullptr;
}

UIDRef OzStory::GetTextModelUIDRef() const {
  return mTextModel ? UIDRef(::GetDataBase(mTextModel), ::GetUID(mTextModel)) : UIDRef();
}

// The span is asked for afresh on every call, because edits change it. If no thread holds
// mStoryStart, the result is 0.
int32_t OzStory::ThreadSpan() const {
  int32_t start = 0, span = 0;
  return ThreadAt(mTextModel, mStoryStart, &start, &span) ? span : 0;
}

UID OzStory::FrameListUID() const {
  // A cell's text has no frames of its own.
  return mTextModel && mStoryStart == 0 ? mTextModel->GetFrameListUID() : kInvalidUID;
}

// ---- Length and reading ----

int32_t OzStory::GetLength() const {
  UpdateNow(19);
  // The thread's last character is not counted: a span of 6 gives length 5. The lower bound keeps
  // a missing thread, with span 0, from giving -1.
  return std::max(ThreadSpan() - 1, 0);
}

void OzStory::GetInfo(long* selStart, long* selEnd, long* length) const {
  if (length) *length = GetLength();
  const OzTextRange* r = TextSelection();
  if (selStart) *selStart = r->mStart;
  if (selEnd) *selEnd = r->mEnd;
}

// Copies the text chunk by chunk and returns the number of UTF-16 units written, which may be less
// than asked for. One unit read gives one unit written, so start plus the result is where the next
// call should go on.
unsigned long OzStory::GetText(long start, long end, unsigned short* buffer, unsigned long capacity) const {
  UpdateNow(20);
  // The strand is kept for later calls; Bind and Reset clear it when the model changes.
  if (!mTextStrand) mTextStrand = StrandOf<ITextStrand>(mTextModel, kTextDataStrandBoss);
  ITextStrand* strand = mTextStrand.get();
  if (!strand || !buffer) return 0;
  InterfacePtr<IUnicodeUtils> unicode;  // asked for at the first private-use character
  bool unicodeAsked = false;
  unsigned long written = 0;
  InterfacePtr<IPMFont> font;
  // Starting at -1 forces a lookup at the first private-use character. A run of 12 found at index
  // 100 then sets this to 112, so indexes up to 111 reuse the same font.
  int32_t fontEnd = -1;  // text-model index where the font looked up may change
  while (written < capacity && start < end) {
    int32_t at = int32_t(start) + mStoryStart;
    int32_t n = 0;
    const char16_t* units = strand->PeekChunk(at, &n);
    // Without this exit a strand that has nothing at the index would keep the loop running
    // forever, since start would not advance.
    if (!units || n <= 0) break;
    // The smallest limit wins: with a chunk of 50 units, room for 20 and 30 left in the range, 20
    // are copied and the loop ends because the buffer is full.
    n = int32_t(std::min<long>({long(n), long(capacity - written), end - start}));
    for (int32_t i = 0; i < n; i++) {
      UTF32Char u = units[i];
      // The exchange marks the service as asked for even when the query returns null, so a failed
      // query is not repeated for later characters.
      if (u >= 0xE000 && u <= 0xF8FF && !std::exchange(unicodeAsked, true)) unicode.reset(QueryUnicodeUtils());
      if (u >= 0xE000 && u <= 0xF8FF && unicode) {
        if (at + i >= fontEnd) {
          int32_t run = 0;
          font = InterfacePtr<IPMFont>(QueryFontAt(mTextModel, at + i, &run));
          // Counting at least one character makes sure that a reported run of 0 covers just this
          // one, and the next private-use character looks up its own font.
          fontEnd = at + i + std::max(run, 1);
        }
        u = unicode->MapPrivateUse(u, font.get());
      }
      buffer[written++] = static_cast<unsigned short>(u);
    }
    start += n;
  }
  // A full buffer must not end in half a surrogate pair. The high half is dropped and not counted,
  // so a caller continuing from the returned count reads the pair whole. With a capacity of 1 at
  // such a pair the result is 0.
  if (written == capacity && written > 0 && OzUniIsHighSurrogate(buffer[written - 1])) written--;
  return written;
}

// Converts through a small buffer of 128 units, so the length of the story does not matter. The
// return value is the number of bytes made; the method itself adds no closing zero.
unsigned long OzStory::GetPlatformText(long start, long end, unsigned char* bytes, unsigned long size) const {
  UpdateNow(20);
  unsigned long out = 0;
  unsigned short piece[128];
  while (out < size && start < end) {
    unsigned long n = GetText(start, end, piece, 128);
    if (n == 0) break;
    int32_t read = 0;
    int32_t made = CTUnicodeTranslator::Instance()->TextCharToChar(piece, int32_t(n), bytes + out, int32_t(size - out),
                                                                   &read);
    out += static_cast<unsigned long>(made);
    // The translator may use fewer units than it was given, for instance when the output is full.
    // The position moves on by what it read, and reading nothing ends the loop instead of
    // repeating the same piece.
    if (read <= 0) break;
    start += read;
  }
  return out;
}

// The second value is the position just past the paragraph. With mStoryStart 40, position 5 is
// index 45; a paragraph found at 43 with length 10 gives 3 and 13. If none is found, the result is
// the empty range at pos.
std::pair<long, long> OzStory::FindParagraphContaining(long pos) const {
  auto strand = StrandOf<IParagraphStrand>(mTextModel, kParagraphStrandBoss);
  int32_t start = 0, length = 0;
  if (!strand || !strand->GetParagraph(int32_t(pos) + mStoryStart, &start, &length)) return {pos, pos};
  return {start - mStoryStart, start - mStoryStart + length};
}

// A caret takes the character before it, but not across a paragraph's start: in a paragraph
// beginning at 3, caret 8 gives 7 and caret 3 stays at 3. A selection that is not empty gives its
// own start.
long OzStory::GetSelectionStartLeaningBackwards() const {
  const OzTextRange* r = TextSelection();
  if (!r->IsEmpty()) return r->mStart;
  long start = r->mStart;
  return start > FindParagraphContaining(start).first ? start - 1 : start;
}

// Leaning matters only for a caret, and then both ends move together so that the result is still
// empty. A real range comes back unchanged.
void OzStory::GetSelection(long* start, long* end, LeanType lean) const {
  const OzTextRange* r = TextSelection();
  long s = r->mStart, e = r->mEnd;
  if (lean == kLeanBackwards && s == e) s = e = GetSelectionStartLeaningBackwards();
  if (start) *start = s;
  if (end) *end = e;
}

// For a range this is its start, not the end where the user may have stopped dragging.
long OzStory::GetCaretPos() const { return TextSelection()->mStart; }

// The iterator is made with new and handed to the caller to own, like those of the two methods
// below.
OzTextRunIterator* OzStory::NewTextRunIterator(long start, long end) const {
  return new OzTextRunIterator(this, start, end);
}
OzCAttrRunIterator* OzStory::NewCAttrRunIterator(long start, long end) const {
  return new OzCAttrRunIterator(this, start, end);
}
OzPAttrRunIterator* OzStory::NewPAttrRunIterator(long start, long end) const {
  return new OzPAttrRunIterator(this, start, end, 0);
}

// ---- Writing ----

bool OzStory::PutText(long pos, const unsigned short* text, unsigned long count) {
  // Tested before the model, so putting in nothing succeeds even on an unbound story.
  if (count == 0) return true;
  if (!mTextModel || !text) return false;
  // Has to run while positions still match the text; ReplaceText and DeleteText call it at the
  // same point.
  BeforePositionalEdit();
  // Groups the insertions and the attribute commands that follow into one sequence, so the host
  // undoes them as a single step.
  CmdUtils::SequenceContext seq;
  // The text up to its last return first: a paragraph takes the pending paragraph
  // attributes when its return arrives; what follows only the character attributes.
  unsigned long split = count;
  while (split > 0 && text[split - 1] != 0x0D) split--;
  struct Piece {
    const unsigned short* units;
    unsigned long n;
  };
  // With \r for the return, "ab\rcd" has its split at 3 and gives "ab\r" and "cd"; "ab\r" and "ab"
  // give one piece each. Empty pieces are not added, so reading a piece's last unit below is
  // valid.
  std::vector<Piece> pieces;
  if (split > 0) pieces.push_back({text, split});
  if (split < count) pieces.push_back({text + split, count - split});
  unsigned long left = count;
  for (const Piece& piece : pieces) {
    // If the second piece fails, the first stays in the story with the selection already moved for
    // it, and the non-zero remainder makes the method return false.
    if (!InsertUnits(pos, piece.units, piece.n)) break;
    bool endsWithReturn = piece.units[piece.n - 1] == 0x0D;
    ApplyAttributesTo(pos, pos + long(piece.n), true, endsWithReturn);
    // Returns carry no character overrides (after the pending ones went on, which would
    // otherwise cover them again).
    for (unsigned long i = 0; i < piece.n; i++)
      if (piece.units[i] == 0x0D)
        K2StoryAttributeMgr::ApplyAttributes(int32_t(pos + long(i)) + mStoryStart, 1, nullptr, mTextModel,
                                             kCharAttrStrandBoss);
    // The selection follows piece by piece, and the false below keeps the agents from reloading.
    // The pending attributes therefore survive for the second piece and for whatever is put in
    // next.
    mSelection.InsertText(int32_t(pos), int32_t(piece.n));
    OnSelectionChange(false);
    pos += long(piece.n);
    left -= piece.n;
  }
  // The host refuses further commands while its global error code is set, so it is cleared here
  // and failure is told by the return value alone.
  ErrorUtils::PMClearGlobalErrorCode();
  return left == 0;
}

// A character beyond the first plane takes two units, for example 0x1F600 becomes 0xD83D 0xDE00,
// and then occupies two positions in the story.
bool OzStory::PutText(long pos, unsigned long ch) {
  UniChar units[2];
  return PutText(pos, units, static_cast<unsigned long>(OzUniToUTF16(UTF32Char(ch), units)));
}

// Replaces the selection. The range is copied because DeleteText changes the selection, and the
// start is read again afterwards for the same reason. With a count of 0 a selected range is simply
// deleted.
bool OzStory::PutText(const unsigned short* text, unsigned long count) {
  const OzTextRange r = *TextSelection();
  if (!r.IsEmpty() && !DeleteText(r.mStart, r.mEnd)) return false;
  return PutText(long(TextSelection()->mStart), text, count);
}

bool OzStory::PutText(unsigned long ch) {
  UniChar units[2];
  return PutText(units, static_cast<unsigned long>(OzUniToUTF16(UTF32Char(ch), units)));
}

// With a count of 0 the text may be null, and the call then only deletes. The pending attributes
// are not applied here, unlike in PutText.
bool OzStory::ReplaceText(long start, long end, const unsigned short* text, unsigned long count) {
  if (!mTextModel || start > end || (count && !text)) return false;
  BeforePositionalEdit();
  std::u16string units(reinterpret_cast<const char16_t*>(text), count);
  if (OzProcessCommand(InterfacePtr<ICommand>(
          TextUtils::BuildReplaceTextCmd(mTextModel, int32_t(start) + mStoryStart, int32_t(end - start), units))) !=
      kSuccess)
    return false;
  // A selection behind the replaced range shifts by the change in length: replacing 2 to 5 with
  // one unit moves a selection of 8 to 9 by -2, to 6 to 7. A selection that ends at or before the
  // start needs no change.
  if (end <= mSelection.mStart) {
    int32_t d = int32_t(count) - int32_t(end - start);
    mSelection.Set(mSelection.mStart + d, mSelection.mEnd + d);
    OnSelectionChange(false);
  } else if (start < mSelection.mEnd) {
    // A selection that reaches into the range collapses to the end of the new text: 2 to 5
    // replaced with four units turns a selection of 4 to 9 into a caret at 6. The agents reload
    // because the text around the caret is new.
    mSelection.Set(int32_t(start + long(count)), int32_t(start + long(count)));
    OnSelectionChange(true);
  }
  return true;
}

bool OzStory::ReplaceText(long start, long end, unsigned long ch) {
  UniChar units[2];
  return ReplaceText(start, end, units, static_cast<unsigned long>(OzUniToUTF16(UTF32Char(ch), units)));
}

// An empty range succeeds without a command. The selection is adjusted only after the host has
// deleted the text, so a failed command leaves it untouched.
bool OzStory::DeleteText(long start, long end) {
  if (!mTextModel || start > end) return false;
  if (start == end) return true;
  BeforePositionalEdit();
  if (!DeleteUnits(start, end)) return false;
  OnSelectionChange(mSelection.DeleteText(int32_t(start), int32_t(end)));
  return true;
}

// The bare insertion, without attributes or selection upkeep; PutText adds both. The optional flag
// tells whether a command could be built at all, apart from whether it ran.
bool OzStory::InsertUnits(long pos, const unsigned short* text, unsigned long count, bool* made) const {
  InterfacePtr<ICommand> cmd(mTextModel && text ? NewInsertCmd(mTextModel, int32_t(pos) + mStoryStart, text, int32_t(count))
                                               : nullptr);
  if (made) *made = cmd != nullptr;
  return OzProcessCommand(cmd) == kSuccess;
}

// The bare deletion; DeleteText is the one that keeps the selection in step.
bool OzStory::DeleteUnits(long start, long end) const {
  if (!mTextModel) return false;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
  if (!cmd) return false;
  cmd->SetItemList(UIDList(GetTextModelUIDRef()));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(int32_t(start) + mStoryStart);
  // The command carries two integers: its default interface holds the start index and this one the
  // length, not the end.
  InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(int32_t(end - start));
  return OzProcessCommand(cmd) == kSuccess;
}

// An anchor character, Unicode's object replacement character, goes in first because the inline
// needs a place in the text. If the item cannot be made inline, the anchor is taken out again.
UID OzStory::PutItem(long pos, const OzPageItem& item) {
  if (!PutText(pos, 0xFFFCul)) return kInvalidUID;
  UID made = InternalInlineItem(pos, item);
  if (made.IsValid()) return made;
  DeleteText(pos, pos + 1);
  return kInvalidUID;
}

UID OzStory::PutItem(const OzPageItem& item) {
  if (!PutText(0xFFFCul)) return kInvalidUID;
  UpdateNow(20);
  // PutText leaves the caret right behind the anchor, so the anchor is one position back; with the
  // caret at 9 it is at 8.
  long at = TextSelection()->mStart - 1;
  UID made = InternalInlineItem(at, item);
  if (made.IsValid()) return made;
  DeleteText(at, at + 1);
  SetSelection(at, at, true);
  return kInvalidUID;
}

UID OzStory::InternalInlineItem(long pos, const OzPageItem& item) {
  // Item and story must share a database, since the command names both by UID within the one
  // database given to it.
  if (!mTextModel || item.GetDataBase() != GetDataBase()) return kInvalidUID;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInlineInsertCmdBoss));
  if (!cmd) return kInvalidUID;
  // The range is the anchor's place; the item list the item, then the inline it becomes.
  cmd->SetItemList(UIDList(GetDataBase(), item.GetUID()));
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(GetDataBase(), ::GetUID(mTextModel));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(int32_t(pos) + mStoryStart);
  if (OzProcessCommand(cmd) != kSuccess) {
    return kInvalidUID;
  }
  return item.GetUID();
}

// This and the other methods that put in whole stories return 0 for success and otherwise an error
// number, the opposite sense of the bool methods above.
int32_t OzStory::PutStory(long pos, const OzStory* source, const OzTextRange& sourceRange) {
  return InternalPutStory(OzTextRange(int32_t(pos), int32_t(pos)), source, sourceRange);
}

int32_t OzStory::PutStory(const OzStory* source, const OzTextRange& sourceRange) {
  return InternalPutStory(*TextSelection(), source, sourceRange);
}

// Copies a range of another story over the destination and then brings this story's selection into
// line. An empty destination makes it an insertion.
int32_t OzStory::InternalPutStory(const OzTextRange& destination, const OzStory* source,
                                  const OzTextRange& sourceRange) {
  if (!source || !source->mTextModel || !mTextModel) return 1;
  // Both stories are recomposed fully before the command is built.
  source->UpdateNow(0);
  UpdateNow(0);
  // The two stories may start at different indexes of their models, so each range is shifted by
  // its own story's start.
  InterfacePtr<ICommand> cmd(TextUtils::BuildCopyStoryRangeCmd(
      source->GetTextModelUIDRef(), sourceRange.mStart + source->mStoryStart, sourceRange.mEnd + source->mStoryStart,
      GetTextModelUIDRef(), destination.mStart + mStoryStart, destination.mEnd + mStoryStart));
  if (!cmd) return 1;
  ErrorCode e = OzProcessCommand(cmd);
  if (e != kSuccess) {
    return e;
  }
  int32_t sourceLength = sourceRange.GetLength();
  // An overlapped selection becomes a caret behind the copied text. One at or behind the
  // destination shifts: copying 4 units over 2 to 5 moves a caret from 8 to 9. For an empty
  // destination at the caret, the shift puts the caret behind the new text.
  if (mSelection.mStart < destination.mEnd && mSelection.mEnd > destination.mStart) {
    mSelection.Set(destination.mStart + sourceLength, destination.mStart + sourceLength);
  } else if (mSelection.mStart >= destination.mEnd) {
    // The destination can be the selection itself, so the difference is worked out before Set
    // changes it.
    int32_t d = sourceLength - destination.GetLength();
    mSelection.Set(mSelection.mStart + d, mSelection.mEnd + d);
  }
  OnSelectionChange(true);
  return 0;
}

int32_t OzStory::PutImportStream(long pos, OzStream* stream) {
  return InternalPutImportStream(OzTextRange(int32_t(pos), int32_t(pos)), stream);
}

int32_t OzStory::PutImportStream(OzStream* stream) { return InternalPutImportStream(*TextSelection(), stream); }

// The stream becomes a temporary story, whose text is copied into place. That story is deleted
// whether or not the copy succeeded, and because GetLength leaves out the last character, that one
// is not copied.
int32_t OzStory::InternalPutImportStream(const OzTextRange& range, OzStream* stream) {
  if (!mDoc) return 1;
  int32_t error = 0;
  OzStory* made = OzStory::CreateFromImportStream(mDoc.get(), stream, error);
  // A failure without an error number is turned into 1, since 0 would read as success.
  if (!made) return error ? error : 1;
  int32_t result = InternalPutStory(range, made, OzTextRange(0, made->GetLength()));
  made->DeleteAndRelease();
  return result;
}

int32_t OzStory::PutIDTaggedText(long pos, const unsigned short* text, unsigned long count) {
  return InternalPutIDTaggedText(OzTextRange(int32_t(pos), int32_t(pos)), text, count);
}

int32_t OzStory::PutIDTaggedText(const unsigned short* text, unsigned long count) {
  return InternalPutIDTaggedText(*TextSelection(), text, count);
}

#if !OZ_SIGILO_BUILD
namespace {

// Compares without regard to ASCII case by lowering both sides, so "<PSTYLE:" matches "<pStyle:".
// Text shorter than the tag does not match.
bool StartsWithTag(const unsigned short* text, unsigned long count, const char* tag) {
  size_t n = std::char_traits<char>::length(tag);
  if (count < n) return false;
  for (size_t i = 0; i < n; i++) {
    unsigned short c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned short>(c + 32);
    char t = tag[i];
    if (t >= 'A' && t <= 'Z') t = char(t + 32);
    if (c != static_cast<unsigned char>(t)) return false;
  }
  return true;
}

}  // namespace
#endif

// The host writer of tagged text, reached through this hook (tests record what it is asked).
OzStoryPreambleWriter gOzStoryPreambleWriter = &InDesignTagPutter::WriteParagraphPreamble;

// Text that comes before any paragraph style takes the paragraph it goes into: one character
// there is written as host tagged text in front of it. In the Sigilo build, at the insertion
// point that character is a return put in for the purpose, so that the attributes pending
// there count too; elsewhere it is the character at the range's start, or, in an empty range
// inside a paragraph, the one before. The other builds take the character before an empty
// range, else the one at its start.
int32_t OzStory::InternalPutIDTaggedText(const OzTextRange& where, const unsigned short* text, unsigned long count) {
  if (!mDoc || (count && !text)) return 1;
  const OzTextRange range = where;  // it may be the selection, which a temporary return moves
  std::vector<unsigned short> buffer;
#if OZ_SIGILO_BUILD
  // The text is scanned once ahead of the import to learn whether it has any text and whether a
  // paragraph style comes with it. The inner block ends the scanner and its stream before the
  // story is edited.
  IDTagScannerAgent probe;
  {
    OzMemoryStreamAgent units(text, int32_t(count));
    OzTextStream in(&units, kOzTextEncodingUTF16Native, kOzStreamText);
    InDesignTagScanner scanner(mDoc.get());
    scanner.Run(in, &probe);
  }
  const OzTextRange* caret = TextSelection();
  const long p = range.mStart;
  // No preamble is written if the scan saw no text, if it saw a paragraph style, or if the hook is
  // null.
  if (!probe.TextSeen() || probe.ParagraphStyleSeen() || !gOzStoryPreambleWriter) {
    UpdateNow(0);
  } else if (caret->IsEmpty() && caret->mStart == p) {
    const unsigned short kReturn = 13;
    // As this piece ends with a return, PutText applies the pending paragraph attributes to it as
    // well as the character ones. With the caret at 7 the return takes 7 to 8, which is the range
    // the writer then reads.
    if (!PutText(&kReturn, 1)) return 1;
    UpdateNow(0);
    gOzStoryPreambleWriter(this, int32_t(p), int32_t(p + 1), buffer);
    // The buffer already holds what was needed from the return, so it can go; the caret is then
    // set back to where it was, and range still describes the original place.
    if (!DeleteText(p, p + 1)) return 1;
    SetSelection(p, p, false);
  } else {
    UpdateNow(0);
    // In a paragraph starting at 3, an empty range at 5 reads the character at 4, an empty range
    // at 3 reads the one at 3, and a range of 5 to 9 reads the one at 5.
    const long at = range.IsEmpty() && p > FindParagraphContaining(p).first ? p - 1 : p;
    gOzStoryPreambleWriter(this, int32_t(at), int32_t(at + 1), buffer);
  }
#else
  UpdateNow(0);
  if (!StartsWithTag(text, count, "<ParaStyle:") && !StartsWithTag(text, count, "<pStyle:") && gOzStoryPreambleWriter) {
    int32_t p = range.mStart;
    // An empty range at 5 reads position 4, while one at 0 stays at 0 because nothing comes before
    // it.
    if (range.IsEmpty() && p >= 1) p--;
    gOzStoryPreambleWriter(this, p, p + 1, buffer);
  }
#endif
  // The preamble must stand in front of the text, so that it sets the paragraph the text begins
  // in.
  buffer.insert(buffer.end(), text, text + count);
  int32_t error = 0;
  OzStory* made = OzStory::CreateFromIDTaggedText(mDoc.get(), buffer.data(), int32_t(buffer.size()), error);
  if (!made) return error ? error : 1;
  int32_t result = InternalPutStory(range, made, OzTextRange(0, made->GetLength()));
  made->DeleteAndRelease();
  return result;
}

// ---- Selection and view ----

void OzStory::SetSelection(long start, long end, bool show) {
  // Setting the same range again does not reload the agents, so attributes pending at the caret
  // are not lost.
  if (mSelection.mStart == start && mSelection.mEnd == end) {
    if (show) ShowSelection();
    return;
  }
  mSelection.Set(int32_t(start), int32_t(end));
  if (show) {
    ShowSelection();
    ErrorUtils::PMClearGlobalErrorCode();
  }
  OnSelectionChange(true);
}

// Does nothing unless the host's active selection is in this story's database, so a story of
// another document does not disturb it.
void OzStory::ShowSelection() const {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  if (!sel || !mTextModel || sel->GetDataBase() != GetDataBase()) return;
  InterfacePtr<ITextSelectionSuite> suite(sel, ITextSelectionSuite::kDefaultIID);
  if (!suite) return;
  const OzTextRange* r = TextSelection();
  suite->SetTextSelection(GetTextModelUIDRef(), RangeData(r->mStart + mStoryStart, r->mEnd + mStoryStart),
                          Selection::kScrollIntoView);
}

// When the host's focus already covers exactly this range, the selection is left alone after the
// tool switch.
void OzStory::Activate() {
  K2Utils::SelectTextTool();
  if (InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(QueryTextFocus())); focus) {
    const OzTextRange* r = TextSelection();
    if (focus->GetStart() == r->mStart + mStoryStart && focus->GetEnd() == r->mEnd + mStoryStart) return;
  }
  ShowSelection();
  ErrorUtils::PMClearGlobalErrorCode();
}

// Returns the host's focus only when it lies in this model and in this thread, so a focus in
// another cell of the same table gives null. The caller takes over the reference.
IPMUnknown* OzStory::QueryTextFocus() const {
  InterfacePtr<ITextFocus> focus(TextFocusUtils::QueryActiveFocus());
  if (!focus || !mTextModel || focus->GetTextModel() != GetTextModelUIDRef()) return nullptr;
  int32_t start = 0, span = 0;
  if (!ThreadAt(mTextModel, focus->GetStart(), &start, &span) || start != mStoryStart) return nullptr;
  return focus.forget();
}

namespace {

enum class EditOp { kDelete, kCut, kCopy };

}  // namespace

// Acts on what the host has in focus, not on the stored selection; without a focus in this story,
// or with just a caret, it returns false. The reload flag is not written for a copy, so callers
// start it at false.
static bool EditFocus(OzStory& story, OzTextRange& selection, EditOp op, bool* reload) {
  InterfacePtr<ITextFocus> focus(static_cast<ITextFocus*>(story.QueryTextFocus()));
  if (!focus || focus->GetStart() == focus->GetEnd()) return false;
  InterfacePtr<ITextFocusEdit> edit(focus, ITextFocusEdit::kDefaultIID);
  if (!edit) return false;
  InterfacePtr<IClipboardController> clip(QueryClipboardController());
  ErrorCode e = op == EditOp::kDelete ? edit->Delete() : op == EditOp::kCut ? edit->Cut(clip) : edit->Copy(clip);
  ErrorUtils::PMClearGlobalErrorCode();
  if (e != kSuccess) return false;
  if (op != EditOp::kCopy)
    *reload = selection.DeleteText(focus->GetStart() - story.GetStoryStart(), focus->GetEnd() - story.GetStoryStart());
  return true;
}

bool OzStory::DeleteSelection() {
  bool reload = false;
  if (!EditFocus(*this, mSelection, EditOp::kDelete, &reload)) return false;
  OnSelectionChange(reload);
  return true;
}

bool OzStory::CutSelection() {
  bool reload = false;
  if (!EditFocus(*this, mSelection, EditOp::kCut, &reload)) return false;
  OnSelectionChange(reload);
  return true;
}

// The flag goes unused because copying changes neither the text nor the selection.
bool OzStory::CopySelection() {
  bool reload = false;
  return EditFocus(*this, mSelection, EditOp::kCopy, &reload);
}

// Builds a focus for the given range instead of using the current one, so the stored selection
// plays no part and stays as it is.
bool OzStory::CopyText(long start, long end) {
  InterfacePtr<ITextFocus> focus(
      TextFocusUtils::NewFocus(GetTextModelUIDRef(), int32_t(start) + mStoryStart, int32_t(end) + mStoryStart));
  InterfacePtr<ITextFocusEdit> edit(focus, ITextFocusEdit::kDefaultIID);
  InterfacePtr<IClipboardController> clip(QueryClipboardController());
  if (!edit) return false;
  bool ok = edit->Copy(clip) == kSuccess;
  ErrorUtils::PMClearGlobalErrorCode();
  return ok;
}

// ---- Composition and geometry ----

void OzStory::UpdateNow(long level) const {
  // The level picks the amount of work: 0 runs the recompose command, 10 as in IsOverset asks the
  // composer directly, and 19 or 20 as in GetLength and GetText do neither.
  if (level < 1) {
    Recompose();
  } else if (level <= 10) {
    InterfacePtr<IFrameListComposer> composer(GetDataBase(), FrameListUID(), IFrameListComposer::kDefaultIID);
    if (composer) composer->RecomposeThruNthFrame(-1);
  }
}

void OzStory::Recompose() const {
  auto list = Get<IFrameList>(GetDataBase(), FrameListUID());
  // Without this check an empty frame list would lead to asking for frame -1 below. With three
  // frames the command is given the one at index 2.
  if (!list || list->GetFrameCount() < 1) return;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
  if (!cmd) return;
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(GetDataBase(), list->GetNthFrameUID(list->GetFrameCount() - 1));
  OzProcessCommand(cmd);
}

bool OzStory::IsOverset() const {
  UpdateNow(10);
  IDataBase* db = GetDataBase();
  auto ranges = TextComposer::Compose(db, FrameListUID());
  if (ranges.empty()) return false;
  int32_t last = -1;
  for (auto& r : ranges)
    if (r.span > 0) last = r.start + r.span - 1;
  // Compares the last composed index with the last one of the thread. With a span of 21, composing
  // up to 19 means overset text and up to 20 does not. If no frame holds any text, the answer is
  // false.
  return last != -1 && last < ThreadSpan() - 1;
}

namespace {

// The page item that owns a column item.
UID OwnerOf(IDataBase* db, UID column) {
  auto h = Get<IHierarchy>(db, column);
  return h ? h->GetParentUID() : kInvalidUID;
}

}  // namespace

OzPageItem OzStory::GetTextItemContaining(long pos, bool* overset) const {
  UpdateNow(0);
  // A position of -1 stands for the start of the selection, here and in the line and font queries
  // below.
  if (pos == -1) pos = TextSelection()->mStart;
  IDataBase* db = GetDataBase();
  auto ranges = TextComposer::Compose(db, FrameListUID());
  // With no frames at all the result is an item made from the document alone, and the overset flag
  // is not written.
  if (ranges.empty()) return OzPageItem(mDoc.get());
  int32_t index = int32_t(pos) + mStoryStart;
  const TextComposer::FrameRange* found = nullptr;
  for (auto& r : ranges)
    if (index >= r.start && index < r.start + r.span) found = &r;
  if (overset) *overset = found == nullptr;
  // Text that is in no frame is reported with the last frame that holds some, or with the first
  // frame if they are all empty.
  if (!found) {
    found = &ranges.front();
    for (auto& r : ranges)
      if (r.span > 0) found = &r;
  }
  return OzPageItem(mDoc.get(), OwnerOf(db, found->frame));
}

// Compares the owners of the first and last columns, so a text frame with several columns still
// counts as one item.
bool OzStory::HasSingleTextItem() const {
  IDataBase* db = GetDataBase();
  auto list = Get<IFrameList>(db, FrameListUID());
  if (!list || list->GetFrameCount() < 1) return false;
  return OwnerOf(db, list->GetNthFrameUID(0)) == OwnerOf(db, list->GetNthFrameUID(list->GetFrameCount() - 1));
}

IOzPageItemIterator* OzStory::NewTextItemListIterator() const {
  IDataBase* db = GetDataBase();
  UIDList items(db);
  if (auto list = Get<IFrameList>(db, FrameListUID()))
    for (int32 i = 0; i < list->GetFrameCount(); i++) {
      UID owner = OwnerOf(db, list->GetNthFrameUID(i));
      // Columns of the same frame follow one another, so comparing with the last owner added is
      // enough: owners A, A, B give A, B.
      if (items.IsEmpty() || items[items.Length() - 1] != owner) items.Append(owner);
    }
  return new K2PageItemListIterator(mDoc.get(), items);
}

bool OzStory::GetTextLineInfo(long pos, OzPoint* origin, double* height) const {
  UpdateNow(0);
  if (pos == -1) pos = TextSelection()->mStart;
  auto wax = StrandOf<IWaxStrand>(mTextModel, kWaxStrandBoss);
  K2WaxLine line;
  int32_t index = int32_t(pos) + mStoryStart;
  // The line is needed even if only the origin is wanted, because its frame supplies the transform
  // used below.
  if (!wax || !wax->GetLineAt(index, &line)) return false;
  if (height) *height = line.height;
  if (origin) {
    PMPoint p;
    if (!wax->GetOrigin(index, &p)) return false;
    // The origin is taken from the frame's inner coordinates to the pasteboard first; the
    // document's own conversion to the spread has to come after that.
    p = TransformUtils::InnerToPasteboard(GetDataBase(), line.frame).Transform(p);
    origin->Set(p);
    if (mDoc) mDoc->NativeSpreadToSpread(origin);
  }
  return true;
}

bool OzStory::GetFontAscentDescent(long pos, double* ascent, double* descent) const {
  UpdateNow(0);
  if (pos == -1) pos = TextSelection()->mStart;
  PMReal a = 0, d = 0;
  // The outputs are filled only on success, so a caller's values stay as they were when this
  // returns false.
  if (!mTextModel || !K2GetDrawingStyle(mTextModel, int32_t(pos) + mStoryStart, nullptr, &a, &d)) return false;
  if (ascent) *ascent = a;
  if (descent) *descent = d;
  return true;
}

// ---- Inline items ----

OzInlineItem OzStory::GetInlineItem(long pos) const {
  auto strand = StrandOf<IOwnedItemStrand>(mTextModel, kOwnedItemStrandBoss);
  // If the strand is not there, the result wraps the invalid UID instead of failing.
  return OzInlineItem(mDoc.get(), strand ? strand->GetOwnedUID(int32_t(pos) + mStoryStart) : kInvalidUID);
}

K2InlineItemIterator* OzStory::NewInlineItemIterator(long start, long end, bool forward) const {
  start = std::max(start, 0L);
  // An empty range means the one character at start: 5 to 5 looks at 5 to 6. The limit that
  // follows turns this back into nothing at the story's end, and the iterator is then empty.
  if (start == end) end = start + 1;
  end = std::min(end, long(GetLength()));
  std::vector<UID> uids;
  auto strand = StrandOf<IOwnedItemStrand>(mTextModel, kOwnedItemStrandBoss);
  if (strand && start < end) uids = strand->GetOwnedUIDs(int32_t(start) + mStoryStart, int32_t(end) + mStoryStart);
  if (!forward) std::reverse(uids.begin(), uids.end());
  return new K2InlineItemIterator(mDoc.get(), uids);
}

// ---- Pending attributes ----

bool OzStory::ApplyAttributesTo(long start, long end, bool characters, bool paragraphs) {
  // Without a model and agents this succeeds only if nothing was asked for.
  if (!IsValid()) return !characters && !paragraphs;
  int32_t from = int32_t(start) + mStoryStart, length = int32_t(end - start);
  if (!paragraphs) return characters ? mCharAgent->ApplyTo(from, length) : true;
  bool ok = true;
  {
    // The vault is made from the paragraph half before the agents apply anything and is applied
    // last over the same range, so it has to outlive both calls between.
    OzParagraphAttributeMgr::HackedAttributeVault kept(PHalf());
    ok = mParaAgent->ApplyTo(from, length);
    // The call stands before the running result, so a failed paragraph step does not keep the
    // character step or the vault from being applied.
    if (characters) ok = mCharAgent->ApplyTo(from, length) && ok;
    ok = kept.ApplyTo(mTextModel, from, length) && ok;
  }
  return ok;
}

bool OzStory::ApplyParagraphAttributes() {
  long caret = GetCaretPos();
  // A caret at 8 covers the character from 7 to 8. At the story's start there is none before it,
  // so the empty range at 0 is used.
  return caret >= 1 ? ApplyAttributesTo(caret - 1, caret, false, true) : ApplyAttributesTo(0, 0, false, true);
}

void OzStory::OnSelectionChange(bool reload) {
  if (!reload || !IsValid()) return;
  // A caret loads from the character before it within its paragraph, so text put in there carries
  // on that character's formatting. Loading replaces what the agents hold, which is why PutText
  // asks for no reload.
  int32_t at = int32_t(GetSelectionStartLeaningBackwards()) + mStoryStart;
  mParaAgent->LoadFrom(at);
  mCharAgent->LoadFrom(at);
}

// ---- The document's and the page item's stories ----

OzStory* OzStory::CreateFromImportStream(OzDocument* doc, OzStream* stream, int32_t& error) {
  // The document must not be null. The caller owns the story returned; InternalPutImportStream
  // ends such a story with DeleteAndRelease. A null result leaves the reason in error, which may
  // still be 0.
  UID story = doc->CreateStoryUIDFromImportStream(stream, error);
  return story.IsValid() ? new OzStory(doc, story, nullptr) : nullptr;
}

OzStory* OzStory::CreateFromIDTaggedText(OzDocument* doc, const UniChar* text, int32_t length, int32_t& error) {
  UID story = doc->CreateStoryUIDFromIDTaggedText(text, length, error);
  return story.IsValid() ? new OzStory(doc, story, nullptr) : nullptr;
}

OzStory* OzStory::QuerySelected() {
  OzPageItemType type = kOzNoItemType;
  OzPageItem item = OzSelectionMgr::GetSelectedPageItem(nullptr, &type);
  // Anything but a text item gives null; otherwise the caller owns a new story bound to the thread
  // of the selected frame.
  return type == kOzTextItemType ? new OzStory(item) : nullptr;
}
