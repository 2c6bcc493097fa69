// Imports into a story of a document: text and its formatting, the messages of problems
// written into the text and the alert that sums them up, one undo step, failing insertions,
// frozen views and redraws, and style sheets defined and applied.
#include <gtest/gtest.h>

#include <functional>

#include "SigiloTestSupport.h"
#include "indesign/IApplication.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISubject.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "mac/Appearance.h"
#include "mac/OSUtils.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "tags/SigiloImport.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

using namespace sigilotest;

namespace {

// The plug-in, class and implementation IDs share one number but are separate ID types, so they
// don't collide. Registering under kTestOwner lets TearDown drop both registrations with one
// UnregisterPlugIn call.
constexpr PluginID kTestOwner{0x1F4E9};
constexpr ClassID kWatchBoss{0x1F4E9};
constexpr ImplementationID kWatchImpl{0x1F4E9};

// Sees every text insertion the import processes (on the session's subject): advances the
// tick clock, notes what the views show, and makes later insertions fail on demand.
struct Watch {
  int32_t inserts = 0;
  // A negative value means no failure is injected. The failure is armed after an insertion has
  // finished, so the first insertion of an import can't be made to fail: 1 acts like 2.
  int32_t failFrom = -1;          // the insertion from which on insertions fail
  uint32_t ticksPerInsert = 0;    // after the first insertion (the story's firewall)
  std::vector<bool> drawing;      // the front view's drawing at each insertion
  std::vector<int32_t> redraws;   // its invalidations at each insertion
  std::vector<ThemeCursor> cursors;  // the cursor shown at each insertion
  IDataBase* db = nullptr;
};
// The observer is created through its boss class and takes no argument from the test, so it finds
// its Watch through this global. Null makes Update do nothing.
Watch* gWatch = nullptr;

class WatchObserver : public CObserver {
 public:
  using CObserver::CObserver;
  // Counts a command when it is a text insertion, reported after its Do and in state kDone; a
  // failed insertion is therefore not counted. The cursor is noted for each counted insertion, but
  // drawing and redraws get an entry just when there is a front view, so the vectors line up only
  // while a window is open.
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    auto* cmd = static_cast<ICommand*>(changedBy);
    if (!gWatch || !cmd || change != kAfterDoMessageBoss || ::GetClass(cmd) != kInsertTextCmdBoss) return;
    if (cmd->GetCommandState() != ICommand::kDone) return;
    if (++gWatch->inserts > 1) OzTicksAdvance(gWatch->ticksPerInsert);
    gWatch->cursors.push_back(OzGetThemeCursor());
    if (K2LayoutView* view = LayoutUIUtils::GetFrontView(gWatch->db)) {
      gWatch->drawing.push_back(view->IsDrawingEnabled());
      gWatch->redraws.push_back(view->GetInvalidationCount());
    }
    // Looks one insertion ahead, because the current one is already done. With failFrom 4, the
    // third insertion gives 3 + 1 >= 4 and arms the failure that the fourth then meets.
    if (gWatch->failFrom >= 0 && gWatch->inserts + 1 >= gWatch->failFrom) OzCmdFailClass(kInsertTextCmdBoss);
  }
};

