// The thread model on the document: the thread list, thread names, a frame list's thread
// link and the auto-flow preferences, their look-ups, change marks and stream forms.
#include <cstring>

#include "ThreadTestSupport.h"
#include "indesign/IPMStream.h"
#include "oztest/ScratchFolder.h"

namespace {

using namespace thrtest;

// Builds the expected stream bytes: each word becomes four bytes, highest first, so Be32({7, 2})
// gives 0 0 0 7 0 0 0 2.
std::vector<uint8_t> Be32(std::initializer_list<uint32> words) {
  std::vector<uint8_t> out;
  for (uint32 w : words)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(w >> shift));
  return out;
}

TEST_F(ThreadHost, FreshDocumentHasNoThreadsAndDefaultPreferences) {
  IDataBase* db = NewDoc();
  ASSERT_TRUE(db);
  auto list = List(db);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetTextThreadCount(), 0);
  EXPECT_EQ(list->GetDefaultTextThreadUID(), kInvalidUID);
  // None of these is a thread in the list, and the look-up answers -1 for the invalid UID and the
  // document's root alike.
  for (UID u : {kInvalidUID, UID(1), db->GetRootUID()}) EXPECT_EQ(list->GetTextThreadIndex(u), -1);
  for (const char* name : {"", "x"}) EXPECT_EQ(list->GetTextThreadIndex(PMString(name)), -1) << name;
  // In an empty list even 0 is out of range. A wrong index gives an invalid UID or a null pointer,
  // not an error.
  for (int32 n : {0, -1, 1}) {
    EXPECT_EQ(list->GetNthTextThreadUID(n), kInvalidUID) << n;
    EXPECT_EQ(InterfacePtr<ITextThreadData>(list->QueryNthTextThread(n)), nullptr) << n;
  }
  // The session and the document's workspace each carry these preferences, and both have to start
  // from the same values.
  InterfacePtr<IAutoFlowPrefsData> session(static_cast<IAutoFlowPrefsData*>(QuerySessionPreferences(IID_IAUTOFLOWPREFSDATA)));
  InterfacePtr<IAutoFlowPrefsData> doc(Workspace(db), IAutoFlowPrefsData::kDefaultIID);
  for (IAutoFlowPrefsData* prefs : {session.get(), doc.get()}) {
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->GetMasterDefaultAutoTextFrameOn(), 0);
    EXPECT_EQ(prefs->GetAutoPage(), IAutoFlowPrefsData::kAutoPageStory);
  }
  UID frame = NewFrame(db, Page(db, 0), 0);
  // A new frame's list has the link and the flag from the start, unbound and not orphaned, so code
  // can read them without creating anything.
  InterfacePtr<ITextThreadUID> link(ListOf(db, frame), ITextThreadUID::kDefaultIID);
  InterfacePtr<IBoolData> orphaned(ListOf(db, frame), IID_ITHREADORPHANED);
  ASSERT_TRUE(link && orphaned);
  EXPECT_EQ(link->GetUID(), kInvalidUID);
  EXPECT_FALSE(orphaned->GetBool());
}

TEST_F(ThreadHost, ListChangesOnlyWhenSomethingChanges) {
  IDataBase* db = NewDoc();
  auto list = List(db);
  UID ws = Workspace(db).GetUID();
  // The list stores the number as given; no thread with this UID was made here.
  list->AddTextThread(UID(40));
  list->AddTextThread(UID(40));
  EXPECT_EQ(list->GetTextThreadCount(), 1);
  // The second call found the UID already there, so it neither added it nor marked the workspace
  // as changed: one mark, not two.
  EXPECT_EQ(db->GetDirtyCount(ws), 1);

  // Start again from zero, so that the next check counts just the two calls that change nothing:
  // removing an absent thread, and setting the default to the invalid UID it already has.
  db->ResetDirtyCounts();
  list->RemoveTextThread(UID(41));
  list->SetDefaultTextThread(kInvalidUID);
  EXPECT_EQ(db->GetDirtyCount(ws), 0);
  list->AddTextThread(UID(41));
  list->AddTextThread(UID(42));
  // The list goes from 40, 41, 42 to 40, 42, so 42 moves from index 2 to index 1.
  list->RemoveTextThread(UID(41));  // the rest keep their order
  EXPECT_EQ(list->GetNthTextThreadUID(0), UID(40));
  EXPECT_EQ(list->GetNthTextThreadUID(1), UID(42));
  EXPECT_EQ(list->GetNthTextThreadUID(2), kInvalidUID);  // the count itself is out of range

  // The orphaned flag marks on every call, even when it stays the same.
  UID frame = NewFrame(db, Page(db, 0), 0);
  UIDRef fl = ListOf(db, frame);
  db->ResetDirtyCounts();
  InterfacePtr<IBoolData>(fl, IID_ITHREADORPHANED)->Set(int16(0));
  EXPECT_EQ(db->GetDirtyCount(fl.GetUID()), 1);
}

