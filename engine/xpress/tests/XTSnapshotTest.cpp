// Snapshots in the XTension's forms: opened by FSSpec and di_settings, values
// as UTF-16 handles with repeats as 29, and indexes that carry the settings' check value;
// the XTension and a build without check values each open the other's index.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SnapshotTestSupport.h"
#include "engine/tbxio_xt.h"
#include "mac/MacMemory.h"

namespace {

using snaptest::kThree;
using snaptest::ReadFile;

// tbxsnap's settings: tab, ";" repeats, CR records, no quoting, control characters dropped.
di_settings ToolSettings() {
  di_settings s;
  tbxio_setdefaultdis(&s);
  s.repeatsep = ';';
  s.quote = -1;
  s.crrepl = s.vtrepl = s.lfrepl = 0;
  return s;
}

class XTSnapshot : public snaptest::Snapshot {
 protected:
  void SetUp() override {
    Snapshot::SetUp();
    tbxio_setdefaultdis(&settings);
    value = NewHandle(0);
  }
  void TearDown() override {
    DisposeHandle(value);
    Snapshot::TearDown();
  }
  FSSpec Spec(const std::string& name = "data.tsv") {
    FSRef ref;
    FSSpec spec{};
    EXPECT_EQ(OzFSRefFromPOSIXPath(Path(name).c_str(), &ref), noErr);
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
    return spec;
  }
  SInt16 OpenXT(bool writable = false) {
    Close();
    const FSSpec spec = Spec();
    return tbxio_createstatesnap(&state, &spec, nullptr, writable, writable, &settings, 0, tuple(), log.log());
  }
  // The value as UTF-16 text, or "#<result>".
  std::u16string GetXT(const std::string& key, const std::string& field, int32_t sub = -1) {
    SInt32 start = -1, length = -1;
    int32_t error = 0;
    Str255 text;
    SInt16 r = tbxio_getfieldwithkey(value, &start, &length, &error, text, oztest::PStr(key),
                                     oztest::PStr(field), sub, state, tuple());
    if (r) return u"#" + std::u16string(1, char16_t('0' + r));
    const auto* units = reinterpret_cast<const char16_t*>(*value) + start;
    return std::u16string(units, size_t(length));
  }
  SInt16 SetXT(const std::string& key, const std::string& field, const std::u16string& text, int32_t sub) {
    int32_t error = 0;
    Str255 errtext;
    return tbxio_setfieldwithkey(nullptr, &error, errtext, reinterpret_cast<const UniChar*>(text.data()),
                                 SInt32(text.size()), oztest::PStr(key), oztest::PStr(field), sub, nullptr,
                                 state, tuple(), 0);
  }
  // The check value the index beside the snapshot carries, -1 none.
  int CheckValue() {
    const std::string index = ReadFile(Path("data.tsv.x"));
    const OSType marker = OzFourCC("OzCV");
    const size_t at = index.find(std::string(reinterpret_cast<const char*>(&marker), sizeof marker));
    if (at == std::string::npos || at + 6 > index.size()) return -1;
    int16_t v = 0;
    std::memcpy(&v, index.data() + at + 4, sizeof v);
    return v;
  }
  // Runs tbxsnap (the engine built without check values) over the snapshot; its output.
  std::string Tool(const std::vector<std::string>& args, int* status) {
    dir.Write("data.dd", "\t*Code\tName\tPrice\r");
    const std::string outPath = Path("tool.out");
    std::vector<std::string> all = {TBX_TBXSNAP, Path("data.dd"), Path()};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      ::setenv("TMPDIR", dir.path().c_str(), 1);  // its session log's folder goes with the test's
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string out = ReadFile(outPath);
    std::remove(outPath.c_str());
    std::remove(Path("data.dd").c_str());
    return out;
  }

