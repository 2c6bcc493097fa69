// Host glue: streams, clipboard, events, dialog parents, tools, broadcasts, progress bars.
#include "oz/OzUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "mac/Events.h"
#include "oz/OzStreamXferer.h"

namespace {
// Goes up twice for each command, so compare it for change and do not read it as a number of
// commands.
uint64_t gProcessed = 0;
}  // namespace

uint64_t OzProcessedCommandCount() { return gProcessed; }

PMString OzLiteral(const char* s) {
  PMString p(s);
  p.SetTranslatable(false);
  return p;
}

PMString OzPMString(const UniChar* terminated) {
  int32_t n = 0;
  while (terminated && terminated[n]) n++;
  return PMString(terminated, n);
}

// The count moves before the command too, so that code running inside it already sees a new value.
// A null command counts as well and returns kFailure.
ErrorCode OzProcessCommand(ICommand* cmd) {
  gProcessed++;
  ErrorCode e = cmd ? CmdUtils::ProcessCommand(cmd) : kFailure;
  gProcessed++;  // what was read while it ran may be gone too
  // The global error is cleared, which leaves the return value as the caller's only notice of the
  // failure.
  if (e != kSuccess) ErrorUtils::PMClearGlobalErrorCode();
  return e;
}

// One routine serves both directions: when writing, the length comes from p[0]; when reading, the
// stream replaces it. A buffer to read into needs up to 256 bytes.
int32_t XferSysString(IPMStream* stream, unsigned char* p) {
  if (!stream || !p) return 0;
  uchar length = p[0];
  stream->XferByte(length);
  if (stream->IsReading()) p[0] = length;
  stream->XferByte(p + 1, length);
  return length;
}

uint32 OzStreamXferer::Read(void* buffer, uint32 n) {
  if (!mStream || !buffer) return 0;
  // The stream takes a signed count, hence the limit. Fewer bytes than asked for may arrive, so
  // gcount gives the result.
  mStream->read(static_cast<char*>(buffer), int32_t(std::min<uint32>(n, 0x7FFFFFFF)));
  return uint32(mStream->gcount());
}

uint32 OzStreamXferer::Write(void*, uint32) { return 0; }

uint32 OzStreamXferer::Seek(int32 offset, SeekFromWhere from) {
  if (!mStream) return 0;
  // An end-of-file state left by an earlier read would otherwise make the seek fail.
  mStream->clear();
  uint16_t origin = from == 1 ? kOzSeekBeg : from == 2 ? kOzSeekCur : kOzSeekEnd;
  int32_t pos = mStream->seekg(offset, origin);
  return pos < 0 ? 0 : uint32(pos);
}

// End of file is tested before other faults, because a read that runs short can set both flags.
int32 OzStreamXferer::GetStreamState() {
  if (!mStream || mStream->rdstate() == 0) return mStream ? kStreamStateGood : kStreamStateFailure;
  return mStream->eof() ? kStreamStateEOF : kStreamStateFailure;
}

TextModelStreamAgent::TextModelStreamAgent(ITextModel* model, const unsigned char* name)
    : OzMemoryStreamAgent(EncodingOnly(), kOzTextEncodingUTF16LE), mName(name ? tstring(name) : tstring()) {
  if (model) {
    // Leaves out the model's last character, the return that closes a story.
    std::u16string text = model->GetText(0, model->TotalLength() - 1);
    // The stream is declared little-endian, so a big-endian machine swaps each unit: 0x0041
    // becomes 0x4100, stored as the bytes 41 00.
    if constexpr (std::endian::native == std::endian::big)
      for (auto& u : text) u = char16_t((u >> 8) | (u << 8));
    mText.SetUTF16(reinterpret_cast<const UniChar*>(text.data()), int32_t(text.size()));
  }
  char* base = const_cast<char*>(reinterpret_cast<const char*>(mText.Units()));
  // The read area lies directly over mText's own buffer, two bytes to a unit, so mText must not
  // change while the stream is in use.
  if (base) setg(base, base, base + 2 * mText.Length());
}

