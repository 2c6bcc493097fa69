// Field values put into text: prices reformatted in place or expanded through a price
// style, plain text, and tagged text read by the XTension's tag reader (which may also
// anchor picture boxes in the text).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxmsg.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oz/tstring.h"
#include "xpress/XPPictures.h"
#include "xpress/XPText.h"
#include "xpress/XPTextFormats.h"
#include "xtension/ozcvt.h"
#include "xtension/ozdoc.h"
#include "xtension/sigilo.h"
#include "xtension/tbxd.h"
#include "xtension/tbxd_walk.h"
#include "xtension/tbxsettings.h"

namespace {

// The string list ReaderErrorText draws on, with the scanner's error code as index.
constexpr SInt16 kReaderErrors = 29610;
constexpr SInt32 kScannerEnd = 28;
// Price tags, default values and links flagged kTbxLinkU are read with kMode2. Other tagged values
// get kMode3, which adds smart quotes.
constexpr UInt32 kMode2 = kSigiloTagsOn, kMode3 = kSigiloTagsOn | kSigiloSmartQuotes;
// In units: longer price tags are cut here before they reach the scanner.
constexpr SInt32 kPriceTagsMax = 512;

bool IsDigit(xchar c) { return c >= '0' && c <= '9'; }

// How the field treats line breaks. The defaults hold when there is no tuple or the tuple lacks
// the link's field. A linebreak of 0 turns the replacement in InjectPlain off.
struct Field {
  bool singleline = false;
  UTF32Char linebreak = '~';
};
Field FieldOf(const tbxdd_tuple* tuple, const tbx_keyfield* link) {
  Field f;
  const SInt16 i = tuple ? tbxdd_getfieldidxbyname(tuple, link->field) : -1;
  if (i >= 0) {
    const tbxdd_field* fr = tbxdd_fieldat(tuple, i);
    f.singleline = fr->flags0 & kTbxddNoBreaks;
    f.linebreak = fr->linebreak;
  }
  return f;
}

// The attributes new text at an offset takes: those of the character there, else of the
// one before, else the default.
void AttrsAt(boxid text, SInt32 offset, charrec* rec, SInt16* style) {
  const SInt32 n = xtgettextlength(text);
  *rec = xtdefaultcharrec();
  *style = 0;
  // An offset at or past the end falls back on the last character: with n = 10, offset 10 reads
  // character 9. Empty text keeps the defaults set above.
  if (n > 0) xtgetcharattrs(text, std::clamp(offset, SInt32(0), n - 1), rec, style);
}

void ReaderErrorText(StringPtr out, SInt32 code) {
  out[0] = 0;
  // The index must fit a positive SInt16. Other codes leave an empty string, which the log
  // messages can still print.
  if (code > 0 && code < 0x7FFF) GetIndString(out, kReaderErrors, SInt16(code));
}

// Units of a tstring, for the insertion calls.
const UniChar* Units(const tstring& t) { return t.data(); }

// ---- Plain text

SInt16 InjectPlain(boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length, const Field& f,
                   tbxd_util* util) {
  // The filter below writes at most one unit for each one it reads, so the value's length is
  // enough room. An empty value still asks for one unit.
  if (!tbxd_expandutildatasize2(util, UInt32(std::max<SInt32>(length, 1)))) return 0;
  xchar* out = tbxd_utildata(util);
  SInt32 n = 0;
  for (SInt32 i = 0; i < length; ++i) {
    xchar c = value[i];
    // This test comes first, so the field's break character is exempt from the filter on the next
    // line. With '~', "a~b" becomes a, 7, b, and in a singleline field "a b".
    if (f.linebreak && c == f.linebreak) c = 7;
    else if (c != 13 && c != 9 && (c < 32 || c == 127 || c == 0x2002)) continue;
    if (f.singleline && (c == 7 || c == 11 || c == 12 || c == 13)) c = ' ';
    out[n++] = c;
  }
  util->datalength = UInt32(n);
  // The new text takes the first character's attributes, without its special kind or kern.
  charrec attrs;
  SInt16 style;
  // Read while the old text still stands, since afterwards the character at start may be another
  // one.
  AttrsAt(text, start, &attrs, &style);
  attrs.specialkind = 0;
  attrs.kern = 0;
  // Inserting behind the old text before deleting it means a refused insertion leaves the old
  // value whole. With start 4, end 9 and three units, the new text goes to [9, 12) and ends up at
  // [4, 7).
  if (xtinsertrun(text, end, n, out, &attrs, style) != noErr) return 0;
  if (end > start && xtdeletetext(text, start, end) != noErr) return 0;
  return 1;
}

// ---- Prices

// The plain-text positions of [start, end), in order, and their units.
bool PlainUnits(boxid box, boxid text, SInt32 start, SInt32 end, tbxd_util* util, ozlog_state* log,
                std::vector<SInt32>* at, std::u16string* units) {
  // The two outputs grow in step: units[i] stands at text offset at[i]. Runs of other kinds
  // between plain ones make the offsets jump, so callers must go through at and not add to an
  // offset.
  SInt32 count = 0;
  if (xtgetxetstuff(text, &count, util->styleruns) != noErr) {
    ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgRunUnreadable, "");
    return false;
  }
  const auto* runs = reinterpret_cast<const xtstylerun*>(*util->styleruns);
  for (SInt32 r = 0; r < count; ++r) {
    // The run is clipped to the range: for [5, 12), a run from 0 of length 8 gives [5, 8).
    const SInt32 a = std::max(start, runs[r].start), b = std::min(end, runs[r].start + runs[r].length);
    if (a >= b || runs[r].kind != kXPStyleRunPlain) continue;
    if (!tbxd_expandutilrunbufsize2(util, UInt32(b - a))) {
      ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgRunUnreadable, "");
      return false;
    }
    std::u16string piece;
    if (xtgettext(text, a, b, &piece) != noErr) {
      ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgRunUnreadable, "");
      return false;
    }
    // The loop below takes b - a units from runbuf, so it relies on a plain run having one unit
    // for each offset.
    std::copy(piece.begin(), piece.end(), util->runbuf);
    for (SInt32 i = a; i < b; ++i) {
      at->push_back(i);
      units->push_back(char16_t(util->runbuf[i - a]));
    }
  }
  return true;
}

