// The plug-in's persistent data on the host's objects and its undoable commands: the
// session preferences, link tags on frames with their marker adornment, the descriptor
// reference and the document's data-set name.
#include <fstream>
#include <memory>

#include "CatalogTestSupport.h"
#include "LogCapture.h"
#include "catalog/IDDTupleData.h"
#include "catalog/IPrefsData.h"
#include "catalog/ITagData.h"
#include "engine/tbxdd.h"
#include "engine/tbxdd_doc.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/ISubject.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"

namespace {

using namespace cattest;

// ---- Preferences

TEST_F(CatalogHost, SessionPreferencesStartWithDefaultsAndChangeInOneUndoableStep) {
  // CatalogHost runs over a new session, so the record must still match the defaults byte for
  // byte. Comparing the whole struct also catches fields that no getter here covers.
  InterfacePtr<IPrefsData> prefs(TabulonPrefsUtils::QueryCurrent());
  ASSERT_TRUE(prefs);
  tbxprefs defaults;
  tbxprefs::init_defaults(&defaults);
  EXPECT_EQ(std::memcmp(prefs->GrabSettings(), &defaults, sizeof defaults), 0);

  // Fields changed outside the command (a script update's own ones) come back too.
  prefs->SetLogLevel(5);
  prefs->SetBatchLogLevel(0);
  // Taken after the two direct setters, so undo has to come back to log levels 5 and 0 and not to
  // the defaults.
  tbxprefs before;
  prefs->Copy(&before);
  {
    // Nothing here calls ProcessCommand: the command object gathers the three values, and they
    // take effect as one step when it goes out of scope. The checks therefore have to stand after
    // the closing brace.
    TabulonPrefsUtils::SetPrefsCmdPtr cmd;
    ASSERT_TRUE(cmd);
    cmd->SetIgnorePictures(1);
    cmd->SetKeySelectionSearchString(PMString("0123456789abcdefghij"));
    cmd->SetDataCharacterSet(kTbxioUnicode);
  }
  EXPECT_EQ(prefs->GetIgnorePictures(), 1);
  // Twenty characters went in and the first 15 are kept, in the raw field as well as through the
  // getter.
  EXPECT_EQ(P(prefs->GrabSettings()->KeySelectionSearchString), "0123456789abcde");
  EXPECT_EQ(prefs->GetKeySelectionSearchString().GetUTF8(), "0123456789abcde");
  EXPECT_EQ(prefs->GetDataCharacterSet(), kTbxioUnicode);
  // The command never mentioned the log level, so it must have started from the current settings;
  // had it started from the defaults, the 5 would be lost.
  EXPECT_EQ(prefs->GetLogLevel(), 5);
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetPrefs");

  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(std::memcmp(prefs->GrabSettings(), &before, sizeof before), 0);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(prefs->GetIgnorePictures(), 1);
  EXPECT_EQ(prefs->GetLogLevel(), 5);
}

TEST_F(CatalogHost, PreferencesCommandFailsWithoutItsTarget) {
  // The session preferences without the plug-in's interface: nothing to set.
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
  ASSERT_TRUE(cmd);
  cmd->SetItemList(UIDList(GetExecutionContextSession()->GetSessionDataBase(), GetExecutionContextSession()->GetSessionDataBase()->GetRootUID()));
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kFailure);
  // The failed command leaves the global error code set; it is cleared so that the failure does
  // not reach beyond this check.
  ErrorUtils::PMClearGlobalErrorCode();
  EXPECT_EQ(OzUndoStepCount(), 0);
}

TEST_F(CatalogHost, SessionPreferencesSurviveTheSessionFile) {
  ScratchFolder dir;
  {
    TabulonPrefsUtils::SetPrefsCmdPtr cmd;
    cmd->SetDataSourceKind(kTbxioODBC);
    cmd->SetWarningLevel(1);
  }
  ASSERT_EQ(OzSaveSessionPreferences(dir / "session"), kSuccess);
  OzResetSession();
  InterfacePtr<IPrefsData> prefs(TabulonPrefsUtils::QueryCurrent());
  // The reset has thrown the changed value away, so the ODBC kind found after the load can only
  // have come from the file.
  EXPECT_EQ(prefs->GetDataSourceKind(), kTbxioSnapshot);
  ASSERT_EQ(OzLoadSessionPreferences(dir / "session"), kSuccess);
  EXPECT_EQ(prefs->GetDataSourceKind(), kTbxioODBC);
  EXPECT_EQ(prefs->GetWarningLevel(), 1);
}

