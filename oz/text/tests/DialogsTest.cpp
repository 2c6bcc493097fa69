// The dialog controller's widget operations, file filters and name patterns, the open and
// save dialogs with their custom areas, and the transparent picture view.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "indesign/IApplication.h"
#include "indesign/K2Registry.h"
#include "mac/Resources.h"
#include "oz/K2Dialog.h"
#include "oz/K2OzDialogController.h"
#include "oz/MTransparentPictureView.h"
#include "oz/OzFileDialog.h"
#include "oz/OzUtils.h"
#include "oztest/DialogAnswers.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"

namespace {

constexpr PluginID kPlugin{0x43A01};
constexpr ClassID kOptionsDialogBoss{0x1F3EF};
constexpr ImplementationID kOptionsControllerImpl{0x1F3EF};
// The ids are consecutive, and the controller test relies on it: the range from kText to kCheck
// takes in the cluster and both pop-ups.
constexpr WidgetID kText{0x43AA1}, kCluster{0x43AA2}, kEmptyPopup{0x43AA3}, kPopup{0x43AA4}, kCheck{0x43AA5};

// The object model creates the controller from its registered id, so a test cannot hand it
// anything directly. It leaves its checks in the static onInit instead, which the controller calls
// with itself when its fields are initialized.
class OptionsController : public K2OzDialogController {
 public:
  using K2OzDialogController::K2OzDialogController;
  static inline std::function<void(OptionsController*)> onInit;
  void InitializeDialogFields() override {
    if (onInit) onInit(this);
  }
};

// Builds a length-prefixed string without a terminator: "*.dd" becomes 4, '*', '.', 'd', 'd'. One
// byte holds the length, so the text must stay within 255 characters. A pointer from P(...).data()
// is good only until the end of the full expression.
std::vector<uint8_t> P(const char* s) {
  std::vector<uint8_t> p{uint8_t(std::strlen(s))};
  p.insert(p.end(), s, s + std::strlen(s));
  return p;
}

class Dialogs : public oztest::SessionTest {
 protected:
  // Each registered class builds on a boss of the host and replaces a single interface of it, so
  // the rest of the dialog or widget behaves as the host's own. FileDialogs inherits this set-up.
  static void SetUpTestSuite() {
    K2ObjectModel::RegisterImpl<OptionsController>(kOptionsControllerImpl);
    K2ObjectModel::RegisterClass(kOptionsDialogBoss, kDialogBoss,
                                 {{IDialogController::kDefaultIID, kOptionsControllerImpl}});
    K2ObjectModel::RegisterImpl<MTransparentPictureView>(ImplementationID(0x1F3EE));
    K2ObjectModel::RegisterClass(ClassID(0x1F3EE), kPictureWidgetBoss,
                                 {{IControlView::kDefaultIID, ImplementationID(0x1F3EE)}});
  }
  void SetUp() override {
    SessionTest::SetUp();
    std::string path = std::string(OZ_RESOURCE_DIR) + "/oz_text_dialogs.rsrc";
    fRes = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    // An assertion that fails in SetUp keeps the test body from running, so no test goes on
    // without its resources.
    ASSERT_GE(fRes, 0);
  }
  void TearDown() override {
    CloseResFile(fRes);
    // The function is static and outlives the test; its checks would otherwise run in the next
    // test's dialog.
    OptionsController::onInit = nullptr;
    // Tests keep their dialogs in local variables, which are gone by now, so a count above 0 means
    // one was not released.
    EXPECT_EQ(OzLiveNavDialogCount(), 0);
    SessionTest::TearDown();
  }
  oztest::DialogAnswersScope fAnswers;
  SInt16 fRes = -1;
};

using oztest::Answer;
using oztest::Call;
using oztest::Choose;
using oztest::Step;

// ---- Name patterns and filters

TEST(FilePatterns, MatchAsTheFiltersNeed) {
  // The table pins down the less obvious rules. Case is ignored and '?' is an ordinary character.
  // A star between characters may stand for nothing ("a*b" fits "ab"), but a star at the end needs
  // at least one character ("data*" does not fit "data"). The pattern "*." fits names with and
  // without a dot.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.tsv", "DATA.TSV", true}, {"a*b*c", "aXbYbZc", true}, {"a*b", "ab", true},
      {"*.", "x", true},           {"*.", "any.name", true},   {"data", "data1", false},
      {"data*", "data", false},    {"data*", "data1", true},   {"d?ta", "data", false},
      {"d?ta", "d?ta", true},      {"*.txt", "a.txt.bak", false}, {"", "", true},
      {"*", "", false},            {"", "a", false},           {"*.dd", "Catalog.DD", true},
  };
  for (const Case& c : cases) {
    bool got = ozlib_namefitspattern(reinterpret_cast<const unsigned char*>(c.name), int32_t(std::strlen(c.name)),
                                     reinterpret_cast<const unsigned char*>(c.pattern), int32_t(std::strlen(c.pattern)));
    EXPECT_EQ(got, c.match) << c.pattern << " / " << c.name;
  }
}