// Replaces [a, b) by the units with the attributes of the character at a.
bool Replace(boxid text, SInt32 a, SInt32 b, const tstring& units) {
  charrec attrs;
  SInt16 style;
  AttrsAt(text, a, &attrs, &style);
  // The insertion pushes the old units back by the new length. Replacing [4, 7) by two units puts
  // them at [4, 6) and the old ones at [6, 9), which the next line deletes. With b equal to a this
  // only inserts.
  if (xtinsertrun(text, a, SInt32(units.length()), Units(units), &attrs, style) != noErr) return false;
  return b <= a || xtdeletetext(text, a + SInt32(units.length()), b + SInt32(units.length())) == noErr;
}

// Swaps the whole part and the decimals separately, each with the attributes of its first old
// character, so decimals set in another size keep it, and whatever stands between or around the
// two stays. "$1.99" given 12.49 has 99 replaced by 49 first, then 1 by 12.
SInt16 InjectPriceInPlace(boxid box, boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length,
                          const tbx_keyfield* link, tbxd_util* util, ozlog_state* log) {
  const xchar dec = util->decimalsep, thou = util->thousandssep;
  tstring v(value, uint32_t(length)), whole, decimals;
  SInt32 places = 0;
  // Counts the digits right after the first separator, so the parse gets the value's own
  // precision: 12.50 gives 2, and 12 gives 0.
  for (SInt32 i = 0; i < length; ++i)
    if (value[i] == dec) {
      for (SInt32 j = i + 1; j < length && IsDigit(value[j]); ++j) ++places;
      break;
    }
  SInt16 hadthousands = 0;
  tbxdd_parseprice2substyle(&whole, &decimals, &hadthousands, &v, thou, dec, places, 1, 1);
  // Three things can ask for thousands separators: the value, the link's flag and, further down,
  // the old number in the text. One is enough.
  bool thousands = hadthousands || (link->flags & kTbxLinkO);
  std::vector<SInt32> at;
  std::u16string units;
  if (!PlainUnits(box, text, start, end, util, log, &at, &units)) return 0;
  // The old number: its whole part [w0, w1), then the decimal digits [d0, d1), as indexes.
  size_t w0 = units.size(), w1 = units.size(), d0 = units.size(), d1 = units.size();
  // A decimal separator can open the number too, so ".99" is found at its separator and has an
  // empty whole part.
  for (size_t i = 0; i < units.size(); ++i)
    if (IsDigit(units[i]) || units[i] == dec) {
      w0 = i;
      break;
    }
  // With no number to replace, the price goes in after the range and the text there is kept. This
  // is logged but counts as done.
  if (w0 == units.size()) {
    tstring add(whole);
    add.append(&dec, 1);
    add.append(decimals);
    charrec attrs;
    SInt16 style;
    AttrsAt(text, end > start ? end - 1 : start, &attrs, &style);
    if (xtinsertrun(text, end, SInt32(add.length()), Units(add), &attrs, style) != noErr) return 0;
    ozlog_log(log, kOzLogLevel3, box, start, -1, kMsgPriceNoDigits, "ss", link->key, link->field);
    return 1;
  }
  w1 = w0;
  // When the number opens with the separator, w1 stays at w0 and the new whole part is only
  // inserted before it. Otherwise the whole part runs over digits and thousands separators:
  // "1,234.50" gives indexes 0 to 5 and sets thousands.
  if (units[w0] != dec)
    while (w1 < units.size() && (IsDigit(units[w1]) || units[w1] == thou)) {
      if (units[w1] == thou) thousands = true;
      ++w1;
    }
  // The next group of digits is taken as the decimals, whatever separates it from the whole part,
  // so "12 50" works as "12.50" does. Digits that directly adjoin the whole part were already
  // counted into it.
  for (size_t i = w1; i < units.size(); ++i)
    if (IsDigit(units[i])) {
      d0 = d1 = i;
      while (d1 < units.size() && IsDigit(units[d1])) ++d1;
      break;
    }
  // This has to wait until the old number has been scanned, since that scan may set thousands.
  if (thousands) tbxdd_thouformat(&whole, thou);
  // A value without decimals must not keep the old ones (9.99 given 7 would read 7.99):
  // the text's decimal digits become zeros.
  if (decimals.length() == 0 && d0 < units.size()) {
    const xchar zero = '0';
    // One zero for each old digit, so 9.99 given 7 ends as 7.00.
    for (size_t i = d0; i < d1; ++i) decimals.append(&zero, 1);
  }
  // The later part first, so the earlier positions hold.
  if (d0 < units.size() && decimals.length() > 0 && !Replace(text, at[d0], at[d1 - 1] + 1, decimals)) return 0;
  // The end is the last digit's offset plus one, not at[w1]: a run of another kind may follow that
  // digit, and w1 may lie past the end of the array. With no old whole part, wb equals wa and
  // Replace deletes nothing.
  const SInt32 wa = at[w0], wb = w1 > w0 ? at[w1 - 1] + 1 : wa;
  if (!Replace(text, wa, wb, whole)) return 0;
  return 1;
}