  di_settings settings;
  Handle value = nullptr;
};

TEST_F(XTSnapshot, ValuesComeAsUnitsWithRepeatsAs29) {
  Descriptor("\t*Code\tName[M\"\"]\tPrice\tTags\r");  // Name splits at the repeat separator
  Write("A1\ta\x1D" "b\t10\t\rB2\tBolt\t2\tt\r");
  ASSERT_EQ(OpenXT(true), 1);
  EXPECT_EQ(GetXT("A1", "Name"), u"a\x1D" u"b");
  EXPECT_EQ(GetXT("A1", "Name", 2), u"b");
  EXPECT_EQ(GetXT("B2", "Name"), u"Bolt");
  EXPECT_EQ(GetXT("A1", "Tags"), u"") << "the handle keeps its size, only the length tells";
  EXPECT_EQ(GetXT("Z9", "Name"), u"#6");
  // Written back: the repeat stays the character 29 in the text.
  EXPECT_EQ(SetXT("B2", "Tags", u"x\x1Dy", 0), 0);
  EXPECT_EQ(SetXT("A1", "Name", u"c", 2), 0);
  EXPECT_EQ(GetXT("B2", "Tags"), u"x\x1Dy");
  Close();
  const std::string text = ReadFile(Path());
  EXPECT_EQ(text.find("\xE2\x80\x8B"), std::string::npos) << "no engine repeat mark in the text";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\x1D'), 2) << text;
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("A1", "Name"), u"a\x1D" u"c");
  EXPECT_EQ(GetXT("B2", "Tags"), u"x\x1Dy");
  EXPECT_EQ(GetXT("B2", "Price"), u"2");
  Close();
  // No handle, a negative length: refused, nothing read or written.
  ASSERT_EQ(OpenXT(true), 1);
  SInt32 start = 0, length = 0;
  int32_t error = 0;
  Str255 errtext;
  EXPECT_EQ(tbxio_getfieldwithkey(nullptr, &start, &length, &error, errtext, oztest::PStr("A1"), oztest::PStr("Name"),
                                  0, state, tuple()),
            kTbxioGetIndexError);
  EXPECT_EQ(tbxio_setfieldwithkey(nullptr, &error, errtext, reinterpret_cast<const UniChar*>(u"x"), -1,
                                  oztest::PStr("A1"), oztest::PStr("Name"), 0, nullptr, state, tuple(), 0),
            kTbxioSetNoMemory);
}

TEST_F(XTSnapshot, TheIndexCarriesTheSettingsCheckValue) {
  Write("A1,Bolt,3\rB2,Nut,4\r");
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("A1", "Name"), u"#6") << "one field a record: the key is the whole line";
  Close();
  EXPECT_EQ(CheckValue(), 0xD8);
  const std::string built = ReadFile(Path("data.tsv.x"));
  ASSERT_EQ(OpenXT(), 1);  // the same settings: reused as it is
  Close();
  EXPECT_EQ(ReadFile(Path("data.tsv.x")), built);
  // Other settings: built anew, split at commas.
  settings.fielddelim = 44;
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("A1", "Name"), u"Bolt");
  EXPECT_EQ(GetXT("B2", "Price"), u"4");
  Close();
  EXPECT_EQ(CheckValue(), di_getchecksum(&settings));
  EXPECT_NE(CheckValue(), 0xD8);
}

TEST_F(XTSnapshot, EachBuildOpensTheOthersIndex) {
  Write(kThree);
  settings = ToolSettings();
  const int check = di_getchecksum(&settings);
  // An index made without a check value is rebuilt by the XTension, and then carries one.
  int status = -1;
  std::string out = Tool({"B2"}, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Bolt"), std::string::npos) << out;
  ASSERT_EQ(CheckValue(), -1);
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("C3", "Name"), u"Crank");
  Close();
  EXPECT_EQ(CheckValue(), check);
  // The other build reuses the XTension's index without touching its check value, and the
  // XTension reuses it after that.
  std::string built = ReadFile(Path("data.tsv.x"));
  out = Tool({"A1", "C3"}, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Anvil"), std::string::npos) << out;
  EXPECT_NE(out.find("Crank"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(Path("data.tsv.x")), built);
  out = Tool({"--check"}, &status);
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("A1", "Name"), u"Anvil");
  Close();
  EXPECT_EQ(ReadFile(Path("data.tsv.x")), built);
  // A writable index of the XTension's takes the other build's write-back and keeps its
  // check value, so the XTension still reuses it.
  ASSERT_EQ(OpenXT(true), 1);
  Close();
  out = Tool({"--set", "B2", "Name", "Bracket"}, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(ReadFile(Path()), "A1\tAnvil\t10\rB2\tBracket\t2\rC3\tCrank\t7\r");
  EXPECT_EQ(CheckValue(), check);
  built = ReadFile(Path("data.tsv.x"));
  ASSERT_EQ(OpenXT(), 1);
  EXPECT_EQ(GetXT("B2", "Name"), u"Bracket");
  Close();
  EXPECT_EQ(ReadFile(Path("data.tsv.x")), built);
}

// The tool says what it stored when the text cannot hold a value as it was given.
TEST_F(XTSnapshot, TheToolSaysWhenAValueIsStoredOtherwiseThanGiven) {
  Write(kThree);
  int status = -1;
  std::string out = Tool({"--set", "B2", "Name", "Bolt\tM8"}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("stored as \"Bolt M8\": the snapshot's text cannot hold the value as it was given"),
            std::string::npos) << out;
  out = Tool({"--set", "B2", "Name", "Bolt M8"}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("stored as"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(Path()), "A1\tAnvil\t10\rB2\tBolt M8\t2\rC3\tCrank\t7\r");
}

}  // namespace
