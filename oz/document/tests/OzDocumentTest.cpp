// The application and document wrappers over host documents.
#include "oz/OzDocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "indesign/K2Registry.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFontMgr.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "mac/LaunchServices.h"
#include "oz/OzApplication.h"
#include "oz/OzFile.h"
#include "oz/OzStream.h"
#include "oz/tstring.h"
#include "oztest/Document.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"

namespace {

const double kMargins[4] = {36, 36, 36, 36};

tstring T(const char* s) { return tstring(PMString(s)); }

class OzDoc : public oztest::SessionTest {
 protected:
  void TearDown() override {
    // The wrapper refers to a database of the session, so it is released before the session is
    // torn down.
    fDocRef.reset();
    SessionTest::TearDown();
  }
  // Pages facing two to a spread, plus a second master.
  void Make(int32_t pages, bool facing, bool twoMasters) {
    // The master text frame asked for here is what the tests later get as the primary text item.
    fDocRef = oztest::NewLetterDocument("Log", {.pages = pages, .facingPages = facing, .masterTextFrame = true,
                                                .columnsFlag = true});
    // Plain pointers, good for as long as fDocRef holds the wrapper. TearDown releases it, so
    // nothing may use them after that.
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
    if (!twoMasters) return;
    // The new master follows the existing one: it gets index 1 and the name "B-Master", both of
    // which later tests rely on.
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    cmd->SetItemList(UIDList(fDoc->GetDocUIDRef()));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(2);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  }
  OzRef<OzDocument> fDocRef;
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
};

TEST_F(OzDoc, NoDocumentNoCurrentDocument) {
  EXPECT_EQ(OzApplication::QueryCurDoc(), nullptr);
  EXPECT_EQ(OzApplication::QueryDoc(nullptr), nullptr);
}

TEST_F(OzDoc, CreateDocGivesTheLogDocument) {
  Make(1, false, false);
  EXPECT_EQ(fDoc->GetPageCount(), 1);
  tstring name;
  fDoc->GetName(name);
  EXPECT_EQ(name.AsPMString().GetUTF8(), "Log");
  {
    // QueryCurDoc returns a counted reference, which the OzRef takes over. The documents are
    // compared by value, since two wrappers may stand for one document.
    OzRef<OzDocument> cur(OzApplication::QueryCurDoc());
    ASSERT_TRUE(cur);
    EXPECT_TRUE(*cur == *fDoc);
  }
  // Not a plain read: the first call overrides the master's text frame onto page 0. That changes
  // the document and accounts for the one undo step counted at the end. The second call finds the
  // override and returns the same UID.
  UID frame = fDoc->GetPrimaryTextItemUID();
  ASSERT_TRUE(frame.IsValid());
  EXPECT_TRUE(Get<IGraphicFrameData>(fDB, frame)->IsTextFrame());
  UID page0 = Get<IPageList>(fDB, fDB->GetRootUID())->GetNthPageUID(0);
  EXPECT_EQ(LayoutUtils::GetOwnerPageUID(fDB, frame), page0);
  EXPECT_EQ(fDoc->GetPrimaryTextItemUID(), frame);  // overridden once
  // The whole creation is no undo step; the override is one.
  EXPECT_EQ(OzUndoStepCount(), 1);
}

TEST_F(OzDoc, CreateDocFailingLeavesNothing) {
  // The first failure strikes the creating command itself, before there is a document. The setting
  // stays in force until OzCmdResetFailure.
  OzCmdFailClass(kNewDocCmdBoss);
  EXPECT_EQ(OzApplication::CreateDoc(nullptr, 612, 792, kMargins, true, false, 1, 1, 0, true), nullptr);
  // CreateDoc clears the global error, so a caller learns of the failure from the null result and
  // later commands start from a good state.
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  OzCmdFailClass(kSetDocNameCmdBoss);  // a later command: the document goes again
  // A name is passed this time, a Pascal string of length 1, so that the naming command has work
  // to do and can fail.
  EXPECT_EQ(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01X"), 612, 792, kMargins, true, false,
                                     1, 1, 0, true),
            nullptr);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(OzApplication::QueryCurDoc(), nullptr);
  // A page 0.5 wide is refused, again with null.
  EXPECT_EQ(OzApplication::CreateDoc(nullptr, 0.5, 792, kMargins, true, false, 1, 1, 0, true), nullptr);
}

