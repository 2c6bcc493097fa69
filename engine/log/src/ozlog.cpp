// Session log.
//
// The log file is a temporary text file in the system encoding, one line per message,
// each line ended by a single CR: the session's start label, then for every message one
// bullet byte (0xA5) per depth and the line, then the end label. Control bytes other than
// CR, LF and TAB, and DEL, are written as "<XX>" so that a value cannot break the layout.
#include "engine/ozlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/tbx_binding.h"
#include "mac/DateTimeUtils.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/OSUtils.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

SInt16 ozlog_loglogstrresid = 0;
SInt16 ozlog_logdlgid = 0;
SInt16 ozlog_logstrresid = 0;
SInt16 ozlog_logbasenameidx = 0;

namespace {

// Items of the log's own list.
enum : SInt16 {
  kStartWithDoc = 2,
  kStartNoDoc = 3,
  kEndWithDoc = 4,
  kEndNoDoc = 5,
  kFileNotCreated = 6,
  kFileNotOpened = 7,
  kLevelLabels = 8,    // 8 + level
  kSummaryHead = 14,
  kSummaryItems = 15,  // 15 + level
  kSummaryTailOne = 21,
  kSummaryTailMore = 22,
  kWorstMarker = 25,
  kPageLabel = 26,
  kDialogTail = 27,
};

constexpr OSType kTextFileType = OzFourCC("TEXT");
constexpr UInt8 kBullet = 0xA5;  // a bullet in Mac Roman

FILE* FileOf(const ozlog_state* s) { return static_cast<FILE*>(s->stream); }

void OwnString(StringPtr out, SInt16 index) { STRCPY(out, getstring(ozlog_loglogstrresid, index)); }

// Appends as much of `src` as fits in 255 bytes.
void Append(StringPtr dst, ConstStr255Param src) { strcatn_(dst, src, 256); }

void AppendC(StringPtr dst, const char* text) { strcat_cs(dst, 256, text); }

void NumberText(StringPtr out, int32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", n);
  strcpyc2p(out, buf);
}

// A title or name from the caller's list: its long form when it has both.
void CallerText(StringPtr out, SInt16 index) {
  STRCPY(out, getstring(ozlog_logstrresid, index));
  if (pstrchr(out, '|')) ozlog_selectmsgform(out);
}

void ClearParams(ozlog_state* s) {
  for (auto& p : s->params) p[0] = 0;
}

void WriteLine(ozlog_state* s, ConstStr255Param line, int32_t bullets) {
  FILE* f = FileOf(s);
  if (!f) return;
  for (int32_t i = 0; i < bullets; ++i) std::fputc(kBullet, f);
  ozlog_fputs(f, line);
  std::fputc('\r', f);
}

void CloseStream(ozlog_state* s) {
  if (FILE* f = FileOf(s)) std::fclose(f);
  s->stream = nullptr;
}

}  // namespace

SInt16 ozlog_initialize(SInt16 loglogstrresid, SInt16 logdlgid, SInt16 logstrresid, SInt16 basenameidx) {
  ozlog_loglogstrresid = loglogstrresid;
  ozlog_logdlgid = logdlgid;
  ozlog_logstrresid = logstrresid;
  ozlog_logbasenameidx = basenameidx;
  return 1;
}

void ozlog_expandparamrefs(ozlog_state* state, StringPtr string, SInt16 capacity) {
  Str255 out;
  out[0] = 0;
  const int32_t max = capacity - 1;  // text bytes that fit, the length byte aside
  int32_t i = 1;
  const int32_t len = string[0];
  while (i <= len) {
    unsigned char c = string[i];
    if (c == '^' && i < len && string[i + 1] >= '1' && string[i + 1] <= '9') {
      ConstStr255Param p = state->params[string[i + 1] - '1'];
      // The rest of the string still has to fit behind the parameter.
      if (out[0] + p[0] + (len - (i + 1)) <= max) {
        std::memcpy(out + 1 + out[0], p + 1, p[0]);
        out[0] = static_cast<unsigned char>(out[0] + p[0]);
      }
      i += 2;
      continue;
    }
    if (out[0] < max) out[++out[0]] = c;
    ++i;
  }
  std::memcpy(string, out, static_cast<size_t>(out[0]) + 1);
}

void ozlog_fputs(void* file, ConstStr255Param string) {
  auto f = static_cast<FILE*>(file);
  if (!f) return;
  for (int i = 1; i <= string[0]; ++i) {
    unsigned char c = string[i];
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F)
      std::fprintf(f, "<%02X>", c);
    else
      std::fputc(c, f);
  }
}

