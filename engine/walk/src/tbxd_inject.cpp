// Field injection: one value into the document for one link (text, tagged text, a price,
// a picture file), and the key replacement from data.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "catalog/tbxprefs.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextAttributes.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxio.h"
#include "engine/tbxmsg.h"
#include "mac/MacErrors.h"
#include "mac/UnicodeUtilities.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzStream.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextRun.h"
#include "oz/OzTextStream.h"
#include "oz/OzUnicodeUtils.h"

namespace {

constexpr ResID kReaderErrors = 29610;
constexpr int32_t kReaderNotCreated = 28;  // the reader's error for text that did not go in
constexpr UniChar kZeroWidthNoBreakSpace = 0xFEFF;

bool IsDigit(UniChar c) { return c >= '0' && c <= '9'; }

// The first `n` characters of a text as a length-prefixed system string, for the log.
void Abbreviate(StringPtr out, const tstring& text, uint32_t n) {
  const uint32_t cut = uint32_t(OzUniCutLength(text.data(), int32_t(text.length()), int32_t(n)));
  tstring head(text, 0, cut);
  head.copy_sysstr(out, head.length(), 0);
}

// The reader's error text (string list 29610) as a system string.
void ReaderErrorText(StringPtr out, int32_t error) {
  out[0] = 0;
  if (error > 0 && error < 32767) GetIndString(out, kReaderErrors, SInt16(error));
}

// Every plain run of [start, end) with its story positions.
struct Char {
  long pos;
  UniChar c;
};
bool ReadPlainRuns(XStory* story, long start, long end, std::vector<Char>* out) {
  std::unique_ptr<OzTextRunIterator> runs(story->NewTextRunIterator(start, end));
  if (!runs) return false;
  tstring text;
  for (OzTextRun* run = runs->FirstObject(); run; run = runs->NextObject()) {
    if (run->GetType() != kOzTextRunPlain) continue;
    if (!run->GetText(text)) return false;
    for (uint32_t i = 0; i < text.length(); ++i) out->push_back(Char{run->GetStart() + long(i), text[i]});
  }
  return true;
}

const tbxdd_field* FieldRecord(const tbxdd_tuple* tuple, const tbx_keyfield* link, SInt16* index) {
  *index = tbxdd_getfieldidxbyname(tuple, link->field);
  return *index >= 0 ? tbxdd_fieldat(tuple, *index) : nullptr;
}

// Lone surrogates cannot stand in a story: each becomes U+FFFD.
void RepairSurrogates(tstring* text) {
  UniChar* units = text->data();
  const int64_t n = text->length();
  for (int64_t i = 0; i < n;) {
    int32_t width = 1;
    const UTF32Char c = OzUniCharAt(units + i, n - i, &width);
    if (width == 1 && (OzUniIsHighSurrogate(c) || OzUniIsLowSurrogate(c))) units[i] = 0xFFFD;
    i += width;
  }
}

// Message 98 for a value that is no price (or whose styled form could not be made); the
// linked text stays.
SInt16 NotAPrice(const XPageItem& item, long start, long end, const tstring& value, const tbx_keyfield* link,
                 ozlog_state* log) {
  Str255 shortvalue;
  Abbreviate(shortvalue, value, 32);
  ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), kMsgNotAPrice, "ssdss", link->key, link->field,
            link->subfield, link->pricestyle, shortvalue);
  return 1;
}