TEST_F(OzDoc, SpreadNumberingRunsOnIntoTheMasters) {
  // With facing pages the first page stands alone, so five pages fall into spreads of 1, 2 and 2.
  Make(5, true, true);  // 3 document spreads, 2 masters
  ASSERT_EQ(fDoc->GetDocumentSpreadCount(), 3);
  ASSERT_EQ(fDoc->GetMasterSpreadCount(), 2);
  // Document spreads take 0 to 2, so the masters start at 3. Spread 4 is master 4 - 3 = 1, and 5
  // is past the end.
  InterfacePtr<ISpread> fourth(fDoc->QueryNthSpread(4));
  ASSERT_TRUE(fourth);
  EXPECT_EQ(::GetUID(fourth), Get<IMasterSpreadList>(fDB, fDB->GetRootUID())->GetNthMasterSpreadUID(1));
  EXPECT_EQ(fDoc->QueryNthSpread(5), nullptr);
  EXPECT_EQ(fDoc->QueryNthSpread(-1), nullptr);
  int32_t count = 77;
  // Spread 3 is a master, for which there is no page list. The count keeps its 77 to show that a
  // refusal leaves it alone.
  EXPECT_EQ(fDoc->NewSpreadPageNumberList(3, count), nullptr);
  EXPECT_EQ(count, 77);
  // The caller owns the array and frees it with delete[]. It holds page numbers counted from 1, so
  // spread 1 gives 2 and 3.
  int32_t* pages = fDoc->NewSpreadPageNumberList(1, count);
  ASSERT_TRUE(pages);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::vector<int32_t>(pages, pages + 2), (std::vector<int32_t>{2, 3}));
  delete[] pages;
  // This takes an index from 0: index 4 is the fifth page, on the third spread.
  EXPECT_EQ(fDoc->GetPageSpreadNumber(4), 2);
  EXPECT_EQ(fDoc->GetPageSpreadNumber(-1), -1);
  EXPECT_EQ(fDoc->GetPagesPerSpread(), 2);

  tstring name;
  fDoc->GetMasterSpreadName(1, name);
  EXPECT_EQ(name.AsPMString().GetUTF8(), "B-Master");
  // The name still holds "B-Master" from the call before, so the zero length shows that an index
  // past the last master clears it.
  fDoc->GetMasterSpreadName(2, name);
  EXPECT_EQ(name.length(), 0u);
  // Case is ignored. A prefix, when given, has to fit: "C-Master" is not found although its base
  // name matches both masters.
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(T("b-MASTER")), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(T("master")), 1);  // the base name, from the end
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(T("a-master")), 0);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(T("C-Master")), -1);
  // This overload takes a spread and a page within it, and gives the index of the master applied
  // there.
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(1, 1), 0);

  unsigned char buf[16];
  // The name is written as a Pascal string, with its length in buf[0], and the buffer's size is
  // passed along. Index 2 gives "3"; index 5, past the last page, gives length 0.
  fDoc->GetPageName(2, buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 1), buf[0]), "3");
  fDoc->GetPageName(5, buf, sizeof buf);
  EXPECT_EQ(buf[0], 0);
  OzPageInfo info;
  // The record holds both the index, 3, and the page number, which is one higher.
  fDoc->GetPageInfo(3, &info);
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.pageInSpread2, info.page, info.pageNumber}),
            (std::vector<int32_t>{1, 1, 1, 3, 4}));
  // An index that belongs to no page comes back as it was given, with page number 0 and -1 for the
  // place in the spread.
  fDoc->GetPageInfo(-4, &info);
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.pageInSpread2, info.page, info.pageNumber}),
            (std::vector<int32_t>{0, -1, 0, -4, 0}));
  EXPECT_EQ(fDoc->GetCurrentPageNumber(), 0);
  EXPECT_EQ(fDoc->GetCurrentSpreadNumber(), 0);
}

