// Host glue: byte strings through host streams, the stream adapter, the clipboard, events,
// dialog parents, the text tool, broadcasts, progress bars and product names.
#include "oz/OzUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "indesign/IDocument.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "mac/Events.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStreamXferer.h"
#include "oztest/Session.h"

namespace {

class OzGlue : public oztest::SessionTest {};

// The same function writes or reads depending on the stream it is given. It returns the string's
// length without the length byte, so "Catalog" gives 7 while the stream holds 8 bytes.
TEST_F(OzGlue, XferSysStringRoundTripsIncludingEmpty) {
  for (const char* text : {"", "Catalog"}) {
    unsigned char out[256] = {uint8_t(std::strlen(text))};
    std::memcpy(out + 1, text, out[0]);
    K2MemoryStream w;
    EXPECT_EQ(XferSysString(&w, out), out[0]);
    EXPECT_EQ(w.Bytes().size(), size_t(out[0]) + 1);  // an empty string is one zero byte
    K2MemoryStream r(w.Bytes());
    unsigned char in[256];
    // The filler makes a missing write visible: for the empty string, the length byte itself has
    // to become 0.
    std::memset(in, 0xAA, sizeof in);
    EXPECT_EQ(XferSysString(&r, in), out[0]);
    EXPECT_EQ(std::memcmp(in, out, out[0] + 1u), 0);
  }
}

TEST_F(OzGlue, StreamXfererReadsAndSeekClearsTheEnd) {
  const char bytes[] = "abcdef";
  OzMemoryStreamAgent agent(bytes, 6);
  OzStream stream(&agent, kOzStreamBinary);
  OzStreamXferer x(&stream);
  char buf[16] = {};
  EXPECT_EQ(x.Read(buf, 4), 4u);
  EXPECT_EQ(x.GetStreamState(), IXferBytes::kStreamStateGood);
  // A short read is not a failure: the two remaining bytes are delivered and the state turns to
  // end of file.
  EXPECT_EQ(x.Read(buf, 10), 2u);  // hits the end
  EXPECT_EQ(x.GetStreamState(), IXferBytes::kStreamStateEOF);
  EXPECT_EQ(x.Write(buf, 3), 0u);
  // Origin 1 counts from the start, and origin 2 from the current position, so the next seek lands
  // on 1 + 2 = 3. From the end, 6 - 1 gives 5, the place of 'f'.
  EXPECT_EQ(x.Seek(1, IXferBytes::SeekFromWhere(1)), 1u);
  EXPECT_EQ(x.GetStreamState(), IXferBytes::kStreamStateGood);
  EXPECT_EQ(x.Seek(2, IXferBytes::SeekFromWhere(2)), 3u);
  EXPECT_EQ(x.Seek(-1, IXferBytes::SeekFromWhere(7)), 5u);  // any other origin: the end
  EXPECT_EQ(x.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], 'f');
}

TEST_F(OzGlue, ClipboardAgentOnlyForText) {
  // The literal is split because 'C' is a hex digit and would otherwise become part of the length
  // escape.
  const unsigned char name[] = "\x04" "Clip";
  OzClearClipboard();
  EXPECT_EQ(OzUtils::CreateClipboardStreamAgent(name), nullptr);
  OzSetClipboardNonText();
  EXPECT_EQ(OzUtils::CreateClipboardStreamAgent(name), nullptr);
  OzSetClipboardText(u"Hé");
  OzStreamAgent* agent = OzUtils::CreateClipboardStreamAgent(name);
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->GetEncoding(), kOzTextEncodingUTF16LE);
  char buf[8] = {};
  // Two UTF-16 units make four bytes, low byte first, although eight were asked for.
  EXPECT_EQ(agent->xgetn(buf, 8), 4);  // the story's final return is left out
  EXPECT_EQ(std::vector<int>(buf, buf + 4), (std::vector<int>{'H', 0, char(0xE9), 0}));
  tstring n;
  agent->GetStreamName(n);
  EXPECT_EQ(n.length(), 4u);
  // The caller owns the agent it receives.
  delete agent;
}

TEST_F(OzGlue, EventWaitingHandlesUpdatesAndSeesOthers) {
  FlushEvents(everyEvent, 0);
  auto* window = reinterpret_cast<WindowRef>(0x10);
  const int updatesBefore = OzWindowUpdateCount(window);  // the count runs for the whole program
  OzPostEvent(updateEvt, window);
  OzPostEvent(updateEvt, window);
  // Looking for events also handles the updates it meets: both are taken from the queue and
  // counted for the window, yet they do not count as waiting.
  EXPECT_FALSE(OzUtils::EventWaiting());
  EXPECT_EQ(OzPendingEventCount(), 0);
  EXPECT_EQ(OzWindowUpdateCount(window), updatesBefore + 2);
  // The update lies in front of the key, so it has to be handled before the key can be found.
  OzPostEvent(updateEvt, window);
  OzPostEvent(keyDown);
  EXPECT_TRUE(OzUtils::EventWaiting());
  EXPECT_EQ(OzPendingEventCount(), 1);  // the key stays for its handler
  FlushEvents(everyEvent, 0);
}

