// A plug-in that looks at the operating system from inside its module: the host program
// posts an event, sets a folder, a Gestalt answer, an armed memory failure and a volume,
// and asks this module (through its IIntData) which of them it sees. It carries its own
// build of the host layers, as every plug-in does.
#include "indesign/IGenericData.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "mac/Events.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "mac/Gestalt.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {

constexpr PluginID kProbePlugInID{0x1F4F0};
constexpr ClassID kProbeBoss{0x1F4F0};
constexpr ImplementationID kProbeImpl{0x1F4F0};

// Bits of the answer, as the layering test reads them.
enum : int32 {
  kSeesEvent = 1,
  kSeesFolder = 2,
  kSeesGestalt = 4,
  kSeesMemoryFailure = 8,
  kSeesVolume = 16,
};

class Probe : public CPMUnknown<IIntData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(int32) override {}
  int32 Get() const override {
    int32 seen = 0;
    Ptr p = NewPtr(16);  // first: the host armed the very next allocation to fail
    if (!p && MemError() == memFullErr) seen |= kSeesMemoryFailure;
    if (p) DisposePtr(p);
    EventRecord e;
    if (EventAvail(everyEvent, &e) && e.what == keyDown) seen |= kSeesEvent;
    FSRef folder;
    if (FSFindFolder(kUserDomain, kTemporaryFolderType, false, &folder) == noErr) {
      std::string path = OzFSRefPOSIXPath(&folder);
      if (path.size() >= 12 && path.compare(path.size() - 12, 12, "/ProbeFolder") == 0) seen |= kSeesFolder;
    }
    SInt32 answer = 0;
    if (Gestalt(OzFourCC("ozpr"), &answer) == noErr && answer == 4242) seen |= kSeesGestalt;
    FSRef root;
    if (OzFile::FSRefFromVolumeName(root, tstring(reinterpret_cast<const UniChar*>(u"Probe"))) == noErr)
      seen |= kSeesVolume;
    return seen;
  }
};

class ProbePlugIn : public PlugIn {
 public:
  ProbePlugIn() : PlugIn(kProbePlugInID) {}
  void Register() override {
    K2ObjectModel::RegisterImpl<Probe>(kProbeImpl, GetPluginID());
    K2ObjectModel::RegisterClass(kProbeBoss, kInvalidClass, {{IIntData::kDefaultIID, kProbeImpl}}, GetPluginID());
  }
};

ProbePlugIn gPlugIn;

}  // namespace

OZ_PLUGIN_ENTRY(&gPlugIn)
