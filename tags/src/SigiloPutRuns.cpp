// The writer's walk over a story range: paragraph style markers and deltas, character
// style tags and deltas, the text with its special characters, page numbers, section
// names and anchored items; and the catalog-link tags the agent asks for around them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/tbxkeyfield.h"
#include "indesign/HostIDs.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextAttributes.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oz/OzTextRun.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloPutter.h"

namespace {

constexpr int32_t kTextBlock = 128;

// Printable ASCII other than the four the tags escape: written as it is, in every encoding.
bool IsPlainTextUnit(UTF32Char c) { return c >= 0x20 && c < 0x7F && c != '@' && c != '<' && c != '>' && c != '\\'; }

// Whether all of 8 units are IsPlainTextUnit: one vector compare instead of 8 branches.
typedef uint16_t Units8 __attribute__((vector_size(16)));
typedef int16_t Lanes8 __attribute__((vector_size(16)));  // what comparing them gives
bool AllPlain(const UniChar* units) {
  Units8 u;
  std::memcpy(&u, units, sizeof u);
  const Lanes8 miss = ((u - 0x20) >= 0x5F) | (u == '@') | (u == '<') | (u == '>') | (u == '\\');
  uint64_t lanes[2];
  std::memcpy(lanes, &miss, sizeof lanes);
  return (lanes[0] | lanes[1]) == 0;
}

// The end of the plain units from i on: 8 at a time while a whole block is plain.
int32_t PlainEnd(const UniChar* units, int32_t i, int32_t end) {
  while (i + 8 <= end && AllPlain(units + i)) i += 8;
  while (i < end && IsPlainTextUnit(units[i])) i++;
  return i;
}

// No style and the none style read back alike.
bool SameCharacterStyle(const OzCharacterAttributeMgr& a, const OzCharacterAttributeMgr& b, UID none) {
  return (a.IsValidStyle() ? a.GetStyleID() : none) == (b.IsValidStyle() ? b.GetStyleID() : none);
}

// What a reader has for its characters right after a paragraph style marker: the
// paragraph's character formatting under its character style (the none style without one).
void CharactersAfterStyle(const OzParagraphAttributeMgr& para, OzCharacterAttributeMgr& chars) {
  chars.ResetAttributes();
  const UID own = para.GetCharacterStyleID();
  chars.K2AttributeSetMgr::SetStyleID(own.IsValid() ? own : chars.GetNoneStyleID());
}

bool SameLeadingAndLanguage(const OzParagraphAttributeMgr& a, const OzParagraphAttributeMgr& b) {
  double la = 0, lb = 0;
  bool ra = false, rb = false;
  const bool ha = a.GetParagraphLeading(&la, &ra), hb = b.GetParagraphLeading(&lb, &rb);
  UID ga, gb;
  const bool hga = a.GetParagraphLanguageID(&ga), hgb = b.GetParagraphLanguageID(&gb);
  return ha == hb && (!ha || (std::fabs(la - lb) < 1e-8 && ra == rb)) && hga == hgb && (!hga || ga == gb);
}

// Whether the characters of [start, end) may hold a leading or a language other than their
// paragraph's: an override of either, or a character style, on one of their runs (runs: the
// story's character strand, null when it has none).
bool CharactersMayHoldLeadingOrLanguage(const IAttributeStrand* runs, const OzStory* story, long start, long end,
                                        UID noneStyle) {
  if (!runs) return true;
  const int32 base = story->GetStoryStart();
  for (int32 i = int32(base + start); i < base + end;) {
    int32 own = 0, styled = 0;
    const AttributeBossList* list = runs->GetLocalOverrides(i, &own);
    if (list && (list->ContainsClass(kOzLeadingAttr) || list->ContainsClass(kOzLanguageAttr))) return true;
    const UID style = runs->GetStyleUID(i, &styled);
    if (style.IsValid() && style != noneStyle) return true;
    i += std::max(1, std::min(own, styled));
  }
  return false;
}

// Reads a paragraph's attributes where its characters may hold a leading or language of
// their own: the host keeps both on the characters, so they are read from the text of the
// paragraph. Where the paragraph holds neither, text at the defaults (automatic leading,
// the Normal style's language) gives nothing a reader lacks.
struct ParagraphReader {
  const OzStory* story;
  UID defaultLanguage;