class SigiloImport : public SigiloSession {
 protected:
  // Binds the observer to kWatchBoss under IObserver's default IID, the interface that Observe
  // asks for when it creates the object.
  void RegisterMore() override {
    K2ObjectModel::RegisterImpl<WatchObserver>(kWatchImpl, kTestOwner);
    K2ObjectModel::RegisterClass(kWatchBoss, kInvalidClass, {{IObserver::kDefaultIID, kWatchImpl}}, kTestOwner);
  }
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone; the wrapper stops this
    // one too, before it builds a document on a half-made session.
    ASSERT_NO_FATAL_FAILURE(SigiloSession::SetUp());
    fDocRef = oztest::NewLetterDocument("I");
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
    LayoutUIUtils::OpenLayoutWindow(fDB);
    fFrame = oztest::NewFrame(fDB, oztest::FirstSpreadLayer(fDB), PMRect(36, 36, 576, 756), true);
    // Building the document and its frame may leave undo steps. Clearing them here lets the tests
    // expect exact counts: 0 after a refused import, 1 after a successful one.
    OzClearUndoHistory();
  }
  // The order matters: the observer is detached while the session still exists, the document is
  // released before the base class tears the session down, and the test's classes are unregistered
  // last, when no object of theirs is left. The injected failure and the global error code are
  // process-wide, so they are reset or the next test would inherit them.
  void TearDown() override {
    if (fObserver) {
      InterfacePtr<ISubject> session(GetExecutionContextSession(), ISubject::kDefaultIID);
      session->DetachObserver(fObserver.get(), IID_IDOCUMENTCOMMANDS, IObserver::kDefaultIID);
      fObserver.reset();
    }
    gWatch = nullptr;
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    fDocRef.reset();
    SigiloSession::TearDown();
    K2ObjectModel::UnregisterPlugIn(kTestOwner);
  }
  // Keeps a bare pointer to the caller's Watch, a local that is already gone when TearDown runs.
  // TearDown must therefore detach the observer before it does anything that could insert text.
  void Observe(Watch* w) {
    w->db = fDB;
    gWatch = w;
    fObserver.reset(CreateObject2<IObserver>(kWatchBoss));
    InterfacePtr<ISubject> session(GetExecutionContextSession(), ISubject::kDefaultIID);
    session->AttachObserver(fObserver.get(), IID_IDOCUMENTCOMMANDS, IObserver::kDefaultIID);
  }
  // Starts from the default preferences and replaces just the two flag bytes. Returns the import's
  // own result: 0 for success, or a code that Alert can turn into text.
  int16_t Import(const std::string& bytes, uint8_t flags0 = kSigiloQuotes | kSigiloInterpret, uint8_t flags1 = 0) {
    OzRef<XStory> story(new XStory(OzPageItem(fDoc, fFrame)));
    Input in(bytes);
    sigiloprefs p;
    sigilo_initprefs(&p);
    p.flags0 = flags0;
    p.flags1 = flags1;
    return sigilo_gettext(story.get(), &in.stream, &p);
  }
  // Adds a reference because the callers hold the result in an InterfacePtr, which releases it.
  ITextModel* Model() {
    OzStory s(OzPageItem(fDoc, fFrame));
    ITextModel* m = s.GetTextModel();
    if (m) m->AddRef();
    return m;
  }
  // Leaves out the last character of the model, the story's closing paragraph mark, so an
  // untouched story of length 1 reads as an empty string.
  std::u16string Text() {
    InterfacePtr<ITextModel> m(Model());
    return m->GetText(0, m->TotalLength() - 1);
  }
  // Uses EXPECT because ASSERT can't be used in a function that returns a value. A missing
  // attribute is reported and a default value returned, so the test goes on without a null access.
  template <class I>
  typename I::ValueType At(int32 index, ClassID cls) {
    InterfacePtr<ITextModel> m(Model());
    InterfacePtr<IComposeScanner> scan(m, IComposeScanner::kDefaultIID);
    int32 count = 0;
    InterfacePtr<I> a(static_cast<I*>(scan->QueryAttributeAt(index, cls, I::kDefaultIID, &count)));
    EXPECT_TRUE(a) << std::hex << cls.Get() << " at " << index;
    return a ? a->Get() : typename I::ValueType();
  }
  UID ParagraphStyleAt(int32 index) {
    InterfacePtr<ITextModel> m(Model());
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(m->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    int32 count = 0;
    return strand->GetStyleUID(index, &count);
  }
  // Searches the font's style name, so "Bold Italic" counts as bold as well.
  bool Bold(int32 index) { return At<ITextAttrString>(index, kTextAttrFontStyleBoss).GetUTF8().find("Bold") != std::string::npos; }
  static std::string Alert(int16_t code) { return OzAlert::BuildErrorString(code).GetUTF8(); }

  OzRef<OzDocument> fDocRef;
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
  UID fFrame;
  InterfacePtr<IObserver> fObserver;
};

// -50 is the Mac OS paramErr. The story object is released before the checks so that they also
// cover whatever its destruction does to the document.
TEST_F(SigiloImport, AMissingStoryOrStreamChangesNothing) {
  Input in("text");
  OzRef<XStory> story(new XStory(OzPageItem(fDoc, fFrame)));
  EXPECT_EQ(sigilo_gettext(nullptr, &in.stream, nullptr), -50);
  EXPECT_EQ(sigilo_gettext(story.get(), nullptr, nullptr), -50);
  story.reset();
  EXPECT_EQ(OzUndoStepCount(), 0);
  EXPECT_EQ(Text(), u"");
}