TEST_F(OzDoc, ApplyMasterSkipsRepeatsAndClearsErrors) {
  Make(4, true, true);
  // Starts with invalid UIDs, so the first call cannot be taken for a repeat.
  OzDocument::AMHistory history{kInvalidUID, kInvalidUID};
  int32_t before = OzCmdProcessedCount();
  EXPECT_EQ(fDoc->ApplyMasterToPage(2, 1, false, true, &history), 0);
  // Succeeds without running a command, which the count of 1 below confirms. Callers going page by
  // page must pass the same history to each call.
  EXPECT_EQ(fDoc->ApplyMasterToPage(3, 1, false, true, &history), 0);  // same spread: skipped
  EXPECT_EQ(OzCmdProcessedCount() - before, 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(1, 0), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(1, 1), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 0), 0);
  // The third argument confines the change to one page: page 0 of the spread gets master 1, while
  // its neighbour keeps master 0.
  EXPECT_EQ(fDoc->ApplyMasterToPage(0, 1, true, true, &history), 0);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 0), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 1), 0);  // page only
  // A bad page gives -2 and a failed command -3, so the caller can tell them apart. The history is
  // optional and may be null.
  EXPECT_EQ(fDoc->ApplyMasterToPage(-1, 0, false, false, nullptr), -2);
  OzCmdFailClass(kApplyMasterSpreadCmdBoss);
  EXPECT_EQ(fDoc->ApplyMasterToPage(1, 0, false, false, nullptr), -3);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(OzDoc, FileNameAndMissingPageSetup) {
  Make(1, false, false);
  OzFile file;
  // A document that was never saved has no file: the answer is false, and the OzFile is left as it
  // was.
  EXPECT_FALSE(fDoc->GetFile(file));
  tstring name;
  file.GetFileName(name);
  EXPECT_EQ(name.length(), 0u);  // unchanged
  oztest::ScratchFolder scratch("ozdoc");
  ASSERT_TRUE(scratch.ok());
  std::string dir = scratch.path();
  ASSERT_EQ(DocumentSaveAs(fDB, dir + "/Log.idsub"), kSuccess);
  // The same wrapper sees the new file after the save; it need not be made again.
  EXPECT_TRUE(fDoc->GetFile(file));
  file.GetFileName(name);
  EXPECT_EQ(name.AsPMString().GetUTF8(), "Log.idsub");

  // Declared before the wrapper, and so destroyed after it.
  IDataBase bare;  // a database with no document: every answer neutral
  OzDocument none(&bare);
  // With no page settings to read, the answer falls back to 2 pages per spread.
  EXPECT_EQ(none.GetPagesPerSpread(), 2);
  EXPECT_EQ(none.GetPageCount(), 0);
  EXPECT_EQ(none.GetMasterSpreadCount(), 0);
  EXPECT_EQ(none.GetMasterSpreadIndex(T("A-Master")), -1);
  EXPECT_EQ(none.DefaultLayerID(), kInvalidUID);
  EXPECT_EQ(none.GetPrimaryTextItemUID(), kInvalidUID);
}