  void At(const OzPAttrRun& run, long pos, OzParagraphAttributeMgr& out) const {
    const bool leading = run.GetParagraphLeading(nullptr, nullptr);
    UID language;
    const bool held = run.GetParagraphLanguageID(&language);
    out.SetParagraphAttributesFrom(story->GetTextModel(), int32_t(story->GetStoryStart() + pos), run);
    double v = 0;
    bool relative = false;
    if (!leading && out.GetParagraphLeading(&v, &relative) && !relative && v == 0) out.ClearParagraphLeading();
    if (!held && out.GetParagraphLanguageID(&language) && language == defaultLanguage) out.ClearParagraphLanguageID();
  }
  // A run joins paragraphs whose paragraph attributes are equal; one whose leading or
  // language differs from the first's ends it before that paragraph, so it gets its deltas.
  void EndAtOtherLeadingOrLanguage(OzPAttrRun& run, const OzParagraphAttributeMgr& first) const {
    OzParagraphAttributeMgr next(story->GetDocument());
    for (long at = story->FindParagraphContaining(run.GetStart()).second; at > run.GetStart() && at < run.GetEnd();) {
      At(run, at, next);
      if (!SameLeadingAndLanguage(first, next)) return run.Set(run.GetStart(), at, run.GetType());
      const long after = story->FindParagraphContaining(at).second;
      if (after <= at) return;
      at = after;
    }
  }
};

// A reader keeps the leading and language of the paragraph before where a paragraph's tags
// give none: where a paragraph holds neither but the one before did, it gets its own
// (automatic leading, the Normal style's language) to write.
void NoLeadingOrLanguageAfterOne(const OzParagraphAttributeMgr& before, OzParagraphAttributeMgr& p, UID language) {
  double v = 0;
  bool relative = false;
  if (!p.GetParagraphLeading(&v, &relative) && before.GetParagraphLeading(&v, &relative)) p.SetParagraphLeading(0, false);
  UID l;
  if (language.IsValid() && !p.GetParagraphLanguageID(&l) && before.GetParagraphLanguageID(&l))
    p.SetParagraphLanguageID(language);
}

}  // namespace

