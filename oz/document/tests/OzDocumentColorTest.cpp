// Document colours and stroke types: from values to swatches and stroke types and back.
#include "oz/OzDocumentColor.h"

#include <gtest/gtest.h>

#include "indesign/ICommand.h"
#include "indesign/IApplication.h"
#include "indesign/ISwatchList.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/tstring.h"
#include "oztest/Document.h"

namespace {

// A swatch name is data, not a key, so it is marked as text that must not go through translation.
PMString Lit(const char* s) {
  PMString p(s);
  p.SetTranslatable(false);
  return p;
}
// Needs a non-null text that ends in a zero unit. The result is UTF-8, so it compares directly
// with the plain literals in the tests.
std::string Name(const UniChar* u) {
  int32_t n = 0;
  while (u[n]) n++;
  return PMString(u, n).GetUTF8();
}

class DocColor : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("C", false, true);
  }
  int32_t SwatchCount() const { return Get<ISwatchList>(fDB, fDB->GetRootUID())->GetSwatchCount(); }
};

TEST_F(DocColor, SwatchesReadBackAsStandardOrNamedColours) {
  struct Case {
    UID swatch;
    OzColorInfo::Kind kind;
    OzStdColorType std;
    const char* name;
  };
  // The temporary vector lives until the end of the full expression, so its data() pointer holds
  // for the length of the call.
  UID own = SwatchUtils::CreateProcessSwatch(fDB, Lit("Teal"), 0, std::vector<PMReal>{80, 0, 40, 0}.data());
  ASSERT_TRUE(own.IsValid());
  const Case cases[] = {
      {kInvalidUID, OzColorInfo::kStandard, kOzStdColorUID0, ""},
      {SwatchUtils::GetNoneSwatchUID(fDB), OzColorInfo::kStandard, kOzStdColorNone, "None"},
      {SwatchUtils::GetPaperSwatchUID(fDB), OzColorInfo::kStandard, kOzStdColorPaper, "Paper"},
      {SwatchUtils::GetBlackSwatchUID(fDB), OzColorInfo::kStandard, kOzStdColorBlack, "Black"},
      {SwatchUtils::GetRegistrationSwatchUID(fDB), OzColorInfo::kStandard, kOzStdColorRegistration, "Registration"},
      {SwatchUtils::FindSwatch(fDB, Lit("C=15 M=100 Y=100 K=0")), OzColorInfo::kStandard, kOzStdColorRed,
       "C=15 M=100 Y=100 K=0"},
      {SwatchUtils::FindSwatch(fDB, Lit("C=100 M=90 Y=10 K=0")), OzColorInfo::kStandard, kOzStdColorBlue,
       "C=100 M=90 Y=10 K=0"},
      {own, OzColorInfo::kNamed, kOzStdColorNone, "Teal"},
  };
  for (const Case& c : cases) {
    OzColorInfo info;
    ASSERT_TRUE(fDoc->GetColorInfo(c.swatch, &info)) << c.name;
    EXPECT_EQ(info.GetKind(), c.kind) << c.name;
    // The standard type is compared for standard colours alone. The kOzStdColorNone in the "Teal"
    // row is a filler.
    if (c.kind == OzColorInfo::kStandard) {
      EXPECT_EQ(info.GetStdColor(), c.std) << c.name;
      // The way back from type to swatch is left out for kOzStdColorUID0, the type given for an
      // invalid UID.
      if (c.std != kOzStdColorUID0) {
        EXPECT_EQ(fDoc->GetStdColorID(c.std), c.swatch) << c.name;
      }
    }
    EXPECT_EQ(Name(info.GetName()), c.name);
  }
  OzColorInfo info;
  // A UID with no object behind it gives false, and a colour type outside the known ones gives
  // kInvalidUID.
  EXPECT_FALSE(fDoc->GetColorInfo(UID(99999), &info));
  EXPECT_EQ(fDoc->GetStdColorID(OzStdColorType(10)), kInvalidUID);

  // Without the red swatch, red is no swatch at all.
  InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteSwatchCmdBoss));
  // The loop above has already resolved red once. The expectation after the delete therefore also
  // shows that a standard colour's ID is looked up again and not remembered.
  del->SetItemList(UIDList(fDB, fDoc->GetStdColorID(kOzStdColorRed)));
  ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
  EXPECT_EQ(fDoc->GetStdColorID(kOzStdColorRed), kInvalidUID);
  // The name is a Pascal string: the byte 4 is the length of "Teal".
  EXPECT_EQ(fDoc->FindColorID(reinterpret_cast<const unsigned char*>("\x04Teal")), own);
}

