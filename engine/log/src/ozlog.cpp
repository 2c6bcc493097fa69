// Session log, one source for both catalog products over the build's forms.
//
// The log file is a temporary text file, one line per message, each line ended by a single
// CR: the session's start label, then for every message one bullet per depth and the line,
// then the end label. Control units other than CR, LF and TAB, and DEL, are written as
// "<XX>" so that a value cannot break the layout.
#include "engine/ozlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/tbx_binding.h"
#include "mac/DateTimeUtils.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/OSUtils.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

// The list numbers are set by ozlog_initialize and shared by all sessions. Texts are looked up
// through them each time they are needed, so they must be set before the first session starts.
SInt16 ozlog_loglogstrresid = 0;
SInt16 ozlog_logdlgid = 0;
SInt16 ozlog_logstrresid = 0;
SInt16 ozlog_logbasenameidx = 0;
SInt32 ozlog_reportcbcode = 0;
SInt16 ozlog_totalfailureerr = 0;
SInt16 ozlog_doviewlog = 0;

namespace {

// Items of the log's own list.
enum : SInt16 {
  kTotalFailure = 1,
  kStartWithDoc = 2,
  kStartNoDoc = 3,
  kEndWithDoc = 4,
  kEndNoDoc = 5,
  kFileNotCreated = 6,
  kFileNotOpened = 7,
  // Items 8 to 13, one label per level; level 5 reads item 13, just before the summary's texts.
  kLevelLabels = 8,    // 8 + level
  kSummaryHead = 14,
  // Only items 16 to 20 are read, for levels 1 to 5, because the summary leaves level 0 out.
  kSummaryItems = 15,  // 15 + level
  kSummaryTailOne = 21,
  kSummaryTailMore = 22,
  kWorstMarker = 25,
  kPageLabel = 26,
};

constexpr int32_t kPageLabelSize = 65;  // a page label of at most 64 units

// Where a unit is one byte the size test makes this false, so a byte is never taken for half of a
// pair.
bool IsHighSurrogate(ozlog_char c) { return sizeof(ozlog_char) == 2 && OzUniIsHighSurrogate(uint32_t(c)); }

void Clear(ozlog_char* t) { ozlog_settextlen(t, 0); }

// Appends `n` units, as many as fit in a text of `size` units; a pair is never cut.
void AppendUnits(ozlog_char* dst, int32_t size, const ozlog_char* src, int32_t n) {
  const int32_t len = ozlog_textlen(dst);
  // One unit is kept back for the length byte or the terminator. With size 256 and 250 units
  // present, room is 5: of 8 new units 5 are copied, or 4 when the fifth is a high surrogate whose
  // partner would be lost.
  int32_t room = size - 1 - len;
  if (n > room) {
    n = room < 0 ? 0 : room;
    if (n > 0 && IsHighSurrogate(src[n - 1])) --n;
  }
  std::memmove(ozlog_textunits(dst) + len, src, static_cast<size_t>(n) * sizeof(ozlog_char));
  ozlog_settextlen(dst, len + n);
}

void Append(ozlog_char* dst, const ozlog_char* src, int32_t size = kOzLogTextSize) {
  AppendUnits(dst, size, ozlog_textunits(src), ozlog_textlen(src));
}

// Takes at most 32 characters, which covers the separators and numbers appended here; a longer
// text is cut.
void AppendAscii(ozlog_char* dst, const char* text, int32_t size = kOzLogTextSize) {
  ozlog_char units[32];
  int32_t n = 0;
  for (; text[n] && n < 32; ++n) units[n] = static_cast<ozlog_char>(static_cast<unsigned char>(text[n]));
  AppendUnits(dst, size, units, n);
}

// dst is emptied first, so src must be a different text.
void Copy(ozlog_char* dst, const ozlog_char* src, int32_t size = kOzLogTextSize) {
  Clear(dst);
  Append(dst, src, size);
}

// out must hold kOzLogParamSize units. The longest value, -2147483648, has 11 characters and fits
// buf with its terminator.
void NumberText(ozlog_char* out, int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  Clear(out);
  AppendAscii(out, buf, kOzLogParamSize);
}

void OwnString(ozlog_char* out, SInt16 index, int32_t size = kOzLogTextSize) {
  ozlog_getstring(out, size, ozlog_loglogstrresid, index);
}

int32_t FindUnit(const ozlog_char* t, ozlog_char c) {
  const ozlog_char* u = ozlog_textunits(t);
  for (int32_t i = 0, n = ozlog_textlen(t); i < n; ++i)
    if (u[i] == c) return i;
  return -1;
}

// A title or name from the caller's list: its long form when it has both.
void CallerText(ozlog_char* out, SInt16 index, int32_t size = kOzLogTextSize) {
  ozlog_getstring(out, size, ozlog_logstrresid, index);
  // The bar is looked for first because ozlog_selectmsgform empties a text that has none.
  if (FindUnit(out, '|') >= 0) ozlog_selectmsgform(out);
}

void ClearParams(ozlog_state* s) {
  for (auto& p : s->params) Clear(p);
}

int32_t UnitCount(const UniChar* u) {
  int32_t n = 0;
  while (u[n]) ++n;
  return n;
}

// Writes nothing while no file is open, so a session whose file failed can go on counting
// messages.
void WriteLine(ozlog_state* s, const ozlog_char* line, int32_t bullets) {
  void* stream = ozlog_filestream(s);
  if (!stream) return;
  for (int32_t i = 0; i < bullets; ++i) ozlog_fileputunit(stream, kOzLogBullet);
  ozlog_fputs(stream, line);
  ozlog_fileputunit(stream, '\r');
}

}  // namespace

