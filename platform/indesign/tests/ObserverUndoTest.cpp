// What observers see of commands, undo and redo; objects that come back keep their
// observers; add-ins on objects that exist; ids that belong to one owner; the history's bound.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/IPMStream.h"
#include "indesign/ISpread.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

// One number serves for a plug-in, a class, an interface and an implementation at once. Each kind
// has its own type and its own number space, so they do not clash.
constexpr PluginID kOwner{0x1F460};
constexpr PluginID kOtherOwner{0x1F461};
constexpr ClassID kNoteBoss{0x1F460};      // an object with a subject and a persistent value
constexpr ClassID kSetCmdBoss{0x1F461};    // sets a note's value, announces it
constexpr ClassID kDropCmdBoss{0x1F462};   // deletes its item
constexpr ClassID kEchoCmdBoss{0x1F463};   // what the listener processes in answer
constexpr PMIID IID_INOTE{0x1F460};
constexpr PMIID IID_ILISTENER{0x1F461};
constexpr PMIID kNoteProtocol{0x1F460};
constexpr ImplementationID kNoteImpl{0x1F460};
constexpr ImplementationID kSetCmdImpl{0x1F461};
constexpr ImplementationID kDropCmdImpl{0x1F462};
constexpr ImplementationID kListenerImpl{0x1F463};

class INote : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INOTE;
  virtual void Set(int32 v) = 0;
  virtual int32 Get() const = 0;
};

class Note : public CPMPersist<INote> {
 public:
  explicit Note(K2Boss* b) : CPMPersist<INote>(b) { alive++; }
  ~Note() override { alive--; }
  // Counts the notes that exist in memory, deleted ones kept for undo included, so the tests can
  // see when an object is really freed.
  static inline int32 alive = 0;
  void Set(int32 v) override {
    // Comes before the assignment, because undo has to return to the value from before the change.
    PreDirty();
    f = v;
  }
  int32 Get() const override { return f; }
  // One transfer call serves both directions, reading and writing, so the two can't drift apart.
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferInt32(f); }
  int32 f = 0;
};

// Sets the IIntData value into each item's note, then announces it on the item's subject.
class SetCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Items that have no note are passed over without an error.
  void Do() override {
    InterfacePtr<IIntData> v(this, IIntData::kDefaultIID);
    for (int32 i = 0; i < GetItemList()->Length(); i++)
      if (auto n = Get<INote>(GetItemList()->GetDataBase(), (*GetItemList())[i])) n->Set(v->Get());
  }
  // Announces in a step of its own after the change, so observers that look at the note see the
  // new value. The command is passed on as an ICommand pointer because Listener::Update turns the
  // untyped pointer back into exactly that type.
  void DoNotify() override {
    for (int32 i = 0; i < GetItemList()->Length(); i++)
      if (auto s = Get<ISubject>(GetItemList()->GetDataBase(), (*GetItemList())[i]))
        s->ModelChange(::GetClass(this), kNoteProtocol, static_cast<ICommand*>(this));
  }
  PMString* CreateName() override { return new PMString("Set"); }
};

class DropCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Handles only the first item of its list and announces nothing.
  void Do() override { GetItemList()->GetDataBase()->DeleteUID(GetItemList()->First()); }
};