// A price without price style: the digit groups of the linked text get the new digits.
SInt16 InjectPlainPrice(const XPageItem& item, XStory* story, long start, long end, const tstring& value,
                        const tbx_keyfield* link, tbxd_util* util, ozlog_state* log) {
  tstring integer, decimals;
  SInt16 thousands = 0;
  if (tbxdd_parseprice2substyle(&integer, &decimals, &thousands, &value, UInt16(util->thousandssep),
                                UInt16(util->decimalsep), 2, 0, 0) == 4)
    return NotAPrice(item, start, end, value, link, log);  // no digit: as with a price style
  bool wantthousands = thousands || (link->flags & kTbxLinkThousands);
  std::vector<Char> chars;
  if (!ReadPlainRuns(story, start, end, &chars)) {
    ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
    return 0;
  }
  // The first group: digits with thousands separators inside, or the empty place at a
  // decimal separator that comes before any digit. The second: the next digits.
  long g1s = -1, g1e = -1, g2s = -1, g2e = -1;
  bool atseparator = false;
  size_t i = 0;
  for (; i < chars.size(); ++i) {
    UniChar c = chars[i].c;
    if (IsDigit(c)) {
      g1s = chars[i].pos;
      size_t j = i;
      while (j < chars.size() &&
             (IsDigit(chars[j].c) || (chars[j].c == UniChar(util->thousandssep) && j + 1 < chars.size() &&
                                      IsDigit(chars[j + 1].c) && chars[j + 1].pos == chars[j].pos + 1))) {
        if (chars[j].c == UniChar(util->thousandssep)) wantthousands = true;
        if (j > i && chars[j].pos != chars[j - 1].pos + 1) break;
        ++j;
      }
      g1e = chars[j - 1].pos + 1;
      i = j;
      break;
    }
    if (c == UniChar(util->decimalsep)) {
      g1s = g1e = chars[i].pos;
      atseparator = true;
      ++i;
      break;
    }
  }
  for (; g1s >= 0 && i < chars.size(); ++i) {
    if (!IsDigit(chars[i].c)) continue;
    g2s = chars[i].pos;
    size_t j = i;
    while (j < chars.size() && IsDigit(chars[j].c) && (j == i || chars[j].pos == chars[j - 1].pos + 1)) ++j;
    g2e = chars[j - 1].pos + 1;
    break;
  }
  if (wantthousands) tbxdd_thouformat(&integer, UInt16(util->thousandssep));
  UniChar dec = UniChar(util->decimalsep);
  if (g1s < 0) {
    tstring all(integer);
    all.append(&dec, 1);
    all.append(decimals);
    story->SetSelection(end > start ? end - 1 : start, end, false);
    if (!story->PutText(end, all.data(), all.length())) return 1;
    ozlog_log(log, kOzLogLevel3, &item, int32_t(start), int32_t(end + long(all.length())), kMsgPriceNoDigits, "ss",
              link->key, link->field);
    return 1;
  }
  // The later group first, so the earlier one's positions stay.
  if (g2s >= 0) story->ReplaceText(g2s, g2e, decimals.data(), decimals.length());
  if (atseparator) {
    integer.append(&dec, 1);
    story->ReplaceText(g1s, g1s + 1, integer.data(), integer.length());
  } else {
    story->ReplaceText(g1s, g1e, integer.data(), integer.length());
  }
  return 1;
}

bool HasFormatForNoPrice(const tbxdd_tuple* tuple, ConstStr255Param stylename) {
  const int32_t index = tbxdd_lookuppricestyle(tuple, stylename);
  if (index < 0 || !tuple->pricestyles) return false;
  const auto* set = reinterpret_cast<const tbxdd_pricestyleset*>(*tuple->pricestyles);
  return set->styles[index].formats[4].length > 0;
}