SInt16 ozlog_initialize(SInt16 loglogstrresid, SInt16 logdlgid, SInt16 logstrresid, SInt16 basenameidx,
                        SInt32 reportcbcode) {
  ozlog_loglogstrresid = loglogstrresid;
  ozlog_logdlgid = logdlgid;
  ozlog_logstrresid = logstrresid;
  ozlog_logbasenameidx = basenameidx;
  ozlog_reportcbcode = reportcbcode;
  ozlog_char text[kOzLogTextSize];
  // Reads through ozlog_loglogstrresid, so this has to follow the assignments above.
  OwnString(text, kTotalFailure);
  ozlog_totalfailureerr = ozlog_registerfailure(text);
  return ozlog_totalfailureerr ? 1 : 0;
}

// Works in one pass into a separate buffer, so a ^1 inside a parameter's value is copied as it
// stands and not expanded again. An empty parameter leaves nothing in its place, and a ^ without a
// digit from 1 to 9 after it stays in the text.
void ozlog_expandparamrefs(ozlog_state* state, ozlog_char* string, SInt16 capacity) {
  ozlog_char out[kOzLogTextSize];
  Clear(out);
  if (capacity > kOzLogTextSize) capacity = kOzLogTextSize;
  const int32_t max = capacity - 1;  // units that fit, the length or terminator aside
  const ozlog_char* s = ozlog_textunits(string);
  const int32_t len = ozlog_textlen(string);
  ozlog_char* o = ozlog_textunits(out);
  int32_t n = 0;
  int32_t i = 0;
  while (i < len) {
    ozlog_char c = s[i];
    if (c == '^' && i + 1 < len && s[i + 1] >= '1' && s[i + 1] <= '9') {
      const ozlog_char* p = state->params[s[i + 1] - '1'];
      // The rest of the string still has to fit behind the parameter.
      const int32_t plen = ozlog_textlen(p);
      // A parameter goes in whole or not at all. With capacity 65, max is 64: in "p. ^1" n is 3
      // and nothing follows the reference, so a value of up to 61 units is inserted and a longer
      // one is dropped.
      if (n + plen + (len - (i + 2)) <= max) {
        std::memcpy(o + n, ozlog_textunits(p), static_cast<size_t>(plen) * sizeof(ozlog_char));
        n += plen;
      }
      i += 2;
      continue;
    }
    if (n < max) o[n++] = c;
    ++i;
  }
  ozlog_settextlen(out, n);
  Clear(string);
  AppendUnits(string, capacity, ozlog_textunits(out), n);
}

