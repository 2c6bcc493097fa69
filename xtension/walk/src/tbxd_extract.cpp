// Content back out of the document: text, prices and picture paths as field values, page
// numbers and global and sequence fields of the records written, and re-keying.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/ozlog.h"
#include "engine/tbxd_util.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_xt.h"
#include "engine/tbxmsg.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/tstring.h"
#include "xpress/XPPictures.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPText.h"
#include "xtension/ozcvt.h"
#include "xtension/ozstream.h"
#include "xtension/sigilo_out.h"
#include "xtension/tbxd_walk.h"
#include "xtension/tbxsettings.h"

namespace {

// Turns ranges of text, picture paths and page numbers into UTF-16 values, and gives links new
// keys read from the data source. Text is read as style runs, converted as a price, as tags or as
// plain characters, and stored by Put in the work record's data buffer. Each Put replaces the
// value before it, so a caller must use or copy that value first. For global fields
// tbxd_utilvalue2base copies it into the base that the engine's steps work with. Re-keying leaves
// the buffer alone and changes just the link's key.
bool Put(tbxd_util* u, const std::u16string& text) {
  // Asking for at least one unit makes sure a buffer exists even for an empty value.
  if (!tbxd_expandutildatasize2(u, UInt32(std::max<size_t>(text.size(), 1)))) return false;
  std::copy(text.begin(), text.end(), tbxd_utildata(u));
  u->datastart = 0;
  u->datalength = UInt32(text.size());
  return true;
}

// The field's own line-break character, or '~' without a descriptor or when the descriptor lacks
// the link's field.
UTF32Char LineBreakOf(const tbxdd_tuple* tuple, const tbx_keyfield* link) {
  const SInt16 i = tuple ? tbxdd_getfieldidxbyname(tuple, link->field) : -1;
  return i >= 0 ? tbxdd_fieldat(tuple, i)->linebreak : UTF32Char('~');
}

bool SameFormat(const xtstylerun& a, const xtstylerun& b) {
  return a.styleid == b.styleid && std::memcmp(&a.attrs, &b.attrs, sizeof a.attrs) == 0;
}

bool Plain(boxid text, SInt32 start, SInt32 end, UTF32Char linebreak, const std::vector<xtstylerun>& runs,
           std::u16string* out) {
  for (const xtstylerun& r : runs) {
    // Clips the run to the range: 10 to 20 against a run at 15 of length 10 leaves 15 to 20. A run
    // outside the range gives a >= b and is skipped.
    const SInt32 a = std::max(start, r.start), b = std::min(end, r.start + r.length);
    if (a >= b || r.kind != kXPStyleRunPlain) continue;
    std::u16string piece;
    if (xtgettext(text, a, b, &piece) != noErr) return false;
    for (char16_t c : piece) {
      if (c == 7) {
        // A line-break character of 0 drops the break, and so does one above 0xFFFF, which would
        // not fit one unit.
        if (linebreak && linebreak < 0x10000) out->push_back(char16_t(linebreak));
      } else if (c == 11 || c == 12 || c == 13) {
        // Three different breaks become one paragraph end, so a value read back cannot tell them
        // apart.
        out->push_back(13);
      } else if (c == 15 || c == 0x2002 || c == 0x2008) {
        out->push_back(' ');
      } else if (c != 9 && (c < 32 || c == 127)) {
        // Tab is the one control character not handled above that is kept.
        continue;
      } else {
        out->push_back(c);
      }
    }
  }
  return true;
}

// Feeds the characters one by one to the engine's price machine and joins its two halves. The
// separator is added unconditionally: "12" and "50" give "12.50" where the mark is '.', and a
// range without digits still yields the mark.
bool Price(boxid text, SInt32 start, SInt32 end, const std::vector<xtstylerun>& runs, tbxd_util* u,
           std::u16string* out) {
  // The engine's price machine reads the separators from its own part of a work record.
  tbxd_utilbase marks;
  tbxd_initutilbase(&marks);
  marks.decimalsep = SInt16(u->decimalsep);
  marks.thousandssep = SInt16(u->thousandssep);
  marks.centsmark = SInt16(u->centsmark);
  tbxd_priceextractionstate st;
  tbxd_extractpriceevent(kTbxdPriceReset, 0, &st, &marks);
  const xtstylerun* previous = nullptr;
  bool ok = true;
  for (const xtstylerun& r : runs) {
    const SInt32 a = std::max(start, r.start), b = std::min(end, r.start + r.length);
    if (a >= b || r.kind != kXPStyleRunPlain) continue;
    // A change of format counts as a separator, so 12 followed by a raised 50 reaches the machine
    // as two parts although no mark stands between them. Hidden runs in between do not count, as
    // previous follows plain runs.
    if (previous && !SameFormat(*previous, r)) tbxd_extractpriceevent(kTbxdPriceSeparator, 0, &st, &marks);
    previous = &r;
    std::u16string piece;
    if (xtgettext(text, a, b, &piece) != noErr) {
      ok = false;
      // Leaves the loop instead of returning, so that marks is still freed below.
      break;
    }
    for (char16_t c : piece) tbxd_extractpriceevent(kTbxdPriceCharacter, UInt16(c), &st, &marks);
  }
  tbxd_extractpriceevent(kTbxdPriceEnd, 0, &st, &marks);
  out->assign(reinterpret_cast<const char16_t*>(st.integer.data()), st.integer.length());
  out->push_back(char16_t(u->decimalsep));
  out->append(reinterpret_cast<const char16_t*>(st.decimals.data()), st.decimals.length());
  tbxd_freeutilbase(&marks);
  return ok;
}

// The range written in the tag language by the XTension's writer, as UTF-16 units; the
// field's option I keeps paragraphs apart (writer options 0x880), else runs too (0x1880).
bool Tagged(boxid text, SInt32 start, SInt32 end, const tbx_keyfield* link, const tbxdd_tuple* tuple, tbxd_util* u,
            std::u16string* out) {
  const SInt16 f = tuple ? tbxdd_getfieldidxbyname(tuple, link->field) : -1;
  const UInt32 options = f >= 0 && (tbxdd_fieldat(tuple, f)->flags0 & kTbxddParagraph)
                             ? kSigiloOutNoDefs | kSigiloOutSameParagraph
                             : kSigiloOutNoDefs | kSigiloOutSameParagraph | kSigiloOutSameRun;
  Handle h = NewHandle(0);
  if (!h) return false;
  ozstream stream;
  ozstream_initialize(&stream);
  ozstream_attach2xhandle(&stream, h);
  const SInt16 begun = sigilo_initoutputter(u->writer, options, &stream, u->document);
  // When the writer could not be started nothing is written, but the clean-up steps below still
  // run.
  OSErr err = begun == 0 ? sigilo_outputtextbox(u->writer, text, start, end, 1, 0) : OSErr(-1);
  const SInt16 ended = sigilo_finalizeoutputter(u->writer);
  // The end-of-file code on the stream is not treated as a failure; other stream errors discard
  // the text.
  if (err == noErr && stream.error != noErr && stream.error != eofErr) err = OSErr(stream.error);
  ozstream_finalize(&stream);
  const bool ok = begun == 0 && ended == 0 && err == noErr;
  // The size is in bytes, so 24 bytes are 12 units. The copy must be made before the handle is
  // disposed of.
  if (ok) out->assign(reinterpret_cast<const char16_t*>(*h), size_t(GetHandleSize(h)) / sizeof(char16_t));
  DisposeHandle(h);
  return ok;
}

}  // namespace

