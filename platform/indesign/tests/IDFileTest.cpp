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

}  // namespace