void ozlog_fputs(void* stream, const ozlog_char* string) {
  if (!stream) return;
  static const char kHex[] = "0123456789ABCDEF";
  const ozlog_char* u = ozlog_textunits(string);
  for (int32_t i = 0, n = ozlog_textlen(string); i < n; ++i) {
    ozlog_char c = u[i];
    // The unit 0x01 becomes <01>. Two hex digits are enough because the units escaped here are all
    // below 0x80.
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F) {
      ozlog_fileputunit(stream, '<');
      ozlog_fileputunit(stream, static_cast<ozlog_char>(kHex[(c >> 4) & 0xF]));
      ozlog_fileputunit(stream, static_cast<ozlog_char>(kHex[c & 0xF]));
      ozlog_fileputunit(stream, '>');
    } else {
      ozlog_fileputunit(stream, c);
    }
  }
}

void ozlog_selectmsgform(ozlog_char* string) {
  const int32_t bar = FindUnit(string, '|');
  // A text without a bar ends up empty, so an entry of the message list needs its "short|long"
  // form or the logged line carries no message.
  if (bar < 0) {
    Clear(string);
    return;
  }
  const int32_t n = ozlog_textlen(string) - bar - 1;
  ozlog_char* u = ozlog_textunits(string);
  // Source and target can overlap, hence memmove. For "Err|Full" bar is 3 and n is 4, and "Full"
  // moves to the front.
  std::memmove(u, u + bar + 1, static_cast<size_t>(n) * sizeof(ozlog_char));
  ozlog_settextlen(string, n);
}

void ozlog_makedatestamp(ozlog_char* out, int32_t capacity) {
  UInt32 now = 0;
  GetDateTime(&now);
  Str255 date, time;
  DateString(now, abbrevDate, date, nullptr);
  TimeString(now, true, time, nullptr);
  ozlog_textfrommac(out, capacity, date + 1, date[0]);
  AppendAscii(out, " ", capacity);
  ozlog_char t[kOzLogTextSize];
  ozlog_textfrommac(t, kOzLogTextSize, time + 1, time[0]);
  Append(out, t, capacity);
}

// Sets ^1 to the session's title, ^2 to the front document's name and ^3 to the date stamp,
// overwriting the record's parameters and line buffer. The label has no bullets, which sets it
// apart from the messages.
void ozlog_putsessionlabel(ozlog_state* state, SInt16 end) {
  ClearParams(state);
  CallerText(state->params[0], static_cast<SInt16>(state->titleindex), kOzLogParamSize);
  bool hasDoc = tbxb_frontdocname(state->params[1]);
  ozlog_makedatestamp(state->params[2]);
  SInt16 item = end ? (hasDoc ? kEndWithDoc : kEndNoDoc) : (hasDoc ? kStartWithDoc : kStartNoDoc);
  OwnString(state->line, item);
  ozlog_expandparamrefs(state, state->line, kOzLogTextSize);
  WriteLine(state, state->line, 0);
}

