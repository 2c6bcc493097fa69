// Link tags as host tagged text: the value text built from a link and parsed back, the
// import/export objects of the link attributes, and linked text through a tag file.
#include <string>

#include "CatalogTestSupport.h"
#include "catalog/ITagData.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/IPMStream.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/IHierarchy.h"
#include "oz/InDesignTagPutter.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "oztest/OzText.h"
#include "oztest/XferBytes.h"

namespace {

using namespace cattest;

PMString PM(const std::u16string& s) { return PMString(reinterpret_cast<const UniChar*>(s.data()), int32_t(s.size())); }
std::u16string Units(const PMString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
}
std::u16string Built(const tbx_keyfield& k, bool escapeAll) {
  PMString out;
  tabulon::BuildTagValue(&out, k, escapeAll);
  return Units(out);
}
// What a tag reader hands on: one level of backslash escapes removed.
std::u16string Unescaped(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == u'\\' && i + 1 < s.size()) i++;
    out.push_back(s[i]);
  }
  return out;
}

TEST(LinkTagValue, BuiltInPlainAndEscapeAllForm) {
  const std::u16string bs = u"\\";
  struct {
    tbx_keyfield link;
    std::u16string plain, escapeAll;
  } cases[] = {
      {Link(u"Products", "A-100", "Price", "Retail", 2, kTbxKeyGroup, 0, kTbxLinkPrice | kTbxLinkTagged),
       u"Products,pt,A-100,g,Price,2,Retail", u"Products,pt,A-100,g,Price,2,Retail"},
      {Link(u"S", "1,5", "F"), u"S,,1\\,5,l,F,,", u"S,,1\\\\,5,l,F,,"},
      {Link(u"S", "a/b", "F"), u"S,,a/b,l,F,,", u"S,,a\\/b,l,F,,"},
      // A backslash is doubled, and doubled again for the tag stream.
      {Link(u"S", "a\\b", "F"), u"S,,a\\\\b,l,F,,", u"S,,a\\\\\\\\b,l,F,,"},
      // u only with t; flag bit 3, sub-field 0 and unknown key types write nothing of theirs.
      {Link(u"S", "K", "F", "", 0, 9, 0, kTbxLinkUnicodeScan | kTbxLinkThousands), u"S,,K,l,F,,", u"S,,K,l,F,,"},
      {Link(u"S", "K", "F", "", 32767, kTbxKeyContent, 0, kTbxLinkTagged | kTbxLinkUnicodeScan),
       u"S,tu,K,c,F,32767,", u"S,tu,K,c,F,32767,"},
      // Control characters are dropped; a surrogate pair is one character; "." stays bare.
      {Link(u"Cat,\U0001F600", "a\tb.c", "F.1"), u"Cat\\,\U0001F600,,ab.c,l,F.1,,",
       u"Cat\\\\,\U0001F600,,ab.c,l,F.1,,"},
      {Link(u"S", "\x8E", "F", "E#"), u"S,,\u00E9,l,F,,E#", u"S,,\u00E9,l,F,,E\\#"},  // Mac Roman bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Built(c.link, false), c.plain);
    EXPECT_EQ(Built(c.link, true), c.escapeAll);
    EXPECT_EQ(Unescaped(c.escapeAll), c.plain);
  }
}

