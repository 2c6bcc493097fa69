// For tests that link oz_text: paragraph styles added by name, and a tag writer's agent that
// keeps each block it is given and answers what the test sets.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oz/ITagPutterAgent.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextAttributeMgr.h"

namespace oztest {

// The paragraph style of that name (its groups' path), with a point size when size > 0.
inline UID AddParagraphStyle(OzDocument* doc, const std::u16string& name, double size = 0) {
  OzParagraphStyleInfo def(doc);
  const auto* units = reinterpret_cast<const unsigned short*>(name.c_str());
  def.SetName(units);
  if (size > 0) {
    EXPECT_TRUE(def.apply_RealNumber(kOzPointSizeAttr, size));
  }
  EXPECT_TRUE(OzAddParagraphStyle(doc, def));
  return doc->FindParagraphStyleByName(units);
}

class PutterBlocks : public CTagPutterAgent {
 public:
  std::vector<std::u16string> blocks;
  int32_t answer = 0;  // what PutText answers
  int32_t PutText(unsigned short* units, uint32_t count) override {
    blocks.emplace_back(reinterpret_cast<const char16_t*>(units), count);
    return answer;
  }
  // The blocks joined.
  std::u16string All() const {
    std::u16string s;
    for (const auto& b : blocks) s += b;
    return s;
  }
};

}  // namespace oztest
