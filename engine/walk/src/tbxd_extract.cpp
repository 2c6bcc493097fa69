// Data extraction: the content of one link (text, tagged text, a price, a picture path)
// into the work record, and the page names of a spread for the page-number fields.
#include <memory>

#include "catalog/TabulonID.h"
#include "catalog/tbxprefs.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxmsg.h"
#include "indesign/IPMUnknown.h"
#include "oz/InDesignTagPutter.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextRun.h"

namespace {

constexpr int32_t kPageNameCapacity = 64;  // a length byte and 63 characters

// The name of the page of the frame that holds story position pos, or of the frame before
// or after it in the thread.
void PageNameAt(const OzStory* story, long pos, OzPagePositionType which, bool marker, tstring* out) {
  // The frame's own page is the fallback: at the first or last frame of a thread there is no
  // neighbour to move to, so a previous or next page reference gives the current frame's page
  // name.
  bool overset = false;
  OzPageItem frame = story->GetTextItemContaining(pos, &overset);
  if (frame.Exists() && which != kOzPageCurrent) {
    OzPageItem other = which == kOzPagePrevious ? frame.GetPrevTextItem() : frame.GetNextTextItem();
    if (other.Exists()) frame = other;
  }
  OzDocument* doc = story->GetDocument();
  int32_t page = frame.Exists() ? frame.GetPageNumber() : -1;
  // Without a document or a page, nothing is appended and no error is reported; the caller's text
  // stays as it was.
  if (!doc || page < 0) return;
  unsigned char name[kPageNameCapacity];
  if (marker)
    doc->GetSectionMarker(page, name, kPageNameCapacity);
  else
    doc->GetPageName(page, name, kPageNameCapacity);
  out->append(name);
}

}  // namespace

// Puts the text form of one run into text, which is cleared first. Only a plain run that can't be
// read gives 0; run types without a text form give 1 and an empty text, so ExtractPlain passes
// over them instead of failing.
SInt16 tbxd_gettextrun2text(tstring* text, const OzTextRun* run) {
  text->clear();
  switch (run->GetType()) {
    case kOzTextRunPlain:
      return run->GetText(*text) ? 1 : 0;
    case kOzTextRunSpecial18:
    case kOzTextRunSpecial19: {
      OzPagePositionType which = kOzPageCurrent;
      if (run->GetType() == kOzTextRunSpecial18 && !run->GetPageNumberPosition(&which)) which = kOzPageCurrent;
      // Each position in the run stands for one page reference, so a run of two appends two names,
      // with nothing between them.
      for (long p = run->GetStart(); p < run->GetEnd(); ++p)
        PageNameAt(run->GetStory(), p, which, run->GetType() == kOzTextRunSpecial19, text);
      return 1;
    }
    default:
      return 1;
  }
}

// ---- Text

namespace {

// Feeds the plain runs, character by character, to the price state and then joins its two parts
// with the decimal separator. Other runs are skipped without ending a digit group. The reset event
// must come first and the end event before the parts are read.
SInt16 ExtractPrice(XStory* story, long start, long end, tbxd_util* util) {
  std::unique_ptr<OzTextRunIterator> runs(story->NewTextRunIterator(start, end));
  if (!runs) return 0;
  tbxd_priceextractionstate price;
  tbxd_extractpriceevent(kTbxdPriceReset, 0, &price, util);
  bool first = true;
  OzCharacterAttributeMgr::OzCAttributeSet previous;
  tstring text;
  for (OzTextRun* run = runs->FirstObject(); run; run = runs->NextObject()) {
    if (run->GetType() != kOzTextRunPlain) continue;
    if (!run->GetText(text)) return 0;
    // The attributes without kerning and tracking: a change of style ends a digit group.
    OzCharacterAttributeMgr::OzCAttributeSet now(run->CharacterAgent());
    OzTextAttributeMgr probe(story->GetDocument());
    probe.CHalf().SetAttributes(now);
    probe.CHalf().Clear(kOzKerningAttr);
    probe.CHalf().Clear(kOzTrackingAttr);
    OzCharacterAttributeMgr::OzCAttributeSet stripped(probe.CHalf().GetAgent());
    // Compares with the last plain run, not the last run of any type. If 12 and 50 stand side by
    // side in different character styles, a separator event goes between them, so they don't
    // arrive as one unbroken 1250.
    if (!first && !(stripped.GetStyleID() == previous.GetStyleID() &&
                    probe.CHalf().IsOverrideListEqual(*previous.GrabOverrideList())))
      tbxd_extractpriceevent(kTbxdPriceSeparator, 0, &price, util);
    previous = stripped;
    first = false;
    for (uint32_t i = 0; i < text.length(); ++i) tbxd_extractpriceevent(kTbxdPriceCharacter, text[i], &price, util);
  }
  tbxd_extractpriceevent(kTbxdPriceEnd, 0, &price, util);
  util->extracted.assign(price.integer);
  UniChar dec = UniChar(util->decimalsep);
  util->extracted.append(&dec, 1);
  util->extracted.append(price.decimals);
  // The length check catches an append that fell short: parts 12 and 50 must give 2 + 1 + 2 = 5
  // characters.
  return util->extracted.length() == price.integer.length() + 1 + price.decimals.length() ? 1 : 0;
}

SInt16 ExtractTagged(XStory* story, long start, long end, const tbxdd_field* field, tbxd_util* util) {
  uint32_t flags = 0x188;
  if (field && (field->flags0 & kTbxddParagraph)) {
    std::pair<long, long> first = story->FindParagraphContaining(start);
    // The end is exclusive, so the last character is at end - 1; asking at end could find the
    // following paragraph. An empty range asks at start.
    std::pair<long, long> last = story->FindParagraphContaining(end > start ? end - 1 : start);
    // The link may stop before the paragraph's return: for a paragraph from 10 to 21, a link from
    // 10 to 20 counts as whole, and so does one from 10 to 21.
    bool whole = first.first == start && (last.second == end || (last.second == end + 1));
    flags = whole ? 0x8 : 0x88;
  }
  // The putter is shared through util, so its flags are set on every call rather than left from
  // the one before.
  util->putter->mFlags = flags;
  ExtractionTPAgent agent(&util->extracted);
  return util->putter->PutStory(story, int32_t(start), int32_t(end), &agent) == 0 ? 1 : 0;
}

SInt16 ExtractPlain(XStory* story, long start, long end, const tbxdd_field* field, tbxd_util* util) {
  std::unique_ptr<OzTextRunIterator> runs(story->NewTextRunIterator(start, end));
  if (!runs) return 0;
  util->runtext.clear();
  tstring piece;
  for (OzTextRun* run = runs->FirstObject(); run; run = runs->NextObject()) {
    if (!tbxd_gettextrun2text(&piece, run)) return 0;
    util->runtext.append(piece);
  }
  // A link whose field is not in the descriptor uses the tilde, the same default as
  // tbxd_injecttext, so forced line breaks survive extraction and later injection.
  const UTF32Char linebreak = field ? field->linebreak : '~';
  for (uint32_t i = 0; i < util->runtext.length(); ++i) {
    UniChar c = util->runtext[i];
    if (c == 0x0D || c == 0x09) {
      util->extracted.append(&c, 1);
    } else if (c == 0x0A) {
      // A line-break character of zero drops the break instead of writing a NUL.
      if (linebreak) util->extracted.append(UTF32TextChar(linebreak));
    } else if (c >= 0x20 && c != 0x7F) {
      util->extracted.append(&c, 1);
    }
  }
  return 1;
}

}  // namespace