TEST(LinkTagValue, ParsedWithTheCodesOfEachFault) {
  struct {
    std::u16string text;
    int32 code;
    tbx_keyfield link;  // when code is 0
  } cases[] = {
      {u"Set,,K,,Field,,", 0, Link(u"Set", "K", "Field")},
      {u"Products,pt,A-100,g,Price,2,Retail", 0,
       Link(u"Products", "A-100", "Price", "Retail", 2, kTbxKeyGroup, 0, kTbxLinkPrice | kTbxLinkTagged)},
      {u"S,uP,K,C,F,,", 0, Link(u"S", "K", "F", "", 0, kTbxKeyContent, 0, 0x07)},
      {u"S,,,g,F,,", 0, Link(u"S", "", "F", "", 0, kTbxKeyGroup)},
      {u"S\\,x,,a\\,b\\\\,B,F\\,,7,P\\\\", 0, Link(u"S,x", "a,b\\", "F,", "P\\", 7, kTbxKeyBefore)},
      {u"S,,K,l,F,1,P,extra,more", 0, Link(u"S", "K", "F", "P", 1)},  // eight items: the first seven
      {u"S,,\u00E9,l,F,,", 0, Link(u"S", "\x8E", "F")},
      {u"Set,,,,Field,,", 3, {}},       // key type 0 without a key
      {u"Set,x,K,l,Field,,", 3, {}},    // a bad flag letter
      {u"Set", 1, {}},                  // no comma after the flags
      {u"Set,pt", 1, {}},
      {u"Set,,K,l,Field,0,", 2, {}},
      {u"Set,,K,l,Field,40000,", 2, {}},
      {u"Set,,K,l,Field,-3,", 2, {}},
      {u"Set,,K,l,Field,99999999999999999999,", 2, {}},
      {u"Set,,K,l,Field,1x,", 3, {}},
      {u"Set,,K,l,Field,-,", 3, {}},
      {u",,K,l,F,,", 3, {}},            // no set name
      {u"S,,K,l,,,", 3, {}},            // no field
      {u"S,,K,ll,F,,", 3, {}},
      {u"S,,K,x,F,,", 3, {}},
      {u"S,,K", 3, {}},                 // no comma after the key type
      {u"S,,K,l,F", 3, {}},
      {u"S,,K,l,F,1", 3, {}},
      {u"S\\", 3, {}},                  // a trailing backslash
      {u"S,,K\\", 3, {}},
      {u"S,,\U0001F600,l,F,,", 3, {}},  // no byte for the character
      {u"S,,K,l," + std::u16string(64, u'f') + u",,", 3, {}},
      {u"S,,K,l,F,," + std::u16string(64, u'p'), 3, {}},
      {u"S,," + std::u16string(256, u'k') + u",l,F,,", 3, {}},
      {std::u16string(256, u's') + u",,K,l,F,,", 3, {}},
  };
  for (const auto& c : cases) {
    tbx_keyfield got = Link(u"untouched", "x", "y");
    const tbx_keyfield before = got;
    EXPECT_EQ(tabulon::ParseTagValue(PM(c.text), &got), c.code) << std::string(c.text.begin(), c.text.end());
    if (c.code == 0)
      EXPECT_TRUE(SameLink(got, c.link)) << std::string(c.text.begin(), c.text.end());
    else
      EXPECT_TRUE(SameLink(got, before));
  }
  // The longest strings that fit.
  tbx_keyfield got;
  std::u16string longest = std::u16string(255, u's') + u",," + std::u16string(255, u'k') + u",l," +
                           std::u16string(63, u'f') + u",32767," + std::u16string(63, u'p');
  ASSERT_EQ(tabulon::ParseTagValue(PM(longest), &got), 0);
  EXPECT_EQ(U(got.setname).size(), 255u);
  EXPECT_EQ(got.key[0], 255);
  EXPECT_EQ(got.field[0], 63);
  EXPECT_EQ(got.pricestyle[0], 63);
}

TEST(LinkTagValue, EveryStringSurvivesBothForms) {
  // Backslashes, commas and punctuation in every string come back as they went.
  const char* texts[] = {"a\\b", "1,5", "a/b", "\\", ",,", "x\\,y", "<k>", "\\\\,", "end\\"};
  for (const char* t : texts) {
    tbx_keyfield link = Link(u"Set" + std::u16string(t, t + std::strlen(t)), t, std::string("F") + t, t, 3,
                             kTbxKeyFollowing, 0, kTbxLinkPrice);
    for (bool escapeAll : {false, true}) {
      std::u16string text = Built(link, escapeAll);
      if (escapeAll) text = Unescaped(text);
      tbx_keyfield back;
      ASSERT_EQ(tabulon::ParseTagValue(PM(text), &back), 0) << t;
      EXPECT_TRUE(SameLink(back, link)) << t << (escapeAll ? " escape-all" : " plain");
    }
  }
}