// ---- Link tags

// Records the classes and item lists of the commands processed.
class CommandRecorder : public CObserver {
 public:
  using CObserver::CObserver;
  // Only the message sent before a command is done is kept, so each command counts once and a
  // command run inside another is listed after its parent. For that message changedBy is the
  // command itself, which makes the cast valid.
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    if (change != kBeforeDoMessageBoss || !changedBy) return;
    auto* cmd = static_cast<ICommand*>(changedBy);
    seen.push_back({::GetClass(cmd), cmd->GetItemList()->UIDs()});
  }
  // The item list is held by value, so a test can read it after the command object is gone.
  struct Seen {
    ClassID cls;
    std::vector<UID> items;
  };
  std::vector<Seen> seen;
};
constexpr ImplementationID kRecorderImpl{0x1F4F0};
constexpr ClassID kRecorderBoss{0x1F4F0};

bool HasMarker(IDataBase* db, UID item) {
  return Get<IPageItemAdornmentList>(db, item)->HasAdornment(kLinkMarkerFrameAdornmentBoss);
}

// Puts one tag on all the items in a single command, going through the command's own ITagData. A
// null tag clears the items instead. The command's result is returned, so a caller can expect
// failure too.
ErrorCode SetTags(IDataBase* db, const std::vector<UID>& items, const tbx_keyfield* tag) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
  InterfacePtr<ITagData> data(cmd, IID_ITAGDATA);
  data->Set(tag);
  UIDList list(db);
  for (UID u : items) list.Append(u);
  cmd->SetItemList(list);
  return CmdUtils::ProcessCommand(cmd);
}

