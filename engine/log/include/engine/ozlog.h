// Session log: one record per session kind (interactive, batch), a temporary text file of
// one line per message, counters per level and the worst message, and at the end either
// the summary dialog or, for callers that must stay silent, the summary as text.
//
// One source serves both catalog products; each build supplies the log's forms through
// "engine/ozlog_forms.h": the unit of its texts (length-prefixed Mac Roman bytes in the
// InDesign build, zero-terminated UTF-16 in the XTension), what names a page (a page item,
// a box), and the log file with its stream. Texts below are arrays of ozlog_char of
// kOzLogTextSize units (parameters kOzLogParamSize), read through ozlog_textlen.
//
// Texts come from three string lists fixed once by ozlog_initialize: the log's own texts
// (labels, summary pieces), the caller's message list ("short|long" entries; the log uses
// the long form) and the summary dialog. Message parameters ^1..^9 are filled from a format
// of letters, one per argument: d an int32_t, s a length-prefixed Mac Roman string, t a
// pointer to a tstring, u and x a zero-terminated UTF-16 string; another letter skips its
// (pointer-sized) argument and leaves its parameter empty.
#pragma once
#include <cstdint>

#include "engine/ozlog_forms.h"
#include "mac/MacTypes.h"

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

// Owned by the caller, zero-filled before its first session.
struct ozlog_state {
  OSType mark;                                // kOzLogMark once initialised
  int32_t titleindex;                         // caller's list: this session's title
  int32_t depth;                              // bullets before each line; 1 from the start
  ozlog_level minlevel;                       // messages below it are ignored
  int32_t counters[kOzLogLevelCount];         // messages logged per level
  ozlog_level worstlevel;                     // highest level logged so far
  ozlog_char worstmessage[kOzLogTextSize];    // first line of the worst level, without indentation
  ozlog_char summary[kOzLogTextSize];         // built at the end of the session
  OZLOG_FILE_FIELDS                           // the build's log file and its stream
  OSErr fileerror;                            // error of making or opening the log file
  ozlog_char params[9][kOzLogParamSize];      // values of ^1 .. ^9
  ozlog_char line[kOzLogTextSize];            // work buffer
  ozlog_char message[kOzLogTextSize];         // work buffer
};

// Module settings.
extern SInt16 ozlog_loglogstrresid;  // the log's own string list
extern SInt16 ozlog_logdlgid;        // summary dialog resource
extern SInt16 ozlog_logstrresid;     // the caller's message list
extern SInt16 ozlog_logbasenameidx;  // caller's list: log base name, dialog title, document name
extern SInt32 ozlog_reportcbcode;    // the summary dialog's window action (XTension)
extern SInt16 ozlog_totalfailureerr; // host error of item 1 of the own list (XTension)
extern SInt16 ozlog_doviewlog;       // the summary dialog was closed asking to view the log

// Registers item 1 of the own list as the total-failure error where the host keeps error
// texts; 0 when it cannot be kept, else 1.
SInt16 ozlog_initialize(SInt16 loglogstrresid, SInt16 logdlgid, SInt16 logstrresid, SInt16 basenameidx,
                        SInt32 reportcbcode = 0);

// Starts a session. With append set on an initialised record only the counters restart
// and the session goes on writing to the record's file. A null state does nothing.
void ozlog_startsession(ozlog_state* state, SInt16 titleindex, SInt16 append, ozlog_level minlevel,
                        OSType filecreator);

// Logs message `msgindex` of the caller's list. `item` (or none) names the page, or, with
// textpos >= 0, the page of that position of its story; textpos2 is not used (pass -1).
void ozlog_log(ozlog_state* state, ozlog_level level, ozlog_item item, int32_t textpos, int32_t textpos2,
               SInt16 msgindex, const char* format, ...);

// Ends the session. Quiet with a handle pointer: *summaryh receives the worst message and
// the summary as units (no length, no terminator), or null when nothing was worth it.
// Not quiet: the summary dialog is shown when something of level 1 or more was logged.
void ozlog_endsession(ozlog_state* state, SInt16 quiet, Handle* summaryh);

// Steps of the above, usable on their own.
void ozlog_expandparamrefs(ozlog_state* state, ozlog_char* string, SInt16 capacity);
void ozlog_fputs(void* stream, const ozlog_char* string);  // escapes control units as <XX>
void ozlog_putsessionlabel(ozlog_state* state, SInt16 end);
void ozlog_selectmsgform(ozlog_char* string);  // keeps what follows the first "|", else empty
void ozlog_makedatestamp(ozlog_char* out, int32_t capacity = kOzLogParamSize);
void ozlog_promptforlogview(ozlog_state* state);
void ozlog_viewlogasdoc(ozlog_state* state);

// ---- The forms' steps, defined by each build ----
// Texts: Mac Roman bytes and UTF-16 units into a text of `size` units, cut to fit; an item
// of a string list.
void ozlog_textfrommac(ozlog_char* out, int32_t size, const UInt8* bytes, int32_t count);
void ozlog_textfromunits(ozlog_char* out, int32_t size, const UniChar* units, int32_t count);
void ozlog_getstring(ozlog_char* out, int32_t size, SInt16 list, SInt16 index);
// The host's error for a text (0 when it cannot be kept).
SInt16 ozlog_registerfailure(const ozlog_char* text);
// The log file: made in the temporary folder under the base name (`name` gets the name
// made or tried), opened for writing from its start or at its end, written a unit at a
// time, closed, deleted. ozlog_filestream is null while the file is not open.
OSErr ozlog_filecreate(ozlog_state* state, const ozlog_char* basename, OSType creator, ozlog_char* name);
OSErr ozlog_fileopen(ozlog_state* state, SInt16 append);
Boolean ozlog_fileexists(const ozlog_state* state);
void ozlog_filename(const ozlog_state* state, ozlog_char* name);  // kOzLogParamSize units
void* ozlog_filestream(ozlog_state* state);
void ozlog_fileputunit(void* stream, ozlog_char unit);
void ozlog_fileflush(ozlog_state* state);  // what was written reaches the file
void ozlog_fileclose(ozlog_state* state);
void ozlog_filedelete(ozlog_state* state);
