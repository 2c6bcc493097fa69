// The host-neutral part of a walk: the work record's shared half, the price-reading state
// machine, global and sequence fields, and the reports of field reads and writes.
#include "engine/tbxd_util.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxmsg.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/TextUtilities.h"

namespace {

// Sizes of the first allocation, in entries. Grow doubles from there, so the globals table holds
// 50, then 100, then 200.
constexpr int32_t kFirstGlobals = 50;
constexpr int32_t kFirstWrittenKeys = 100;

// Dereferences the handle anew on each call, because resizing may move the block. A pointer taken
// before Grow must not be used after it.
tbxd_globalvalue* Globals(tbxd_utilbase* u) { return reinterpret_cast<tbxd_globalvalue*>(*u->globals); }
tbxd_writtenkey* WrittenKeys(tbxd_utilbase* u) { return reinterpret_cast<tbxd_writtenkey*>(*u->writtenkeys); }

// Room for one more entry of `size` bytes in *h (made with `first` entries, doubled).
bool Grow(Handle* h, int32_t* capacity, int32_t count, int32_t first, Size size) {
  // The capacity is set only once the block exists, so a failed first allocation leaves a null
  // handle and the next call tries again.
  if (!*h) {
    *h = NewHandleClear(first * size);
    if (!*h) return false;
    *capacity = first;
  }
  if (count < *capacity) return true;
  int32_t cap = *capacity * 2;
  SetHandleSize(*h, cap * size);
  // SetHandleSize reports failure through MemError. The old block and capacity then stay as they
  // were, and the entries already stored remain usable.
  if (MemError() != noErr) return false;
  *capacity = cap;
  return true;
}

bool IsDigit(UInt16 c) { return c >= '0' && c <= '9'; }

void Append(tstring* s, UInt16 c) {
  UniChar u = c;
  s->append(&u, 1);
}

const unsigned char* MapName(const tbxdd_tuple* tuple) { return tuple ? tuple->mapname : (const unsigned char*)"\0"; }
const UniChar* DDName(const tbxdd_tuple* tuple) {
  static const UniChar kNone[1] = {0};
  return tuple ? tuple->name : kNone;
}

// Copies the length byte and the characters, so a five-letter name takes six bytes of `out`.
void AsPString(const tbxdd_field& f, StringPtr out) { std::memcpy(out, f.name, size_t(f.name[0]) + 1); }

}  // namespace

// Frees nothing: a record that already holds tables must go through tbxd_freeutilbase first, or
// they leak.
void tbxd_initutilbase(tbxd_utilbase* util) {
  Handle intl = GetIntlResource(0);
  const Intl0Rec* format = intl ? reinterpret_cast<const Intl0Rec*>(*intl) : nullptr;
  // The UInt8 step keeps codes above 127 positive. A sign-extended char would become a large
  // UInt16 and never match the character read.
  util->decimalsep = format ? SInt16(UInt8(format->decimalPt)) : SInt16('.');
  util->thousandssep = format ? SInt16(UInt8(format->thousSep)) : SInt16(',');
  util->centsmark = SInt16(kTbxdCentsMark);
  util->runtext.clear();
  util->extracted.clear();
  util->globalcount = util->globalcapacity = 0;
  util->globals = nullptr;
  // Matches no spread numbered from 0, so the first walk starts its own list of written keys.
  util->writtenspread = -1;
  util->writtencount = util->writtencapacity = 0;
  util->writtenkeys = nullptr;
}

void tbxd_freeutilbase(tbxd_utilbase* util) {
  if (util->globals) {
    // The table owns its strings, so they go before the block that holds their pointers.
    for (int32_t i = 0; i < util->globalcount; ++i) delete Globals(util)[i].value;
    DisposeHandle(util->globals);
  }
  if (util->writtenkeys) DisposeHandle(util->writtenkeys);
  util->globals = util->writtenkeys = nullptr;
  util->globalcount = util->globalcapacity = util->writtencount = util->writtencapacity = 0;
}