// Each guard makes the topmost modal dialog the parent for its lifetime and puts back the previous
// parent when it ends, so guards must end in reverse order. The integers serve only as distinct
// window addresses.
TEST_F(OzGlue, DialogFocusGuardsNest) {
  int a = 0, b = 0, before = 0;
  OzUtils::AcquireDialogFocus::SetTopmostParentWindow(&before);
  OzOpenModalDialog(&a);
  {
    OzUtils::AcquireDialogFocus outer;
    EXPECT_EQ(OzUtils::AcquireDialogFocus::fTopmostParentWindow, &a);
    OzOpenModalDialog(&b);
    {
      OzUtils::AcquireDialogFocus inner;
      EXPECT_EQ(OzUtils::AcquireDialogFocus::fTopmostParentWindow, &b);
      EXPECT_EQ(OzLiveModalDialogStates(), 2);
    }
    EXPECT_EQ(OzUtils::AcquireDialogFocus::fTopmostParentWindow, &a);
  }
  EXPECT_EQ(OzUtils::AcquireDialogFocus::fTopmostParentWindow, &before);
  EXPECT_EQ(OzLiveModalDialogStates(), 0);
  // One close for each dialog opened above, so that the last guard finds none.
  OzCloseModalDialog();
  OzCloseModalDialog();
  {
    OzUtils::AcquireDialogFocus none;  // no modal dialog: no parent
    EXPECT_EQ(OzUtils::AcquireDialogFocus::fTopmostParentWindow, nullptr);
  }
}

TEST_F(OzGlue, TextToolProgressBarsAndWindow) {
  // The result tells whether the tool changed, not whether the text tool is active.
  EXPECT_TRUE(K2Utils::SelectTextTool());
  EXPECT_FALSE(K2Utils::SelectTextTool());  // already the text tool
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IProgressBarManager> bars(app, IProgressBarManager::kDefaultIID);
  {
    // The suppressor needs a name: an unnamed temporary would end with its own statement, before
    // the check.
    ProgressBarSuppressor quiet;
    EXPECT_TRUE(bars->GetSuppressed());
  }
  EXPECT_FALSE(bars->GetSuppressed());
  OzSetAppWindowBounds(SysRect{1, 2, 3, 4});
  SysRect r;
  OzUtils::GetAppWindowBBox(&r);
  EXPECT_EQ(r, (SysRect{1, 2, 3, 4}));
}

// Records what it hears in a static list, because the object model creates the observer and the
// test holds it only through IObserver.
class WorkspaceRecorder : public CObserver {
 public:
  using CObserver::CObserver;
  void Update(const ClassID& change, ISubject* subject, const PMIID& protocol, void* data) override {
    // The subject's database tells which document the notification came from.
    heard.push_back({::GetDataBase(subject), change.Get(), protocol.Get(), data});
  }
  struct Heard {
    IDataBase* db;
    uint32 change, protocol;
    void* data;
    // Compares all four members, which lets the expected and recorded lists be compared as whole
    // vectors, order included.
    bool operator==(const Heard&) const = default;
  };
  static inline std::vector<Heard> heard;
};

TEST_F(OzGlue, BroadcastReachesEveryDocumentLastFirst) {
  // The implementation and the class that ties it to IObserver must be registered before an object
  // of that class can be created.
  K2ObjectModel::RegisterImpl<WorkspaceRecorder>(ImplementationID(0x43A70), PluginID(0x43A00));
  K2ObjectModel::RegisterClass(ClassID(0x43A70), kInvalidClass, {{IObserver::kDefaultIID, ImplementationID(0x43A70)}},
                               PluginID(0x43A00));
  InterfacePtr<IObserver> obs(CreateObject2<IObserver>(ClassID(0x43A70)));
  const double margins[4] = {36, 36, 36, 36};
  OzRef<OzDocument> first(OzApplication::CreateDoc(nullptr, 612, 792, margins, false, false, 1, 1, 0, true));
  OzRef<OzDocument> second(OzApplication::CreateDoc(nullptr, 612, 792, margins, false, false, 1, 1, 0, true));
  for (OzDocument* d : {first.get(), second.get()}) {
    InterfacePtr<IDocument> doc(d->QueryDocument());
    InterfacePtr<ISubject> s(doc->GetDocWorkSpace(), ISubject::kDefaultIID);
    // One observer is attached to both workspaces, under the protocol that the broadcast uses
    // below.
    s->AttachObserver(obs, PMIID(0x43A00), IObserver::kDefaultIID);
  }
  int payload = 0;
  // The list is shared by the whole program, so earlier entries are dropped before the broadcast.
  WorkspaceRecorder::heard.clear();
  K2Utils::NotifyAllDocWorkspaceObservers(ClassID(0x43A0A), PMIID(0x43A00), &payload);
  // The document created second is notified first, and the payload arrives as the same pointer.
  EXPECT_EQ(WorkspaceRecorder::heard,
            (std::vector<WorkspaceRecorder::Heard>{{second->GetDataBase(), 0x43A0A, 0x43A00, &payload},
                                                   {first->GetDataBase(), 0x43A0A, 0x43A00, &payload}}));
  // The test gives up its document references before the session is reset.
  first.reset();
  second.reset();
  OzResetSession();
}

// A short name is kept whole, while the length byte of a 99-character name is brought down to 63
// with the text.
TEST_F(OzGlue, ProductNamesAreCutTo63) {
  unsigned char longName[100] = {99};
  std::memset(longName + 1, 'n', 99);
  OzProduct::Init(reinterpret_cast<const unsigned char*>("\x07Tabulon"), longName);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(OzProduct::mBaseName + 1), OzProduct::mBaseName[0]), "Tabulon");
  EXPECT_EQ(OzProduct::mUIName[0], 63);
}

}  // namespace
