/*
 * Splits delimited text from an ozstream into records, one per call of di_parsenextrecord. A state
 * machine reads code points and packs the text of a record's fields back to back as UTF-16 units
 * in the caller's handle, while the slots receive the fields' offsets and lengths in units. The
 * write position and the room left live in the di_state. di_initialize must run first but leaves
 * the settings alone, so the caller fills them separately.
 */
#include "xtension/di.h"

#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

constexpr SInt32 kTab = 9, kLF = 10, kVT = 11, kCR = 13, kDel = 127, kRepeatMark = 29;
enum class Where { FieldStart, Unquoted, Quoted, AfterQuote };

struct Parser {
  di_state* st;
  di_slot* slots;
  SInt32 count;
  Handle record;
  SInt32 filled = 0;
  SInt32 fieldStart = 0;
  SInt16 status = kDiRecord;

  bool StoreUnit(xchar u) {
    // A full handle doubles, to at least 64 units: 100 full units grow to 200, leaving room for
    // 100. Growing may move the block, so it is dereferenced anew for every unit.
    if (st->room == 0) {
      SInt32 units = GetHandleSize(record) / 2;
      SInt32 grown = units < 64 ? 64 : units * 2;
      SetHandleSize(record, grown * 2);
      if (MemError() != noErr) return false;
      st->room = grown - st->writepos;
    }
    reinterpret_cast<xchar*>(*record)[st->writepos++] = u;
    --st->room;
    return true;
  }

  // CR, VT and LF become their replacements, and one of 0 or less drops them. A raw 29 is dropped
  // too, so it cannot pass for the repeat mark, which Run stores through StoreUnit.
  bool Store(SInt32 c) {
    const di_settings& s = st->settings;
    if (c < 32 || c == kDel) {
      if (c == kCR) c = s.crrepl;
      else if (c == kVT) c = s.vtrepl;
      else if (c == kLF) c = s.lfrepl;
      else if (c != kTab) c = 0;
      if (c <= 0) return true;  // dropped
    }
    xchar units[2];
    SInt16 n = xcsputc(units, c);
    for (SInt16 k = 0; k < n; ++k)
      if (!StoreUnit(units[k])) return false;
    return true;
  }

  void EndField() {
    if (filled < count) {
      slots[filled].length = st->writepos - fieldStart;
      slots[filled].offset = fieldStart;
      ++filled;
    } else {
      // Surplus fields keep their text in the record but get no slot; reading goes on to the
      // record's end, so the next call starts at a new one.
      status = kDiTooManyFields;
    }
    fieldStart = st->writepos;
  }

  // A record delimiter was read: a CR takes a directly following LF with it. At the end of
  // the input nothing was read, so nothing is given back (the CR would be read again).
  void EndRecord(SInt32 c) {
    if (c != kCR) return;
    SInt32 next = ozstream_get(st->stream);
    if (next >= 0 && next != kLF) ozstream_unget(st->stream);
  }

  SInt16 Run() {
    const di_settings& s = st->settings;
    ozstream* in = st->stream;
    st->writepos = 0;
    st->room = GetHandleSize(record) / 2;
    Where where = Where::FieldStart;
    bool any = false;
    for (;;) {
      SInt32 c = ozstream_get(in);
      if (c < 0) {
        bool failed = in->error != noErr && in->error != eofErr;
        // A delimiter after the last record therefore adds no empty record, while a last record
        // without one still counts.
        if (!any) return failed ? kDiStreamError : kDiNoMore;
        EndField();
        if (failed) status = kDiStreamError;  // the record the error cut is no record
        break;
      }
      any = true;
      if (where == Where::FieldStart) {
        // A quote opens quoting only at the start of a field or repetition; in ab"c it is plain
        // text.
        if (s.quote != -1 && c == s.quote) {
          where = Where::Quoted;
          continue;
        }
        where = Where::Unquoted;
      }
      if (where == Where::Quoted) {
        if (c == s.quote) {
          where = Where::AfterQuote;
        } else if (!Store(c)) {
          return kDiNoMemory;
        }
        continue;
      }
      bool afterQuote = where == Where::AfterQuote;
      if (afterQuote && c == s.quote) {
        // "a""b" gives a"b, or a""b with the flag set.
        if ((s.flags & kDiKeepDoubledQuotes) && !StoreUnit(xchar(c))) return kDiNoMemory;
        if (!StoreUnit(xchar(c))) return kDiNoMemory;
        where = Where::Quoted;
      } else if (c == s.repeatsep) {
        if (!StoreUnit(kRepeatMark)) return kDiNoMemory;
        where = Where::FieldStart;
      } else if (c == s.fielddelim) {
        EndField();
        where = Where::FieldStart;
      } else if (c == s.recorddelim || (c == kLF && s.recorddelim == kCR)) {
        EndRecord(c);
        EndField();
        break;
      } else if (afterQuote) {
        // The quote before this character did not close the field, so it is text: "5"x" gives 5"x.
        if (!StoreUnit(xchar(s.quote)) || !Store(c)) return kDiNoMemory;
        where = Where::Quoted;
      } else if (!Store(c)) {
        return kDiNoMemory;
      }
    }
    // Overwrites the unused slots, so that none keeps values from an earlier record.
    for (SInt32 i = filled; i < count; ++i) slots[i] = {0, st->writepos};
    return status;
  }
};

}  // namespace

