// The engine's adapter over the host layers and link-tag access: links on text ranges and
// frames, the document's data-set name, key resolution and merging, keeping a selection.
#include <filesystem>
#include <fstream>
#include <string>

#include "CatalogTestSupport.h"
#include "catalog/ITagData.h"
#include "engine/XClasses.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxdd.h"
#include "indesign/IApplication.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITextAttributes.h"
#include "mac/Files.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/tstring.h"
#include "oztest/Frames.h"

namespace {

using namespace cattest;

std::string Key(const tbx_keyfield& k) { return P(k.key); }
void SetKey(tbx_keyfield* k, const std::string& s) { SetP(k->key, s, 256); }

class LinkAccess : public CatalogDocument {
 protected:
  void SetUp() override {
    CatalogDocument::SetUp();
    if (HasFatalFailure()) return;
    mLayer = oztest::FirstSpreadLayer(mDB);
  }
  XPageItem Frame(bool text, double x = 0) {
    return XPageItem(OzPageItem(mDoc.get(), oztest::NewFrame(mDB, mLayer, PMRect(x, 0, x + 200, 100), text)));
  }
  // A text frame holding text, and its story.
  OzRef<XStory> TextFrame(const std::u16string& text, XPageItem* frame, double x = 0) {
    *frame = Frame(true, x);
    OzRef<XStory> s(new XStory(*frame));
    EXPECT_TRUE(s->PutText(0, reinterpret_cast<const unsigned short*>(text.data()), text.size()));
    return s;
  }
  UID mLayer;
};

TEST_F(LinkAccess, TextLinksAreAppliedFoundAndClearedByRun) {
  XPageItem frame;
  OzRef<XStory> s = TextFrame(u"alpha beta gamma", &frame);
  tbx_keyfield a = Link(u"S", "A", "F"), b = Link(u"S", "B", "F"), got;
  long st = 0, en = 5;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &a));
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cTagOn");
  st = 6, en = 10;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &b));
  st = 11, en = 16;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &a));
  st = 5, en = 4;
  EXPECT_FALSE(s->ApplyTag(&st, &en, &a));  // reversed

  struct {
    const char* what;
    long start, end;
    bool last, found;
    long outstart, outend;
    const char* key;
  } cases[] = {
      {"first in all", 0, 16, false, true, 0, 5, "A"},
      {"first from inside a run", 3, 8, false, true, 0, 5, "A"},
      {"first in the gap", 5, 6, false, false, 0, 0, ""},
      {"first, empty range", 7, 7, false, false, 0, 0, ""},
      {"last in all", 0, 16, true, true, 11, 16, "A"},
      {"last before the third", 0, 9, true, true, 6, 10, "B"},
      {"last in the gap", 10, 11, true, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    long os = -1, oe = -1;
    std::memset(&got, 0, sizeof got);
    bool found = c.last ? s->FindLastTag(&got, c.start, c.end, &os, &oe) : s->FindFirstTag(&got, c.start, c.end, &os, &oe);
    ASSERT_EQ(found, c.found) << c.what;
    if (!found) continue;
    EXPECT_EQ(os, c.outstart) << c.what;
    EXPECT_EQ(oe, c.outend) << c.what;
    EXPECT_EQ(Key(got), c.key) << c.what;
  }
  // A link over text of two point sizes is still one run.
  {
    InterfacePtr<ITextAttrRealNumber> size(CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss));
    size->Set(20);
    ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttribute(s->GetTextModel(), kCharAttrStrandBoss, s->GetStoryStart() + 2, 2,
                                                    size.forget()));
    for (long at : {0, 2, 4}) {
      long os = -1, oe = -1;
      ASSERT_TRUE(s->FindFirstTag(&got, at, 16, &os, &oe)) << at;
      EXPECT_EQ(os, 0) << at;
      EXPECT_EQ(oe, 5) << at;
      EXPECT_EQ(Key(got), "A") << at;
    }
    long os = -1, oe = -1;
    ASSERT_TRUE(s->FindLastTag(&got, 0, 5, &os, &oe));
    EXPECT_EQ(os, 0);
    EXPECT_EQ(oe, 5);
  }
  EXPECT_TRUE(s->FindFirstTagIn(7, 7, &st, &en, &got));  // a caret looks at its character
  EXPECT_EQ(Key(got), "B");
  EXPECT_TRUE(s->FindAnyTag(&got));
  EXPECT_EQ(Key(got), "A");

  // The selection's link, whole or in part.
  s->SetSelection(2, 3, false);
  short partial = -1;
  ASSERT_TRUE(s->FindSelectedTag(&got, &st, &en, &partial));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(en, 5);
  EXPECT_EQ(partial, 0);
  s->SetSelection(4, 8, false);
  ASSERT_TRUE(s->FindSelectedTag(&got, &st, &en, &partial));
  EXPECT_EQ(partial, 1);

  // A caret inside a linked word clears the link of the whole word, in one step.
  int32 steps = OzUndoStepCount();
  ASSERT_TRUE(s->ClearSelectionTags(8, 8));
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_FALSE(s->FindFirstTagIn(6, 10, nullptr, nullptr, nullptr));
  EXPECT_TRUE(s->FindFirstTagIn(0, 5, nullptr, nullptr, nullptr));
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(s->FindFirstTagIn(6, 10, nullptr, nullptr, &got));
  EXPECT_EQ(Key(got), "B");
}