// Steps the scanner over its input, putting what it delivers at *pos: 1 at the end of
// input, 0 on a reader error, -1 when the host refused text.
SInt32 RunScanner(sigilo_scanner* s, boxid text, SInt32* pos, bool singleline,
                  void (*picture)(void*, sigilo_scanner*, SInt32*), void* context) {
  // The cap ends the loop should the scanner never report its end. Running out of steps returns 0
  // like a reader error.
  for (SInt32 steps = 0; steps < (1 << 26); ++steps) {
    sigilo_stepscanner(s);
    // Tested before outstate, so a failed step puts nothing in the text.
    if (s->error) return 0;
    OSErr err = noErr;
    switch (s->outstate) {
      case 3:
        // The breaks are blanked in the scanner's own buffer before it is put, and the call below
        // then passes 0 in place of runendspara.
        if (singleline)
          for (SInt16 i = 0; i < s->runlen; ++i)
            if (s->run[i] == 7 || s->run[i] == 11 || s->run[i] == 12 || s->run[i] == 13) s->run[i] = ' ';
        err = sigilo_putchars(s, text, singleline ? 0 : s->runendspara, 0, pos, s->runlen, s->run);
        break;
      case 12:
        // Only InjectTagged passes a callback. For price styles it is null, and a picture puts
        // nothing in the text.
        if (picture) picture(context, s, pos);
        break;
      case 16: err = sigilo_puthiddenchars(s, text, pos, s->hiddentype, SInt32(s->hiddenlen), s->hidden); break;
      case 17: sigilo_indexopen(s, *pos); break;
      case 18: sigilo_indexclose(s, text, pos); break;
      case 19: sigilo_indexchar(s, text, pos); break;
      case kScannerEnd: return 1;
      default: break;
    }
    // Kept apart from 0 because the callers differ on it: a reader error is logged and still
    // counts as done, while refused text makes the injection fail.
    if (err != noErr) return -1;
  }
  return 0;
}

