/*
 * Cuts a range of a story into runs: stretches with the same attributes and, in the kind
 * iterators, the same kind of character. An iterator keeps one run object and moves it along, so a
 * returned run holds its values only until the next step. The next run starts at the end of the
 * last; agents on the attribute strands tell where attributes change, and the text itself is
 * scanned for a change of kind. Setting a run moves its agents to its start. Runs count from the
 * story's start while the strands count from the model's, so the story start is added before a
 * strand is asked.
 */
#include "oz/OzTextRun.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "indesign/IHierarchy.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextStrands.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oz/tstring.h"

// The set of codes here has to stay the same as in NotPlain and AnyNotPlain. KindSplit classifies
// the first unit with this function but scans plain text with those two, so a kind added only here
// would be swallowed by a plain run.
OzTextRunType OzTextRunTypeOf(unsigned short c) {
  switch (c) {
    case 0xFFFC:
      return kOzTextRunObject;
    case 0x18:
      return kOzTextRunSpecial18;
    case 0x19:
      return kOzTextRunSpecial19;
    case 0x16:
      return kOzTextRunSpecial16;
    case 0x17:
      return kOzTextRunSpecial17;
    default:
      return kOzTextRunPlain;
  }
}

namespace {

template <class T>
T* QueryStrand(const OzStory* story, ClassID cls) {
  ITextModel* model = story ? story->GetTextModel() : nullptr;
  return model ? static_cast<T*>(model->QueryStrand(cls, T::kDefaultIID)) : nullptr;
}

OzDocument* DocOf(const OzStory* story) { return story ? story->GetDocument() : nullptr; }

// Whether a unit is of another kind than plain text: 0x16..0x19 and U+FFFC (OzTextRunTypeOf).
inline bool NotPlain(char16_t u) { return u == 0xFFFC || uint16_t(u - 0x16) < 4; }

// Whether one of 8 units is NotPlain: one vector compare instead of 8 branches.
typedef uint16_t Units8 __attribute__((vector_size(16)));
typedef int16_t Lanes8 __attribute__((vector_size(16)));  // what comparing them gives
// The units are copied into the vector because the pointer need not be aligned to 16 bytes.
inline bool AnyNotPlain(const char16_t* units) {
  Units8 u;
  std::memcpy(&u, units, sizeof u);
  // The lanes are unsigned and wrap, so one compare covers both ends of the range: 0x19 gives 3
  // and hits, 0x15 gives 0xFFFF and does not. A hit sets all bits of its lane.
  const Lanes8 hit = (u == 0xFFFC) | ((u - 0x16) < 4);
  uint64_t lanes[2];
  std::memcpy(lanes, &hit, sizeof lanes);
  return (lanes[0] | lanes[1]) != 0;
}

// The stretch from `from` (story positions) up to `boundary` whose characters are of the
// kind of the first: its end and that kind.
long KindSplit(const ITextStrand* text, int32_t offset, long from, long boundary, OzTextRunType* type) {
  *type = kOzTextRunPlain;
  // Returning `from` means an empty stretch, which NextOfKind turns into null.
  if (!text || from >= boundary) return from;
  long at = from;
  bool first = true;
  while (at < boundary) {
    int32_t n = 0;
    const char16_t* units = text->PeekChunk(int32_t(at) + offset, &n);
    if (!units || n <= 0) break;
    // A chunk may reach past the boundary: with 100 units in it and 30 left to the boundary, only
    // 30 are looked at.
    const int32_t stop = int32_t(std::min<long>(n, boundary - at));
    int32_t i = 0;
    // The first unit of the first chunk fixes the kind; later chunks are compared with it, so a
    // run can span several chunks.
    if (first) {
      *type = OzTextRunTypeOf(units[0]);
      first = false;
      i = 1;
    }
    if (*type == kOzTextRunPlain) {
      // Most text is plain: tested 8 units at a time until a block holds another kind.
      while (i + 8 <= stop && !AnyNotPlain(units + i)) i += 8;
      while (i < stop && !NotPlain(units[i])) i++;
    } else {
      while (i < stop && OzTextRunTypeOf(units[i]) == *type) i++;
    }
    at += i;
    // Stopping inside the chunk means another kind was met. Otherwise the chunk was used up and
    // the next one is read.
    if (i < stop) return at;
  }
  // If no unit could be read at all, the whole stretch counts as plain, so the iteration still
  // moves on. After a later failed read the run ends where reading stopped.
  return first ? boundary : at;
}

// The run set from `from` to where its kind of characters changes before `boundary`; null
// when that leaves nothing.
template <class Run>
Run* NextOfKind(Run& run, const ITextStrand* text, int32_t offset, long from, long boundary) {
  if (boundary <= from) return nullptr;
  OzTextRunType type;
  long end = KindSplit(text, offset, from, boundary, &type);
  if (end <= from) return nullptr;
  run.Set(from, end, type);
  return &run;
}

}  // namespace

