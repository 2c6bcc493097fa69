// The session log's XTension forms and host calls: UTF-16 texts from the XTension's string
// lists, the log file as an FSSpec written through ozstream (UTF-8 with a byte-order mark),
// QuarkXPress page names, the summary dialog as a window action and the log opened as a
// new document.
#include <cstring>

#include "engine/ozlog.h"
#include "engine/tbx_binding.h"
#include "mac/MacErrors.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPDialogs.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPErrorDisplay.h"
#include "xpress/XPErrors.h"
#include "xpress/XPText.h"
#include "xtension/ozcvt.h"
#include "xtension/ozdoc.h"
#include "xtension/ozlib.h"

namespace {

constexpr OSType kTextFileType = OzFourCC("TEXT");
constexpr SInt16 kDialogTail = 27;  // own list: added after the summary in the dialog
constexpr SInt32 kShownCharacters = 255;

// The name comes from the string list. One holding '|' is first handed to ozlog_selectmsgform, so
// callers get a plain name for a title.
void BaseName(xchar* out, int32_t size) {
  GetIndXString(out, size, ozlog_logstrresid, ozlog_logbasenameidx);
  if (xcschr(out, '|')) ozlog_selectmsgform(out);
}

// At most 255 characters: a longer text keeps 254 and ends with an ellipsis.
void Shown(xchar* text) {
  // Counts characters, not units, so a surrogate pair is one and is never split.
  int32_t chars = 0, i = 0;
  for (; text[i]; ++chars) {
    if (chars == kShownCharacters - 1) {
      int32_t rest = 0;
      for (int32_t j = i; text[j]; j += OzUniIsHighSurrogate(text[j]) && text[j + 1] ? 2 : 1) ++rest;
      // With 255 characters, one remains at this point and the text stays whole. With 256, two
      // remain, so 254 are kept and the ellipsis makes 255. At least two units are left here, so
      // the ellipsis and terminator fit in place.
      if (rest > 1) {
        text[i] = 0x2026;
        text[i + 1] = 0;
      }
      return;
    }
    i += OzUniIsHighSurrogate(text[i]) && text[i + 1] ? 2 : 1;
  }
}

// When no host string can be made, the control keeps the text it had. The string made here is
// destroyed here once the control has been set.
void SetItem(XPDialogRef dialog, SInt16 item, const xchar* text) {
  QXStringRef s = nullptr;
  if (xcsget_qxstring(text, &s) != 0 || !s) return;
  xtsetcontroltext(xtgetcontrol(dialog, item), s);
  QXStringDestroy(s);
}

}  // namespace

// ---- Texts ----

void ozlog_textfrommac(ozlog_char* out, int32_t size, const UInt8* bytes, int32_t count) {
  // The text is built by appending, so it must start out empty; a count of zero or less leaves it
  // so.
  out[0] = 0;
  if (count > 0) xcscat_strn(out, size, bytes, count);
}

// The size counts units including the terminator and must be at least 1. A negative count gives an
// empty text.
void ozlog_textfromunits(ozlog_char* out, int32_t size, const UniChar* units, int32_t count) {
  int32_t n = count < 0 ? 0 : count;
  if (n > size - 1) {
    // With size 4 and the units A, B and a surrogate pair, n becomes 3, then 2, since units[2] is
    // the first half of the pair.
    n = size - 1;
    if (n > 0 && OzUniIsHighSurrogate(units[n - 1])) --n;  // never half a pair
  }
  std::memmove(out, units, size_t(n) * sizeof(xchar));
  out[n] = 0;
}

void ozlog_getstring(ozlog_char* out, int32_t size, SInt16 list, SInt16 index) {
  GetIndXString(out, size, list, index);
}

SInt16 ozlog_registerfailure(const ozlog_char* text) {
  Str255 bytes;
  strcpy_xcs(bytes, 256, text);
  return allocerror(bytes);
}

// ---- The log file ----

