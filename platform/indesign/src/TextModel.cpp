// Stories: the text model and its text in pieces.
//
// A story's text is a sequence of immutable pieces (at most kMaxPiece units each), in
// immutable groups of at most kMaxGroup pieces held through one shared list. A change copies
// the one or two pieces it touches and the group that holds them, never the story, and the
// list of group pointers only while an undo state holds it (a few dozen for a long story);
// an undo state is the list as it was: so the cost of typing and the memory of each undo
// step barely grow with the story. A short text (the usual frame's) is one string of the
// model's own instead, read without a pointer to follow per level. Saved documents and
// streams keep the plain text (ReadWrite), as before.
//
// Beside the text the story keeps its two attribute strands (paragraph 0x236, character
// 0x235): runs of (length, style, local overrides) that together cover the text. Text
// inserted joins the run of the character before it (the paragraph's run on the paragraph
// strand); runs of a paragraph strand always cover whole paragraphs. The persistent form
// follows the text and the frame list, per strand (paragraph first):
//   int32 run count, then per run: int32 length, UID style, the overrides (AttributeBossList)
// A story saved without strands, or whose runs do not cover its text, reads as one run of
// no style over the whole text.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "StoryInternal.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

// The index of each part's first unit in a list of parts (text groups, strand chunks) that
// know their length.
template <class Parts>
void IndexStarts(const Parts& parts, std::vector<int32>& starts) {
  starts.resize(parts.size());
  int32 at = 0;
  for (size_t i = 0; i < parts.size(); i++) starts[i] = at, at += parts[i]->length;
}
// The part holding index (the last one for the end), by the parts' starts.
size_t PartHolding(const std::vector<int32>& starts, int32 index) {
  const size_t i = size_t(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin());
  return i ? i - 1 : 0;
}

class TextPieces {
 public:
  typedef std::shared_ptr<const std::u16string> Piece;
  typedef std::vector<Piece> Flat;
  struct Group {
    Flat pieces;
    int32 length = 0;
  };
  typedef std::vector<std::shared_ptr<const Group>> List;
  static constexpr size_t kPiece = 256;      // what a long text is cut into
  static constexpr size_t kMaxPiece = 512;   // a piece that grows beyond is cut again
  static constexpr size_t kGroup = 16;       // pieces per group of a long text
  static constexpr size_t kMaxGroup = 32;    // a group that grows beyond is cut again

  static constexpr size_t kShort = 256;     // a text up to this long is one string, fShort

  TextPieces() { Assign(u"\r"); }
  int32 Length() const { return fLength; }
  bool IsShort() const { return !fList; }
  // The list of groups of a text that is not short.
  std::shared_ptr<const List> Shared() const { return fList; }
  // A list that an undo state holds stays as it is: the next change copies it.
  void SetShared(const std::shared_ptr<const List>& list, int32 length) {
    fList = std::const_pointer_cast<List>(list);
    std::u16string().swap(fShort);
    fLength = length;
    fStale = true;
  }

  std::u16string Get(int32 start, int32 n) const {
    std::u16string out;
    if (start < 0 || n <= 0 || start >= fLength) return out;
    n = std::min(n, fLength - start);
    if (!fList) return fShort.substr(size_t(start), size_t(n));
    out.reserve(size_t(n));
    for (Pos p = Locate(start); p.g < fList->size() && p.start < start + n; Next(&p)) {
      const std::u16string& piece = Of(p);
      const int32 from = std::max(start - p.start, 0), to = std::min(start + n - p.start, int32(piece.size()));
      out.append(piece, size_t(from), size_t(to - from));
    }
    return out;
  }

  // The units from start to the end of its piece, in place; null outside the text.
  const char16_t* Peek(int32 start, int32* n) const {
    *n = 0;
    if (start < 0 || start >= fLength) return nullptr;
    if (!fList) {
      *n = fLength - start;
      return fShort.data() + start;
    }
    const Pos p = Locate(start);
    const std::u16string& piece = Of(p);
    *n = int32(piece.size()) - (start - p.start);
    return piece.data() + (start - p.start);
  }