TEST_F(CatalogHost, ItemTagsAreSetClearedAndUndoneWithTheirMarkers) {
  std::vector<UID> f;
  IDataBase* db = NewDocWithFrames(3, &f);
  ASSERT_TRUE(db);
  tbx_keyfield a = Link(u"Catalog.dd", "A-1", "Name"), b = Link(u"Catalog.dd", "B-2", "Price", "Euro", 1);
  ASSERT_EQ(SetTags(db, {f[0], f[1]}, &a), kSuccess);
  ASSERT_EQ(SetTags(db, {f[2]}, &b), kSuccess);
  for (UID u : f) EXPECT_TRUE(HasMarker(db, u));
  EXPECT_TRUE(db->IsModified());
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetTag");
  // One frame loses its marker some other way: clearing all three removes the other two's.
  {
    // Removes only the adornment of f[1] and leaves its tag valid, so tag and marker disagree for
    // that one frame when the clearing starts.
    InterfacePtr<ICommand> rm(CmdUtils::CreateCommand(kRemovePageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData>(rm, IClassIDData::kDefaultIID)->Set(kLinkMarkerFrameAdornmentBoss);
    rm->SetItemList(UIDList(db, f[1]));
    ASSERT_EQ(CmdUtils::ProcessCommand(rm), kSuccess);
  }

  // The implementation is registered first, then a class that holds it, and only then can
  // CreateObject2 make the recorder.
  K2ObjectModel::RegisterImpl<CommandRecorder>(kRecorderImpl, kTabulonPluginID);
  K2ObjectModel::RegisterClass(kRecorderBoss, kInvalidClass, {{IObserver::kDefaultIID, kRecorderImpl}}, kTabulonPluginID);
  InterfacePtr<IObserver> recorder(CreateObject2<IObserver>(kRecorderBoss));
  InterfacePtr<ISubject> docSubject(db, db->GetRootUID(), ISubject::kDefaultIID);
  // Listens on the document's subject under the tag interface's ID. The recorder is attached just
  // before the clearing and detached right after it, so the earlier commands and the later undo
  // and redo stay out of its list.
  docSubject->AttachObserver(recorder, IID_ITAGDATA, IObserver::kDefaultIID);
  ASSERT_EQ(SetTags(db, f, nullptr), kSuccess);
  docSubject->DetachObserver(recorder, IID_ITAGDATA, IObserver::kDefaultIID);
  auto& seen = static_cast<CommandRecorder*>(recorder.get())->seen;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].cls, kSetItemTagCmdBoss);
  EXPECT_EQ(seen[1].cls, kRemovePageItemAdornmentCmdBoss);
  // f[1] had already lost its marker, so the nested removal names only the frames that still carry
  // one. The tag command comes first in the list because it starts the removal.
  EXPECT_EQ(seen[1].items, (std::vector<UID>{f[0], f[2]}));
  for (UID u : f) EXPECT_FALSE(HasMarker(db, u));

  // A cleared tag keeps its bytes: GetTag still gives the old record.
  auto tag0 = Get<ITagData>(db, f[0]);
  EXPECT_EQ(tag0->IsValid(), 0);
  tbx_keyfield got;
  tag0->GetTag(&got);
  EXPECT_TRUE(SameLink(got, a));

  // Undo brings back the three tags and the two markers; redo clears them again.
  ASSERT_TRUE(OzUndo());
  // In frame order: the first SetTags call gave record a to f[0] and f[1], the second gave b to
  // f[2].
  const tbx_keyfield* expect[] = {&a, &a, &b};
  for (size_t i = 0; i < f.size(); i++) {
    auto t = Get<ITagData>(db, f[i]);
    EXPECT_EQ(t->IsValid(), 1) << i;
    t->GetTag(&got);
    EXPECT_TRUE(SameLink(got, *expect[i])) << i;
    // Undo goes back to the state just before the clearing, when f[1] had a tag but no marker. For
    // i = 1 the expected value is therefore false, for 0 and 2 it is true.
    EXPECT_EQ(HasMarker(db, f[i]), i != 1) << i;
  }
  ASSERT_TRUE(OzRedo());
  for (UID u : f) EXPECT_EQ(Get<ITagData>(db, u)->IsValid(), 0);
}

TEST_F(CatalogHost, TagCommandWithoutItsDataFailsAndItemsWithoutTagsArePassedOver) {
  std::vector<UID> f;
  IDataBase* db = NewDocWithFrames(1, &f);
  tbx_keyfield a = Link(u"Catalog.dd", "A-1", "Name");
  // The document's root has no tag interface: passed over silently.
  ASSERT_EQ(SetTags(db, {db->GetRootUID(), f[0]}, &a), kSuccess);
  EXPECT_EQ(Get<ITagData>(db, f[0])->IsValid(), 1);

  // The plug-in's command in a boss without the data: fails, changes nothing.
  constexpr ClassID kBareSetItemTagCmdBoss{0x1F441};
  constexpr PluginID kTestOwner{0x1F441};
  // The class holds the command implementation alone, so the command finds no ITagData on itself.
  // It is registered under an owner ID of its own, so it can be taken away again without touching
  // the plug-in's classes.
  K2ObjectModel::RegisterClass(kBareSetItemTagCmdBoss, kInvalidClass,
                               {{ICommand::kDefaultIID, kTabulonSetItemLinkTagCmdImpl}}, kTestOwner);
  InterfacePtr<ICommand> bare(CmdUtils::CreateCommand(kBareSetItemTagCmdBoss));
  bare->SetItemList(UIDList(db, f[0]));
  EXPECT_EQ(CmdUtils::ProcessCommand(bare), kFailure);
  ErrorUtils::PMClearGlobalErrorCode();
  EXPECT_EQ(Get<ITagData>(db, f[0])->IsValid(), 1);
  // The command object is let go before its class is unregistered, so no instance outlives the
  // class.
  bare.reset();
  K2ObjectModel::UnregisterPlugIn(kTestOwner);
}

