// The host's side of tagged text: attribute values as tag text and back, the write stream
// over raw bytes, and the import filter that builds a story from tagged text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indesign/IAttrImportExport.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/IStyles.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "TaggedTextDocument.h"
#include "oztest/Session.h"
#include "oztest/XferBytes.h"

namespace {

std::string UTF8(const PMString& s) { return s.GetUTF8(); }

PMString P(const std::u16string& s) {
  return PMString(reinterpret_cast<const UniChar*>(s.data()), int32_t(s.size()));
}

class TaggedTextHost : public TaggedTextDocumentTest {
 protected:
  void SetUp() override {
    TaggedTextDocumentTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function. Without this check the
    // next line could use a null document.
    if (HasFatalFailure()) return;
    mDB = mDoc->GetDataBase();
  }
  InterfacePtr<IAttrImportExport> Attr(ClassID cls) {
    // CreateObject hands over a counted reference, which the InterfacePtr takes and later
    // releases.
    return InterfacePtr<IAttrImportExport>(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
  }
  UID AddCStyle(const std::u16string& path) {
    OzCharacterStyleInfo info(mDoc);
    info.SetName(reinterpret_cast<const UniChar*>(path.c_str()));
    EXPECT_TRUE(OzAddCharacterStyle(mDoc, info));
    return mDoc->FindCharacterStyleByName(reinterpret_cast<const UniChar*>(path.c_str()));
  }
  // The result is null when the import gives no story, so callers test it before use. The filter's
  // error code comes back through error.
  InterfacePtr<ITextModel> Import(const std::u16string& tagged, int32_t* error) {
    UID story = mDoc->CreateStoryUIDFromIDTaggedText(reinterpret_cast<const UniChar*>(tagged.data()), int32_t(tagged.size()),
                                                     *error);
    return InterfacePtr<ITextModel>(mDB, story, ITextModel::kDefaultIID);
  }
  static InterfacePtr<IAttributeStrand> Strand(ITextModel* m, ClassID cls) {
    return InterfacePtr<IAttributeStrand>(static_cast<IAttributeStrand*>(m->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
  }
  IDataBase* mDB = nullptr;
};

}  // namespace

TEST_F(TaggedTextHost, EveryHostAttributeHasTagNames) {
  const auto& list = GetTextAttributeList();
  ASSERT_FALSE(list.empty());
  // Names and abbreviations share one list, so no abbreviation may equal any attribute's name, its
  // own included.
  std::vector<std::string> seen;
  for (ClassID cls : list) {
    auto io = Attr(cls);
    ASSERT_TRUE(io) << std::hex << cls.Get();
    EXPECT_EQ(io->GetClassID(), cls);
    PMString name, abbr;
    io->GetTagName(&name);
    io->GetTagAbbr(&abbr);
    for (const std::string& n : {UTF8(name), UTF8(abbr)}) {
      ASSERT_FALSE(n.empty());
      EXPECT_LE(n.size(), 56u);
      // The cast matters because isalnum is undefined for a negative char.
      for (char ch : n) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << n;
      EXPECT_EQ(std::find(seen.begin(), seen.end(), n), seen.end()) << "two attributes named " << n;
      seen.push_back(n);
    }
  }
}

TEST_F(TaggedTextHost, ValuesReadAndWritten) {
  struct {
    ClassID cls;
    std::u16string in;
    int32_t result;
    std::string out;  // GetTagValue after a taken value
  } cases[] = {
      {kTextAttrPointSizeBoss, u"12.5", 0, "12.5"},
      {kTextAttrPointSizeBoss, u"-1", 2, ""},
      {kTextAttrPointSizeBoss, u"2000", 2, ""},
      {kTextAttrPointSizeBoss, u"1e3", 3, ""},
      {kTextAttrPointSizeBoss, u"", 3, ""},
      {kTextAttrIndentLeftBoss, u"-7.25", 0, "-7.25"},
      // Automatic kerning: its marker is read back as written; other amounts keep the range.
      {kTextAttrPairKernBoss, u"100000000", 0, "100000000"},
      {kTextAttrPairKernBoss, u"-2.5", 0, "-2.5"},
      {kTextAttrPairKernBoss, u"60", 2, ""},
      {kTextAttrTrackKernBoss, u"100000000", 2, ""},
      {kTextAttrNoBreakBoss, u"1", 0, "1"},
      {kTextAttrNoBreakBoss, u"yes", 3, ""},
      {kTextAttrAlignmentBoss, u"2", 0, "2"},
      {kTextAttrDropCapLinesBoss, u"3", 0, "3"},
      {kTextAttrDropCapLinesBoss, u"26", 2, ""},
      {kTextAttrDropCapLinesBoss, u"99999999999999999999", 2, ""},
      {kTextAttrFontStyleBoss, u"Bold Italic", 0, "Bold Italic"},
      {kTextAttrColorBoss, u"0", 0, "0"},
      {kTextAttrColorBoss, u"999999", 2, ""},  // no such object in the document
      // Languages are the host's fixed list, in no document.
      {kTextAttrLanguageBoss, u"32257", 0, "32257"},  // English: USA
      {kTextAttrLanguageBoss, u"999999", 2, ""},
      {kTextAttrLanguageBoss, u"1", 2, ""},
      {kTextAttrTabsBoss, u"36;72,1,0,;144.5,3,2E,002E", 0, "36;72,1,0,;144.5,3,2E,002E"},
      {kTextAttrTabsBoss, u"36;72,9,0,", 2, ""},
      {kTextAttrTabsBoss, u"36;72,1", 3, ""},
  };
  for (const auto& c : cases) {
    auto io = Attr(c.cls);
    ASSERT_TRUE(io);
    std::string in(c.in.begin(), c.in.end());
    EXPECT_EQ(io->SetTagValue(P(c.in), mDB), c.result) << std::hex << c.cls.Get() << " " << in;
    // A refused value is not read back, so the expected text is left empty in those rows.
    if (c.result == 0) {
      PMString v;
      io->GetTagValue(&v, mDB);
      EXPECT_EQ(UTF8(v), c.out) << in;
    }
  }
}

TEST_F(TaggedTextHost, ExportEscapesForATag) {
  auto io = Attr(kTextAttrFontStyleBoss);
  // Angle brackets and backslashes mean something in tagged text, so each must come out with a
  // backslash before it.
  ASSERT_EQ(io->SetTagValue(P(u"a<b>\\c \u00E9\u4E00"), mDB), 0);
  oztest::XferBytesSink bytes;
  {
    K2XferBytesWriteStream s(&bytes);
    io->ReadWriteTagValue(&s, IAttrImportExport::kEncodingSystem, mDB);
    EXPECT_EQ(s.GetStreamState(), IPMStream::kStreamStateGood);
  }
  EXPECT_EQ(bytes.got, "a\\<b\\>\\\\c \x8E?");  // Mac Roman, and what it lacks as ?
  // A reading stream is left alone; a sink that takes less fails the stream.
  oztest::XferBytesSink shortSink;
  // The escaped text is 12 bytes, so a sink that stops at 3 takes only part of it.
  shortSink.limit = 3;
  K2XferBytesWriteStream s(&shortSink);
  io->ReadWriteTagValue(&s, IAttrImportExport::kEncodingSystem, mDB);
  EXPECT_EQ(s.GetStreamState(), IPMStream::kStreamStateFailure);
}

TEST_F(TaggedTextHost, ImportFilterBuildsAStyledStory) {
  UID body = AddPStyle(u"Body");
  // U+E00B parts group and style in the stored name, while the tag below writes the same place as
  // an escaped colon.
  UID head = AddPStyle(u"Grp\uE00BHead");
  UID em = AddCStyle(u"Emphasis");
  ASSERT_TRUE(body.IsValid() && head.IsValid() && em.IsValid());
  // The text mixes long and short tag names. An empty cstyle ends the character style, and the
  // backslashes make the brackets around 3 plain text.
  int32_t error = -1;
  auto model = Import(u"<pstyle:Grp\\:Head>Title\r<ParaStyle:Body><pLeftIndent:9>one <cstyle:Emphasis>two<cstyle:> "
                      u"\\<3\\><0x00E9><cSize:20>z",
                      &error);
  ASSERT_TRUE(model);
  EXPECT_EQ(error, 0);
  std::u16string text = model->GetText(0, model->TotalLength());
  // The checks below use offsets into this text: "one" starts at 6, "two" at 10, the first bracket
  // is at 14 and z at 18.
  EXPECT_EQ(text, u"Title\rone two <3>\u00E9z\r");  // the story's final return last
  auto paras = Strand(model.get(), kParaAttrStrandBoss);
  auto chars = Strand(model.get(), kCharAttrStrandBoss);
  ASSERT_TRUE(paras && chars);
  int32_t count = 0;
  EXPECT_EQ(paras->GetStyleUID(0, &count), head);
  EXPECT_EQ(paras->GetStyleUID(7, &count), body);
  // The local overrides hold what was set on top of the style, here the indent of 9 from the tag
  // after Body.
  const AttributeBossList* po = paras->GetLocalOverrides(7, &count);
  ASSERT_TRUE(po);
  InterfacePtr<ITextAttrRealNumber> indent(static_cast<ITextAttrRealNumber*>(po->QueryByClassID(kTextAttrIndentLeftBoss, ITextAttrRealNumber::kDefaultIID)));
  ASSERT_TRUE(indent);
  EXPECT_DOUBLE_EQ(indent->Get(), 9);
  EXPECT_EQ(chars->GetStyleUID(10, &count), em);  // "two"
  // Offset 14 lies past the empty cstyle tag, so Emphasis must have ended by then.
  EXPECT_NE(chars->GetStyleUID(14, &count), em);
  const AttributeBossList* co = chars->GetLocalOverrides(18, &count);  // "z"
  ASSERT_TRUE(co);
  EXPECT_TRUE(co->ContainsClass(kTextAttrPointSizeBoss));
}

TEST_F(TaggedTextHost, ImportFilterRefusesCutTags) {
  // A well-formed one-cell row, so that each table case using it is refused for what surrounds it.
  const std::u16string row = u"<RowStart:><CellStart:>x<CellEnd:><RowEnd:>";
  // TableStart gives rows, then columns: 2,1 with one row and 1,1 with two rows are both refused.
  // So are text outside a cell, row or cell tags outside a table, a cell two rows high in a
  // one-row table and a return inside a cell.
  const std::u16string cases[] = {u"abc<ParaStyle:Bo", u"abc<cSize:12", u"x<",
                                  // tables out of shape
                                  u"<TableStart:1,1>" + row, u"<TableStart:2,1>" + row + u"<TableEnd:>",
                                  u"<TableStart:1,1>" + row + row + u"<TableEnd:>", u"<TableStart:1,0>",
                                  u"<TableStart:1,1<tRowHeight:0>>" + row + u"<TableEnd:>",
                                  u"<TableStart:1,1>x" + row + u"<TableEnd:>", u"<RowStart:>", u"<CellEnd:>",
                                  u"<TableStart:1,1><RowStart:><CellStart:2,1>x<CellEnd:><RowEnd:><TableEnd:>",
                                  u"<TableStart:1,1><RowStart:><CellStart:>a\rb<CellEnd:><RowEnd:><TableEnd:>",
                                  u"<TableStart:1,1><RowStart:><CellStart:1,1<tX:y><CellEnd:><RowEnd:><TableEnd:>"};
  for (const auto& c : cases) {
    // Starts at 0 so that 29442 can only come from the import.
    int32_t error = 0;
    auto model = Import(c, &error);
    EXPECT_FALSE(model) << std::string(c.begin(), c.end());
    EXPECT_EQ(error, 29442) << std::string(c.begin(), c.end());
  }
  // A whole table is taken.
  {
    int32_t error = -1;
    // The returns between the table's tags add nothing to the story.
    auto model = Import(u"<TableStart:1,1:0:0>\r" + row + u"\r<TableEnd:>", &error);
    ASSERT_TRUE(model);
    EXPECT_EQ(error, 0);
    // The x in the cell is not counted in this length.
    EXPECT_EQ(model->TotalLength(), 2);  // the anchor and the final return
  }
  // An empty text imports the header alone.
  int32_t error = -1;
  auto model = Import(u"", &error);
  ASSERT_TRUE(model);
  EXPECT_EQ(error, 0);
  // Even an empty import leaves the story its final return.
  EXPECT_EQ(model->TotalLength(), 1);
}