TEST_F(SigiloImport, MessagesGoWhereTheProblemWasAndTheAlertCountsThem) {
  // Without kSigiloInsertErrors a bad tag is dropped silently and the result is 0; without
  // kSigiloInterpret the tag is plain text. The element number counts empty places too: in the *p
  // case seven commas stand before "Klingon", making it element 8.
  struct Case {
    const char* input;
    uint8_t flags0;
    int16_t result;
    std::u16string text;
  } cases[] = {
      {"a<G>b", kSigiloInterpret, 0, u"ab"},
      {"a<G>b", kSigiloInterpret | kSigiloInsertErrors, 10003, u"a[Sigilo: unknown tag; tag G]b"},
      {"<*p(5,,,,,,,\"Klingon\")>x", kSigiloInterpret | kSigiloInsertErrors, 10003,
       u"[Sigilo: unknown language; tag *p; element 8]x"},
      {"a<&nb(20,20,,,,,\"Wavy\")>b", kSigiloInterpret | kSigiloInsertErrors, 10003,
       u"a[Sigilo: unknown stroke type; tag &nb; element 7]b"},
      {"a<G>b", 0, 0, u"a<G>b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(Import(c.input, c.flags0), c.result);
    EXPECT_EQ(Text(), c.text);
    // Takes the import back so that the next case starts from an empty story and can compare the
    // whole text.
    ASSERT_TRUE(OzUndo());
  }
  // One message gives 10003, several give 10004, and the alert begins with their number. This
  // import is not undone, so the check after the next one looks at the last character alone.
  EXPECT_EQ(Import("<G><G><G>x", kSigiloInterpret | kSigiloInsertErrors), 10004);
  EXPECT_EQ(Alert(10004).rfind("3 error messages", 0), 0u) << Alert(10004);
  // A translation table that cannot be read ends the import, with its OS error.
  Folders folders;
  EXPECT_EQ(Import("a<&tt\"missing\">b", kSigiloInterpret | kSigiloInsertErrors), 10005);
  // The story ends in "a": the text before the bad tag is kept and the "b" after it is not read.
  // -43 is the Mac OS fnfErr, file not found.
  EXPECT_EQ(Text().substr(Text().size() - 1), u"a");
  EXPECT_NE(Alert(10005).find("-43"), std::string::npos) << Alert(10005);
}

TEST_F(SigiloImport, AMessageHasTheFormattingOfTheStartInPlainFace) {
  ASSERT_EQ(Import("<B>ab<G>c", kSigiloInterpret | kSigiloInsertErrors), 10003);
  std::u16string t = Text();
  ASSERT_EQ(t, u"ab[Sigilo: unknown tag; tag G]c");
  EXPECT_TRUE(Bold(0));
  // Index 3 is the "S" after the bracket, since "ab" takes 0 and 1 and the bracket 2. The final
  // "c" is bold again, so the message did not disturb the current attributes.
  EXPECT_FALSE(Bold(3)) << "the message is plain";
  EXPECT_TRUE(Bold(int32(t.size() - 1)));
}

TEST_F(SigiloImport, FormattedErrorTexts) {
  // Message and token are Pascal strings with a length byte in front; the literals are split so
  // that the hex escape doesn't swallow the following "b". An empty token or a number of 0 leaves
  // its part out. The capacity includes the closing zero: 8 leaves room for the seven characters
  // of "[Sigilo".
  struct Case {
    const char* message;
    const char* token;
    long number;
    unsigned long capacity;
    std::u16string text;
  } cases[] = {
      {"\x03" "bad", "\x01" "G", 0, 256, u"[Sigilo: bad; tag G]"},
      {"\x03" "bad", "", 3, 256, u"[Sigilo: bad; element 3]"},
      {"\x03" "bad", "\x02" "*p", 8, 256, u"[Sigilo: bad; tag *p; element 8]"},
      {"\x03" "bad", "\x01" "G", 0, 8, u"[Sigilo"},
  };
  for (const Case& c : cases) {
    unsigned short out[256];
    sigilo_formaterror(reinterpret_cast<const unsigned char*>(c.message), reinterpret_cast<const unsigned char*>(c.token),
                       c.number, out, c.capacity);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), c.text);
  }
}

TEST_F(SigiloImport, OneUndoTakesBackTheTextAndTheStylesItMade) {
  // The first line only defines the style and adds no text, so "Title" starts at index 0. The undo
  // then has to remove both the text and the new style.
  ASSERT_EQ(Import("@Head=[S\"\",\"Head\"]<*C>\r@Head:Title\rBody\r"), 0);
  EXPECT_EQ(Text(), u"Title\rBody\r");
  UID head = fDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(u"Head"));
  ASSERT_TRUE(head.IsValid());
  EXPECT_EQ(ParagraphStyleAt(0), head);
  ASSERT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0), PMString("A8DcImport"));
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Text(), u"");
  EXPECT_FALSE(fDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(u"Head")).IsValid());
}

