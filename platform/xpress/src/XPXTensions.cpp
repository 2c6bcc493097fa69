#include "xpress/XPXTensions.h"

#include <cstring>
#include <map>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

struct XTension {
  XPFuncGroupID group;
  OzXPXTensionState state;
  std::vector<XPFuncPtr> ops;
};

SInt32 gIndexCalls = 0, gIndexUnits = 0;

// The Index XTension's add-entry operation: (entry record) -> units inserted.
SInt32 IndexAddEntry(void*) {
  ++gIndexCalls;
  return gIndexUnits;
}

std::map<XPXTensionID, XTension>& Registry() {
  static std::map<XPXTensionID, XTension> registry;
  return registry;
}

XPFuncGroupID GroupOf(XPXTensionID id) { return id ^ 0x47520000; }  // any stable, distinct number

void RegisterIndex(OzXPXTensionState state) {
  OzXPSetXTension(kXPIndexXTensionID, state, {reinterpret_cast<XPFuncPtr>(&IndexAddEntry)});
}

// The Layers XTension comes with the host: XTensions bind its group at set-up.
void RegisterLayers() { OzXPSetXTension(0x00594C51, OzXPXTensionState::present); }

struct Init {
  Init() {
    RegisterIndex(OzXPXTensionState::present);
    RegisterLayers();
  }
} gInit;

}  // namespace

OSErr xtgetxtfuncgrpid(XPXTensionID xtension, XPFuncGroupID* group) {
  if (!group) return paramErr;
  auto it = Registry().find(xtension);
  if (it == Registry().end()) return fnfErr;
  *group = it->second.group;
  return noErr;
}

OSErr xtfillfuncgroup(XPFuncGroupID group, Handle handle) {
  if (!handle) return paramErr;
  for (const auto& [id, xt] : Registry()) {
    if (xt.group != group) continue;
    if (xt.state == OzXPXTensionState::refusesToFill) return -1;
    Size bytes = Size(xt.ops.size() * sizeof(XPFuncPtr));
    SetHandleSize(handle, bytes);
    if (MemError() != noErr) return memFullErr;
    if (bytes) std::memcpy(*handle, xt.ops.data(), size_t(bytes));
    return noErr;
  }
  return paramErr;
}

void OzXPSetXTension(XPXTensionID xtension, OzXPXTensionState state, const std::vector<XPFuncPtr>& ops) {
  if (state == OzXPXTensionState::absent) {
    Registry().erase(xtension);
    return;
  }
  Registry()[xtension] = XTension{GroupOf(xtension), state, ops};
}

void OzXPSetIndexXTension(OzXPXTensionState state) { RegisterIndex(state); }
SInt32 OzXPIndexEntriesAdded() { return gIndexCalls; }
void OzXPSetIndexUnitsInserted(SInt32 units) { gIndexUnits = units; }

void OzXPResetXTensions() {
  Registry().clear();
  RegisterIndex(OzXPXTensionState::present);
  RegisterLayers();
  gIndexCalls = gIndexUnits = 0;
}