int32_t SigiloPutter::PutStoryRun(const OzStory* story, int32_t start, int32_t end) {
  if (mError) return mError;
  if (!story) return mError = 1;
  OzPAttrRunIterator paragraphs(story, start, end, OzPAttrRunIterator::kJoinEqual);
  OzCAttrRunIterator characters(paragraphs);
  if (!paragraphs.IsValid() || !characters.IsValid()) return mError = 1;
  if (mAgent)
    if (int32_t r = mAgent->OnInit()) mError = r;
  OzDocument* doc = story->GetDocument();
  OzParagraphAttributeMgr P(doc), prevP(doc), B(doc);
  OzCharacterAttributeMgr C(doc), prevC(doc), T(doc), base(doc);
  const UID none = C.GetNoneStyleID();  // the document's, the same all through
  InterfacePtr<IAttributeStrand> charRuns(static_cast<IAttributeStrand*>(
      story->GetTextModel()->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  ParagraphReader paragraphAt{story, UID()};
  {
    OzParagraphAttributeMgr normal(doc);
    normal.SetAttributes(normal.GetNormalStyleID(), nullptr);
    normal.GetParagraphLanguageID(&paragraphAt.defaultLanguage);
  }
  bool styleApplied = false, havePrevRun = false, first = true;
  OzRunPieces pieces(characters);
  UID scannedP, scannedC;  // the styles the scanning pass registered last: registering again does nothing
  for (OzPAttrRun* prun = paragraphs.FirstObject(); prun && !mError; prun = paragraphs.NextObject()) {
    if (mScanning) {
      // The scanning pass collects styles only: no formatting is copied.
      if (prun->GetStyleID() != scannedP) RegisterParagraphStyleID(scannedP = prun->GetStyleID(), doc);
    } else {
      prevP.SetAttributes(P);
      if (CharactersMayHoldLeadingOrLanguage(charRuns.get(), story, prun->GetStart(), prun->GetEnd(), none)) {
        paragraphAt.At(*prun, prun->GetStart(), P);
        paragraphAt.EndAtOtherLeadingOrLanguage(*prun, P);
      } else {
        P.SetAttributes(*prun);
      }
      if (!first) NoLeadingOrLanguageAfterOne(prevP, P, paragraphAt.defaultLanguage);
      if (NotifyNewPAttrRun(P)) break;
      SetPlace("the paragraph at character " + std::to_string(prun->GetStart()));
      bool havePrevP = !first;
      if (first && (mFlags & kSigiloPutParagraphIsBase)) {
        prevP.SetAttributes(P);
        havePrevP = true;
      }
      if ((mFlags & kSigiloPutNoMerge) && styleApplied && havePrevP && !prevP.IsNoneStyle()) {
        // Re-based: back to the previous paragraph's character formatting first.
        T.ResetAttributes();
        prevP.CopyCAttributes(T);
        starttagmerge();
        PutCDeltas(T, &C, &prevP);
        endtagmerge();
        C.SetAttributes(T);
      }
      bool applied = false;
      if (!havePrevP || P.GetStyleID() != prevP.GetStyleID() || (mFlags & kSigiloPutNoMerge)) {
        PutPStyleApply(P);
        CharactersAfterStyle(P, C);
        // A reader keeps what ran before through the none style's marker; at the start
        // nothing ran before, and the none style's own values are no deltas.
        if (!P.IsNoneStyle() || !havePrevP) {
          B.SetAttributes(P.GetStyleID(), nullptr);
          styleApplied = applied = true;
        }
      }
      starttagmerge();
      PutPDeltas(P, applied ? &B : havePrevP ? &prevP : nullptr);
      endtagmerge();
    }
    pieces.Start(*prun);
    int32_t pos, pieceEnd;
    bool fresh;  // else crun's attributes are C already
    OzCAttrRun* crun;
    while (!mError && (crun = pieces.Next(&pos, &pieceEnd, &fresh))) {
      if (!mScanning && fresh) {
        prevC.SetAttributes(C);
        C.SetAttributes(*crun);
        if (NotifyNewCAttrRun(C)) break;
        havePrevRun = AgainstRunBefore(styleApplied, mFlags & kSigiloPutFirstRunIsBase, prevC, C);
        styleApplied = true;
      }
      if (mScanning) {
        if (crun->GetStyleID() != scannedC) RegisterCharacterStyleID(scannedC = crun->GetStyleID(), doc);
      } else {
        // No re-basing before a style tag, without merging either: the values it wrote came
        // back as overrides, which a reader keeps under the next style.
        SetPlace("the text at character " + std::to_string(pos));
        const OzCharacterAttributeMgr* against = havePrevRun ? &prevC : nullptr;
        if (!SameCharacterStyle(C, prevC, none)) {
          PutCStyleApply(P, C);
          // A reader keeps the overrides it has under the style the tag names; <@> keeps
          // the whole look of the style it leaves, as overrides.
          if (AppliesNoCharacterStyle(P, C)) {
            against = &prevC;
          } else {
            const UID own = P.GetCharacterStyleID();
            const UID named = C.IsValidStyle() && (C.GetStyleID() != own || !own.IsValid()) ? C.GetStyleID()
                              : own.IsValid()                                                ? own
                                                                                             : none;
            base.SetAttributes(named, prevC.GetAgent().GrabOverrideList());
            against = &base;
          }
        }
        starttagmerge();
        PutCDeltas(C, against, &P);
        endtagmerge();
      }
      const bool handled = !mScanning && mAgent && mAgent->HandleSpecialRun(*crun);
      if (!handled) {
        const int32_t offset = pos - int32_t(crun->GetStart()), count = pieceEnd - pos;
        switch (crun->GetType()) {
          case kOzTextRunObject:
            for (int32_t at = pos; at < pieceEnd && !mError; ++at) {
              OzInlineItem inline_(story->GetInlineItem(at));
              if (inline_.IsAnchoredPageItem()) DispatchPageItem(inline_.GetAnchoredPageItem());
            }
            break;
          case kOzTextRunPlain:
            if (!mScanning && !(mFlags & kSigiloPutTagsOnly)) PutTextRun(*crun, offset, count);
            break;
          case kOzTextRunSpecial18:
            if (!mScanning && !(mFlags & kSigiloPutTagsOnly)) PutPageNumberRun(*crun, offset, count);
            break;
          case kOzTextRunSpecial19:
            if (!mScanning && !(mFlags & kSigiloPutTagsOnly)) PutSectionNameRun(*crun, offset, count);
            break;
          default: break;
        }
      }
    }
    first = false;
  }
  if (mAgent) mAgent->OnCompletion();
  return mError;
}

void SigiloPutter::PutTextChar(UTF32Char c, int32_t breakMode) {
  if (IsPlainTextUnit(c)) {
    PutChar(c);
    return;
  }
  const char* escape = nullptr;
  switch (c) {
    case '@': escape = "\\@"; break;
    case '<': escape = "\\<"; break;
    case '>': escape = "\\>"; break;
    case '\\': escape = "\\\\"; break;
    case 9: PutChar(c); return;
    case 3: escape = "\\e"; break;
    case 7: escape = "\\i"; break;
    case 8: escape = "\\t"; break;
    case 10: escape = "\\n"; break;
    case 13:
      if (breakMode == 1)
        puttagEOL("\\c");
      else if (breakMode == 3)
        puttagEOL("\\b");
      else
        PutChar(c);
      return;
    case 0xA0: escape = "\\!s"; break;
    case 0xAD: escape = "\\h"; break;
    case 0x2002: escape = "\\f"; break;
    case 0x2005: escape = "\\q"; break;
    case 0x2008: escape = "\\p"; break;
    case 0x200B: escape = "\\d"; break;
    case 0x2011: escape = "\\!-"; break;
    case 0x2014: escape = "\\m"; break;
    default: break;
  }
  if (escape) {
    puttag(escape);
    return;
  }
  if (c < 32 || c == 127 || c > 0x10FFFF) return;
  if (!OzUnicodeUtils::IsEncodableAs(c, mEncoding)) {
    const int32_t digits = c >= 0x100000 ? 6 : c >= 0x10000 ? 5 : 4;
    put("<\\#U", false, false);
    PutHexDigits(c, digits);
    PutChar('>');
    return;
  }
  PutChar(c);
}

void SigiloPutter::PutTextRun(const OzCAttrRun& run, int32_t offset, int32_t count) {
  if (run.GetType() != kOzTextRunPlain) return;
  OzBreakModeType breakMode = 0;
  bool breakKnown = false;  // asked of the run at its first return: most pieces have none
  UniChar block[kTextBlock];
  int32_t done = 0;
  // The reader puts a zero-width space after each of these escapes itself: the one that
  // follows in the run is that space, not written again, or every round trip adds one.
  bool spaceBreakOwed = false;
  while (done < count && !mError) {
    const int32_t want = std::min(count - done, kTextBlock);
    int32_t got = int32_t(run.GetText(block, (unsigned long)want, long(offset + done)));
    if (got <= 0) break;
    // A pair is never split between two blocks: a trailing high half waits for the next.
    if (got > 1 && OzUniIsHighSurrogate(block[got - 1]) && done + got < count) got--;
    for (int32_t i = 0, width = 1; i < got && !mError; i += width) {
      const int32_t plain = PlainEnd(block, i, got);
      if (plain > i) {  // as they are, together
        PutUnits(block + i, plain - i);
        width = plain - i;
        spaceBreakOwed = false;
        continue;
      }
      const UTF32Char c = OzUniCharAt(block + i, got - i, &width);
      const bool owed = spaceBreakOwed;
      spaceBreakOwed = c == 0x2002 || c == 0x2005 || c == 0x2008;
      if (owed && c == 0x200B) continue;
      if (c == 13 && !breakKnown) {
        if (!run.GetGotoNextX(&breakMode)) breakMode = 0;
        breakKnown = true;
      }
      PutTextChar(c, breakMode);
    }
    done += got;
  }
}

void SigiloPutter::PutPageNumberRun(const OzCAttrRun& run, int32_t, int32_t count) {
  OzPagePositionType where = kOzPageCurrent;
  if (!run.GetPageNumberPosition(&where)) where = kOzPageCurrent;
  const char* tag = where == kOzPagePrevious ? "\\2" : where == kOzPageNext ? "\\4" : "\\3";
  for (int32_t i = 0; i < count && !mError; ++i) puttag(tag);
}

void SigiloPutter::PutSectionNameRun(const OzCAttrRun&, int32_t, int32_t count) {
  for (int32_t i = 0; i < count && !mError; ++i) puttag("\\1");
}

void SigiloPutter::PutCatalogLinkOpenTag() {
  if (!mScanning) puttag("&Cs");
}

void SigiloPutter::PutCatalogLinkCloseTag(const tbx_keyfield& tag, bool isItem, bool isInline, bool isText) {
  if (mScanning) return;
  liststart(isItem ? "&Cb" : "&Ce");
  if (isItem) {
    listelement();
    put(isInline ? "0" : "1", false, false);
  }
  listelement();
  put(tag.setname, true, true);
  listelement();
  if (isText) {
    if (tag.flags & kTbxLinkPrice) put("p", false, false);
    if (tag.flags & kTbxLinkTagged) put((tag.flags & kTbxLinkUnicodeScan) ? "tu" : "t", false, false);
  }
  listelement();
  put(tag.key, true, true);
  listelement();
  static const char* const kKeyTypes[] = {"l", "g", "b", "f", "c"};
  const bool ownKey = tag.keytype < 1 || tag.keytype > 4;
  if (!(ownKey && OmitDefault())) put(ownKey ? "l" : kKeyTypes[tag.keytype], false, false);
  listelement();
  put(tag.field, true, true);
  listelement();
  if (tag.subfield >= 1) put(int32_t(tag.subfield));
  listelement();
  if (!isText) {
    // Omitted only when it is what a reader takes for a missing placement (0).
    static const char* const kPlacements[] = {"s", "m", "c", "f", "a", "l"};
    const int32_t p = tag.placement;
    if (!(p == 0 && OmitDefault())) put(p >= 0 && p <= 5 ? kPlacements[p] : "m", false, false);
  }
  listelement();
  if (isText && !(OmitDefault() && tag.pricestyle[0] == 0)) put(tag.pricestyle, true, true);
  listend();
}