// Returns null if the clipboard holds no text; otherwise the caller owns the new agent.
OzStreamAgent* OzUtils::CreateClipboardStreamAgent(const unsigned char* name) {
  InterfacePtr<IClipboardController> clip(QueryClipboardController());
  if (!clip || !clip->DataExists()) return nullptr;
  InterfacePtr<ITextModel> text(clip->QueryTextModel());
  if (!text) return nullptr;
  return new TextModelStreamAgent(text, name);
}

bool OzUtils::EventWaiting() {
  EventRecord e;
  while (EventAvail(everyEvent, &e)) {
    if (e.what != updateEvt) return true;
    // EventAvail only peeks, so the update event is taken out here. The BeginUpdate and EndUpdate
    // pair then empties the update region, without which the same event would keep coming back and
    // the loop would not end.
    GetNextEvent(updateMask, &e);
    BeginUpdate(e.window);
    EndUpdate(e.window);
  }
  return false;
}

void OzUtils::GetAppWindowBBox(SysRect* r) {
  if (!r) return;
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IApplicationWindow> window(app, IApplicationWindow::kDefaultIID);
  *r = window ? window->GetBounds() : SysRect();
}

SysWindow OzUtils::AcquireDialogFocus::fTopmostParentWindow = nullptr;

// The former parent window is kept so that nested scopes can each put back what they found; they
// must end in reverse order.
OzUtils::AcquireDialogFocus::AcquireDialogFocus()
    : mWindow(K2ModalDialogState::IsModalDialogOpen() ? K2ModalDialogState::GetFrontModalWindow() : nullptr),
      mPrevious(fTopmostParentWindow),
      mState(new K2ModalDialogState) {
  fTopmostParentWindow = mWindow;
}

OzUtils::AcquireDialogFocus::~AcquireDialogFocus() {
  delete mState;
  fTopmostParentWindow = mPrevious;
}

// True means that the tool was switched here. False covers both a text tool already active and a
// failed switch.
bool K2Utils::SelectTextTool() {
  InterfacePtr<ITool> active(ToolBoxUtils::QueryActiveTool());
  if (active && active->IsTextTool()) return false;
  InterfacePtr<ITool> text(ToolBoxUtils::QueryTool(kTextToolBoss));
  return text && ToolBoxUtils::SetActiveTool(text);
}

void K2Utils::NotifyAllDocWorkspaceObservers(ClassID classID, PMIID iid, void* data) {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app ? app->QueryDocumentList() : nullptr);
  if (!docs) return;
  // Counting down keeps the remaining indexes valid if an observer closes the current document.
  for (int32 i = docs->GetDocCount() - 1; i >= 0; i--) {
    IDocument* doc = docs->GetNthDoc(i);
    if (!doc) continue;
    InterfacePtr<ISubject> subject(doc->GetDocWorkSpace(), ISubject::kDefaultIID);
    if (subject) subject->Change(classID, iid, data);
  }
}

ProgressBarSuppressor::ProgressBarSuppressor() : mWasSuppressed(false) {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  mManager = InterfacePtr<IProgressBarManager>(app, IProgressBarManager::kDefaultIID);
  if (!mManager) return;
  // The earlier state is kept for nesting: an inner suppressor puts back true, and only the
  // outermost one turns the bars on again.
  mWasSuppressed = mManager->GetSuppressed();
  mManager->SetSuppressed(true);
}

ProgressBarSuppressor::~ProgressBarSuppressor() {
  if (!mManager) return;
  mManager->SetSuppressed(mWasSuppressed);
}

unsigned char OzProduct::mBaseName[64] = {};
unsigned char OzProduct::mUIName[64] = {};

void OzProduct::Init(const unsigned char* baseName, const unsigned char* uiName) {
  auto copy = [](unsigned char* dst, const unsigned char* src) {
    // The buffers hold a length byte and 63 characters, so a name of 70 is cut to 63. A null
    // source gives an empty name.
    uint8_t n = src ? std::min<uint8_t>(src[0], 63) : 0;
    dst[0] = n;
    if (n) std::memcpy(dst + 1, src + 1, n);
  };
  copy(mBaseName, baseName);
  copy(mUIName, uiName);
}
