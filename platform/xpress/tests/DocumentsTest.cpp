/*
 * Tests which open document counts as the front one and how a document gets its file. Open
 * documents are shared by the whole process, so each test ends by closing them and the first
 * expects to start with none.
 */
#include <gtest/gtest.h>

#include "mac/MacErrors.h"
#include "xpress/XPDocuments.h"

TEST(XPDocuments, FrontDocumentFollowsTheWindows) {
  EXPECT_EQ(xtgetfrontdoc(), kXPNoDoc);
  XPDocRef a = OzXPNewDocument(), b = OzXPNewDocument(), c = OzXPNewDocument();
  EXPECT_EQ(xtgetfrontdoc(), c);  // a new document comes to the front
  EXPECT_EQ(OzXPSetFrontDocument(a), noErr);
  EXPECT_EQ(xtgetfrontdoc(), a);
  EXPECT_EQ(OzXPCloseDocument(a), noErr);
  EXPECT_EQ(xtgetfrontdoc(), c);  // the one that was behind it
  EXPECT_EQ(OzXPCloseDocument(a), paramErr);
  EXPECT_EQ(OzXPSetFrontDocument(a), paramErr);
  XPDocRef d = OzXPNewDocument();
  EXPECT_GT(d, c);  // references are not reused
  EXPECT_NE(xtgetcurlayout(b), xtgetcurlayout(c));
  EXPECT_EQ(xtgetcurlayout(a), kXPNoLayout);
  EXPECT_EQ(OzXPAddLayout(a, u"gone"), kXPNoLayout);
  OzXPCloseAllDocuments();
  EXPECT_EQ(xtgetfrontdoc(), kXPNoDoc);
}

TEST(XPDocuments, FileOnceSaved) {
  XPDocRef doc = OzXPNewDocument();
  // The name is a Pascal string: the length byte 3, then its characters.
  FSSpec spec{7, 2, {3, 'a', 'b', 'c'}};
  FSSpec out{};
  EXPECT_EQ(xtgetprojectfsspec(doc, &out), fnfErr);
  ASSERT_EQ(OzXPSetDocumentFile(doc, &spec), noErr);
  ASSERT_EQ(xtgetprojectfsspec(doc, &out), noErr);
  EXPECT_EQ(out.vRefNum, 7);
  EXPECT_EQ(out.parID, 2);
  EXPECT_EQ(out.name[0], 3);
  EXPECT_EQ(xtgetprojectfsspec(kXPNoDoc, &out), paramErr);
  // The failed call also emptied the name, whose length byte was 3 after the call before it.
  EXPECT_EQ(out.name[0], 0);
  EXPECT_EQ(OzXPSetDocumentFile(kXPNoDoc, &spec), paramErr);
  OzXPCloseAllDocuments();
}