// The scanner starts from the formatting at an offset of the text.
void StartFormats(sigilo_scanner* s, boxid text, SInt32 offset, const charrec* chars, SInt16 charstyle) {
  std::vector<tabrec> tabs;
  SInt16 parastyle = 0;
  xtgetparaattrs(text, offset, &s->curpara, &parastyle, &tabs);
  s->parastyle = parastyle;
  // A paragraph style that cannot be fetched is replaced by the document's style at index 0. The
  // record's tabs handle belongs to this function, so it is disposed of here.
  if (!sigilo_fetchparastyle(s, parastyle)) {
    stylesheetrec rec{};
    if (ozlib_getparastylebyindex(&rec, 0, s->document)) {
      s->parastyle = rec.id;
      if (rec.tabs) DisposeHandle(rec.tabs);
    }
  } else if (sigilo_fetchcharstyle(s, s->parascratch.charstyle)) {
    // Must be copied now, because fetching the text's own character style below fills charscratch
    // again.
    s->parastylechars = s->charscratch.charattrs;
  }
  s->curchar = *chars;
  s->curchar.specialkind = 0;
  s->charstyle = charstyle;
  // When the style cannot be fetched, the text's own attributes stand in for it.
  if (!sigilo_fetchcharstyle(s, charstyle)) s->charscratch.charattrs = *chars;
  // The scanner is reused from value to value, so the tabs of the previous one are released first.
  // Clearing the pointer keeps them from being disposed of twice when the new list is empty.
  if (s->tabs) {
    DisposeHandle(s->tabs);
    s->tabs = nullptr;
  }
  s->tabcount = 0;
  if (!tabs.empty()) {
    s->tabs = NewHandle(Size(tabs.size() * sizeof(tabrec)));
    // tabcount is raised only once the handle exists. If memory runs out, the scanner has no tabs
    // and a count of 0, which agree.
    if (s->tabs) {
      std::memcpy(*s->tabs, tabs.data(), tabs.size() * sizeof(tabrec));
      s->tabcount = SInt32(tabs.size());
    }
  }
  // Comes last, because the fields above were written directly and cached properties would still
  // describe the earlier formatting.
  sigilo_invalpropcaches(s, 1, 1);
}

