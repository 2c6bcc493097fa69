// The session log's forms in the XTension: texts are zero-terminated UTF-16, a box names
// the page, and the log file is a temporary file given by its FSSpec, written as UTF-8
// with a byte-order mark through the encoded text stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xtension/ozstream.h"
#include "xtension/xcs.h"

typedef xchar ozlog_char;
constexpr int32_t kOzLogTextSize = 512;   // units with the terminator
constexpr int32_t kOzLogParamSize = 256;
constexpr ozlog_char kOzLogBullet = 0x2022;

// The box a message concerns; none (the engine passes nullptr) for no page.
struct ozlog_box {
  boxid box;
  constexpr ozlog_box(std::nullptr_t = nullptr) : box(kXPNoBox) {}
  constexpr ozlog_box(boxid b) : box(b) {}
  explicit operator bool() const { return box != kXPNoBox; }
};
typedef ozlog_box ozlog_item;
// The format letter x: a zero-terminated UTF-16 string.
constexpr bool kOzLogTakesLetterX = true;

#define OZLOG_FILE_FIELDS                                  \
  SInt16 fileexists; /* 1 while the temporary file exists */ \
  FSSpec logfile;    /* the temporary file */                \
  ozstream stream;   /* open while the session writes */

inline int32_t ozlog_textlen(const ozlog_char* t) { return xcslen(t); }
inline ozlog_char* ozlog_textunits(ozlog_char* t) { return t; }
inline const ozlog_char* ozlog_textunits(const ozlog_char* t) { return t; }
inline void ozlog_settextlen(ozlog_char* t, int32_t n) { t[n] = 0; }