TEST_F(LinkAccess, AnEmptyRangeGetsACharacterToCarryItsLink) {
  XPageItem frame;
  OzRef<XStory> s = TextFrame(u"ab", &frame);
  tbx_keyfield a = Link(u"S", "A", "F");
  long st = 1, en = 1;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &a));
  EXPECT_EQ(en, 2);
  ASSERT_EQ(s->GetLength(), 3);
  unsigned short ch = 0;
  s->GetText(1, 2, &ch, 1);
  EXPECT_EQ(ch, 0xFEFF);
  EXPECT_EQ(OzUndoStepCount(), 3);  // the frame, its text, then insertion and link as one step
  ASSERT_TRUE(s->ApplyTag(&st, &en, nullptr));
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cTagOff");
  EXPECT_EQ(en, 1);
  EXPECT_EQ(s->GetLength(), 2);
  EXPECT_FALSE(s->FindAnyTag(nullptr));
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(s->GetLength(), 3);
  EXPECT_TRUE(s->FindAnyTag(nullptr));
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(s->GetLength(), 2);
}

// A tag object gives back every byte it was given, whatever the record holds: zeros, bytes
// past a string's length or terminator, strings filled to the brim, the last byte set.
TEST_F(LinkAccess, ATagObjectKeepsEveryByteOfTheRecord) {
  auto filled = [](auto pattern) {
    tbx_keyfield2 r;
    auto* b = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; i++) b[i] = uint8_t(pattern(i));
    return r;
  };
  const tbx_keyfield2 records[] = {
      filled([](size_t) { return 0; }),
      filled([](size_t i) { return i == sizeof(tbx_keyfield2) - 1 ? 7 : 0; }),
      filled([](size_t i) { return i == 0 ? 1 : 0; }),
      filled([](size_t i) { return 1 + i % 251; }),                      // no zero anywhere
      filled([](size_t i) { return i % 5 == 0 ? 9 : 0; }),              // four zeros between bytes
      filled([](size_t i) { return i % 4 == 0 ? 9 : 0; }),              // three
      filled([](size_t i) { return (i / 700) % 2 ? 0 : (i * 7) % 256; }),  // long runs of each
  };
  const XPageItem frame = Frame(false);
  for (bool persistent : {false, true}) {
    for (size_t k = 0; k < std::size(records); k++) {
      // The link text attribute's value, and a frame's own tag.
      InterfacePtr<ITagData2> data(persistent ? InterfacePtr<ITagData2>(mDB, frame.GetUID(), IID_ITAGDATA)
                                              : InterfacePtr<ITagData2>(static_cast<ITagData2*>(
                                                    CreateObject(kLinkTagTextAttrBoss, IID_ITAGDATA))));
      ASSERT_TRUE(data);
      data->Set(&records[k]);
      tbx_keyfield2 whole;
      tbx_keyfield link;
      std::memset(&whole, 0xAB, sizeof whole);
      std::memset(&link, 0xAB, sizeof link);
      data->GetTag(&whole);
      data->GetTag(&link);
      EXPECT_EQ(std::memcmp(&whole, &records[k], sizeof whole), 0) << persistent << k;
      EXPECT_EQ(std::memcmp(&link, &records[k].tag, sizeof link), 0) << persistent << k;
      // The short form replaces the record and leaves the extra strings empty.
      data->Set(&records[k].tag);
      data->GetTag(&whole);
      tbx_keyfield2 expected;
      std::memset(&expected, 0, sizeof expected);
      expected.tag = records[k].tag;
      EXPECT_EQ(std::memcmp(&whole, &expected, sizeof whole), 0) << persistent << k;
    }
  }
}