TEST_F(CatalogHost, ExtendedTagsKeepTheirExtraStringsThroughSaveAndReopen) {
  ScratchFolder dir;
  std::vector<UID> f;
  IDataBase* db = NewDocWithFrames(2, &f);
  tbx_keyfield2 ext;
  // The records are compared with memcmp further down, so bytes that no field sets, such as those
  // after a string's end, must be zero and not left over from the stack.
  std::memset(&ext, 0, sizeof ext);
  ext.tag = Link(u"Catalog.dd", "K", "Name", "", 2, kTbxKeyContent, 5, kTbxLinkTagged);
  SetU(ext.extra1, u"one", 256);
  SetU(ext.extra2, u"two", 256);
  // The extended interface is asked for under the same ID as the plain one. The record is set
  // straight on the frame, with no command and no marker involved.
  InterfacePtr<ITagData2> t0(db, f[0], IID_ITAGDATA);
  t0->Set(&ext);
  ASSERT_EQ(DocumentSaveAs(db, dir / "doc"), kSuccess);
  ErrorCode err = kSuccess;
  // The saved file is opened as a second database beside the first, so r0 and r1 read what was
  // stored while t0 still points to the original frame.
  std::unique_ptr<IDataBase> again(IDataBase::Open(dir / "doc", &err));
  ASSERT_TRUE(again) << err;
  InterfacePtr<ITagData2> r0(again.get(), f[0], IID_ITAGDATA);
  InterfacePtr<ITagData2> r1(again.get(), f[1], IID_ITAGDATA);
  ASSERT_TRUE(r0 && r1);
  EXPECT_EQ(r0->IsValid(), 1);
  EXPECT_EQ(r1->IsValid(), 0);
  tbx_keyfield2 got;
  r0->GetTag(&got);
  EXPECT_EQ(std::memcmp(&got, &ext, sizeof got), 0);
  // Setting from a plain record empties them.
  t0->Set(&ext.tag);
  t0->GetTag(&got);
  EXPECT_EQ(got.extra1[0], 0);
  EXPECT_EQ(got.extra2[0], 0);
  // Both point into the reopened database and are released before it is closed.
  r0.reset();
  r1.reset();
}

// ---- The descriptor reference and the data-set name

IDDTupleData* QueryStored() { return static_cast<IDDTupleData*>(QuerySessionPreferences(IID_IDDTUPLEDATA)); }

// Turns a POSIX path into a colon-separated one on a fixed volume: "/tmp/a" becomes "Macintosh
// HD:tmp:a". Each byte becomes one UTF-16 unit, so the path has to be absolute and plain ASCII.
OzFile Folder(const std::string& posix) {
  OzFile f;
  std::u16string units = u"Macintosh HD";
  for (char c : posix) units += c == '/' ? u':' : char16_t(uint8_t(c));
  f.set(tstring(reinterpret_cast<const UniChar*>(units.data()), tstring::size_type(units.size())));
  return f;
}

// A scratch folder with a subfolder named after the data set and a small Catalog.dd inside. The
// subfolder's name matters: it is what the tests later expect back as the set name.
struct DescriptorFolder {
  ScratchFolder dir;
  OzFile folder;
  explicit DescriptorFolder(const std::string& set) {
    std::filesystem::create_directory(dir / set);
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before a test reads it.
    std::ofstream(dir / (set + "/Catalog.dd")) << "\t*Code\tName\r";
    folder = Folder(dir / set);
  }
  // Its Catalog.dd as a new tuple, for the caller to delete; null when it cannot be read.
  tbxdd_tuple* Read(ozlog_state* log) const {
    tbxdd_tuple* tuple = nullptr;
    const UniChar name[] = {'C', 'a', 't', 'a', 'l', 'o', 'g', '.', 'd', 'd', 0};
    Str63 map = {0};
    // EXPECT and not ASSERT, because an ASSERT can only return from a void function; callers check
    // the tuple for null themselves.
    EXPECT_EQ(tbxdd_createtuple(&tuple, folder, name, nullptr, map, 0, log), 1);
    return tuple;
  }
};

