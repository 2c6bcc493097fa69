/*
 * Keeps the theme cursor last set and a log of those accepted in one static state shared by the
 * functions here; a value above the last known cursor changes neither.
 */
#include "mac/Appearance.h"

#include "mac/MacErrors.h"

namespace {

constexpr ThemeCursor kLastThemeCursor = 21;

struct CursorState {
  ThemeCursor shown = kThemeArrowCursor;
  std::vector<ThemeCursor> log;
};

CursorState& State() {
  static CursorState state;
  return state;
}

}  // namespace

OSStatus SetThemeCursor(ThemeCursor cursor) {
  if (cursor > kLastThemeCursor) return paramErr;
  State().shown = cursor;
  State().log.push_back(cursor);
  return noErr;
}

ThemeCursor OzGetThemeCursor() { return State().shown; }
std::vector<ThemeCursor> OzThemeCursorLog() { return State().log; }
// Empties the log only; the cursor shown stays.
void OzClearThemeCursorLog() { State().log.clear(); }