  // The index of the last c before end (-1 when there is none), and of the first c at or
  // after start (Length() when there is none): piece by piece, not unit by unit.
  int32 LastBefore(int32 end, char16_t c) const {
    if (end <= 0 || fLength == 0) return -1;
    if (!fList) {
      const size_t found = fShort.find_last_of(c, size_t(std::min(end, fLength) - 1));
      return found == std::u16string::npos ? -1 : int32(found);
    }
    Pos p = Locate(std::min(end, fLength) - 1);
    for (;;) {
      const std::u16string& piece = Of(p);
      const size_t upto = size_t(std::min(end - p.start, int32(piece.size())));
      const size_t found = upto ? piece.find_last_of(c, upto - 1) : std::u16string::npos;
      if (found != std::u16string::npos) return p.start + int32(found);
      if (p.g == 0 && p.p == 0) return -1;
      if (p.p == 0) p.p = (*fList)[--p.g]->pieces.size();
      p.p--;
      p.start -= int32(Of(p).size());
    }
  }
  // The first c at or after start, looked for before limit only; fLength when none.
  int32 FirstFrom(int32 start, char16_t c, int32 limit = INT32_MAX) const {
    if (start >= fLength) return fLength;
    if (!fList) {
      // One piece: what lies in it counts, as in a piece that starts before limit.
      const size_t found = limit > 0 ? fShort.find(c, size_t(std::max(start, 0))) : std::u16string::npos;
      return found == std::u16string::npos ? fLength : int32(found);
    }
    for (Pos p = Locate(std::max(start, 0)); p.g < fList->size() && p.start < limit; Next(&p)) {
      // Within the piece, up to the limit only: a piece is longer than most deletions.
      const std::u16string& piece = Of(p);
      const int32 from = std::max(start - p.start, 0);
      const int32 to = int32(std::min<int64_t>(int64_t(limit) - p.start, int64_t(piece.size())));
      if (from >= to) continue;
      if (const char16_t* hit = std::char_traits<char16_t>::find(piece.data() + from, size_t(to - from), c))
        return p.start + int32(hit - piece.data());
    }
    return fLength;
  }

  void Assign(const std::u16string& text) {
    if (text.size() <= kShort) {
      fList.reset();
      fShort = text;
      fLength = int32(text.size());
      fStale = true;
      return;
    }
    std::u16string().swap(fShort);
    Flat pieces;
    Cut(text, pieces);
    auto list = std::make_shared<List>();
    Regroup(pieces, *list);
    fList = list;
    fLength = int32(text.size());
    fStale = true;
  }

  void Insert(int32 at, const std::u16string& text) {
    if (text.empty()) return;
    if (!fList) {
      if (fShort.size() + text.size() > kShort) {
        std::u16string all = fShort;
        all.insert(size_t(at), text);
        return Assign(all);
      }
      fShort.insert(size_t(at), text);
      fLength += int32(text.size());
      return;
    }
    if (fList->empty()) return Assign(text);
    // The piece that holds at, or ends there (text typed at a piece's end joins it).
    const int32 holder = std::max(at - 1, 0);
    if (InPlace(holder, at, at, int32(text.size()), [&](std::u16string& piece, int32 pos) {
          piece.insert(size_t(pos), text);
        }))
      return;
    const size_t g = GroupOf(holder);
    Edit(g, g, int32(text.size()), [&](Flat& pieces, int32 base) {
      size_t i = 0;
      while (i + 1 < pieces.size() && holder >= base + int32(pieces[i]->size())) base += int32(pieces[i++]->size());
      // Sized to what it holds: the piece keeps the string's room.
      std::u16string joined;
      joined.reserve(pieces[i]->size() + text.size());
      joined.append(*pieces[i]).insert(size_t(at - base), text);
      Replace(pieces, i, 1, std::move(joined));
    });
    fLength += int32(text.size());
  }

  void Erase(int32 at, int32 n) {
    if (n <= 0 || at < 0 || at >= fLength) return;
    n = std::min(n, fLength - at);
    if (!fList) {
      fShort.erase(size_t(at), size_t(n));
      fLength -= n;
      return;
    }
    if (InPlace(at, at, at + n, -n, [&](std::u16string& piece, int32 pos) { piece.erase(size_t(pos), size_t(n)); }))
      return;
    Edit(GroupOf(at), GroupOf(at + n - 1), -n, [&](Flat& pieces, int32 base) {
      size_t i = 0;
      while (i + 1 < pieces.size() && at >= base + int32(pieces[i]->size())) base += int32(pieces[i++]->size());
      // The pieces the deletion covers become what is left of them.
      const int32 pos = at - base;
      size_t last = i;
      size_t covered = pieces[i]->size();
      while (int32(covered) < pos + n && last + 1 < pieces.size()) covered += pieces[++last]->size();
      std::u16string joined;
      joined.reserve(covered);
      for (size_t k = i; k <= last; k++) joined += *pieces[k];
      joined.erase(size_t(pos), size_t(n));
      Replace(pieces, i, last - i + 1, std::move(joined));
    });
    fLength -= n;
  }

