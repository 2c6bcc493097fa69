// The File Manager's catalog: volumes, references, names, catalog info kept beside files,
// creation, deletion, renaming and flat iteration; and the classic specs over it.
#include <fcntl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "FilesTestSupport.h"

namespace {

// Adds name helpers to the mounted test volume. Names go in as a pointer and a unit count, without
// relying on a terminator, and the helpers hand back the raw OSErr so that a test can expect a
// failure as well as a success.
class CatalogTest : public OzVolumeTest {
 protected:
  OSErr Child(const FSRef& parent, const std::u16string& name, FSRef* out) {
    return FSMakeFSRefUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0, out);
  }
  OSErr CreateFile(const FSRef& parent, const std::u16string& name, FSRef* out = nullptr) {
    return FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0,
                               nullptr, out, nullptr);
  }
  // Reads the name back through the catalog, so a test sees the stored spelling and not the one it
  // searched with. HFSUniStr255 carries its own length, which is why the string is built from
  // pointer and count. n starts zeroed, so a failed call that leaves it alone gives an empty
  // string.
  std::u16string Name(const FSRef& r) {
    HFSUniStr255 n{};
    EXPECT_EQ(FSGetCatalogInfo(&r, 0, nullptr, &n, nullptr, nullptr), noErr);
    return std::u16string(reinterpret_cast<const char16_t*>(n.unicode), n.length);
  }
};

TEST_F(CatalogTest, VolumesByIndexAndName) {
  HFSUniStr255 name;
  FSVolumeRefNum actual = 0;
  FSRef root;
  EXPECT_EQ(FSGetVolumeInfo(0, 1, &actual, 0, nullptr, &name, nullptr), noErr);
  EXPECT_EQ(actual, OzBootVolume());
  bool found = false;
  // With volume reference 0 the index picks the volume. Indexes start at 1 and nsvErr marks the
  // end of the list; the test volume may stand anywhere after the boot volume, so it is searched
  // for by its reference number.
  for (ItemCount i = 1; FSGetVolumeInfo(0, i, &actual, 0, nullptr, &name, &root) != nsvErr; ++i)
    if (actual == mVol) {
      found = true;
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name.unicode), name.length), u"Test");
      EXPECT_EQ(FSCompareFSRefs(&root, &mRootRef), noErr);
    }
  EXPECT_TRUE(found);
  FSVolumeRefNum other;
  // The fixture's volume is called "Test", and volume names are compared without regard to case,
  // so "TEST" is a duplicate even though the folder behind it is a valid one.
  EXPECT_EQ(OzMountVolume("TEST", mRoot.c_str(), &other), dupFNErr);
  EXPECT_EQ(OzMountVolume("X", (mRoot + "/missing").c_str(), &other), dirNFErr);
  // The mounted folder is the volume's root, seen from the boot volume too.
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&mRootRef, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoVolume,
                             &info, nullptr, nullptr, nullptr), noErr);
  // A mounted folder reports the fixed root ids, whatever ids it has as an ordinary folder of the
  // boot volume. Code that climbs parents relies on them to know where the volume ends.
  EXPECT_EQ(info.nodeID, UInt32(fsRtDirID));
  EXPECT_EQ(info.parentDirID, UInt32(fsRtParID));
  EXPECT_EQ(info.volume, mVol);
}

