#include <gtest/gtest.h>

#include <string>

#include "engine/tbx_binding.h"
#include "indesign/IApplication.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"

namespace {

std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

int32 DocCount() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app->QueryDocumentList());
  return docs->GetDocCount();
}

TEST(EngineBinding, FrontDocumentNameAndTheLogAsADocument) {
  Str255 name;
  EXPECT_FALSE(tbxb_frontdocname(name));
  EXPECT_EQ(name[0], 0);

  const unsigned char kCatalog[] = "\x07" "Catalog";
  const double margins[4] = {36, 36, 36, 36};
  OzDocument* doc = OzApplication::CreateDoc(kCatalog, 612, 792, margins, true, false, 1, 1, 0, true);
  ASSERT_NE(doc, nullptr);
  doc->Release();
  ASSERT_TRUE(tbxb_frontdocname(name));
  EXPECT_EQ(P(name), "Catalog");

  int32 before = DocCount();
  const unsigned char kLog[] = "\x0B" "Catalog Log";
  tbxb_viewlogasdoc(OzFile(), kLog);
  EXPECT_EQ(DocCount(), before + 1);
  ASSERT_TRUE(tbxb_frontdocname(name));
  EXPECT_EQ(P(name), "Catalog Log");
}

TEST(EngineBinding, SummaryDialogAnswers) {
  tbxb_logdialog dialog{};
  dialog.canview = false;
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1) << "closed with item 1 when nobody answers";
  tbxb_setlogdialogresponder([](const tbxb_logdialog&) { return SInt16{2}; });
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1) << "the view item is disabled without a log";
  dialog.canview = true;
  EXPECT_EQ(tbxb_runlogdialog(dialog), 2);
  tbxb_setlogdialogresponder([](const tbxb_logdialog&) { return SInt16{7}; });
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1);
  tbxb_setlogdialogresponder(nullptr);
}

}  // namespace