// ---- Prices

void tbxd_extractpriceevent(tbxd_priceextractionevent event, UInt16 c, tbxd_priceextractionstate* st,
                            const tbxd_utilbase* util) {
  // States: 0 no number yet, 1 in the integer digits, 2 integer part ended, 3 in the decimals, 4
  // number complete, later digits ignored. With '.' and ',' as separators, "1,234.50" goes 0, 1,
  // 2, 3 and leaves integer "1234" and decimals "50".
  switch (event) {
    case kTbxdPriceReset:
      st->state = 0;
      st->cents = 0;
      st->integer.clear();
      st->decimals.clear();
      return;
    // A "12" followed by "50" in another style thus reads as 12 and 50 with no decimal point
    // between them, unless the space is the thousands separator.
    case kTbxdPriceSeparator:
      // A change of style ends a digit group as a space would (which may be the thousands
      // separator itself).
      tbxd_extractpriceevent(kTbxdPriceCharacter, ' ', st, util);
      return;
    case kTbxdPriceCharacter:
      // Only noted here. The mark then goes through the tests below like any other character, and
      // the flag counts at the end only if no decimals were read.
      if (c == UInt16(util->centsmark)) st->cents = 1;
      if (IsDigit(c)) {
        switch (st->state) {
          case 0: st->state = 1; [[fallthrough]];
          case 1: Append(&st->integer, c); break;
          case 2: st->state = 3; [[fallthrough]];
          case 3: Append(&st->decimals, c); break;
          default: break;
        }
      } else if (c == UInt16(util->thousandssep)) {
        // Does nothing within the integer part, which is what joins "1,234" into one number.
        // Tested before the decimal separator, so it wins if both are the same character.
        if (st->state == 3) st->state = 4;
      } else if (c == UInt16(util->decimalsep)) {
        // A leading separator counts too: ".5" goes straight to the decimals, and the end event
        // supplies the integer "0".
        if (st->state == 0 || st->state == 1) st->state = 2;
        else if (st->state == 3) st->state = 4;
      } else {
        // Text before the first digit leaves state 0 alone, so a currency sign in front is
        // skipped. After digits it closes the group.
        if (st->state == 1) st->state = 2;
        else if (st->state == 3) st->state = 4;
      }
      return;
    case kTbxdPriceEnd:
      // The end event completes the texts in place and leaves the state alone, so send it once per
      // reset; a second one in state 0 would append the zeros again.
      if (st->state == 0) {
        Append(&st->integer, '0');
        Append(&st->decimals, '0');
        Append(&st->decimals, '0');
      } else if (st->state == 1 || st->state == 2) {
        // A lone number with a cents mark moves to the decimals: 99 gives "0" and "99", 5 gives
        // "0" and "05". Without the mark, 5 gives "5" and "00".
        if (st->cents) {
          st->decimals.clear();
          if (st->integer.length() <= 1) Append(&st->decimals, '0');
          st->decimals.append(st->integer);
          st->integer.clear();
        } else {
          st->decimals.clear();
          Append(&st->decimals, '0');
          Append(&st->decimals, '0');
        }
        if (st->integer.empty()) Append(&st->integer, '0');
      } else {
        if (st->integer.empty()) Append(&st->integer, '0');
        // A single decimal digit counts tenths, so the zero goes behind it: "1.5" becomes "1" and
        // "50".
        if (st->decimals.length() <= 1) Append(&st->decimals, '0');
      }
      return;
    default:
      return;
  }
}

// ---- Picture paths