// ReadWrite serves both directions: a stream made without bytes collects what is written, one made
// from bytes is read from. The result can therefore be fed back to the same method.
std::vector<uint8_t> Saved(IDDTupleData* d) {
  K2MemoryStream out;
  dynamic_cast<IPMPersist*>(d)->ReadWrite(&out, kTabulonPersistDDTupleDataImpl);
  return out.Bytes();
}

TEST_F(CatalogHost, DescriptorReferenceIsStoredFrozenAndThawed) {
  DescriptorFolder dd("Spring");
  ASSERT_TRUE(dd.folder.exists());
  oztest::LogCapture capture;
  tbxdd_tuple* tuple = dd.Read(capture.log());
  ASSERT_TRUE(tuple);
  tbxdd_freezetuple(nullptr, tuple, capture.log());
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetDDTuple");
  // The stored reference does not depend on the tuple, which can go before the reference is looked
  // at.
  tbxdd_deletetuple(&tuple);

  InterfacePtr<IDDTupleData> stored(QueryStored());
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->GrabDDSet().isequal(dd.folder));
  // Saved and read back: the same names and the folder found through its alias.
  std::vector<uint8_t> bytes = Saved(stored);
  stored->Set(OzFile(), nullptr, nullptr);  // no alias for an empty folder: refused, kept
  EXPECT_TRUE(stored->GrabDDSet().isequal(dd.folder));
  K2MemoryStream in(bytes);
  dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&in, kTabulonPersistDDTupleDataImpl);
  EXPECT_TRUE(stored->GrabDDSet().isequal(dd.folder));
  EXPECT_EQ(U(stored->GrabDDName()), u"Catalog.dd");

  ASSERT_EQ(tbxdd_thawtuple(&tuple, nullptr), 1);
  ASSERT_TRUE(tuple);
  UniChar set[256];
  tbxdd_getsetname(set, tuple);
  // The set name is not stored as such: it is the name of the descriptor's folder.
  EXPECT_EQ(U(set), u"Spring");
  tbxdd_deletetuple(&tuple);

  // The folder deleted: the reference reads back empty and thawing finds nothing.
  std::filesystem::remove_all(dd.dir / "Spring");
  K2MemoryStream again(bytes);
  dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&again, kTabulonPersistDDTupleDataImpl);
  EXPECT_EQ(stored->GrabDDSet().GetName().length, 0);
  EXPECT_EQ(tbxdd_thawtuple(&tuple, nullptr), -43);
  // A failed thaw leaves the caller with a null tuple, so there is nothing to delete.
  EXPECT_EQ(tuple, nullptr);
}

