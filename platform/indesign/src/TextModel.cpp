// Stories: the text model and its text in pieces.
//
// A story's text is a sequence of immutable pieces (at most kMaxPiece units each) held
// through one shared list. A change copies the list of pointers and the one or two pieces it
// touches, never the story, and an undo state is the list as it was: so the cost of typing
// and the memory of each undo step do not grow with the story. Saved documents and streams
// keep the plain text (ReadWrite), as before.
#include <algorithm>
#include <memory>
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

class TextPieces {
 public:
  typedef std::shared_ptr<const std::u16string> Piece;
  typedef std::vector<Piece> List;
  static constexpr size_t kPiece = 1024;      // what a long text is cut into
  static constexpr size_t kMaxPiece = 2048;   // a piece that grows beyond is cut again

  TextPieces() { Assign(u"\r"); }
  int32 Length() const { return fLength; }
  const std::shared_ptr<const List>& Shared() const { return fList; }
  void SetShared(const std::shared_ptr<const List>& list) {
    fList = list;
    fLength = 0;
    for (auto& p : *fList) fLength += int32(p->size());
  }

  std::u16string Get(int32 start, int32 n) const {
    std::u16string out;
    if (start < 0 || n <= 0 || start >= fLength) return out;
    n = std::min(n, fLength - start);
    out.reserve(size_t(n));
    int32 at = 0;
    for (auto& p : *fList) {
      int32 len = int32(p->size());
      if (at + len > start && at < start + n) {
        int32 from = std::max(start - at, 0), to = std::min(start + n - at, len);
        out.append(*p, size_t(from), size_t(to - from));
      }
      at += len;
      if (at >= start + n) break;
    }
    return out;
  }
  char16_t At(int32 i) const {
    int32 at = 0;
    for (auto& p : *fList) {
      if (i < at + int32(p->size())) return (*p)[size_t(i - at)];
      at += int32(p->size());
    }
    return 0;
  }

  void Assign(const std::u16string& text) {
    auto list = std::make_shared<List>();
    Cut(text, *list);
    fList = list;
    fLength = int32(text.size());
  }

  void Insert(int32 at, const std::u16string& text) {
    if (text.empty()) return;
    auto list = std::make_shared<List>(*fList);
    size_t i = 0;
    int32 pos = at;
    while (i + 1 < list->size() && pos > int32((*list)[i]->size())) pos -= int32((*list)[i++]->size());
    std::u16string joined = *(*list)[i];
    joined.insert(size_t(pos), text);
    Replace(*list, i, 1, joined);
    fList = list;
    fLength += int32(text.size());
  }

  void Erase(int32 at, int32 n) {
    if (n <= 0) return;
    auto list = std::make_shared<List>(*fList);
    size_t i = 0;
    int32 pos = at;
    while (i < list->size() && pos >= int32((*list)[i]->size())) pos -= int32((*list)[i++]->size());
    // The pieces the deletion covers become what is left of them.
    size_t last = i;
    int32 left = pos + n;
    std::u16string joined;
    while (last < list->size()) {
      joined += *(*list)[last];
      if (int32(joined.size()) >= left) break;
      last++;
    }
    joined.erase(size_t(pos), size_t(n));
    Replace(*list, i, last - i + 1, joined);
    fList = list;
    fLength -= n;
  }

 private:
  static void Cut(const std::u16string& text, List& out) {
    if (text.empty()) return;
    size_t pieces = (text.size() + kPiece - 1) / kPiece;
    for (size_t k = 0; k < pieces; k++)
      out.push_back(std::make_shared<const std::u16string>(text.substr(k * kPiece, kPiece)));
  }
  // Puts text in place of n pieces from i, cut again when it grew too long.
  static void Replace(List& list, size_t i, size_t n, const std::u16string& text) {
    List pieces;
    if (text.size() > kMaxPiece)
      Cut(text, pieces);
    else if (!text.empty())
      pieces.push_back(std::make_shared<const std::u16string>(text));
    list.erase(list.begin() + ptrdiff_t(i), list.begin() + ptrdiff_t(i + n));
    list.insert(list.begin() + ptrdiff_t(i), pieces.begin(), pieces.end());
  }

  std::shared_ptr<const List> fList;
  int32 fLength = 0;
};

class TextModelImpl : public CPMPersist<ITextModel> {
 public:
  using CPMPersist::CPMPersist;
  int32 TotalLength() const override { return fText.Length(); }
  std::u16string GetText(int32 start, int32 length) const override { return fText.Get(start, length); }
  void Insert(int32 at, const std::u16string& text) override {
    if (text.empty()) return;
    PreDirty();
    // Nothing goes after the final return.
    if (at < 0 || at >= TotalLength()) at = TotalLength() - 1;
    fText.Insert(at, text);
  }
  void Delete(int32 at, int32 length) override {
    if (at < 0 || length <= 0 || at >= TotalLength() - 1) return;
    PreDirty();
    length = std::min(length, TotalLength() - 1 - at);
    fText.Erase(at, length);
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
  }
  // Undo keeps the list of pieces, shared with the model until either changes.
  struct State {
    std::shared_ptr<const TextPieces::List> text;
    UID list;
  };
  std::shared_ptr<const void> SaveUndoState(ImplementationID) const override {
    return std::make_shared<const State>(State{fText.Shared(), fList});
  }
  void RestoreUndoState(ImplementationID, const std::shared_ptr<const void>& state) override {
    auto st = std::static_pointer_cast<const State>(state);
    fText.SetShared(st->text);
    fList = st->list;
  }

 private:
  TextPieces fText;
  UID fList;
};

}  // namespace

void k2::RegisterTextClasses() {
  K2ObjectModel::RegisterImpl<TextModelImpl>(kTextModelImpl);
  K2ObjectModel::RegisterClass(kTextStoryBoss, kInvalidClass,
                               {{ITextModel::kDefaultIID, kTextModelImpl}, {ISubject::kDefaultIID, kCSubjectImpl}});
}
