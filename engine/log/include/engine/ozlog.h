// Session log: one record per session kind (interactive, batch), a temporary text file of
// one line per message, counters per level and the worst message, and at the end either
// the summary dialog or, for callers that must stay silent, the summary as text.
//
// Texts come from three string lists fixed once by ozlog_initialize: the log's own texts
// (labels, summary pieces), the caller's message list ("short|long" entries; the log uses
// the long form) and the summary dialog. Message parameters ^1..^9 are filled from a format
// of letters, one per argument: d an int32_t, s a length-prefixed string, t a pointer to a
// tstring, u a zero-terminated UTF-16 string; another letter skips its (pointer-sized)
// argument.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class OzPageItem;
class OzTemporaryFile;

typedef int32_t ozlog_level;  // 0 (least) to 5 (most severe)
enum : ozlog_level {
  kOzLogLevel0 = 0,
  kOzLogLevel1 = 1,
  kOzLogLevel2 = 2,
  kOzLogLevel3 = 3,
  kOzLogLevel4 = 4,
  kOzLogLevel5 = 5,
  kOzLogLevelCount = 6
};

constexpr OSType kOzLogMark = OzFourCC("OzLg");

// Owned by the caller; cleared by the first ozlog_startsession.
struct ozlog_state {
  OSType mark;                        // kOzLogMark once initialised
  int32_t titleindex;                 // caller's list: this session's title
  int32_t depth;                      // bullets before each line; 1 from the start
  ozlog_level minlevel;               // messages below it are ignored
  int32_t counters[kOzLogLevelCount]; // messages logged per level
  ozlog_level worstlevel;             // highest level logged so far
  Str255 worstmessage;                // first line of the worst level, without indentation
  Str255 summary;                     // built at the end of the session
  OzTemporaryFile* logfile;           // owned; deleted (with its file) at the session's end
  void* stream;                       // the open C FILE*, or null
  OSErr fileerror;                    // error of making or opening the log file
  Str255 params[9];                   // values of ^1 .. ^9
  Str255 line;                        // work buffer
  Str255 message;                     // work buffer
};

// Module settings.
extern SInt16 ozlog_loglogstrresid;  // the log's own string list
extern SInt16 ozlog_logdlgid;        // summary dialog resource
extern SInt16 ozlog_logstrresid;     // the caller's message list
extern SInt16 ozlog_logbasenameidx;  // caller's list: log base name, dialog title, document name

SInt16 ozlog_initialize(SInt16 loglogstrresid, SInt16 logdlgid, SInt16 logstrresid, SInt16 basenameidx);

// Starts a session. With append set on an initialised record only the counters restart
// and the session goes on writing to the record's file. A null state does nothing.
void ozlog_startsession(ozlog_state* state, SInt16 titleindex, SInt16 append, ozlog_level minlevel,
                        OSType filecreator);

// Logs message `msgindex` of the caller's list. `item` (or null) names the page, or, with
// textpos >= 0, the page of that position of its story; textpos2 is not used (pass -1).
void ozlog_log(ozlog_state* state, ozlog_level level, const OzPageItem* item, int32_t textpos,
               int32_t textpos2, SInt16 msgindex, const char* format, ...);

// Ends the session. Quiet with a handle pointer: *summaryh receives the worst message and
// the summary as bytes (no length byte, no terminator), or null when nothing was worth it.
// Not quiet: the summary dialog is shown when something of level 1 or more was logged.
void ozlog_endsession(ozlog_state* state, SInt16 quiet, Handle* summaryh);

// Steps of the above, usable on their own.
void ozlog_expandparamrefs(ozlog_state* state, StringPtr string, SInt16 capacity);
void ozlog_fputs(void* file, ConstStr255Param string);  // escapes control bytes as <XX>
void ozlog_putsessionlabel(ozlog_state* state, SInt16 end);
void ozlog_selectmsgform(StringPtr string);  // keeps what follows the first "|", else empty
void ozlog_makedatestamp(StringPtr out);
void ozlog_promptforlogview(ozlog_state* state);
void ozlog_viewlogasdoc(ozlog_state* state);