TEST(FilePatterns, ManyStarsOnALongNameStayQuick) {
  // The name has no 'b', so the match must fail, but only after the stars have been tried. A
  // matcher that retried each star for each position of the others would take far too long; the
  // five seconds are a generous limit.
  std::string name(255, 'a'), pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ozlib_namefitspattern(reinterpret_cast<const unsigned char*>(name.data()), 255,
                                     reinterpret_cast<const unsigned char*>(pattern.data()), int32_t(pattern.size())));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(FileFilters, DefaultPatternsMergingAndGrowth) {
  // Without a pattern the filter makes one from its type code.
  OzFileFilter text(OzFourCC("TEXT"), nullptr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.mPatterns + 1), text.mPatterns[0]), "*.TEXT");
  // The zero byte at the end of the type is left out of the pattern.
  OzFileFilter short3(OSType(0x54585400), nullptr, nullptr);  // "TXT\0"
  EXPECT_EQ(std::string(reinterpret_cast<char*>(short3.mPatterns + 1), short3.mPatterns[0]), "*.TXT");

  OzFileFilterList list(OzFourCC("OzTb"));
  EXPECT_TRUE(list.Append(OzFileFilter(OzFourCC("TEXT"), nullptr, P("*.dd").data())));
  EXPECT_TRUE(list.Append(OzFileFilter(OzFourCC("TEXT"), nullptr, P("*.txt").data())));
  EXPECT_TRUE(list.Append(OzFileFilter(OzFourCC("????"), nullptr, P("*.x").data())));
  ASSERT_EQ(list.GetCount(), 1);
  const OzFileFilter& merged = list.Get(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(merged.mPatterns + 1), merged.mPatterns[0]), "*.dd;*.txt");
  // A pattern that would pass 27 characters is left out.
  EXPECT_TRUE(list.Append(OzFileFilter(OzFourCC("TEXT"), nullptr, P("*.averyveryverylong").data())));
  // "*.dd;*.txt" has 10 characters; a semicolon and the 19 of the new pattern would make 30.
  // Append still returns true.
  EXPECT_EQ(list.Get(0).mPatterns[0], 10);

  // Adds the types "AAAA" to "AAAP", 16 different ones, which with "TEXT" makes 17 entries.
  for (uint32_t t = 1; t <= 16; ++t) list.Append(OzFileFilter(OzFourCC("AAA@") + t, nullptr, nullptr));
  EXPECT_EQ(list.GetCount(), 17);
  EXPECT_EQ(list.GetCapacity(), 32);
  // The name "x" fits none of the patterns, so the type alone decides here. With type 0 in the
  // next two checks the name alone decides.
  EXPECT_TRUE(list.Accepts(OzFourCC("AAAA"), P("x").data()));
  EXPECT_TRUE(list.Accepts(0, P("notes.TXT").data()));
  EXPECT_FALSE(list.Accepts(0, P("notes.doc").data()));
}

// ---- The controller