TEST_F(CatalogTest, ChildrenAreFoundWithoutRegardToCaseAndComposition) {
  WriteFile("Caf\xC3\xA9.txt", "x");  // precomposed e-acute
  FSRef r;
  // The spellings are the stored one, one in other case, and one that writes the accent as a
  // separate combining mark (e followed by U+0301). All must reach the same file.
  for (const char16_t* n : {u"Caf\u00e9.txt", u"CAF\u00c9.TXT", u"cafe\u0301.txt"}) {
    ASSERT_EQ(Child(mRootRef, n, &r), noErr);
    EXPECT_EQ(Name(r), u"Caf\u00e9.txt");  // the name as stored
  }
  EXPECT_EQ(Child(mRootRef, u"Cafe.txt", &r), fnfErr);  // diacritics count
  EXPECT_EQ(CreateFile(mRootRef, u"CAF\u00c9.txt"), dupFNErr);
  // A "/" in an HFS name is a ":" on disk.
  ASSERT_EQ(CreateFile(mRootRef, u"a/b", &r), noErr);
  EXPECT_TRUE(std::filesystem::exists(P("a:b")));
  EXPECT_EQ(Name(r), u"a/b");
  // The explicit lengths matter for the last case: measured up to its nul, u"a\0b" would be the
  // good name "a", while with length 3 the embedded nul is seen and refused.
  struct { const char16_t* name; size_t len; OSErr err; } bad[] = {
      {u".", 1, bdNamErr}, {u"..", 2, bdNamErr}, {u"", 0, bdNamErr}, {u"a\0b", 3, bdNamErr}};
  for (auto& b : bad)
    EXPECT_EQ(FSCreateFileUnicode(&mRootRef, b.len, reinterpret_cast<const UniChar*>(b.name), 0, nullptr,
                                  nullptr, nullptr), b.err);
  // An HFSUniStr255 holds 255 units, so 256 is one too many whatever the characters are.
  std::u16string longName(256, u'x');
  EXPECT_EQ(CreateFile(mRootRef, longName), bdNamErr);
  // 128 units that take 256 bytes on disk: no file can have the name, so it is not a name.
  const std::u16string wide(128, u'\u00e9');
  EXPECT_EQ(CreateFile(mRootRef, wide), bdNamErr);
  std::string wideUTF8;
  for (int i = 0; i < 128; ++i) wideUTF8 += "\xC3\xA9";
  HFSUniStr255 name;
  EXPECT_FALSE(OzNameFromPOSIXName(wideUTF8, &name));
  // Cutting two bytes removes one whole e-acute and keeps the UTF-8 valid. That leaves 127
  // characters in 254 bytes, which fits the 255 bytes of a file name on disk; 128 characters need
  // 256 and do not.
  EXPECT_TRUE(OzNameFromPOSIXName(wideUTF8.substr(2), &name));
  EXPECT_EQ(CreateFile(mRootRef, wide.substr(1)), noErr);
}

// A look-up that does not find a name as it is spelt keeps what it listed of a folder whose
// times have settled: it must still see whatever was changed there since, by anyone.
TEST_F(CatalogTest, NamesFoundWithoutRegardToCaseFollowChangesMadeBehindTheVolume) {
  for (const char* dir : {"add", "remove", "rename", "restamp", "own"}) MakeDir(dir);
  WriteFile("remove/Gone.txt", "");
  WriteFile("rename/Old.txt", "");
  // Without this wait the new folders might not count as settled, their listings would not be
  // kept, and the checks below would pass without testing whether a kept listing is noticed to be
  // out of date.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the clock's step
  FSRef r;
  // The failed look-up comes first on purpose: it makes the volume list the folder while it is
  // empty. The file is then written directly on disk, and the next look-up must not answer from
  // that empty listing.
  ASSERT_EQ(Child(Ref("add"), u"Note.TXT", &r), fnfErr);
  WriteFile("add/note.txt", "");
  ASSERT_EQ(Child(Ref("add"), u"Note.TXT", &r), noErr);
  EXPECT_EQ(Name(r), u"note.txt");

  ASSERT_EQ(Child(Ref("remove"), u"GONE.TXT", &r), noErr);
  std::filesystem::remove(P("remove/Gone.txt"));
  EXPECT_EQ(Child(Ref("remove"), u"GONE.TXT", &r), fnfErr);

  ASSERT_EQ(Child(Ref("rename"), u"OLD.TXT", &r), noErr);
  // A rename inside one folder leaves the number of entries as it was, so a count could not reveal
  // it. The old name must be gone and the new one found.
  std::filesystem::rename(P("rename/Old.txt"), P("rename/New.txt"));
  EXPECT_EQ(Child(Ref("rename"), u"OLD.TXT", &r), fnfErr);
  ASSERT_EQ(Child(Ref("rename"), u"NEW.TXT", &r), noErr);
  EXPECT_EQ(Name(r), u"New.txt");

  // A folder's modification time put back after a change: its change time still tells.
  struct stat before;
  ASSERT_EQ(::stat(P("restamp").c_str(), &before), 0);
  ASSERT_EQ(Child(Ref("restamp"), u"x.TXT", &r), fnfErr);
  WriteFile("restamp/X.txt", "");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // This puts back the modification time saved before X.txt was written. The call itself moves the
  // folder's change time, which cannot be set by hand, so a listing checked against the
  // modification time alone would wrongly still be taken as current.
  ASSERT_EQ(::utimensat(AT_FDCWD, P("restamp").c_str(), times, 0), 0);
  ASSERT_EQ(Child(Ref("restamp"), u"x.TXT", &r), noErr);
  EXPECT_EQ(Name(r), u"X.txt");
  // And so are changes made through the volume.
  ASSERT_EQ(Child(Ref("own"), u"Y.TXT", &r), fnfErr);
  ASSERT_EQ(CreateFile(Ref("own"), u"y.txt"), noErr);
  // Creation must apply the same case rule as look-up, or two files whose names differ in case
  // alone could stand side by side and a look-up could not tell them apart.
  EXPECT_EQ(CreateFile(Ref("own"), u"Y.TXT"), dupFNErr);
  ASSERT_EQ(Child(Ref("own"), u"Y.TXT", &r), noErr);
  ASSERT_EQ(FSDeleteObject(&r), noErr);
  EXPECT_EQ(Child(Ref("own"), u"Y.TXT", &r), fnfErr);
}

