/*
 * Checks the ozlib helpers for strings, colon paths, files, documents, resources and the
 * environment by comparing each result with a fixed table or a small file tree. The string tests
 * need no set-up, while the XtUtility tests build their tree with Make on the mounted volume
 * "Test" and address it by paths such as "Test:a:f.txt". Many steps feed later ones: a lookup
 * yields an FSSpec, and the next calls take that spec. Some tests switch process-wide state, such
 * as the application folder, simulated memory failure, open documents or registered bundles, and
 * put it back before they end so that later tests start from the defaults.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "mac/CFBundle.h"
#include "mac/CFURL.h"
#include "mac/Gestalt.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "xpress/XPApplication.h"
#include "xpress/XPErrors.h"
#include "xpress/XPPictures.h"
#include "xtension/ozlib.h"
#include "XtVolume.h"

namespace {

// Adds nothing to XtVolume; it gives the volume tests of this file a suite name of their own,
// since TEST_F uses the class name as the suite.
class XtUtility : public XtVolume {};

}  // namespace

// Spaces around the number are accepted, but not after the sign or between digits. "-2147483648"
// is the lowest SInt32 and passes, while "2147483648" is one above the highest and is refused
// rather than wrapped.
TEST(XtStrings, Str2Long) {
  struct { const char* in; SInt16 ok; SInt32 value; } cases[] = {
      {" -12 ", 1, -12},       {"42", 1, 42},      {"-2147483648", 1, INT32_MIN},
      {"1-2", 0, 0},           {"--1", 0, 0},      {"", 0, 0},
      {"- 1", 0, 0},           {"12x", 0, 0},      {"1 2", 0, 0},
      {"2147483648", 0, 0},    {"99999999999", 0, 0}, {"-", 0, 0},
  };
  for (auto& c : cases) {
    // No row expects 7, so it shows whether a refused string left the output untouched.
    SInt32 v = 7;
    EXPECT_EQ(ozlib_str2long(&v, PStr(c.in)), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.value : 7) << c.in;
  }
}

// The part after the last dot decides, in either case: "d.jpg.pdf" is a PDF, not a JPEG. A name
// with no dot, with nothing after the dot or with an unlisted extension gives 0.
TEST(XtStrings, FileTypesByExtension) {
  struct { const char* name; OSType type; } cases[] = {
      {"X.JPG", OzFourCC("JPEG")}, {"noext", 0},          {"a.tiff", OzFourCC("TIFF")},
      {"b.BmP", OzFourCC("BMP\0")}, {"c.txt", 0},          {"d.jpg.pdf", OzFourCC("PDF ")},
      {"e.Gif", OzFourCC("GIFf")}, {"f.", 0},              {"g.pict", OzFourCC("PICT")},
  };
  for (auto& c : cases) EXPECT_EQ(ozlib_filename2OSType(PStr(c.name)), c.type) << c.name;
}

// The star is not a plain wildcard. At the end it needs at least one character ("data" fails
// "data*"), in the middle it may stand for none ("ac" fits "a*c"), and "*." fits a name without an
// extension. A question mark matches just itself, and letter case is ignored.
TEST(XtStrings, NamePatterns) {
  struct { const char* name; const char* pattern; SInt16 fits; } cases[] = {
      {"data.txt", "*.txt", 1}, {"DATA.TXT", "*.txt", 1}, {"a.b.txt", "*.txt", 1},
      {"data", "data*", 0},     {"data1", "data*", 1},    {"abc", "a*c", 1},
      {"ac", "a*c", 1},         {"abd", "a*c", 0},        {"", "", 1},
      {"", "*", 0},             {"x?", "x?", 1},          {"xy", "x?", 0},
      {"readme", "*.", 1},      {"data.txt", "data", 0},  {"a", "ab", 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(ozlib_namefitspattern(reinterpret_cast<const UInt8*>(c.name), SInt32(strlen(c.name)),
                                    reinterpret_cast<const UInt8*>(c.pattern), SInt32(strlen(c.pattern))),
              c.fits)
        << c.name << " " << c.pattern;
  // The pattern list is split at semicolons and one fitting entry is enough: "a.csv" fails "*.tsv"
  // but fits "*.csv".
  EXPECT_EQ(ozlib_fileinpattern(PStr("a.csv"), PStr("*.tsv;*.csv")), 1);
  EXPECT_EQ(ozlib_fileinpattern(PStr("a.doc"), PStr("*.tsv;*.csv")), 0);
}

// Colon, slash and backslash all count as separators, so "a/b\c" ends in "c". A path that ends in
// a separator has an empty file name.
TEST(XtStrings, PathPieces) {
  Str255 name;
  struct { const char* path; const char* name; } cases[] = {
      {"Vol:dir:file.txt", "file.txt"}, {"a/b\\c", "c"}, {"plain", "plain"}, {"dir:", ""}};
  for (auto& c : cases) {
    ozlib_filenamefrompath(name, PStr(c.path));
    EXPECT_EQ(S(name), c.name);
  }
  EXPECT_EQ(ozlib_strcontains(PStr("a;b"), ';'), 1);
  EXPECT_EQ(ozlib_strcontains(PStr("ab"), ';'), 0);
  // A path is absolute when it has a colon that is not its first character: "Vol:" qualifies,
  // while ":a" and a bare "a" are relative to a folder.
  struct { const char* path; SInt16 absolute; } abs[] = {{"Vol:a", 1}, {":a", 0}, {"a", 0}, {"Vol:", 1}, {"", 0}};
  for (auto& c : abs) EXPECT_EQ(ozlib_ispathnameabsolute(PStr(c.path)), c.absolute) << c.path;
}

namespace {

// Gets a folder's own ID by way of an FSRef, because the parID of a folder's FSSpec names its
// parent. The result is what parID must equal for items inside that folder. EXPECT is used because
// gtest's ASSERT macros work just in functions that return void.
SInt32 FolderID(const char* path) {
  FSSpec spec;
  FSRef ref;
  FSCatalogInfo info;
  EXPECT_EQ(ozlib_makefsspec(0, 0, PStr(path), &spec), noErr) << path;
  EXPECT_EQ(FSpMakeFSRef(&spec, &ref), noErr) << path;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr) << path;
  return SInt32(info.nodeID);
}

}  // namespace

TEST_F(XtUtility, ResolvesColonPaths) {
  Make("a/f.txt", "x");
  Make("b.txt");
  Make("p/a/");
  Make("p/b.txt");
  FSSpec a;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a"), &a), noErr);
  SInt32 aID = FolderID("Test:a"), pID = FolderID("Test:p");

  // A null name or a parent of 0 means that field is not compared. The fnfErr rows still check the
  // parent, because a missing last item leaves a usable spec, whereas a missing folder on the way
  // gives dirNFErr. "test:A:F.TXT" must yield "f.txt", the spelling on disk. A missing name may
  // have 31 characters; with 32 it is bdNamErr.
  struct { SInt16 vol; SInt32 dir; std::string path; OSErr err; const char* name; SInt32 parent; } cases[] = {
      {0, 0, "Test:a:f.txt", noErr, "f.txt", aID},
      {0, 0, "test:A:F.TXT", noErr, "f.txt", aID},
      {0, 0, "Test:a::b.txt", noErr, "b.txt", fsRtDirID},  // two colons: up one folder
      {0, 0, "Test:p:a::b.txt", noErr, "b.txt", pID},       // b beside a, in a's parent
      {0, 0, "Test:p:a:::b.txt", noErr, "b.txt", fsRtDirID},
      {0, 0, "Test:a:..:a:.:f.txt", noErr, "f.txt", aID},
      {mVol, aID, ":f.txt", noErr, "f.txt", aID},
      {mVol, aID, "f.txt", noErr, "f.txt", aID},
      {mVol, aID, "::b.txt", noErr, "b.txt", fsRtDirID},
      {0, 0, "Test:a:missing", fnfErr, "missing", aID},
      {0, 0, "Test:a:" + std::string(31, 'n'), fnfErr, nullptr, aID},
      {0, 0, "Test:a:" + std::string(32, 'n'), bdNamErr, nullptr, 0},
      {0, 0, "Test:nope:f", dirNFErr, nullptr, 0},
      {0, 0, "Test:a:f.txt:x", dirNFErr, nullptr, 0},
      {0, 0, "Nowhere:x", nsvErr, nullptr, 0},
  };
  for (auto& c : cases) {
    FSSpec spec;
    EXPECT_EQ(ozlib_makefsspec(c.vol, c.dir, PStr(c.path), &spec), c.err) << c.path;
    if (c.name) {
      EXPECT_EQ(S(spec.name), c.name) << c.path;
    }
    if (c.parent) {
      EXPECT_EQ(spec.parID, c.parent) << c.path;
    }
  }
  // The spec that came back with fnfErr must be complete enough to create the file, which is how
  // callers make new files from a path.
  FSSpec create;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:" + std::string(31, 'n')), &create), fnfErr);
  EXPECT_EQ(FSpCreate(&create, 0, 0, 0), noErr);
  EXPECT_TRUE(Exists("a/" + std::string(31, 'n')));

  FSSpec in;
  EXPECT_EQ(ozlib_makefsspecinfolder(&a, PStr("f.txt"), &in), noErr);
  EXPECT_EQ(in.parID, aID);
  // A spec that names a file cannot serve as the folder, so the call gives dirNFErr instead of
  // building a path below a file.
  FSSpec file;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:b.txt"), &file), noErr);
  EXPECT_EQ(ozlib_makefsspecinfolder(&file, PStr("f.txt"), &in), dirNFErr);
  EXPECT_EQ(ozlib_fsspecisfolder(&a), 1);
  EXPECT_EQ(ozlib_fsspecisfolder(&file), 0);
  EXPECT_EQ(ozlib_folderexists(PStr("Test:a")), 1);
  EXPECT_EQ(ozlib_folderexists(PStr("Test:b.txt")), 0);
  EXPECT_EQ(ozlib_folderexists(PStr("Test:zz")), 0);
}

// An FSSpec name holds at most 63 characters, but the name made here has 70 + 4 = 74. The spec
// therefore carries a shortened name, and ozlib_getnamefromfsspec must recover the full one from
// the disk.
TEST_F(XtUtility, NamesAndFullPaths) {
  std::string longName = std::string(70, 'L') + ".txt";
  Make("a/" + longName);
  Make("a/f.txt");
  FSSpec spec;
  Str255 text;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:" + longName), &spec), noErr);
  EXPECT_LE(spec.name[0], 63);
  EXPECT_EQ(ozlib_getnamefromfsspec(text, &spec), noErr);
  EXPECT_EQ(S(text), longName);
  // Recovering the long name needs memory, so a failed allocation must surface as memFullErr. The
  // reset has to follow at once, or later allocations would fail too.
  OzMemFailAfter(0);
  EXPECT_EQ(ozlib_getnamefromfsspec(text, &spec), memFullErr);
  OzMemResetFailure();
  // A zeroed spec is not an error: it gives an empty name.
  FSSpec empty{};
  EXPECT_EQ(ozlib_getnamefromfsspec(text, &empty), noErr);
  EXPECT_EQ(S(text), "");

  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:f.txt"), &spec), noErr);
  EXPECT_EQ(ozlib_getpathfromfsspec(text, &spec), noErr);
  EXPECT_EQ(S(text), "Test:a:f.txt");
  // The path of an existing folder ends in a colon, so a file name can be appended directly. The
  // item "new" below does not exist and gets no colon, yet its path is still built.
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a"), &spec), noErr);
  EXPECT_EQ(ozlib_getpathfromfsspec(text, &spec), noErr);
  EXPECT_EQ(S(text), "Test:a:");
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:new"), &spec), fnfErr);
  EXPECT_EQ(ozlib_getpathfromfsspec(text, &spec), noErr);
  EXPECT_EQ(S(text), "Test:a:new");

  OzXPSetApplicationFolder((mRoot + "/a").c_str());
  EXPECT_EQ(ozlib_gethostpath(text), noErr);
  EXPECT_EQ(S(text), "Test:a:");
  OzXPSetApplicationFolder(nullptr);
}

// The handle holds the volume in 2 bytes at offset 2, the parent folder in 4 bytes at offset 4 and
// a length-prefixed name from offset 8. "f.txt" thus takes 8 + 1 + 5 = 14 bytes.
TEST_F(XtUtility, PathHandlesKeepTheSpec) {
  Make("a/f.txt");
  FSSpec spec, back;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:f.txt"), &spec), noErr);
  Handle h = NewHandle(0);
  ASSERT_EQ(ozlib_fsspec2pathh(h, &spec), noErr);
  ASSERT_EQ(GetHandleSize(h), 8 + 1 + 5);
  SInt16 volume;
  SInt32 folder;
  // Copied with memcpy, so the reads do not depend on the alignment of the handle's data.
  std::memcpy(&volume, *h + 2, 2);
  std::memcpy(&folder, *h + 4, 4);
  EXPECT_EQ(volume, spec.vRefNum);
  EXPECT_EQ(folder, spec.parID);
  EXPECT_EQ(S(reinterpret_cast<StringPtr>(*h + 8)), "f.txt");
  ASSERT_EQ(ozlib_pathh2fsspec(&back, h), noErr);
  EXPECT_EQ(back.parID, spec.parID);
  EXPECT_EQ(S(back.name), "f.txt");

  // The import's flag word is not part of the FSSpec: a new FSSpec leaves it as it was.
  EXPECT_EQ(ozlib_getpathhflags(h), 0);
  ozlib_setpathhflags(h, kXPImportPlain);
  FSSpec missing;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:a:" + std::string(20, 'm')), &missing), fnfErr);
  ASSERT_EQ(ozlib_fsspec2pathh(h, &missing), noErr);  // grows for the longer name
  EXPECT_EQ(GetHandleSize(h), 8 + 1 + 20);
  EXPECT_EQ(ozlib_getpathhflags(h), kXPImportPlain);
  EXPECT_EQ(ozlib_pathh2fsspec(&back, h), fnfErr);
  EXPECT_EQ(S(back.name), std::string(20, 'm'));
  // Twelve bytes keep the length byte, which still says 20, and just three characters of the name.
  // The mismatch must give paramErr, not a read past the end.
  SetHandleSize(h, 12);  // cut inside the name
  EXPECT_EQ(ozlib_pathh2fsspec(&back, h), paramErr);

  Handle small = NewHandle(0);
  ozlib_setpathhflags(small, kXPImportPlain);  // too short to hold it
  EXPECT_EQ(ozlib_getpathhflags(small), 0);
  // The empty handle has to grow before it can take the spec, so the simulated shortage is
  // reported as memFullErr.
  OzMemFailAfter(0);
  EXPECT_EQ(ozlib_fsspec2pathh(small, &spec), memFullErr);
  OzMemResetFailure();
  DisposeHandle(small);
  DisposeHandle(h);
}

// Document 0 stands for the front document. A new document comes to the front, so 0 finds no file
// until the saved one is brought forward again.
TEST_F(XtUtility, DocumentFilesAndLayoutNames) {
  Make("saved.qxp");
  FSSpec file, spec;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:saved.qxp"), &file), noErr);
  EXPECT_EQ(ozlib_getdocfsspec(&spec, 0), 0);  // no document open

  XPDocRef first = OzXPNewDocument();
  ASSERT_EQ(OzXPSetDocumentFile(first, &file), noErr);
  XPDocRef untitled = OzXPNewDocument();
  EXPECT_EQ(ozlib_getdocfsspec(&spec, 0), 0);  // the front one was never saved
  EXPECT_EQ(ozlib_getdocfsspec(&spec, first), 1);
  EXPECT_EQ(S(spec.name), "saved.qxp");
  EXPECT_EQ(spec.parID, file.parID);
  OzXPSetFrontDocument(first);
  spec = FSSpec{};
  EXPECT_EQ(ozlib_getdocfsspec(&spec, 0), 1);
  EXPECT_EQ(S(spec.name), "saved.qxp");
  EXPECT_EQ(ozlib_getdocfsspec(&spec, 999), 0);

  xchar name[32];
  auto text = [&name] { return std::u16string(name, name + xcslen(name)); };
  EXPECT_EQ(ozlib_getlayoutname(name, 32, xtgetcurlayout(untitled)), noErr);
  EXPECT_EQ(text(), u"Layout 1");
  // Adding a layout makes it the current one, which the next check relies on.
  XPLayoutRef second = OzXPAddLayout(untitled, u"Catalogue \u00E9t\u00E9 2026");
  EXPECT_EQ(xtgetcurlayout(untitled), second);
  EXPECT_EQ(ozlib_getlayoutname(name, 32, second), noErr);
  EXPECT_EQ(text(), u"Catalogue \u00E9t\u00E9 2026");
  // The capacity counts the terminator: 8 units leave room for the 7 letters of "Catalog". The cut
  // text is still delivered, along with the error.
  EXPECT_EQ(ozlib_getlayoutname(name, 8, second), qErr);  // cut, and said so
  EXPECT_EQ(text(), u"Catalog");
  // An unknown layout also empties the buffer, so the earlier name cannot be mistaken for its
  // result.
  EXPECT_EQ(ozlib_getlayoutname(name, 32, 12345), paramErr);
  EXPECT_EQ(text(), u"");
  OzXPCloseAllDocuments();
  // A count of 0 shows that the host strings fetched for the layout names were released.
  EXPECT_EQ(OzQXStringLiveCount(), 0);
}

// The first match must skip ".txt", which is nothing but the extension, and "0.txt", which is a
// folder. The extension is compared without regard to case, so "b.TXT" comes before "c.txt".
TEST_F(XtUtility, FirstFileByExtension) {
  Make("d/.txt");
  Make("d/0.txt/");
  Make("d/b.TXT");
  Make("d/c.txt");
  Make("d/a.csv");
  FSSpec spec;
  ASSERT_EQ(ozlib_findfirstfilebyext(&spec, PStr("Test:d"), PStr(".txt")), noErr);
  EXPECT_EQ(S(spec.name), "b.TXT");
  EXPECT_EQ(ozlib_findfirstfilebyext(&spec, PStr("Test:d"), PStr(".tsv")), fnfErr);
  EXPECT_EQ(ozlib_findfirstfilebyext(&spec, PStr("Test:none"), PStr(".txt")), fnfErr);
}

// Each call creates its file, which is why the next one moves on to ".00" and then ".01", placed
// before the extension. The third argument picks the folder: 0 for the temporary items, 1 for the
// desktop.
TEST_F(XtUtility, TemporaryFilesTakeTheNextFreeName) {
  const char* expected[] = {"Log.txt", "Log.00.txt", "Log.01.txt"};
  for (const char* name : expected) {
    FSSpec spec;
    ASSERT_EQ(ozlib_maketempfss(&spec, PStr("Log"), 0, OzFourCC("OZTQ"), OzFourCC("TEXT")), noErr);
    EXPECT_EQ(S(spec.name), name);
    EXPECT_TRUE(Exists(std::string("Temp/") + name));
    FInfo finfo;
    ASSERT_EQ(FSpGetFInfo(&spec, &finfo), noErr);
    EXPECT_EQ(finfo.fdType, OzFourCC("TEXT"));
  }
  FSSpec spec;
  ASSERT_EQ(ozlib_maketempfss(&spec, PStr("Pic"), 1, 0, OzFourCC("JPEG")), noErr);
  EXPECT_TRUE(Exists("Desktop/Pic"));
  // Takes the names "Full.00" to "Full.99"; with the bare "Full" below, no candidate is left and
  // the call must give up with dupFNErr.
  for (int i = 0; i < 100; ++i) {
    char n[16];
    snprintf(n, sizeof n, "Full.%02d", i);
    Make(std::string("Temp/") + n);
  }
  Make("Temp/Full");
  EXPECT_EQ(ozlib_maketempfss(&spec, PStr("Full"), 0, 0, 0), dupFNErr);
}

TEST_F(XtUtility, DataFilesFromTheirPlaces) {
  Make("App/Sigilo/table.txt", "host");
  Make("Prefs/Sigilo/prefs.txt", "prefs");
  Make("Elsewhere/table.txt", "located");
  Make("App/Sigilo/folder/");
  OzXPSetApplicationFolder((mRoot + "/App").c_str());
  // Takes over the open file: it reads up to 32 bytes, with n going in as the room and coming back
  // as the count, and closes the reference so that ref can be reused.
  auto read = [](SInt16 ref) {
    char buf[32];
    SInt32 n = sizeof buf;
    FSRead(ref, &n, buf);
    FSClose(ref);
    return std::string(buf, size_t(n));
  };
  SInt16 ref = 0;
  // Without a location, the data folder is found in the application folder or in Preferences:
  // "table.txt" exists in the first and "prefs.txt" in the second.
  ASSERT_EQ(ozlib_openprefdata(&ref, 1, PStr("Sigilo"), PStr("table.txt"), nullptr), noErr);
  EXPECT_EQ(read(ref), "host");
  ASSERT_EQ(ozlib_openprefdata(&ref, 1, PStr("Sigilo"), PStr("prefs.txt"), nullptr), noErr);
  EXPECT_EQ(read(ref), "prefs");
  FSSpec elsewhere;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:Elsewhere"), &elsewhere), noErr);
  FSRef ref2;
  FSCatalogInfo info;
  FSpMakeFSRef(&elsewhere, &ref2);
  FSGetCatalogInfo(&ref2, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr);
  // The location is a volume and a folder ID. "table.txt" exists in App/Sigilo as well, so the
  // content "located" proves which file was opened.
  ozlib_location loc{mVol, SInt32(info.nodeID)};
  ASSERT_EQ(ozlib_openprefdata(&ref, 0, PStr("Sigilo"), PStr("table.txt"), &loc), noErr);
  EXPECT_EQ(read(ref), "located");
  // A link in the data folder must be followed to its target, whose content is "located".
  ASSERT_EQ(symlink((mRoot + "/Elsewhere/table.txt").c_str(), (mRoot + "/App/Sigilo/alias.txt").c_str()), 0);
  ASSERT_EQ(ozlib_openprefdata(&ref, 1, PStr("Sigilo"), PStr("alias.txt"), nullptr), noErr);
  EXPECT_EQ(read(ref), "located");
  // A folder with the requested name is told apart from a missing file by its own error code.
  EXPECT_EQ(ozlib_openprefdata(&ref, 1, PStr("Sigilo"), PStr("folder"), nullptr), notAFileErr);
  EXPECT_EQ(ozlib_openprefdata(&ref, 1, PStr("Sigilo"), PStr("missing.txt"), nullptr), fnfErr);
  OzXPSetApplicationFolder(nullptr);
}

// Both times lie above 2147483647, so they need the full unsigned 32-bit range. They also differ,
// so swapping creation and modification would show.
TEST_F(XtUtility, FileTimesAndFilesFromURLs) {
  Make("t.txt");
  FSSpec spec;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:t.txt"), &spec), noErr);
  ASSERT_EQ(tbxio_setfiletimes(&spec, 3000000000u, 3100000000u), noErr);
  UInt32 created = 0, modified = 0;
  ASSERT_EQ(tbxio_getfiletimes(&created, &modified, &spec), noErr);
  EXPECT_EQ(created, 3000000000u);
  EXPECT_EQ(modified, 3100000000u);

  Make("u/");
  // Widens the path one byte at a time, so it suits ASCII paths. The string can be released right
  // after the URL is made; the URL belongs to the caller, who must release it.
  auto url = [](const char* path) {
    std::u16string p(path, path + strlen(path));
    CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(p.data()), CFIndex(p.size()));
    CFURLRef u = CFURLCreateWithFileSystemPath(nullptr, s, kCFURLHFSPathStyle, 0);
    CFRelease(s);
    return u;
  };
  CFURLRef made = url("Test:u:new.txt");
  FSRef file;
  EXPECT_EQ(ozlib_createfilefromurl(made, &file), noErr);
  EXPECT_TRUE(Exists("u/new.txt"));
  CFRelease(made);
  CFURLRef orphan = url("Test:nofolder:new.txt");
  EXPECT_EQ(ozlib_createfilefromurl(orphan, &file), bdNamErr);
  // CFRelease must not be given null, and a URL into a missing folder may not have been made.
  if (orphan) CFRelease(orphan);
}

// Entry 1 of string list 29700 becomes a newly allocated host error with its text, while entry 2
// maps to kOzNoHostError. Indexes outside 1 to 3, here 0 and 4, fall back to the first entry's
// code.
TEST(XtResources, ErrorMapAndStrings) {
  SInt16 file = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/xtension_shell_tests.rsrc", fsRdPerm);
  ASSERT_GE(file, 0);
  OzXPResetErrors();
  ASSERT_EQ(ozlib_initmaperror(29700, 3), 0);
  SInt16 first = ozlib_maperror(1);
  EXPECT_GE(first, kXPFirstAllocatedError);
  Str255 text;
  ASSERT_TRUE(OzXPErrorText(first, text));
  EXPECT_EQ(S(text), "File not found");
  EXPECT_EQ(ozlib_maperror(2), kOzNoHostError);
  EXPECT_NE(ozlib_maperror(3), first);
  EXPECT_EQ(ozlib_maperror(0), first);
  EXPECT_EQ(ozlib_maperror(4), first);
  // Lets one allocation succeed and the next fail, so set-up breaks off halfway and must return
  // -1. After disposal the map answers 0.
  OzMemFailAfter(1);
  EXPECT_EQ(ozlib_initmaperror(29700, 3), -1);
  OzMemResetFailure();
  ozlib_disposemaperror();
  EXPECT_EQ(ozlib_maperror(1), 0);

  xchar units[8];
  GetIndXString(units, 8, 29700, 3);
  EXPECT_EQ(std::u16string(units, units + xcslen(units)), u"caf\u00E9");
  // Three units leave room for two characters and the terminator, so the text is cut to two.
  GetIndXString(units, 3, 29700, 3);
  EXPECT_EQ(xcslen(units), 2);
  QXStringRef hs = nullptr;
  GetResQString(&hs, 29700, 1);
  // "File not found" has 14 characters. The caller owns the string and destroys it.
  EXPECT_EQ(QXStringGetLength(hs), 14);
  QXStringDestroy(hs);
  CloseResFile(file);
}

// The two item numbers pick the undo text and the redo text from the list. A refusal gives
// kXPNoUndoType and sets paramErr, and neither outcome may leave a host string alive.
TEST(XtResources, UndoNamesFromTheStringList) {
  SInt16 file = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/xtension_shell_tests.rsrc", fsRdPerm);
  ASSERT_GE(file, 0);
  OzXPResetUndo();
  XPUndoType update = xpf_registerUndoName(3, 29650, 1, 2);
  EXPECT_EQ(update, kXPFirstRegisteredUndoType);
  EXPECT_EQ(xpf_registerUndoName(3, 29650, 2, 1), update + 1);  // each registration a new type
  SInt16 kind = 0;
  std::u16string undo, redo;
  ASSERT_TRUE(OzXPUndoName(update, &kind, &undo, &redo));
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(undo, u"Undo Update");
  EXPECT_EQ(redo, u"Redo Update");
  struct { SInt16 item1, item2; } refused[] = {{3, 4}, {9, 2}};  // empty, missing undo text
  for (auto c : refused) {
    EXPECT_EQ(xpf_registerUndoName(3, 29650, c.item1, c.item2), kXPNoUndoType) << c.item1;
    EXPECT_EQ(xtgeterror(), paramErr);
  }
  EXPECT_EQ(OzQXStringLiveCount(), 0);
  CloseResFile(file);
}

// ozlib_environ is a snapshot: removing the Apple events entry shows up just after
// ozlib_initenviron runs again.
TEST(XtEnvironment, GestaltAndBundleVersions) {
  ozlib_initenviron();
  EXPECT_EQ(ozlib_environ.sysversion, 0x104B);
  EXPECT_EQ(ozlib_environ.aeavailable, 1);
  OzGestaltRemove(gestaltAppleEventsAttr);
  ozlib_initenviron();
  EXPECT_EQ(ozlib_environ.aeavailable, 0);
  OzGestaltReset();

  // Filled beforehand, so the checks show that a missing bundle clears both strings rather than
  // leaving old text.
  Str255 info = {3, 'x', 'y', 'z'}, version = {1, 'v'};
  EXPECT_EQ(ozlib_getversions(info, version), 0);
  EXPECT_EQ(info[0], 0);
  EXPECT_EQ(version[0], 0);
  OzCFBundleRegister(kOzBundleIdentifier, {{"CFBundleGetInfoString", "Tabulux 3.1 \xC2\xA9 Oz"},
                                           {"CFBundleShortVersionString", "3.1"}});
  EXPECT_EQ(ozlib_getversions(info, nullptr), 1);
  EXPECT_EQ(S(info), "Tabulux 3.1 \xA9 Oz");
  EXPECT_EQ(ozlib_getversions(nullptr, version), 1);
  EXPECT_EQ(S(version), "3.1");
  CFStringRef id = ozlib_createbundleid();
  EXPECT_EQ(CFStringGetLength(id), CFIndex(strlen(kOzBundleIdentifier)));
  CFRelease(id);
  OzCFBundleUnregisterAll();
}