// A price with price style: rebuilt as tagged text in the linked text's character style.
SInt16 InjectStyledPrice(const XPageItem& item, XStory* story, long start, long end, const tstring& value,
                         const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  tstring tagged;
  SInt16 rc = tbxdd_pricedata2tags(tuple, &tagged, link->pricestyle, &value, UInt16(util->thousandssep),
                                   UInt16(util->decimalsep));
  if (rc == 1) {
    ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), kMsgPriceStyleMissing, "ssds", link->key,
              link->field, link->subfield, link->pricestyle);
    return 1;
  }
  if (rc == 2) return NotAPrice(item, start, end, value, link, log);
  if (rc != 0) return 1;
  {
    // A value that is no price takes the style's own format for it; a style without one would
    // put the words where the number goes, so the linked text stays.
    tstring integer, decimals;
    SInt16 t = 0;
    if (tbxdd_parseprice2substyle(&integer, &decimals, &t, &value, UInt16(util->thousandssep),
                                  UInt16(util->decimalsep), 2, 0, 0) == 4 &&
        !HasFormatForNoPrice(tuple, link->pricestyle))
      return NotAPrice(item, start, end, value, link, log);
  }
  // The character attributes: of the first run holding a digit, else of the first run.
  std::unique_ptr<OzTextRunIterator> runs(story->NewTextRunIterator(start, end));
  long from = -1;
  tstring text;
  for (OzTextRun* run = runs ? runs->FirstObject() : nullptr; run; run = runs->NextObject()) {
    if (run->GetType() != kOzTextRunPlain) continue;
    if (!run->GetText(text)) {
      ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
      return 0;
    }
    if (from < 0) from = run->GetStart();
    bool digit = false;
    for (uint32_t k = 0; k < text.length() && !digit; ++k) digit = IsDigit(text[k]);
    if (digit) {
      from = run->GetStart();
      break;
    }
  }
  if (from >= 0) story->SetSelection(from, from + 1, false);
  OzCharacterAttributeMgr::OzCAttributeSet attributes(story->CHalf().GetAgent());
  story->DeleteText(start, end);
  story->SetSelection(start, start, false);
  story->CHalf().SetAttributes(attributes);
  story->CHalf().Clear(kOzKerningAttr);
  if (util->scanner->Reset() != 0) return 1;
  util->scanner->mFlags = kOzScanTags;
  OzMemoryStreamAgent block(tagged.data(), int32_t(tagged.length()));
  OzTextStream stream(&block, kOzStreamBinary);
  OzCAttrsTSAgent agent(story);
  int32_t error = util->scanner->Run(stream, &agent);
  if (error != 0) {
    Str255 shorttags, errtext;
    Abbreviate(shorttags, tagged, 32);
    ReaderErrorText(errtext, error);
    long s = 0, e = 0;
    story->GetSelection(&s, &e, OzStory::kLeanNone);
    ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(s), kMsgPriceScan, "ssdsss", link->key, link->field,
              link->subfield, link->pricestyle, shorttags, errtext);
  }
  return 1;
}

}  // namespace

// ---- Text

