// Composed lines: the story's line strand and the composer give one and the same line for
// every character, column by column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "indesign/IHierarchy.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oztest/Frames.h"
#include "oztest/Session.h"

namespace {

const double kMargins[4] = {36, 36, 36, 36};

class ComposedLines : public oztest::SessionTest {};

TEST_F(ComposedLines, TheStrandAndTheComposerAgreeInEveryColumn) {
  OzRef<OzDocument> doc(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x05" "Lines"), 612, 792,
                                                 kMargins, false, false, 1, 1, 0, false));
  ASSERT_TRUE(doc);
  IDataBase* db = doc->GetDataBase();
  // Two columns of 126 points (21 characters) and four lines each: 84 characters a column.
  UID frame = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(36, 36, 300, 84), true);
  UID columns = Get<IGraphicFrameData>(db, frame)->GetTextContentUID();
  // The frame is 264 points wide; less the gutter of 12 that leaves 126 for each column, and the
  // second starts 138 after the first.
  Get<ITextColumnSizer>(db, columns)->SetColumns(2, 12);
  OzRef<OzStory> story(new OzStory(OzPageItem(doc.get(), frame)));
  // The two columns hold 168 characters, so the last 32 of these 200 are overset.
  std::u16string text(200, u'x');
  ASSERT_TRUE(story->PutText(0, reinterpret_cast<const unsigned short*>(text.data()), text.size()));
  InterfacePtr<IWaxStrand> wax(
      static_cast<IWaxStrand*>(story->GetTextModel()->QueryStrand(kWaxStrandBoss, IWaxStrand::kDefaultIID)));
  ASSERT_TRUE(wax);

  K2WaxLine first;
  // The expected tops and origins are measured from this first line, so the test does not depend
  // on where the frame places its text.
  ASSERT_TRUE(TextComposer::LineAt(db, columns, 0, &first));
  // The indices sit on both sides of the breaks: 20 and 21 around a line end, 83 and 84 around the
  // column end. Index 130 is in the second column, where 84 + 2 * 21 = 126 starts row 2.
  struct Case {
    int32 index, start, row, column;
  } cases[] = {{0, 0, 0, 0}, {20, 0, 0, 0}, {21, 21, 1, 0}, {83, 63, 3, 0}, {84, 84, 0, 1}, {130, 126, 2, 1}};
  for (auto& c : cases) {
    K2WaxLine composed, strand;
    ASSERT_TRUE(TextComposer::LineAt(db, columns, c.index, &composed)) << c.index;
    ASSERT_TRUE(wax->GetLineAt(c.index, &strand)) << c.index;
    EXPECT_EQ(composed.frame, columns);
    EXPECT_EQ(composed.start, c.start) << c.index;
    EXPECT_EQ(composed.span, 21) << c.index;
    EXPECT_EQ(composed.top, first.top + c.row * kComposerLineHeight) << c.index;
    EXPECT_EQ(composed.bottom, composed.top + kComposerLineHeight) << c.index;
    EXPECT_EQ(composed.second, composed.top + kComposerBaseline) << c.index;
    EXPECT_EQ(composed.origin, PMPoint(first.origin.x + c.column * 138, composed.second)) << c.index;
    // The strand is compared with the composer's line, whose values were checked against the table
    // just above.
    EXPECT_EQ(strand.start, composed.start) << c.index;
    EXPECT_EQ(strand.origin, composed.origin) << c.index;
    EXPECT_EQ(strand.bottom, composed.bottom) << c.index;
    PMPoint at;
    ASSERT_TRUE(wax->GetOrigin(c.index, &at));
    // The origin of a character lies as many character widths into the line as there are
    // characters before it: 4 for index 130.
    EXPECT_EQ(at, PMPoint(composed.origin.x + (c.index - c.start) * kComposerCharWidth, composed.second)) << c.index;
  }
  K2WaxLine none;
  EXPECT_FALSE(TextComposer::LineAt(db, columns, 180, &none)) << "overset text is on no line";
  EXPECT_FALSE(wax->GetLineAt(180, &none));
}

}  // namespace
