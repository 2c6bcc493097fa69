// The build's layers as a plug-in sees them: one operating system per process (the Mac OS
// substitute is one shared library, so what the host sets is what a module finds), and
// hidden symbols (a module exports its entry point and nothing else).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "indesign/IGenericData.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "mac/Events.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "mac/Gestalt.h"
#include "mac/MacMemory.h"
#include "oztest/ScratchFolder.h"

namespace {

constexpr ClassID kProbeBoss{0x1F4F0};

// The dynamic symbols a binary defines (name -> nm's type letter).
std::map<std::string, char> DefinedDynamicSymbols(const std::string& path) {
  std::map<std::string, char> symbols;
  std::string cmd = "nm -D --defined-only '" + path + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, p.get())) {
    std::istringstream in(line);
    std::string addr, type, name;
    if (in >> addr >> type >> name) symbols[name] = type[0];
  }
  return symbols;
}

// What the linker itself puts into every shared object's table.
bool IsLinkerSymbol(const std::string& s) {
  return s == "_init" || s == "_fini" || s == "_edata" || s == "_end" || s == "__bss_start";
}

}  // namespace

TEST(Layering, APlugInSeesTheHostsOperatingSystem) {
  std::string error;
  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_PROBE_PLUGIN, &error)) << error;
  InterfacePtr<IIntData> probe(CreateObject2<IIntData>(kProbeBoss));
  ASSERT_TRUE(probe);
  // Nothing set yet: the module sees nothing.
  EXPECT_EQ(probe->Get(), 0);

  oztest::ScratchFolder scratch("layering");
  ASSERT_TRUE(scratch.ok());
  scratch.MakeDir("ProbeFolder");
  scratch.MakeDir("volume");
  FSVolumeRefNum vol = 0;
  ASSERT_EQ(OzMountVolume("Probe", (scratch / "volume").c_str(), &vol), noErr);
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, (scratch / "ProbeFolder").c_str());
  OzGestaltSet(OzFourCC("ozpr"), 4242);
  OzPostEvent(keyDown);
  OzMemFailAfter(0);
  int32 seen = probe->Get();
  OzMemResetFailure();

  EXPECT_TRUE(seen & 1) << "the posted event";
  EXPECT_TRUE(seen & 2) << "the folder path";
  EXPECT_TRUE(seen & 4) << "the Gestalt answer";
  EXPECT_TRUE(seen & 8) << "the armed memory failure";
  EXPECT_TRUE(seen & 16) << "the mounted volume";

  FlushEvents(everyEvent, 0);
  OzGestaltReset();
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
  OzUnmountVolume(vol);
}

TEST(Layering, APlugInModuleExportsItsEntryPointOnly) {
  std::set<std::string> exported;
  for (const auto& [name, type] : DefinedDynamicSymbols(OZ_PROBE_PLUGIN))
    if (!IsLinkerSymbol(name)) exported.insert(name);
  EXPECT_EQ(exported, std::set<std::string>{"OzPlugInMain"});
}

TEST(Layering, TheHostProgramExportsNoFunctionsModulesBindTo) {
  // Functions in the host program's table (inline copies as weak ones) would bind before a
  // module's own copies. What remains there is data the linker copies in (streams of the
  // C++ library, type information of the host substitute's interfaces).
  std::set<std::string> functions;
  for (const auto& [name, type] : DefinedDynamicSymbols(OZ_IDHOST))
    if ((type == 'T' || type == 'W' || type == 'i') && !IsLinkerSymbol(name)) functions.insert(name);
  EXPECT_TRUE(functions.empty()) << functions.size() << " functions, the first " << *functions.begin();
}