// Hears what its note's subject announces; answers a set by setting its echo note too.
class Listener : public CObserver {
 public:
  explicit Listener(K2Boss* b) : CObserver(b, IID_ILISTENER) {}
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    auto* cmd = static_cast<ICommand*>(changedBy);
    // Entries read "change/item", with "-" for the item when no command came along.
    std::string who = cmd ? std::to_string(cmd->GetItemList()->First().Get()) : "-";
    // The messages before and after a command's work stay out of the record, so heard holds only
    // the changes that commands announce.
    if (change != kBeforeDoMessageBoss && change != kAfterDoMessageBoss)
      heard.push_back(std::to_string(change.Get()) + "/" + who);
    // The comparison is with the exact class. The answer runs as kEchoCmdBoss, which derives from
    // kSetCmdBoss but is not equal to it, so the answer does not set off another answer.
    if (echo.IsValid() && change == kAfterDoMessageBoss && ::GetClass(cmd) == kSetCmdBoss) {
      InterfacePtr<ICommand> answer(CmdUtils::CreateCommand(kEchoCmdBoss));
      answer->SetItemList(UIDList(db, echo));
      InterfacePtr<IIntData>(answer, IIntData::kDefaultIID)->Set(-1);
      CmdUtils::ProcessCommand(answer);
    }
  }
  // Attaches to the subject on the same object. Detaching has to name the same protocol and
  // interface ID to find this entry again.
  void AutoAttach() override {
    attaches++;
    if (auto s = Get<ISubject>(GetDataBaseOfBoss(), ::GetUID(this)))
      s->AttachObserver(this, kNoteProtocol, IID_ILISTENER);
  }
  void AutoDetach() override {
    detaches++;
    if (auto s = Get<ISubject>(GetDataBaseOfBoss(), ::GetUID(this)))
      s->DetachObserver(this, kNoteProtocol, IID_ILISTENER);
  }
  // Static because the object model creates the listeners, not the tests. All listeners share
  // these values, so a test resets those it reads.
  static inline std::vector<std::string> heard;
  static inline IDataBase* db = nullptr;
  static inline UID echo;
  static inline int32 attaches = 0, detaches = 0;
};

void Register() {
  // Several tests call this in no fixed order; the first call registers and later ones return at
  // once.
  if (K2ObjectModel::IsClassRegistered(kNoteBoss)) return;
  using M = K2ObjectModel;
  M::RegisterImpl<Note>(kNoteImpl, kOwner);
  M::RegisterImpl<SetCmd>(kSetCmdImpl, kOwner);
  M::RegisterImpl<DropCmd>(kDropCmdImpl, kOwner);
  M::RegisterImpl<Listener>(kListenerImpl, kOwner);
  M::RegisterClass(kNoteBoss, kInvalidClass,
                   {{IID_INOTE, kNoteImpl}, {ISubject::kDefaultIID, ImplementationID(0x1F101)}, {IID_ILISTENER, kListenerImpl}},
                   kOwner);
  M::RegisterClass(kSetCmdBoss, kInvalidClass, {{ICommand::kDefaultIID, kSetCmdImpl}, {IIntData::kDefaultIID, kIntDataImpl}},
                   kOwner);
  // Adds no interfaces of its own: it inherits the set command's behaviour and differs only in its
  // class ID.
  M::RegisterClass(kEchoCmdBoss, kSetCmdBoss, {}, kOwner);
  M::RegisterClass(kDropCmdBoss, kInvalidClass, {{ICommand::kDefaultIID, kDropCmdImpl}}, kOwner);
}

ErrorCode Set(IDataBase* db, UID note, int32 v, ClassID cls = kSetCmdBoss) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
  cmd->SetItemList(UIDList(db, note));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(v);
  return CmdUtils::ProcessCommand(cmd);
}

// Gives -999 for a note that is not there, a value no test sets.
int32 ValueOf(IDataBase* db, UID note) {
  auto n = Get<INote>(db, note);
  return n ? n->Get() : -999;
}

class K2ObserverUndo : public testing::Test {
 protected:
  void SetUp() override {
    Register();
    OzClearUndoHistory();
    ErrorUtils::PMClearGlobalErrorCode();
    Listener::heard.clear();
    Listener::echo = kInvalidUID;
    Listener::db = &fDB;
    fNote = fDB.NewUID(kNoteBoss);
    fDB.SetRootUID(fNote);
    // The note is made directly in a database and not by opening a document, so the test attaches
    // its listener itself.
    InterfacePtr<IObserver>(&fDB, fNote, IID_ILISTENER)->AutoAttach();
  }
  void TearDown() override {
    // The recorded steps refer to objects in fDB, which is destroyed after this method, so the
    // history goes first.
    OzClearUndoHistory();
    // The limit applies to the whole program, and some tests here change it.
    OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  }
  IDataBase fDB;
  UID fNote;
};

