// Appearance Manager, as far as the cursor goes: the theme cursor the application shows.
// Nothing is drawn; the substitute keeps the cursor shown and the list of cursors set, so
// tests can see that a long task showed the watch and gave the cursor back.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef UInt32 ThemeCursor;
enum : ThemeCursor {
  kThemeArrowCursor = 0,
  kThemeIBeamCursor = 4,
  kThemeWatchCursor = 7,
};

// noErr; paramErr for a cursor the theme does not have (above 21), which changes nothing.
OSStatus SetThemeCursor(ThemeCursor cursor);

// Substitute controls: the cursor shown (the arrow at start), and every cursor set since
// the log was last cleared.
ThemeCursor OzGetThemeCursor();
std::vector<ThemeCursor> OzThemeCursorLog();
void OzClearThemeCursorLog();

OZ_MAC_API_END

// Shows the watch for as long as it lives, then the cursor that was shown before.
class OzWaitCursor {
 public:
  OzWaitCursor() : mBefore(OzGetThemeCursor()) { SetThemeCursor(kThemeWatchCursor); }
  ~OzWaitCursor() { SetThemeCursor(mBefore); }
  OzWaitCursor(const OzWaitCursor&) = delete;
  OzWaitCursor& operator=(const OzWaitCursor&) = delete;

 private:
  ThemeCursor mBefore;
};