OSErr ozlog_filecreate(ozlog_state* state, const ozlog_char* basename, OSType creator, ozlog_char* name) {
  Str255 base;
  strcpy_xcs(base, 256, basename);
  FSSpec spec{};
  OSErr err = ozlib_maketempfss(&spec, base, false, creator, kTextFileType);
  if (err != noErr) return err;
  // The state changes only once the file has been made, so after a failure it still describes what
  // it did before. The name handed back is the one in the file's record, which need not equal the
  // base name asked for.
  state->logfile = spec;
  state->fileexists = 1;
  ozlog_filename(state, name);
  return noErr;
}

OSErr ozlog_fileopen(ozlog_state* state, SInt16 append) {
  ozstream_initialize(&state->stream);
  OSErr err = ozstream_fileopen(&state->stream, &state->logfile,
                                SInt16(kOzXOpenWrite | kOzXOpenBinary | (append ? kOzXOpenAppend : 0)), 0);
  if (err != noErr) {
    // With the kind reset, flushing and closing do nothing and ozlog_filestream gives null, so a
    // failed opening needs no clean-up by the caller.
    state->stream.kind = kOzXStreamNone;
    return err;
  }
  ozstream_setencoding(&state->stream, kOzEncUTF8, false);
  // A log reopened for appending is past position 0 and gets no second mark in the middle of its
  // text.
  if (ozstream_tell(&state->stream) == 0) ozstream_putBOM(&state->stream);  // a new file
  return noErr;
}

// This is the flag that ozlog_filecreate sets and ozlog_filedelete clears; the disk is not asked.
Boolean ozlog_fileexists(const ozlog_state* state) { return state->fileexists != 0; }

void ozlog_filename(const ozlog_state* state, ozlog_char* name) {
  xcscpy_str(name, kOzLogParamSize, state->logfile.name);
}

void* ozlog_filestream(ozlog_state* state) {
  // The pointer leads into the state itself, so it must not be used after the state is gone or the
  // log is closed.
  return state->stream.kind != kOzXStreamNone ? &state->stream : nullptr;
}

void ozlog_fileputunit(void* stream, ozlog_char unit) { ozstream_put(static_cast<ozstream*>(stream), unit); }

void ozlog_fileflush(ozlog_state* state) {
  if (state->stream.kind != kOzXStreamNone) ozstream_flush(&state->stream);
}

void ozlog_fileclose(ozlog_state* state) {
  // Closing twice is harmless, which lets ozlog_filedelete call this without knowing whether the
  // log is open.
  if (state->stream.kind == kOzXStreamNone) return;
  ozstream_fileclose(&state->stream);
  state->stream.kind = kOzXStreamNone;
}

void ozlog_filedelete(ozlog_state* state) {
  ozlog_fileclose(state);
  if (state->fileexists) FSpDelete(&state->logfile);
  state->fileexists = 0;
}

// ---- Pages and the front document ----

bool tbxb_pagename(ozlog_item item, int32_t textpos, xchar* name) {
  // The name is empty whenever the result is false, whichever step gave up.
  name[0] = 0;
  const boxid box = item.box;
  SInt16 page = 0;
  if (textpos < 0) {
    // A negative position means the item as a whole, so the box's own page counts. Otherwise it is
    // the page on which that character lies, which may differ.
    page = xtgetboxpage(box);
  } else {
    pagepos pos{};
    boxid found = kXPNoBox;
    if (ozlib_offset2pnd(&pos, box, textpos, &found) != noErr) return false;
    page = pos.page;
  }
  if (page <= 0 || page == kXPPasteboardPage || page == kXPNoPage) return false;
  QXStringRef s = nullptr;
  if (xtgetpagedisplayname(xtgetboxdoc(box), page, &s) != noErr) return false;
  xcscpy_qxstring(name, kOzLogParamSize, s);
  QXStringDestroy(s);
  return name[0] != 0;
}

bool tbxb_frontdocname(xchar* name) {
  name[0] = 0;
  XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return false;
  // The name is that of the current layout, not of the document's file.
  ozlib_getlayoutname(name, kOzLogParamSize, xtgetcurlayout(doc));
  return true;
}

