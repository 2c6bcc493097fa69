// The text-thread plug-in's persistent data comes from document files and may be damaged.
// The first byte picks the stream (0 the thread list, 1 the auto-flow preferences, 2 a
// thread's name, 3 a frame list's orphaned flag, 4 its thread), the rest is the stream.
// Reading any bytes must stay within them and never ask for more room than they hold; what
// was read writes back to a stream that reads the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "StrandexInternal.h"
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/K2Registry.h"
#include "threads/StrandexID.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (strandex::RegisterAll(kStrandexPluginID), true);
  (void)registered;
  if (size == 0) return 0;
  struct Stream {
    ClassID cls;
    ImplementationID impl;
  } const streams[] = {{kDocWorkspaceBoss, kStrandexPersistTextThreadListImpl},
                       {kDocWorkspaceBoss, kStrandexPersistAutoFlowPrefsDataImpl},
                       {kStrandexTextThreadBoss, kStrandexPersistTextThreadDataImpl},
                       {kFrameListBoss, kStrandexPersistBoolDataImpl},
                       {kFrameListBoss, kStrandexPersistUIDRefDataImpl}};
  const Stream& s = streams[data[0] % 5];
  IDataBase db;
  UID uid = db.NewUID(s.cls);
  auto state = db.CaptureState(uid);
  state.data[s.impl] = std::vector<uint8_t>(data + 1, data + size);
  db.RestoreState(uid, state);
  auto written = db.CaptureState(uid);
  db.RestoreState(uid, written);
  if (db.CaptureState(uid).data[s.impl] != written.data[s.impl]) std::abort();
  return 0;
}
