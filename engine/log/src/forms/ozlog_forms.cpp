// The session log's InDesign forms: Str255 texts in the system encoding, the log file a
// temporary file written with the C library, the summary dialog and the log document
// through the program's host calls (engine/tbx_binding.h).
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbx_binding.h"
#include "mac/MacErrors.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

constexpr OSType kTextFileType = OzFourCC("TEXT");
constexpr SInt16 kDialogTail = 27;  // own list: added after the summary in the dialog

FILE* FileOf(const ozlog_state* s) { return static_cast<FILE*>(s->stream); }

void NameOf(OzTemporaryFile* file, ozlog_char* name) {
  tstring text;
  file->GetFileName(text);
  if (!text.empty()) text.copy_sysstr(name, text.length() > 255 ? 255 : text.length(), 0);
}

}  // namespace

void ozlog_textfrommac(ozlog_char* out, int32_t size, const UInt8* bytes, int32_t count) {
  int32_t n = count < 0 ? 0 : count;
  if (n > size - 1) n = size - 1;
  if (n > 255) n = 255;
  std::memmove(out + 1, bytes, static_cast<size_t>(n));
  out[0] = static_cast<UInt8>(n);
}

void ozlog_textfromunits(ozlog_char* out, int32_t size, const UniChar* units, int32_t count) {
  std::vector<UniChar> text(units, units + (count < 0 ? 0 : count));
  text.push_back(0);
  ucstoss(out, text.data(), size > 256 ? 256 : size);
}

void ozlog_getstring(ozlog_char* out, int32_t size, SInt16 list, SInt16 index) {
  ConstStr255Param s = getstring(list, index);
  ozlog_textfrommac(out, size, s + 1, s[0]);
}

SInt16 ozlog_registerfailure(const ozlog_char*) { return 1; }  // the host keeps no error texts

OSErr ozlog_filecreate(ozlog_state* state, const ozlog_char* basename, OSType creator, ozlog_char* name) {
  auto file = new (std::nothrow) OzTemporaryFile(basename, creator, kTextFileType, false);
  if (!file) return memFullErr;
  if (OSErr err = file->GetStatus(); err != noErr) {
    NameOf(file, name);
    delete file;
    return err;
  }
  state->logfile = file;
  return noErr;
}

OSErr ozlog_fileopen(ozlog_state* state, SInt16) {
  // A session that does not append has just made its file, so appending writes from its
  // start all the same; truncating the empty file instead would make the file system
  // write it out at its closing (ext4 does), a disk write for every session.
  state->stream = state->logfile->fopen("a");
  return state->stream ? OSErr(noErr) : OSErr(fnfErr);
}

Boolean ozlog_fileexists(const ozlog_state* state) { return state->logfile != nullptr; }

void ozlog_filename(const ozlog_state* state, ozlog_char* name) {
  if (state->logfile) NameOf(state->logfile, name);
}

void* ozlog_filestream(ozlog_state* state) { return state->stream; }

void ozlog_fileputunit(void* stream, ozlog_char unit) { std::fputc(unit, static_cast<FILE*>(stream)); }

void ozlog_fileflush(ozlog_state* state) {
  if (FILE* f = FileOf(state)) std::fflush(f);
}

void ozlog_fileclose(ozlog_state* state) {
  if (FILE* f = FileOf(state)) std::fclose(f);
  state->stream = nullptr;
}

void ozlog_filedelete(ozlog_state* state) {
  ozlog_fileclose(state);
  delete state->logfile;  // deletes the temporary file
  state->logfile = nullptr;
}

void ozlog_promptforlogview(ozlog_state* state) {
  tbxb_logdialog dialog{};
  dialog.dialogid = ozlog_logdlgid;
  ozlog_getstring(dialog.title, 256, ozlog_logstrresid, ozlog_logbasenameidx);
  if (pstrchr(dialog.title, '|')) ozlog_selectmsgform(dialog.title);
  STRCPY(dialog.worst, state->worstmessage);
  if (state->summary[0]) {
    STRCPY(dialog.summary, state->summary);
    strcatn_(dialog.summary, getstring(ozlog_loglogstrresid, kDialogTail), 256);
  }
  dialog.canview = state->logfile != nullptr;
  ozlog_doviewlog = tbxb_runlogdialog(dialog) == 2 ? 1 : 0;
  if (ozlog_doviewlog) ozlog_viewlogasdoc(state);
}

void ozlog_viewlogasdoc(ozlog_state* state) {
  if (!state->logfile) return;
  Str255 base;
  ozlog_getstring(base, 256, ozlog_logstrresid, ozlog_logbasenameidx);
  if (pstrchr(base, '|')) ozlog_selectmsgform(base);
  tbxb_viewlogasdoc(*state->logfile, base);
}