// Picks the conversion by the link's flags and stores the result. On failure the problem is
// logged, 0 is returned and the buffer keeps its previous value, so a caller must not read it
// then.
SInt16 tbxd_extracttext(boxid box, boxid text, SInt32 start, SInt32 end, const tbx_keyfield* link,
                        tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  std::u16string value;
  bool ok = link && util && xtgettextlength(text) >= 0;
  SInt32 count = 0;
  if (ok) ok = xtgetxetstuff(text, &count, util->styleruns) == noErr;
  if (ok) {
    // The runs are copied out because a handle's block may move when memory is allocated, which
    // would leave a pointer into it stale.
    std::vector<xtstylerun> runs(reinterpret_cast<xtstylerun*>(*util->styleruns),
                                 reinterpret_cast<xtstylerun*>(*util->styleruns) + count);
    // Price is tested first, so a link with both flags is read as a price.
    if (link->flags & kTbxLinkP) ok = Price(text, start, end, runs, util, &value);
    else if (link->flags & kTbxLinkT) ok = Tagged(text, start, end, link, tuple, util, &value);
    else ok = Plain(text, start, end, LineBreakOf(tuple, link), runs, &value);
  }
  if (ok) ok = Put(util, value);
  if (!ok) {
    ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgExtractFailed, "");
    return 0;
  }
  return 1;
}