TEST_F(Dialogs, ControllerWidgetsByIdDownThePanel) {
  // Set before the dialog is made, so that it is in place whenever the fields are initialized.
  OptionsController::onInit = [](OptionsController* c) {
    // The same -1 stands for text that is no number and for a widget that is not there, so callers
    // cannot tell the two apart.
    EXPECT_EQ(c->GetTextAsInt32(kText), -1) << "abc is no number";
    c->SetTextAsInt32(kText, -42);
    EXPECT_EQ(c->GetTextControlData(kText).GetUTF8(), "-42");
    EXPECT_EQ(c->GetTextAsInt32(kText), -42);
    EXPECT_EQ(c->GetTextAsInt32(WidgetID(0x9999)), -1) << "a missing widget";

    // The list starts empty and takes both strings of the resource; a list that already has
    // entries is left alone, as the second pop-up shows.
    c->InitPopupUsingSTR(kEmptyPopup, 30001);
    InterfacePtr<IStringListControlData> list(
        static_cast<IStringListControlData*>(c->QueryWidget(kEmptyPopup, IStringListControlData::kDefaultIID)));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Length(), 2);
    EXPECT_EQ(list->GetString(1).GetUTF8(), "Second");
    c->InitPopupUsingSTR(kPopup, 30001);  // has entries already: unchanged
    InterfacePtr<IStringListControlData> full(
        static_cast<IStringListControlData*>(c->QueryWidget(kPopup, IStringListControlData::kDefaultIID)));
    EXPECT_EQ(full->Length(), 3);

    EXPECT_EQ(c->GetSelectedPopupItem(kPopup), 0);
    c->SelectPopupItem(kPopup, 2);
    EXPECT_EQ(c->GetSelectedPopupItem(kPopup), 2);
    // An index of -1 clears the selection, and reading it back gives -1 as well.
    c->SelectPopupItem(kPopup, -1);
    EXPECT_EQ(c->GetSelectedPopupItem(kPopup), -1);
    EXPECT_EQ(c->GetSelectedPopupItem(WidgetID(0x9999)), -1);
    // The scripted answer below tries to choose this entry, which must then be reported as an
    // error.
    c->SetPopupItemEnabled(kPopup, 1, false);

    // Disables everything in the id range. The check box, the text and the pop-up are enabled
    // again one by one, while the cluster is left out and so must still be disabled at the end.
    c->EnableWidgetRange(kText, kCheck, false);
    InterfacePtr<IControlView> check(static_cast<IControlView*>(c->QueryWidget(kCheck, IControlView::kDefaultIID)));
    EXPECT_FALSE(check->IsEnabled());
    c->EnableWidget(kCheck, true);
    c->EnableWidget(kText, true);
    c->EnableWidget(kPopup, true);
    EXPECT_TRUE(check->IsEnabled());
    c->EnableWidget(WidgetID(0x9999), true);  // ignored
    InterfacePtr<IControlView> cluster(static_cast<IControlView*>(c->QueryWidget(kCluster, IControlView::kDefaultIID)));
    EXPECT_FALSE(cluster->IsEnabled());
  };
  K2Dialog dialog(15300, kPlugin);
  ASSERT_NE(dialog.GetDialog(), nullptr);
  // The answers are queued before DoModal, which then plays them. The first step picks the
  // disabled entry and fails, but the script goes on to the text and OK, so DoModal still returns
  // true.
  Answer(OzDialogKind::kHostDialog, 15300,
         {Step(OzAnswerStep::kPopup, int32(kPopup.Get()), 1), oztest::Text(int32(kText.Get()), "17"),
          Step(OzAnswerStep::kOK)});
  EXPECT_TRUE(dialog.DoModal());
  auto errors = OzTakeDialogErrors();
  ASSERT_EQ(errors.size(), 1u) << "the disabled entry cannot be chosen";
  SCOPED_TRACE(errors[0]);
  EXPECT_NE(errors[0].find("entry 1"), std::string::npos);
  InterfacePtr<IDialogController> c(dialog.GetDialogPanel(), IDialogController::kDefaultIID);
  // The controller is read after the dialog has closed: the typed 17 has replaced the -42 set
  // during initialization.
  EXPECT_EQ(static_cast<OptionsController*>(c.get())->GetTextAsInt32(kText), 17);
}

// ---- File dialogs