namespace {

// Whether [start, end) of the story lies in one run of character attributes.
bool OneCharacterRun(const XStory* story, long start, long end) {
  ITextModel* model = story->GetTextModel();
  if (!model || end <= start) return false;
  InterfacePtr<IAttributeStrand> strand(
      static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  const int32 from = story->GetStoryStart() + int32(start);
  int32 runStart = 0, runLength = 0;
  return strand && strand->GetRun(from, &runStart, &runLength) && runStart <= from &&
         story->GetStoryStart() + int32(end) <= runStart + runLength;
}

}  // namespace

SInt16 tbxd_injecttext(const XPageItem& item, XStory* story, long start, long end, tstring* value,
                       SInt16 defaultdata, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util,
                       ozlog_state* log) {
  if (!story || !value || !link || !util) return 0;
  SInt16 index = -1;
  const tbxdd_field* field = FieldRecord(tuple, link, &index);
  const bool nobreaks = field && (field->flags0 & kTbxddNoBreaks);
  const UTF32Char linebreak = field ? field->linebreak : '~';
  story->SetSelection(start, end > start ? start + 1 : start, false);

  if ((link->flags & kTbxLinkPrice) && !defaultdata) {
    if (link->pricestyle[0] == 0) return InjectPlainPrice(item, story, start, end, *value, link, util, log);
    return InjectStyledPrice(item, story, start, end, *value, link, tuple, util, log);
  }
  const bool tagged = (link->flags & kTbxLinkTagged) || defaultdata;
  if (value->empty()) {
    UniChar z = kZeroWidthNoBreakSpace;
    value->assign(&z, 1);
    if (value->empty()) {
      ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
      return 0;
    }
  }
  if (!tagged) {
    tstring text;
    if (!text.reserve(value->length())) return 0;  // no memory for the text: stop quietly
    for (uint32_t i = 0; i < value->length(); ++i) {
      UniChar c = (*value)[i];
      // Only the field's line-break character makes a forced line break; a line feed of
      // the data is a control character like the others.
      if (linebreak && c == linebreak)
        c = 0x0A;
      else if (c == 0x0A)
        continue;
      if (c == 0x0D || c == 0x09 || c == 0x0A) {
        if (nobreaks && (c == 0x0D || c == 0x0A)) c = ' ';
        text.append(&c, 1);
        continue;
      }
      if (c < 0x20 || c == 0x7F) continue;
      text.append(&c, 1);
    }
    // A text of nothing but dropped characters still leaves the link something to hold.
    if (text.empty()) {
      UniChar z = kZeroWidthNoBreakSpace;
      text.append(&z, 1);
    }
    RepairSurrogates(&text);
    // The story gives returns no character overrides, so a value of several paragraphs
    // would become one link per paragraph: the returns get the field's link back.
    tbx_keyfield inforce;
    const bool linked = text.find(UniChar(0x0D)) != tstring::npos &&
                        story->FindFirstTagIn(start, end > start ? end : start, nullptr, nullptr, &inforce);
    story->CHalf().Clear(kOzKerningAttr);
    // One paragraph over linked text of one run: one replacement gives the new text that
    // run, as typing it after the linked text (with the first character's attributes but
    // its kerning) and deleting the old would, in one command instead of two.
    if (!linked && text.find(UniChar(0x0D)) == tstring::npos && OneCharacterRun(story, start, end)) {
      if (!story->ReplaceText(start, end, text.data(), text.length())) {
        ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
        return 0;
      }
      story->SetSelection(start, start, false);
      return 1;
    }
    if (!story->PutText(end, text.data(), text.length())) {
      ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
      return 0;
    }
    story->DeleteText(start, end);
    long a = start, b = start + long(text.length());
    if (linked && !story->ApplyTag(&a, &b, &inforce)) {
      ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
      return 0;
    }
    return 1;
  }
  // Tagged text, or the field's default text.
  Str255 shortvalue;
  Abbreviate(shortvalue, *value, 32);
  // The insertion attributes are the linked text's first character's (the link with them),
  // without its type face and kerning, which the tags give.
  OzCharacterAttributeMgr::OzCAttributeSet kept(story->CHalf().GetAgent());
  if (end > start) story->DeleteText(start, end);
  story->SetSelection(start, start, false);
  story->CHalf().SetAttributes(kept);
  story->CHalf().Clear(kTextAttrFontStyleBoss);
  story->CHalf().Clear(kOzKerningAttr);
  if (util->scanner->Reset() != 0) return 1;
  util->scanner->mFlags = ((link->flags & kTbxLinkUnicodeScan) || defaultdata) ? kOzScanTags
                                                                                : (kOzScanTags | kOzScanTypographic);
  // A NUL is no character of a story: dropped, as plain text drops it.
  if (std::find(value->data(), value->data() + value->length(), UniChar(0)) != value->data() + value->length()) {
    tstring kept;
    if (!kept.reserve(value->length())) return 0;
    for (uint32_t i = 0; i < value->length(); ++i)
      if ((*value)[i] != 0) kept.append(&(*value)[i], 1);
    value->assign(kept.data(), kept.length());
  }
  RepairSurrogates(value);
  OzMemoryStreamAgent block(value->data(), int32_t(value->length()));
  OzTextStream stream(&block, kOzStreamBinary);
  InjectionTSAgent agent(story, nobreaks && !defaultdata);
  int32_t error = util->scanner->Run(stream, &agent);
  long s = 0, e = 0;
  story->GetSelection(&s, &e, OzStory::kLeanNone);
  if (error != 0) {
    Str255 errtext;
    ReaderErrorText(errtext, error);
    UniChar dd[256];
    tbxdd_getname(dd, tuple);
    ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(s), kMsgTaggedScan, "ussdss", dd, link->key,
              link->field, link->subfield, shortvalue, errtext);
  }
  if (s == start) {
    // Nothing went in: the link keeps one character to hold on to.
    UniChar z = kZeroWidthNoBreakSpace;
    long a = start, b = start;
    if (!story->PutText(start, &z, 1) || !story->ApplyTag(&a, &(b = start + 1), link)) {
      ozlog_log(log, kOzLogLevel5, &item, -1, -1, kMsgRunUnreadable, "");
      return 0;
    }
  }
  return 1;
}

// ---- The injection agent