// Leaves the result in util->extracted. The price flag wins over the tagged flag. On 0 that text
// may be empty or partial, so callers must check the result before using it.
SInt16 tbxd_extracttext(const XPageItem& item, XStory* story, long start, long end, const tbx_keyfield* link,
                        tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  util->extracted.clear();
  SInt16 ok = 0;
  if (story && link) {
    SInt16 index = tbxdd_getfieldidxbyname(tuple, link->field);
    const tbxdd_field* field = index >= 0 ? tbxdd_fieldat(tuple, index) : nullptr;
    if (link->flags & kTbxLinkPrice)
      ok = ExtractPrice(story, start, end, util);
    else if (link->flags & kTbxLinkTagged)
      ok = ExtractTagged(story, start, end, field, util);
    else
      ok = ExtractPlain(story, start, end, field, util);
  }
  // Injection puts a lone U+FEFF into a link whose value is empty, to keep the link alive; here it
  // turns back into an empty value.
  if (ok && util->extracted.length() == 1 && util->extracted[0] == 0xFEFF) util->extracted.clear();
  if (!ok) {
    ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgExtractFailed, "");
    return 0;
  }
  return 1;
}

SInt16 tbxd_extractpicture(const XPageItem& item, const tbx_keyfield*, tbxdd_tuple*, tbxd_util* util, ozlog_state*) {
  util->extracted.clear();
  item.GetContentsLinkPath(util->extracted);
  int32_t levels = tbxd_settings().PictureSearchLevels;
  if (levels > 0) tbxd_extractpicturepathlevels(util, levels);
  return 1;
}

// Writes every page name of the spread to each page-number field, so two pages and two such fields
// make four calls. A missing document, tuple or page list still gives 1; only a failed field write
// gives 0, and it stops the loop with earlier writes already made.
SInt16 tbxd_extractpagenums2global(XDocument* document, long spread, tbxdd_tuple* tuple, tbxd_util* util,
                                   ozlog_state* log) {
  if (!document || !tuple) return 1;
  int32_t count = 0;
  std::unique_ptr<int32_t[]> pages(document->NewSpreadPageNumberList(int32_t(spread), count));
  if (!pages) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgNoPageList, "d", int32_t(spread));
    return 1;
  }
  for (int32_t k = 0; k < tuple->fieldcount; ++k) {
    if (!(tbxdd_fieldat(tuple, k)->flags1 & kTbxddPageNumber)) continue;
    for (int32_t i = 0; i < count; ++i) {
      unsigned char name[256];
      document->GetPageName(pages[size_t(i)], name, 256);
      util->extracted.assign(name);
      if (!tbxd_extractdata2globalfield(spread, pages[size_t(i)], k, nullptr, tuple, util, log)) return 0;
    }
  }
  return 1;
}

// ---- The putter agent

int32_t ExtractionTPAgent::OnNewPAttrRun(OzParagraphAttributeMgr&) { return 0; }

int32_t ExtractionTPAgent::OnNewCAttrRun(OzCharacterAttributeMgr& run) {
  run.Clear(kLinkTagTextAttrBoss);  // links never go into extracted text
  return 0;
}

// Appends, because the text may arrive in several pieces; tbxd_extracttext has emptied the target
// beforehand.
int32_t ExtractionTPAgent::PutText(unsigned short* units, uint32_t count) {
  mTarget->append(units, count);
  return 0;
}