// A folder of more names than a look-up keeps is still searched whole.
TEST_F(CatalogTest, NamesAreFoundInFoldersOfManyNames) {
  MakeDir("many");
  for (int i = 0; i < 4200; ++i) WriteFile("many/Item " + std::to_string(i), "");
  FSRef r;
  // Takes the first, a middle and the last file created, since a partial search could find some
  // and miss others. The names are asked for in lower case, so an exact match on a disk that minds
  // case is not enough.
  for (int i : {0, 2099, 4199}) {
    const std::string lower = "item " + std::to_string(i);
    ASSERT_EQ(Child(Ref("many"), std::u16string(lower.begin(), lower.end()), &r), noErr) << i;
    // Skipping five units drops "item " and keeps the digits: "item 2099" must come back as the
    // stored "Item 2099".
    EXPECT_EQ(Name(r), std::u16string(u"Item ") + std::u16string(lower.begin() + 5, lower.end()));
  }
  EXPECT_EQ(Child(Ref("many"), u"item 4200", &r), fnfErr);
}

TEST_F(CatalogTest, MissingParentsAndFiles) {
  WriteFile("f", "");
  FSRef f = Ref("f"), r;
  EXPECT_EQ(Child(f, u"x", &r), errFSNotAFolder);
  MakeDir("gone");
  // The reference is made while the folder exists and outlives it. Used as a parent it gives
  // dirNFErr, used as the item itself fnfErr, so callers can tell which of the two is missing.
  FSRef gone = Ref("gone");
  std::filesystem::remove(P("gone"));
  EXPECT_EQ(Child(gone, u"x", &r), dirNFErr);
  EXPECT_EQ(FSGetCatalogInfo(&gone, 0, nullptr, nullptr, nullptr, nullptr), fnfErr);
  // A reference that was never filled in is reported as malformed, not as a file that has gone.
  FSRef zero{};
  EXPECT_EQ(FSGetCatalogInfo(&zero, 0, nullptr, nullptr, nullptr, nullptr), errFSBadFSRef);
}