void ozlog_startsession(ozlog_state* state, SInt16 titleindex, SInt16 append, ozlog_level minlevel,
                        OSType filecreator) {
  if (!state) return;
  // The mark tells whether the record's file fields can be used. A new record must therefore be
  // zero-filled, or stray bytes could pass for an open file.
  const bool marked = state->mark == kOzLogMark;
  if (marked) ozlog_fileclose(state);  // a session started again over a running one
  if (!append || !marked) {
    if (marked) ozlog_filedelete(state);  // a fresh session never leaves the old file behind
    // This also wipes the pointer to the log file, so the file has to be deleted before it.
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    state->mark = kOzLogMark;
  } else {
    // The file pointer is kept, so writing goes on in the same file; if the session's end has
    // already deleted it, a new one is made below.
    std::memset(state->counters, 0, sizeof state->counters);
  }
  state->titleindex = titleindex;
  state->depth = 1;
  state->minlevel = minlevel;
  // An appended session may still hold the old worstmessage, but it is not used while worstlevel
  // is 0, and the first message above level 0 replaces it.
  state->worstlevel = 0;
  state->fileerror = 0;

  ozlog_char base[kOzLogParamSize];
  CallerText(base, ozlog_logbasenameidx, kOzLogParamSize);
  ozlog_char filename[kOzLogParamSize];  // what a failure message names: the file made or tried
  Copy(filename, base, kOzLogParamSize);
  SInt16 failure = 0;
  if (!ozlog_fileexists(state)) {
    OSErr err = ozlog_filecreate(state, base, filecreator, filename);
    if (err != noErr) {
      state->fileerror = err;
      failure = kFileNotCreated;
    }
  }
  if (!failure) {
    OSErr err = ozlog_fileopen(state, append);
    if (err != noErr) {
      state->fileerror = err;
      failure = kFileNotOpened;
    }
  }
  if (!failure) {
    ozlog_putsessionlabel(state, 0);
    return;
  }
  // After a failed creation there is no file to ask, and filename keeps the name tried or the base
  // name.
  if (ozlog_fileexists(state)) ozlog_filename(state, filename);
  ClearParams(state);
  NumberText(state->params[0], state->fileerror);
  Copy(state->params[1], filename, kOzLogParamSize);
  OwnString(state->worstmessage, failure);
  ozlog_expandparamrefs(state, state->worstmessage, kOzLogTextSize);
  // The failure counts as a message of the highest level, so the session's end reports it even if
  // nothing else is logged. Later messages cannot replace it, since that takes a higher level.
  state->worstlevel = kOzLogLevel5;
  state->counters[kOzLogLevel5] = 1;
}

void ozlog_log(ozlog_state* state, ozlog_level level, ozlog_item item, int32_t textpos, int32_t,
               SInt16 msgindex, const char* format, ...) {
  // The threshold is compared with the level as passed; only then is the level brought into 0 to
  // 5, which keeps it a valid index into counters.
  if (!state || level < state->minlevel) return;
  if (level < kOzLogLevel0) level = kOzLogLevel0;
  if (level > kOzLogLevel5) level = kOzLogLevel5;
  ++state->counters[level];

  ozlog_char pagelabel[kPageLabelSize];
  Clear(pagelabel);
  ClearParams(state);
  // The page label is expanded at once, while ^1 holds the page's name, because the same
  // parameters are then cleared for the caller's values.
  if (item && tbxb_pagename(item, textpos, state->params[0])) {
    OwnString(pagelabel, kPageLabel, kPageLabelSize);
    ozlog_expandparamrefs(state, pagelabel, kPageLabelSize);
  }

  ClearParams(state);
  va_list ap;
  va_start(ap, format);
  // Each letter takes one argument and fills the parameter at its own position: with "ud", ^1 is
  // the text and ^2 the number. The arguments must match the letters in type and order, as va_arg
  // cannot check them. Letters after the ninth are not read.
  for (int i = 0; format && format[i] && i < 9; ++i) {
    ozlog_char* p = state->params[i];
    switch (format[i]) {
      case 'd':
      case 'D':
        NumberText(p, va_arg(ap, int32_t));
        break;
      case 's':
      case 'S': {
        auto s = va_arg(ap, const unsigned char*);
        if (s) ozlog_textfrommac(p, kOzLogParamSize, s + 1, s[0]);
        break;
      }
      case 't':
      case 'T': {
        auto t = va_arg(ap, const tstring*);
        if (t) ozlog_textfromunits(p, kOzLogParamSize, reinterpret_cast<const UniChar*>(t->data()),
                                   static_cast<int32_t>(t->length()));
        break;
      }
      case 'x':
      case 'X':
        if (!kOzLogTakesLetterX) {  // a letter this build does not define: one argument skipped
          (void)va_arg(ap, void*);
          break;
        }
        [[fallthrough]];
      case 'u':
      case 'U': {
        auto u = va_arg(ap, const UniChar*);
        if (u) ozlog_textfromunits(p, kOzLogParamSize, u, UnitCount(u));
        break;
      }
      default:
        (void)va_arg(ap, void*);
        break;
    }
  }
  va_end(ap);

  ozlog_getstring(state->message, kOzLogTextSize, ozlog_logstrresid, msgindex);
  ozlog_selectmsgform(state->message);
  ozlog_expandparamrefs(state, state->message, kOzLogTextSize);

  // Builds "label, page: message"; without a page it is "label: message", and without either just
  // the message.
  OwnString(state->line, static_cast<SInt16>(kLevelLabels + level));
  if (ozlog_textlen(pagelabel)) {
    if (ozlog_textlen(state->line)) AppendAscii(state->line, ", ");
    Append(state->line, pagelabel);
  }
  if (ozlog_textlen(state->line)) AppendAscii(state->line, ": ");
  Append(state->line, state->message);

  // Only a higher level replaces the worst message, so the first one of its level stays. Messages
  // of level 0 are never recorded here.
  if (level > state->worstlevel) {
    state->worstlevel = level;
    Copy(state->worstmessage, state->line);
  }
  WriteLine(state, state->line, state->depth);
}

