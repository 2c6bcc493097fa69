// Host file specs and the file utilities: paths of existing and future files, of
// volume roots, and the application's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "indesign/FileUtils.h"
#include "indesign/IDFile.h"
#include "oztest/MountedVolume.h"

namespace {

HFSUniStr255 Uni(const std::u16string& s) {
  HFSUniStr255 n{};
  n.length = UInt16(s.size());
  std::memcpy(n.unicode, s.data(), s.size() * 2);
  return n;
}

std::u16string Text(const PMString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
}

TEST(IDFileTest, PathsOfFilesFoldersAndRoots) {
  oztest::MountedVolume docs("Docs", "idfile");
  ASSERT_EQ(docs.err(), noErr);
  const std::string tmpl = docs.root();
  const FSVolumeRefNum vol = docs.vol();
  std::filesystem::create_directories(tmpl + "/Jobs");
  FSRef jobs;
  ASSERT_EQ(OzFSRefFromPOSIXPath((tmpl + "/Jobs").c_str(), &jobs), noErr);
  IDFile future(jobs, Uni(u"a/b.indd"));  // not made yet; "/" is ":" on disk
  EXPECT_EQ(Text(FileUtils::SysFileToPMString(future)), u"Docs:Jobs:a/b.indd");
  EXPECT_FALSE(FileUtils::SysFileToPMString(future).GetTranslatable());
  EXPECT_EQ(future.GetPOSIXPath(), tmpl + "/Jobs/a:b.indd");
  IDFile root(FSRef{}, Uni(u"Docs"));
  EXPECT_EQ(Text(FileUtils::SysFileToPMString(root)), u"Docs:");
  EXPECT_EQ(root.GetPOSIXPath(), tmpl);
  EXPECT_TRUE(IDFile().IsEmpty());
  EXPECT_EQ(Text(FileUtils::SysFileToPMString(IDFile())), u"");
  // From a classic spec, existing or not.
  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(vol, fsRtDirID, reinterpret_cast<ConstStr255Param>("\005:Jobs"), &spec), noErr);
  IDFile fromSpec(spec);
  EXPECT_EQ(Text(FileUtils::SysFileToPMString(fromSpec)), u"Docs:Jobs");
  ASSERT_EQ(FSMakeFSSpec(vol, fsRtDirID, reinterpret_cast<ConstStr255Param>("\011:Jobs:new"), &spec), fnfErr);
  EXPECT_EQ(Text(FileUtils::SysFileToPMString(IDFile(spec))), u"Docs:Jobs:new");
  // The application's folder.
  OzSetAppInstallationFolder((tmpl + "/Jobs").c_str());
  IDFile app;
  FileUtils::GetAppInstallationFolder(&app);
  EXPECT_EQ(app.GetPOSIXPath(), tmpl + "/Jobs");
  OzSetAppInstallationFolder(nullptr);
  FileUtils::GetAppInstallationFolder(&app);
  EXPECT_FALSE(app.IsEmpty());  // the running program's folder
}

// A path names the item its last name does, in a folder that exists; a name no file can have
// is refused rather than cut to another file's.
TEST(IDFileTest, FromPOSIXPathNamesTheItemOrRefuses) {
  oztest::MountedVolume docs("Docs", "idfile");
  ASSERT_EQ(docs.err(), noErr);
  const std::string root = docs.root();
  std::filesystem::create_directories(root + "/Jobs");
  const std::string n255(255, 'n');
  struct Case {
    std::string path;
    bool named;
    std::string posix;  // the path of the item named, when named
  } cases[] = {
      {root + "/Jobs/new.sgl", true, root + "/Jobs/new.sgl"},
      {root + "/Jobs", true, root + "/Jobs"},
      {root + "/Jobs/" + n255, true, root + "/Jobs/" + n255},
      {root + "/Jobs/" + n255 + "x", false, ""},
      {root + "/Jobs/" + std::string(127, 'a') + "\xF0\x9F\x98\x80", true,  // 129 units
       root + "/Jobs/" + std::string(127, 'a') + "\xF0\x9F\x98\x80"},
      {root + "/Jobs/" + std::string(254, 'a') + "\xF0\x9F\x98\x80", false, ""},  // 256 units
      {root + "/Jobs/caf\xC3\xA9", true, root + "/Jobs/caf\xC3\xA9"},
      {root + "/Jobs/a:b", true, root + "/Jobs/a:b"},  // the volume's name "a/b"
      {root + std::string("/Jobs/a\0b", 9), false, ""},
      {root + "/Jobs/caf\xE9", false, ""},  // not UTF-8
      {root + "/Missing/new.sgl", false, ""},
      {root + "/Jobs/", false, ""},
      {root + "/Jobs/..", false, ""},
      {root + "/Jobs/.", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    IDFile file;
    EXPECT_EQ(IDFile::FromPOSIXPath(c.path, &file), c.named) << c.path;
    if (c.named) EXPECT_EQ(file.GetPOSIXPath(), c.posix) << c.path;
    else EXPECT_TRUE(file.IsEmpty()) << c.path;
  }
  IDFile colon;
  ASSERT_TRUE(IDFile::FromPOSIXPath(root + "/Jobs/a:b", &colon));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(colon.GetName().unicode), colon.GetName().length), u"a/b");
  // A relative path starts from the working folder.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((root + "/Jobs").c_str()), 0);
  IDFile rel;
  const bool named = IDFile::FromPOSIXPath("rel.sgl", &rel);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(named);
  EXPECT_EQ(rel.GetPOSIXPath(), root + "/Jobs/rel.sgl");
}

}  // namespace