TEST_F(OzDoc, LayersViewsAndItems) {
  Make(2, false, false);
  UID layer = fDoc->CreateLayer(T("Prices"));
  ASSERT_TRUE(layer.IsValid());
  EXPECT_EQ(fDoc->FindLayerIDByName(T("Prices")), layer);
  EXPECT_EQ(fDoc->FindLayerIDByName(T("Nope")), kInvalidUID);
  tstring n = T("Layer: ");
  // The layer's name is added to the text already there: "Layer: " becomes "Layer: Prices". An
  // unknown layer gives false.
  EXPECT_TRUE(fDoc->AppendLayerName(n, layer));
  EXPECT_EQ(n.AsPMString().GetUTF8(), "Layer: Prices");
  EXPECT_FALSE(fDoc->AppendLayerName(n, UID(9999)));
  EXPECT_NE(fDoc->DefaultLayerID(), layer);
  // Creating a layer did not make it the active one.
  EXPECT_EQ(fDoc->ActiveLayerID(), fDoc->DefaultLayerID());
  OzCmdFailClass(kNewLayerCmdBoss);
  EXPECT_EQ(fDoc->CreateLayer(T("Again")), kInvalidUID);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  // Without this reset, commands of the layer class would go on failing for the rest of the test.
  OzCmdResetFailure();

  // FreezeViews(true) and BlockViewUpdates(false) work the same drawing switch in opposite senses:
  // one turns drawing off, the other turns it on again.
  fDoc->FreezeViews(true);
  K2LayoutView* view = LayoutUIUtils::GetFrontView(fDB);
  EXPECT_FALSE(view->IsDrawingEnabled());
  fDoc->BlockViewUpdates(false);
  EXPECT_TRUE(view->IsDrawingEnabled());
  fDoc->UpdateViews();
  // The count of 1 belongs to UpdateViews; freezing and unfreezing caused no invalidation.
  EXPECT_EQ(view->GetInvalidationCount(), 1);
  fDoc->ShowRulers(true);
  InterfacePtr<IDocument> doc(fDoc->QueryDocument());
  EXPECT_TRUE(InterfacePtr<IBoolData>(doc->GetDocWorkSpace(), IID_IRULERPREFS)->Get());

  // The primary frame goes to the new layer on the second spread, then is grouped.
  UID frame = fDoc->GetPrimaryTextItemUID();
  // The frame is moved, not copied, so the UID returned is the one passed in. Its new parent is
  // the object that stands for this layer within spread 1.
  EXPECT_EQ(fDoc->PutItem(frame, 1, layer, true), frame);
  InterfacePtr<ISpread> spread(fDoc->QueryNthSpread(1));
  EXPECT_EQ(Get<IHierarchy>(fDB, frame)->GetParentUID(), spread->QueryLayerUID(layer));
  // Neither spread 7 nor layer 4242 exists. The frame stays where the successful call put it, as
  // the parent check further down confirms.
  EXPECT_EQ(fDoc->PutItem(frame, 7, layer, true), kInvalidUID);
  EXPECT_EQ(fDoc->PutItem(frame, 0, UID(4242), true), kInvalidUID);
  EXPECT_EQ(fDoc->GroupItems(K2Vector<UID>{frame, frame}), kInvalidUID);  // each item once
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(Get<IHierarchy>(fDB, frame)->GetParentUID(), spread->QueryLayerUID(layer));
  // A group of a single item is allowed, while an empty list is refused without leaving an error
  // behind.
  K2Vector<UID> items{frame};
  UID group = fDoc->GroupItems(items);
  EXPECT_TRUE(group.IsValid());
  EXPECT_EQ(fDB->GetClass(group), kGroupItemBoss);
  EXPECT_EQ(fDoc->GroupItems(K2Vector<UID>{}), kInvalidUID);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(OzDoc, CoordinatesGoThroughThePasteboard) {
  Make(2, true, false);
  OzRect pb;
  fDoc->GetPasteboardBounds(pb);
  // The pasteboard is centred on 0, 0. Sideways it reaches two Letter pages each way, 2 * 612 =
  // 1224; up and down it reaches half a page and 36 more, 396 + 36 = 432.
  EXPECT_EQ(pb, (OzRect{-1224, -432, 1224, 432}));
  OzRect r{0, 0, 10, 20};
  // Spread coordinates count from the pasteboard's top left corner. The centre lies 1224 from the
  // left, and the page's top at -396 + 432 = 36. So {0, 0, 10, 20} moves by 1224 and 36 to {1224,
  // 36, 1234, 56}.
  fDoc->PageToSpread(&r, 1);  // page 1 starts at the spread's centre
  EXPECT_EQ(r, (OzRect{1224, 36, 1234, 56}));
  fDoc->SpreadToPage(&r, 1);
  EXPECT_EQ(r, (OzRect{0, 0, 10, 20}));
  // With no such page the rectangle is left unchanged.
  fDoc->PageToSpread(&r, -1);
  EXPECT_EQ(r, (OzRect{0, 0, 10, 20}));
  OzPoint p{1, 2};
  // Only the round trip is checked; the native values in between are not.
  fDoc->SpreadToNativeSpread(&p);
  fDoc->NativeSpreadToSpread(&p);
  EXPECT_EQ(p, (OzPoint{1, 2}));
}

TEST_F(OzDoc, StoriesFromStreamsAndTaggedText) {
  Make(1, false, false);
  const char text[] = "First line\nSecond";
  // The length leaves out the terminating zero, which would otherwise be read as part of the
  // story.
  OzMemoryStreamAgent agent(text, int32_t(std::strlen(text)));
  OzStream stream(&agent, kOzStreamBinary);
  // Starts at -1, so the 0 expected below must have been written by the call.
  int32_t error = -1;
  UID story = fDoc->CreateStoryUIDFromImportStream(&stream, error);
  EXPECT_EQ(error, 0);
  auto model = Get<ITextModel>(fDB, story);
  ASSERT_TRUE(model);
  // The newline becomes a carriage return, and another one closes the story, so 17 characters of
  // input give 18.
  EXPECT_EQ(model->GetText(0, model->TotalLength()), u"First line\rSecond\r");
  // Plain text in each form the host's text importer reads.
  struct Case {
    // A std::string, because the UTF-16 sample contains zero bytes and needs its length of 6
    // given: the two-byte mark, then 00 41 and 00 0A. It reads as "A" and a return, to which the
    // closing return is added.
    std::string bytes;
    std::u16string text;
  } cases[] = {{"caf\xC3\xA9\r\n", u"caf\u00E9\r\r"},     // UTF-8, CR LF folded
               {"caf\x8E", u"caf\u00E9\r"},                 // not UTF-8: Mac Roman
               {std::string("\xFE\xFF\0A\0\n", 6), u"A\r\r"},  // UTF-16 with its mark
               {"", u"\r"}};
  for (auto& c : cases) {
    OzMemoryStreamAgent a(c.bytes.data(), int32_t(c.bytes.size()));
    OzStream st(&a, kOzStreamBinary);
    auto m = Get<ITextModel>(fDB, fDoc->CreateStoryUIDFromImportStream(&st, error));
    ASSERT_TRUE(m) << c.bytes;
    EXPECT_EQ(m->GetText(0, m->TotalLength()), c.text) << c.bytes;
  }
  // Without a stream no story is made, and the reason comes back through the error argument.
  EXPECT_EQ(fDoc->CreateStoryUIDFromImportStream(nullptr, error), kInvalidUID);
  EXPECT_EQ(error, 29444);
  // The host's tagged-text filter reads the text after the header it is given; a tag it
  // does not know stays text.
  const UniChar tagged[] = {'<', 'x', '>'};
  // The array has no terminating zero, so its length of 3 is passed.
  auto t = Get<ITextModel>(fDB, fDoc->CreateStoryUIDFromIDTaggedText(tagged, 3, error));
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetText(0, t->TotalLength()), u"<x>\r");
}