TEST_F(DocColor, ProcessColoursAndTintsMakeOneSwatchEach) {
  int32_t before = SwatchCount();
  OzDocumentColor c(fDoc);
  c.Set(0, 0, 10, 20, 30, 40);
  c.SetName(Lit("Mine"));
  // Set and SetName only record the value. The swatch is made here, at the first request for its
  // ID.
  UID id = c.GetColorID();
  ASSERT_TRUE(id.IsValid());
  EXPECT_EQ(SwatchCount(), before + 1);
  EXPECT_EQ(c.GetColorID(), id);  // cached
  EXPECT_EQ(SwatchCount(), before + 1);

  // A second value of the same name is that swatch; nothing new is made.
  OzDocumentColor same(fDoc);
  // The values differ from those of "Mine" but the name is the same, and the name decides: the
  // existing swatch is returned.
  same.Set(0, 0, 1, 2, 3, 4);
  same.SetName(Lit("Mine"));
  EXPECT_EQ(same.GetColorID(), id);
  EXPECT_EQ(SwatchCount(), before + 1);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

  // Setting a value resolves again; spot colours of three components.
  c.Set(kOzStdColorBlack);
  EXPECT_EQ(c.GetColorID(), SwatchUtils::GetBlackSwatchUID(fDB));
  // The name "Mine" went with the earlier value. No name is set after this call, so the swatch is
  // named from its three components as "R=10 G=20 B=30"; the fourth value, 0, does not appear.
  c.Set(1, 1, 10, 20, 30, 0);
  UID spot = c.GetColorID();
  ASSERT_TRUE(spot.IsValid());
  EXPECT_EQ(Get<IColorData>(fDB, spot)->Get().kind, IColorData::kSpotSwatch);
  EXPECT_EQ(Get<IColorData>(fDB, spot)->Get().name.GetUTF8(), "R=10 G=20 B=30");

  OzDocumentColor tint(fDoc);
  // The tint refers to its base by name. With 0.5 the new swatch has the UID of "Mine" as its base
  // and is called "Mine 50%".
  tint.Set(new OzColorInfo(reinterpret_cast<const unsigned char*>("\x04Mine")), 0.5);
  UID t = tint.GetColorID();
  ASSERT_TRUE(t.IsValid());
  EXPECT_EQ(Get<IColorData>(fDB, t)->Get().base, id);
  EXPECT_EQ(Get<IColorData>(fDB, t)->Get().name.GetUTF8(), "Mine 50%");

  // An unknown name yields no swatch, and neither does a tint whose base cannot be found.
  OzDocumentColor missing(fDoc, reinterpret_cast<const unsigned char*>("\x04Nope"));
  EXPECT_EQ(missing.GetColorID(), kInvalidUID);
  OzDocumentColor tintOfMissing(fDoc);
  tintOfMissing.Set(new OzColorInfo(reinterpret_cast<const unsigned char*>("\x04Nope")), 0.5);
  EXPECT_EQ(tintOfMissing.GetColorID(), kInvalidUID);

  // Each swatch made is an undo step.
  EXPECT_TRUE(OzUndo());
  EXPECT_FALSE(Get<IColorData>(fDB, t));
  EXPECT_TRUE(OzRedo());
  EXPECT_TRUE(Get<IColorData>(fDB, t));
}