 private:
  // A piece: its group, its place in the group, and the index of its first unit.
  struct Pos {
    size_t g = 0, p = 0;
    int32 start = 0;
  };
  const std::u16string& Of(const Pos& p) const { return *(*fList)[p.g]->pieces[p.p]; }
  void Next(Pos* p) const {
    p->start += int32(Of(*p).size());
    if (++p->p == (*fList)[p->g]->pieces.size()) p->g++, p->p = 0;
  }
  // The piece holding index (0 <= index < Length()).
  Pos Locate(int32 index) const {
    Pos p;
    p.g = GroupOf(index);
    p.start = p.g ? fStarts[p.g] : 0;
    const Flat& pieces = (*fList)[p.g]->pieces;
    while (p.p + 1 < pieces.size() && index >= p.start + int32(pieces[p.p]->size())) p.start += int32(pieces[p.p++]->size());
    return p;
  }
  void Index() const {
    if (fStale) IndexStarts(*fList, fStarts);
    fStale = false;
  }
  // The group holding index (the last one for the end), by the start of every group.
  size_t GroupOf(int32 index) const {
    if (fList->size() <= 1) return 0;  // the usual story: its starts are not read
    Index();
    return PartHolding(fStarts, index);
  }
  // A change of one piece that nothing else holds (no undo state, no other list): made in
  // the piece itself, so that a command's second change of the text it changed allocates
  // nothing. The piece is the one holding `holder`, [at, end) must lie in it, and f(piece,
  // at's place in it) changes it by delta units. False, untouched, when the change needs
  // new pieces.
  template <class F>
  bool InPlace(int32 holder, int32 at, int32 end, int32 delta, F f) {
    if (fList.use_count() != 1 || holder < 0 || holder >= fLength) return false;
    const Pos p = Locate(holder);
    const std::shared_ptr<const Group>& group = (*fList)[p.g];
    const Piece& piece = group->pieces[p.p];
    const int32 size = int32(piece->size());
    if (group.use_count() != 1 || piece.use_count() != 1 || at < p.start || end - p.start > size) return false;
    if (size + delta <= 0 || size + delta > int32(kMaxPiece)) return false;
    f(const_cast<std::u16string&>(*piece), at - p.start);
    const_cast<Group&>(*group).length += delta;
    for (size_t k = p.g + 1; k < fStarts.size(); k++) fStarts[k] += delta;
    fLength += delta;
    return true;
  }
  // Changes the pieces of groups first to last by delta units: f gets them with the index
  // of the first unit, and what it leaves is grouped again. The list of groups is copied
  // first while an undo state holds it; the groups themselves are never changed, only
  // replaced.
  template <class F>
  void Edit(size_t first, size_t last, int32 delta, F f) {
    if (fList.use_count() != 1) fList = std::make_shared<List>(*fList);
    List& list = *fList;
    Index();
    if (first == last) {
      // One group: its new pieces are a copy of its own, sized to what they hold.
      Flat pieces = list[first]->pieces;
      f(pieces, fStarts[first]);
      if (!pieces.empty() && pieces.size() <= kMaxGroup) {
        // The starts after it move by what it gained or lost.
        auto g = std::make_shared<Group>();
        if (pieces.capacity() > pieces.size()) pieces.shrink_to_fit();
        g->pieces = std::move(pieces);
        g->length = list[first]->length + delta;
        list[first] = std::move(g);
        for (size_t k = first + 1; k < fStarts.size(); k++) fStarts[k] += delta;
        return;
      }
      return Regrouped(first, last, pieces);
    }
    Flat pieces;
    for (size_t g = first; g <= last; g++) pieces.insert(pieces.end(), list[g]->pieces.begin(), list[g]->pieces.end());
    f(pieces, fStarts[first]);
    Regrouped(first, last, pieces);
  }
  // Groups first to last of the list replaced by pieces, grouped again.
  void Regrouped(size_t first, size_t last, const Flat& pieces) {
    List& list = *fList;
    List groups;
    Regroup(pieces, groups);
    list.erase(list.begin() + ptrdiff_t(first), list.begin() + ptrdiff_t(last + 1));
    list.insert(list.begin() + ptrdiff_t(first), groups.begin(), groups.end());
    fStale = true;
  }
  static void Cut(const std::u16string& text, Flat& out) {
    if (text.empty()) return;
    size_t pieces = (text.size() + kPiece - 1) / kPiece;
    for (size_t k = 0; k < pieces; k++)
      out.push_back(std::make_shared<std::u16string>(text.substr(k * kPiece, kPiece)));
  }
  // The pieces in groups: one, or groups of kGroup when they are more than kMaxGroup.
  static void Regroup(const Flat& pieces, List& out) {
    const size_t size = pieces.size() > kMaxGroup ? kGroup : kMaxGroup;
    for (size_t k = 0; k < pieces.size(); k += size) {
      auto g = std::make_shared<Group>();
      g->pieces.assign(pieces.begin() + ptrdiff_t(k), pieces.begin() + ptrdiff_t(std::min(pieces.size(), k + size)));
      for (const Piece& p : g->pieces) g->length += int32(p->size());
      out.push_back(std::move(g));
    }
  }
  // Puts text in place of n pieces from i, cut again when it grew too long.
  static void Replace(Flat& pieces, size_t i, size_t n, std::u16string&& text) {
    if (n == 1 && !text.empty() && text.size() <= kMaxPiece) {
      pieces[i] = std::make_shared<std::u16string>(std::move(text));
      return;
    }
    Flat cut;
    if (text.size() > kMaxPiece)
      Cut(text, cut);
    else if (!text.empty())
      cut.push_back(std::make_shared<std::u16string>(text));
    pieces.erase(pieces.begin() + ptrdiff_t(i), pieces.begin() + ptrdiff_t(i + n));
    pieces.insert(pieces.begin() + ptrdiff_t(i), cut.begin(), cut.end());
  }

