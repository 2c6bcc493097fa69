// A tag writer's agent for the tests of the writers (for tests that link oz_text): it keeps
// each block it is given and answers what the test sets.
#pragma once
#include <string>
#include <vector>

#include "oz/ITagPutterAgent.h"

namespace oztest {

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