TEST_F(K2ObserverUndo, UndoAndRedoAnnounceWhatTheCommandAnnounced) {
  ASSERT_EQ(Set(&fDB, fNote, 5), kSuccess);
  // The expected record is the command's class number, a slash and the note's UID.
  std::string change = std::to_string(kSetCmdBoss.Get()) + "/" + std::to_string(fNote.Get());
  EXPECT_EQ(Listener::heard, std::vector<std::string>{change});
  Listener::heard.clear();
  ASSERT_TRUE(OzUndo());
  // A new note holds 0, the value from before the only command.
  EXPECT_EQ(ValueOf(&fDB, fNote), 0);
  EXPECT_EQ(Listener::heard, std::vector<std::string>{change});  // the same change, the same command
  // The flag is down again once the undo has finished.
  EXPECT_TRUE(OzIsUndoingOrRedoing() == false);
  Listener::heard.clear();
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(ValueOf(&fDB, fNote), 5);
  EXPECT_EQ(Listener::heard, std::vector<std::string>{change});
}

TEST_F(K2ObserverUndo, WhatAnObserverDoesInAnswerJoinsTheStep) {
  UID echo = fDB.NewUID(kNoteBoss);
  // The document's subject hears the command notifications.
  InterfacePtr<ISubject> subject(&fDB, fNote, ISubject::kDefaultIID);
  InterfacePtr<IObserver> obs(&fDB, fNote, IID_ILISTENER);
  // A second attachment of the same observer under another protocol. Through it the listener
  // receives the message after a command's work, which triggers its answer.
  subject->AttachObserver(obs, PMIID(1281), IID_ILISTENER);
  Listener::echo = echo;
  ASSERT_EQ(Set(&fDB, fNote, 7), kSuccess);
  EXPECT_EQ(ValueOf(&fDB, echo), -1);
  // Two commands ran, the set and the listener's answer, but they make one step because the answer
  // came while the first was still being processed.
  EXPECT_EQ(OzUndoStepCount(), 1);
  // The answer is switched off before undo and redo, so the echo note's values below come from the
  // recorded step alone.
  Listener::echo = kInvalidUID;
  ASSERT_TRUE(OzUndo());  // cause and effect in one
  EXPECT_EQ(ValueOf(&fDB, fNote), 0);
  EXPECT_EQ(ValueOf(&fDB, echo), 0);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(ValueOf(&fDB, echo), -1);
  // Takes off the additional attachment with the same protocol and ID that made it.
  subject->DetachObserver(obs, PMIID(1281), IID_ILISTENER);
}

TEST_F(K2ObserverUndo, ADeletedObjectComesBackWithItsObservers) {
  UID other = fDB.NewUID(kNoteBoss);
  InterfacePtr<IObserver>(&fDB, other, IID_ILISTENER)->AutoAttach();
  ASSERT_EQ(Set(&fDB, other, 3), kSuccess);
  // Kept only to compare addresses later; the raw pointer holds no reference and is not followed.
  const IPMUnknown* before = Get<INote>(&fDB, other).get();
  InterfacePtr<ICommand> drop(CmdUtils::CreateCommand(kDropCmdBoss));
  drop->SetItemList(UIDList(&fDB, other));
  ASSERT_EQ(CmdUtils::ProcessCommand(drop), kSuccess);
  EXPECT_FALSE(fDB.IsValidUID(other));
  ASSERT_TRUE(OzUndo());
  auto back = Get<INote>(&fDB, other);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.get(), before);  // the same object
  EXPECT_EQ(back->Get(), 3);
  InterfacePtr<ISubject> s(&fDB, other, ISubject::kDefaultIID);
  InterfacePtr<IObserver> o(&fDB, other, IID_ILISTENER);
  // The attachment comes back with the object; nothing attaches the listener a second time.
  EXPECT_TRUE(s->IsAttached(o, kNoteProtocol, IID_ILISTENER));
  // Redo of the deletion, undo again: still the same object, and it hears its changes.
  ASSERT_TRUE(OzRedo());
  EXPECT_FALSE(fDB.IsValidUID(other));
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Get<INote>(&fDB, other).get(), before);
  Listener::heard.clear();
  ASSERT_EQ(Set(&fDB, other, 4), kSuccess);
  // Exactly one entry: the listener hears the change, and the round of deleting and restoring did
  // not attach it twice.
  EXPECT_EQ(Listener::heard.size(), 1u);
}