TEST_F(ThreadHost, ThreadsAreFoundByNameWithoutRegardToCaseTheLastFirst) {
  IDataBase* db = NewDoc();
  // As the default it stays outside the list. The listed threads are then Intro at 0, Body at 1
  // and INTRO at 2.
  UID def = NewThread(db, "Intro", 1);
  NewThread(db, "Intro");
  NewThread(db, "Body");
  UID upper = NewThread(db, "INTRO");
  auto list = List(db);
  // Both 0 and 2 match when case is ignored, and the later one wins.
  EXPECT_EQ(list->GetTextThreadIndex(PMString("intro")), 2);
  EXPECT_EQ(list->GetNthTextThreadUID(2), upper);
  EXPECT_EQ(list->GetTextThreadIndex(PMString("body")), 1);
  EXPECT_EQ(list->GetDefaultTextThreadUID(), def);  // found by name never, it is no element
  EXPECT_EQ(list->GetTextThreadIndex(def), -1);
  InterfacePtr<ITextThreadData> second(list->QueryNthTextThread(1));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetThreadName().GetUTF8(), "Body");

  // A name given as a string key keeps its text.
  OzSetStringTranslator([](const PMString& key, PMString* out) {
    if (key.GetUTF8() != "A672DefThrd") return false;
    *out = PMString("Default Thread");
    return true;
  });
  second->Set(PMString("A672DefThrd"));
  // The translator is removed before the name is read, so the text below must have been translated
  // and stored by Set, not looked up on reading.
  OzSetStringTranslator({});
  EXPECT_EQ(second->GetThreadName().GetUTF8(), "Default Thread");
  // The stored name is plain text now and will not be taken for a key again.
  EXPECT_FALSE(second->GetThreadName().GetTranslatable());
}

// ---- Stream forms

class ThreadStreams : public ThreadHost {
 protected:
  // Takes the stored form of one implementation out of the object's captured state.
  std::vector<uint8_t> Bytes(IDataBase* db, UID uid, ImplementationID impl) {
    return db->CaptureState(uid).data[impl];
  }
  // Replaces one implementation's bytes and restores the object from them, so its stream reader
  // runs on the given data while the other implementations get their own bytes back.
  void Put(IDataBase* db, UID uid, ImplementationID impl, const std::vector<uint8_t>& bytes) {
    auto st = db->CaptureState(uid);
    st.data[impl] = bytes;
    db->RestoreState(uid, st);
  }
};

