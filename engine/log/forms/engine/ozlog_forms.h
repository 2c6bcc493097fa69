// The session log's forms in the InDesign build and in programs without a host: texts are
// length-prefixed strings of the system encoding (Str255), a page item names the page, and
// the log file is a temporary file written through the C library.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class OzPageItem;
class OzTemporaryFile;

typedef UInt8 ozlog_char;
constexpr int32_t kOzLogTextSize = 256;   // a length byte and 255 bytes
constexpr int32_t kOzLogParamSize = 256;
constexpr ozlog_char kOzLogBullet = 0xA5;  // a bullet in Mac Roman
typedef const OzPageItem* ozlog_item;
// The format letter x (a UTF-16 string) is the XTension's; here it skips its argument.
constexpr bool kOzLogTakesLetterX = false;

#define OZLOG_FILE_FIELDS                                                           \
  OzTemporaryFile* logfile; /* owned; deleted (with its file) at the session's end */ \
  void* stream;             /* the open C FILE*, or null */

inline int32_t ozlog_textlen(const ozlog_char* t) { return t[0]; }
inline ozlog_char* ozlog_textunits(ozlog_char* t) { return t + 1; }
inline const ozlog_char* ozlog_textunits(const ozlog_char* t) { return t + 1; }
inline void ozlog_settextlen(ozlog_char* t, int32_t n) { t[0] = static_cast<ozlog_char>(n); }
