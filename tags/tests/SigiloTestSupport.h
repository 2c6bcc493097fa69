// A recording scanner agent, scratch application and Preferences folders, and helpers that run
// the reader over bytes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "indesign/FileUtils.h"
#include "indesign/K2Registry.h"
#include "mac/Folders.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oztest/Document.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"
#include "tags/SigiloScanner.h"
#include "tags/SigilumPlugIn.h"

namespace sigilotest {

// A session with one new document of one letter-size page, named mDoc here.
class DocumentTest : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("Document");
    mDoc = fDoc;
  }
  OzDocument* mDoc = nullptr;
};

// A session with the plug-in registered, its resources open and its globals made; they go
// after the test's own TearDown has released what it holds.
class SigiloSession : public oztest::PlugInSessionTest {
 protected:
  SigiloSession() : PlugInSessionTest(sigilo::RegisterAll, kSigiloPluginID) {}
  void SetUp() override {
    PlugInSessionTest::SetUp();
    fRes = OzOpenResFileAtPath(OZ_SIGILO_RSRC, fsRdPerm);
    ASSERT_GE(fRes, 0);
    ASSERT_TRUE(sigilo_init());
  }
  void TearDown() override {
    sigilo_exit();
    if (fRes >= 0) CloseResFile(fRes);
    PlugInSessionTest::TearDown();
  }
  SInt16 fRes = -1;
};

// The file at a POSIX path whose folder exists, as the host names it.
inline IDFile FileOf(const std::string& path) {
  IDFile file;
  EXPECT_TRUE(IDFile::FromPOSIXPath(path, &file)) << path;
  return file;
}

// A picture of examples/images.
inline OzFile ExampleImage(const char* name) {
  std::string path = std::string(OZ_EXAMPLES_DIR) + "/images/" + name;
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return OzFile(ref);
}

// One call the agent saw.
struct Call {
  std::string what;     // "init", "text", "para", "error", "done", "find"
  std::u16string text;  // PutText's units
  int32_t code = 0;     // OnScannerError's code
  std::string token;    // and token
  int32_t param = 0;    // and parameter
  bool noBreak = false;
  int32_t pagePos = -1;  // page-number position of the text, -1 none
  int32_t gotoNext = -1;
};

class RecordingAgent : public CTagScannerAgent {
 public:
  static Call Make(const char* what) {
    Call c;
    c.what = what;
    return c;
  }
  std::vector<Call> calls;
  int32_t errorAnswer = 0;   // what OnScannerError answers
  int32_t textAnswer = 0;    // what PutText answers
  int32_t findAnswer = -43;  // FindFile
  OzFile found;              // the file FindFile gives when it answers 0
  OzTextAttributeMgr* attrs = nullptr;

  int32_t OnInit(OzTextAttributeMgr& a) override {
    attrs = &a;
    calls.push_back(Make("init"));
    return 0;
  }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override {
    calls.push_back(Make("para"));
    return 0;
  }
  int32_t OnScannerError(int32_t code, const unsigned char* token, int32_t param) override {
    Call c = Make("error");
    c.code = code;
    c.token.assign(reinterpret_cast<const char*>(token + 1), token[0]);
    c.param = param;
    calls.push_back(c);
    return errorAnswer;
  }
  void OnCompleted(OzTextAttributeMgr&) override { calls.push_back(Make("done")); }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    Call c = Make("text");
    c.text.assign(reinterpret_cast<const char16_t*>(units), count);
    if (attrs) {
      c.noBreak = attrs->CHalf().GetNoBreak(nullptr);
      OzPagePositionType p;
      if (attrs->CHalf().GetPageNumberPosition(&p)) c.pagePos = p;
      OzBreakModeType g;
      if (attrs->CHalf().GetGotoNextX(&g)) c.gotoNext = g;
    }
    calls.push_back(c);
    return textAnswer;
  }
  int32_t FindFile(OzFile* file, const tstring&) override {
    calls.push_back(Make("find"));
    if (findAnswer == 0) file->set(found);
    return findAnswer;
  }

  // All text delivered, joined.
  std::u16string Text() const {
    std::u16string s;
    for (const Call& c : calls)
      if (c.what == "text") s += c.text;
    return s;
  }
  std::vector<Call> Of(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
  std::vector<int32_t> Errors() const {
    std::vector<int32_t> out;
    for (const Call& c : calls)
      if (c.what == "error") out.push_back(c.code);
    return out;
  }
};

// Bytes read through a text stream (text mode unless said otherwise).
struct Input {
  Input(const std::string& bytes, OzTextEncoding enc = kOzTextEncodingMacRoman,
        OzStreamIOMode mode = kOzStreamText)
      : data(bytes), agent(data.data(), int32_t(data.size()), 0, enc), stream(&agent, enc, mode) {}
  std::string data;
  OzMemoryStreamAgent agent;
  OzTextStream stream;
};

// Application and Preferences folders (user, local, network) inside a scratch folder, for as
// long as the object lives.
class Folders {
 public:
  Folders()
      : scratch("sigilo"), app(Make("App")), user(Make("User")), local(Make("Local")),
        network(Make("Network")) {
    OzSetAppInstallationFolder(app.c_str());
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, user.c_str());
    OzSetFolderPath(kLocalDomain, kPreferencesFolderType, local.c_str());
    OzSetFolderPath(kNetworkDomain, kPreferencesFolderType, network.c_str());
  }
  ~Folders() {
    OzSetAppInstallationFolder(nullptr);
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, nullptr);
    OzSetFolderPath(kLocalDomain, kPreferencesFolderType, nullptr);
    OzSetFolderPath(kNetworkDomain, kPreferencesFolderType, nullptr);
  }
  std::string Make(const std::string& rel) {
    scratch.MakeDir(rel);
    return scratch / rel;
  }
  oztest::ScratchFolder scratch;
  std::string app, user, local, network;
};

inline std::u16string U(const std::string& utf8) { return OzUTF8ToUTF16(utf8); }

// A catalog link record: data set, flags, key, key type, field, price style, placement.
inline tbx_keyfield MakeLink(const char16_t* set, uint8_t flags, const char* key, int16_t keytype, const char* field,
                             const char* price, int16_t placement = 0) {
  tbx_keyfield l;
  std::memset(&l, 0, sizeof l);
  std::memcpy(l.setname, set, std::char_traits<char16_t>::length(set) * 2);
  l.flags = flags;
  l.key[0] = UInt8(std::strlen(key));
  std::memcpy(l.key + 1, key, l.key[0]);
  l.field[0] = UInt8(std::strlen(field));
  std::memcpy(l.field + 1, field, l.field[0]);
  l.pricestyle[0] = UInt8(std::strlen(price));
  std::memcpy(l.pricestyle + 1, price, l.pricestyle[0]);
  l.keytype = keytype;
  l.placement = placement;
  return l;
}

}  // namespace sigilotest