long tbxd_extractpicturepathlevels(tbxd_utilbase* util, long levels) {
  // Shortens the path in place. For "Disk:Ads:Pics:a.eps", one level leaves "a.eps" and two leave
  // ":Pics:a.eps"; the leading colon marks a partial path.
  tstring& path = util->extracted;
  if (levels <= 0) return 0;
  long seen = 0;
  for (long i = long(path.length()) - 1; i >= 0; --i) {
    if (path[tstring::size_type(i)] != ':') continue;
    if (++seen < levels) continue;
    // The levels-th colon from the end: the name alone for one level, else from the colon.
    tstring::size_type from = tstring::size_type(levels == 1 ? i + 1 : i);
    tstring rest(path, from);
    path.swap(rest);
    return 0;
  }
  // Fewer colons than levels asked for: the path is unchanged.
  return -1;
}

// ---- Global and sequence fields

SInt16 tbxd_extractdata2globalfield(long spread, long page, long field, ozlog_item item, const tbxdd_tuple* tuple,
                                    tbxd_utilbase* util, ozlog_state* log) {
  Str255 name = {0};
  if (tuple && field >= 0 && field < tuple->fieldcount) AsPString(*tbxdd_fieldat(tuple, int32_t(field)), name);
  // A negative page gives no distance to measure later, so the value is reported and dropped, and
  // the walk goes on.
  if (page < 0) {
    ozlog_log(log, kOzLogLevel3, item, -1, -1, kMsgGlobalOnPasteboard, "ds", int32_t(spread), name);
    return 1;
  }
  // The first value found for a field on a page wins; a later one is only reported.
  for (int32_t i = 0; i < util->globalcount; ++i) {
    const tbxd_globalvalue& g = Globals(util)[i];
    if (g.field == field && g.page == page) {
      ozlog_log(log, kOzLogLevel3, item, -1, -1, kMsgGlobalTwice, "ds", int32_t(page), name);
      return 1;
    }
  }
  tstring* copy = new (std::nothrow) tstring(util->extracted);
  // The nothrow new covers only the string object, so the length check catches a copy that ran out
  // of memory for its characters. Grow comes last, so an entry is counted only when both it and
  // its text exist.
  if (!copy || copy->length() != util->extracted.length() ||
      !Grow(&util->globals, &util->globalcapacity, util->globalcount, kFirstGlobals, sizeof(tbxd_globalvalue))) {
    delete copy;
    ozlog_log(log, kOzLogLevel4, item, -1, -1, kMsgGlobalNoMemory, "ds", int32_t(page), name);
    return 0;
  }
  // Globals is called after Grow and so sees the block where it now lies. The table takes over
  // `copy`, which tbxd_freeutilbase deletes.
  Globals(util)[util->globalcount++] = tbxd_globalvalue{int32_t(field), int32_t(page), copy};
  return 1;
}

namespace {

// Writes `value` into the whole field `k` of the record of `key` (no creation) and reports.
SInt16 WriteComputed(int32_t k, const tstring& value, ConstStr255Param key, ozlog_item item, long start, long end,
                     tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple, ozlog_state* log) {
  Str255 field;
  AsPString(*tbxdd_fieldat(tuple, k), field);
  SInt16 ignored = 0;
  int32_t error = 0;
  Str255 errtext = {0};
  SInt16 rc = tbxio_setfieldwithkey(&ignored, &error, errtext, &value, key, field, 0, source, destination, tuple, 0);
  // The raw result becomes 1 to go on or 0 to stop. This base also turns on the reports that
  // ordinary writes leave out.
  return tbxd_reportsetresult(kMsgGlobalWriteResult, rc, key, field, 0, error, errtext, tuple, item, start, end, log);
}

}  // namespace