TEST(OzFonts, FullNamesResolveToFaces) {
  // There is no fixture here, so the test resets the session itself, at the start and again at the
  // end to drop the families it adds.
  OzResetSession();
  OzAddFontFamily("Family", {"Regular", "Italic", "Bold", "Bold Italic"});
  // "Gill" is also the beginning of "Gill Sans". The resolver therefore has to go on to the longer
  // family when the shorter one has no fitting face.
  OzAddFontFamily("Gill", {"Bold"});
  OzAddFontFamily("Gill Sans", {"Light", "Bold Italic", "Book Italic"});
  OzAddFontFamily("Slant", {"Bold", "Oblique"});
  auto style = [](const char* name) {
    Str255 p;
    // The name becomes a Pascal string with a one-byte length, which limits it to 255 characters.
    p[0] = uint8_t(std::strlen(name));
    std::memcpy(p + 1, name, p[0]);
    InterfacePtr<IPMFont> f(OzApplication::QueryFontByName(p));
    PMString s;
    if (f) f->AppendFontName(s);
    return f ? s.GetUTF8() : std::string("(none)");
  };
  // A family name alone stands for its plain face. Between family and style a space or a hyphen
  // will do.
  EXPECT_EQ(style("Family"), "Family Regular");
  EXPECT_EQ(style("Family-Bold"), "Family Bold");
  EXPECT_EQ(style("Family Bold Italic"), "Family Bold Italic");
  EXPECT_EQ(style("Gill Sans Light"), "Gill Sans Light");  // "Gill" fits first, has no such face
  // "Gill Sans" has three faces and none of them is plain, so none is picked. "Gill" resolves to
  // Bold because it is the family's single face.
  EXPECT_EQ(style("Gill Sans"), "(none)");  // no plain face
  EXPECT_EQ(style("Gill"), "Gill Bold");    // a family of one face
  EXPECT_EQ(style("Slant"), "(none)");
  // Times and Helvetica are not among the families added above. The plain face of Times is called
  // Roman, and "BoldOblique" finds "Bold Oblique" in spite of the missing space.
  EXPECT_EQ(style("Times"), "Times Roman");
  EXPECT_EQ(style("Helvetica-BoldOblique"), "Helvetica Bold Oblique");
  EXPECT_EQ(style("Nowhere"), "(none)");
  EXPECT_FALSE(OzApplication::IsFontAvailable(reinterpret_cast<const unsigned char*>("\x07Nowhere")));
  EXPECT_TRUE(OzApplication::IsFontAvailable(reinterpret_cast<const unsigned char*>("\x05Times")));
  EXPECT_EQ(OzApplication::QueryFontByName(nullptr), nullptr);
  EXPECT_EQ(OzApplication::QueryFontByName(reinterpret_cast<const unsigned char*>("")), nullptr);
  OzResetSession();
}

TEST(OzApplicationLimits, LimitsAndURLs) {
  EXPECT_LE(OzApplication::GetMinPagesPerSpread(), OzApplication::GetMaxPagesPerSpread());
  EXPECT_LT(OzApplication::GetMinPageWidth(), OzApplication::GetMaxPageWidth());
  EXPECT_LT(OzApplication::GetMinPageHeight(), OzApplication::GetMaxPageHeight());
  // Empties the record of opened URLs, so the comparison at the end sees this test's own calls.
  OzClearOpenedURLs();
  OzApplication::OpenURL("http://example.org/caf\x8E");  // Mac Roman e-acute
  // A failed open neither reports anything nor enters the record, which is why one URL is expected
  // below. The switch has to be turned off again by hand.
  OzLSFailOpens(true);
  OzApplication::OpenURL("http://example.org/");  // silent
  OzLSFailOpens(false);
  // The Mac Roman byte 8E has become the UTF-8 pair C3 A9, so the URL is converted before it is
  // opened.
  EXPECT_EQ(OzOpenedURLs(), std::vector<std::string>{"http://example.org/caf\xC3\xA9"});
}

}  // namespace
