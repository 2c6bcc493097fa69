// The services around the File Manager: special folders, aliases and alias files, text
// comparison, file URLs, descriptors of references and resource files by reference.
#include <vector>

#include "FilesTestSupport.h"
#include "mac/AEDataModel.h"
#include "mac/Aliases.h"
#include "mac/CFURL.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/ResourceFiles.h"
#include "mac/UCCompare.h"
#include "oztest/ScratchFolder.h"

namespace {

std::string PathOf(const FSRef& r) { return OzFSRefPOSIXPath(&r); }

// The length counts UTF-16 units while memcpy counts bytes, hence the factor of two. The text must
// fit the record's fixed array, as its size is not checked here.
HFSUniStr255 Uni(const std::u16string& s) {
  HFSUniStr255 n{};
  n.length = UInt16(s.size());
  std::memcpy(n.unicode, s.data(), s.size() * 2);
  return n;
}

using FileServicesTest = OzVolumeTest;

TEST_F(FileServicesTest, SpecialFoldersAreMadeOnlyWhenAsked) {
  // Setting the path does not make the folder: the first lookup still fails. That lookup has to
  // come before the one with kCreateFolder, which makes "tmp/items" together with its missing
  // parent.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, P("tmp/items").c_str());
  FSRef r;
  EXPECT_EQ(FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kDontCreateFolder, &r), fnfErr);
  ASSERT_EQ(FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &r), noErr);
  EXPECT_EQ(PathOf(r), P("tmp/items"));
  SInt16 vol;
  SInt32 dir;
  // The folder exists by now, so the older call finds it without being asked to make it, and
  // answers with a volume and directory number instead of a reference.
  ASSERT_EQ(FindFolder(kUserDomain, kTemporaryFolderType, kDontCreateFolder, &vol, &dir), noErr);
  EXPECT_EQ(vol, mVol);
  // Domains are apart; a type without a place is not found.
  EXPECT_EQ(FSFindFolder(kLocalDomain, kTemporaryFolderType, kCreateFolder, &r), fnfErr);
  // Here the domain is the one that was set up but the type has no path, so even kCreateFolder has
  // nothing to make.
  EXPECT_EQ(FSFindFolder(kUserDomain, OzFourCC("zzzz"), kCreateFolder, &r), fnfErr);
}

// The temporary folder is the system's own: finding it, even with making asked, leaves no
// folder of ours behind in it.
TEST_F(FileServicesTest, TheTemporaryFolderIsTheSystemsOwn) {
  // A null path takes away the place set for this type, so that the lookup falls through to the
  // TMPDIR folder.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
  MakeDir("systmp");
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. The
  // pointer itself is kept just to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", P("systmp").c_str(), 1);
  FSRef r;
  // The result is held back and checked after TMPDIR is restored. A failing ASSERT returns at once
  // and would leave later tests in this process with a folder of this test.
  OSErr err = FSFindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &r);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(err, noErr);
  EXPECT_EQ(PathOf(r), P("systmp"));
  EXPECT_TRUE(std::filesystem::is_empty(P("systmp")));
}

