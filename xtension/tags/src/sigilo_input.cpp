// The scanner record's set-up and release and its input layer: the read buffer with its
// translation window, push-back, the character-translation table and its files, and the
// backslash escapes.
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPErrorDisplay.h"
#include "xpress/XPTextServices.h"
#include "xtension/ozcvt.h"
#include "xtension/ozlib.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

// A table of thousands of entries is consulted for every unit read: which units begin a
// source is one bit each, and a match is looked for only among the entries that begin
// with the unit at hand, kept in the table's match order.
struct sigilo_xlindex {
  UInt64 begins[65536 / 64] = {};
  std::unordered_map<xchar, std::vector<SInt32>> byfirst;  // entry offsets
  std::map<SInt32, SInt32> lastoflength;  // the list's last entry of each source length
};

namespace {

constexpr Fixed kVersion7 = 7 << 16;
constexpr SInt32 kCR = 13, kTab = 9;

// Opening and closing double quote by the host's smart-quote preference.
constexpr UInt16 kQuotePairs[5][2] = {
    {0x201C, 0x201D}, {0x201D, 0x201D}, {0x201E, 0x201C}, {0x00AB, 0x00BB}, {0x00BB, 0x00AB}};

void DisposeH(Handle* h) {
  if (*h) DisposeHandle(*h);
  *h = nullptr;
}

// ---- Translation table ----

xentry* EntryAt(const sigilo_scanner* s, SInt32 offset) { return reinterpret_cast<xentry*>(*s->xltable + offset); }

SInt32 EntrySize(SInt32 srclen, SInt32 dstlen) { return (12 + 2 * (srclen + dstlen) + 3) & ~3; }

void DisposeTable(sigilo_scanner* s) {
  delete s->xlindex;
  s->xlindex = nullptr;
  DisposeH(&s->xltable);
  s->xlhead = -1;
  s->xlfree = 0;
  s->xlhigh = 0;
  s->xlmaxsrc = 0;
  std::memset(s->xlfirst, 0, sizeof s->xlfirst);
}

// Whether some entry's source begins with unit u.
bool BeginsSource(const sigilo_scanner* s, xchar u) {
  if (u <= 255) return s->xlfirst[u] != 0;
  return s->xlhigh != 0 && s->xlindex && (s->xlindex->begins[u >> 6] >> (u & 63) & 1) != 0;
}

// The first entry, in list order (longest source first), whose source lies at the start
// of the read buffer's `avail` units.
xentry* Lookup(sigilo_scanner* s, const xchar* at, SInt32 avail) {
  if (!s->xlindex || !s->xltable) return nullptr;
  auto it = s->xlindex->byfirst.find(at[0]);
  if (it == s->xlindex->byfirst.end()) return nullptr;
  for (SInt32 off : it->second) {
    xentry* e = EntryAt(s, off);
    if (e->srclen <= avail && std::memcmp(xentry_units(e), at, size_t(e->srclen) * 2) == 0) return e;
  }
  return nullptr;
}

// Files the entry at `off` (already in the list) under its first unit, after the entries
// whose sources are as long or longer, as the list keeps them; false without memory.
bool IndexEntry(sigilo_scanner* s, SInt32 off) {
  try {
    if (!s->xlindex) s->xlindex = new sigilo_xlindex();
    const xentry* e = EntryAt(s, off);
    xchar u = xentry_units(const_cast<xentry*>(e))[0];
    s->xlindex->lastoflength.try_emplace(e->srclen, -1);
    std::vector<SInt32>& chain = s->xlindex->byfirst[u];
    auto at = std::partition_point(chain.begin(), chain.end(),
                                   [&](SInt32 o) { return EntryAt(s, o)->srclen >= e->srclen; });
    chain.insert(at, off);
    s->xlindex->begins[u >> 6] |= UInt64(1) << (u & 63);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The units of the read window go back among the pending ones, so that what follows is
// checked against a table that has just changed.
void RecheckWindow(sigilo_scanner* s) {
  if (s->window > 0) {
    s->pending += s->window;
    s->window = 0;
  }
  if (s->expanding && s->savedwindow > 0) {
    s->pending += s->savedwindow;
    s->savedwindow = 0;
  }
}

// Code points among n units (a pair counts once).
SInt32 CodePoints(const xchar* u, SInt32 n) {
  SInt32 count = 0;
  for (SInt32 i = 0; i < n; ++i)
    if (!(OzUniIsLowSurrogate(u[i]) && i > 0 && OzUniIsHighSurrogate(u[i - 1]))) ++count;
  return count;
}

bool EnsureWorkEntry(sigilo_scanner* s) {
  if (!s->xlwork) s->xlwork = reinterpret_cast<xentry*>(NewPtr(kSigiloWorkEntrySize));
  if (!s->xlwork) return false;
  s->xlwork->next = -1;
  s->xlwork->srclen = s->xlwork->dstlen = 0;
  return true;
}

void FreeWorkEntry(sigilo_scanner* s) {
  if (s->xlwork) DisposePtr(reinterpret_cast<Ptr>(s->xlwork));
  s->xlwork = nullptr;
}

// The work entry is built with its target at a fixed place after the longest source; it
// is moved next to the source before the entry is entered.
xchar* WorkSource(sigilo_scanner* s) { return xentry_units(s->xlwork); }
xchar* WorkTarget(sigilo_scanner* s) { return xentry_units(s->xlwork) + kSigiloXlateSourceMax; }

bool AppendUnits(xchar* buf, SInt32* len, SInt32 max, SInt32 c) {
  SInt32 need = c > 0xFFFF ? 2 : 1;
  if (*len + need > max) return false;
  *len += xcsputc(buf + *len, c);
  return true;
}

// Enters the work entry; 0 when the table cannot grow.
SInt16 EnterWork(sigilo_scanner* s) {
  xentry* w = s->xlwork;
  std::memmove(WorkSource(s) + w->srclen, WorkTarget(s), size_t(w->dstlen) * 2);
  return sigilo_xlationenter(s, w);
}

// The backslash escapes of translation sources: 0 for a dropped one.
SInt32 SourceEscape(SInt32 c) {
  switch (c) {
    case '\\': return 92;
    case 'b': return 8;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return 0;
  }
}

// A table name is a file name inside the "Sigilo" folder: a name that would climb out of
// it ("::", "..", a leading ':') or that Mac Roman cannot spell is never found there.
bool TableFileName(const xchar* name, Str255 out) {
  if (strcpy_xcs(out, 256, name) != 0) return false;
  for (SInt32 i = 0; name[i];) {
    SInt32 w;
    SInt32 c = OzUniCharAt(name + i, xcslen(name + i), &w);
    if (ozlib_cvtx2mac(c) < 0) return false;
    i += w;
  }
  const char* p = reinterpret_cast<const char*>(out + 1);
  SInt32 n = out[0];
  if (n > 0 && p[0] == ':') return false;
  for (SInt32 i = 0; i < n;) {
    SInt32 j = i;
    while (j < n && p[j] != ':') ++j;
    if ((j - i == 2 && p[i] == '.' && p[i + 1] == '.') || (j < n && j + 1 < n && p[j + 1] == ':')) return false;
    i = j + 1;
  }
  return true;
}

enum class LineState { source, escape, gap, target, tail, comment };

}  // namespace

// ---- Set-up and release ----

void sigilo_dropbuffered(sigilo_scanner* s) {
  s->readptr = s->readbuf;
  s->window = 0;
  s->pending = 0;
  s->savedwindow = 0;
  s->xlateactive = 0;
  s->xlateleft = 0;
}

void sigilo_initscanner(sigilo_scanner* s, UInt32 options, ozstream* input, Boolean reinit, XPDocRef document) {
  if (!reinit) {
    s->document = document;
    s->version = kVersion7;
  }
  s->outstate = 2;
  s->followstate = 0;
  s->defmode = 0;
  s->curchar.specialkind = 0;
  s->oneshotnobreak = 0;
  s->stepword = 0;
  s->error = 0;
  if (!reinit) {
    s->auxfinder = nullptr;
    s->declaredencoding = 0;
  }
  s->input = input;
  sigilo_dropbuffered(s);
  s->xlateptr = s->xlateout;
  s->position = 0;
  s->cpposition = 0;
  s->expanding = 0;
  s->expleft = 0;
  if (!reinit) {
    s->macros = nullptr;
    s->macrofree = 0;
    s->macrohead = -1;
    std::memset(s->xlfirst, 0, sizeof s->xlfirst);
    s->xlhead = -1;
    s->xlfree = 0;
    s->xlhigh = 0;
    s->xltable = nullptr;
    s->xlindex = nullptr;
    s->xlwork = nullptr;
  }
  s->tagson = (options & kSigiloTagsOn) ? 1 : 0;
  s->rawcontrols = (options & kSigiloRawControls) ? 1 : 0;
  s->keepboxdefaults = (options & kSigiloKeepBoxDefaults) ? 1 : 0;
  s->lexstate = kSigiloInText;
  if (!reinit) {
    s->attrstack = nullptr;
    s->attrcap = 0;
    s->objstack = nullptr;
    s->objcap = 0;
    s->attrtop = s->objtop = -1;
  }
  // Entries left by unbalanced pushes own tab handles: they go with the entries.
  sigilo_clearstacks(s);
  s->smartquotes = (options & kSigiloSmartQuotes) ? 1 : 0;
  s->prevchar = ' ';
  SInt16 q = xtgetsmartquoteindex();
  if (q < 0 || q > 4) q = 0;
  s->openquote = kQuotePairs[q][0];
  s->closequote = kQuotePairs[q][1];
  s->originactive = s->originsticky = 0;
  if (!reinit) s->bitmapframesfetched = 0;
  s->incataloghidden = 0;
  s->indexopen = 0;
  s->tablelevel = -1;
  s->charcachevalid = s->paracachevalid = 0;
  if (!reinit) {
    s->tabs = s->cachetabs = s->paradef.tabs = s->parascratch.tabs = s->buildtabs = nullptr;
    s->otfeatures = nullptr;
    s->otfeaturecount = 0;
  }
}

void sigilo_clearstacks(sigilo_scanner* s) {
  if (s->attrstack)
    for (SInt32 i = 0; i <= s->attrtop && i < s->attrcap; ++i)
      DisposeH(&reinterpret_cast<sigilo_attrelement*>(*s->attrstack)[i].tabs);
  if (s->objstack)
    for (SInt32 i = 0; i <= s->objtop && i < s->objcap; ++i)
      DisposeH(&reinterpret_cast<sigilo_objelement*>(*s->objstack)[i].paradef.tabs);
  s->attrtop = s->attrbase = -1;
  s->objtop = -1;
}

void sigilo_finalizescanner(sigilo_scanner* s) {
  DisposeTable(s);
  FreeWorkEntry(s);
  DisposeH(&s->macros);
  s->macrohead = -1;
  s->macrofree = 0;
  sigilo_clearstacks(s);
  DisposeH(&s->attrstack);
  DisposeH(&s->objstack);
  s->attrcap = s->objcap = 0;
  DisposeH(&s->tabs);
  DisposeH(&s->cachetabs);
  DisposeH(&s->paradef.tabs);
  DisposeH(&s->parascratch.tabs);
  DisposeH(&s->buildtabs);
  if (s->otfeatures) DisposePtr(s->otfeatures);
  s->otfeatures = nullptr;
  s->otfeaturecount = 0;
  ozstream_finalize(&s->stream);
}

// A first-time initialisation starts from a blank record, so nothing it does not set is
// left to chance.
static void Prepare(sigilo_scanner* s, Boolean reinit) {
  if (!reinit) std::memset(s, 0, sizeof *s);
  ozstream_initialize(&s->stream);
}

void sigilo_initstreamscannerint(sigilo_scanner* s, UInt32 options, ozstream* stream, Boolean reinit,
                                 XPDocRef document) {
  Prepare(s, reinit);
  sigilo_initscanner(s, options, stream, reinit, document);
}

void sigilo_inithandlescannerint(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, Boolean reinit,
                                 XPDocRef document) {
  Prepare(s, reinit);
  ozstream_attach2handle(&s->stream, h);
  sigilo_initscanner(s, options, &s->stream, reinit, document);
  if (offset) ozstream_seek(&s->stream, offset, 0);
}

void sigilo_initxstringscannerint(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count,
                                  Boolean reinit, XPDocRef document) {
  Prepare(s, reinit);
  ozstream_attach2xstring(&s->stream, units, count);
  sigilo_initscanner(s, options, &s->stream, reinit, document);
  if (offset) ozstream_seek(&s->stream, 2 * offset, 0);  // the offset counts units
}

void sigilo_initstringscannerint(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count,
                                 Boolean reinit, XPDocRef document) {
  Prepare(s, reinit);
  ozstream_attach2string(&s->stream, bytes, count);
  sigilo_initscanner(s, options, &s->stream, reinit, document);
  if (offset) ozstream_seek(&s->stream, offset, 0);
}

void sigilo_initfilescannerint(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, Boolean reinit,
                               XPDocRef document) {
  Prepare(s, reinit);
  ozstream_attach2file(&s->stream, refnum, kOzXStreamBinary);
  sigilo_initscanner(s, options, &s->stream, reinit, document);
  if (offset) ozstream_seek(&s->stream, offset, 0);
}

void sigilo_initstreamscanner(sigilo_scanner* s, UInt32 options, ozstream* stream, XPDocRef document) {
  sigilo_initstreamscannerint(s, options, stream, 0, document);
}
void sigilo_reinitstreamscanner(sigilo_scanner* s, UInt32 options, ozstream* stream) {
  sigilo_initstreamscannerint(s, options, stream, 1, -1);
}
void sigilo_inithandlescanner(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, SInt32,
                              XPDocRef document) {
  sigilo_inithandlescannerint(s, options, h, offset, 0, document);
}
void sigilo_reinithandlescanner(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, SInt32) {
  sigilo_inithandlescannerint(s, options, h, offset, 1, -1);
}
void sigilo_initxstringscanner(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count,
                               XPDocRef document) {
  sigilo_initxstringscannerint(s, options, units, offset, count, 0, document);
}
void sigilo_reinitxstringscanner(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count) {
  sigilo_initxstringscannerint(s, options, units, offset, count, 1, -1);
}
void sigilo_initstringscanner(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count,
                              XPDocRef document) {
  sigilo_initstringscannerint(s, options, bytes, offset, count, 0, document);
}
void sigilo_reinitstringscanner(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count) {
  sigilo_initstringscannerint(s, options, bytes, offset, count, 1, -1);
}
void sigilo_initfilescanner(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, SInt32,
                            XPDocRef document) {
  sigilo_initfilescannerint(s, options, refnum, offset, 0, document);
}
void sigilo_reinitfilescanner(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, SInt32) {
  sigilo_initfilescannerint(s, options, refnum, offset, 1, -1);
}

// ---- Reading a unit ----

SInt32 sigilo_fillbuf(sigilo_scanner* s) {
  for (;;) {
    if (s->expanding) {
      if (s->expleft > 0) {
        --s->expleft;
        return *s->expptr++;
      }
      s->expanding = 0;
      s->window = s->savedwindow;
      s->savedwindow = 0;
    }
    if (s->xlateactive) {
      if (s->xlateleft > 0) {
        --s->xlateleft;
        return *s->xlateptr++;
      }
      s->xlateactive = 0;
    }
    if (s->window > 0) {
      --s->window;
      return *s->readptr++;
    }

    // The candidate is checked where it stands when the units after it hold the longest
    // source; otherwise the pending units move to the start and the stream fills the rest,
    // so that a source of up to 4095 units is always seen whole.
    xchar* base = s->readptr;
    SInt32 n = s->pending > 0 ? s->pending : 0;
    if (n == 0 || n < s->xlmaxsrc) {
      SInt32 consumed = SInt32(s->readptr - s->readbuf);
      s->position += consumed;
      s->cpposition += CodePoints(s->readbuf, consumed);
      if (n > 0) std::memmove(s->readbuf, s->readptr, size_t(n) * 2);
      while (n < kSigiloReadFill && s->input) {
        SInt32 c = ozstream_get(s->input);
        if (c < 0) break;
        if (c > 0x10FFFF) c = '?';
        n += xcsputc(s->readbuf + n, c);
      }
      base = s->readbuf;
    }
    s->readptr = base;
    s->window = 0;
    s->pending = 0;
    if (n == 0) return -1;

    // Translation check at the candidate.
    xchar first = base[0];
    if (BeginsSource(s, first)) {
      if (xentry* e = Lookup(s, base, n)) {
        std::memcpy(s->xlateout, xentry_units(e) + e->srclen, size_t(e->dstlen) * 2);
        s->xlateptr = s->xlateout;
        s->xlateleft = e->dstlen;
        s->xlateactive = 1;
        s->readptr = base + e->srclen;
        s->pending = n - e->srclen;
        s->window = -1;
        continue;
      }
    }
    // No match: the window runs up to the next unit that may begin a source.
    SInt32 k = 1;
    while (k < n && !BeginsSource(s, base[k])) ++k;
    s->window = k - 1;
    s->pending = n - k;
    s->readptr = base + 1;
    return first;
  }
}

void sigilo_ungetc(sigilo_scanner* s) {
  if (s->expanding) {
    if (s->expptr > s->expansion) {
      --s->expptr;
      ++s->expleft;
    }
  } else if (s->xlateactive) {
    if (s->xlateptr > s->xlateout) {
      --s->xlateptr;
      ++s->xlateleft;
    }
  } else if (s->readptr > s->readbuf) {
    --s->readptr;
    ++s->window;
  }
}

// ---- Translation table ----

SInt16 sigilo_initxlationtable(sigilo_scanner* s) {
  delete s->xlindex;
  s->xlindex = nullptr;
  std::memset(s->xlfirst, 0, sizeof s->xlfirst);
  s->xlhigh = 0;
  s->xlmaxsrc = 0;
  s->xlhead = -1;
  s->xlfree = 0;
  s->xltable = NewHandle(kSigiloXlateTableStart);
  if (!s->xltable) return 0;
  s->xlfree = kSigiloXlateTableStart;
  return 1;
}

SInt16 sigilo_xlationenter(sigilo_scanner* s, const xentry* entry) {
  if (entry->srclen <= 0) return 1;
  if (!s->xltable || entry->dstlen < 0 || entry->srclen > kSigiloXlateSourceMax ||
      entry->dstlen > kSigiloXlateTargetMax)
    return 0;
  SInt32 size = EntrySize(entry->srclen, entry->dstlen);
  if (s->xlfree < size) {
    // Doubling, worked out first so that one resize either gives all the room or nothing.
    SInt32 cur = GetHandleSize(s->xltable), grown = cur > 0 ? cur : kSigiloXlateTableStart, free = s->xlfree;
    if (cur <= 0) free += grown;
    while (free < size) {
      if (grown > 0x3FFFFFFF) return 0;
      free += grown;
      grown *= 2;
    }
    SetHandleSize(s->xltable, grown);
    if (MemError() != noErr) return 0;
    s->xlfree = free;
  }
  SInt32 off = GetHandleSize(s->xltable) - s->xlfree;
  xentry* e = EntryAt(s, off);
  std::memcpy(e, entry, 12 + 2 * size_t(entry->srclen + entry->dstlen));
  if (!IndexEntry(s, off)) return 0;  // not linked yet: the table is as it was
  // Before the first entry with a shorter source: the longest match is found first and
  // among equal lengths the one entered first. That is after the last entry of the shortest
  // length not below this one.
  std::map<SInt32, SInt32>& last = s->xlindex->lastoflength;
  SInt32 prev = -1;
  for (auto t = last.lower_bound(entry->srclen); prev < 0 && t != last.end(); ++t) prev = t->second;
  e->next = prev < 0 ? s->xlhead : EntryAt(s, prev)->next;
  if (prev < 0)
    s->xlhead = off;
  else
    EntryAt(s, prev)->next = off;
  last[entry->srclen] = off;
  s->xlfree -= size;
  if (entry->srclen > s->xlmaxsrc) s->xlmaxsrc = entry->srclen;
  xchar u = xentry_units(e)[0];
  if (u <= 255)
    s->xlfirst[u] = 1;
  else
    ++s->xlhigh;
  return 1;
}

SInt16 sigilo_usexlationtable(sigilo_scanner* s, SInt32 flags) {
  static const UInt8 kEmpty[1] = {0};
  if (!sigilo_scanstring(s, kEmpty)) return 0;
  xchar name[kSigiloTokenSize];
  xcscpy(name, kSigiloTokenSize, s->token);

  DisposeTable(s);
  if (!sigilo_initxlationtable(s) || !EnsureWorkEntry(s)) {
    s->error = 15;
    return 0;
  }

  SInt16 ref = 0;
  OSErr err = fnfErr;
  bool open = false;
  if (s->auxfinder) {
    FSSpec spec;
    if (s->auxfinder(&spec, name, s) == noErr) open = (err = FSpOpenDF(&spec, fsRdPerm, &ref)) == noErr;
  }
  if (!open) {
    static const UInt8 kFolder[] = "\006Sigilo";
    Str255 file;
    err = TableFileName(name, file) ? ozlib_openprefdata(&ref, 1, kFolder, file, nullptr) : OSErr(bdNamErr);
    open = err == noErr;
  }
  if (!open) {
    FreeWorkEntry(s);
    if (!(flags & kSigiloXlateQuiet)) {
      xtdisplayerror(err);
      s->error = 16;
      return 0;
    }
    return 1;
  }

  ozstream in;
  ozstream_initialize(&in);
  ozstream_attach2file(&in, ref, kOzXStreamBinary);
  bool escapes = flags & kSigiloXlateEscapes;
  SInt32 line = 1, comment = -1;
  xentry* w = s->xlwork;
  for (bool more = true; more && !s->error;) {
    LineState state = LineState::source;
    bool afterBackslash = false;
    w->srclen = w->dstlen = 0;
    SInt32 c;
    for (;;) {
      c = ozstream_get(&in);
      if (c < 0 || c == kCR) break;
      bool backslash = afterBackslash;
      afterBackslash = c == '\\' && !backslash;
      if (line == 1 && comment < 0 && w->srclen == 0 && state == LineState::source) {
        comment = c;  // the header's first character
      } else if (c == comment && !backslash) {
        state = LineState::comment;
      }
      switch (state) {
        case LineState::source:
          if (c == kTab) {
            state = LineState::gap;
          } else if (escapes && c == '\\') {
            state = LineState::escape;
          } else if (!AppendUnits(WorkSource(s), &w->srclen, kSigiloXlateSourceMax, c)) {
            s->error = 17;
          }
          break;
        case LineState::escape:
          if (SInt32 e = SourceEscape(c); e && !AppendUnits(WorkSource(s), &w->srclen, kSigiloXlateSourceMax, e))
            s->error = 17;
          state = LineState::source;
          afterBackslash = false;
          break;
        case LineState::gap:
          if (c == kTab) break;
          state = LineState::target;
          [[fallthrough]];
        case LineState::target:
          if (c == kTab)
            state = LineState::tail;
          else if (!AppendUnits(WorkTarget(s), &w->dstlen, kSigiloXlateTargetMax, c))
            s->error = 18;
          break;
        case LineState::tail:
          if (c != kTab) state = LineState::comment;
          break;
        case LineState::comment:
          break;
      }
      if (s->error) break;
    }
    if (c < 0) {
      more = false;
      // A damaged file is not taken for a shorter one.
      if (in.error != noErr && in.error != eofErr && !s->error && !(flags & kSigiloXlateQuiet)) {
        xtdisplayerror(in.error);
        s->error = 16;
      }
    }
    if (s->error) break;
    xchar* src = WorkSource(s);
    if (line == 1) {
      if (w->srclen > 2 && src[1] == 'e' && src[2] >= '0' && src[2] <= '9' && in.encoding <= kOzEncMacRoman) {
        static const SInt32 kByDigit[10] = {kOzEncMacRoman, kOzEncWinLatin, 0, 0, 0, 0, 0, 0, kOzEncUTF16LE, kOzEncUTF8};
        ozstream_setencoding(&in, kByDigit[src[2] - '0'], 0);
      }
    } else if (w->srclen > 0 && src[0] != comment) {
      if (!EnterWork(s)) s->error = 15;
    }
    ++line;
  }
  FreeWorkEntry(s);
  ozstream_finalize(&in);
  FSClose(ref);
  RecheckWindow(s);
  return s->error == 0;
}

void sigilo_usexlation(sigilo_scanner* s, SInt32 position, SInt32, void*, SInt32 tagflags) {
  if (position == kSigiloListBegin) {
    if ((!s->xltable && !sigilo_initxlationtable(s)) || !EnsureWorkEntry(s)) s->error = 15;
    return;
  }
  if (s->error || !s->xlwork) return;
  xentry* w = s->xlwork;
  switch (position) {
    case kSigiloListBare:
    case kSigiloListClosed:
      s->error = 1;
      return;
    case kSigiloListEnd:
      if (!EnterWork(s))
        s->error = 15;
      else
        RecheckWindow(s);
      return;
    case 0:
      for (SInt32 i = 0; s->token[i]; ++i) {
        SInt32 c = s->token[i];
        if (tagflags && c == '\\') {
          c = s->token[i + 1] ? SourceEscape(s->token[++i]) : 0;
          if (!c) continue;
        }
        if (!AppendUnits(WorkSource(s), &w->srclen, kSigiloXlateSourceMax, c)) {
          s->error = 17;
          return;
        }
      }
      return;
    default:
      for (SInt32 i = 0; s->token[i]; ++i)
        if (!AppendUnits(WorkTarget(s), &w->dstlen, kSigiloXlateTargetMax, s->token[i])) {
          s->error = 18;
          return;
        }
      return;
  }
}

void sigilo_debug(sigilo_scanner* s, SInt32 position, SInt32 subindex, void*, SInt32) {
  if (s->error) return;
  if (position == kSigiloListClosed) {
    s->error = 1;
  } else if (position == 0 && subindex < 0) {
    SInt16 on = s->tagson;
    if (sigilo_token2int(s, &on, 0, kSigiloStrict, 0, 1)) s->tagson = on;
  }
}

// ---- Backslash escapes ----

SInt32 sigilo_getescapedchar(sigilo_scanner* s) {
  SInt32 c = sigilo_getc(s);
  if (c < 0) return 0;
  if (c < 32) {
    sigilo_ungetc(s);
    return 0;
  }
  return c == '#' ? sigilo_getescapedcharnumeric(s) : c;
}

SInt32 sigilo_getescapedcharnumeric(sigilo_scanner* s) {
  SInt32 c = sigilo_getc(s);
  if (c == 'U') {
    c = sigilo_getc(s);
    if (c == '+') c = sigilo_getc(s);
    SInt32 v = 0, digits = 0;
    for (; digits < 6; ++digits) {
      SInt32 d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) break;
      v = v * 16 + d;
      if (digits < 5) c = sigilo_getc(s);
    }
    if (digits < 6 && c >= 0) sigilo_ungetc(s);
    // A surrogate alone is no character: the text it made could not be written out.
    return OzUniIsScalar(UInt32(v)) ? v : '?';
  }
  SInt32 v = 0, digits = 0;
  for (; digits < 3 && c >= '0' && c <= '9'; ++digits) {
    v = v * 10 + (c - '0');
    if (digits < 2) c = sigilo_getc(s);
  }
  if (digits < 3 && c >= 0) sigilo_ungetc(s);
  if (v < 128) return v;
  if (v > 255) return '?';
  UInt8 byte = UInt8(v);
  xchar u = 0;
  SInt32 cap = 1;
  SInt16 ok = ozlib_cvtu2xchars(&byte, 1, s->declaredencoding == 1 ? kOzEncWinLatin : kOzEncMacRoman, &u, &cap);
  return ok && cap == 1 && u ? u : v;
}
