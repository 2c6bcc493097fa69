// OzFile: naming files by folder and name, the path forms, queries, actions, temporary
// files and folder iteration, over a temporary folder mounted as the volume "Work".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "indesign/FileUtils.h"
#include "indesign/IDFile.h"
#include "indesign/PMString.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oztest/MacStrings.h"
#include "oztest/MountedVolume.h"
#include "oztest/OzFiles.h"

namespace {

// UniChar and char16_t are distinct types of the same 16-bit width, so T and S only reinterpret
// the buffer. The length is passed along in both directions, and no terminator is looked for.
tstring T(const std::u16string& s) { return tstring(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size())); }
std::u16string S(const tstring& t) { return std::u16string(reinterpret_cast<const char16_t*>(t.data()), t.length()); }
std::u16string Name(const OzFile& f) {
  tstring n;
  f.GetFileName(n);
  return S(n);
}
// An object that names nothing leaves the string empty, so a comparison with u"" checks that a
// failed call cleared its object.
std::u16string Path(const OzFile& f) {
  tstring p;
  f.copy(p);
  return S(p);
}
using oztest::PStr;

// The tests set up the disk through the POSIX helpers P, Touch and MakeDir, then look at the same
// items through OzFile with colon paths below "Work". mWork is the usual base for the two-argument
// constructor.
class OzFileTest : public oztest::VolumeTest {
 protected:
  // The list ties folder types to names below the volume's root. The temporary file test counts on
  // both: it fills "Temporary Items" itself and expects "Desktop" in a path.
  OzFileTest() : VolumeTest("Work", "ozfile", {{kTemporaryFolderType, "Temporary Items"}, {kDesktopFolderType, "Desktop"}}) {}
  void SetUp() override {
    VolumeTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only. Without this check the
    // next line would run without a mounted volume.
    if (HasFatalFailure()) return;
    ASSERT_EQ(mWork.set(T(u"Work:")), noErr);
  }
  std::string P(const std::string& rel) const { return mRoot + "/" + rel; }
  // The parent folders come first because an ofstream makes no directories. Opening also
  // truncates, so a second Touch of the same file replaces its bytes.
  void Touch(const std::string& rel, const std::string& bytes = "") const {
    std::filesystem::create_directories(std::filesystem::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(P(rel)); }

  OzFile mWork;  // the volume's root folder
};

TEST_F(OzFileTest, AppendPathWalksColonPaths) {
  MakeDir("A/C");
  Touch("A/f.txt");
  // A null full means that only the error is checked. With fnfErr the name is checked too: when
  // just the last part is missing, the object still names the file to be made.
  struct {
    const char16_t* path;
    OSErr err;
    const char16_t* full;  // what the object names afterwards
  } cases[] = {
      {u"A:B", fnfErr, u"Work:A:B"},          // a file still to be made
      {u"Z:B", dirNFErr, nullptr},
      {u"A:C", noErr, u"Work:A:C"},
      {u":A:C:", noErr, u"Work:A:C"},         // a final colon ends the walk
      {u"A:C::f.txt", noErr, u"Work:A:f.txt"},
      {u"A:.:C:..:f.txt", noErr, u"Work:A:f.txt"},
      {u"A:f.txt:x", errFSNotAFolder, nullptr},
  };
  for (auto& c : cases) {
    // The units are narrowed one by one, which works because the paths in the table are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
    OzFile f(mWork);
    // An empty part between two colons steps up one folder, as ".." does, while "." stays. So
    // A:C::f.txt goes A, C, back to A, then f.txt, and A:.:C:..:f.txt ends at the same file.
    EXPECT_EQ(f.AppendPath(T(c.path)), c.err);
    if (c.full) {
      EXPECT_EQ(Path(f), c.full);
    }
  }
  OzFile folder(mWork, T(u"A:C")), file(mWork, T(u"A:f.txt"));
  EXPECT_EQ(folder.AppendPath(T(u"::")), noErr);
  EXPECT_EQ(Path(folder), u"Work:A");  // the folder's parent
  EXPECT_EQ(file.AppendPath(T(u"::")), noErr);
  EXPECT_EQ(Path(file), u"Work:A");  // the folder that holds the file
  OzFile tooLong(mWork);
  // Folder A exists, so the length alone decides: 256 units are one more than a name may have, and
  // the answer is bdNamErr rather than fnfErr.
  EXPECT_EQ(tooLong.AppendPath(T(u"A:" + std::u16string(256, u'x'))), bdNamErr);
}

TEST_F(OzFileTest, AbsolutePathsFindTheVolumeInAnyCase) {
  MakeDir("Data");
  OzFile f;
  EXPECT_EQ(f.set(T(u"WORK:data")), noErr);
  EXPECT_EQ(Path(f), u"Work:Data");  // names as stored
  EXPECT_TRUE(f.isfolder());
  // A leading colon makes the path relative, and set has no base to start from, so no volume is
  // found. The object named Work:Data before, which is how the next line can tell that it was
  // cleared.
  EXPECT_EQ(f.set(T(u":Data")), nsvErr);
  EXPECT_EQ(Path(f), u"");
  EXPECT_EQ(f.set(T(u"Nowhere:Data")), nsvErr);
  EXPECT_EQ(f.set(T(u"Work:Data:Missing:x")), dirNFErr);
  EXPECT_EQ(Path(f), u"");  // emptied on failure
  // Only the last part is missing here, so the object keeps the full name, unlike two lines
  // earlier, where a folder on the way was missing.
  EXPECT_EQ(f.set(PStr("Work:Data:new.txt")), fnfErr);
  EXPECT_EQ(Path(f), u"Work:Data:new.txt");
  // A path is absolute when it holds a colon that is not its first character.
  EXPECT_TRUE(OzFile::IsPathAbsolute(T(u"a:b")));
  EXPECT_FALSE(OzFile::IsPathAbsolute(T(u":a:b")));
  EXPECT_FALSE(OzFile::IsPathAbsolute(T(u"ab")));
}

TEST_F(OzFileTest, NamesAndExtensions) {
  OzFile f(mWork);
  f.SetFileName(T(std::u16string(300, u'n')));
  EXPECT_EQ(Name(f).size(), 255u);
  // A pair is not split at the cut.
  f.SetFileName(T(std::u16string(254, u'n') + u"\U0001F600"));
  // The name is 254 units plus a surrogate pair, 256 in all. A cut at 255 would leave half of the
  // pair, so both halves go and 254 remain.
  EXPECT_EQ(Name(f).size(), 254u);
  f.SetFileName(T(std::u16string(250, u'n')));
  f.AppendExtension(PStr(".txt.bak"));
  // 250 units and the 8 of ".txt.bak" make 258, and the limit of 255 holds for the joined name
  // too.
  EXPECT_EQ(Name(f).size(), 255u);
  // The extension starts at the last dot and includes it. A dot in first place starts a hidden
  // file's name and does not count, so ".hidden" has no extension but ".a.b" has ".b".
  struct {
    const char16_t* name;
    const char16_t* ext;
  } exts[] = {{u".hidden", u""}, {u"a.b.c", u".c"}, {u"noext", u""}, {u"a.", u"."}, {u".a.b", u".b"}};
  for (auto& e : exts) {
    f.SetFileName(T(e.name));
    tstring ext;
    f.GetFileExtension(ext);
    EXPECT_EQ(S(ext), e.ext) << std::string(e.name, e.name + 5);
  }
  UniChar buf[4];
  f.SetFileName(T(u"abcdef"));
  // The size counts the terminator: a buffer of 4 units takes three characters and the closing
  // zero.
  f.GetFileName(buf, 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"abc");
}

TEST_F(OzFileTest, ConvertPathToPlatformPath) {
  // A leading slash or backslash makes the first part the volume, and so does a drive letter;
  // other converted paths get a leading colon. ".." becomes an empty part and is not folded away,
  // so dir/../a.tif turns into :dir::a.tif and the step up is left to whoever walks the path. A
  // path with colons and no slashes stays as it is.
  oztest::ExpectPlatformPaths({
      {u"images/a.tif", u":images:a.tif", true},
      {u"/Volume/a.tif", u"Volume:a.tif", true},
      {u"./a.tif", u":a.tif", true},
      {u"../a.tif", u"::a.tif", true},
      {u"dir/../a.tif", u":dir::a.tif", true},
      {u"images\\a.tif", u":images:a.tif", true},
      {u"\\Volume\\a.tif", u"Volume:a.tif", true},
      {u"dir\\..\\a.tif", u":dir::a.tif", true},
      {u"C:\\dir\\a.tif", u"C:dir:a.tif", true},
      {u"A:b", u"A:b", false},
  });
  tstring s = T(u"a");
  OzFile::AppendFolderSeparator(s);
  // The second call adds nothing because the string already ends in a colon. An empty string does
  // get one, as the lines below show.
  OzFile::AppendFolderSeparator(s);
  EXPECT_EQ(S(s), u"a:");
  tstring e;
  OzFile::AppendFolderSeparator(e);
  EXPECT_EQ(S(e), u":");
}

TEST_F(OzFileTest, TemporaryFileNames) {
  // With the plain name taken, numbering starts at 00. Without this file the first call would give
  // log.txt, as it does on the desktop further down.
  Touch("Temporary Items/log.txt");
  OzFile out;
  ASSERT_EQ(OzFile::MakeTemporaryFile(out, PStr("log"), OzFourCC("OzTb"), OzFourCC("TEXT"), false), noErr);
  EXPECT_EQ(Name(out), u"log00.txt");
  // The first call really made log00.txt, so the same request now moves on to 01.
  ASSERT_EQ(OzFile::MakeTemporaryFile(out, PStr("log"), 0, 0, false), noErr);
  EXPECT_EQ(Name(out), u"log01.txt");
  // This takes the remaining numbers, padded to two digits as the names are. The next call finds
  // no free name, returns dupFNErr and leaves out with the last name tried.
  for (int i = 2; i < 100; ++i) Touch("Temporary Items/log" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  EXPECT_EQ(OzFile::MakeTemporaryFile(out, PStr("log"), 0, 0, false), dupFNErr);
  EXPECT_EQ(Name(out), u"log99.txt");
  // The desktop is made when missing.
  ASSERT_EQ(OzFile::MakeTemporaryFile(out, PStr("log"), 0, 0, true), noErr);
  EXPECT_EQ(Path(out), u"Work:Desktop:log.txt");
  // A temporary file goes with its object; a failed one deletes nothing.
  std::u16string made;
  {
    OzTemporaryFile t(PStr("session"), OzFourCC("OzTb"), OzFourCC("TEXT"), false);
    ASSERT_EQ(t.GetStatus(), noErr);
    EXPECT_TRUE(t.exists());
    // The path is copied out because the object, and its file with it, ends at the closing brace.
    made = Path(t);
  }
  OzFile gone;
  // fnfErr rather than dirNFErr: the folder is still there and only the file has gone.
  EXPECT_EQ(gone.set(T(made)), fnfErr);
  { OzTemporaryFile full(PStr("log"), 0, 0, false); EXPECT_EQ(full.GetStatus(), dupFNErr); }
  // A failed search ends on the name log99.txt, which belongs to a file the object did not make.
  // Its destructor must leave that file alone.
  EXPECT_TRUE(std::filesystem::exists(P("Temporary Items/log99.txt")));
}

TEST_F(OzFileTest, SetPathRelativeToBase) {
  MakeDir("docs/pictures");
  Touch("docs/pictures/a.tif");
  Touch("docs/doc.indd");
  OzFile doc(mWork, T(u"docs:doc.indd")), folder(mWork, T(u"docs"));
  struct {
    const char16_t* path;
    const OzFile* base;
    OSErr err;
    const char16_t* full;
  } cases[] = {
      {u":pictures:a.tif", &folder, noErr, u"Work:docs:pictures:a.tif"},
      {u"Work:docs:pictures:a.tif", nullptr, noErr, u"Work:docs:pictures:a.tif"},
      {u"pictures", &folder, fnfErr, u""},  // a folder is no file
      {u":pictures:b.tif", &folder, fnfErr, u"Work:docs:pictures:b.tif"},
      {u"pictures:b.tif", &folder, nsvErr, u""},  // absolute: "pictures" would be a volume
      {u":nothere:b.tif", &folder, dirNFErr, nullptr},
  };
  for (auto& c : cases) {
    OzFile f;
    // A leading colon walks from the base, while a colon further on makes the path absolute and
    // the base is not used. fnfErr has two outcomes: a missing file keeps its name in the object,
    // but a folder found in its place leaves the object empty.
    EXPECT_EQ(f.SetPathRelativeToBase(T(c.path), c.base), c.err);
    if (c.full) {
      EXPECT_EQ(Path(f), c.full);
    }
  }
  // Without a base: the default folder; aliases are followed.
  FSRef pics;
  ASSERT_EQ(OzFile(mWork, T(u"docs:pictures")).MakeFSRef(&pics), noErr);
  FSCatalogInfo info;
  ASSERT_EQ(FSGetCatalogInfo(&pics, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  // HSetVol takes a directory ID, which is why the folder goes through an FSRef and its node ID
  // first. From here on docs:pictures is the default folder.
  ASSERT_EQ(HSetVol(nullptr, mVol, SInt32(info.nodeID)), noErr);
  std::filesystem::create_symlink(P("docs/pictures/a.tif"), P("docs/pictures/alias"));
  OzFile viaAlias;
  // The bare name "alias" is looked up in the default folder, and the object ends up naming the
  // link's target, not the link.
  EXPECT_EQ(viaAlias.SetPathRelativeToBase(T(u"alias"), nullptr), noErr);
  EXPECT_EQ(Path(viaAlias), u"Work:docs:pictures:a.tif");
}

TEST_F(OzFileTest, QueriesAndHostForms) {
  MakeDir("Data");
  Touch("Data/Set.txt", "12345");
  OzFile f(mWork, T(u"Data:Set.txt")), same(mWork, T(u"data:SET.TXT")), other(mWork, T(u"Data:x"));
  EXPECT_TRUE(f.exists());
  EXPECT_FALSE(f.isfolder());
  EXPECT_TRUE(f.isequal(same));
  EXPECT_FALSE(f.isequal(other));
  OzFile unmade(mWork, T(u"Data:set.txt"));
  unmade.SetFileName(T(u"SET.txt"));
  // SetFileName put a different spelling into the object, and the two still count as equal, so
  // case does not matter in the comparison.
  EXPECT_TRUE(unmade.isequal(f));
  UniChar dir[64];
  // The folder path ends in a colon, ready for a name to be added. An object that names nothing
  // gives just that colon.
  f.GetDirectoryPath(dir, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(dir)), u"Work:Data:");
  OzFile().GetDirectoryPath(dir, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(dir)), u":");
  PMString pm;
  f.copy(pm);
  // A path is data, not a key for the string tables, so the copy must be marked as not to be
  // translated.
  EXPECT_FALSE(pm.GetTranslatable());
  // Host file specs, URLs, descriptors and aliases lead back to the same item.
  IDFile id;
  f.copy(&id);
  OzFile fromID;
  EXPECT_EQ(fromID.set(id), noErr);
  EXPECT_TRUE(fromID.isequal(f));
  FSRef ref;
  ASSERT_EQ(f.MakeFSRef(&ref), noErr);
  CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
  OzFile fromURL;
  EXPECT_EQ(fromURL.set(url), noErr);
  EXPECT_TRUE(fromURL.isequal(f));
  // CFURLCreateFromFSRef hands over a reference, so the test releases it. The same goes for the
  // string and the URL made below.
  CFRelease(url);
  // A URL whose folder is gone names nothing, least of all the volume of its last name.
  const std::u16string goneText = u"file:///no-such-folder-oz/Work";
  CFStringRef gone = CFStringCreateWithCharacters(kCFAllocatorDefault,
                                                  reinterpret_cast<const UniChar*>(goneText.data()),
                                                  CFIndex(goneText.size()));
  url = CFURLCreateWithString(kCFAllocatorDefault, gone, nullptr);
  EXPECT_EQ(fromURL.set(url), dirNFErr);
  // fromURL named Set.txt until now, so an empty path shows that the failed call cleared it.
  EXPECT_EQ(Path(fromURL), u"");
  CFRelease(url);
  CFRelease(gone);
  AEDesc desc;
  ASSERT_EQ(f.MakeAEDesc(&desc), noErr);
  EXPECT_EQ(desc.descriptorType, typeFSRef);
  AEDisposeDesc(&desc);
  AliasHandle alias = nullptr;
  ASSERT_EQ(other.NewAliasMinimal(&alias), noErr);  // of an item still to be made
  // The alias was taken while the file was missing. It is made only now, so that resolving has
  // something to find.
  Touch("Data/x");
  OzFile resolved;
  Boolean changed;
  EXPECT_EQ(resolved.ResolveAliasWithMountFlags(nullptr, alias, &changed, kResolveAliasFileNoUI), noErr);
  EXPECT_TRUE(resolved.isequal(other));
  // A null alias is refused with paramErr, and the object, which named Data:x, is emptied as well.
  EXPECT_EQ(resolved.ResolveAliasWithMountFlags(nullptr, nullptr, &changed, 0), paramErr);
  EXPECT_EQ(Path(resolved), u"");
  DisposeHandle(reinterpret_cast<Handle>(alias));
  OzFile parent;
  EXPECT_EQ(parent.SetToParentFolderOf(f), noErr);
  EXPECT_EQ(Path(parent), u"Work:Data");
  OzSetAppInstallationFolder(P("Data").c_str());
  OzFile app;
  EXPECT_EQ(app.SetToApplicationFolder(), noErr);
  EXPECT_TRUE(app.isequal(parent));
  // The folder is a setting outside the test's objects, so it is taken back here; otherwise a
  // later test in this process could meet a folder of this volume.
  OzSetAppInstallationFolder(nullptr);
}

TEST_F(OzFileTest, ActionsOnFiles) {
  OzFile f(mWork, T(u"new.txt"));
  ASSERT_EQ(f.Create(OzFourCC("OzTb"), OzFourCC("TEXT"), smSystemScript), noErr);
  // Create does not overwrite: a second call on the same name reports the duplicate.
  EXPECT_EQ(f.Create(0, 0, 0), dupFNErr);
  FSRef ref;
  FSCatalogInfo info;
  ASSERT_EQ(f.MakeFSRef(&ref), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
  FileInfo fi;
  // finderInfo is a plain byte array, so it is copied into a FileInfo instead of being read
  // through a cast pointer.
  std::memcpy(&fi, info.finderInfo, sizeof(fi));
  EXPECT_EQ(fi.fileType, OzFourCC("TEXT"));
  EXPECT_EQ(fi.fileCreator, OzFourCC("OzTb"));
  // Mac file times are unsigned seconds. Both values lie above 2147483647, so passing through a
  // signed 32-bit number on the way would show.
  ASSERT_EQ(f.SetFileTimes(3000000000u, 3000000100u), noErr);
  UInt32 created = 0, modified = 0;
  // Either pointer may be null when the caller wants just one of the times.
  ASSERT_EQ(f.GetFileTimes(&created, nullptr), noErr);
  ASSERT_EQ(f.GetFileTimes(nullptr, &modified), noErr);
  EXPECT_EQ(created, 3000000000u);
  EXPECT_EQ(modified, 3000000100u);
  SInt16 w = 0, w2 = 0;
  ASSERT_EQ(f.OpenDF(fsRdWrPerm, w), noErr);
  EXPECT_EQ(f.OpenDF(fsRdWrPerm, w2), opWrErr);
  EXPECT_EQ(f.FlushVolume(), noErr);
  // An open file cannot be deleted. It is closed on the next line, and only then does remove
  // succeed; the second remove finds nothing and returns -1.
  EXPECT_EQ(f.Delete(), fBsyErr);
  FSClose(w);
  EXPECT_EQ(f.remove(), 0);
  EXPECT_EQ(f.remove(), -1);
  // fopen makes a missing file unless reading.
  OzFile g(mWork, T(u"c.txt"));
  EXPECT_EQ(g.fopen("r"), nullptr);
  FILE* out = g.fopen("w");
  ASSERT_NE(out, nullptr);
  std::fputs("hi", out);
  std::fclose(out);
  EXPECT_TRUE(g.exists());
  // An object that names nothing has no file to make, so even "w" gives null.
  EXPECT_EQ(OzFile().fopen("w"), nullptr);
}

TEST_F(OzFileTest, FolderIterationAndExtensionSearch) {
  // This is a folder whose name ends in .txt. It belongs in the iteration but must not be returned
  // by the search for ".txt".
  MakeDir("F/sub.txt");
  Touch("F/b.TXT");
  Touch("F/a.csv");
  Touch("F/.hidden");
  OzFile folder(mWork, T(u"F"));
  OzFileIterator* it = folder.NewFolderFileIterator();
  ASSERT_NE(it, nullptr);
  std::vector<std::u16string> names;
  // A null pointer ends the walk. Folders and hidden files are included, and the names come in
  // order.
  for (OzFile* f = it->FirstObject(); f; f = it->NextObject()) names.push_back(Name(*f));
  EXPECT_EQ(names, (std::vector<std::u16string>{u".hidden", u"a.csv", u"b.TXT", u"sub.txt"}));
  ASSERT_NE(it->FirstObject(), nullptr);  // starts anew
  EXPECT_EQ(Name(*it->NextObject()), u"a.csv");
  // The caller owns the iterator. A file in place of a folder gives null, as the next line checks.
  delete it;
  EXPECT_EQ(OzFile(mWork, T(u"F:a.csv")).NewFolderFileIterator(), nullptr);
  OzFile found;
  EXPECT_TRUE(folder.FindFirstFileInFolderByExtension(PStr(".txt"), found));
  EXPECT_EQ(Name(found), u"b.TXT");  // the folder sub.txt is skipped
  EXPECT_TRUE(folder.FindFirstFileInFolderByExtension(PStr(".CSV"), found));
  // The extension is matched with its dot and in any case: ".CSV" finds a.csv, but "csv" finds
  // nothing.
  EXPECT_FALSE(folder.FindFirstFileInFolderByExtension(PStr("csv"), found));
}

}  // namespace
