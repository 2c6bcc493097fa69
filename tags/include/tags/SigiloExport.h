// An export of Sigilo tag text to a text stream: the drivers sigilo_savetext (a story range)
// and sigilo_saveitems (page items), which run one SigiloPutter with the options of the
// settings' flags0, and the agent SigiloPutterAgent, which carries the writer's output to
// the stream and writes the catalog-link tags of linked text and linked items.
//
// Links of text are tracked per story level: an anchored frame's story has its own, and a
// text link still open where an anchored frame starts is closed before the frame's tags
// and opened again after them, so that no link spans a box.
#pragma once
#include <cstdint>
#include <vector>

#include "oz/ITagPutterAgent.h"
#include "tags/SigiloPrefs.h"
#include "tags/XClasses.h"

class IOzPageItemIterator;
class OzStory;
class OzTextStream;
class SigiloPutter;

// 0, -50 for a missing stream or story or a range not within 0 <= start <= end <= the
// story's length (start = end: the whole story), else the writer's error (2: the stream
// failed). A null prefs keeps sigilo_settings.
int16_t sigilo_savetext(OzTextStream* stream, OzStory* story, int32_t start, int32_t end, const sigiloprefs* prefs);
// The same for page items; -50 for a missing stream or iterator.
int16_t sigilo_saveitems(OzTextStream* stream, IOzPageItemIterator* items, const sigiloprefs* prefs);
// The writer options of the settings' flags0 (0x20 -> 0x8, 0x40 -> 0x10, 0x80 -> 0x20).
uint32_t sigilo_putteroptions(uint8_t flags0);

class SigiloPutterAgent : public CTagPutterAgent {
 public:
  SigiloPutterAgent(SigiloPutter* writer, OzTextStream* stream);
  ~SigiloPutterAgent() override;

  int32_t OnInit() override;
  int32_t OnNewCAttrRun(OzCharacterAttributeMgr& attributes) override;
  int32_t OnPageItemEnter(const OzPageItem& item) override;
  int32_t OnPageItemExit(const OzPageItem& item) override;
  void OnCompletion() override;
  int32_t HandleSpecialRun(const OzCAttrRun& run) override;
  int32_t PutText(unsigned short* units, uint32_t count) override;

 private:
  // One story level: its link state, and whether a link was closed for an anchored item.
  struct Level {
    XStory::CatalogLinkState link;
    bool reopen = false;
  };
  Level* Current() { return mLevels.empty() ? nullptr : &mLevels.back(); }

  SigiloPutter* mWriter;
  OzTextStream* mStream;
  std::vector<Level> mLevels;
};