TEST_F(K2ObserverUndo, DeletedObjectsGoOnceNoStepCanGiveThemBack) {
  auto drop = [&](UID u) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDropCmdBoss));
    cmd->SetItemList(UIDList(&fDB, u));
    return CmdUtils::ProcessCommand(cmd);
  };
  // Already includes the fixture's own note, so the counts below are differences from this number.
  const int32 base = Note::alive;
  // Deleted outside any command: nothing gives it back.
  fDB.DeleteUID(fDB.NewUID(kNoteBoss));
  EXPECT_EQ(Note::alive, base);
  // Made in a sequence that is aborted: gone with it.
  IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
  fDB.NewUID(kNoteBoss);
  CmdUtils::AbortCommandSequence(seq);
  EXPECT_EQ(Note::alive, base);

  // Deleted by a command: kept while its step is in the history, on either side.
  UID a = fDB.NewUID(kNoteBoss), b = fDB.NewUID(kNoteBoss);
  // Both notes are now deleted, but each is kept by the step that deleted it, which makes base +
  // 2.
  ASSERT_EQ(drop(a), kSuccess);
  ASSERT_EQ(drop(b), kSuccess);
  ASSERT_TRUE(OzUndo());  // b back
  ASSERT_TRUE(OzRedo());  // b deleted again, the same object kept aside
  EXPECT_EQ(Note::alive, base + 2);
  // Pushed out of the history by its bound: a's step names nothing any more, b's still does.
  OzSetUndoHistoryLimit(1);
  EXPECT_EQ(Note::alive, base + 1);
  // A new command drops what could be redone.
  ASSERT_TRUE(OzUndo());  // b back
  // The redo of the first deletion is discarded here and replaced by a new step for the same note,
  // so b is still counted once.
  ASSERT_EQ(drop(b), kSuccess);
  EXPECT_EQ(Note::alive, base + 1);
  ASSERT_TRUE(OzUndo());
  // Setting another note discards the redo of b's deletion. That must not free b, which is live in
  // the database again.
  ASSERT_EQ(Set(&fDB, fNote, 9), kSuccess);  // b stays, its deletion can no longer be redone
  EXPECT_TRUE(fDB.IsValidUID(b));
  ASSERT_EQ(drop(b), kSuccess);
  // A reference a caller holds outlives the release; the history cleared frees the rest.
  UID c = fDB.NewUID(kNoteBoss);
  auto held = Get<INote>(&fDB, c);
  // With the limit still 1, this step pushes out the deletion of b, and b is freed. Only c is left
  // above base.
  ASSERT_EQ(drop(c), kSuccess);
  OzClearUndoHistory();
  // The history no longer keeps c, but held does, so one note stays alive until held is reset.
  EXPECT_EQ(Note::alive, base + 1);
  held.reset();
  EXPECT_EQ(Note::alive, base);
}

TEST_F(K2ObserverUndo, TheHistoryIsBounded) {
  EXPECT_EQ(OzGetUndoHistoryLimit(), kDefaultUndoHistoryLimit);
  OzSetUndoHistoryLimit(3);
  for (int32 i = 1; i <= 5; i++) ASSERT_EQ(Set(&fDB, fNote, i), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), 3);
  // Undo returns false when no step is left, which ends the loop.
  while (OzUndo()) {
  }
  // Of the sets 1 to 5, the steps for 3, 4 and 5 remain. Undoing the one for 3 gives the value
  // before it, 2.
  EXPECT_EQ(ValueOf(&fDB, fNote), 2);  // the two oldest steps are gone
  // A limit of -1 means no bound. The 150 commands also discard the three steps waiting for redo,
  // so the count is 150 and not more.
  OzSetUndoHistoryLimit(-1);
  for (int32 i = 0; i < 150; i++) Set(&fDB, fNote, i);
  EXPECT_EQ(OzUndoStepCount(), 150);
}