InjectionTSAgent::InjectionTSAgent(XStory* story, bool linebreaksasspaces)
    : OzStoryTSAgent(story), mXStory(story), mLineBreaksAsSpaces(linebreaksasspaces) {
  long s = 0, e = 0;
  story->GetSelection(&s, &e, OzStory::kLeanNone);
  mParagraphStart = s;
  std::memset(&mLink, 0, sizeof mLink);
}

int32_t InjectionTSAgent::OnInit(OzTextAttributeMgr& attributes) {
  int32_t r = OzStoryTSAgent::OnInit(attributes);
  mAttributes = &attributes;
  mLinkCaptured = XStory::GetTag(attributes, &mLink);
  return r;
}

int32_t InjectionTSAgent::OnNewParagraph(OzTextAttributeMgr&) {
  long s = 0, e = 0;
  mXStory->GetSelection(&s, &e, OzStory::kLeanNone);
  mParagraphStart = s;
  mStyleApplied = false;
  return 0;
}

int32_t InjectionTSAgent::OnPStyleApplied(OzTextAttributeMgr& attributes) {
  mStyleApplied = true;
  ApplyTagOverrideIfNeeded(attributes);
  return 0;
}

int32_t InjectionTSAgent::OnCStyleApplied(OzTextAttributeMgr& attributes) {
  ApplyTagOverrideIfNeeded(attributes);
  return 0;
}

void InjectionTSAgent::ApplyTagOverrideIfNeeded(OzTextAttributeMgr& attributes) {
  if (!mLinkCaptured || XStory::GetTag(attributes, nullptr)) return;
  XStory::ApplyTag(attributes, mLink);
}

void InjectionTSAgent::OnCompleted(OzTextAttributeMgr& attributes) {
  long s = 0, e = 0;
  mXStory->GetSelection(&s, &e, OzStory::kLeanNone);
  if (mStyleApplied && s > mParagraphStart) {
    mXStory->PHalf().SetAttributes(attributes.PHalf());
    mXStory->ApplyAttributesTo(mParagraphStart, s, false, true);
  }
}

int32_t InjectionTSAgent::PutText(unsigned short* units, uint32_t count) {
  // A NUL is no character of a story, also one the reader made from a character tag.
  bool returns = false;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned short c = units[i];
    if (c == 0) continue;
    if (mLineBreaksAsSpaces && (c == 0x0D || c == 0x0A)) c = ' ';
    returns = returns || c == 0x0D;
    units[kept++] = c;
  }
  if ((count = kept) == 0) return 0;
  // Text after a tag that took the link away (an empty link tag) stays linked too.
  if (mAttributes) ApplyTagOverrideIfNeeded(*mAttributes);
  const int32_t r = OzStoryTSAgent::PutText(units, count);  // into the story, or a table cell the value made
  // The story gives returns no character overrides: each gets the link in force back, or
  // a value of several paragraphs would become one link per paragraph.
  tbx_keyfield inforce;
  OzStory* target = Target();
  if (r != 0 || !returns || !mAttributes || !target || !XStory::GetTag(*mAttributes, &inforce)) return r;
  long end = 0;
  target->GetSelection(&end, nullptr, OzStory::kLeanNone);
  return XStory::ApplyTag(*target, end - long(count), end, inforce) ? 0 : kReaderNotCreated;
}

// ---- Pictures

SInt16 tbxd_getfielddefdata(tstring* text, tbxdd_defdatatype type, long field, const tbxdd_tuple* tuple) {
  if (!text || !tuple || field < 0 || field >= tuple->fieldcount) return 0;
  Str255 bytes;
  tbxdd_getdeftext(bytes, tuple, SInt16(field), type);
  if (bytes[0] == 0) return 0;
  text->assign(bytes);
  return 1;
}