void tbxio_setdefaultdis(di_settings* s) {
  std::memset(s, 0, sizeof *s);
  s->fielddelim = kTab;
  s->repeatsep = kRepeatMark;
  s->recorddelim = kCR;
  s->quote = '"';
  s->crrepl = kCR;
  s->vtrepl = kCR;
  s->lfrepl = -1;
}

void di_copysettingsfromv1(di_settings* s, const void* old) {
  const UInt8* o = static_cast<const UInt8*>(old);
  SInt16 words[6];
  std::memcpy(words, o + 4, sizeof words);  // old offsets 4..14
  std::memset(s, 0, sizeof *s);
  // Old bit 0x4 moves to 0x2, so a flag byte of 5 becomes 3.
  s->flags = SInt16((o[0] & 0x1) | ((o[0] & 0x4) ? 0x2 : 0));
  s->fielddelim = words[0];
  s->repeatsep = words[1];
  s->recorddelim = words[2];
  s->quote = words[3];
  s->crrepl = words[4];
  s->vtrepl = words[5];
  s->lfrepl = -1;
}

UInt8 di_getchecksum(const di_settings* s) {
  UInt8 first;
  std::memcpy(&first, &s->flags, 1);
  UInt32 f = first & 0x3;
  UInt32 a = (f & 1) + ((f >> 1) & 1) + 15;
  UInt32 b = (f & 1) + a + 30;
  const SInt16 words[7] = {s->fielddelim, s->repeatsep, s->recorddelim, s->quote,
                           s->crrepl,     s->vtrepl,    s->lfrepl};
  // Only the low four bits of a and b survive, so adding w unmasked equals adding its lowest
  // nibble. Summing a into b makes a nibble's position count. With flags and words all 0 the
  // result is 0xF1.
  for (SInt16 word : words) {
    UInt32 w = UInt16(word);
    for (int k = 0; k < 4; ++k, w >>= 4) {
      a += w;
      b += a;
    }
  }
  return UInt8(((a << 4) & 0xF0) | (b & 0x0F));
}

void di_initialize(di_state* state, ozstream* stream) {
  state->firstpending = 1;
  state->writepos = 0;
  state->room = 0;
  state->stream = stream;
}

// Leaves firstpending alone: before the first parse, a header flag makes the record at this
// position the one skipped.
void di_setfpos(di_state* state, SInt32 position) { ozstream_seek(state->stream, position, 0); }

SInt16 di_parsenextrecord(di_state* state, di_slot* slots, SInt32 count, Handle record, SInt32* position) {
  if (!state || !state->stream || !record || (count > 0 && !slots)) return kDiStreamError;
  if (state->firstpending) {
    state->firstpending = 0;
    if (state->settings.flags & kDiHeaderRecord) {
      // With no slots every field is surplus, so kDiTooManyFields is the normal result here.
      Parser header{state, nullptr, 0, record};
      SInt16 r = header.Run();
      if (r != kDiRecord && r != kDiTooManyFields) return r;
    }
  }
  Parser p{state, slots, count, record};
  SInt16 r = p.Run();
  // The offset just past the record's delimiter, fit for di_setfpos.
  if (position) *position = ozstream_tell(state->stream);
  return r;
}

void di_finalize(di_state*) {}