class LinkTagTagged : public CatalogDocument {
 protected:
  OzStory* Make(const std::u16string& tagged, int32_t expectError = 0) {
    return oztest::StoryFromTaggedText(mDoc.get(), tagged, expectError);
  }
  static std::u16string Write(OzStory* s) { return oztest::WriteTaggedText(s, 0x8); }
  int32_t Read(OzStory* into, const std::u16string& tagged) {
    OzStoryTSAgent agent(into);
    return oztest::ReadTaggedText(tagged, &agent, mDoc.get());
  }
  // The link on story position pos, as the value text; empty without one.
  static std::u16string LinkAt(OzStory* s, int32_t pos) {
    InterfacePtr<IAttributeStrand> strand(static_cast<IAttributeStrand*>(
        s->GetTextModel()->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    int32 count = 0;
    const AttributeBossList* list = strand->GetLocalOverrides(s->GetStoryStart() + pos, &count);
    InterfacePtr<ITagData> tag(list ? static_cast<ITagData*>(list->QueryByClassID(kLinkTagTextAttrBoss, IID_ITAGDATA))
                                    : nullptr);
    if (!tag || !tag->IsValid()) return u"";
    tbx_keyfield k;
    tag->GetTag(&k);
    return Built(k, false);
  }
};

TEST_F(LinkTagTagged, TheAttributeObjectsNameParseAndWriteTheTag) {
  InterfacePtr<IAttrImportExport> io(
      static_cast<IAttrImportExport*>(CreateObject(kLinkTagTextAttrBoss, IAttrImportExport::kDefaultIID)));
  ASSERT_TRUE(io);
  PMString name, abbr;
  io->GetTagName(&name);
  io->GetTagAbbr(&abbr);
  EXPECT_EQ(name.GetUTF8(), "cOzDataLink");
  EXPECT_EQ(abbr.GetUTF8(), "cozdl");
  EXPECT_EQ(io->GetDataPMIID(), IID_ITAGDATA);
  EXPECT_EQ(io->GetClassID(), kLinkTagTextAttrBoss);
  EXPECT_TRUE(std::find(GetTextAttributeList().begin(), GetTextAttributeList().end(), kLinkTagTextAttrBoss) !=
              GetTextAttributeList().end());

  // Nothing to show or write before a tag is taken; a failed parse leaves it so.
  PMString value("kept");
  io->GetTagValue(&value, nullptr);
  EXPECT_EQ(value.GetUTF8(), "kept");
  EXPECT_EQ(io->SetTagValue(PM(u"Set,x,K,l,F,,"), nullptr), 3);
  InterfacePtr<ITagData> data(io, IID_ITAGDATA);
  EXPECT_FALSE(data->IsValid());

  EXPECT_EQ(io->SetTagValue(PM(u"Cat\\,1,p,a/b\\,c,l,Price,,"), nullptr), 0);
  ASSERT_TRUE(data->IsValid());
  io->GetTagValue(&value, nullptr);
  EXPECT_EQ(Units(value), u"Cat\\,1,p,a/b\\,c,l,Price,,");
  EXPECT_FALSE(value.GetTranslatable());
  {
    oztest::XferBytesSink bytes;
    K2XferBytesWriteStream s(&bytes);
    io->ReadWriteTagValue(&s, IAttrImportExport::kEncodingSystem, nullptr);
    EXPECT_EQ(bytes.got, "Cat\\\\,1,p,a\\/b\\\\,c,l,Price,,");
  }
  {
    oztest::XferBytesSink bytes;
    K2XferBytesWriteStream s(&bytes);
    io->ReadWriteTagValue(&s, IAttrImportExport::kEncodingUTF16, nullptr);
    ASSERT_EQ(bytes.got.size(), 2 * std::strlen("Cat\\\\,1,p,a\\/b\\\\,c,l,Price,,"));
  }
  // The report describes the attribute by its value text.
  InterfacePtr<IAttrReport> report(io, IAttrReport::kDefaultIID);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->IsParagraphAttribute());
  EXPECT_FALSE(report->IsStyleAttribute());
  PMString description;
  report->AppendDescription(&description, nullptr, nullptr);
  EXPECT_EQ(Units(description), u"+ Tabulon Tag: Cat\\,1,p,a/b\\,c,l,Price,,");
  EXPECT_FALSE(description.GetTranslatable());
}

TEST_F(LinkTagTagged, LinkedTextRoundTripsThroughTaggedText) {
  // Two links (one with every awkward character) and plain text between them.
  const std::u16string tagged =
      u"Item <cOzDataLink:Products,pt,A-100,g,Price,2,Retail>12,50<cOzDataLink:> and "
      u"<cozdl:Set\\\\\\\\x,,a\\\\\\\\b\\\\,1,l,F\\/x,,>name<cOzDataLink:>.";
  OzStory* source = Make(tagged);
  ASSERT_TRUE(source);
  EXPECT_EQ(LinkAt(source, 0), u"");
  EXPECT_EQ(LinkAt(source, 5), u"Products,pt,A-100,g,Price,2,Retail");
  EXPECT_EQ(LinkAt(source, 9), u"Products,pt,A-100,g,Price,2,Retail");
  EXPECT_EQ(LinkAt(source, 10), u"");
  EXPECT_EQ(LinkAt(source, 15), u"Set\\\\x,,a\\\\b\\,1,l,F/x,,");

  std::u16string written = Write(source);
  OzStory* copy = Make(written);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Write(copy), written);
  ASSERT_EQ(copy->GetLength(), source->GetLength());
  for (int32_t pos = 0; pos < source->GetLength(); pos++) EXPECT_EQ(LinkAt(copy, pos), LinkAt(source, pos)) << pos;
  // The key with the backslash came back whole.
  EXPECT_NE(LinkAt(copy, 15).find(u"a\\\\b\\,1"), std::u16string::npos);

