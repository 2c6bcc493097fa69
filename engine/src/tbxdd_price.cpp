// Price styles: how a number in the data becomes formatted tagged text.
//
// The price style file beside a descriptor has one row per style: the name, a cell of
// flag characters, then six format strings, one per outcome of parsing the price.
#include <cstring>
#include <new>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxmsg.h"
#include "engine_internal.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

// One cell for the name, one for the flags and six for the formats, so formats sit in cells 2 to
// 7.
constexpr int32_t kStyleCells = 8;
// With 12 and 50 as the parsed parts and a period as decimal mark, this expands to 12.50.
const UniChar kBuiltInFormat[] = {'^', 'W', '^', '.', '^', 'F'};

// The result points into a relocatable block, so it must be fetched again after any call that can
// move or resize memory.
tbxdd_pricestyleset* SetOf(const tbxdd_tuple* t) {
  return t && t->pricestyles ? reinterpret_cast<tbxdd_pricestyleset*>(*t->pricestyles) : nullptr;
}

Size SetSize(int32_t capacity) {
  return static_cast<Size>(sizeof(tbxdd_pricestyleset) + capacity * sizeof(tbxdd_pricestyle));
}

// Formats are kept as UTF-16 units; a slice counts units from its byte offset.
bool PoolAppend(tbxdd_pricestyleset* set, const UniChar* units, int32_t n, tbxdd_poolslice* slice) {
  // The pool counts bytes, so the six units of the built-in format are stored as 12 bytes while
  // their slice keeps length 6.
  int32_t offset = tbx_poolappend(set->pool, &set->poolused, &set->poolcapacity, units,
                                  n * static_cast<int32_t>(sizeof(UniChar)));
  if (offset < 0) return false;
  *slice = {offset, n};
  return true;
}

// ASCII digits alone count; digits of other scripts end a number or are skipped ahead of it.
bool IsDigit(UniChar c) { return c >= '0' && c <= '9'; }

// An empty string counts as all zeros, so a price parsed with no decimals is treated as a whole
// amount.
bool AllZeros(const tstring& s) {
  for (UniChar c : s)
    if (c != '0') return false;
  return true;
}

// Drops leading zeros, keeping at least one character.
void StripZeros(tstring* s) {
  // 007 becomes 7 and 000 becomes 0. The test on i + 1 is what spares the last character.
  uint32_t i = 0;
  while (i + 1 < s->length() && (*s)[i] == '0') ++i;
  if (i > 0) s->assign(*s, i);
}

void AppendUnit(tstring* s, UniChar c) { s->base::append(&c, 1); }

}  // namespace