TEST_F(CatalogTest, CatalogInfoKeepsDatesTypeCreatorAndLock) {
  FSCatalogInfo in{};
  FileInfo fi{OzFourCC("TEXT"), OzFourCC("OzTb"), kHasBeenInited, {0, 0}, 0};
  std::memcpy(in.finderInfo, &fi, sizeof(fi));
  // Both dates are above 2147483647, the largest signed 32-bit value, so they would come back
  // wrong if the seconds passed through a signed type. The fraction counts 65536ths of a second:
  // 0x8000 is one half, and it must survive the round trip too.
  in.createDate = {0, 3000000000u, 0};
  in.contentModDate = {0, 3100000000u, 0x8000};
  FSRef r;
  ASSERT_EQ(FSCreateFileUnicode(&mRootRef, 1, reinterpret_cast<const UniChar*>(u"t"),
                                kFSCatInfoFinderInfo | kFSCatInfoCreateDate | kFSCatInfoContentMod,
                                &in, &r, nullptr), noErr);
  WriteFile("t", "four");  // rewriting the content moves the modification date only
  FSCatalogInfo set{};
  set.contentModDate = {0, 3100000000u, 0x8000};
  // WriteFile has just moved the modification date, so it is set again before being checked. The
  // creation date and Finder info are not set again: they must have outlived the rewrite.
  ASSERT_EQ(FSSetCatalogInfo(&r, kFSCatInfoContentMod, &set), noErr);
  FSCatalogInfo out;
  ASSERT_EQ(FSGetCatalogInfo(&r, kFSCatInfoGettableInfo, &out, nullptr, nullptr, nullptr), noErr);
  FileInfo got;
  std::memcpy(&got, out.finderInfo, sizeof(got));
  EXPECT_EQ(got.fileType, OzFourCC("TEXT"));
  EXPECT_EQ(got.fileCreator, OzFourCC("OzTb"));
  EXPECT_EQ(out.createDate.lowSeconds, 3000000000u);
  EXPECT_EQ(out.contentModDate.lowSeconds, 3100000000u);
  EXPECT_EQ(out.contentModDate.fraction, 0x8000);
  EXPECT_EQ(out.dataLogicalSize, 4u);
  EXPECT_EQ(out.nodeFlags & kFSNodeIsDirectoryMask, 0);
  // Locked: no deleting, no renaming.
  set.nodeFlags = kFSNodeLockedMask;
  // set still holds the date from above, but the mask names the node flags alone, so nothing else
  // of the record is applied.
  ASSERT_EQ(FSSetCatalogInfo(&r, kFSCatInfoNodeFlags, &set), noErr);
  EXPECT_EQ(FSDeleteObject(&r), fLckdErr);
  EXPECT_EQ(FSRenameUnicode(&r, 1, reinterpret_cast<const UniChar*>(u"u"), 0, nullptr), fLckdErr);
  set.nodeFlags = 0;
  ASSERT_EQ(FSSetCatalogInfo(&r, kFSCatInfoNodeFlags, &set), noErr);
  EXPECT_EQ(FSDeleteObject(&r), noErr);
  // Folders: valence and the folder flag.
  MakeDir("d/e");
  WriteFile("d/f", "");
  FSRef d = Ref("d");
  ASSERT_EQ(FSGetCatalogInfo(&d, kFSCatInfoValence | kFSCatInfoNodeFlags, &out, nullptr, nullptr, nullptr), noErr);
  // Valence counts direct children, here the folder e and the file f. Because it is not zero, the
  // deletion below is refused with fBsyErr.
  EXPECT_EQ(out.valence, 2u);
  EXPECT_TRUE(out.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(FSDeleteObject(&d), fBsyErr);
}

TEST_F(CatalogTest, ItemsWithoutAttributesKeepTheirInfoAside) {
  // Symbolic links take no user attributes: their record lives in the side table.
  WriteFile("t", "");
  std::filesystem::create_symlink(P("t"), P("l"));
  FSRef l = Ref("l");
  FSCatalogInfo in{};
  FileInfo fi{OzFourCC("TEXT"), OzFourCC("OzTb"), 0, {0, 0}, 0};
  std::memcpy(in.finderInfo, &fi, sizeof(fi));
  in.createDate = {0, 3000000000u, 0};
  ASSERT_EQ(FSSetCatalogInfo(&l, kFSCatInfoFinderInfo | kFSCatInfoCreateDate, &in), noErr);
  FSCatalogInfo out;
  ASSERT_EQ(FSGetCatalogInfo(&l, kFSCatInfoFinderInfo | kFSCatInfoCreateDate, &out, nullptr, nullptr, nullptr), noErr);
  std::memcpy(&fi, out.finderInfo, sizeof(fi));
  EXPECT_EQ(fi.fileCreator, OzFourCC("OzTb"));
  // The flags were stored as 0, so this bit is added on reading because the item is a link.
  EXPECT_TRUE(fi.finderFlags & kIsAlias);  // a link is an alias
  EXPECT_EQ(out.createDate.lowSeconds, 3000000000u);
  FSRef t = Ref("t");  // the target keeps its own
  ASSERT_EQ(FSGetCatalogInfo(&t, kFSCatInfoFinderInfo, &out, nullptr, nullptr, nullptr), noErr);
  std::memcpy(&fi, out.finderInfo, sizeof(fi));
  // A creator of 0 shows that setting the info on the link did not follow it to the file it points
  // to.
  EXPECT_EQ(fi.fileCreator, 0u);
}

TEST_F(CatalogTest, DeleteRefusesOpenFilesAndRenameKeepsReferences) {
  MakeDir("d");
  WriteFile("d/x", "1");
  // Both references are taken before the rename. They must go on naming the same items afterwards,
  // although the path of each has changed.
  FSRef x = Ref("d/x"), d = Ref("d");
  FSIORefNum f;
  ASSERT_EQ(FSOpenFork(&x, 0, nullptr, fsRdPerm, &f), noErr);
  EXPECT_EQ(FSDeleteObject(&x), fBsyErr);
  FSClose(f);
  FSRef moved;
  ASSERT_EQ(FSRenameUnicode(&d, 2, reinterpret_cast<const UniChar*>(u"dd"), 0, &moved), noErr);
  EXPECT_EQ(FSCompareFSRefs(&moved, &d), noErr);  // the same folder
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&x, path, sizeof(path)), noErr);  // its child followed
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), P("dd/x"));
  EXPECT_EQ(FSDeleteObject(&x), noErr);
  // The reference is still well formed after the deletion but its file is gone, hence fnfErr and
  // not errFSBadFSRef.
  EXPECT_EQ(FSDeleteObject(&x), fnfErr);
}