  std::shared_ptr<List> fList;  // null: the text is fShort
  std::u16string fShort;
  int32 fLength = 0;
  mutable std::vector<int32> fStarts;  // the index of each group's first unit
  mutable bool fStale = true;
};

struct AttrRun {
  int32 length = 0;
  UID style;
  AttributeBossList overrides;
};

// The runs of one attribute strand, in chunks of at most kMaxChunk runs held through shared
// pointers, in one shared list. An undo state holds the list as it was; a change copies the
// list's pointers and the chunks it touches only while a state still holds them: the cost of
// a command does not grow with the number of runs in the story (an import makes hundreds of
// thousands), and keeping the strand for undo allocates nothing. A strand of a few runs (the
// usual frame's) keeps them in one list of its own instead, fShort.
class StrandRuns {
 public:
  typedef std::vector<AttrRun> Flat;
  struct Chunk {
    Flat runs;
    int32 length = 0;
  };
  typedef std::vector<std::shared_ptr<Chunk>> Chunks;

  bool IsShort() const { return !fChunks; }
  // The list of a strand that is not short, as it is, for an undo state, and such a list put
  // back.
  std::shared_ptr<const Chunks> Shared() const { return fChunks; }
  void SetShared(const std::shared_ptr<const Chunks>& chunks) {
    fChunks = std::const_pointer_cast<Chunks>(chunks);
    Flat().swap(fShort);
    Moved();
  }

