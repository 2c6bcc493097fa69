/*
 * Checks that XferString writes text to one stream and, handed a stream over those bytes, reads it
 * back in place of the old text, the empty string included.
 */
#include <gtest/gtest.h>

#include "indesign/IPMStream.h"
#include "oz/tstring.h"

namespace {

tstring T(const char16_t* s) { return tstring(reinterpret_cast<const UniChar*>(s)); }

TEST(TStringXfer, WrittenTextIsReadBackWhole) {
  for (const char16_t* text : {u"", u"Prix \U0001F600 \u20AC"}) {
    tstring s = T(text);
    K2MemoryStream out;
    s.XferString(&out);
    K2MemoryStream in(out.Bytes());
    tstring read = T(u"old text");
    read.XferString(&in);
    EXPECT_EQ(read, s);
    EXPECT_EQ(in.GetStreamState(), IPMStream::kStreamStateGood);
  }
}

}  // namespace