// A box without a picture path gives an empty value and still 1; 0 means the buffer could not
// grow.
SInt16 tbxd_extractpicture(boxid box, const tbx_keyfield*, tbxdd_tuple*, tbxd_util* util) {
  Str255 path;
  if (xtgetpicturepath(box, path) != noErr) path[0] = 0;
  const tbx_settingsrec* set = tbx_settings();
  // 0 levels, also used without settings, keeps the whole path.
  const SInt32 levels = set ? SInt32(set->pictureoption) : 0;
  int from = 1;
  if (levels == 1) {
    // Each colon overwrites the one before, so the last wins: "Disk:Jobs:Cat.tif" gives "Cat.tif".
    for (int i = 1; i <= path[0]; ++i)
      if (path[i] == ':') from = i + 1;
  } else if (levels > 1) {
    int seen = 0;
    for (int i = path[0]; i >= 1; --i)
      if (path[i] == ':' && ++seen == levels) {
        // The colon itself is kept, which makes a relative Mac path: two levels of
        // "Disk:Jobs:Cat.tif" give ":Jobs:Cat.tif". With fewer colons than levels, from stays 1
        // and the whole path is used.
        from = i;
        break;
      }
  }
  std::u16string value;
  for (int i = from; i <= path[0]; ++i) value.push_back(path[i] < 128 ? path[i] : ozlib_ufrommmap[path[i] - 128]);
  return Put(util, value) ? 1 : 0;
}

// Needs a data buffer, so a value must have been put before.
void tbxd_utilvalue2base(tbxd_util* u) {
  const xchar* d = tbxd_utildata(u);
  u->base.extracted.assign(reinterpret_cast<const UniChar*>(d + u->datastart), tstring::size_type(u->datalength));
}

SInt16 tbxd_extractpagenums2global(SInt16 spread, tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log) {
  std::vector<SInt16> pages;
  const XPDocRef doc = xtgetfrontdoc();
  if (xtgetspreadpages(doc, spread, &pages) != noErr) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgNoPageList, "d", SInt32(spread));
    // A spread without a page list is logged but does not stop the walk.
    return 1;
  }
  SInt16 r = 1;
  for (SInt16 f = 0; tuple && f < tuple->fieldcount && r; ++f) {
    if (!(tbxdd_fieldat(tuple, f)->flags1 & kTbxddPageNumber)) continue;
    for (SInt16 host : pages) {
      // Unless the window shows masters, the host's numbers count the master pages first: with 2
      // masters, host page 5 is page 3.
      const SInt16 page = SInt16(xtshowsmasters(doc) ? host : host - xtnummasters(doc));
      Str255 name;
      // A page whose display name cannot be read writes an empty value.
      if (getdisppagenum(page, name) != noErr) name[0] = 0;
      std::u16string text;
      for (int i = 1; i <= name[0]; ++i) text.push_back(name[i] < 128 ? name[i] : ozlib_ufrommmap[name[i] - 128]);
      if (!Put(util, text)) return 0;
      tbxd_utilvalue2base(util);
      // A result of 0 leaves this loop and, through the outer condition, ends the field loop too.
      if (!(r = tbxd_extractdata2globalfield(spread, page, f, nullptr, tuple, &util->base, log))) break;
    }
  }
  return r;
}