TEST_F(LinkAccess, FrameLinksGroupsAndTheDataSetName) {
  XPageItem frame = Frame(false);
  tbx_keyfield a = Link(u"S", "A", "F"), got;
  EXPECT_FALSE(frame.GetTag(nullptr));
  ASSERT_TRUE(frame.SetTag(&a));
  EXPECT_TRUE(frame.GetTag(nullptr));
  ASSERT_TRUE(frame.GetTag(&got));
  EXPECT_TRUE(SameLink(got, a));
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetTag");
  ASSERT_TRUE(frame.SetTag(nullptr));
  EXPECT_FALSE(frame.GetTag(nullptr));
  EXPECT_FALSE(frame.ContainsPrototypeStory());  // without the text-thread plug-in

  // Two groups deep: the outer group; a lone frame belongs to none.
  XPageItem x = Frame(false, 0), y = Frame(false, 210), z = Frame(false, 420);
  UID inner = mDoc->GroupItems(K2Vector<UID>{x.GetUID(), y.GetUID()});
  UID outer = mDoc->GroupItems(K2Vector<UID>{inner, z.GetUID()});
  ASSERT_TRUE(inner.IsValid() && outer.IsValid());
  EXPECT_EQ(x.GetTopmostOwningGroupItem().GetUID(), outer);
  EXPECT_EQ(z.GetTopmostOwningGroupItem().GetUID(), outer);
  EXPECT_FALSE(frame.GetTopmostOwningGroupItem().Exists());

  XDocument doc(mDB);
  UniChar name[256];
  EXPECT_FALSE(doc.GetDDSet(name));
  ASSERT_TRUE(doc.SetDDSet(reinterpret_cast<const unsigned short*>(u"Catalog")));
  ASSERT_TRUE(doc.GetDDSet(name));
  EXPECT_EQ(U(name), u"Catalog");
}

TEST(LinkKeys, MergedIntoTheirTemplate) {
  struct {
    std::string key, found;
    bool keep;
    std::string out;
  } cases[] = {
      {"A{x}B", "123", false, "A123B"},
      {"A{x}B", "P{9}Q", false, "A9B"},
      {"A{x}B", "P{9}Q", true, "A{9}B"},
      {"plain", "P{9}Q", false, "P9Q"},  // no pair: the found key, its braces removed
      {"}x{", "F", false, "F"},
      {"A{x}B", "A{x}B", false, "AxB"},  // the same: braces removed only
      {"A{x}B", std::string(252, 'k'), false, "AxB"},  // too long: the template stays
      {"A{x}B", std::string(250, 'k'), false, "A" + std::string(250, 'k') + "B"},
  };
  for (const auto& c : cases) {
    Str255 key, found;
    SetP(key, c.key, 256);
    SetP(found, c.found, 256);
    tbxd_mergekeys(key, found, c.keep ? 1 : 0);
    EXPECT_EQ(P(key), c.out) << c.key << " + " << c.found;
  }
  Str255 key, search;
  SetP(key, "ab-12", 256);
  SetP(search, "{AB}-12", 256);
  EXPECT_EQ(tbxd_searchkeymatch(key, search), 1);
  SetP(search, "AB-1", 256);
  EXPECT_EQ(tbxd_searchkeymatch(key, search), 0);
}

