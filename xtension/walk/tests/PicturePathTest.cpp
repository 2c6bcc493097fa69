// Picture files named by links, found by path, in the document's folder or in the folders
// of the descriptor's folder, exactly or (fuzzy) by the shortest name holding the path.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oztest/ScratchFolder.h"
#include "xtension/ozlib.h"
#include "xtension/tbxd.h"

namespace {

struct P {
  Str255 b;
  P(const std::string& s) {
    b[0] = UInt8(s.size());
    std::memcpy(b + 1, s.data(), s.size());
  }
  operator ConstStr255Param() const { return b; }
};

class PicturePath : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OzMountVolume("Pics", dir.path().c_str(), &vol), noErr);
    for (const char* f : {"doc/", "dd/", "dd/a/", "dd/b/", "dd/b/SHOE_big.tif", "dd/b/Shoe.tif", "dd/a/lamp.gif",
                          "dd/b/lamp.gif", "dd/Folder.tif/", "dd/c/", "dd/c/Folder.tif/", "dd/loose.tif"})
      Make(f);
    docfolder = Folder("Pics:doc");
    ddfolder = Folder("Pics:dd");
    record = NewHandle(0);
  }
  void TearDown() override {
    DisposeHandle(record);
    OzUnmountVolume(vol);
  }
  void Make(const std::string& rel) {
    if (rel.back() == '/')
      dir.MakeDir(rel.substr(0, rel.size() - 1));
    else
      dir.Write(rel, "GIF89a");
  }
  FSSpec Folder(const std::string& hfs) {
    FSSpec spec{};
    EXPECT_EQ(ozlib_makefsspec(0, 0, P(hfs), &spec), noErr) << hfs;
    return spec;
  }
  // The path found: the folder's path and the file's name, or "-" for none.
  std::string Find(const std::string& path, bool fuzzy, const FSSpec* doc) {
    if (!tbxd_picturepath2handle(record, P(path), doc, &ddfolder, fuzzy)) return "-";
    FSSpec spec;
    if (ozlib_pathh2fsspec(&spec, record) != noErr) return "?";
    Str255 full;
    if (ozlib_getpathfromfsspec(full, &spec) != noErr) return "??";
    return std::string(reinterpret_cast<const char*>(full + 1), full[0]);
  }

  oztest::ScratchFolder dir{"picpath"};
  SInt16 vol = 0;
  FSSpec docfolder{}, ddfolder{};
  Handle record = nullptr;
};

}  // namespace

TEST_F(PicturePath, FindsByPathInTheDocumentsFolderOrTheDescriptorsFolders) {
  const FSSpec never{};  // a document never saved
  struct Case {
    std::string path;
    bool fuzzy;
    const FSSpec* doc;
    std::string found;
  } cases[] = {
      {"shoe", true, &never, "Pics:dd:b:Shoe.tif"},      // the shortest name holding it, any case
      {"shoe", false, &never, "-"},
      {":shoe", true, &never, "-"},                      // a path with a colon is never fuzzy
      {"Shoe.tif", false, &never, "Pics:dd:b:Shoe.tif"},
      {"lamp.gif", false, &never, "Pics:dd:a:lamp.gif"}, // the first folder that holds it
      {":b:lamp.gif", false, &never, "-"},               // one level deep only
      {"loose.tif", false, &never, "-"},                 // not in the descriptor's folder itself
      {"Folder.tif", true, &never, "-"},                 // a folder is no picture
      {"Pics:dd:b:SHOE_big.tif", false, &never, "Pics:dd:b:SHOE_big.tif"},
      {"Pics:dd:b:nothing.tif", true, &never, "-"},
      {"::::::::x.tif", true, &never, "-"},              // above the volume
      {"Pics:::::dd:b:Shoe.tif", false, &never, "Pics:dd:b:Shoe.tif"},  // "::" stops at the volume's root
      {"::dd:b:Shoe.tif", false, &never, "-"},           // a relative path never climbs out
      {"..:b:Shoe.tif", false, &never, "-"},
      {"", true, &never, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.path, c.fuzzy, c.doc), c.found) << c.path;
  // The document's folder wins over the descriptor's.
  Make("doc/Shoe.tif");
  Make("doc/pics/");
  Make("doc/pics/shoe.gif");
  EXPECT_EQ(Find("Shoe.tif", true, &docfolder), "Pics:doc:Shoe.tif");
  EXPECT_EQ(Find(":pics:shoe.gif", false, &docfolder), "Pics:doc:pics:shoe.gif");
  EXPECT_EQ(Find("shoe", true, &docfolder), "Pics:dd:b:Shoe.tif");  // not in the document's folder by that name
}

// Names beyond ASCII or a spec's length: the link's Mac Roman name and the file's Unicode
// name are compared as characters, without regard to case (no other character stands in
// for one), and a long name is named by the path record the picture is imported from.
TEST_F(PicturePath, NamesBeyondASCIIAndLongNames) {
  Make("dd/d/");
  Make("dd/d/Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e.tif");
  Make("dd/d/\xC4\x8E" "x.tif");  // D with caron
  const std::string found = "Pics:dd:d:Cr\x8F" "me br\x9El\x8E" "e.tif";
  EXPECT_EQ(Find("cr\x8Fme", true, nullptr), found);
  EXPECT_EQ(Find("CR\xE9ME BR\xF3L\x83" "E", true, nullptr), found);  // capitals
  EXPECT_EQ(Find("\x8E" "x", true, nullptr), "-");                     // e-acute is no D-caron
  // A name longer than a spec's 63 bytes is found and named by the path record.
  const std::string longname = "A long product photograph name for the spring catalog, page 12.tif";
  Make("dd/d/" + longname);
  EXPECT_EQ(Find(longname, false, nullptr), "Pics:dd:d:" + longname);
  EXPECT_EQ(Find("spring catalog", true, nullptr), "Pics:dd:d:" + longname);
}