TEST(K2Registration, AnIdBelongsToItsFirstRegistrant) {
  Register();
  // The same registration made again is accepted and changes nothing.
  EXPECT_TRUE(K2ObjectModel::RegisterImpl<Note>(kNoteImpl, kOwner));
  EXPECT_TRUE(K2ObjectModel::RegisterClass(kEchoCmdBoss, kSetCmdBoss, {}, kOwner));
  // Taking the problems also empties the list. The later count therefore covers only the refusals
  // in the table.
  EXPECT_TRUE(K2ObjectModel::TakeRegistrationProblems().empty());
  // Anything else under a taken id is refused, whoever asks, the owner itself included.
  constexpr PMIID IID_IOTHER{0x1F440};
  // The registrations run while the table is being built, one after another in its order. That is
  // why the problem at index i belongs to case i.
  struct Case {
    const char* what;
    bool accepted;
    std::string problem;  // how the refusal begins
  } cases[] = {
      {"impl, other owner", K2ObjectModel::RegisterImpl<Note>(kNoteImpl, kOtherOwner),
       "implementation 0x1F460 of plug-in 0x1F461 (platform/indesign/tests/ObserverUndoTest.cpp:"},
      {"impl, same owner, other factory", K2ObjectModel::RegisterImpl<SetCmd>(kNoteImpl, kOwner),
       "implementation 0x1F460 of plug-in 0x1F460 ("},
      {"class, other owner", K2ObjectModel::RegisterClass(kNoteBoss, kInvalidClass, {}, kOtherOwner),
       "class 0x1F460 of plug-in 0x1F461 ("},
      {"class, same owner, other entries", K2ObjectModel::RegisterClass(kEchoCmdBoss, kInvalidClass, {}, kOwner),
       "class 0x1F463 of plug-in 0x1F460 ("},
      {"the host's class", K2ObjectModel::RegisterClass(kDocBoss, kInvalidClass, {}, kOtherOwner),
       "class 0x1F102 of plug-in 0x1F461 ("},
      {"one interface twice",
       K2ObjectModel::RegisterClass(ClassID(0x1F440), kInvalidClass, {{IID_IOTHER, kNoteImpl}, {IID_IOTHER, kSetCmdImpl}},
                                    kOwner),
       "class 0x1F440 of plug-in 0x1F460 ("},
      {"add-in of a class's interface, other owner", K2ObjectModel::RegisterAddIn(kNoteBoss, {{IID_INOTE, kNoteImpl}}, kOtherOwner),
       "interface 0x1F460 of class 0x1F460 of plug-in 0x1F461 ("},
      {"add-in of a class's interface, same owner", K2ObjectModel::RegisterAddIn(kNoteBoss, {{IID_INOTE, kSetCmdImpl}}, kOwner),
       "interface 0x1F460 of class 0x1F460 of plug-in 0x1F460 ("},
  };
  auto problems = K2ObjectModel::TakeRegistrationProblems();
  // An ASSERT, because the loop below indexes both lists together.
  ASSERT_EQ(problems.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_FALSE(cases[i].accepted) << cases[i].what;
    // Only the beginning is compared. What follows includes the place of registration, which moves
    // whenever this source is edited.
    EXPECT_EQ(problems[i].substr(0, cases[i].problem.size()), cases[i].problem) << cases[i].what;
  }
  // Both registrants are named, each with its owner and where it registered.
  EXPECT_NE(problems[0].find("is refused: it belongs to plug-in 0x1F460 (platform/indesign/tests/ObserverUndoTest.cpp:"),
            std::string::npos)
      << problems[0];
  // Index 4 is the attempt on the host's document class and index 5 the one with a repeated
  // interface; a new row placed before them shifts both numbers.
  EXPECT_NE(problems[4].find("it belongs to the host (platform/indesign/src/"), std::string::npos) << problems[4];
  EXPECT_NE(problems[5].find("it names interface 0x1F440 twice (implementations 0x1F460 and 0x1F461)"), std::string::npos)
      << problems[5];
  // Nothing refused replaced what was there.
  EXPECT_EQ(K2ObjectModel::GetImplementation(kNoteBoss, IID_INOTE), kNoteImpl);
  EXPECT_FALSE(K2ObjectModel::IsClassRegistered(ClassID(0x1F440)));
  // One refused case tried to register the echo class again with no base class, so its link to the
  // set command is checked.
  EXPECT_TRUE(K2ObjectModel::IsDerivedFrom(kEchoCmdBoss, kSetCmdBoss));
  K2ObjectModel::UnregisterPlugIn(kOtherOwner);  // takes nothing of the first owner's
  EXPECT_TRUE(K2ObjectModel::IsClassRegistered(kNoteBoss));
  EXPECT_EQ(K2ObjectModel::GetImplementation(kDocBoss, IDocument::kDefaultIID).IsValid(), true);
}

