// Snapshots and field values in the XTension's forms, over the engine's own.
#include "engine/tbxio_xt.h"

#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {

// Snapshot values mark repeats with the engine's mark; the XTension's with 29.
bool MarksRepeats(const tbxio_state* state) { return state && state->kind == kTbxioSnapshot; }

// Replaces unit for unit in place, so the value's length, and any byte count taken from it, stays
// the same.
void SwapMarks(tstring* value, UniChar from, UniChar to) {
  for (UniChar& u : *value)
    if (u == from) u = to;
}

}  // namespace

// Null settings give default options. Each flag bit is reduced to 1 or 0, whatever its position in
// the flags word.
OzDataImportOptions tbxio_optionsfromdis(const di_settings* s) {
  OzDataImportOptions o;
  if (!s) return o;
  o.mSkipFirstRecord = (s->flags & kDiHeaderRecord) ? 1 : 0;
  o.mQuoteDoublingOff = (s->flags & kDiKeepDoubledQuotes) ? 1 : 0;
  o.mFieldDelimiter = s->fielddelim;
  o.mRepeatSeparator = s->repeatsep;
  o.mRecordDelimiter = s->recorddelim;
  o.mQuoteChar = s->quote;
  o.mCRReplacement = s->crrepl;
  o.mVTReplacement = s->vtrepl;
  o.mLFReplacement = s->lfrepl;
  o.mReserved = s->reserved;
  return o;
}

SInt16 tbxio_createstatesnap(tbxio_state** out, const FSSpec* file, Handle text, SInt16 extractable,
                             SInt16 writeback, const di_settings* settings, SInt16 charset,
                             tbxdd_tuple* tuple, ozlog_state* log) {
  // Cleared before the other checks, so a refused call leaves the caller a null state and not a
  // stale pointer.
  if (!out) return 0;
  *out = nullptr;
  if (!settings || (!file && !text)) return 0;
  // Any charset but 1 and 2, 0 included, falls to Mac Roman.
  const tbxio_charset set = charset == 1 ? kTbxioWinLatin1 : charset == 2 ? kTbxioUnicode : kTbxioMacRoman;
  const OzFile snapshot = file ? OzFile(*file) : OzFile();
  // The checksum comes from the settings as passed in, not from the converted options, and is cut
  // to 16 bits.
  return tbxio_createstatesnap(out, snapshot, text, extractable, writeback, tbxio_optionsfromdis(settings), set,
                               tuple, log, SInt16(di_getchecksum(settings)));
}

// Hands the value back as UniChars at offset 0 of the caller's handle, with length in units, not
// bytes: "9.90" gives length 4 and fills 8 bytes. On any result but done, length stays 0.
SInt16 tbxio_getfieldwithkey(Handle value, SInt32* start, SInt32* length, int32_t* error,
                             StringPtr errtext, ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* state, tbxdd_tuple* tuple) {
  if (start) *start = 0;
  if (length) *length = 0;
  if (!value || !start || !length) return kTbxioGetIndexError;
  tstring got;
  const SInt16 r = tbxio_getfieldwithkey(&got, error, errtext, key, field, sub, state, tuple);
  if (r != kTbxioGetDone) return r;
  if (MarksRepeats(state)) SwapMarks(&got, kOzRepeatMark, kTbxioXRepeatMark);
  const Size bytes = Size(got.length() * sizeof(UniChar));
  // The handle only grows: a shorter value leaves old bytes behind it, so length, not the handle's
  // size, tells where the value ends.
  if (GetHandleSize(value) < bytes) {
    SetHandleSize(value, bytes);
    if (MemError() != noErr || GetHandleSize(value) < bytes) {
      if (error) *error = memFullErr;
      return kTbxioGetIndexError;
    }
  }
  // The handle is dereferenced only here, after the resize, since SetHandleSize may move its
  // block.
  if (bytes) std::memcpy(*value, got.data(), size_t(bytes));
  *length = SInt32(got.length());
  return kTbxioGetDone;
}

SInt16 tbxio_setfieldwithkey(SInt16* ignored, int32_t* error, StringPtr errtext, const UniChar* value,
                             SInt32 length, ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                             SInt16 create) {
  // Length counts UniChars; a null value passes only with length 0 and is then written as empty
  // text.
  if (length < 0 || (length > 0 && !value)) return kTbxioSetNoMemory;
  tstring text(value ? value : reinterpret_cast<const UniChar*>(u""), tstring::size_type(length));
  if (length > 0 && text.length() != tstring::size_type(length)) return kTbxioSetNoMemory;
  // The destination's kind decides, not the source's, and the marks change in the copy, so the
  // caller's buffer stays as it was.
  if (MarksRepeats(destination)) SwapMarks(&text, kTbxioXRepeatMark, kOzRepeatMark);
  return tbxio_setfieldwithkey(ignored, error, errtext, &text, key, field, sub, source, destination, tuple,
                               create);
}