// ---- K2TextRunAttrAgent ----

K2TextRunAttrAgent::K2TextRunAttrAgent(const OzStory* story, const ClassID& strand)
    : mStory(story), mStrand(QueryStrand<IAttributeStrand>(story, strand)) {}

K2TextRunAttrAgent::~K2TextRunAttrAgent() = default;

// The index is a model position, with the story start already added. Without a strand the style
// and the list stay as they were.
void K2TextRunAttrAgent::SetPosition(int32_t index) {
  if (!mStrand) return;
  int32 count = 0;
  mStyle = mStrand->GetStyleUID(index, &count);
  mList = mStrand->GetLocalOverrides(index, &count);
}

// Position, range end and result count from the story's start; textOffset is added only for the
// strand queries. From position 10, a stretch of 5 followed by an equal one of 3 gives 18, or 16
// if the range ends there.
int32_t K2TextRunAttrAgent::FindJoinedRunTerminus(int32_t textOffset, int32_t position, int32_t rangeEnd) const {
  // Without a strand there are no changes to find, so the rest of the range is one run.
  if (!mStrand) return rangeEnd;
  IDataBase* db = mStory ? mStory->GetDataBase() : nullptr;
  int32 count = 0;
  UID style = mStrand->GetStyleUID(textOffset + position, &count);
  const AttributeBossList* first = mStrand->GetLocalOverrides(textOffset + position, &count);
  // Giving back the position itself yields an empty run, which ends the caller's iteration.
  if (!first || count <= 0) return std::min(position, rangeEnd);
  int32_t at = position + count;
  while (at < rangeEnd) {
    int32 next = 0;
    UID s = mStrand->GetStyleUID(textOffset + at, &next);
    const AttributeBossList* list = mStrand->GetLocalOverrides(textOffset + at, &next);
    // Neighbouring stretches join only if both the style and the local overrides are equal. The
    // test of `next` also keeps the loop from standing still on a zero length.
    if (!list || next <= 0 || s != style || !list->IsEqual(*first, db)) break;
    at += next;
  }
  return std::min(at, rangeEnd);
}

// ---- Runs ----

OzBaseTextRun::OzBaseTextRun(const OzStory* story) : mStory(OzRef<OzStory>::Retain(const_cast<OzStory*>(story))) {}

OzBaseTextRun::~OzBaseTextRun() = default;

void OzBaseTextRun::Set(long start, long end, OzTextRunType type) {
  mStart = start;
  mEnd = end;
  mType = type;
}