void ozlog_selectmsgform(StringPtr string) {
  const UInt8* bar = pstrchr(string, '|');
  if (!bar) {
    string[0] = 0;
    return;
  }
  int32_t start = static_cast<int32_t>(bar - string) + 1;  // first byte after the bar
  int32_t n = string[0] - start + 1;
  std::memmove(string + 1, string + start, static_cast<size_t>(n));
  string[0] = static_cast<unsigned char>(n);
}

void ozlog_makedatestamp(StringPtr out) {
  UInt32 now = 0;
  GetDateTime(&now);
  Str255 time;
  DateString(now, abbrevDate, out, nullptr);
  TimeString(now, true, time, nullptr);
  AppendC(out, " ");
  Append(out, time);
}

void ozlog_putsessionlabel(ozlog_state* state, SInt16 end) {
  ClearParams(state);
  CallerText(state->params[0], static_cast<SInt16>(state->titleindex));
  bool hasDoc = tbxb_frontdocname(state->params[1]);
  ozlog_makedatestamp(state->params[2]);
  SInt16 item = end ? (hasDoc ? kEndWithDoc : kEndNoDoc) : (hasDoc ? kStartWithDoc : kStartNoDoc);
  OwnString(state->line, item);
  ozlog_expandparamrefs(state, state->line, 256);
  WriteLine(state, state->line, 0);
}

void ozlog_startsession(ozlog_state* state, SInt16 titleindex, SInt16 append, ozlog_level minlevel,
                        OSType filecreator) {
  if (!state) return;
  const bool marked = state->mark == kOzLogMark;
  if (marked) CloseStream(state);  // a session started again over a running one
  if (!append || !marked) {
    if (marked) delete state->logfile;
    std::memset(state, 0, sizeof *state);
    state->mark = kOzLogMark;
  } else {
    std::memset(state->counters, 0, sizeof state->counters);
  }
  state->titleindex = titleindex;
  state->depth = 1;
  state->minlevel = minlevel;
  state->worstlevel = 0;
  state->fileerror = 0;

  Str255 base;
  CallerText(base, ozlog_logbasenameidx);
  Str255 filename;  // what the failure message names: the last name tried
  STRCPY(filename, base);
  SInt16 failure = 0;
  if (!state->logfile) {
    auto file = new (std::nothrow) OzTemporaryFile(base, filecreator, kTextFileType, false);
    if (!file) {
      state->fileerror = memFullErr;
      failure = kFileNotCreated;
    } else if (file->GetStatus() != noErr) {
      state->fileerror = file->GetStatus();
      failure = kFileNotCreated;
      tstring name;
      file->GetFileName(name);
      if (!name.empty()) name.copy_sysstr(filename, name.length() > 255 ? 255 : name.length(), 0);
      delete file;
    } else {
      state->logfile = file;
    }
  }
  if (!failure) {
    state->stream = state->logfile->fopen(append ? "a" : "w");
    if (!state->stream) {
      state->fileerror = fnfErr;
      failure = kFileNotOpened;
    }
  }
  if (!failure) {
    ozlog_putsessionlabel(state, 0);
    return;
  }
  ClearParams(state);
  NumberText(state->params[0], state->fileerror);
  STRCPY(state->params[1], filename);
  if (state->logfile) {
    tstring name;
    state->logfile->GetFileName(name);
    name.copy_sysstr(state->params[1], name.length() > 255 ? 255 : name.length(), 0);
  }
  OwnString(state->worstmessage, failure);
  ozlog_expandparamrefs(state, state->worstmessage, 256);
  state->worstlevel = kOzLogLevel5;
  state->counters[kOzLogLevel5] = 1;
}

