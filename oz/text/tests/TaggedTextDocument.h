// The tagged-text tests' fixture: a fresh session with one document of one letter-size page.
#pragma once
#include <string>

#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oztest/Document.h"

class TaggedTextDocumentTest : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("T", false, true);
    mDoc = fDoc;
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