// Gives each global field of the record the value found nearest to `page`, once per page and key
// within a spread. Values must have been collected by tbxd_extractdata2globalfield beforehand.
SInt16 tbxd_walkandextractglobalfields(long spread, long page, ConstStr255Param key, ozlog_item item, long start,
                                       long end, tbxio_state* source, tbxio_state* destination,
                                       tbxdd_tuple* tuple, tbxd_utilbase* util, ozlog_state* log) {
  if (!tuple) return 1;
  // Keys are remembered for one spread at a time. Resetting the count keeps the block for reuse.
  if (util->writtenspread != spread) {
    util->writtencount = 0;
    util->writtenspread = int32_t(spread);
  }
  for (int32_t i = 0; i < util->writtencount; ++i) {
    const tbxd_writtenkey& w = WrittenKeys(util)[i];
    // The comparison includes the length byte, so "AB" does not match "ABC", and case matters.
    if (w.page == page && std::memcmp(w.key, key, size_t(key[0]) + 1) == 0) return 1;
  }
  // Without room to remember the key its globals are written again next time: no harm.
  if (Grow(&util->writtenkeys, &util->writtencapacity, util->writtencount, kFirstWrittenKeys,
           sizeof(tbxd_writtenkey))) {
    tbxd_writtenkey& w = WrittenKeys(util)[util->writtencount++];
    w.page = int32_t(page);
    std::memcpy(w.key, key, size_t(key[0]) + 1);
  }
  for (int32_t k = 0; k < tuple->fieldcount; ++k) {
    if (!(tbxdd_fieldat(tuple, k)->flags1 & kTbxddGlobal)) continue;
    const tbxd_globalvalue* best = nullptr;
    long bestdistance = 0;
    for (int32_t i = 0; i < util->globalcount; ++i) {
      const tbxd_globalvalue& g = Globals(util)[i];
      if (g.field != k) continue;
      long d = g.page > page ? g.page - page : page - g.page;
      // On equal distance the lower page wins: for page 4, values on pages 2 and 6 are both two
      // away, and page 2 is used.
      if (!best || d < bestdistance || (d == bestdistance && g.page < best->page)) {
        best = &g;
        bestdistance = d;
      }
    }
    if (!best) continue;
    // `best` points into a movable block. The search allocates nothing while holding it, and after
    // this copy it is no longer needed, whatever the write does to memory.
    tstring value(*best->value);
    if (!WriteComputed(k, value, key, item, start, end, source, destination, tuple, log)) return 0;
  }
  return 1;
}

// Writes the same number into each sequence field of the record. It overwrites util->extracted, so
// the caller must be done with that text.
SInt16 tbxd_extractsequencefields(long number, ConstStr255Param key, ozlog_item item, long start, long end,
                                  tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                                  tbxd_utilbase* util, ozlog_state* log) {
  if (!tuple) return 1;
  char digits[24];
  // 24 bytes hold the longest 64-bit value: 20 characters with its sign, and the terminator.
  int n = std::snprintf(digits, sizeof digits, "%ld", number);
  util->extracted.assign(digits, tstring::size_type(n));
  for (int32_t k = 0; k < tuple->fieldcount; ++k) {
    if (!(tbxdd_fieldat(tuple, k)->flags1 & kTbxddSequence)) continue;
    if (!WriteComputed(k, util->extracted, key, item, start, end, source, destination, tuple, log)) return 0;
  }
  return 1;
}

// ---- Reports

namespace {

// What a report of a link's read or write names: nothing, the link (data descriptor, map,
// key, field, sub-field), the link with the error and its text, or the link with the text.
enum class Detail { kNothing, kLink, kLinkError, kLinkText };

// The reports of one read or write: message `msg`, at item's text from start to end.
struct LinkReport {
  ozlog_state* log;
  ozlog_item item;
  int32_t start, end;
  SInt16 msg;
  const tbxdd_tuple* tuple;
  // Borrowed pointers, like the tuple and the error text: a report must not outlive the call that
  // built it.
  ConstStr255Param key, field;
  int32_t subfield, error;
  ConstStr255Param errtext;