TEST_F(FileServicesTest, AliasRecordsResolveRelativeThenAbsolute) {
  MakeDir("docs/data");
  WriteFile("docs/data/set.txt", "x");
  WriteFile("docs/doc", "");
  FSRef target = Ref("docs/data/set.txt"), doc = Ref("docs/doc");
  AliasHandle alias = nullptr;
  ASSERT_EQ(FSNewAlias(&doc, &target, &alias), noErr);
  EXPECT_EQ(GetAliasSize(alias), GetHandleSize(reinterpret_cast<Handle>(alias)));
  // The record carries its own size in two header bytes, high byte first: 0x01 and 0x2C would mean
  // 300. The casts keep either byte from counting as negative when the two are joined.
  EXPECT_EQ(GetAliasSize(alias), (UInt8((*alias)->header[4]) << 8) | UInt8((*alias)->header[5]));
  FSRef found;
  // Starts as true so that the later check for false proves that the call wrote to it.
  Boolean changed = true;
  ASSERT_EQ(FSResolveAlias(&doc, alias, &found, &changed), noErr);
  EXPECT_EQ(FSCompareFSRefs(&found, &target), noErr);
  EXPECT_FALSE(changed);
  // The whole folder moves: the relative path still finds the target, and the record follows.
  std::filesystem::rename(P("docs"), P("moved"));
  // The old reference was made for "docs/doc", a path that is gone after the rename, so the base
  // is looked up again in its new place.
  FSRef movedDoc = Ref("moved/doc");
  // The path from the document to the target is the same after the move, but the absolute one is
  // not. The call reports a change because it rewrites the record, and this is what lets the next
  // call succeed with no base at all.
  ASSERT_EQ(FSResolveAlias(&movedDoc, alias, &found, &changed), noErr);
  EXPECT_EQ(PathOf(found), P("moved/data/set.txt"));
  EXPECT_TRUE(changed);
  ASSERT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), noErr);  // now absolute works
  EXPECT_FALSE(changed);
  std::filesystem::remove(P("moved/data/set.txt"));
  EXPECT_EQ(FSResolveAlias(&movedDoc, alias, &found, &changed), fnfErr);
  // The same variable receives the second alias below, so the first handle has to be released
  // before it is overwritten.
  DisposeHandle(reinterpret_cast<Handle>(alias));
  // A minimal alias of an item still to be made.
  Boolean isDir = true;
  FSRef folder = Ref("moved/data");
  // The parent folder must exist but the item need not: the name is given apart, with its length
  // of 3 units. An item not yet there is reported as no folder.
  ASSERT_EQ(FSNewAliasMinimalUnicode(&folder, 3, reinterpret_cast<const UniChar*>(u"new"), &alias, &isDir), noErr);
  EXPECT_FALSE(isDir);
  // The same record gives fnfErr now and noErr once the file is written, so the target is looked
  // up at each resolve and not when the alias is made.
  EXPECT_EQ(FSResolveAliasWithMountFlags(nullptr, alias, &found, &changed, kResolveAliasFileNoUI), fnfErr);
  WriteFile("moved/data/new", "");
  EXPECT_EQ(FSResolveAliasWithMountFlags(nullptr, alias, &found, &changed, kResolveAliasFileNoUI), noErr);
  // A damaged record is refused.
  (*reinterpret_cast<Handle>(alias))[5] ^= 1;
  // One flipped bit is enough. The file the alias names still exists, so paramErr comes from the
  // record and not from a missing target.
  EXPECT_EQ(FSResolveAlias(nullptr, alias, &found, &changed), paramErr);
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

TEST_F(FileServicesTest, AliasFilesAndChains) {
  MakeDir("real");
  WriteFile("real/t", "");
  HFSUniStr255 name = Uni(u"to folder");
  FSRef folder = Ref("real"), aliasFile;
  ASSERT_EQ(OzMakeAliasFile(&mRootRef, &name, &folder, &aliasFile), noErr);
  // The link leads to the alias file, not to the folder, which gives a chain of two steps: "link",
  // "to folder", "real".
  std::filesystem::create_symlink(P("to folder"), P("link"));  // an alias of an alias
  struct {
    const char* item;
    Boolean chains;
    OSErr err;
    const char* result;
    bool folder, aliased;
  } cases[] = {
      {"real/t", true, noErr, "real/t", false, false},
      {"to folder", false, noErr, "real", true, true},
      {"link", false, noErr, "to folder", false, true},
      {"link", true, noErr, "real", true, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.item);
    FSRef r = Ref(c.item);
    // Both flags start as the opposite of what the row wants, so a call that leaves one untouched
    // fails the check.
    Boolean isFolder = !c.folder, aliased = !c.aliased;
    // The reference is replaced in place by what it resolves to, which is why the loop makes a new
    // one per row. Without chains "link" stops at "to folder", itself a file and so no folder;
    // with chains it goes on to "real".
    EXPECT_EQ(FSResolveAliasFile(&r, c.chains, &isFolder, &aliased), c.err);
    EXPECT_EQ(PathOf(r), P(c.result));
    EXPECT_EQ(bool(isFolder), c.folder);
    EXPECT_EQ(bool(aliased), c.aliased);
  }
  Boolean isAlias = false, isFolder = true;
  FSRef l = Ref("link");
  EXPECT_EQ(FSIsAliasFile(&l, &isAlias, &isFolder), noErr);
  EXPECT_TRUE(isAlias);
  // A broken alias leaves the reference alone.
  std::filesystem::create_symlink(P("nothing"), P("broken"));
  // Making the reference succeeds although the link leads nowhere, because it names the link
  // itself and not its target.
  FSRef b = Ref("broken");
  Boolean f, a;
  EXPECT_EQ(FSResolveAliasFile(&b, true, &f, &a), fnfErr);
  EXPECT_EQ(PathOf(b), P("broken"));
  std::filesystem::create_symlink(P("loop"), P("loop"));
  FSRef loop = Ref("loop");
  // A link to itself has no end to reach. The test asks for some error and leaves open which one;
  // what matters too is that the call returns.
  EXPECT_NE(FSResolveAliasFile(&loop, true, &f, &a), noErr);
}