TEST(LinkKeys, GlobalPrefixFitsIn255Bytes) {
  tbxdd_tuple tuple;
  std::memset(&tuple, 0, sizeof tuple);
  SetP(tuple.globalkeyprefix, "0123456789", 64);
  tbx_keyfield k = Link(u"S", std::string(250, 'k'), "F");
  EXPECT_EQ(tbxd_addglobalkeyprefix(&k, &tuple, nullptr), 0);
  EXPECT_EQ(Key(k), std::string(250, 'k'));
  SetKey(&k, std::string(245, 'k'));
  EXPECT_EQ(tbxd_addglobalkeyprefix(&k, &tuple, nullptr), 1);
  EXPECT_EQ(Key(k), "0123456789" + std::string(245, 'k'));
  EXPECT_EQ(tbxd_addglobalkeyprefix(&k, nullptr, nullptr), 1);
}

TEST(LinkKeys, SelectionKeptAcrossAReplacement) {
  struct {
    long start, end, editstart, oldend, newend, maxlen, outstart, outend;
  } cases[] = {
      {2, 4, 10, 12, 15, 50, 2, 4},    // before the edit
      {20, 25, 10, 12, 15, 50, 23, 28},  // after it: moved by the growth
      {11, 12, 10, 14, 11, 50, 11, 11},  // inside a replacement that got shorter
      {12, 11, 10, 14, 13, 50, 11, 12},  // reversed first; inside but before the new end
      {30, 40, 10, 12, 2, 30, 20, 30},   // clamped to the text
  };
  for (const auto& c : cases) {
    long s = c.start, e = c.end;
    tbxd_adjustselection(&s, &e, c.editstart, c.oldend, c.newend, c.maxlen);
    EXPECT_EQ(s, c.outstart) << c.start << "-" << c.end;
    EXPECT_EQ(e, c.outend) << c.start << "-" << c.end;
  }
}

TEST_F(LinkAccess, KeysResolvedFromOtherLinks) {
  // A group: a text frame with an own-key text link and a frame whose link takes the
  // group's key into its template.
  XPageItem text;
  OzRef<XStory> s = TextFrame(u"Shoe 42", &text);
  tbx_keyfield own = Link(u"S", "K-1", "Name"), groupLink = Link(u"S", "X{x}", "Price", "", 0, kTbxKeyGroup);
  long st = 0, en = 4;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &own));
  XPageItem price = Frame(false, 300);
  ASSERT_TRUE(price.SetTag(&groupLink));
  ASSERT_TRUE(mDoc->GroupItems(K2Vector<UID>{text.GetUID(), price.GetUID()}).IsValid());
  tbx_keyfield got;
  SInt16 found = -1;
  ASSERT_EQ(tbxd_tagboxget(&got, &found, 0, price, 0), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Key(got), "XK-1");
  ASSERT_EQ(tbxd_tagboxget(&got, &found, 0, price, 1), 1);  // no resolution
  EXPECT_EQ(Key(got), "X{x}");

  // A key-following text link with nothing after it keeps its template, braces and all.
  tbx_keyfield after = Link(u"S", "A{x}", "Size", "", 0, kTbxKeyFollowing);
  st = 5, en = 7;
  ASSERT_TRUE(s->ApplyTag(&st, &en, &after));
  tbx_keyfield k = after;
  EXPECT_EQ(tbxd_tagkeyfind(&k, text, 1, 0, 5, 7), 0);
  EXPECT_EQ(Key(k), "A{x}");
  // Key before: the own-key link before it.
  k.keytype = kTbxKeyBefore;
  EXPECT_EQ(tbxd_tagkeyfind(&k, text, 1, 0, 5, 7), 1);
  EXPECT_EQ(Key(k), "AK-1");
  // The content key of a text link is its text.
  k.keytype = kTbxKeyContent;
  EXPECT_EQ(tbxd_tagkeyfind(&k, text, 1, 0, 5, 7), 0);
  EXPECT_EQ(Key(k), "42");
}