// Returns 1 when the tuple ends up with a set, even if it holds just the built-in style, and 0
// when it has none. Any set from an earlier call is dropped first.
SInt16 tbxdd_createpricestyleset(tbxdd_tuple* tuple, ozlog_state* log) {
  auto say = [&](ozlog_level level, SInt16 msg, const char* format, auto... args) {
    // The tuple's name is passed ahead of the other arguments, so each format string given to say
    // must begin with the u that stands for it.
    ozlog_log(log, level, nullptr, -1, -1, msg, format, tuple->name, args...);
  };
  tbxdd_deletepricestyleset(tuple);
  Handle h = NewHandleClear(SetSize(1));
  Handle pool = h ? NewHandle(1024) : nullptr;
  if (!h || !pool) {
    if (h) DisposeHandle(h);
    say(kOzLogLevel5, kMsgPriceStylesNoMemory, "u");
    return 0;
  }
  tuple->pricestyles = h;
  {
    // SetOf reads through the tuple, so the handle has to be stored there before this.
    tbxdd_pricestyleset* set = SetOf(tuple);
    set->pool = pool;
    set->poolcapacity = 1024;
    set->count = 1;
    set->capacity = 1;
    // The other five outcomes keep empty slices, which the formatter replaces with format 0.
    PoolAppend(set, kBuiltInFormat, 6, &set->styles[0].formats[0]);  // fits the first block
  }

  Str255 fname;
  STRCPY(fname, getstring(kTbxddNamesList, kTbxddPriceStylesNameIdx));
  OzFile file;
  // Having no style file is not an error: the built-in style is enough to go on with.
  if (fname[0] == 0 || tbxdd_findbeside(&file, tuple, fname) != noErr) return 1;
  TbxddInput in;
  OSErr err = tbxdd_openinput(&in, file, nullptr);
  if (err != noErr) {
    tstring shown;
    file.GetFileName(shown);
    say(kOzLogLevel4, kMsgPriceStylesNotOpened, "utd", &shown, static_cast<int32_t>(err));
    return 1;
  }

  OzDataRecord record;
  record.init(kStyleCells);
  int32_t row = 0;
  int16_t status;
  // A failure part way drops the whole set, including the rows already taken in, so a caller never
  // works with half a style file.
  auto fail = [&](SInt16 msg, const char* format, auto... args) {
    say(kOzLogLevel5, msg, format, args...);
    tbxdd_deletepricestyleset(tuple);
    return SInt16{0};
  };
  while ((status = record.Read(*in.stream)) == kOzRecordOK) {
    // Blank and nameless rows are counted too, so the numbers in the messages match the rows of
    // the file.
    ++row;
    if (record.size() == 0 || record[0].empty()) continue;
    // The name is stored as a Pascal string of at most 63 bytes after its length byte. A longer
    // one costs this row alone, and reading goes on.
    if (record[0].length() > 63) {
      Str255 shown;
      ozlib_abbrevstr(shown, 33, 0, record[0].data(), static_cast<int32_t>(record[0].length()));
      say(kOzLogLevel4, kMsgPriceStyleNameTooLong, "usdd", shown, row, int32_t{63});
      continue;
    }
    tbxdd_pricestyleset* set = SetOf(tuple);
    if (set->count == set->capacity) {
      int32_t cap = set->capacity * 2;
      // Capacity goes 1, 2, 4, 8. Resizing can move the block, so set is fetched again afterwards;
      // if it fails, the old block is still there for fail to dispose of.
      SetHandleSize(tuple->pricestyles, SetSize(cap));
      if (MemError() != noErr) return fail(kMsgPriceStylesNoMemory, "u");
      set = SetOf(tuple);
      set->capacity = cap;
    }
    tbxdd_pricestyle* style = &set->styles[set->count];
    // Bytes gained by SetHandleSize are not cleared, and the flags below are or-ed in, so the slot
    // must start from zero.
    std::memset(style, 0, sizeof *style);
    record[0].copy_sysstr(style->name, record[0].length(), 0);
    // Two decimals unless a digit from 1 to 5 says otherwise. The last such digit wins; a 0 is
    // reported as an unknown flag and changes nothing.
    style->decimals = 2;
    for (UniChar c : record[1]) {
      unsigned char b = static_cast<unsigned char>(c & 0xFF);
      if (b == ',' || b == 'T' || b == 't') {
        style->flags |= kTbxddPriceThousands;
      } else if (b == 'U' || b == 'u') {
        style->flags |= kTbxddPriceKeepIntZeros;
      } else if (b == 'F' || b == 'f') {
        style->flags |= kTbxddPriceKeepDecZeros;
      } else if (b >= '1' && b <= '5') {
        style->decimals = b - '0';
      } else if (b != '-') {
        Str255 ch = {1, b};
        say(kOzLogLevel4, kMsgPriceStyleUnknownFlag, "uss", style->name, ch);
      }
    }
    for (int32_t i = 0; i < kTbxddPriceOutcomes; ++i) {
      const tstring& cell = record[2 + i];
      tbxdd_poolslice slice{};
      if (!PoolAppend(set, cell.data(), static_cast<int32_t>(cell.length()), &slice))
        return fail(kMsgPriceStylesNoMemory, "u");
      // Growing the pool can move memory, so the slot is reached through a fresh pointer and style
      // is not used from here on.
      set = SetOf(tuple);
      set->styles[set->count].formats[i] = slice;
    }
    // Counted once all six formats are stored, so lookups never see a half-filled slot.
    ++set->count;
  }
  switch (status) {
    case kOzRecordBad:
    case kOzRecordFailed:
      // The failing row was not counted in the loop: after three good rows the message names row
      // 4.
      return fail(kMsgPriceStylesReadError, "ud", row + 1);
    case kOzRecordTooManyFields:
      return fail(kMsgPriceStyleRowTooLong, "udd", row + 1, kStyleCells);
    case kOzRecordNoMemory:
      return fail(kMsgPriceStylesRowNoMemory, "ud", row + 1);
    default:
      return 1;
  }
}