// ---- The summary dialog and the log document ----

SInt32 ozlog_reportwap(void* record) {
  auto rec = static_cast<xtwaprocrec*>(record);
  // The state is the parameter that ozlog_promptforlogview gave to xtdomodal.
  auto state = static_cast<ozlog_state*>(rec->parameter);
  switch (rec->message) {
    case kXPWAWhichDialog:
      rec->dialogid = ozlog_logdlgid;
      break;
    case kXPWAInitialise: {
      ozlog_doviewlog = 0;
      // Twice the usual size, because the summary and the tail from the string list are joined in
      // it before being shortened.
      xchar text[kOzLogTextSize * 2];
      BaseName(text, kOzLogTextSize);
      if (QXStringRef title = nullptr; xcsget_qxstring(text, &title) == 0 && title) {
        xtsetdialogtitle(rec->dialog, title);
        QXStringDestroy(title);
      }
      // The title needs no state and is already set; the remaining items are filled from the
      // state.
      if (!state) break;
      xcscpy(text, kOzLogTextSize, state->worstmessage);
      Shown(text);
      SetItem(rec->dialog, 4, text);
      xchar tail[kOzLogTextSize];
      GetIndXString(tail, kOzLogTextSize, ozlog_loglogstrresid, kDialogTail);
      xcscpy(text, kOzLogTextSize * 2, state->summary);
      xcscat(text, kOzLogTextSize * 2, tail);
      Shown(text);
      SetItem(rec->dialog, 5, text);
      // Without a log file there is nothing to view, so the button is disabled.
      xtsetcontrolenabled(xtgetcontrol(rec->dialog, 2), state->fileexists != 0);
      break;
    }
    case kXPWAItemHit:
      if (rec->item == 2) {
        // The choice outlives the dialog in this global, which ozlog_promptforlogview reads after
        // xtdomodal returns.
        ozlog_doviewlog = 1;
        xtclosedialog(rec->dialog, 2);
      }
      break;
    default:
      break;
  }
  return 0;
}

void ozlog_promptforlogview(ozlog_state* state) {
  ozlog_doviewlog = 0;
  SInt16 answer = 0;
  // An unanswered dialog is the host's error (it names the dialog); the log is not viewed.
  if (xtdomodal(ozlog_reportcbcode, state, &answer) != noErr) ozlog_doviewlog = 0;
  // The log is opened only after the modal dialog has ended, and the flag decides it, not the
  // answer.
  if (ozlog_doviewlog) ozlog_viewlogasdoc(state);
}

void ozlog_viewlogasdoc(ozlog_state* state) {
  if (!state->fileexists) return;
  OzXPDocSetup setup;
  // Measures carry 16 fraction bits. A page of 792 by 612 with margins of 36 leaves 720 by 540 for
  // the text.
  setup.width = 792 << 16;
  setup.height = 612 << 16;
  setup.margintop = setup.marginleft = setup.marginbottom = setup.marginright = 36 << 16;
  setup.columns = 1;
  setup.gutter = 12 << 16;
  // The import below needs the automatic text box that this asks for; if none is found, the new
  // document stays open and empty.
  setup.autotext = true;
  xchar base[kOzLogParamSize];
  BaseName(base, kOzLogParamSize);
  QXStringRef title = nullptr;
  xcsget_qxstring(base, &title);
  XPDocRef doc = kXPNoDoc;
  OSErr err = xtnewdocument(&setup, title, &doc);
  QXStringDestroy(title);
  if (err != noErr) {
    xtdisplayerror(err);
    return;
  }
  boxid box = kXPNoBox;
  if (!ozlib_findautotextflow(&box)) return;
  err = xtimporttext(box, &state->logfile);
  if (err != noErr) xtdisplayerror(err);
  // Done even after a failed import. The selection is set to the start so that the log is shown
  // from its top.
  xtsetcurbox(box);
  xtsetselection(0, 0);
  ozlib_showselection();
}