TEST_F(SigiloImport, AFailingInsertionEndsTheImportKeepingWhatWasWritten) {
  Watch w;
  w.failFrom = 4;  // the firewall, two paragraphs, then the third fails
  Observe(&w);
  EXPECT_EQ(Import("one\rtwo\rthree\rfour\r", kSigiloInterpret | kSigiloFreezeViews), 28);
  OzCmdResetFailure();
  EXPECT_EQ(Text(), u"one\rtwo\r");
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), 0) << "the sequence is closed";
  K2LayoutView* view = LayoutUIUtils::GetFrontView(fDB);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->IsDrawingEnabled()) << "unfrozen after a failure too";
  ASSERT_FALSE(w.drawing.empty());
  // The last entry comes from the insertion of "two", since the failed one is not recorded.
  EXPECT_FALSE(w.drawing.back()) << "frozen while importing";
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Text(), u"");
}

TEST_F(SigiloImport, TheMainStoryIsRedrawnEvery121TicksAtParagraphEnds) {
  Watch w;
  // The clock stands at 50 after p1, 100 after p2 and 150 after p3, so the first redraw falls at
  // the end of p3 and shows at entry 4. Counting again from 150, p6 brings 300 and the second
  // redraw, seen at entry 7. Entry 1 is the baseline, which removes redraws from before the
  // paragraphs.
  w.ticksPerInsert = 50;
  Observe(&w);
  ASSERT_EQ(Import("p1\rp2\rp3\rp4\rp5\rp6\rp7\r"), 0);
  // The insertion of paragraph n (entry n) shows the redraws up to the end of paragraph n-1.
  ASSERT_EQ(w.redraws.size(), 8u);
  std::vector<int32_t> after;
  for (size_t n = 1; n < w.redraws.size(); ++n) after.push_back(w.redraws[n] - w.redraws[1]);
  EXPECT_EQ(after, (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 2}));
  for (bool d : w.drawing) EXPECT_TRUE(d) << "not frozen without the setting";
}

TEST_F(SigiloImport, TheWatchShowsForTheWholeImportAndTheCursorComesBack) {
  // Starts from a cursor that is neither the watch nor the arrow, so restoring a fixed default
  // would not pass. The arrow is set at the end because the cursor outlives the test.
  SetThemeCursor(kThemeIBeamCursor);
  Input in("text");
  EXPECT_EQ(sigilo_gettext(nullptr, &in.stream, nullptr), -50);
  EXPECT_EQ(OzGetThemeCursor(), kThemeIBeamCursor) << "no import, no watch";
  Watch w;
  w.failFrom = 3;
  Observe(&w);
  EXPECT_EQ(Import("p1\rp2\rp3\r"), 28);  // a failing insertion ends it early
  OzCmdResetFailure();
  ASSERT_FALSE(w.cursors.empty());
  for (ThemeCursor c : w.cursors) EXPECT_EQ(c, kThemeWatchCursor);
  EXPECT_EQ(OzGetThemeCursor(), kThemeIBeamCursor);
  SetThemeCursor(kThemeArrowCursor);
}

TEST_F(SigiloImport, TheLastParagraphGetsItsAttributesAndMissingStylesComeFromNormal) {
  ASSERT_EQ(Import("first\r<*R>tail"), 0);
  EXPECT_EQ(Text(), u"first\rtail");
  // "first" and its return take 0 to 5, so 6 is the "t" of "tail", a paragraph that no return
  // closes. Alignment 2 comes from *R; 0 shows that the paragraph before it was left alone.
  EXPECT_EQ(At<ITextAttrAlign>(6, kTextAttrAlignmentBoss), 2);
  EXPECT_EQ(At<ITextAttrAlign>(0, kTextAttrAlignmentBoss), 0);

  ASSERT_EQ(Import("@Ghost:x\r@Ghost=[S]<*C>\ry\r", kSigiloInterpret | kSigiloInsertErrors), 10003);  // 51
  UID ghost = fDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(u"Ghost"));
  ASSERT_TRUE(ghost.IsValid());
  OzParagraphStyleInfo info(ghost, fDoc);
  // Starts at -1 so that a call which reports success without setting a value fails the check.
  // Either no alignment of its own or 0 is accepted; the refused <*C> would give something else.
  OzTextAlignmentType a = -1;
  EXPECT_TRUE(!info.ParagraphAttributes().GetAlignment(&a) || a == 0) << "a later definition changes nothing";
}

}  // namespace
