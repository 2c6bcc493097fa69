#include "oz/OzStoryTSAgent.h"

#include "oz/OzStory.h"

OzTextOnlyTSAgent::OzTextOnlyTSAgent(OzStory* story) : mStory(OzRef<OzStory>::Retain(story)) {}

OzTextOnlyTSAgent::~OzTextOnlyTSAgent() = default;

int32_t OzTextOnlyTSAgent::PutText(unsigned short* units, uint32_t count) {
  return mStory && mStory->PutText(units, count) ? 0 : 28;
}

int32_t OzStoryTSAgent::OnInit(OzTextAttributeMgr& attributes) {
  if (mStory) attributes.SetAgents(*mStory);
  return 0;
}

void OzStoryTSAgent::OnCompleted(OzTextAttributeMgr&) {
  if (mStory) mStory->ApplyParagraphAttributes();
}

int32_t OzCAttrsTSAgent::OnInit(OzTextAttributeMgr& attributes) {
  if (mStory) attributes.CHalf().SetAgent(mStory->CHalf().GetMutableAgent());
  return 0;
}