TEST_F(CatalogTest, IterationIsFlatStableAndComplete) {
  for (const char* n : {"b", "A", ".hidden", "c"}) WriteFile(n, "");
  MakeDir("sub/deeper");
  FSIterator it;
  ASSERT_EQ(FSOpenIterator(&mRootRef, kFSIterateFlat, &it), noErr);
  std::vector<std::u16string> names;
  ItemCount got = 0;
  HFSUniStr255 n[2];
  OSErr err;
  do {
    err = FSGetCatalogInfoBulk(it, 2, &got, nullptr, 0, nullptr, nullptr, nullptr, n);
    // The batch is taken before err is looked at, because the call that reports the end may still
    // deliver items. Five names read two at a time come as 2, 2 and 1; testing err first could
    // lose the last.
    for (ItemCount i = 0; i < got; ++i)
      names.emplace_back(reinterpret_cast<char16_t*>(n[i].unicode), n[i].length);
  } while (err == noErr);
  EXPECT_EQ(err, errFSNoMoreItems);
  FSCloseIterator(it);
  // The files were created out of order, so this fixes the order too: sorted without regard to
  // case, with the hidden file included. "deeper" is absent because a flat iteration does not
  // enter sub.
  EXPECT_EQ(names, (std::vector<std::u16string>{u".hidden", u"A", u"b", u"c", u"sub"}));
  WriteFile("f", "");
  FSRef f = Ref("f");
  EXPECT_EQ(FSOpenIterator(&f, kFSIterateFlat, &it), errFSNotAFolder);
}

TEST_F(CatalogTest, UnmountingLeavesNoLiveReferences) {
  std::string other = P("other");
  MakeDir("other/sub");
  FSVolumeRefNum vol;
  ASSERT_EQ(OzMountVolume("Other", other.c_str(), &vol), noErr);
  FSRef root, sub;
  ASSERT_EQ(FSGetVolumeInfo(vol, 0, nullptr, 0, nullptr, nullptr, &root), noErr);
  ASSERT_EQ(Child(root, u"sub", &sub), noErr);
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&sub, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  // Makes a folder of the volume the default one, so that the unmounting has to deal with a
  // default folder, an open iterator and two references at once.
  ASSERT_EQ(HSetVol(nullptr, vol, SInt32(info.nodeID)), noErr);
  FSIterator it;
  ASSERT_EQ(FSOpenIterator(&root, kFSIterateFlat, &it), noErr);
  ASSERT_EQ(OzUnmountVolume(vol), noErr);
  ItemCount got = 0;
  EXPECT_EQ(FSGetCatalogInfoBulk(it, 1, &got, nullptr, 0, nullptr, nullptr, nullptr, nullptr), nsvErr);
  // The iterator outlives its volume: it answers nsvErr, and it still has to be closed.
  FSCloseIterator(it);
  EXPECT_EQ(FSGetCatalogInfo(&sub, 0, nullptr, nullptr, nullptr, nullptr), nsvErr);
  SInt16 v;
  EXPECT_EQ(HGetVol(nullptr, &v, nullptr), noErr);
  EXPECT_NE(v, vol);
  // A new volume does not take the old number.
  FSVolumeRefNum again;
  ASSERT_EQ(OzMountVolume("Other", other.c_str(), &again), noErr);
  // The same folder is mounted under the same name, yet it gets another number. If the old one
  // were reused, references kept from before would silently come to life again.
  EXPECT_NE(again, vol);
  EXPECT_EQ(FSGetCatalogInfo(&sub, 0, nullptr, nullptr, nullptr, nullptr), nsvErr);
  OzUnmountVolume(again);
}