// Expands the value into tagged text through the link's price style and lets the scanner read that
// in place of the range. The steps before the deletion only read, so leaving at one of them keeps
// the old price.
SInt16 InjectPriceStyle(boxid box, boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length,
                        const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  tstring v(value, uint32_t(length)), tags;
  const SInt16 r = tbxdd_pricedata2tags(tuple, &tags, link->pricestyle, &v, util->thousandssep, util->decimalsep);
  if (r == 2) {
    ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgRunUnreadable, "");
    return 0;
  }
  // A style that gives no tags is logged and the old price stays, but the result is 1, so the
  // caller does not take it for a failure. Only result 2 above fails.
  if (r != 0) {
    ozlog_log(log, kOzLogLevel4, box, start, -1, kMsgPriceStyleMissing, "ssds", link->key, link->field, link->subfield,
              link->pricestyle);
    return 1;
  }
  if (tags.length() == 0) return 1;
  if (tags.length() > uint32_t(kPriceTagsMax)) tags.resize(uint32_t(kPriceTagsMax));
  // The new price starts with the attributes of the first plain run in the range that
  // holds a digit, else with those at the start of the text.
  SInt32 count = 0;
  // The runs must be read before the deletion: their offsets and attributes describe the old text.
  if (xtgetxetstuff(text, &count, util->styleruns) != noErr) {
    ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgRunUnreadable, "");
    return 0;
  }
  charrec attrs;
  SInt16 style;
  AttrsAt(text, 0, &attrs, &style);
  // Points into the styleruns block, so nothing may refill or resize that handle before the search
  // loop ends.
  const auto* runs = reinterpret_cast<const xtstylerun*>(*util->styleruns);
  bool found = false;
  for (SInt32 i = 0; i < count && !found; ++i) {
    const SInt32 a = std::max(start, runs[i].start), b = std::min(end, runs[i].start + runs[i].length);
    if (a >= b || runs[i].kind != kXPStyleRunPlain) continue;
    std::u16string piece;
    xtgettext(text, a, b, &piece);
    // Asking for a digit keeps a currency sign with a run of its own from setting the look: with a
    // small "$" before a large "12", the large run's attributes are used.
    if (std::any_of(piece.begin(), piece.end(), [](char16_t c) { return c >= '0' && c <= '9'; })) {
      attrs = runs[i].attrs;
      style = runs[i].styleid;
      found = true;
    }
  }
  if (end > start && xtdeletetext(text, start, end) != noErr) return 0;
  std::vector<xchar> units(tags.data(), tags.data() + tags.length());
  sigilo_scanner* s = util->scanner;
  // The scanner is reset first and given its formats after that, the same order as in
  // InjectTagged.
  sigilo_reinitxstringscanner(s, kMode2, units.data(), 0, SInt32(units.size()));
  StartFormats(s, text, start, &attrs, style);
  s->curchar = attrs;
  SInt32 pos = start;
  const SInt32 r2 = RunScanner(s, text, &pos, false, nullptr, nullptr);
  // What was read before the error stays in the text, and pos in the message tells how far it got.
  if (r2 == 0) {
    Str255 shortened, why;
    ozlib_abbrevxstr(shortened, 33, units.data(), SInt32(units.size()));
    ReaderErrorText(why, s->error);
    ozlog_log(log, kOzLogLevel4, box, start, pos, kMsgPriceScan, "ssdsss", link->key, link->field, link->subfield,
              link->pricestyle, shortened, why);
  }
  return r2 < 0 ? 0 : 1;
}

// ---- Tagged text

struct TaggedContext {
  // Carries what AnchoredPicture needs through RunScanner's void pointer. It lives on
  // InjectTagged's stack for one scan and owns none of what it points to.
  boxid box, text;
  const tbx_keyfield* link;
  tbxdd_tuple* tuple;
  tbxd_util* util;
  ozlog_state* log;
  SInt32 start;
  Str255 shortened;
  // Picture tags met so far in this value, including those that failed, so a message can say which
  // one it means.
  SInt32 pictures;
};

void PictureMessage(TaggedContext* c, SInt16 msg, ozlog_level level, SInt32 pos) {
  ozlog_log(c->log, level, c->text, c->start, pos, msg, "sssdsd", c->link->ddname, c->link->key, c->link->field,
            c->link->subfield, c->shortened, c->pictures);
}