class FileDialogs : public Dialogs {
 protected:
  // The files cover the ways a filter can decide: Catalog.dd fits the pattern, "typed" fits only
  // by its file type, and notes.doc fits neither.
  void SetUp() override {
    Dialogs::SetUp();
    ASSERT_TRUE(fDir.ok());
    fDir.Write("Catalog.dd", "descriptor");
    fDir.Write("notes.doc", "notes");
    fDir.Write("typed", "typed");
    SetType(fDir / "typed", OzFourCC("TEXT"));
    fDir.MakeDir("sub");
    fFilters.Append(OzFileFilter(OzFourCC("TEXT"), nullptr, P("*.dd").data()));
  }
  static void SetType(const std::string& path, OSType type) {
    FSRef ref;
    ASSERT_EQ(OzFSRefFromPOSIXPath(path.c_str(), &ref), 0);
    FSCatalogInfo info{};
    // The Finder information is read first and only the type is changed, so that writing it back
    // keeps the other fields. It is a plain byte array, hence the copies in and out.
    FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
    FileInfo finder;
    std::memcpy(&finder, info.finderInfo, sizeof finder);
    finder.fileType = type;
    std::memcpy(info.finderInfo, &finder, sizeof finder);
    FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
  }
  // Each unit is cut down to one char, which is enough for the plain ASCII names used here.
  std::string Name(const OzFileReply& r) {
    tstring n;
    r.mFile.GetFileName(n);
    std::string out;
    for (size_t i = 0; i < n.length(); ++i) out.push_back(char(n[i]));
    return out;
  }
  oztest::ScratchFolder fDir{"dialogs"};
  OzFileFilterList fFilters{OzFourCC("OzTb")};
};

// Records what the dialog reports to its custom area. The tests change `refuse` while the dialog
// is running to turn files away or let them through.
class RecordingHook : public OzFileDialogHook {
 public:
  void OnDialogInit() override {
    inits++;
    SetButton(0, 1);
  }
  // Items arrive numbered within the whole dialog; less the offset they count from the first item
  // of the area, starting at 0.
  void OnDialogItemEvent(int item) override { items.push_back(item - GetItemOffset()); }
  bool OnFileOpen(const OzFile& f) override {
    tstring n;
    f.GetFileName(n);
    // Refused files are counted too.
    opened++;
    return !refuse;
  }
  int inits = 0, opened = 0;
  bool refuse = false;
  std::vector<int> items;
};

TEST_F(FileDialogs, TheOpenDialogOffersWhatTheFiltersAndThePredicateAccept) {
  struct Case {
    const char* file;
    bool (*predicate)(const OzFile&);
    bool chosen;
  } cases[] = {
      {"Catalog.dd", nullptr, true},
      {"typed", nullptr, true},       // by its type
      {"notes.doc", nullptr, false},  // neither type nor pattern
      {"Catalog.dd", [](const OzFile&) { return false; }, false},
      {"sub", nullptr, true},  // folders are always shown
  };
  OzProduct::Init(P("Tabulon").data(), P("Tabulon Catalog").data());
  for (const Case& c : cases) {
    OzGetFileDialog dialog(P("Choose a data descriptor:").data(), c.predicate, nullptr, nullptr, 0, &fFilters);
    Answer(OzDialogKind::kGetFile, 0, {Choose(fDir / c.file)});
    // DoModal returns true even when nothing was chosen; whether there is a file is told by mValid
    // in the reply.
    EXPECT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetReply().mValid, c.chosen) << c.file;
    if (c.chosen) {
      EXPECT_EQ(Name(dialog.GetReply()), c.file);
    }
    auto errors = OzTakeDialogErrors();
    // A choice of something the dialog does not show is recorded as an error, so errors are
    // expected exactly in the cases that choose nothing.
    EXPECT_EQ(errors.empty(), c.chosen) << c.file;
  }
  // The record is that of the last dialog in the loop.
  OzNavDialogRecord shown = OzLastNavDialog();
  EXPECT_EQ(shown.title, "Choose a data descriptor:");
  EXPECT_EQ(shown.clientName, "Tabulon Catalog");
  EXPECT_TRUE(shown.flags & kNavNoTypePopup) << "one filter hides the type pop-up";
  EXPECT_TRUE(shown.flags & kNavSelectAllReadableItem);
  EXPECT_TRUE(shown.flags & kNavDontAddTranslateItems);
  EXPECT_FALSE(shown.flags & (kNavAllowPreviews | kNavAllowMultipleFiles | kNavAllowInvisibleFiles));

  OzGetFileDialog none(P("No filters").data(), nullptr, nullptr, nullptr, 1, nullptr);
  Answer(OzDialogKind::kGetFile, 0, {Choose(fDir / "Catalog.dd"), Step(OzAnswerStep::kCancel)});
  EXPECT_TRUE(none.DoModal());
  EXPECT_FALSE(none.GetReply().mValid) << "without a filter list no file is shown";
  EXPECT_TRUE(OzLastNavDialog().flags & kNavAllFilesInPopup);
  // The one error comes from choosing the hidden file; the cancel adds none.
  EXPECT_EQ(OzTakeDialogErrors().size(), 1u);
}