TEST_F(CatalogTest, InjectedCatalogAndCreateFaults) {
  OzFileInjectError(kOzFileOpCreate, dskFulErr);
  EXPECT_EQ(CreateFile(mRootRef, u"n"), dskFulErr);
  // The injected fault must strike before anything reaches the disk. It is used up by one call, so
  // the same creation then succeeds.
  EXPECT_FALSE(std::filesystem::exists(P("n")));
  EXPECT_EQ(CreateFile(mRootRef, u"n"), noErr);
  FSRef n = Ref("n");
  OzFileInjectError(kOzFileOpDelete, fBsyErr);
  EXPECT_EQ(FSDeleteObject(&n), fBsyErr);
  // This fault is tied to the path of n. The first catalog call takes it and the second goes
  // through.
  OzFileInjectError(kOzFileOpCatalog, ioErr, 1, P("n").c_str());
  EXPECT_EQ(FSGetCatalogInfo(&n, 0, nullptr, nullptr, nullptr, nullptr), ioErr);
  EXPECT_EQ(FSGetCatalogInfo(&n, 0, nullptr, nullptr, nullptr, nullptr), noErr);
}

// ---- Classic specs ----

class SpecTest : public CatalogTest {};

TEST_F(SpecTest, MakeFSSpecPaths) {
  MakeDir("A/B");
  WriteFile("A/B/f", "");
  FSSpec s;
  SInt32 aID = 0;
  // The path names its volume, so volume and directory 0 will do. The spec gives A's parent and
  // name, not A's own directory id, which the relative cases below need; the catalog call after it
  // turns one into the other.
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr("test:A"), &s), noErr);  // volume name in any case
  CInfoPBRec pb{};
  pb.hdr.ioVRefNum = s.vRefNum;
  pb.hdr.ioDirID = s.parID;
  Str255 nm;
  // The name in an FSSpec is a length byte and up to 63 characters, 64 bytes in all. It is copied
  // to a larger buffer because ioNamePtr is also where the call may write a name.
  std::memcpy(nm, s.name, 64);
  pb.hdr.ioNamePtr = nm;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(pb.hdr.ioFlAttrib & kioFlAttribDirMask, kioFlAttribDirMask);
  aID = pb.dirInfo.ioDrDirID;
  // Just B is counted: f lies one level deeper.
  EXPECT_EQ(pb.dirInfo.ioDrNmFls, 1);
  const std::string tooLong(64, 'x');
  // A dir of -1 stands for A's directory id, put in when the case runs; 0 is passed on as it is.
  // From A, ":B::B:f" enters B, goes back up to A, enters B again and ends at f.
  struct {
    SInt32 dir;
    const char* path;
    OSErr err;
    const char* name;
  } cases[] = {
      {0, "Test:A:B:f", noErr, "f"},
      {-1, "B", noErr, "B"},
      {-1, ":B:f", noErr, "f"},
      {-1, ":B::B:f", noErr, "f"},     // "::" goes up
      {-1, ":B:new", fnfErr, "new"},   // can be created
      {-1, ":nope:f", dirNFErr, ""},
      {-1, "B:f", nsvErr, ""},         // a full path: B would be a volume
      {-1, "", noErr, "A"},            // the folder itself
      {0, "Nowhere:f", nsvErr, ""},
      {-1, tooLong.c_str(), bdNamErr, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    FSSpec out;
    OSErr err = FSMakeFSSpec(mVol, c.dir < 0 ? aID : c.dir, PStr(c.path), &out);
    EXPECT_EQ(err, c.err);
    // fnfErr also fills in the spec, with the missing last name in an existing folder, so that the
    // file can be created from it. After the other errors the spec is not looked at.
    if (err == noErr || err == fnfErr) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out.name + 1), out.name[0]), c.name);
    }
  }
  // A volume's root is named by the volume's name in the root's parent.
  FSSpec root;
  ASSERT_EQ(FSMakeFSSpec(OzBootVolume(), fsRtParID, PStr("Test"), &root), noErr);
  EXPECT_EQ(root.vRefNum, mVol);
  EXPECT_EQ(root.parID, fsRtParID);
  FSRef rootRef;
  ASSERT_EQ(FSpMakeFSRef(&root, &rootRef), noErr);
  EXPECT_EQ(FSCompareFSRefs(&rootRef, &mRootRef), noErr);
  FSSpec newFile;
  // The fnfErr is the wanted result here: the spec it leaves is handed straight to FSpCreate. The
  // same spec then serves for the Finder info, opening, locking and deletion.
  ASSERT_EQ(FSMakeFSSpec(mVol, aID, PStr(":B:new"), &newFile), fnfErr);
  EXPECT_EQ(FSpCreate(&newFile, OzFourCC("OzTb"), OzFourCC("TEXT"), 0), noErr);
  EXPECT_EQ(FSpCreate(&newFile, 0, 0, 0), dupFNErr);
  FInfo fi;
  ASSERT_EQ(FSpGetFInfo(&newFile, &fi), noErr);
  EXPECT_EQ(fi.fdType, OzFourCC("TEXT"));
  EXPECT_EQ(fi.fdCreator, OzFourCC("OzTb"));
  fi.fdType = OzFourCC("TSVx");
  EXPECT_EQ(FSpSetFInfo(&newFile, &fi), noErr);
  ASSERT_EQ(FSpGetFInfo(&newFile, &fi), noErr);
  EXPECT_EQ(fi.fdType, OzFourCC("TSVx"));
  SInt16 ref;
  ASSERT_EQ(FSpOpenDF(&newFile, fsRdWrPerm, &ref), noErr);
  SInt32 count = 2;
  EXPECT_EQ(FSWrite(ref, &count, "hi"), noErr);
  FSClose(ref);
  EXPECT_EQ(ReadFile("A/B/new"), "hi");
  EXPECT_EQ(FSpSetFLock(&newFile), noErr);
  EXPECT_EQ(FSpDelete(&newFile), fLckdErr);
  EXPECT_EQ(FSpRstFLock(&newFile), noErr);
  EXPECT_EQ(FSpDelete(&newFile), noErr);
  EXPECT_EQ(FSpOpenDF(&newFile, fsRdPerm, &ref), fnfErr);
}