  void Reset(int32 total) { Assign(Flat(1, AttrRun{total, kInvalidUID, AttributeBossList()})); }
  // The runs, given in order (merged first).
  void Assign(Flat runs) {
    Merge(runs);
    if (runs.empty()) runs.push_back(AttrRun{0, kInvalidUID, AttributeBossList()});
    Moved();
    if (runs.size() <= kShort) {
      fChunks.reset();
      fShort = std::move(runs);
      return;
    }
    Flat().swap(fShort);
    auto chunks = std::make_shared<Chunks>();
    Cut(runs, *chunks);
    fChunks = std::move(chunks);
  }
  Flat All() const {
    if (!fChunks) return fShort;
    Flat out;
    for (auto& c : *fChunks) out.insert(out.end(), c->runs.begin(), c->runs.end());
    return out;
  }
  size_t Count() const {
    if (!fChunks) return fShort.size();
    size_t n = 0;
    for (auto& c : *fChunks) n += c->runs.size();
    return n;
  }
  // The run holding index (the last one for the end); its start in *start. Readers walk a
  // story forwards and look a run ahead and back: within the chunk of the run found last
  // the search starts there, else at the start of index's chunk.
  const AttrRun& Find(int32 index, int32* start) const {
    if (!fChunks) {
      size_t r = 0;
      int32 at = 0;
      while (r + 1 < fShort.size() && index >= at + fShort[r].length) at += fShort[r++].length;
      *start = at;
      return fShort[r];
    }
    size_t c, r;
    int32 at;
    const Chunks& chunks = *fChunks;
    if (fHintChunk < chunks.size() && StartOf(fHintChunk) <= index &&
        index < StartOf(fHintChunk) + chunks[fHintChunk]->length) {
      c = fHintChunk, r = fHintRun, at = fHintStart;
    } else {
      c = ChunkOf(index), r = 0, at = StartOf(c);
    }
    const Flat& runs = chunks[c]->runs;
    while (r > 0 && index < at) at -= runs[--r].length;
    while (r + 1 < runs.size() && index >= at + runs[r].length) at += runs[r++].length;
    // Past this chunk's runs: the end of the story, held by the very last run.
    fHintChunk = c, fHintRun = r, fHintStart = at;
    *start = at;
    return runs[r];
  }
  template <class F>
  void ForRange(int32 start, int32 length, F f) {
    Edit(start, start + length, [&](Flat& runs, int32 base) {
      size_t first = Split(runs, start - base), last = Split(runs, start + length - base);
      for (size_t i = first; i < last; i++) f(runs[i]);
    });
  }
  void Grow(int32 index, int32 n) {
    if (!fChunks) {
      size_t r = 0;
      int32 at = 0;
      while (r + 1 < fShort.size() && index >= at + fShort[r].length) at += fShort[r++].length;
      fShort[r].length += n;
      return;
    }
    size_t c = ChunkOf(index);
    Chunk& chunk = Writable(c);
    int32 at = StartOf(c);
    size_t r = 0;
    while (r + 1 < chunk.runs.size() && index >= at + chunk.runs[r].length) at += chunk.runs[r++].length;
    chunk.runs[r].length += n;
    chunk.length += n;
    Moved();
  }
  void Erase(int32 at, int32 n) {
    if (n <= 0 || (fChunks && fChunks->empty())) return;
    // Within one run that keeps some of its text, no run comes or goes: the run shortens in
    // place (in its chunk, copied first while an undo state holds it).
    const size_t c = fChunks ? ChunkOf(at) : 0;
    int32 start = StartOf(c);
    size_t r = 0;
    const Flat& runs = fChunks ? (*fChunks)[c]->runs : fShort;
    while (r + 1 < runs.size() && at >= start + runs[r].length) start += runs[r++].length;
    if (r < runs.size() && at >= start && at + n < start + runs[r].length) {
      if (!fChunks) {
        fShort[r].length -= n;
        return;
      }
      Chunk& chunk = Writable(c);
      chunk.runs[r].length -= n;
      chunk.length -= n;
      Moved();
      return;
    }
    Edit(at, at + n, [&](Flat& runs, int32 base) {
      size_t first = Split(runs, at - base), last = Split(runs, at + n - base);
      runs.erase(runs.begin() + ptrdiff_t(first), runs.begin() + ptrdiff_t(last));
    });
  }
  void ReadWrite(IPMStream* s, int32 textLength) {
    Moved();
    int32 n = int32(Count());
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (AttrRun r : All()) {
        k2::XferFields(s, r.length, r.style);
        r.overrides.ReadWrite(s);
      }
      return;
    }
    Flat runs;
    for (int32 i = 0; i < n && i < textLength && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
      AttrRun r;
      k2::XferFields(s, r.length, r.style);
      r.overrides.ReadWrite(s);
      runs.push_back(r);
    }
    // Damaged runs (a length out of the text, or lengths that do not add up to it) give way
    // to one plain run; the sum is taken wide, as the lengths come from the file.
    bool whole = s->GetStreamState() == IPMStream::kStreamStateGood && !runs.empty();
    int64_t total = 0;
    for (auto& r : runs) {
      whole = whole && r.length > 0 && r.length <= textLength;
      total += r.length;
    }
    if (!whole || total != textLength) Reset(textLength);
    else Assign(std::move(runs));
  }

 private:
  static constexpr size_t kShort = 8;       // a strand of up to this many runs is fShort
  static constexpr size_t kChunk = 64;      // what a long list of runs is cut into
  static constexpr size_t kMaxChunk = 128;  // a chunk that grows beyond is cut again

  // A run boundary at index (within runs); the number of the run that starts there.
  static size_t Split(Flat& runs, int32 index) {
    int32 at = 0;
    for (size_t i = 0; i < runs.size(); i++) {
      if (index == at) return i;
      if (index < at + runs[i].length) {
        AttrRun tail = runs[i];
        tail.length = at + runs[i].length - index;
        runs[i].length = index - at;
        runs.insert(runs.begin() + ptrdiff_t(i) + 1, tail);
        return i + 1;
      }
      at += runs[i].length;
    }
    return runs.size();
  }
  // Neighbours that carry the same joined, empty runs dropped.
  static void Merge(Flat& runs) {
    Flat out;
    out.reserve(runs.size());
    for (auto& r : runs) {
      if (r.length <= 0) continue;
      if (!out.empty() && out.back().style == r.style && out.back().overrides.IsEqual(r.overrides))
        out.back().length += r.length;
      else
        out.push_back(std::move(r));
    }
    runs = std::move(out);
  }
  static void Cut(const Flat& runs, Chunks& out) {
    for (size_t k = 0; k < runs.size(); k += kChunk) {
      auto c = std::make_shared<Chunk>();
      c->runs.assign(runs.begin() + ptrdiff_t(k), runs.begin() + ptrdiff_t(std::min(runs.size(), k + kChunk)));
      for (auto& r : c->runs) c->length += r.length;
      out.push_back(std::move(c));
    }
  }
  // Changes the runs of [from, to): f gets the runs of the chunks that hold it and their
  // neighbours (so that runs joining across the change are merged), with the text index of
  // the first of them; what f leaves is merged and cut into chunks again.
  template <class F>
  void Edit(int32 from, int32 to, F f) {
    if (!fChunks) {
      f(fShort, 0);
      return Assign(std::move(fShort));
    }
    Index();
    // The run before the change and the one after it may join what the change leaves.
    const size_t first = ChunkOf(std::max(from - 1, 0)), last = std::max(ChunkOf(to), first) + 1;
    Flat runs;
    Chunks& chunks = List();
    for (size_t c = first; c < last; c++) runs.insert(runs.end(), chunks[c]->runs.begin(), chunks[c]->runs.end());
    f(runs, fStarts[first]);
    Merge(runs);
    if (runs.empty() && first == 0 && last == chunks.size()) runs.push_back(AttrRun{0, kInvalidUID, AttributeBossList()});
    Chunks pieces;
    if (runs.size() > kMaxChunk) {
      Cut(runs, pieces);
    } else if (!runs.empty()) {
      pieces.push_back(std::make_shared<Chunk>());
      pieces.back()->runs = std::move(runs);
      for (auto& r : pieces.back()->runs) pieces.back()->length += r.length;
    }
    chunks.erase(chunks.begin() + ptrdiff_t(first), chunks.begin() + ptrdiff_t(last));
    chunks.insert(chunks.begin() + ptrdiff_t(first), pieces.begin(), pieces.end());
    Moved();
  }
  // The list to change in place: its pointers copied first while an undo state holds it.
  Chunks& List() {
    if (fChunks.use_count() != 1) fChunks = std::make_shared<Chunks>(*fChunks);
    return *fChunks;
  }
  // The chunk to change in place: copied first while an undo state holds it.
  Chunk& Writable(size_t c) {
    Chunks& chunks = List();
    if (chunks[c].use_count() != 1) chunks[c] = std::make_shared<Chunk>(*chunks[c]);
    return *chunks[c];
  }
  // The chunk holding index (the last one for the end).
  size_t ChunkOf(int32 index) const {
    if (fChunks->size() <= 1) return 0;  // the usual strand: its starts are not read
    Index();
    return PartHolding(fStarts, index);
  }
  // The text index of chunk c's first run.
  int32 StartOf(size_t c) const {
    if (c == 0) return 0;
    Index();
    return fStarts[c];
  }
  void Index() const {
    if (fStale) IndexStarts(*fChunks, fStarts);
    fStale = false;
  }
  // Every change of a run's length or of the runs' order forgets the run found last.
  void Moved() const {
    fStale = true;
    fHintChunk = SIZE_MAX;
  }

  std::shared_ptr<Chunks> fChunks;  // null: the runs are fShort
  Flat fShort = Flat(1);
  mutable std::vector<int32> fStarts;  // the text index of each chunk's first run
  mutable bool fStale = true;
  mutable size_t fHintChunk = SIZE_MAX, fHintRun = 0;  // the run found last
  mutable int32 fHintStart = 0;                        // and its start
};