TEST(K2Registration, AddInsReachObjectsThatExistAndReadWhatTheirFileKept) {
  Register();
  OzResetSession();
  oztest::ScratchFolder dir("k2addin");
  ASSERT_TRUE(dir.ok());
  std::string path = dir / "doc.id";
  constexpr PMIID IID_IADDED{0x1F464};
  constexpr ImplementationID kAddedImpl{0x1F464};
  constexpr PluginID kLate{0x1F462};
  {
    IDataBase db;
    UID doc = db.NewUID(kDocBoss);
    db.SetRootUID(doc);
    // Registers the note code a second time, under another implementation ID and another plug-in,
    // so it can be taken away without touching the first.
    K2ObjectModel::RegisterImplementation(kAddedImpl, &K2ImplFactory<Note>::Create, kLate);
    EXPECT_TRUE(K2ObjectModel::RegisterAddIn(kDocBoss, {{IID_IADDED, kAddedImpl}}, kLate));
    // Registering alone does not change live objects; CompleteLiveObjects gives them the
    // interfaces that were added since they were made.
    EXPECT_FALSE(InterfacePtr<INote>(&db, doc, IID_IADDED));  // made before the add-in
    K2ObjectModel::CompleteLiveObjects();
    InterfacePtr<INote> added(&db, doc, IID_IADDED);
    ASSERT_TRUE(added);
    added->Set(42);
    ASSERT_EQ(db.SaveAs(path), kSuccess);
  }
  // The file is opened next without the plug-in that wrote the value. The open must succeed, and
  // the data must be kept although nothing can read it yet.
  K2ObjectModel::UnregisterPlugIn(kLate);
  ErrorCode err;
  std::unique_ptr<IDataBase> db(IDataBase::Open(path, &err));
  ASSERT_TRUE(db);
  EXPECT_FALSE(InterfacePtr<INote>(db.get(), db->GetRootUID(), IID_IADDED));
  // The plug-in comes: the open document gets its interface with the value its file kept.
  K2ObjectModel::RegisterImplementation(kAddedImpl, &K2ImplFactory<Note>::Create, kLate);
  K2ObjectModel::RegisterAddIn(kDocBoss, {{IID_IADDED, kAddedImpl}}, kLate);
  K2ObjectModel::CompleteLiveObjects();
  InterfacePtr<INote> added(db.get(), db->GetRootUID(), IID_IADDED);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Get(), 42);
  // The session and the application get add-ins too.
  constexpr PMIID IID_ISESSIONADDED{0x1F465};
  // The same interface ID goes to two classes, the session workspace and the application. Both
  // objects exist by now, so they too need the completing call.
  K2ObjectModel::RegisterAddIn(kSessionWorkspaceBoss, {{IID_ISESSIONADDED, kAddedImpl}}, kLate);
  K2ObjectModel::RegisterAddIn(kApplicationBoss, {{IID_ISESSIONADDED, kAddedImpl}}, kLate);
  K2ObjectModel::CompleteLiveObjects();
  EXPECT_TRUE(InterfacePtr<INote>(static_cast<INote*>(QuerySessionPreferences(IID_ISESSIONADDED))));
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  EXPECT_TRUE(InterfacePtr<INote>(app, IID_ISESSIONADDED));
  // The references go first, then the database, and only then the plug-in whose implementation
  // they use.
  added.reset();
  app.reset();
  db.reset();
  K2ObjectModel::UnregisterPlugIn(kLate);
  OzResetSession();
}