TEST_F(ThreadStreams, ThreadListStreamsDefaultCountAndThreads) {
  IDataBase* db = NewDoc();
  UID ws = Workspace(db).GetUID();
  auto list = List(db);
  list->SetDefaultTextThread(UID(7));
  list->AddTextThread(UID(9));
  list->AddTextThread(UID(8));
  auto bytes = Bytes(db, ws, kStrandexPersistTextThreadListImpl);
  // The default comes first, then the count, then the threads in the order they were added: 9
  // before 8, not sorted.
  EXPECT_EQ(bytes, Be32({7, 2, 9, 8}));
  Put(db, ws, kStrandexPersistTextThreadListImpl, bytes);
  EXPECT_EQ(Bytes(db, ws, kStrandexPersistTextThreadListImpl), bytes);

  // Each row gives the bytes to read and what the list must hold afterwards. As a signed number
  // 0x80000000 is negative and means no threads, even with a 9 behind it. 0x7FFFFFFF promises over
  // two thousand million, but reading stops where the data ends, after 9 and 10.
  struct Case {
    const char* what;
    std::vector<uint8_t> in;
    UID def;
    std::vector<UID> threads;
  } cases[] = {
      {"no threads", Be32({5, 0}), UID(5), {}},
      {"a negative count", Be32({5, 0x80000000u, 9}), UID(5), {}},
      {"a count beyond the data", Be32({5, 0x7FFFFFFFu, 9, 10}), UID(5), {UID(9), UID(10)}},
      {"a stream that ends early", {0, 0, 0}, kInvalidUID, {}},
      // A thread listed twice, or the default listed too, is there once: deleting it leaves
      // no second entry naming an object that is gone.
      {"a thread twice", Be32({5, 3, 9, 10, 9}), UID(5), {UID(9), UID(10)}},
      {"the default among the threads", Be32({5, 2, 5, 9}), UID(5), {UID(9)}},
  };
  for (auto& c : cases) {
    // The same list object is read into again and again, so a row also shows that nothing stays
    // from the row before: the three-byte stream must empty a list that held 9 and 10.
    Put(db, ws, kStrandexPersistTextThreadListImpl, c.in);
    EXPECT_EQ(list->GetDefaultTextThreadUID(), c.def) << c.what;
    ASSERT_EQ(list->GetTextThreadCount(), int32(c.threads.size())) << c.what;
    for (size_t i = 0; i < c.threads.size(); i++) EXPECT_EQ(list->GetNthTextThreadUID(int32(i)), c.threads[i]) << c.what;
  }
}

TEST_F(ThreadStreams, PreferencesLinkFlagAndNameStreamAsDocumented) {
  IDataBase* db = NewDoc();
  UID ws = Workspace(db).GetUID();
  InterfacePtr<IAutoFlowPrefsData> prefs(Workspace(db), IAutoFlowPrefsData::kDefaultIID);
  // A record cut short, as a damaged document holds it, leaves the defaults.
  for (const std::vector<uint8_t>& cut : {std::vector<uint8_t>{}, {0, 1, 0}}) {
    // The second record has a complete flag of 1 and half of the next value. Even the complete
    // flag is not taken: the record counts as a whole or not at all.
    Put(db, ws, kStrandexPersistAutoFlowPrefsDataImpl, cut);
    EXPECT_EQ(prefs->GetAutoPage(), IAutoFlowPrefsData::kAutoPageStory) << cut.size();
    EXPECT_EQ(prefs->GetMasterDefaultAutoTextFrameOn(), 0) << cut.size();
  }
  prefs->SetMasterDefaultAutoTextFrameOn(1);
  prefs->SetAutoPage(IAutoFlowPrefsData::kAutoPageDocument);
  // Two 16-bit values, high byte first: the flag, then the page setting.
  EXPECT_EQ(Bytes(db, ws, kStrandexPersistAutoFlowPrefsDataImpl), (std::vector<uint8_t>{0, 1, 0, 3}));
  // 0xFF 0xFF reads as -1 and not as 65535. A value outside the named settings is kept, not
  // replaced by the default.
  Put(db, ws, kStrandexPersistAutoFlowPrefsDataImpl, {0, 0, 0xFF, 0xFF});
  EXPECT_EQ(int32(prefs->GetAutoPage()), -1);  // sign-extended, as stored
  EXPECT_EQ(prefs->GetMasterDefaultAutoTextFrameOn(), 0);

  UID frame = NewFrame(db, Page(db, 0), 0);
  UID fl = ListOf(db, frame).GetUID();
  // The two low bytes differ, so a wrong byte order would show: the link is stored as 0 0 1 2.
  InterfacePtr<ITextThreadUID>(db, fl, ITextThreadUID::kDefaultIID)->SetUID(UID(0x0102));
  InterfacePtr<IBoolData>(db, fl, IID_ITHREADORPHANED)->Set(int16(1));
  EXPECT_EQ(Bytes(db, fl, kStrandexPersistUIDRefDataImpl), Be32({0x0102}));
  EXPECT_EQ(Bytes(db, fl, kStrandexPersistBoolDataImpl), (std::vector<uint8_t>{0, 1}));

  UID thread = NewThread(db, "Ab");
  // The name ends the record, with two bytes for each character, high byte first.
  EXPECT_EQ(Bytes(db, thread, kStrandexPersistTextThreadDataImpl),
            (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 'A', 0, 'b'}));
}