class TextModelImpl;

// The strand as an interface: it lives in the story and counts on the story's boss.
class StrandFace final : public IAttributeStrand {
 public:
  StrandFace(TextModelImpl* owner, ClassID cls) : fOwner(owner), fClass(cls) {}
  IPMUnknown* QueryInterface(PMIID iid) const override;
  void AddRef() const override;
  void Release() const override;
  int32 GetRunCount() const override;
  bool GetRun(int32 index, int32* start, int32* length) const override;
  UID GetStyleUID(int32 index, int32* count) const override;
  const AttributeBossList* GetLocalOverrides(int32 index, int32* count) const override;
  void ApplyOverrides(int32 start, int32 length, const AttributeBossList& list) override;
  void ClearOverrides(int32 start, int32 length, const AttributeBossList* classes) override;
  void ApplyStyle(int32 start, int32 length, UID style) override;

 private:
  const AttrRun* RunAt(int32 index, int32* count) const;
  StrandRuns& Runs() const;
  TextModelImpl* fOwner;
  ClassID fClass;
};

class TextModelImpl : public CPMPersist<ITextModel> {
 public:
  explicit TextModelImpl(K2Boss* boss) : CPMPersist(boss) {
    fParaRuns.Reset(fText.Length());
    fCharRuns.Reset(fText.Length());
  }
  IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const override {
    const StrandFace* face = strand == kParaAttrStrandBoss ? &fParaFace : strand == kCharAttrStrandBoss ? &fCharFace : nullptr;
    if (!face) return k2::QueryStoryStrand(this, strand, iid);
    if (iid != IAttributeStrand::kDefaultIID) return nullptr;
    face->AddRef();
    return const_cast<StrandFace*>(face);
  }
  void Touch() { PreDirty(); }
  StrandRuns& RunsOf(ClassID strand) { return strand == kParaAttrStrandBoss ? fParaRuns : fCharRuns; }
  // Every paragraph takes the paragraph run at its start (after paragraphs were joined).
  void EvenParagraphs() {
    std::u16string text = fText.Get(0, fText.Length());
    StrandRuns::Flat out;
    int32 start = 0;
    for (int32 i = 0; i < int32(text.size()); i++) {
      if (text[size_t(i)] != u'\r') continue;
      int32 runStart;
      const AttrRun& r = fParaRuns.Find(start, &runStart);
      out.push_back(AttrRun{i + 1 - start, r.style, r.overrides});
      start = i + 1;
    }
    if (start < int32(text.size())) {
      int32 runStart;
      const AttrRun& r = fParaRuns.Find(start, &runStart);
      out.push_back(AttrRun{int32(text.size()) - start, r.style, r.overrides});
    }
    fParaRuns.Assign(std::move(out));
  }
  // The paragraph that holds index takes the paragraph run at its start: after a deletion
  // joined it with the next, the one paragraph that can be uneven.
  void EvenParagraph(int32 index) {
    int32 start = fText.LastBefore(index, u'\r') + 1;
    int32 end = std::min(fText.FirstFrom(index, u'\r') + 1, fText.Length());
    int32 runStart;
    const AttrRun first = fParaRuns.Find(start, &runStart);
    fParaRuns.ForRange(start, end - start, [&](AttrRun& r) {
      r.style = first.style;
      r.overrides = first.overrides;
    });
  }
  // [*start, *end) widened to whole paragraphs.
  void WidenToParagraphs(int32* start, int32* end) const {
    int32 total = fText.Length();
    *start = std::clamp(*start, 0, total);
    *end = std::clamp(*end, *start, total);
    *start = fText.LastBefore(*start, u'\r') + 1;
    if (*end == 0 || fText.Get(*end - 1, 1) != u"\r") *end = std::min(fText.FirstFrom(*end, u'\r') + 1, total);
  }
  int32 TotalLength() const override { return fText.Length(); }
  std::u16string GetText(int32 start, int32 length) const override { return fText.Get(start, length); }
  const char16_t* PeekText(int32 start, int32* length) const override { return fText.Peek(start, length); }
  void Insert(int32 at, const std::u16string& text) override {
    if (text.empty()) return;
    PreDirty();
    // Nothing goes after the final return.
    if (at < 0 || at >= TotalLength()) at = TotalLength() - 1;
    fText.Insert(at, text);
    int32 n = int32(text.size());
    fCharRuns.Grow(at > 0 ? at - 1 : 0, n);
    fParaRuns.Grow(at, n);
    if (text.find(u'\r') == std::u16string::npos) CellsChanged(at, n);
  }
  void Delete(int32 at, int32 length) override {
    if (at < 0 || length <= 0 || at >= TotalLength() - 1) return;
    PreDirty();
    length = std::min(length, TotalLength() - 1 - at);
    bool joins = fText.FirstFrom(at, u'\r', at + length) < at + length;
    DropAnchored(at, length);
    fText.Erase(at, length);
    fCharRuns.Erase(at, length);
    fParaRuns.Erase(at, length);
    if (joins) EvenParagraph(at);
    if (!joins) CellsChanged(at, -length);
  }
  // The story owns its anchored objects by the order of their anchors: anchors deleted take
  // their objects out of that list, or the next anchors would name them. An anchor typed and
  // not yet made inline owns nothing, so no more are dropped than the anchors left allow.
  void DropAnchored(int32 at, int32 length) {
    constexpr char16_t kAnchor = 0xFFFC;
    const std::u16string gone = fText.Get(at, length);
    const size_t n = size_t(std::count(gone.begin(), gone.end(), kAnchor));
    if (n == 0) return;
    InterfacePtr<IStoryThreadDict> dict(this, IStoryThreadDict::kDefaultIID);
    if (!dict || dict->GetOwnedItems().empty()) return;
    const std::u16string all = fText.Get(0, TotalLength());
    const size_t anchors = size_t(std::count(all.begin(), all.end(), kAnchor));
    const size_t first = size_t(std::count(all.begin(), all.begin() + at, kAnchor));
    std::vector<UID> owned = dict->GetOwnedItems();
    const size_t left = anchors - n;
    const size_t drop = owned.size() > left ? std::min(n, owned.size() - left) : 0;
    if (drop == 0 || first >= owned.size()) return;
    owned.erase(owned.begin() + ptrdiff_t(first), owned.begin() + ptrdiff_t(std::min(first + drop, owned.size())));
    dict->SetOwnedItems(owned);
  }
  // The story of a table's cells: the table keeps each cell's length. Text within a cell
  // changes its cell; returns are the table's own business (its commands set the lengths).
  void CellsChanged(int32 at, int32 delta) {
    InterfacePtr<IStoryThreadDict> dict(this, IStoryThreadDict::kDefaultIID);
    if (dict && dict->GetTableModelUID().IsValid())
      K2CellTextChanged(GetDataBaseOfBoss(), dict->GetTableModelUID(), at, delta);
  }
  UID GetFrameListUID() const override { return fList; }
  void SetFrameListUID(UID u) override {
    PreDirty();
    fList = u;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    std::u16string text;
    if (s->IsWriting()) text = fText.Get(0, fText.Length());
    s->XferUTF16(text);
    s->XferReference(fList);
    if (s->IsReading()) fText.Assign(text.empty() ? std::u16string(u"\r") : text);
    fParaRuns.ReadWrite(s, fText.Length());
    fCharRuns.ReadWrite(s, fText.Length());
    if (s->IsReading()) EvenParagraphs();
  }
  // Undo keeps the list of pieces and the strands' lists of chunks, shared with the model
  // until either changes (the runs' attributes are shared, never changed): one allocation.
  // A short text and a short strand are copied instead: they stay the model's own, so that
  // the command's change is made in them in place rather than in copies of them (a walk that
  // replaces the text of thousands of small stories would otherwise make and scatter a dozen
  // new blocks per story).
  struct State {
    std::shared_ptr<const TextPieces::List> text;  // null: units
    int32 length;
    UID list;
    std::shared_ptr<const StrandRuns::Chunks> para, chars;  // null: paraRuns, charRuns
    std::u16string units;
    StrandRuns::Flat paraRuns, charRuns;
  };
  std::shared_ptr<const void> SaveUndoState(ImplementationID) const override {
    auto st = std::make_shared<State>();
    st->length = fText.Length();
    st->list = fList;
    if (fText.IsShort()) st->units = fText.Get(0, fText.Length());
    else st->text = fText.Shared();
    if (fParaRuns.IsShort()) st->paraRuns = fParaRuns.All();
    else st->para = fParaRuns.Shared();
    if (fCharRuns.IsShort()) st->charRuns = fCharRuns.All();
    else st->chars = fCharRuns.Shared();
    return st;
  }
  void RestoreUndoState(ImplementationID, const std::shared_ptr<const void>& state) override {
    auto st = std::static_pointer_cast<const State>(state);
    fList = st->list;
    if (st->text) fText.SetShared(st->text, st->length);
    else fText.Assign(st->units);
    if (st->para) fParaRuns.SetShared(st->para);
    else fParaRuns.Assign(st->paraRuns);
    if (st->chars) fCharRuns.SetShared(st->chars);
    else fCharRuns.Assign(st->charRuns);
  }
  int32 Length() const { return fText.Length(); }

