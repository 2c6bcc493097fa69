// The scanner agents that put what a tag reader delivers into a story (ITagScannerAgent.h):
// each holds a counted reference on its story for its lifetime.
//   OzTextOnlyTSAgent   inserts the text at the story's selection with the story's own
//                       pending attributes; a refused insertion answers 28
//   OzStoryTSAgent      binds the reader's running paragraph and character attributes to
//                       the story's pending ones first, so the text takes what the tags set
//                       (the last paragraph too, when the run completes)
//   OzCAttrsTSAgent     binds only the character attributes
#pragma once
#include "oz/ITagScannerAgent.h"
#include "oz/OzRefCountedObject.h"

class OzStory;

class OzTextOnlyTSAgent : public CTagScannerAgent {
 public:
  explicit OzTextOnlyTSAgent(OzStory* story);
  ~OzTextOnlyTSAgent() override;
  OzTextOnlyTSAgent(const OzTextOnlyTSAgent&) = delete;
  OzTextOnlyTSAgent& operator=(const OzTextOnlyTSAgent&) = delete;
  int32_t PutText(unsigned short* units, uint32_t count) override;

 protected:
  OzRef<OzStory> mStory;
};

class OzStoryTSAgent : public OzTextOnlyTSAgent {
 public:
  using OzTextOnlyTSAgent::OzTextOnlyTSAgent;
  int32_t OnInit(OzTextAttributeMgr& attributes) override;
  // The last paragraph has no return of its own to bring its attributes: it takes them now.
  void OnCompleted(OzTextAttributeMgr& attributes) override;
};

class OzCAttrsTSAgent : public OzTextOnlyTSAgent {
 public:
  using OzTextOnlyTSAgent::OzTextOnlyTSAgent;
  int32_t OnInit(OzTextAttributeMgr& attributes) override;
};