void ozlog_log(ozlog_state* state, ozlog_level level, const OzPageItem* item, int32_t textpos, int32_t,
               SInt16 msgindex, const char* format, ...) {
  if (!state || level < state->minlevel) return;
  if (level < kOzLogLevel0) level = kOzLogLevel0;
  if (level > kOzLogLevel5) level = kOzLogLevel5;
  ++state->counters[level];

  Str255 pagelabel;
  pagelabel[0] = 0;
  ClearParams(state);
  if (item && tbxb_pagename(item, textpos, state->params[0])) {
    OwnString(pagelabel, kPageLabel);
    ozlog_expandparamrefs(state, pagelabel, 64);
  }

  ClearParams(state);
  va_list ap;
  va_start(ap, format);
  for (int i = 0; format && format[i] && i < 9; ++i) {
    StringPtr p = state->params[i];
    switch (format[i]) {
      case 'd':
      case 'D':
        NumberText(p, va_arg(ap, int32_t));
        break;
      case 's':
      case 'S': {
        auto s = va_arg(ap, const unsigned char*);
        if (s) STRCPY(p, s);
        break;
      }
      case 't':
      case 'T': {
        auto t = va_arg(ap, const tstring*);
        if (t) t->copy_sysstr(p, t->length() > 255 ? 255 : t->length(), 0);
        break;
      }
      case 'u':
      case 'U': {
        auto u = va_arg(ap, const UniChar*);
        if (u) ucstoss(p, u, 256);
        break;
      }
      default:
        (void)va_arg(ap, void*);
        break;
    }
  }
  va_end(ap);

  STRCPY(state->message, getstring(ozlog_logstrresid, msgindex));
  ozlog_selectmsgform(state->message);
  ozlog_expandparamrefs(state, state->message, 256);

  OwnString(state->line, static_cast<SInt16>(kLevelLabels + level));
  if (pagelabel[0]) {
    if (state->line[0]) AppendC(state->line, ", ");
    Append(state->line, pagelabel);
  }
  if (state->line[0]) AppendC(state->line, ": ");
  Append(state->line, state->message);

  if (level > state->worstlevel) {
    state->worstlevel = level;
    STRCPY(state->worstmessage, state->line);
  }
  WriteLine(state, state->line, state->depth);
}

void ozlog_endsession(ozlog_state* state, SInt16 quiet, Handle* summaryh) {
  if (summaryh) *summaryh = nullptr;
  if (!state) return;
  if (state->stream) {
    ozlog_putsessionlabel(state, 1);
    CloseStream(state);
  }

  OwnString(state->summary, kSummaryHead);
  if (state->counters[state->worstlevel] > 0) --state->counters[state->worstlevel];
  int32_t sum = 0;
  bool first = true;
  for (ozlog_level level = kOzLogLevel5; level >= kOzLogLevel1; --level) {
    int32_t count = state->counters[level];
    if (count == 0) continue;
    ClearParams(state);
    NumberText(state->params[0], count);
    if (level == state->worstlevel) OwnString(state->params[1], kWorstMarker);
    Str255 item;
    OwnString(item, static_cast<SInt16>(kSummaryItems + level));
    ozlog_expandparamrefs(state, item, 256);
    if (!first) AppendC(state->summary, ", ");
    Append(state->summary, item);
    first = false;
    sum += count;
  }
  if (sum == 0) {
    state->summary[0] = 0;
  } else {
    Str255 tail;
    OwnString(tail, sum == 1 ? kSummaryTailOne : kSummaryTailMore);
    Append(state->summary, tail);
  }

  if (state->worstlevel > 0) {
    if (quiet) {
      if (state->summary[0]) AppendC(state->worstmessage, " // ");
      if (summaryh) {
        Handle h = NewHandle(state->worstmessage[0] + state->summary[0]);
        if (h) {
          std::memcpy(*h, state->worstmessage + 1, state->worstmessage[0]);
          std::memcpy(*h + state->worstmessage[0], state->summary + 1, state->summary[0]);
          *summaryh = h;
        }
      }
    } else {
      ozlog_promptforlogview(state);
    }
  }
  delete state->logfile;  // deletes the temporary file
  state->logfile = nullptr;
}

void ozlog_promptforlogview(ozlog_state* state) {
  tbxb_logdialog dialog{};
  dialog.dialogid = ozlog_logdlgid;
  CallerText(dialog.title, ozlog_logbasenameidx);
  STRCPY(dialog.worst, state->worstmessage);
  if (state->summary[0]) {
    STRCPY(dialog.summary, state->summary);
    Str255 tail;
    OwnString(tail, kDialogTail);
    Append(dialog.summary, tail);
  }
  dialog.canview = state->logfile != nullptr;
  if (tbxb_runlogdialog(dialog) == 2) ozlog_viewlogasdoc(state);
}

void ozlog_viewlogasdoc(ozlog_state* state) {
  if (!state->logfile) return;
  Str255 base;
  CallerText(base, ozlog_logbasenameidx);
  tbxb_viewlogasdoc(*state->logfile, base);
}