void tbxdd_deletepricestyleset(tbxdd_tuple* tuple) {
  if (!tuple || !tuple->pricestyles) return;
  // The pool's handle is stored inside the set, so it has to be disposed of before the set is.
  if (tbxdd_pricestyleset* set = SetOf(tuple); set->pool) DisposeHandle(set->pool);
  DisposeHandle(tuple->pricestyles);
  tuple->pricestyles = nullptr;
}

// Index 0 is the built-in style. out needs room for 64 bytes and is left empty when the index is
// out of range.
SInt16 tbxdd_getpricestylenamebyindex(StringPtr out, const tbxdd_tuple* tuple, int32_t index) {
  out[0] = 0;
  const tbxdd_pricestyleset* set = SetOf(tuple);
  if (!set || index < 0 || index >= set->count) return 0;
  pstrcpyn(out, set->styles[index].name, 64);
  return 1;
}

// The first match wins, so of two rows with the same name the earlier one is used.
int32_t tbxdd_lookuppricestyle(const tbxdd_tuple* tuple, ConstStr255Param name) {
  const tbxdd_pricestyleset* set = SetOf(tuple);
  if (!set) return -1;
  for (int32_t i = 0; i < set->count; ++i)
    if (pstrcmpi(set->styles[i].name, name) == 0) return i;
  return -1;
}

// Outcomes pick the format: 0 has both parts, 1 zero decimals, 2 a zero integer part, 3 is zero, 4
// text without digits, 5 an empty value. With a comma, a period and count 2, 1,234.5 gives 1234
// and 50 with outcome 0.
SInt16 tbxdd_parseprice2substyle(tstring* integer, tstring* decimals, SInt16* hadthousands,
                                 const tstring* value, UInt16 thousands, UInt16 decimal, int32_t count,
                                 SInt16 keepint, SInt16 keepdec) {
  integer->clear();
  decimals->clear();
  *hadthousands = 0;
  const uint32_t len = value->length();
  uint32_t i = 0;
  bool negative = false;
  bool decimalsFollow = false;
  // Skips currency signs, spaces and other text up to the first digit or decimal mark. A minus
  // anywhere in that stretch makes the price negative.
  for (; i < len; ++i) {
    UniChar c = (*value)[i];
    if (IsDigit(c)) break;
    if (c == decimal) {
      decimalsFollow = true;
      break;
    }
    if (c == '-') negative = true;
  }
  if (!decimalsFollow) {
    // Thousands marks are dropped wherever they stand, without checking groups of three. Any other
    // character ends the number.
    for (; i < len; ++i) {
      UniChar c = (*value)[i];
      if (IsDigit(c)) {
        AppendUnit(integer, c);
      } else if (c == thousands) {
        *hadthousands = 1;
      } else {
        decimalsFollow = c == decimal;
        break;
      }
    }
  }
  // The first step passes the decimal mark. Text after the decimals is ignored, so 3.99 each gives
  // 3 and 99.
  if (decimalsFollow)
    for (++i; i < len && IsDigit((*value)[i]); ++i) AppendUnit(decimals, (*value)[i]);

  // Text such as call is handed back whole as the integer part, so a format can still print it.
  if (len > 0 && integer->empty() && decimals->empty()) {
    integer->assign(*value);
    return 4;
  }
  if (integer->empty()) AppendUnit(integer, '0');
  if (count < 0) count = 0;
  // Extra decimals are cut, not rounded: with count 2, 12.999 gives 99, and 0.004 gives 00 and so
  // counts as zero.
  if (decimals->length() > static_cast<uint32_t>(count)) decimals->resize(static_cast<uint32_t>(count));
  while (decimals->length() < static_cast<uint32_t>(count)) AppendUnit(decimals, '0');
  // An empty value leaves here with 0 and padded decimals, so its format may still use both parts.
  if (len == 0) return 5;
  if (!keepint) StripZeros(integer);
  SInt16 outcome;
  if (AllZeros(*integer)) {
    if (AllZeros(*decimals)) return 3;  // zero has no sign
    // Without keepdec, 0.05 yields 5 rather than 05, which suits a format that prints cents.
    if (!keepdec) StripZeros(decimals);
    outcome = 2;
  } else {
    outcome = AllZeros(*decimals) ? 1 : 0;
  }
  // A minus before the number stays in front of it: -12 is not 12.
  if (negative) {
    UniChar minus = '-';
    tstring signedPart(&minus, 1);
    signedPart.append(*integer);
    integer->assign(signedPart);
  }
  return outcome;
}