void ozlog_endsession(ozlog_state* state, SInt16 quiet, Handle* summaryh) {
  if (summaryh) *summaryh = nullptr;
  if (!state) return;
  if (ozlog_filestream(state)) {
    ozlog_putsessionlabel(state, 1);
    ozlog_fileclose(state);
  }

  OwnString(state->summary, kSummaryHead);
  // The worst message is shown in full, so the summary counts only the others. Two messages of
  // level 4 and nothing else give a count of 1, with the marker in ^2 and the tail for one; a
  // single one gives an empty summary.
  if (state->counters[state->worstlevel] > 0) --state->counters[state->worstlevel];
  int32_t sum = 0;
  bool first = true;
  for (ozlog_level level = kOzLogLevel5; level >= kOzLogLevel1; --level) {
    int32_t count = state->counters[level];
    if (count == 0) continue;
    ClearParams(state);
    NumberText(state->params[0], count);
    if (level == state->worstlevel) OwnString(state->params[1], kWorstMarker, kOzLogParamSize);
    ozlog_char item[kOzLogTextSize];
    OwnString(item, static_cast<SInt16>(kSummaryItems + level));
    ozlog_expandparamrefs(state, item, kOzLogTextSize);
    if (!first) AppendAscii(state->summary, ", ");
    Append(state->summary, item);
    first = false;
    sum += count;
  }
  if (sum == 0) {
    Clear(state->summary);
  } else {
    ozlog_char tail[kOzLogTextSize];
    OwnString(tail, sum == 1 ? kSummaryTailOne : kSummaryTailMore);
    Append(state->summary, tail);
  }

  // When only level 0 was logged, no dialog appears and the handle stays null.
  if (state->worstlevel > 0) {
    if (quiet) {
      if (ozlog_textlen(state->summary)) AppendAscii(state->worstmessage, " // ");
      if (summaryh) {
        const size_t worst = static_cast<size_t>(ozlog_textlen(state->worstmessage)) * sizeof(ozlog_char);
        const size_t summary = static_cast<size_t>(ozlog_textlen(state->summary)) * sizeof(ozlog_char);
        // The handle holds bare units, so its size is the only record of the text's length. If it
        // cannot be allocated, *summaryh stays null.
        Handle h = NewHandle(static_cast<Size>(worst + summary));
        if (h) {
          std::memcpy(*h, ozlog_textunits(state->worstmessage), worst);
          std::memcpy(*h + worst, ozlog_textunits(state->summary), summary);
          *summaryh = h;
        }
      }
    } else {
      ozlog_promptforlogview(state);
    }
  }
  // This comes last because the prompt may open the log file as a document. The mark survives, so
  // the record can be started again.
  ozlog_filedelete(state);
}