// Makes a picture box, anchors it at *pos, then imports, fits and places the picture. A failure up
// to the anchoring leaves no box behind. A later one leaves the box anchored and *pos past it, so
// the text after it still lands in the right place.
void AnchoredPicture(void* context, sigilo_scanner* s, SInt32* pos) {
  auto* c = static_cast<TaggedContext*>(context);
  ++c->pictures;
  if (!s->placesize.anchored) return PictureMessage(c, kMsgPictNotAnchored, kOzLogLevel4, *pos);
  // A text box that is itself anchored takes no pictures, and one whose record cannot be read is
  // treated the same way.
  boxrec host;
  if (xtgetboxrec(c->text, &host) != noErr || host.anchored)
    return PictureMessage(c, kMsgPictInAnchored, kOzLogLevel4, *pos);
  const sigilo_pendingbox& p = s->pendingbox;
  Fixed w = p.right - p.left, h = p.bottom - p.top;
  // Fixed is 16.16, so 72 << 16 is 72.0. It stands in for a width or height that is zero or
  // negative.
  if (w <= 0) w = 72 << 16;
  if (h <= 0) h = 72 << 16;
  fixedrect bounds{0, 0, h, w};
  const XPDocRef doc = xtgetboxdoc(c->text);
  SInt16 page = xtgetboxpage(c->text);
  if (page == kXPNoPage || page == 0) page = kXPPasteboardPage;
  boxid pict = xtnewbox(doc, page, kXPPictBoxTool, &bounds);
  if (pict == kXPNoBox) return PictureMessage(c, kMsgPictNoBox, kOzLogLevel4, *pos);
  boxrec rec;
  if (xtgetboxrec(pict, &rec) == noErr) {
    // Frame and runaround are set before anchoring. Scales, offsets and angles wait until there is
    // a picture.
    rec.framewidth = p.framewidth;
    rec.runaround = p.runtype ? 1 : 0;
    xtsetboxrec(pict, &rec);
  }
  // An anchor takes three offsets in the text, so on success *pos moves on by three: from 10 to
  // 13. On failure the box belongs to no text and has to be disposed of here.
  if (xtanchorbox(c->text, *pos, pict) != noErr) {
    xtdisposebox(pict);
    return PictureMessage(c, kMsgPictNoAnchor, kOzLogLevel4, *pos);
  }
  *pos += 3;
  ozlib_updatetextflow();
  // Tags without a path are no error: the anchored box simply stays empty.
  if (s->picpath[0] == 0) return;
  Str255 path;
  if (strcpy_xcs(path, sizeof path, s->picpath) != 0 || path[0] == 0) return;
  const tbx_settingsrec* set = tbx_settings();
  FSSpec ddfolder{};
  tbxd_ddfolder(c->tuple, &ddfolder);
  if (!tbxd_picturepath2handle(c->util->picpath, path, &c->util->docfolder, &ddfolder, set && set->fuzzypictures)) {
    ozlog_log(c->log, kOzLogLevel4, c->text, c->start, *pos, kMsgPictNotFound, "sssdsds", c->link->ddname,
              c->link->key, c->link->field, c->link->subfield, c->shortened, c->pictures, path);
    return;
  }
  tbxd_setpictureimportflag(c->util);
  const OSErr err = ozlib_getpicture(pict, c->util->picpath);
  if (err != noErr) {
    ozlog_log(c->log, kOzLogLevel4, c->text, c->start, *pos, kMsgPictImport, "sssdsdsd", c->link->ddname,
              c->link->key, c->link->field, c->link->subfield, c->shortened, c->pictures, path, SInt32(err));
    return;
  }
  // The box fits its picture when the tags' width or height says so (F or !).
  const sigilo_placesize& place = s->placesize;
  // Only possible after the import, since the fit depends on the picture's size.
  if (place.wfit || place.hfit) {
    const SInt16 fit = ozlib_shrinkbox2contents(pict, place.hfit, 0, 0, 0x7FFFFFFF, place.wfit, 0, 0, 0x7FFFFFFF);
    if (fit == kOzFitNothing) return PictureMessage(c, kMsgPictNotFitted, kOzLogLevel3, *pos);
    // A box that comes out too small is accepted. Other results end here, before the tags' scales
    // and position are applied.
    if (fit != kOzFitDone && fit != kOzFitTooSmall) return PictureMessage(c, kMsgPictNotFitted2, kOzLogLevel3, *pos);
  }
  // Then the picture sits as the tags say: their scales, offsets and angles, and the fit code.
  if (xtgetboxrec(pict, &rec) == noErr) {
    // The record was read again just above because the import and the fit may have changed it.
    // Writing back the earlier copy would undo them.
    rec.scaleh = p.scaleacross;
    rec.scalev = p.scaledown;
    rec.offseth = p.offacross;
    rec.offsetv = p.offdown;
    rec.angle = p.picangle;
    rec.skew = p.picskew;
    xtsetboxrec(pict, &rec);
  }
  ozlib_positionpict(pict, s->fitcode);
}