TEST_F(CatalogHost, DescriptorReferenceStreamLayouts) {
  DescriptorFolder dd("Summer");
  InterfacePtr<IDDTupleData> stored(QueryStored());
  Str63 map;
  SetP(map, "Web", 64);
  const UniChar name[] = {'C', '.', 'd', 'd', 0};
  ASSERT_TRUE(stored->Set(dd.folder, name, map));
  AliasHandle alias = nullptr;
  ASSERT_EQ(dd.folder.NewAliasMinimal(&alias), noErr);
  // An alias is a handle, so the bytes are reached through a second dereference and copied out
  // before the handle is disposed of.
  std::vector<uint8_t> aliasBytes(reinterpret_cast<uint8_t*>(*alias),
                                  reinterpret_cast<uint8_t*>(*alias) + GetHandleSize(reinterpret_cast<Handle>(alias)));
  DisposeHandle(reinterpret_cast<Handle>(alias));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string name;
    std::string map;
    bool folder;
  };
  // Builds a stream by hand: a version word, the alias size and bytes, then the descriptor name
  // and the map name. Version 0 writes no version word, so the stream begins with the alias size.
  // Wide strings go through XferUTF16, the others as a length byte and their characters.
  auto stream = [&](int32 version, bool wide, const std::string& nm, const std::string& mp) {
    K2MemoryStream w;
    if (version) w.XferInt32(version);
    int32 n = int32(aliasBytes.size());
    w.XferInt32(n);
    w.XferByte(aliasBytes.data(), n);
    for (const std::string& s : {nm, mp}) {
      if (wide) {
        std::u16string u(s.begin(), s.end());
        w.XferUTF16(u);
      } else {
        uchar len = uchar(s.size());
        w.XferByte(len);
        w.XferByte(reinterpret_cast<uchar*>(const_cast<char*>(s.data())), len);
      }
    }
    return w.Bytes();
  };
  // The long strings test the limits: a map name of 80 characters comes back as 63, the most a
  // Str63 holds, and a name of 255, the most a length byte can give, comes back as 254. "Cut
  // short" announces alias bytes that do not follow; "no alias" has a size of zero and empty
  // names.
  std::vector<Case> cases = {
      {"current", stream(0x02020202, true, "A.dd", "Print"), u"A.dd", "Print", true},
      {"older", stream(0x01010101, true, "B.dd", std::string(80, 'm')), u"B.dd", std::string(63, 'm'), true},
      {"oldest", stream(0, false, "C.dd", "Web"), u"C.dd", "Web", true},
      {"oldest long name", stream(0, false, std::string(255, 'n'), ""), std::u16string(254, u'n'), "", true},
      {"cut short", std::vector<uint8_t>{0x02, 0x02, 0x02, 0x02, 0, 0, 1, 0}, u"", "", false},
      {"no alias", std::vector<uint8_t>{0x02, 0x02, 0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases are read into the same object, so the two empty ones also show that a read
    // replaces the names and folder left by the case before.
    K2MemoryStream in(c.bytes);
    dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&in, kTabulonPersistDDTupleDataImpl);
    EXPECT_EQ(U(stored->GrabDDName()), c.name);
    EXPECT_EQ(P(stored->GrabDDMapName()), c.map);
    EXPECT_EQ(stored->GrabDDSet().isequal(dd.folder), c.folder);
  }
  // What it writes is the current layout, read back the same.
  ASSERT_TRUE(stored->Set(dd.folder, name, map));
  std::vector<uint8_t> bytes = Saved(stored);
  // The version's four bytes are equal, so this holds whatever the byte order of the stream.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{2, 2, 2, 2}));
  K2MemoryStream in(bytes);
  dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&in, kTabulonPersistDDTupleDataImpl);
  EXPECT_EQ(U(stored->GrabDDName()), u"C.dd");
  EXPECT_EQ(P(stored->GrabDDMapName()), "Web");
  EXPECT_EQ(Saved(stored), bytes);
}

TEST_F(CatalogHost, FreezingAFolderThatCannotBeRememberedIsLogged) {
  DescriptorFolder dd("Autumn");
  oztest::LogCapture capture;
  tbxdd_tuple* tuple = dd.Read(capture.log());
  ASSERT_TRUE(tuple);
  // This first freeze succeeds and gives the second one a reference to keep.
  tbxdd_freezetuple(nullptr, tuple, capture.log());
  ASSERT_TRUE(capture.Messages().empty());
  // The descriptor's folder gone: no alias can be made, the reference keeps the old one.
  std::filesystem::remove_all(dd.dir / "Autumn");
  // Only "Other" is made, so the path set next lacks its parent folder as well as its last part.
  std::filesystem::create_directory(dd.dir / "Other");
  *tuple->folder = Folder(dd.dir / "Other/Gone/Deeper");
  tbxdd_freezetuple(nullptr, tuple, capture.log());
  EXPECT_EQ(capture.Messages(), std::vector<int>{120});
  // The failure is reported through the log alone: no global error stays behind, and the step
  // count remains that of the first freeze.
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), 1);
  InterfacePtr<IDDTupleData> stored(QueryStored());
  EXPECT_EQ(U(stored->GrabDDName()), u"Catalog.dd");
  tbxdd_deletetuple(&tuple);
}

