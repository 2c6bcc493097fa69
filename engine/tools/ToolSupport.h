// What the engine's command-line tools share: strings between the command line (UTF-8) and
// the engine's forms, and the end of a session with the log's summary printed.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "oz/tstring.h"

namespace tbxtool {

// A length-prefixed byte string of at most 255 bytes.
inline void PStr(const std::string& s, Str255 out) {
  size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

inline std::string Utf8(const tstring& t) { return OzUTF16ToUTF8(t.data(), int32_t(t.length())); }

inline tstring FromUtf8(const std::string& s) {
  std::u16string u = OzUTF8ToUTF16(s);
  return tstring(reinterpret_cast<const UniChar*>(u.data()), tstring::size_type(u.size()));
}

// A value typed in UTF-8, strictly: false for bytes that are no UTF-8, which would be
// stored as U+FFFD.
inline bool ValueOfUtf8(const std::string& s, tstring* out) {
  out->clear();
  const UInt8* p = reinterpret_cast<const UInt8*>(s.data());
  for (size_t i = 0; i < s.size();) {
    int32_t w = 1;
    const int32_t c = OzUTF8Decode(p + i, int64_t(s.size() - i), &w);
    if (c < 0) return false;
    out->append(static_cast<UTF32TextChar>(c));
    i += size_t(w);
  }
  return true;
}

// The message of a value refused by ValueOfUtf8.
inline void SayNotUtf8(const char* tool, const std::string& value) {
  std::fprintf(stderr, "%s: the value is not UTF-8 (", tool);
  for (unsigned char c : value) {
    if (c >= 0x20 && c < 0x80)
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fprintf(stderr, "): nothing was written\n");
}

// System (Mac Roman) bytes, as the engine's keys, field names and log texts hold them, in UTF-8.
inline std::string Utf8OfSys(const UInt8* bytes, size_t n) {
  tstring t;
  t.assign(bytes, tstring::size_type(n));
  return Utf8(t);
}

// A key or field name typed in UTF-8 as the engine holds it: a system string of at most 255
// bytes. False when it cannot be held so, with a character the system encoding lacks or more
// than 255 bytes: the engine would look up, or store, another text.
inline bool SysStr(const std::string& utf8, Str255 out) {
  tstring t = FromUtf8(utf8);
  t.copy_sysstr(out, t.length(), 0);
  return Utf8OfSys(out + 1, out[0]) == utf8;
}

// A file name typed in UTF-8 as the terminated UTF-16 name the engine opens files by.
inline std::vector<UniChar> FileName(const std::string& utf8) {
  std::u16string u = OzUTF8ToUTF16(utf8);
  std::vector<UniChar> name(u.begin(), u.end());
  name.push_back(0);
  return name;
}

// Why a field could not be written or read: "result N: what", then the data source's own
// error number and text when it gave them.
inline std::string SetResult(SInt16 r, int32_t error, ConstStr255Param text) {
  const char* why = "";
  switch (r) {
    case kTbxioSetNotWritable: why = "the data source was not opened for writing"; break;
    case kTbxioSetNoField: why = "the descriptor has no field of that name"; break;
    case kTbxioSetNoSeparator: case kTbxioSetNeedsSubField: why = "the field's sub-fields do not fit the value"; break;
    case kTbxioSetNoColumn: why = "the field has no column in the data"; break;
    case kTbxioSetReadOnly: why = "the field is read-only"; break;
    case kTbxioSetNoRecord: why = "no record has the key (--create makes one)"; break;
    case kTbxioSetLookupTooLong: why = "the looked-up key is longer than 255 bytes"; break;
    case kTbxioSetIndexError: why = "the index could not be written"; break;
    case kTbxioSetReadError: why = "the data could not be read"; break;
    case kTbxioSetNoMemory: why = "out of memory"; break;
    default: why = "the data source refused it"; break;
  }
  std::string out = "result " + std::to_string(r) + ": " + why;
  if (error != 0 || (text && text[0])) {
    out += " (" + std::to_string(error);
    if (text && text[0]) out += ": " + Utf8OfSys(text + 1, text[0]);
    out += ")";
  }
  return out;
}

// Closes the source and the descriptor, ends the log session printing its summary and closes
// the engine's texts; returns `status`, or 1 when closing the source failed (a snapshot is
// written back as it closes, and a failure then is logged as fatal).
inline int Finish(tbxio_state** state, tbxdd_tuple** tuple, ozlog_state* log, SInt16 texts, int status) {
  const int32_t fatal = log->counters[kOzLogLevel5];
  tbxio_deletestate(state, *tuple, log);
  if (log->counters[kOzLogLevel5] != fatal) status = 1;
  tbxdd_deletetuple(tuple);
  Handle summary = nullptr;
  ozlog_endsession(log, 1, &summary);
  if (summary) {
    std::printf("log: %s\n", Utf8OfSys(reinterpret_cast<const UInt8*>(*summary), size_t(GetHandleSize(summary))).c_str());
    DisposeHandle(summary);
  }
  if (texts != -1) CloseResFile(texts);
  return status;
}

}  // namespace tbxtool