// False means only that memory ran out; an empty run or one with no story gives true and an empty
// text.
bool OzBaseTextRun::GetText(tstring& text) const {
  text.clear();
  if (!mStory || mEnd <= mStart) return true;
  try {
    text.reserve(tstring::size_type(mEnd - mStart));
    std::u16string units(size_t(mEnd - mStart), u'\0');
    unsigned long n = mStory->GetText(mStart, mEnd, reinterpret_cast<unsigned short*>(units.data()),
                                      static_cast<unsigned long>(units.size()));
    // Only the n units the story delivered are taken, which may be fewer than the buffer holds.
    text.assign(reinterpret_cast<const UniChar*>(units.data()), tstring::size_type(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The offset counts from the run's start. An offset at or past the run's end gives 0 units.
unsigned long OzBaseTextRun::GetText(unsigned short* units, unsigned long max, long offset) const {
  if (!mStory || !units || offset < 0 || offset >= mEnd - mStart) return 0;
  return mStory->GetText(mStart + offset, mEnd, units, max);
}

// The attribute manager is a base and is built before the agents, so it starts with null agents
// and gets them in the body. The run owns the agents; the two halves hold plain pointers to them.
OzTextRun::OzTextRun(const OzStory* story)
    : OzBaseTextRun(story),
      OzTextAttributeMgr(DocOf(story), nullptr, nullptr),
      mParaAgent(new K2TextRunAttrAgent(story, kParaAttrStrandBoss)),
      mCharAgent(new K2TextRunAttrAgent(story, kCharAttrStrandBoss)) {
  PHalf().SetAgent(mParaAgent.get());
  CHalf().SetAgent(mCharAgent.get());
}

OzTextRun::~OzTextRun() = default;

void OzTextRun::Set(long start, long end, OzTextRunType type) {
  OzBaseTextRun::Set(start, end, type);
  int32_t at = int32_t(start) + (mStory ? mStory->GetStoryStart() : 0);
  mParaAgent->SetPosition(at);
  mCharAgent->SetPosition(at);
  // The root fonts are cleared after the agents have moved, as they belong to the attributes at
  // the old start.
  PHalf().ClearRootFont();
  CHalf().ClearRootFont();
}

template <class Mgr>
OzOneStrandRun<Mgr>::OzOneStrandRun(const OzStory* story, const ClassID& strand)
    : OzBaseTextRun(story), Mgr(DocOf(story), nullptr), mAgent(new K2TextRunAttrAgent(story, strand)) {
  Mgr::SetAgent(mAgent.get());
}

template <class Mgr>
OzOneStrandRun<Mgr>::~OzOneStrandRun() = default;

template <class Mgr>
void OzOneStrandRun<Mgr>::Set(long start, long end, OzTextRunType type) {
  OzBaseTextRun::Set(start, end, type);
  mAgent->SetPosition(int32_t(start) + (mStory ? mStory->GetStoryStart() : 0));
  Mgr::ClearRootFont();
}

// The member functions are defined in this source file, so a run over another manager needs its
// own instantiation here.
template class OzOneStrandRun<OzCharacterAttributeMgr>;
template class OzOneStrandRun<OzParagraphAttributeMgr>;

OzCAttrRun::OzCAttrRun(const OzStory* story) : OzOneStrandRun(story, kCharAttrStrandBoss) {}

OzPAttrRun::OzPAttrRun(const OzStory* story) : OzOneStrandRun(story, kParaAttrStrandBoss) {}

// ---- Iterators ----

namespace {

void Clamp(const OzStory* story, long* start, long* end) {
  // With a length of 50, the range 10 to 80 becomes 10 to 50, and 60 to 80 becomes the empty 50 to
  // 50. A null story counts as length 0.
  long length = story ? story->GetLength() : 0;
  *end = std::min(*end, length);
  *start = std::clamp(*start, 0L, std::max(*end, 0L));
}

}  // namespace

template <class Run>
OzRunIterator<Run>::OzRunIterator(const OzStory* story, long start, long end)
    : mStory(story), mRun(new Run(story)), mRangeStart(start), mRangeEnd(end) {
  Clamp(story, &mRangeStart, &mRangeEnd);
  Rewind();
}

template <class Run>
OzRunIterator<Run>::~OzRunIterator() = default;

template <class Run>
void OzRunIterator<Run>::Rewind() {
  // An empty run at the range start: NextObject goes on from the run's end, so the first step
  // begins there.
  mRun->Set(mRangeStart, mRangeStart, kOzTextRunPlain);
}

template class OzRunIterator<OzPAttrRun>;
template class OzRunIterator<OzCAttrRun>;
template class OzRunIterator<OzTextRun>;

OzPAttrRunIterator::OzPAttrRunIterator(const OzStory* story, long start, long end, int32_t join)
    : OzRunIterator(story, start, end), mJoin(join) {
  if (mJoin == kEachParagraph) mParagraphs.reset(QueryStrand<IParagraphStrand>(story, kParagraphStrandBoss));
}

OzPAttrRunIterator::~OzPAttrRunIterator() = default;

bool OzPAttrRunIterator::IsValid() const { return mRun && mRun->IsValid(); }

OzPAttrRun* OzPAttrRunIterator::FirstObject() {
  Rewind();
  return NextObject();
}

OzPAttrRun* OzPAttrRunIterator::NextObject() {
  long from = mRun->GetEnd();
  // This also covers a null story: its range was clamped to nothing, so mStory is not used below.
  if (from >= mRangeEnd) return nullptr;
  int32_t offset = mStory->GetStoryStart();
  long end = from;
  if (mJoin == kEachParagraph) {
    int32 start = 0, length = 0;
    // The strand answers in model positions. With a story start of 100, a paragraph at 120 of
    // length 30 ends at 50 in the story. If the call fails, `end` stays at `from` and the
    // iteration ends.
    if (mParagraphs && mParagraphs->GetParagraph(int32_t(from) + offset, &start, &length))
      end = std::min(long(start + length - offset), mRangeEnd);
  } else {
    end = mRun->ParagraphAgent().FindJoinedRunTerminus(offset, int32_t(from), int32_t(mRangeEnd));
  }
  if (end <= from) return nullptr;
  mRun->Set(from, end, kOzTextRunPlain);
  return mRun.get();
}

template <class Run>
OzKindRunIterator<Run>::OzKindRunIterator(const OzStory* story, long start, long end)
    : OzRunIterator<Run>(story, start, end), mText(QueryStrand<ITextStrand>(story, kTextDataStrandBoss)) {
  mNextParagraphChange = mNextCharacterChange = this->mRangeStart;
}

template <class Run>
OzKindRunIterator<Run>::~OzKindRunIterator() = default;

template <class Run>
bool OzKindRunIterator<Run>::IsValid() const {
  return this->mRun && this->mRun->IsValid() && mText;
}

template <class Run>
Run* OzKindRunIterator<Run>::FirstObject() {
  // Changes found in an earlier pass lie further on and would be taken as still ahead, so they are
  // reset before the first step.
  mNextParagraphChange = mNextCharacterChange = this->mRangeStart;
  this->Rewind();
  return NextObject();
}

template <class Run>
Run* OzKindRunIterator<Run>::NextObject() {
  const Run& run = *this->mRun;
  long from = run.GetEnd();
  if (from >= this->mRangeEnd) return nullptr;
  int32_t offset = this->mStory->GetStoryStart();
  auto terminus = [&](const K2TextRunAttrAgent& agent) {
    return long(agent.FindJoinedRunTerminus(offset, int32_t(from), int32_t(this->mRangeEnd)));
  };
  // A change is looked up again only once it is reached, so splits by kind inside an attribute run
  // cost no new strand search. With changes at 25 (paragraph) and 40 (character) and one object at
  // 10, the runs of an OzTextRun end at 10, 11, 25 and 40.
  if (from >= mNextCharacterChange) mNextCharacterChange = terminus(run.CharacterAgent());
  long boundary = mNextCharacterChange;
  if constexpr (std::is_same_v<Run, OzTextRun>) {
    if (from >= mNextParagraphChange) mNextParagraphChange = terminus(run.ParagraphAgent());
    boundary = std::min(boundary, mNextParagraphChange);
  }
  return NextOfKind(*this->mRun, mText, offset, from, boundary);
}

template class OzKindRunIterator<OzCAttrRun>;
template class OzKindRunIterator<OzTextRun>;

// Walks the full clamped range of the paragraph iterator, not just the paragraph run it stands on.
OzCAttrRunIterator::OzCAttrRunIterator(const OzPAttrRunIterator& paragraphs)
    : OzCAttrRunIterator(paragraphs.GetStory(), paragraphs.GetRangeStart(), paragraphs.GetRangeEnd()) {}