  // The plug-in's reader reads the same into a story; a damaged link value is its error
  // 10 (the host's filter drops the value), and nothing is linked.
  OzStory* read = Make(u"");
  ASSERT_TRUE(read);
  EXPECT_EQ(Read(read, written), 0);
  EXPECT_EQ(Write(read), written);
  OzStory* bad = Make(u"");
  ASSERT_TRUE(bad);
  EXPECT_EQ(Read(bad, u"<cOzDataLink:Set,x,K,l,F,,>t"), 10);
  EXPECT_EQ(LinkAt(bad, 0), u"");
  OzStory* dropped = Make(u"<cOzDataLink:Set,x,K,l,F,,>t");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->GetLength(), 1);
  EXPECT_EQ(LinkAt(dropped, 0), u"");
  for (OzStory* s : {read, bad, dropped}) s->DeleteAndRelease();
  source->DeleteAndRelease();
  copy->DeleteAndRelease();
}


// A set name with the tag brackets and other ASCII symbols is written escaped, so the tag
// does not end inside it and the link reads back whole.
TEST_F(LinkTagTagged, ASetNameWithTagBracketsRoundTrips) {
  OzStory* source = Make(u"<cOzDataLink:S\\<x\\>\\=\\|\\$,,K,l,F,,>t<cOzDataLink:>u");
  ASSERT_TRUE(source);
  ASSERT_EQ(LinkAt(source, 0), u"S<x>=|$,,K,l,F,,");
  const std::u16string written = Write(source);
  EXPECT_NE(written.find(u"<cOzDataLink:S\\<x\\>\\=\\|\\$,,K,l,F,,>t"), std::u16string::npos)
      << std::string(written.begin(), written.end());
  OzStory* copy = Make(written);
  ASSERT_TRUE(copy);
  EXPECT_EQ(LinkAt(copy, 0), u"S<x>=|$,,K,l,F,,");
  EXPECT_EQ(LinkAt(copy, 1), u"");
  EXPECT_EQ(Write(copy), written);
  copy->DeleteAndRelease();
  source->DeleteAndRelease();
}

// A set name beyond Mac Roman (a character pair among them) reaches the written text whole,
// where a system byte would have put question marks that read back as another set.
TEST_F(LinkTagTagged, ASetNameBeyondMacRomanRoundTrips) {
  const std::u16string name = u"\u041A\u0430\u0442\u76EE\U0001F600\u00E9";
  OzStory* source = Make(u"<cOzDataLink:" + name + u",,K,l,F,,>t<cOzDataLink:>u");
  ASSERT_TRUE(source);
  ASSERT_EQ(LinkAt(source, 0), name + u",,K,l,F,,");
  const std::u16string written = Write(source);
  EXPECT_NE(written.find(u"<cOzDataLink:" + name + u",,K,l,F,,>t"), std::u16string::npos);
  OzStory* copy = Make(written);
  ASSERT_TRUE(copy);
  EXPECT_EQ(LinkAt(copy, 0), name + u",,K,l,F,,");
  EXPECT_EQ(Write(copy), written);
  copy->DeleteAndRelease();
  source->DeleteAndRelease();
}

// The table anchored in a story (its only one) and a cell's link there, as the value text.
UID TableOf(OzStory* s) {
  IDataBase* db = s->GetDataBase();
  for (UID uid : db->GetUIDs()) {
    InterfacePtr<ITableModel> model(db, uid, ITableModel::kDefaultIID);
    if (model && model->GetStoryUID() == s->GetTextModelUIDRef().GetUID()) return uid;
  }
  return kInvalidUID;
}