OSErr tbxd_makefilefuzzy(const OzFile& folder, const tstring& name, OzFile& file) {
  std::unique_ptr<OzFileIterator> it(folder.NewFolderFileIterator());
  if (!it || name.empty()) return fnfErr;
  tstring want(name);
  for (uint32_t i = 0; i < want.length(); ++i) want[i] = UniChar(OzUnicodeUtils::ToLower(want[i]));
  bool found = false;
  uint32_t best = 0;
  tstring n;
  for (OzFile* f = it->FirstObject(); f; f = it->NextObject()) {
    if (f->isfolder()) continue;
    f->GetFileName(n);
    for (uint32_t i = 0; i < n.length(); ++i) n[i] = UniChar(OzUnicodeUtils::ToLower(n[i]));
    if (n.length() < want.length()) continue;
    bool holds = false;
    for (uint32_t at = 0; !holds && at + want.length() <= n.length(); ++at)
      holds = n.compare(at, want.length(), want.data(), want.length()) == 0;
    if (!holds || (found && n.length() >= best)) continue;
    found = true;
    best = n.length();
    file = *f;
  }
  return found ? OSErr(noErr) : OSErr(fnfErr);
}

namespace {

// The file found, through its aliases; false for a folder or a broken alias.
bool ResolveToFile(OzFile& file) {
  if (!file.exists()) return false;
  Boolean isfolder = false, wasaliased = false;
  if (file.ResolveAliasFile(true, &isfolder, &wasaliased) != noErr) return false;
  return !isfolder && file.exists() && !file.isfolder();
}

// A relative path that climbs (a ".." level, or "::") could leave the picture folders.
bool Climbs(const tstring& path) {
  for (uint32_t i = 0; i + 1 < path.length(); ++i) {
    if (path[i] == ':' && path[i + 1] == ':') return true;
    if (path[i] == '.' && path[i + 1] == '.' && (i == 0 || path[i - 1] == ':') &&
        (i + 2 == path.length() || path[i + 2] == ':'))
      return true;
  }
  return false;
}

}  // namespace

bool tbxd_picturepath2file(OzFile& file, const tstring& path, const OzFile* documentfolder,
                           const OzFile* descriptorfolder, bool fuzzy) {
  if (path.empty()) return false;
  if (OzFile::IsPathAbsolute(path)) {
    if (file.set(path) != noErr) return false;
    return ResolveToFile(file);
  }
  if (Climbs(path)) return false;
  if (documentfolder) {
    OzFile f;
    OSErr err = f.set(*documentfolder, path);
    if (err == noErr && f.exists()) {
      file = f;
      return ResolveToFile(file);
    }
    if (err != noErr && err != fnfErr && err != dirNFErr && err != nsvErr) return false;
  }
  if (!descriptorfolder) return false;
  std::unique_ptr<OzFileIterator> it(descriptorfolder->NewFolderFileIterator());
  for (OzFile* entry = it ? it->FirstObject() : nullptr; entry; entry = it->NextObject()) {
    OzFile folder(*entry);
    Boolean isfolder = false, wasaliased = false;
    if (folder.ResolveAliasFile(true, &isfolder, &wasaliased) != noErr || !isfolder) continue;
    OzFile f;
    if (f.set(folder, path) == noErr && f.exists()) {
      file = f;
      if (ResolveToFile(file)) return true;
      continue;
    }
    if (fuzzy && tbxd_makefilefuzzy(folder, path, f) == noErr) {
      file = f;
      if (ResolveToFile(file)) return true;
    }
  }
  return false;
}

SInt16 tbxd_injectpicture(const XPageItem& item, const tstring* value, SInt16 defaultdata, const tbx_keyfield* link,
                          tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  tstring path(*value);
  static const UniChar kDash = '-';
  if (defaultdata && path.length() == 1 && path[0] == kDash) path.clear();
  XPageItem frame(item);
  if (path.empty()) {
    frame.DeleteContents();
    return 1;
  }
  Str255 shortpath;
  Abbreviate(shortpath, path, 64);
  if (path.length() > 255) {
    ozlog_log(log, kOzLogLevel4, &item, -1, -1, kMsgPicturePathTooLong, "ssdsd", link->key, link->field,
              link->subfield, shortpath, int32_t(255));
    return 1;
  }
  // A POSIX path from the root names a file anywhere on the machine: data may not do that.
  const bool posixroot = path[0] == '/' || path[0] == '\\';
  OzFile::ConvertPathToPlatformPath(path);
  const tbxprefs& settings = tbxd_settings();
  bool fuzzy = settings.FuzzyPicLookup && path.find(':') == tstring::npos;
  if (posixroot || !tbxd_picturepath2file(util->resultfile, path, util->hasdocumentfolder ? &util->documentfolder : nullptr,
                             tuple ? tuple->folder : nullptr, fuzzy)) {
    ozlog_log(log, kOzLogLevel4, &item, -1, -1, kMsgPictureNotFound, "ssds", link->key, link->field, link->subfield,
              shortpath);
    frame.DeleteContents();
    return 1;
  }
  if (!frame.PlaceFile(util->resultfile, settings.PlaceOption ? 1ul : 0ul)) {
    ozlog_log(log, kOzLogLevel4, &item, -1, -1, kMsgPictureNotPlaced, "ssdsd", link->key, link->field,
              link->subfield, shortpath, int32_t(-54));
    frame.DeleteContents();
    return 1;
  }
  frame.PositionImage(OzPicPlacementType(link->placement));
  return 1;
}