TEST(UCCompareTest, OptionsDecideWhatCounts) {
  // Case is ignored on top of the standard options. The rows that drop the standard options and
  // keep the case mask show that composition and letter width are levelled by the former.
  constexpr UCCollateOptions kName = kUCCollateStandardOptions | kUCCollateCaseInsensitiveMask;
  struct {
    const char16_t* a;
    const char16_t* b;
    UCCollateOptions options;
    bool equal;
  } cases[] = {
      {u"Report.TXT", u"report.txt", kName, true},
      {u"Report.TXT", u"report.txt", kUCCollateStandardOptions, false},
      {u"caf\u00e9", u"cafe\u0301", kName, true},            // composition
      {u"caf\u00e9", u"cafe\u0301", kUCCollateCaseInsensitiveMask, false},
      {u"\uff21\uff22", u"ab", kName, true},                   // full-width letters
      {u"\uff21\uff22", u"ab", kUCCollateCaseInsensitiveMask, false},
      {u"cafe", u"caf\u00e9", kName, false},                   // diacritics count
      {u"cafe", u"caf\u00e9", kName | kUCCollateDiacritInsensitiveMask, true},
      {u"a-b", u"ab", kName, false},                           // punctuation counts
  };
  for (auto& c : cases) {
    std::u16string a = c.a, b = c.b;
    // Both outputs start with wrong values: the flag is inverted and 99 is no order. The two
    // answers must also agree, an order of 0 going with equality and any other with a difference.
    Boolean eq = !c.equal;
    SInt32 order = 99;
    ASSERT_EQ(UCCompareTextDefault(c.options, reinterpret_cast<const UniChar*>(a.data()), a.size(),
                                   reinterpret_cast<const UniChar*>(b.data()), b.size(), &eq, &order), noErr);
    EXPECT_EQ(bool(eq), c.equal) << std::string(a.begin(), a.end());
    EXPECT_EQ(order == 0, c.equal);
  }
  // Taken as numbers 2 comes before 10, so the order is -1. Compared character by character, "2"
  // would come after "1" and the order would turn round. The equality output may be null.
  std::u16string n2 = u"file2", n10 = u"file10";
  SInt32 order = 0;
  UCCompareTextDefault(kUCCollateDigitsAsNumberMask, reinterpret_cast<const UniChar*>(n2.data()), n2.size(),
                       reinterpret_cast<const UniChar*>(n10.data()), n10.size(), nullptr, &order);
  EXPECT_EQ(order, -1);
}

// The buffer is sized in UTF-16 units before the characters are copied into it. The string must
// not be null, and it stays with the caller, who still has to release it if he owns it.
std::u16string Str(CFStringRef s) {
  std::u16string out(size_t(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

TEST_F(FileServicesTest, FileURLsInBothPathStyles) {
  MakeDir("Pictures");
  WriteFile("Pictures/a b.tif", "");
  FSRef r = Ref("Pictures/a b.tif");
  CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &r);
  ASSERT_NE(url, nullptr);
  CFStringRef hfs = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  // An HFS path begins with the volume's name and parts its items with colons. The space stays as
  // it is here, while the URL's string writes it as %20.
  EXPECT_EQ(Str(hfs), u"Test:Pictures:a b.tif");
  CFStringRef last = CFURLCopyLastPathComponent(url);
  EXPECT_EQ(Str(last), u"a b.tif");
  std::u16string s = Str(CFURLGetString(url));
  EXPECT_NE(s.find(u"a%20b.tif"), std::u16string::npos);
  // Back from the string and from the HFS path.
  CFURLRef again = CFURLCreateWithString(kCFAllocatorDefault, CFURLGetString(url), nullptr);
  // The last argument says that the path is no folder, since the text of the path alone does not
  // tell.
  CFURLRef fromHFS = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, hfs, kCFURLHFSPathStyle, false);
  FSRef r2, r3;
  ASSERT_TRUE(CFURLGetFSRef(again, &r2));
  ASSERT_TRUE(CFURLGetFSRef(fromHFS, &r3));
  EXPECT_EQ(FSCompareFSRefs(&r2, &r), noErr);
  EXPECT_EQ(FSCompareFSRefs(&r3, &r), noErr);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
  EXPECT_TRUE(CFURLHasDirectoryPath(parent));
  CFStringRef parentPath = CFURLCopyFileSystemPath(parent, kCFURLHFSPathStyle);
  EXPECT_EQ(Str(parentPath), u"Test:Pictures");
  // These seven came from Create or Copy calls and are owned here. The string from CFURLGetString
  // belongs to the URL and must not be released, so the URL has to outlive its uses.
  for (CFTypeRef o : {CFTypeRef(url), CFTypeRef(hfs), CFTypeRef(last), CFTypeRef(again), CFTypeRef(fromHFS),
                      CFTypeRef(parent), CFTypeRef(parentPath)})
    CFRelease(o);
  std::u16string bad = u"http://x/y";
  CFStringRef badStr = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(bad.data()), CFIndex(bad.size()));
  // A well-formed URL that is not a file URL gives null, which leaves nothing to release but the
  // string.
  EXPECT_EQ(CFURLCreateWithString(nullptr, badStr, nullptr), nullptr);
  CFRelease(badStr);
}