std::u16string CellLinkAt(OzStory* s, int32 row, int32 col) {
  InterfacePtr<ITableModel> model(s->GetDataBase(), TableOf(s), ITableModel::kDefaultIID);
  InterfacePtr<ITableAttrAccessor> cells(model, ITableAttrAccessor::kDefaultIID);
  if (!cells) return u"no table";
  InterfacePtr<ITagData> tag(static_cast<ITagData*>(
      cells->QueryCellAttribute(model->GetGridID(GridAddress(row, col)), kLinkTagCellAttrBoss, IID_ITAGDATA)));
  if (!tag || !tag->IsValid()) return u"";
  tbx_keyfield k;
  tag->GetTag(&k);
  return Built(k, false);
}

TEST_F(LinkTagTagged, LinkedCellsRoundTripThroughTaggedText) {
  EXPECT_TRUE(std::find(GetCellAttributeList().begin(), GetCellAttributeList().end(), kLinkTagCellAttrBoss) !=
              GetCellAttributeList().end());
  const std::u16string tagged =
      u"<ParaStyle:>Prices<TableStart:2,2:0:0<tRowHeight:20>><RowStart:><CellStart:1,1><ParaStyle:>Anvil<CellEnd:>"
      u"<CellStart:1,1<tOzCellDataLink:Catalog.dd,p,A100,l,Price,,>><ParaStyle:>129.00<CellEnd:><RowEnd:>"
      u"<RowStart:><CellStart:1,1<tozcdl:Catalog.dd,,D400,l,Name,,>><ParaStyle:>Drill<CellEnd:>"
      u"<CellStart:1,1><CellEnd:><RowEnd:><TableEnd:>";
  OzStory* source = Make(u"");
  ASSERT_TRUE(source);
  ASSERT_EQ(Read(source, tagged), 0);
  EXPECT_EQ(CellLinkAt(source, 0, 0), u"");
  EXPECT_EQ(CellLinkAt(source, 0, 1), u"Catalog.dd,p,A100,l,Price,,");
  EXPECT_EQ(CellLinkAt(source, 1, 0), u"Catalog.dd,,D400,l,Name,,");
  // Written back with the long tag name the short one stood for.
  std::u16string expected = tagged;
  expected.replace(expected.find(u"tozcdl"), 6, u"tOzCellDataLink");
  EXPECT_EQ(Write(source), expected);

  // A key, field and set name with "\", "," and "/" come back whole from a cell too.
  tbx_keyfield awkward;
  ASSERT_EQ(tabulon::ParseTagValue(PM(u"S\\\\et\\,1,,a\\\\b\\,c/d,l,F/\\\\x,,"), &awkward), 0);
  {
    InterfacePtr<ITagData> data(static_cast<ITagData*>(CreateObject(kLinkTagCellAttrBoss, IID_ITAGDATA)));
    ASSERT_TRUE(data);
    data->Set(&awkward);
    AttributeBossList list;
    list.ApplyAttribute(data.get());
    InterfacePtr<ITableCommands> commands(source->GetDataBase(), TableOf(source), ITableCommands::kDefaultIID);
    ASSERT_TRUE(commands);
    ASSERT_EQ(commands->ApplyCellOverrides(GridArea(1, 1, 2, 2), list), kSuccess);
  }
  const std::u16string written = Write(source);
  OzStory* copy = Make(u"");
  ASSERT_TRUE(copy);
  ASSERT_EQ(Read(copy, written), 0);
  EXPECT_EQ(Write(copy), written);
  for (int32 row = 0; row < 2; row++)
    for (int32 col = 0; col < 2; col++) EXPECT_EQ(CellLinkAt(copy, row, col), CellLinkAt(source, row, col)) << row << col;
  EXPECT_EQ(CellLinkAt(copy, 1, 1), u"S\\\\et\\,1,,a\\\\b\\,c/d,l,F/\\\\x,,");
  // The host's import filter puts the same links on the same cells.
  OzStory* filtered = Make(written);
  ASSERT_TRUE(filtered);
  EXPECT_EQ(Write(filtered), written);
  for (int32 row = 0; row < 2; row++)
    for (int32 col = 0; col < 2; col++) EXPECT_EQ(CellLinkAt(filtered, row, col), CellLinkAt(source, row, col));
  filtered->DeleteAndRelease();

  // A damaged cell link is the reader's error 10, a cell attribute no plug-in knows is
  // dropped with a warning.
  OzStory* bad = Make(u"");
  ASSERT_TRUE(bad);
  EXPECT_EQ(Read(bad, u"<TableStart:1,1><RowStart:><CellStart:1,1<tOzCellDataLink:Set,x,K,l,F,,>>"), 10);
  for (OzStory* s : {source, copy, bad}) s->DeleteAndRelease();
}

}  // namespace