 private:
  TextPieces fText;
  UID fList;
  StrandRuns fParaRuns, fCharRuns;
  StrandFace fParaFace{this, kParaAttrStrandBoss}, fCharFace{this, kCharAttrStrandBoss};
};

IPMUnknown* StrandFace::QueryInterface(PMIID iid) const { return fOwner->QueryInterface(iid); }
void StrandFace::AddRef() const { fOwner->AddRef(); }
void StrandFace::Release() const { fOwner->Release(); }
StrandRuns& StrandFace::Runs() const { return fOwner->RunsOf(fClass); }
int32 StrandFace::GetRunCount() const { return int32(Runs().Count()); }

const AttrRun* StrandFace::RunAt(int32 index, int32* count) const {
  if (count) *count = 0;
  if (index < 0 || index >= fOwner->Length()) return nullptr;
  int32 start;
  const AttrRun& r = Runs().Find(index, &start);
  if (count) *count = start + r.length - index;
  return &r;
}

bool StrandFace::GetRun(int32 index, int32* start, int32* length) const {
  if (index < 0 || index >= fOwner->Length()) return false;
  int32 s;
  const AttrRun& r = Runs().Find(index, &s);
  if (start) *start = s;
  if (length) *length = r.length;
  return true;
}

UID StrandFace::GetStyleUID(int32 index, int32* count) const {
  const AttrRun* r = RunAt(index, count);
  return r ? r->style : kInvalidUID;
}