TEST_F(SpecTest, LongNamesGetShortenedSpecsThatStillWork) {
  std::string longName(80, 'n');
  WriteFile(longName, "z");
  FSRef r = Ref(longName);
  FSSpec s;
  ASSERT_EQ(FSGetCatalogInfo(&r, 0, nullptr, nullptr, &s, nullptr), noErr);
  EXPECT_LE(s.name[0], 63);
  std::string shortName(reinterpret_cast<char*>(s.name + 1), s.name[0]);
  // An 80-character name does not fit the 63 of a spec, so it is cut and a '#' with the node id is
  // added, by which the file can be found again.
  EXPECT_NE(shortName.find('#'), std::string::npos);
  FSRef back;
  ASSERT_EQ(FSpMakeFSRef(&s, &back), noErr);
  EXPECT_EQ(FSCompareFSRefs(&back, &r), noErr);
  // The shortened name makes the same spec again; another name with its node id does not.
  FSSpec again;
  ASSERT_EQ(FSMakeFSSpec(s.vRefNum, s.parID, s.name, &again), noErr);
  // Compares whole structures, so the bytes after the name have to agree as well, not just the
  // name and its length.
  EXPECT_EQ(std::memcmp(&again, &s, sizeof s), 0);
  Str255 other;
  // Keeps the '#' and what follows but changes the front. The id alone must not be enough, or an
  // unrelated name could open this file.
  const std::string made = "zz" + shortName.substr(shortName.find('#'));
  other[0] = UInt8(made.size());
  std::memcpy(other + 1, made.data(), made.size());
  EXPECT_EQ(FSMakeFSSpec(s.vRefNum, s.parID, other, &again), fnfErr);
}