// Looks up the record of the link's key and takes the new key from it. Field indexes of 0 or below
// mean that none is set. Most problems are logged and return 1 with the key unchanged.
SInt16 tbxd_injectkeydata(tbx_keyfield* link, SInt16* changed, SInt16, SInt32 options, boxid box, SInt32 start,
                          SInt32, tbxdd_tuple* tuple, tbxio_state* source, ozlog_state* log) {
  if (changed) *changed = 0;
  if (!link || !tuple || (tuple->newkeyfield <= 0 && tuple->setcheckfield <= 0)) return 1;
  Handle value = NewHandle(0);
  if (!value) return 0;
  auto read = [&](SInt16 field, std::u16string* out, SInt32* error, StringPtr errtext) {
    SInt32 s = 0, n = 0;
    errtext[0] = 0;
    const SInt16 r = tbxio_getfieldwithkey(value, &s, &n, error, errtext, link->key,
                                           tbxdd_fieldat(tuple, field)->name, 0, source, tuple);
    // Both s and n count UTF-16 units, since the offset is added after the cast.
    if (r == 0) out->assign(reinterpret_cast<const char16_t*>(*value) + s, size_t(n));
    return r;
  };
  SInt16 result = 1;
  std::u16string set, newkey;
  SInt32 error = 0;
  Str255 errtext;
  // The set check is read first, because it decides whether the new key applies at all.
  SInt16 field = tuple->setcheckfield > 0 ? tuple->setcheckfield : tuple->newkeyfield;
  SInt16 r = read(field, &set, &error, errtext);
  if (r == 0 && tuple->setcheckfield > 0 && tuple->newkeyfield > 0) {
    UniChar setname[256];
    tbxdd_getsetname(setname, tuple);
    xchar s16[257];
    const SInt32 n = SInt32(std::min<size_t>(set.size(), 256));
    std::copy(set.begin(), set.begin() + n, s16);
    s16[n] = 0;
    // An empty set name in the record matches too, and case is ignored.
    if (n == 0 || xcsicmp(s16, reinterpret_cast<const xchar*>(setname)) == 0) {
      field = tuple->newkeyfield;
      r = read(field, &newkey, &error, errtext);
    } else {
      // This return bypasses the shared clean-up at the end, so it frees the handle itself.
      DisposeHandle(value);
      return 1;  // a record of another set keeps the link
    }
  } else if (r == 0) {
    newkey = set;
  }
  const UInt8* fname = tbxdd_fieldat(tuple, field)->name;
  if (r == 0 && newkey.empty()) {
    // A record without a new key gives none: taking the empty one would leave the link keyless.
  } else if (r == 0) {
    Str255 bytes;
    xchar units[257];
    // The cut to 256 units just protects the local buffer. A key over 255 is refused and logged,
    // not shortened, and the link keeps its old one.
    const SInt32 n = SInt32(std::min<size_t>(newkey.size(), 256));
    std::copy(newkey.begin(), newkey.begin() + n, units);
    units[n] = 0;
    if (newkey.size() > 255 || strcpy_xcs(bytes, sizeof bytes, units) != 0) {
      Str255 shortened;
      ozlib_abbrevxstr(shortened, 33, units, n);
      ozlog_log(log, kOzLogLevel4, box, start, -1, kMsgKeyTooLong, "sssd", link->key, fname, shortened, 255);
    } else if (std::memcmp(bytes, link->key, size_t(bytes[0]) + 1) != 0) {
      std::memcpy(link->key, bytes, size_t(bytes[0]) + 1);
      if (changed) *changed = 1;
    }
  } else {
    // The message number is the base plus the read result, so the messages must stay in the order
    // of the result codes.
    const SInt16 msg = SInt16(kMsgKeyReadResult + r);
    // With the partial-data option a result of 6 passes without a message.
    if (r == 6 && (options & kTbxdWalkPartialData)) {
    } else if (r == 8 || r == 9) {
      ozlog_log(log, kOzLogLevel5, box, start, -1, msg, "sssds", link->key, fname, link->field, error, errtext);
      // Results 8 and 9 are the read failures that stop the walk; those below are logged and let
      // it go on.
      result = 0;
    } else if (r == 10) {
      ozlog_log(log, kOzLogLevel4, box, start, -1, msg, "sssds", link->key, fname, link->field, error, errtext);
    } else if (r == 11) {
      ozlog_log(log, kOzLogLevel4, box, start, -1, msg, "ssss", link->key, fname, link->field, errtext);
    } else {
      ozlog_log(log, kOzLogLevel4, box, start, -1, msg, "sss", link->key, fname, link->field);
    }
  }
  DisposeHandle(value);
  return result;
}
