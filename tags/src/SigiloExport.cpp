// The export drivers and the putter agent: the writer's output to a text stream, with the
// catalog-link tags of linked text and linked items.
#include "tags/SigiloExport.h"

#include "mac/Appearance.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzTextRun.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloPutter.h"

// Runs one tagged-text export. Both entry points check their arguments, put the caller's settings
// in sigilo_settings for the duration, and let a SigiloPutter walk a story range or a series of
// items while a SigiloPutterAgent passes its text to the stream. The agent keeps a stack of levels
// with the catalog link state of each text, and uses it to close a link around an anchored item
// and open it again afterwards.
uint32_t sigilo_putteroptions(uint8_t flags0) {
  uint32_t options = 0;
  if (flags0 & kSigiloNoHeader) options |= kSigiloPutNoStyleDefs;
  if (flags0 & kSigiloNoMerge) options |= kSigiloPutNoMerge;
  if (flags0 & kSigiloNoDefaults) options |= kSigiloPutOmitDefaults;
  return options;
}

namespace {

// The settings of one export, in sigilo_settings while it runs.
class ExportSettings {
 public:
  explicit ExportSettings(const sigiloprefs* prefs) : mSaved(sigilo_settings) {
    if (prefs) sigilo_settings = *prefs;
  }
  // Restoring in the destructor covers each way out of an export, also when null prefs left the
  // settings as they were.
  ~ExportSettings() { sigilo_settings = mSaved; }
  ExportSettings(const ExportSettings&) = delete;
  ExportSettings& operator=(const ExportSettings&) = delete;

 private:
  sigiloprefs mSaved;
};

template <class Run>
int16_t Export(OzTextStream* stream, const sigiloprefs* prefs, Run run) {
  OzWaitCursor busy;
  ExportSettings settings(prefs);
  SigiloPutter writer(-1);
  SigiloPutterAgent agent(&writer, stream);
  // The flags come from sigilo_settings, not from prefs, so the settings object has to exist
  // before this line; with null prefs the settings already in force apply.
  writer.mFlags = sigilo_putteroptions(sigilo_settings.flags0);
  writer.mEncoding = stream->GetEncoding();
  return int16_t(run(writer, agent));
}

}  // namespace

int16_t sigilo_savetext(OzTextStream* stream, OzStory* story, int32_t start, int32_t end, const sigiloprefs* prefs) {
  // An empty range is accepted and the end may equal the length: for a story of 10 units, 0 to 10
  // passes and 0 to 11 gives -50.
  if (!stream || !story || start < 0 || start > end || end > story->GetLength()) return -50;
  return Export(stream, prefs, [&](SigiloPutter& w, SigiloPutterAgent& a) { return w.PutStory(story, start, end, &a); });
}

int16_t sigilo_saveitems(OzTextStream* stream, IOzPageItemIterator* items, const sigiloprefs* prefs) {
  if (!stream || !items) return -50;
  return Export(stream, prefs, [&](SigiloPutter& w, SigiloPutterAgent& a) { return w.PutItems(items, &a); });
}

SigiloPutterAgent::SigiloPutterAgent(SigiloPutter* writer, OzTextStream* stream) : mWriter(writer), mStream(stream) {}

SigiloPutterAgent::~SigiloPutterAgent() = default;

int32_t SigiloPutterAgent::OnInit() {
  // Paired with the pop in OnCompletion, so nested text gets link state of its own.
  mLevels.emplace_back();
  return 0;
}

int32_t SigiloPutterAgent::OnNewCAttrRun(OzCharacterAttributeMgr& attributes) {
  tbx_keyfield closed;
  if (Level* level = Current())
    if (XStory::IsCatalogLinkCloseRun(&attributes, level->link, &closed))
      mWriter->PutCatalogLinkCloseTag(closed, false, false, true);
  return 0;
}

int32_t SigiloPutterAgent::HandleSpecialRun(const OzCAttrRun& run) {
  if (mWriter->IsScanning()) return 0;
  if (Level* level = Current())
    if (XStory::IsCatalogLinkOpenRun(&run, level->link)) mWriter->PutCatalogLinkOpenTag();
  return 0;
}

int32_t SigiloPutterAgent::OnPageItemEnter(const OzPageItem& item) {
  // A text link does not span an anchored item: closed before it, opened again after it.
  Level* level = Current();
  if (mWriter->IsScanning() || !level || !item.IsInline() || !level->link.open) return 0;
  mWriter->PutCatalogLinkCloseTag(level->link.link, false, false, true);
  level->link.open = false;
  // Remembers that the link was cut here, so that OnPageItemExit opens it again only when it had
  // been open.
  level->reopen = true;
  return 0;
}

int32_t SigiloPutterAgent::OnPageItemExit(const OzPageItem& item) {
  if (mWriter->IsScanning()) return 0;
  tbx_keyfield link;
  // The item's own link tag has to come before the text link is opened again below, or it would
  // land inside that link.
  if (XPageItem(item).GetTag(&link)) mWriter->PutCatalogLinkCloseTag(link, true, item.IsInline(), item.IsTextItem());
  Level* level = Current();
  if (level && level->reopen && item.IsInline()) {
    mWriter->PutCatalogLinkOpenTag();
    level->link.open = true;
    level->reopen = false;
  }
  return 0;
}

void SigiloPutterAgent::OnCompletion() {
  if (Level* level = Current()) {
    tbx_keyfield closed;
    // The null run stands for the end of the text, where a link still open gets its close tag.
    if (XStory::IsCatalogLinkCloseRun(nullptr, level->link, &closed) && !mWriter->IsScanning())
      mWriter->PutCatalogLinkCloseTag(closed, false, false, true);
    mLevels.pop_back();
  }
}

int32_t SigiloPutterAgent::PutText(unsigned short* units, uint32_t count) {
  if (!mStream) return 2;
  // Unit by unit: the stream joins a surrogate pair itself, and puts nothing once it failed.
  for (uint32_t i = 0; i < count; ++i) mStream->put(int32_t(units[i]));
  return mStream->fail() ? 2 : 0;
}
