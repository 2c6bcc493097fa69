/*
 * Checks what the session log asks of its InDesign host: the front document's name, a log file
 * turned into a document, and the item that closes the summary dialog. The first test starts with
 * no document open and compares document counts across its calls, so its steps depend on their
 * order. The second feeds scripted answers to the dialog and reads back the errors recorded when
 * an answer was absent or left the dialog open.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/tbx_binding.h"
#include "indesign/IApplication.h"
#include "mac/Dialogs.h"
#include "mac/Resources.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oztest/DialogAnswers.h"
#include "oztest/MacStrings.h"
#include "oztest/OzFiles.h"
#include "oztest/ScratchFolder.h"

namespace {

using oztest::P;

int32 DocCount() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app->QueryDocumentList());
  return docs->GetDocCount();
}

TEST(EngineBinding, FrontDocumentNameAndTheLogAsADocument) {
  Str255 name;
  EXPECT_FALSE(tbxb_frontdocname(name));
  EXPECT_EQ(name[0], 0);

  // The length byte has a literal of its own because a hex escape takes in all the hex digits that
  // follow, and C and a are such digits.
  const unsigned char kCatalog[] = "\x07" "Catalog";
  const double margins[4] = {36, 36, 36, 36};
  OzRef<OzDocument> doc(OzApplication::CreateDoc(kCatalog, 612, 792, margins, true, false, 1, 1, 0, true));
  ASSERT_TRUE(doc);
  ASSERT_TRUE(tbxb_frontdocname(name));
  EXPECT_EQ(P(name), "Catalog");

  int32 before = DocCount();
  const unsigned char kLog[] = "\x0B" "Catalog Log";
  tbxb_viewlogasdoc(OzFile(), kLog);
  EXPECT_EQ(DocCount(), before + 1);
  ASSERT_TRUE(tbxb_frontdocname(name));
  EXPECT_EQ(P(name), "Catalog Log");

  // The log's lines (Mac Roman, bullets before each message) are the new document's text.
  oztest::ScratchFolder dir("binding-log");
  // In Mac Roman 0xA5 is a bullet and 0x9A an o with umlaut, so the comparison below covers their
  // conversion to U+2022 and U+00F6; <01> is plain text here and must come through unchanged.
  dir.Write("Catalog Log.txt", "Start\r\xA5" "Fatal error: K\x9Aln <01>\rEnd\r");
  tbxb_viewlogasdoc(oztest::FileAt(dir / "Catalog Log.txt"), kLog);
  EXPECT_EQ(DocCount(), before + 2);
  OzRef<OzDocument> shown(OzApplication::QueryCurDoc());
  ASSERT_TRUE(shown);
  OzStory story(shown->GetPrimaryTextItem());
  std::u16string text(size_t(story.GetLength()), u'\0');
  story.GetText(0, story.GetLength(), reinterpret_cast<unsigned short*>(text.data()), text.size());
  EXPECT_EQ(text, u"Start\r\u2022Fatal error: K\u00F6ln <01>\rEnd\r");
}

TEST(EngineBinding, SummaryDialogAnswers) {
  SInt16 texts = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
  ASSERT_NE(texts, -1);
  OzClearDialogAnswers();
  auto answer = [](SInt32 item) {
    oztest::Answer(OzDialogKind::kClassic, 30250, {oztest::Step(OzAnswerStep::kHit, item)});
  };
  tbxb_logdialog dialog{};
  dialog.dialogid = 30250;
  dialog.canview = false;
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1) << "closed with item 1 when nobody answers";
  auto errors = OzTakeDialogErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "no answer for the classic dialog 30250");
  answer(2);
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1) << "the view item is inactive without a log";
  EXPECT_EQ(OzTakeDialogErrors().size(), 1u) << "the answer left it open";
  dialog.canview = true;
  answer(2);
  EXPECT_EQ(tbxb_runlogdialog(dialog), 2);
  answer(4);  // the worst message's text: the dialog stays, then closes unanswered
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1);
  OzTakeDialogErrors();
  EXPECT_EQ(OzLiveDialogCount(), 0);
  // With the resource file closed the dialog cannot be made, so the last call beeps and gives 1
  // although canview is still true.
  CloseResFile(texts);
  int32 beeps = OzBeepCount();
  EXPECT_EQ(tbxb_runlogdialog(dialog), 1) << "without its resource";
  EXPECT_EQ(OzBeepCount(), beeps + 1);
}

}  // namespace