SInt16 InjectTagged(boxid box, boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length,
                    SInt16 isdefault, const tbx_keyfield* link, const Field& f, tbxdd_tuple* tuple, tbxd_util* util,
                    ozlog_state* log) {
  TaggedContext c{box, text, link, tuple, util, log, start, {0}, 0};
  ozlib_abbrevxstr(c.shortened, 33, value, length);
  std::vector<xchar> units(value, value + length);
  charrec attrs;
  SInt16 style;
  AttrsAt(text, start, &attrs, &style);
  sigilo_scanner* s = util->scanner;
  // The conditional binds last, so either the flag or a default value selects kMode2.
  const UInt32 mode = (link->flags & kTbxLinkU) || isdefault ? kMode2 : kMode3;
  sigilo_reinitxstringscanner(s, mode, units.data(), 0, SInt32(units.size()));
  // Must precede the deletion: it reads the paragraph and character formats at start, which the
  // deletion may replace with those of the text behind.
  StartFormats(s, text, start, &attrs, style);
  if (end > start && xtdeletetext(text, start, end) != noErr) return 0;
  SInt32 pos = start;
  // A temporary return after the insertion point keeps the paragraph that follows apart.
  const xchar cr = 13;
  // The return goes in at pos and the scanned text before it, so it is pushed along and stands at
  // pos throughout.
  if (xtinsertrun(text, pos, 1, &cr, &attrs, style) != noErr) return 0;
  sigilo_invalpropcaches(s, 1, 1);
  const SInt32 r = RunScanner(s, text, &pos, f.singleline && !isdefault, AnchoredPicture, &c);
  if (r == 0) {
    Str255 why;
    ReaderErrorText(why, s->error);
    ozlog_log(log, kOzLogLevel4, text, start, pos, kMsgTaggedScan, "sssdss", link->ddname, link->key, link->field,
              link->subfield, c.shortened, why);
  }
  // Runs whatever the scan returned, so the temporary return does not stay behind. It relies on
  // pos having moved by what was inserted: from start 10, five units put pos at 15, where the
  // return now is.
  xtdeletetext(text, pos, pos + 1);
  if (pos > start) xtsetselection(pos, pos);
  return r < 0 ? 0 : 1;
}

}  // namespace

// Chooses how the value is put in. A default goes to the tag reader whatever the link's flags.
// Otherwise the price flag wins over the tag flag, and a link with neither gets plain text. The
// result is 1 when done, which includes some logged problems, and 0 on failure.
SInt16 tbxd_injecttext(boxid box, boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length,
                       SInt16 isdefault, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util,
                       ozlog_state* log) {
  // A null value is allowed with length 0. A negative text length means the text cannot be used.
  if (!link || !util || (length > 0 && !value) || length < 0 || xtgettextlength(text) < 0) return 0;
  const SInt32 n = xtgettextlength(text);
  start = std::clamp(start, SInt32(0), n);
  // start is clamped first and then bounds end from below, so a reversed range becomes an
  // insertion point: 8 and 3 in a text of 20 give 8 and 8.
  end = std::clamp(end, start, n);
  const Field f = FieldOf(tuple, link);
  xtsetselection(start, end > start ? start + 1 : start);
  if ((link->flags & kTbxLinkP) && !isdefault) {
    if (link->pricestyle[0] == 0) return InjectPriceInPlace(box, text, start, end, value, length, link, util, log);
    return InjectPriceStyle(box, text, start, end, value, length, link, tuple, util, log);
  }
  if (!(link->flags & kTbxLinkT) && !isdefault) return InjectPlain(text, start, end, value, length, f, util);
  return InjectTagged(box, text, start, end, value, length, isdefault, link, f, tuple, util, log);
}