// ---- Keys from data

SInt16 tbxd_injectkeydata(tbx_keyfield* link, SInt16* changed, tbxd_opcode, UInt16 flags, const XPageItem& item,
                          long start, long end, tbxdd_tuple* tuple, tbxio_state* source, ozlog_state* log) {
  *changed = 0;
  if (!tuple || tuple->newkeyfield < 0 || tuple->setcheckfield < 0 || tuple->newkeyfield >= tuple->fieldcount ||
      tuple->setcheckfield >= tuple->fieldcount)
    return 1;
  Str255 setfield, newkeyfield;
  const tbxdd_field* sf = tbxdd_fieldat(tuple, tuple->setcheckfield);
  const tbxdd_field* nf = tbxdd_fieldat(tuple, tuple->newkeyfield);
  std::memcpy(setfield, sf->name, size_t(sf->name[0]) + 1);
  std::memcpy(newkeyfield, nf->name, size_t(nf->name[0]) + 1);
  // Reports a result of either read (message 82 + result).
  auto report = [&](SInt16 rc, ConstStr255Param read, int32_t error, ConstStr255Param errtext) -> SInt16 {
    SInt16 msg = SInt16(82 + rc);
    switch (rc) {
      case 6:
        if (flags & kTbxdWalkPartialData) return 1;
        [[fallthrough]];
      case 1: case 2: case 3: case 4: case 5: case 7:
        ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), msg, "sss", link->key, read, link->field);
        return 1;
      case 8: case 9:
        ozlog_log(log, kOzLogLevel5, &item, int32_t(start), int32_t(end), msg, "sssds", link->key, read, link->field,
                  error, errtext);
        return 0;
      case 10:
        ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), msg, "sssds", link->key, read, link->field,
                  error, errtext);
        return 1;
      case 11:
        ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), msg, "ssss", link->key, read, link->field,
                  errtext);
        return 1;
      default:
        return 1;
    }
  };
  tstring value;
  int32_t error = 0;
  Str255 errtext = {0};
  SInt16 rc = tbxio_getfieldwithkey(&value, &error, errtext, link->key, setfield, 0, source, tuple);
  if (rc != 0) return report(rc, setfield, error, errtext);
  if (!value.empty()) {
    tstring set(link->setname);
    UniChar zero = 0;
    value.append(&zero, 1);
    set.append(&zero, 1);
    if (ucsicmp(value.data(), set.data()) != 0) return 1;  // another set's record
  }
  value.clear();
  rc = tbxio_getfieldwithkey(&value, &error, errtext, link->key, newkeyfield, 0, source, tuple);
  if (rc != 0) return report(rc, newkeyfield, error, errtext);
  // A record without a new key gives none: taking the empty one would leave the link keyless.
  if (value.empty()) return 1;
  if (value.length() > 255) {
    Str255 shortvalue;
    Abbreviate(shortvalue, value, 32);
    ozlog_log(log, kOzLogLevel4, &item, int32_t(start), int32_t(end), kMsgKeyTooLong, "sssd", link->key, newkeyfield,
              shortvalue, int32_t(255));
    return 1;
  }
  Str255 key;
  value.copy_sysstr(key, value.length(), 0);
  // The record names the link's key, the same or a new one: the link is counted and set again.
  std::memcpy(link->key, key, size_t(key[0]) + 1);
  *changed = 1;
  return 1;
}