TEST_F(FileServicesTest, DescriptorOfAReference) {
  AEDesc d;
  ASSERT_EQ(AECreateDesc(typeFSRef, &mRootRef, sizeof(FSRef), &d), noErr);
  EXPECT_EQ(d.descriptorType, typeFSRef);
  EXPECT_EQ(AEGetDescDataSize(&d), Size(sizeof(FSRef)));
  FSRef back;
  ASSERT_EQ(AEGetDescData(&d, &back, sizeof(back)), noErr);
  EXPECT_EQ(FSCompareFSRefs(&back, &mRootRef), noErr);
  AEDisposeDesc(&d);
  EXPECT_EQ(d.descriptorType, typeNull);
  // Zero lets no further allocation through, so the very next one fails. The descriptor may be
  // used again because it was disposed of, and the null handle afterwards means that the failed
  // call left nothing to dispose of.
  OzMemFailAfter(0);
  EXPECT_EQ(AECreateDesc(typeFSRef, &mRootRef, sizeof(FSRef), &d), memFullErr);
  OzMemResetFailure();
  EXPECT_EQ(d.dataHandle, nullptr);
}

TEST_F(FileServicesTest, ResourceFilesByReferenceAndSpec) {
  FSRef made;
  FSSpec spec;
  ASSERT_EQ(FSCreateResFile(&mRootRef, 5, reinterpret_cast<const UniChar*>(u"Prefs"), 0, nullptr, &made, &spec), noErr);
  // The name differs from "Prefs" in case alone and still collides. The reference and the spec are
  // both optional outputs.
  EXPECT_EQ(FSCreateResFile(&mRootRef, 5, reinterpret_cast<const UniChar*>(u"prefs"), 0, nullptr, nullptr, nullptr), dupFNErr);
  SInt16 ref = FSOpenResFile(&made, fsRdWrPerm);
  ASSERT_GT(ref, 0);
  CloseResFile(ref);
  ref = FSpOpenResFile(&spec, fsRdPerm);
  ASSERT_GT(ref, 0);
  CloseResFile(ref);
  FSSpec other;
  // fnfErr is the wanted answer: the spec is filled in all the same and serves below to create the
  // file.
  ASSERT_EQ(FSMakeFSSpec(mVol, fsRtDirID, PStr("Other"), &other), fnfErr);
  // The open call returns -1 and leaves the reason in ResError, which must be read before another
  // resource call replaces it.
  EXPECT_EQ(FSpOpenResFile(&other, fsRdPerm), -1);
  EXPECT_EQ(ResError(), fnfErr);
  FSpCreateResFile(&other, OzFourCC("OzTx"), OzFourCC("pref"), 0);
  ASSERT_EQ(ResError(), noErr);
  FInfo fi;
  ASSERT_EQ(FSpGetFInfo(&other, &fi), noErr);
  // The creator is passed before the type, so the file type is the third argument, "pref".
  EXPECT_EQ(fi.fdType, OzFourCC("pref"));
}

}  // namespace

// The bytes go to a side file named after the target with ".part", which then takes the target's
// place. After a success or a failure no such file may remain.
TEST(WriteFileAside, AFileIsWrittenWholeOrNotAtAll) {
  oztest::ScratchFolder scratch("aside");
  const std::string file = scratch / "out.txt";
  ASSERT_EQ(OzWriteFileAside(file, "first", 5), noErr);
  ASSERT_EQ(OzWriteFileAside(file, "second", 6), noErr);  // replaces, never appends
  EXPECT_EQ(scratch.Read("out.txt"), "second");
  // A null pointer is allowed with a length of zero and makes an empty file.
  ASSERT_EQ(OzWriteFileAside(scratch / "empty", nullptr, 0), noErr);
  EXPECT_TRUE(scratch.Exists("empty"));
  EXPECT_FALSE(scratch.Exists("out.txt.part"));

  // The side file cannot be made, or cannot replace the target: an error, nothing left over.
  EXPECT_EQ(OzWriteFileAside(scratch / "absent/out.txt", "x", 1), ioErr);
  EXPECT_FALSE(scratch.Exists("absent"));
  scratch.MakeDir("folder");
  scratch.Write("folder/inside", "kept");
  // A folder cannot be replaced by a file, so this fails at the last step, after the side file was
  // made. The folder keeps its content and the side file is removed.
  EXPECT_EQ(OzWriteFileAside(scratch / "folder", "x", 1), ioErr);
  EXPECT_EQ(scratch.Read("folder/inside"), "kept");
  EXPECT_FALSE(scratch.Exists("folder.part"));
  EXPECT_EQ(OzWriteFileAside("", "x", 1), paramErr);
}
