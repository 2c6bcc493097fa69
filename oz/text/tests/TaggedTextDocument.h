// The tagged-text tests' fixture: a fresh session with one document of one letter-size page.
#pragma once
#include <string>

#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oztest/Session.h"

class TaggedTextDocumentTest : public oztest::SessionTest {
 protected:
  void SetUp() override {
    oztest::SessionTest::SetUp();
    static const double kMargins[4] = {36, 36, 36, 36};
    mDoc = OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01T"), 612, 792, kMargins, false, false, 1, 1,
                                    0, true);
    ASSERT_TRUE(mDoc);
  }
  void TearDown() override {
    if (mDoc) mDoc->Release();
    mDoc = nullptr;
    oztest::SessionTest::TearDown();
  }
  // A paragraph style named by its path (groups apart by U+E00B), added to the document.
  UID AddPStyle(const std::u16string& path) {
    OzParagraphStyleInfo info(mDoc);
    info.SetName(reinterpret_cast<const UniChar*>(path.c_str()));
    EXPECT_TRUE(OzAddParagraphStyle(mDoc, info));
    return mDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(path.c_str()));
  }
  OzDocument* mDoc = nullptr;
};