TEST_F(FileDialogs, TheCustomAreaGetsItsItemsEventsAndCanRefuseAFile) {
  RecordingHook hook;
  OzGetFileDialog dialog(P("Open").data(), nullptr, nullptr, nullptr, 0, &fFilters, 30350, &hook);
  hook.refuse = true;
  // The first file meets a hook that refuses and the dialog stays open. The call then changes the
  // hook between two steps, so the second file is taken.
  Answer(OzDialogKind::kGetFile, 30350,
         {Step(OzAnswerStep::kHit, 2), Choose(fDir / "Catalog.dd"), Call([&] { hook.refuse = false; }),
          Choose(fDir / "typed")});
  EXPECT_TRUE(dialog.DoModal());
  EXPECT_TRUE(OzTakeDialogErrors().empty());
  EXPECT_EQ(hook.inits, 1);
  EXPECT_EQ(hook.items, std::vector<int>{1}) << "the area's second item, relative to its first";
  // The hook was asked about both files, the refused one and the accepted one.
  EXPECT_EQ(hook.opened, 2);
  ASSERT_TRUE(dialog.GetReply().mValid);
  EXPECT_EQ(Name(dialog.GetReply()), "typed") << "the refused file was not taken";
  OzNavDialogRecord shown = OzLastNavDialog();
  EXPECT_EQ(shown.customItems, 2);
  EXPECT_EQ(shown.customRect.right - shown.customRect.left, 200 + 20);
  EXPECT_EQ(shown.customRect.bottom - shown.customRect.top, 60 + 10);
  // The hook set button 0 counted from its own first item, while this call wants the number within
  // the whole dialog, so the offset is added.
  EXPECT_EQ(OzDialogHook::GetDialogButton(hook.GetDialog(), int16_t(hook.GetItemOffset())), 1) << "set at init";
}

TEST_F(FileDialogs, TheSaveDialogAsksBeforeReplacingAndStartsAtTheDefaultFile) {
  FSRef dirRef;
  ASSERT_EQ(OzFSRefFromPOSIXPath(fDir.path().c_str(), &dirRef), 0);
  OzFile folder(dirRef);
  OzFile existing(folder, P("Catalog.dd").data());
  // `replace` is expected only when an existing file was chosen and the question confirmed. A new
  // name is valid without it, and a reply that is not valid must not claim a replacement.
  struct Case {
    std::vector<OzAnswerStep> steps;
    bool valid;
    bool replace;
    const char* name;
  } cases[] = {
      {{Choose(fDir / "Catalog.dd")}, false, false, ""},  // not confirmed: stays open, then cancelled
      {{Choose(fDir / "Catalog.dd", 1)}, true, true, "Catalog.dd"},
      {{Choose(fDir / "new.tsv")}, true, false, "new.tsv"},
      {{Step(OzAnswerStep::kOK)}, true, false, "Untitled.tsv"},  // the default name where it starts
      {{Step(OzAnswerStep::kCancel)}, false, false, ""},
  };
  for (auto& c : cases) {
    OzPutFileDialog dialog(P("Save the data file as:").data(), &existing, P("Untitled.tsv").data(), 0, &fFilters);
    Answer(OzDialogKind::kPutFile, 0, c.steps);
    EXPECT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetReply().mValid, c.valid) << c.name;
    EXPECT_EQ(dialog.GetReply().mReplace, c.replace) << c.name;
    if (c.valid) {
      EXPECT_EQ(Name(dialog.GetReply()), c.name);
    }
    // Takes away the errors of this case so that they do not pile up for later ones.
    OzTakeDialogErrors();
  }
  // The last case was cancelled, but its record still shows what the dialog was set up with.
  OzNavDialogRecord shown = OzLastNavDialog();
  EXPECT_TRUE(shown.save);
  EXPECT_EQ(shown.saveFileName, "Untitled.tsv");
  EXPECT_EQ(shown.fileType, OzFourCC("TEXT"));
  EXPECT_EQ(shown.fileCreator, OzFourCC("OzTb"));
  EXPECT_EQ(shown.location, fDir.path()) << "the folder of the default file";
}