// Works in place. For -1234567 there are seven digits, and a mark goes in where six and three
// remain, giving -1,234,567.
void tbxdd_thouformat(tstring* digits, UInt16 separator) {
  uint32_t first = (digits->length() > 0 && (*digits)[0] == '-') ? 1 : 0;  // a sign stays in front
  uint32_t n = digits->length() - first;
  if (n <= 3) return;
  tstring out(*digits, 0, first);
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) AppendUnit(&out, separator);
    AppendUnit(&out, (*digits)[first + i]);
  }
  digits->assign(out);
}

// Returns 0 when done, 1 for an unknown style and 2 when the format could not be copied. The value
// is fully parsed before out is written.
SInt16 tbxdd_pricedata2tags(const tbxdd_tuple* tuple, tstring* out, ConstStr255Param stylename,
                            const tstring* value, UInt16 thousands, UInt16 decimal) {
  int32_t index = tbxdd_lookuppricestyle(tuple, stylename);
  if (index < 0) return 1;
  const tbxdd_pricestyleset* set = SetOf(tuple);
  const tbxdd_pricestyle& style = set->styles[index];
  tstring integer, decimals;
  SInt16 hadthousands = 0;
  SInt16 outcome = tbxdd_parseprice2substyle(&integer, &decimals, &hadthousands, value, thousands, decimal,
                                             style.decimals, (style.flags & kTbxddPriceKeepIntZeros) != 0,
                                             (style.flags & kTbxddPriceKeepDecZeros) != 0);
  // Limited to outcomes with a non-zero integer part. Outcome 4 holds text, and grouping would
  // turn call into c,all.
  if ((outcome == 0 || outcome == 1) && (style.flags & kTbxddPriceThousands)) tbxdd_thouformat(&integer, thousands);
  tbxdd_poolslice slice = style.formats[outcome];
  // An empty format cell falls back to the first format.
  if (slice.length == 0) slice = style.formats[0];
  const UniChar* format = reinterpret_cast<const UniChar*>(*set->pool + slice.offset);
  out->assign(format, static_cast<uint32_t>(slice.length));
  if (out->length() < static_cast<uint32_t>(slice.length)) return 2;
  tstring result;
  for (uint32_t i = 0; i < out->length(); ++i) {
    UniChar c = (*out)[i];
    // A caret before any other character, or at the end, is copied as it is. Expanded text goes to
    // result, so a caret inside a value is not expanded again.
    if (c == '^' && i + 1 < out->length()) {
      UniChar next = (*out)[i + 1];
      if (next == 'W' || next == 'w') {
        result.append(integer);
        ++i;
        continue;
      }
      if (next == 'F' || next == 'f') {
        result.append(decimals);
        ++i;
        continue;
      }
      if (next == '.') {
        AppendUnit(&result, decimal);
        ++i;
        continue;
      }
    }
    AppendUnit(&result, c);
  }
  out->assign(result);
  return 0;
}
