// A test's letter document, and the session fixture with one new document: a letter page
// (612 by 792 points, margins of 36) in one column, named fDoc and fDB. The fixture holds
// the document's reference and gives it back after the test, then clears an armed command
// failure and the global error before the session's own checks.
#pragma once
#include <cstring>

#include "indesign/IDataBase.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzRefCountedObject.h"
#include "oztest/Session.h"

namespace oztest {

// How a test's letter document is laid out; the defaults give one page in one column.
struct LetterLayout {
  int32_t pages = 1;
  bool facingPages = false;
  bool masterTextFrame = false;
  bool columnsFlag = false;
};

// A new document of letter pages (612 by 792 points, margins of 36) named `name`, held by the
// result; empty when the host refused it.
inline OzRef<OzDocument> NewLetterDocument(const char* name, const LetterLayout& layout = {}) {
  static const double kMargins[4] = {36, 36, 36, 36};
  unsigned char pascal[256] = {UInt8(std::strlen(name))};
  std::memcpy(pascal + 1, name, pascal[0]);
  return OzRef<OzDocument>(OzApplication::CreateDoc(pascal, 612, 792, kMargins, layout.masterTextFrame,
                                                    layout.facingPages, layout.pages, 1, 0, layout.columnsFlag));
}

class DocumentTest : public SessionTest {
 protected:
  // Called by the test's SetUp in place of SessionTest::SetUp; a fatal failure when the
  // document cannot be made.
  void SetUpDocument(const char* name, bool masterTextFrame = false, bool columnsFlag = false) {
    SessionTest::SetUp();
    mDoc = NewLetterDocument(name, {.masterTextFrame = masterTextFrame, .columnsFlag = columnsFlag});
    ASSERT_TRUE(mDoc);
    fDoc = mDoc.get();
    fDB = fDoc->GetDataBase();
  }
  void TearDown() override {
    mDoc.reset();
    fDoc = nullptr;
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    SessionTest::TearDown();
  }
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;

 private:
  OzRef<OzDocument> mDoc;
};

}  // namespace oztest
