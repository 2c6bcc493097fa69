// A host for the XTension's start: a scratch folder holding the Preferences folder (with
// "Tabulux.prf" once made) and the host's application folder, the XTension's texts and the
// engine's open, the host's records back at their start.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/tbx.h"
#include "mac/AppleEvents.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oztest/ScratchFolder.h"
#include "xpress/XPApplication.h"
#include "xpress/XPDialogs.h"
#include "xpress/XPEntry.h"
#include "xpress/XPErrors.h"
#include "xpress/XPUndo.h"
#include "xtension/ozlib.h"
#include "xtension/tbxsettings.h"

namespace xtstart {

class StartTest : public testing::Test {
 protected:
  void SetUp() override {
    mTexts = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
    mOwn = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
    ASSERT_NE(mOwn, -1);
    myxtresfnum = mOwn;
    dir.MakeDir("Prefs");
    dir.MakeDir("App");
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, (dir / "Prefs").c_str());
    OzXPSetApplicationFolder((dir / "App").c_str());
    OzXPResetErrors();
    OzXPResetUndo();
    OzXPResetEntry();
    OzXPResetCallbacks();
    ozlib_initenviron();
  }
  void TearDown() override {
    if (tbx_settingsh) tbx_exit();
    xpf_exit();
    OzAESetInstallError(noErr);
    OzMemResetFailure();
    OzXPSetApplicationFolder(nullptr);
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, nullptr);
    OzXPResetEntry();
    OzXPResetCallbacks();
    myxtresfnum = -1;
    CloseResFile(mOwn);
    if (mTexts != -1) CloseResFile(mTexts);
  }

  std::string PrefsPath() const { return dir / "Prefs/Tabulux.prf"; }
  // The settings resource as the preferences file holds it; empty when it has none.
  std::string StoredSettings(ResType type = kTbxSettingsType) const {
    std::vector<OzResourceEntry> entries;
    if (!OzDecodeResourceFile(dir.Read("Prefs/Tabulux.prf"), &entries)) return std::string();
    for (const auto& e : entries)
      if (e.type == type && e.id == kTbxSettingsID) return e.data;
    return std::string();
  }
  // A preferences file holding one settings resource.
  void WritePrefs(const std::string& data, ResType type = kTbxSettingsType) const {
    OzResourceEntry e;
    e.type = type;
    e.id = kTbxSettingsID;
    e.name = "Tabulux Settings";
    e.data = data;
    dir.Write("Prefs/Tabulux.prf", OzEncodeResourceFile({e}));
  }
  static std::string Defaults() {
    tbx_settingsrec rec;
    tbx_setdefaultsettings(&rec);
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  // Opens the preferences file and starts, as set-up does.
  SInt16 Start() {
    if (!xpf_init()) return 0;
    return tbx_init();
  }
  std::string Current() const {
    return tbx_settingsh ? std::string(*tbx_settingsh, size_t(GetHandleSize(tbx_settingsh))) : std::string();
  }

  oztest::ScratchFolder dir{"xtstart"};
  SInt16 mTexts = -1, mOwn = -1;
};

template <typename T>
T At(const std::string& bytes, size_t offset) {
  T v{};
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}
template <typename T>
void Put(std::string* bytes, size_t offset, T v) {
  std::memcpy(bytes->data() + offset, &v, sizeof v);
}

}  // namespace xtstart
