// For tests that link oz_text: paragraph styles added by name, a tag writer's agent that
// keeps each block it is given and answers what the test sets, and a tag reader's agent that
// records the styles it applies and its warnings; host tagged text read by the host's reader,
// made into a story by the host's import filter, and a story written out as host tagged text.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "oz/ITagPutterAgent.h"
#include "oz/ITagScannerAgent.h"
#include "oz/InDesignTagPutter.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzTextStream.h"

namespace oztest {

// UTF-16 host tagged text read by the host's reader, with its flags, into the agent: the
// reader's result.
inline int32_t ReadTaggedText(const std::u16string& text, ITagScannerAgent* agent, OzDocument* doc,
                              uint32_t flags = kOzScanTags) {
  OzMemoryStreamAgent block(reinterpret_cast<const UniChar*>(text.data()), int32_t(text.size()));
  OzTextStream stream(&block, kOzStreamText);
  InDesignTagScanner reader(doc);
  reader.mFlags = flags;
  return reader.Run(stream, agent);
}

// Bytes of host tagged text, Mac Roman unless a mark says otherwise, read the same way;
// `after` gets the encoding the stream ended in.
inline int32_t ReadTaggedBytes(const std::string& bytes, ITagScannerAgent* agent, OzDocument* doc,
                               OzTextEncoding* after = nullptr) {
  OzMemoryStreamAgent block(bytes.data(), int32_t(bytes.size()));
  OzTextStream stream(&block, kOzTextEncodingMacRoman, kOzStreamText);
  InDesignTagScanner reader(doc);
  int32_t result = reader.Run(stream, agent);
  if (after) *after = stream.GetEncoding();
  return result;
}

// A story made from UTF-16 host tagged text by the host's import filter, whose error is
// expected to be expectError; the caller deletes it.
inline OzStory* StoryFromTaggedText(OzDocument* doc, const std::u16string& tagged, int32_t expectError = 0) {
  int32_t error = -1;
  OzStory* s =
      OzStory::CreateFromIDTaggedText(doc, reinterpret_cast<const UniChar*>(tagged.data()), int32_t(tagged.size()), error);
  EXPECT_EQ(error, expectError);
  return s;
}

// The story (from start to end, 0 and 0 for all of it) written as host tagged text with the
// writer's flags; the writer is expected to succeed.
inline std::u16string WriteTaggedText(OzStory* s, uint32_t flags, int32_t start = 0, int32_t end = 0) {
  InDesignTagPutter p(-1);
  p.mFlags = flags;
  tstring out;
  IDTagPutterAgent agent(out);
  EXPECT_EQ(p.PutStory(s, start, end, &agent), 0);
  if (out.length() == 0) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.length());
}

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

// Records the text (the test's PutText appends to it), the styles a reader applies, by event
// ("pstyle", "cstyle") and last id, and the codes of its warnings, which it answers with
// warningAnswer.
class TagRecorder : public CTagScannerAgent {
 public:
  std::u16string text;
  std::vector<std::string> events;
  std::vector<int32_t> warnings;
  int32_t warningAnswer = 0;
  UID lastPStyle, lastCStyle;

  int32_t OnPStyleApplied(OzTextAttributeMgr& a) override {
    lastPStyle = a.PHalf().GetStyleID();
    return Note("pstyle");
  }
  int32_t OnCStyleApplied(OzTextAttributeMgr& a) override {
    lastCStyle = a.CHalf().GetStyleID();
    return Note("cstyle");
  }
  int32_t OnScannerError(int32_t code, const unsigned char*, int32_t) override {
    warnings.push_back(code);
    return warningAnswer;
  }

 protected:
  // Records an event and answers 0, which lets the reader go on.
  int32_t Note(std::string event) {
    events.push_back(std::move(event));
    return 0;
  }
};

}  // namespace oztest