TEST_F(CatalogHost, DescriptorReferenceCommandIsUndone) {
  DescriptorFolder one("One"), two("Two");
  InterfacePtr<IDDTupleData> stored(QueryStored());
  // Runs the command directly, with the folder, name and map set on its own IDDTupleData, so each
  // call makes one undo step without a descriptor file of that name.
  auto freeze = [&](const OzFile& folder, const char16_t* name, const std::string& map) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
    InterfacePtr<IDDTupleData> data(cmd, IID_IDDTUPLEDATA);
    Str63 m;
    SetP(m, map, 64);
    UniChar n[256];
    SetU(n, name, 256);
    data->Set(folder, n, m);
    return CmdUtils::ProcessCommand(cmd);
  };
  ASSERT_EQ(freeze(one.folder, u"First.dd", "A"), kSuccess);
  ASSERT_EQ(freeze(two.folder, u"Second.dd", "B"), kSuccess);
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(stored->GrabDDSet().isequal(one.folder));
  EXPECT_EQ(U(stored->GrabDDName()), u"First.dd");
  EXPECT_EQ(P(stored->GrabDDMapName()), "A");
  ASSERT_TRUE(OzRedo());
  EXPECT_TRUE(stored->GrabDDSet().isequal(two.folder));
  EXPECT_EQ(U(stored->GrabDDName()), u"Second.dd");
  EXPECT_EQ(P(stored->GrabDDMapName()), "B");
}

TEST_F(CatalogHost, DocumentDataSetName) {
  std::vector<UID> f;
  // No frames are needed, but the helper also makes the document the front one, which the data-set
  // calls rely on since they take no document. It clears the undo history too, so the step count
  // below starts at zero.
  IDataBase* db = NewDocWithFrames(0, &f);
  DescriptorFolder dd("Winter");
  oztest::LogCapture capture;
  tbxdd_tuple* tuple = dd.Read(capture.log());
  ASSERT_TRUE(tuple);
  UniChar got[256];
  tbxdd_getdocset(got);
  EXPECT_EQ(U(got), u"");

  tbxdd_setdocset(tuple);
  tbxdd_getdocset(got);
  EXPECT_EQ(U(got), u"Winter");
  EXPECT_TRUE(db->IsModified());
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetDDSet");
  // The name it already has: the document stays unchanged, and no step is made.
  db->SetModified(false);
  tbxdd_setdocset(tuple);
  EXPECT_FALSE(db->IsModified());
  EXPECT_EQ(OzUndoStepCount(), 1);
  ASSERT_TRUE(OzUndo());
  tbxdd_getdocset(got);
  EXPECT_EQ(U(got), u"");
  ASSERT_TRUE(OzRedo());
  tbxdd_getdocset(got);
  EXPECT_EQ(U(got), u"Winter");
  tbxdd_deletetuple(&tuple);

  // The saved name reads back whole; cut short at any byte, it reads as no name at all.
  InterfacePtr<IDocument> document(db, db->GetRootUID(), IDocument::kDefaultIID);
  // The name is kept on the document's workspace, not on its root object.
  InterfacePtr<IStringData> stored(db, document->GetDocWorkSpace().GetUID(), IID_IDDSETNAME);
  ASSERT_TRUE(stored);
  K2MemoryStream out;
  dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&out, kTabulonPersistStringDataImpl);
  const std::vector<uint8_t> bytes = out.Bytes();
  // The loop runs to the full size inclusive, so its last pass reads the whole stream and must
  // give "Winter". The first pass, with no bytes at all, must empty the name still stored from the
  // redo.
  for (size_t cut = 0; cut <= bytes.size(); cut++) {
    K2MemoryStream in(bytes.data(), cut);
    dynamic_cast<IPMPersist*>(stored.get())->ReadWrite(&in, kTabulonPersistStringDataImpl);
    EXPECT_EQ(stored->GetString().GetUTF8(), cut == bytes.size() ? "Winter" : "") << cut;
  }

  // Without a front document nothing is read or stored.
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  // A marker, so that the zero found afterwards must have been written by the call.
  got[0] = 'x';
  tbxdd_getdocset(got);
  EXPECT_EQ(got[0], 0);
}

}  // namespace
