/*
 * Checks that nested wait cursors keep the watch up until the outermost one ends, and that the
 * earlier cursor then returns.
 */
#include "mac/Appearance.h"

#include <gtest/gtest.h>

#include "mac/MacErrors.h"

TEST(Appearance, TheWatchShowsForAsLongAsItsTaskAndGivesTheCursorBack) {
  OzClearThemeCursorLog();
  ASSERT_EQ(SetThemeCursor(kThemeIBeamCursor), noErr);
  {
    OzWaitCursor outer;
    EXPECT_EQ(OzGetThemeCursor(), kThemeWatchCursor);
    { OzWaitCursor inner; }
    EXPECT_EQ(OzGetThemeCursor(), kThemeWatchCursor);
  }
  EXPECT_EQ(OzGetThemeCursor(), kThemeIBeamCursor);
  // The refused cursor changes nothing and, as the list below shows, is not logged either.
  EXPECT_EQ(SetThemeCursor(99), paramErr);
  EXPECT_EQ(OzGetThemeCursor(), kThemeIBeamCursor);
  EXPECT_EQ(OzThemeCursorLog(), (std::vector<ThemeCursor>{kThemeIBeamCursor, kThemeWatchCursor, kThemeWatchCursor,
                                                          kThemeWatchCursor, kThemeIBeamCursor}));
  SetThemeCursor(kThemeArrowCursor);
  OzClearThemeCursorLog();
}