TEST_F(SpecTest, DefaultFolderAndIndexedLookup) {
  MakeDir("D");
  WriteFile("D/one", "1");
  WriteFile("D/two", "22");
  FSSpec d;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr("Test:D"), &d), noErr);
  FSRef dref;
  FSCatalogInfo info;
  ASSERT_EQ(FSpMakeFSRef(&d, &dref), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&dref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  ASSERT_EQ(HSetVol(nullptr, mVol, SInt32(info.nodeID)), noErr);
  SInt16 v;
  SInt32 dir;
  Str255 vname;
  ASSERT_EQ(HGetVol(vname, &v, &dir), noErr);
  EXPECT_EQ(v, mVol);
  EXPECT_EQ(UInt32(dir), info.nodeID);
  EXPECT_EQ(PStr(std::string(reinterpret_cast<char*>(vname + 1), vname[0])).str(), "Test");
  FSSpec two;
  // Volume 0, directory 0 and a bare name are resolved in the default folder set above, so "two"
  // is found in D.
  EXPECT_EQ(FSMakeFSSpec(0, 0, PStr("two"), &two), noErr);
  Str255 name{};
  CInfoPBRec pb{};
  pb.hdr.ioNamePtr = name;
  pb.hdr.ioVRefNum = mVol;
  pb.hdr.ioDirID = dir;
  // A positive index asks for the nth item of the folder and writes its name to the buffer. In
  // name order "one" is 1 and "two" is 2, so index 3 below is past the end and gives fnfErr.
  pb.hdr.ioFDirIndex = 2;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "two");
  EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 2);
  EXPECT_EQ(pb.hFileInfo.ioFlParID, dir);
  pb.hdr.ioFDirIndex = 3;
  // The call uses this field for its result as well, so the folder's id has to be put in again
  // before each further call.
  pb.hdr.ioDirID = dir;
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
  // A negative index describes the folder given by ioDirID itself and ignores the name passed in,
  // which is why D and its parent, the root, come back.
  pb.hdr.ioFDirIndex = -1;
  pb.hdr.ioDirID = dir;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "D");
  EXPECT_EQ(pb.dirInfo.ioDrParID, fsRtDirID);
}

// The one colon-path walker of files and FSSpecs: parts, parents, the current folder, a
// final colon, and what is missing (the last part, or one on the way).
TEST_F(CatalogTest, ColonPathsAreWalkedOneWay) {
  MakeDir("A/B");
  WriteFile("A/B/f", "x");
  const FSRef a = Ref("A");
  // All paths start at A. ":::.." climbs from A to the root and then beyond it, which fails; with
  // kOzColonPathRootStays the extra steps stay at the root, and ":A" then finds A. "B:f:g" stops
  // at the file f, which cannot have children.
  struct Case {
    const char16_t* path;
    UInt32 options;
    OSErr err;
    const char* reached;     // the item, or the folder of a missing last part
    const char16_t* missing;  // the missing last part
  } cases[] = {
      {u"", 0, noErr, "A", nullptr},          {u":", 0, noErr, "A", nullptr},
      {u"B", 0, noErr, "A/B", nullptr},       {u":B:f", 0, noErr, "A/B/f", nullptr},
      {u"B:", 0, noErr, "A/B", nullptr},      {u"B::", 0, noErr, "A", nullptr},
      {u"::", 0, noErr, "", nullptr},         {u"B:..:B:.:f", 0, noErr, "A/B/f", nullptr},
      {u"B:new", 0, fnfErr, "A/B", u"new"},   {u"new:", 0, fnfErr, "A", u"new"},
      {u"new:f", 0, dirNFErr, nullptr, nullptr}, {u"B:f:g", 0, errFSNotAFolder, "A/B/f", u"g"},
      {u":::..", 0, dirNFErr, nullptr, nullptr}, {u":::..:A", kOzColonPathRootStays, noErr, "A", nullptr},
  };
  for (const Case& c : cases) {
    const std::u16string path = c.path;
    FSRef item{};
    size_t at = 99, n = 99;
    OSErr err = OzWalkColonPath(a, reinterpret_cast<const UniChar*>(path.data()), path.size(), c.options,
                                &item, &at, &n);
    const std::string name(path.begin(), path.end());
    EXPECT_EQ(err, c.err) << name;
    if (c.reached) {
      FSRef want = Ref(c.reached);
      EXPECT_EQ(FSCompareFSRefs(&item, &want), noErr) << name;
    }
    if (c.missing) {
      // at and n mark the missing part inside the path. For "B:new" they are 2 and 3; for "new:"
      // they are 0 and 3, leaving out the final colon; for "B:f:g" they are 4 and 1.
      EXPECT_EQ(path.substr(at, n), std::u16string(c.missing)) << name;
    }
  }
}

}  // namespace