  void operator()(ozlog_level level, Detail detail) const {
    const UniChar* dd = DDName(tuple);
    const unsigned char* map = MapName(tuple);
    // Each format letter pairs with one argument in order: u a UniChar string, s a length-prefixed
    // one, d an int32_t. Change both together.
    switch (detail) {
      case Detail::kNothing: ozlog_log(log, level, item, start, end, msg, ""); break;
      case Detail::kLink: ozlog_log(log, level, item, start, end, msg, "usssd", dd, map, key, field, subfield); break;
      case Detail::kLinkError:
        ozlog_log(log, level, item, start, end, msg, "usssdds", dd, map, key, field, subfield, error, errtext);
        break;
      case Detail::kLinkText:
        ozlog_log(log, level, item, start, end, msg, "usssds", dd, map, key, field, subfield, errtext);
        break;
    }
  }
};

}  // namespace

// Returns 0 when the read succeeded, 1 to skip this link, 2 when the record is missing and -1 for
// an index or read error.
SInt16 tbxd_reportgetresult(SInt16 result, SInt16 flags, ConstStr255Param key, ConstStr255Param field,
                            int32_t subfield, int32_t error, ConstStr255Param errtext, const tbxdd_tuple* tuple,
                            ozlog_item item, long start, long end, ozlog_state* log) {
  // The message number is the base plus the result, so the read messages must keep the order of
  // the result codes.
  const LinkReport report{log, item, int32_t(start), int32_t(end), SInt16(kMsgReadResult + result),
                          tuple, key, field, subfield, error, errtext};
  switch (result) {
    case kTbxioGetDone:
      return 0;
    case kTbxioGetNoField:
    case kTbxioGetNoSeparator:
    case kTbxioGetHasSeparator:
    case kTbxioGetLookupTooLong:
      report(kOzLogLevel4, Detail::kLink);
      return 1;
    case kTbxioGetNoRecord:
      // With partial data a missing record is expected: no message, and 1 instead of 2.
      if (flags & kTbxdWalkPartialData) return 1;
      report(kOzLogLevel4, Detail::kLink);
      return 2;
    case kTbxioGetIndexError:
    case kTbxioGetReadError:
      report(kOzLogLevel5, Detail::kLinkError);
      return -1;
    case kTbxioGetFileMakerError:
      report(kOzLogLevel4, Detail::kLinkError);
      return 1;
    case kTbxioGetODBCError:
      report(kOzLogLevel4, Detail::kLinkText);
      return 1;
    default:  // no column, a global field, anything else: skipped quietly
      return 1;
  }
}

// Returns 1 to go on and 0 to stop, unlike tbxd_reportgetresult, where 0 means success.
SInt16 tbxd_reportsetresult(SInt16 base, SInt16 result, ConstStr255Param key, ConstStr255Param field,
                            int32_t subfield, int32_t error, ConstStr255Param errtext, const tbxdd_tuple* tuple,
                            ozlog_item item, long start, long end, ozlog_state* log) {
  const bool computed = base != kMsgWriteResult;  // global and sequence fields report a few more results
  const LinkReport report{log, item, int32_t(start), int32_t(end), SInt16(base + result),
                          tuple, key, field, subfield, error, errtext};
  switch (result) {
    case 0:
    case 17:  // written
      return 1;
    case 1:
    case 16:
      report(kOzLogLevel5, Detail::kNothing);
      return 0;
    case 2:
    case 4:
    case 8:
      // An ordinary write passes over these results silently; either way the walk goes on.
      if (computed) report(kOzLogLevel4, Detail::kLink);
      return 1;
    case 3:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
      report(kOzLogLevel4, Detail::kLink);
      return 1;
    case 12:
    case 13:
      // Results 12 and 13 end the walk, while 14 names the error just as fully but lets it
      // continue.
      report(kOzLogLevel5, Detail::kLinkError);
      return 0;
    case 14:
      report(kOzLogLevel4, Detail::kLinkError);
      return 1;
    case 15:
      report(kOzLogLevel4, Detail::kLinkText);
      return 1;
    default:  // 7 and anything else: nothing to say
      return 1;
  }
}