TEST_F(ThreadStreams, ReopenedDocumentKeepsItsThreads) {
  // Everything set up here differs from a fresh document, so a value that was lost on saving
  // cannot pass as a default.
  IDataBase* db = NewDoc();
  UID def = NewThread(db, "Main", 1);
  UID side = NewThread(db, "Side");
  UID frame = NewFrame(db, Page(db, 0), 0);
  Bind(db, frame, side);
  Orphan(db, frame);
  InterfacePtr<IAutoFlowPrefsData>(Workspace(db), IAutoFlowPrefsData::kDefaultIID)
      ->SetAutoPage(IAutoFlowPrefsData::kAutoPageSection);
  oztest::ScratchFolder dir("strandex");
  ASSERT_EQ(DocumentSaveAs(db, dir / "Threads.idsub"), kSuccess);

  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString((dir / "Threads.idsub").c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  IDataBase* again = open->GetItemList()->GetDataBase();
  auto list = List(again);
  // Saving keeps the UIDs, so those from the first database can be looked for in the reopened one.
  EXPECT_EQ(list->GetDefaultTextThreadUID(), def);
  ASSERT_EQ(list->GetTextThreadCount(), 1);
  EXPECT_EQ(list->GetNthTextThreadUID(0), side);
  EXPECT_EQ(InterfacePtr<ITextThreadData>(list->QueryNthTextThread(0))->GetThreadName().GetUTF8(), "Side");
  InterfacePtr<ITextThreadManager> manager(QueryTextThreadManager(again));
  ASSERT_TRUE(manager);
  // The manager is given the page item and finds the frame list's link and flag from there.
  EXPECT_EQ(manager->GetTextThreadUID(UIDRef(again, frame)), side);
  EXPECT_TRUE(manager->IsOrphaned(UIDRef(again, frame)));
  EXPECT_EQ(InterfacePtr<IAutoFlowPrefsData>(Workspace(again), IAutoFlowPrefsData::kDefaultIID)->GetAutoPage(),
            IAutoFlowPrefsData::kAutoPageSection);
}

TEST_F(ThreadStreams, ASaveWithoutThePlugInKeepsItsData) {
  IDataBase* db = NewDoc();
  UID def = NewThread(db, "Main", 1);
  UID frame = NewFrame(db, Page(db, 0), 0);
  Bind(db, frame, def);
  oztest::ScratchFolder dir("strandex");
  ASSERT_EQ(DocumentSaveAs(db, dir / "a.idsub"), kSuccess);
  // Ends the session that has the document open, so db must not be used from here on.
  OzResetSession();

  auto open = [](const std::string& path) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOpenDocCmdBoss));
    InterfacePtr<IStringData>(cmd, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Callers test the database they get.
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    return cmd->GetItemList()->GetDataBase();
  };
  // This has to come before the open, so that the document is read with nobody there to understand
  // the thread data.
  K2ObjectModel::UnregisterPlugIn(kStrandexPluginID);
  IDataBase* without = open(dir / "a.idsub");
  ASSERT_TRUE(without);
  // The workspace is there but has no thread list interface, which shows the plug-in is really
  // out.
  EXPECT_FALSE(List(without));
  // Saved under a new name, so the thread data in b.idsub can only come from what the host carried
  // over unread.
  ASSERT_EQ(DocumentSaveAs(without, dir / "b.idsub"), kSuccess);
  OzResetSession();

  strandex::RegisterAll(kStrandexPluginID);
  IDataBase* again = open(dir / "b.idsub");
  ASSERT_TRUE(again);
  // Three places are checked: the workspace's list, the thread object's name and the link on the
  // frame list.
  EXPECT_EQ(List(again)->GetDefaultTextThreadUID(), def);
  EXPECT_EQ(Get<ITextThreadData>(again, def)->GetThreadName().GetUTF8(), "Main");
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(again, frame)), def);
}

}  // namespace