TEST_F(FileDialogs, AFileDialogOpenedFromADialogHasItsWindowAsParent) {
  K2Dialog options(15300, kPlugin);
  WindowRef seen = nullptr;
  Answer(OzDialogKind::kHostDialog, 15300,
         {Call([&] {
            // The file dialog runs inside a step of the options dialog, so that one is still open.
            // Its answer is queued here, and the parent window is noted at once, while this dialog
            // is the last one shown.
            OzGetFileDialog dialog(P("Open").data(), nullptr, nullptr, nullptr, 0, &fFilters);
            Answer(OzDialogKind::kGetFile, 0, {Step(OzAnswerStep::kCancel)});
            dialog.DoModal();
            seen = OzLastNavDialog().parentWindow;
          }),
          Step(OzAnswerStep::kCancel)});
  options.DoModal();
  InterfacePtr<IWindow> window(options.GetDialogPanel(), IWindow::kDefaultIID);
  EXPECT_EQ(seen, static_cast<WindowRef>(window->GetSysWindow()));
}

// ---- The picture view

TEST_F(Dialogs, ThePictureViewDrawsWhiteTransparentAndRestoresThePort) {
  InterfacePtr<IControlView> view(static_cast<IControlView*>(CreateObject(ClassID(0x1F3EE), IControlView::kDefaultIID)));
  ASSERT_TRUE(view);
  CGrafPtr port = OzNewPort();
  view->SetPort(port);
  view->SetFrame(PMRect(10, 20, 110, 120));
  view->SetRsrc(kPlugin, 29551);
  RGBColor red{0xFFFF, 0, 0};
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(port);
  // Red as the port's background makes the view's change visible: green is 0 in red but 0xFFFF in
  // white. The port is made current only for this call, so that the later check of the current
  // port means something.
  RGBBackColor(&red);
  SetPort(saved);
  view->ForceRedraw();
  auto drawn = OzPortDrawing(port);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].mode, transparent);
  EXPECT_EQ(drawn[0].backColor.green, 0xFFFF) << "over white";
  EXPECT_EQ(drawn[0].dstRect.left, 10);
  // The frame starts at 20 and ends at 120, so this drawing ends 50 below the frame's top and does
  // not fill it.
  EXPECT_EQ(drawn[0].dstRect.bottom, 70);
  EXPECT_EQ(drawn[1].mode, srcOr) << "one-bit copy becomes OR";
  EXPECT_EQ(drawn[2].mode, srcXor) << "other modes stand";
  EXPECT_EQ(drawn[2].backColor.green, 0) << "the port's own colour is back";
  // The port must be left with no drawing procedures of its own once the picture is drawn.
  EXPECT_EQ(GetPortGrafProcs(port), nullptr);
  GetPort(&saved);
  EXPECT_NE(saved, port) << "the current port is restored";

  view->SetRsrc(kPlugin, 29999);  // no such picture: nothing drawn
  view->ForceRedraw();
  // The port's record grows with each drawing, so the count staying at 3 shows that nothing was
  // added.
  EXPECT_EQ(OzPortDrawing(port).size(), 3u);
  // The view lets go of the port before the port is disposed of.
  view->SetPort(nullptr);
  OzDisposePort(port);
}

TEST(QDRects, FromWindowSystemRectangles) {
  // The width is negative, so the sides are swapped: 10.7 - 5.5 = 5.2 becomes the left edge. Edges
  // are cut to whole numbers, not rounded: 10.7 gives 10, and 20.2 + 30.9 = 51.1 gives 51.
  Rect r = QDRectFromHIRect(HIRect{{10.7, 20.2}, {-5.5, 30.9}});
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 51);
}

}  // namespace