TEST_F(DocColor, StrokeTypesReadBackAsStandardOrNamed) {
  // The standard types run from 0 to 10. Their uid half is 0, so the class half alone tells them
  // apart; 11 gives an unset ID.
  for (int32_t k = 0; k < 11; k++) {
    OzStrokeTypeID id = fDoc->GetStdStrokeTypeID(k);
    ASSERT_TRUE(id.IsSet()) << k;
    EXPECT_EQ(id.uid, 0u);
    OzStrokeTypeInfo info;
    ASSERT_TRUE(fDoc->GetStrokeTypeInfo(id, &info));
    EXPECT_EQ(info.GetKind(), OzStrokeTypeInfo::kStandard);
    EXPECT_EQ(info.GetStdStrokeType(), k);
  }
  EXPECT_EQ(fDoc->FindStrokeTypeID(tstring(PMString("ThinThick"))), fDoc->GetStdStrokeTypeID(6));
  EXPECT_FALSE(fDoc->GetStdStrokeTypeID(11).IsSet());

  // A custom style reads back by its localised name.
  OzSetStringTranslator([](const PMString& key, PMString* out) {
    // Returning false declines a key, so "Wavy" is the one string this translator changes.
    if (key.GetUTF8() != "Wavy") return false;
    *out = Lit("Gewellt");
    return true;
  });
  // Made without Lit, so the name stays translatable and the translator can act on it.
  UID wavy = StrokeUtils::CreateStrokeStyle(fDB, PMString("Wavy"));
  ASSERT_TRUE(wavy.IsValid());
  // The search uses the key "Wavy", while the name read back below is the translated "Gewellt".
  OzStrokeTypeID id = fDoc->FindStrokeTypeID(tstring(PMString("Wavy")));
  EXPECT_EQ(id, (OzStrokeTypeID{kStrokeStyleBoss.Get(), wavy.Get()}));
  OzDocumentStrokeType st(fDoc, id);
  EXPECT_EQ(st.GetKind(), OzStrokeTypeInfo::kNamed);
  EXPECT_EQ(Name(st.GetName()), "Gewellt");
  EXPECT_EQ(st.GetStrokeTypeID(), id);
  // The translator is not tied to the fixture, so the test takes it off itself.
  OzSetStringTranslator(nullptr);

  OzStrokeTypeInfo info;
  EXPECT_FALSE(fDoc->GetStrokeTypeInfo(OzStrokeTypeID{kStrokeStyleBoss.Get(), 4242}, &info));
  OzStrokeTypeInfo named;
  // The byte 9 is the length of "ThickThin". The name resolves to standard type 7, the neighbour
  // of "ThinThick" at 6.
  named.Set(reinterpret_cast<const unsigned char*>("\x09ThickThin"));
  OzDocumentStrokeType byName(fDoc, named);
  EXPECT_EQ(byName.GetStrokeTypeID(), fDoc->GetStdStrokeTypeID(7));
}

TEST_F(DocColor, CopiesCountTheDocument) {
  // QueryDoc hands out a counted reference. The count of 1 is the test's own, so this wrapper is a
  // different object from fDoc although both stand for the same database.
  OzDocument* doc = OzApplication::QueryDoc(fDB);
  ASSERT_EQ(doc->GetRefCount(), 1);
  auto* c = new OzDocumentColor(doc);
  auto* copy = new OzDocumentColor(*c);
  OzStrokeTypeInfo solid;
  solid.Set(0);
  auto* s = new OzDocumentStrokeType(doc, solid);
  auto* sc = new OzDocumentStrokeType(*s);
  // One reference for the test, and one each for c, copy, s and sc: 5.
  EXPECT_EQ(doc->GetRefCount(), 5);
  OzDocumentColor other(fDoc);
  other = *copy;  // takes doc, gives fDoc back
  EXPECT_EQ(doc->GetRefCount(), 6);
  // Assigning the temporary drops the reference that other had taken, so 6 goes back to 5.
  other = OzDocumentColor(fDoc);
  EXPECT_EQ(doc->GetRefCount(), 5);
  delete c;
  delete copy;
  delete s;
  // The three deletes took the count from 5 to 2, and this release leaves the one held by sc.
  doc->Release();  // the last other holder
  EXPECT_EQ(sc->GetDocument()->GetRefCount(), 1);
  delete sc;  // deletes the document object (ASan would see a leak otherwise)
}

}  // namespace
