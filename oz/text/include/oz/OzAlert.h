// OzAlert: the host layers' error reporting.
//
// A plug-in registers its own error messages (a string-list resource) at start-up; code
// anywhere can then report a message, turn an OS error into a plug-in error code that the
// host's error-string service understands, and build the message text for such a code
// with up to four substitution texts and the numeric code appended. Messages go through a
// replaceable COzAlertHandler, by default the host's error alert. All members are static:
// one registration per plug-in.
//
// A plug-in error code keeps the plug-in's error base in its upper 24 bits (its plug-in
// identifier with the low byte cleared); its low byte is 255 - k for built-in entry k
// (0..16) or 238 - i for custom entry i.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class PMString;

class COzAlertHandler {
 public:
  virtual ~COzAlertHandler();
  // The default shows the host's error alert with the text (not translatable); -1.
  virtual int32_t ReportError(const unsigned char* pstring);
  virtual int32_t ReportFatalError(const unsigned char* pstring);  // default: ReportError
  virtual int32_t Panic(const unsigned char* pstring);             // default: ReportError
};

class OzAlert {
 public:
  static void Init();
  static void Deinit();  // frees the custom list and the substitution texts
  static void Clear();   // resets both counters
  static void SetHandler(COzAlertHandler* handler);  // null: the built-in handler

  static int32_t Error(const unsigned char* pstring);       // counted
  static int32_t FatalError(const unsigned char* pstring);  // counted
  static int32_t Panic(const unsigned char* pstring);       // not counted
  // String `index` (1-based) of string-list resource `listID`.
  static int32_t Error(int16_t listID, int16_t index);
  static int32_t FatalError(int16_t listID, int16_t index);
  static int32_t ErrorCount();
  static int32_t FatalErrorCount();

  // Replaces the custom list by `count` entries: entry i has code 10000 + i and string
  // i + 1 of the list. False when memory runs out (the list is then incomplete).
  static bool RegisterErrors(int16_t listID, int16_t count);
  // The code of custom entry index - 1, else of the first; 0 when the list is empty.
  static int16_t MapError(int32_t index);
  static int32_t OSErrToErrorCode(int32_t err, uint32_t pluginID);
  // The message for a plug-in error code; empty for 0.
  static PMString GetErrorString(int32_t code);
  // The text of the custom entry with `code` (or of entry fallback - 1, else the first)
  // into a 256-byte string; empty when nothing matches or the list is empty.
  static void GetErrorString(unsigned char* pstring, int16_t code, int32_t fallback);

  // Texts for ^0..^3 (and for bare carets, in order); null stays null.
  static void ParamText(const unsigned char* p0, const unsigned char* p1 = nullptr,
                        const unsigned char* p2 = nullptr, const unsigned char* p3 = nullptr);
  static PMString BuildErrorString(int16_t code);
  static void GiveError(int16_t err);  // BuildErrorString(err) in the host's error alert
};