TEST_F(LinkAccess, TextLinkFunctionsUndoInOneStepEach) {
  XPageItem text;
  TextFrame(u"one two", &text);
  tbx_keyfield a = Link(u"S", "A", "F");
  EXPECT_EQ(tbxd_tagselgetany(text), 0);
  int32 steps = OzUndoStepCount();
  ASSERT_EQ(tbxd_tagtextset(text, 4, 7, &a), 1);
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_EQ(tbxd_tagselgetany(text), 1);
  // The selection in the frame's story: a caret in "two".
  LayoutUIUtils::OpenLayoutWindow(mDB);
  {
    OzRef<XStory> sel(new XStory(text));
    InterfacePtr<ITextSelectionSuite>(SelectionUtils::GetActiveSelection(), ITextSelectionSuite::kDefaultIID)
        ->SetTextSelection(sel->GetTextModelUIDRef(), RangeData(sel->GetStoryStart() + 5, sel->GetStoryStart() + 5),
                           Selection::kDontScrollSelection);
  }
  tbx_keyfield got;
  SInt16 found = -1, partial = -1;
  long st = -1, en = -1;
  ASSERT_EQ(tbxd_tagselget(&got, &found, &partial, &st, &en, 0, text), 1);
  EXPECT_EQ(st, 4);
  EXPECT_EQ(en, 7);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(tbxd_tagseldelete(text), 1);
  EXPECT_EQ(OzUndoStepCount(), steps + 2);
  EXPECT_EQ(tbxd_tagselgetany(text), 0);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(tbxd_tagselgetany(text), 1);

  XPageItem box = Frame(false, 300);
  steps = OzUndoStepCount();
  ASSERT_EQ(tbxd_tagboxset(box, &a, 1), 1);
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  ASSERT_EQ(tbxd_tagboxdelete(box), 1);
  EXPECT_EQ(OzUndoStepCount(), steps + 2);
  EXPECT_FALSE(box.GetTag(nullptr));
  // Items without a story: nothing, nothing changed.
  EXPECT_EQ(tbxd_tagselgetany(box), 0);
  EXPECT_EQ(tbxd_tagtextset(box, 0, 1, &a), 0);
}

TEST_F(LinkAccess, APictureGivesTheKeyOfItsFileName) {
  ScratchFolder dir;
  std::filesystem::create_directories(dir / "pics");
  std::filesystem::copy_file(std::filesystem::path(OZ_EXAMPLES_DIR) / "images/product-64x48.jpg", dir / "pics/a.b.jpg");
  FSVolumeRefNum vol = 0;
  ASSERT_EQ(OzMountVolume("Vol", (dir / "").c_str(), &vol), noErr);
  XPageItem pic = Frame(false);
  ASSERT_TRUE(pic.PlaceFile(tstring(reinterpret_cast<const UniChar*>(u"Vol:pics:a.b.jpg")), 0));
  tbx_keyfield k = Link(u"S", "", "Picture", "", 0, kTbxKeyContent);
  ASSERT_EQ(tbxd_getpiccontents2key(&k, pic), 1);
  EXPECT_EQ(Key(k), "a.b");
  XPageItem empty = Frame(false, 300);
  EXPECT_EQ(tbxd_getpiccontents2key(&k, empty), 0);
  EXPECT_EQ(OzUnmountVolume(vol), noErr);
}

}  // namespace