TEST(K2Documents, OpenAttachesClosingDetachesAndAnAbortedCloseKeepsTheWindow) {
  Register();
  OzResetSession();
  constexpr PluginID kDocOwner{0x1F463};
  // Puts the listener on the document class itself, so documents made or opened from here on carry
  // one.
  K2ObjectModel::RegisterAddIn(kDocBoss, {{IID_ILISTENER, kListenerImpl}}, kDocOwner);
  InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewDocCmdBoss));
  ASSERT_EQ(CmdUtils::ProcessCommand(make), kSuccess);
  IDataBase* db = InterfacePtr<INewDocCmdData>(make, INewDocCmdData::kDefaultIID)->GetNewDocument().GetDataBase();
  // Opens a window on the document, so the aborted close has a view to preserve as well as a
  // document.
  InterfacePtr<ICommand> layout(CmdUtils::CreateCommand(kOpenLayoutCmdBoss));
  layout->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(layout), kSuccess);

  // A close inside a sequence that is aborted: document and window stay, in front.
  IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  CmdUtils::AbortCommandSequence(seq);
  ASSERT_TRUE(LayoutUIUtils::GetFrontDocument());
  EXPECT_EQ(LayoutUIUtils::GetFrontDocument()->GetDocumentDataBase(), db);
  EXPECT_EQ(LayoutUIUtils::GetLayoutViews(db).size(), 1u);

  oztest::ScratchFolder dir("k2attach");
  ASSERT_TRUE(dir.ok());
  std::string path = dir / "doc.id";
  ASSERT_EQ(DocumentSaveAs(db, path), kSuccess);
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  // Reset just before the open, so the count leaves out whatever making the first document did.
  Listener::attaches = Listener::detaches = 0;
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  EXPECT_EQ(Listener::attaches, 1);
  // A second database beside db, which stays open. Only this one is closed below, so one detach is
  // expected.
  IDataBase* opened = open->GetItemList()->GetDataBase();
  InterfacePtr<ICommand> closeOpened(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  closeOpened->SetItemList(UIDList(opened, opened->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(closeOpened), kSuccess);
  EXPECT_EQ(Listener::detaches, 1);
  K2ObjectModel::UnregisterPlugIn(kDocOwner);
  // Closes the first document, which the test left open.
  OzResetSession();
}

// The host's numbers that the system's code quotes.
TEST(K2Ids, HostIdsHaveTheHostsValues) {
  // Each pair is the constant's number and the fixed value it must equal, written in decimal or
  // hexadecimal.
  struct Case {
    uint32 got, want;
  } cases[] = {
      {IObserver::kDefaultIID.Get(), 282},     {ISubject::kDefaultIID.Get(), 281},
      {IGeometry::kDefaultIID.Get(), 0x16C8},  {IGraphicFrameData::kDefaultIID.Get(), 0x16CD},
      {IMultiColumnTextFrame::kDefaultIID.Get(), 51730}, {ILayerList::kDefaultIID.Get(), 0x301},
      {IDocumentLayer::kDefaultIID.Get(), 0x302}, {IMasterSpread::kDefaultIID.Get(), 0x1402},
      {IControllingPageItem::kDefaultIID.Get(), 0x140C}, {IIntData::kDefaultIID.Get(), 0x1002},
      {IBoolData::kDefaultIID.Get(), 0x1003},  {IStringData::kDefaultIID.Get(), 0x1007},
      {IDocumentList::kDefaultIID.Get(), 344}, {IID_IOPENFILECMDDATA.Get(), 29451},
      {kCloseDocCmdBoss.Get(), 3590},          {kApplyMasterSpreadCmdBoss.Get(), 5133},
      {kCompoundCommandBoss.Get(), 4119},      {IID_IDOCUMENTCOMMANDS.Get(), 4114},
  };
  for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