const AttributeBossList* StrandFace::GetLocalOverrides(int32 index, int32* count) const {
  const AttrRun* r = RunAt(index, count);
  return r ? &r->overrides : nullptr;
}

void StrandFace::ApplyOverrides(int32 start, int32 length, const AttributeBossList& list) {
  int32 end = start + length;
  if (fClass == kParaAttrStrandBoss) fOwner->WidenToParagraphs(&start, &end);
  fOwner->Touch();
  Runs().ForRange(start, end - start, [&](AttrRun& r) { r.overrides.ApplyAttributes(list); });
}

void StrandFace::ClearOverrides(int32 start, int32 length, const AttributeBossList* classes) {
  int32 end = start + length;
  if (fClass == kParaAttrStrandBoss) fOwner->WidenToParagraphs(&start, &end);
  fOwner->Touch();
  Runs().ForRange(start, end - start, [&](AttrRun& r) {
    if (!classes) {
      r.overrides.ClearAllOverrides();
      return;
    }
    for (int32 i = 0; i < classes->CountBosses(); i++) r.overrides.ClearOverride(classes->GetClassN(i));
  });
}

void StrandFace::ApplyStyle(int32 start, int32 length, UID style) {
  int32 end = start + length;
  if (fClass == kParaAttrStrandBoss) fOwner->WidenToParagraphs(&start, &end);
  fOwner->Touch();
  Runs().ForRange(start, end - start, [&](AttrRun& r) { r.style = style; });
}

}  // namespace

void k2::RegisterTextClasses() {
  K2ObjectModel::RegisterImpl<TextModelImpl>(kTextModelImpl);
  K2ObjectModel::RegisterClass(kTextStoryBoss, kInvalidClass,
                               {{ITextModel::kDefaultIID, kTextModelImpl},
                                {ISubject::kDefaultIID, kCSubjectImpl},
                                {IID_ITEXTMODELCMDS, kTextModelCmdsImpl},
                                {IID_ICOMPOSESCANNER, kComposeScannerImpl}});
}
