/*
 * Plays the host's side of loading extension modules: it opens a library, finds its entry point
 * and passes it a record of functions through which the module registers setup and hook
 * procedures. Loading only collects these; OzXPStartXTensions later runs the hooks, then the
 * setups, and sends the language and menu callbacks if at least one setup returned 0.
 * OzXPStopXTensions sends the deactivate callback first, drops the procedures and then closes the
 * libraries that hold their code. One EntryState carries the registrations, the open modules and
 * the switches that make calls refuse.
 */
#include "xpress/XPEntry.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "mac/Folders.h"
#include "mac/MacErrors.h"
#include "mac/Resources.h"

namespace {

struct Module {
  // Null for a module that came in through OzXPActivate; stopping then leaves its resource file
  // open, since this code did not open it.
  void* handle;
  SInt16 resfnum;
  UInt32 versions[2];
  SInt16 xtinfo[2];
  bool active;
};

struct EntryState {
  Boolean compatible = true;
  Boolean versionrefused = false;
  SInt32 reported = 0;
  SInt32 priority = 0;
  std::set<XPHostGroupID> missing;
  std::vector<OzXPEntryRegistration> setups, hooks;
  std::vector<OzXPPaletteInGroup> palettes;
  std::vector<std::pair<xtpaletteuid, std::string>> puids;
  std::vector<std::pair<SInt32, SInt32>> tabs;
  std::vector<Module> modules;
  UInt32 nextpuid = 1;
};
EntryState& E() {
  // Built on the first call, so it is ready even if that call comes from another file's static
  // initializer.
  static EntryState e;
  return e;
}

Boolean Compatible(OSType, SInt32, SInt32 kind, UInt32 xdkversion, SInt32) {
  // Needs kind 5 and an xdkversion no higher than kXPXDKVersion; the unnamed arguments play no
  // part.
  return E().compatible && kind == 5 && xdkversion <= kXPXDKVersion;
}
OSErr RegisterSetup(xtcallbackproc proc, SInt32 value, SInt32 priority) {
  if (!proc) return paramErr;
  E().setups.push_back({proc, value, priority});
  return noErr;
}
OSErr RegisterHook(xtcallbackproc proc, SInt32 value, SInt32 priority) {
  if (!proc) return paramErr;
  E().hooks.push_back({proc, value, priority});
  return noErr;
}
OSErr SetPriority(SInt32 priority) {
  E().priority = priority;
  return noErr;
}

// Calls the entry point with the module's record; a refused module is forgotten.
SInt32 Activate(xtactivateproc entry, SInt16 resfnum, void* handle) {
  // Entered before the entry point runs, because the record passed to it points at the arrays of
  // this element.
  E().modules.push_back(Module{handle, resfnum, {kXPHostVersion, 0}, {resfnum, 0}, false});
  Module& m = E().modules.back();
  // The size already counts the new module, so the first one gets 1.
  m.xtinfo[1] = SInt16(E().modules.size());
  xtentryrec rec{m.versions, m.xtinfo, Compatible, RegisterSetup, RegisterHook, SetPriority};
  const SInt32 result = entry(&rec);
  if (result != 0) E().modules.pop_back();
  return result;
}

bool SameUid(const xtpaletteuid& a, const xtpaletteuid& b) {
  return a.words[0] == b.words[0] && a.words[1] == b.words[1];
}

}  // namespace

OSErr xtinitsetuprec(xtsetuprec* rec, SInt32 kind, SInt32 release, UInt32 version) {
  // One exact combination is accepted; with anything else the record stays as it was.
  if (!rec || kind != 5 || release != 295 || version != 0x40C70000) return paramErr;
  rec->xdkkind = kind;
  rec->xdkrelease = release;
  rec->xdkversion = version;
  return noErr;
}

OSErr xtgethostgroup(XPHostGroupID group) { return E().missing.count(group) ? OSErr(fnfErr) : OSErr(noErr); }

OSErr xtreportxtversion(SInt16, SInt32 version) {
  if (E().versionrefused) return paramErr;
  E().reported = version;
  return noErr;
}

OSErr xtgetxtbasecbcode(XPXTensionID xtension, SInt32* code) {
  XPFuncGroupID group = 0;
  if (!code) return paramErr;
  *code = 0;
  // An id without a function group leaves *code at 0. Otherwise the low 12 bits pick a block of 16
  // codes: id 0x1002 gives 20000 + 2 * 16 = 20032.
  if (OSErr err = xtgetxtfuncgrpid(xtension, &group)) return err;
  *code = 20000 + (xtension & 0xFFF) * 16;  // any stable code of its own
  return noErr;
}

OSErr xtPrefsOpen(SInt32 kind, SInt32 mode, ConstStr255Param name, SInt16* resfnum) {
  // The name is a Pascal string, its length in name[0], so a zero there means an empty name.
  if (!resfnum || !name || !name[0] || kind != 2 || mode != 3) return paramErr;
  *resfnum = -1;
  FSRef folder;
  if (OSErr err = FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &folder)) return err;
  std::string path = OzFSRefPOSIXPath(&folder);
  // A slash would lead to another folder and a zero byte would cut the path short in the C calls,
  // so either one spoils the name.
  for (int i = 1; i <= name[0]; ++i) {
    if (name[i] == '/' || name[i] == 0) return bdNamErr;
  }
  path += "/" + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  SInt16 ref = OzOpenResFileAtPath(path.c_str(), fsRdWrPerm);
  // The first open fails if the file does not exist yet; it is then created and opened once more.
  if (ref == -1) {
    if (OSErr err = OzCreateResFileAtPath(path.c_str())) return err;
    ref = OzOpenResFileAtPath(path.c_str(), fsRdWrPerm);
  }
  if (ref == -1) return ResError() ? ResError() : OSErr(ioErr);
  *resfnum = ref;
  return noErr;
}

OSErr xtregisterpaletteuid(OSType owner, ConstStr255Param groupname, SInt32, SInt32, SInt32, xtpaletteuid* uid) {
  if (!uid || !groupname) return paramErr;
  uid->words[0] = owner;
  // The running number keeps two registrations with the same owner and group name apart.
  uid->words[1] = E().nextpuid++;
  E().puids.push_back({*uid, std::string(reinterpret_cast<const char*>(groupname + 1), groupname[0])});
  return noErr;
}

OSErr xtaddpalettetogroup(SInt32 wacode, XPDialogRef* where, const xtpaletteuid* uid, SInt32 value) {
  if (!uid) return paramErr;
  E().palettes.push_back({*uid, wacode, value, where});
  return noErr;
}

OSErr xtremovepalettefromgroup(const xtpaletteuid* uid) {
  if (!uid) return paramErr;
  auto& p = E().palettes;
  // Takes out the first match only, so a palette added twice has to be removed twice.
  auto it = std::find_if(p.begin(), p.end(), [uid](const OzXPPaletteInGroup& g) { return SameUid(g.uid, *uid); });
  if (it == p.end()) return fnfErr;
  p.erase(it);
  return noErr;
}

OSErr xtaddtabtodialog(SInt32 filedialog, SInt32 wacode) {
  E().tabs.push_back({filedialog, wacode});
  return noErr;
}

OSErr OzXPLoadXTension(const std::string& path, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps a
  // module's symbols from serving libraries loaded later.
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) *error = ::dlerror();
    return fnfErr;
  }
  auto entry = reinterpret_cast<xtactivateproc>(::dlsym(h, kXPEntryPointName));
  if (!entry) {
    if (error) *error = path + " has no " + kXPEntryPointName;
    ::dlclose(h);
    return -1;
  }
  // The XTension's resources lie beside it: Name.xnt, Name.rsrc.
  std::string rsrc = path.substr(0, path.rfind('.')) + ".rsrc";
  // Opening a resource file can make it the current one, so the caller's current file is noted
  // here and put back below.
  const SInt16 current = CurResFile();
  // A resource file that does not open does not stop the load: the module is activated with
  // resfnum -1.
  const SInt16 resfnum = OzOpenResFileAtPath(rsrc.c_str(), fsRdPerm);
  if (current != -1) UseResFile(current);
  const SInt32 result = Activate(entry, resfnum, h);
  // Activate has already dropped the module's record, so its file and library must be closed here.
  if (result != 0) {
    if (error) *error = path + ": the XTension refused to load (" + std::to_string(result) + ")";
    if (resfnum != -1) CloseResFile(resfnum);
    ::dlclose(h);
    return -1;
  }
  return noErr;
}

SInt32 OzXPActivate(xtactivateproc entry, SInt16 resfnum) { return entry ? Activate(entry, resfnum, nullptr) : -1; }

SInt32 OzXPLoadXTensionFolder(const std::string& folder, std::string* error) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      // The size test leaves out a file named just ".xnt".
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".xnt") == 0) names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting makes the load order, and so the order of registration,
  // repeatable.
  std::sort(names.begin(), names.end());
  SInt32 loaded = 0;
  // A module that fails does not stop the rest, and error ends up with the message of the last
  // failure.
  for (const std::string& n : names)
    if (OzXPLoadXTension(folder + "/" + n, error) == noErr) ++loaded;
  return loaded;
}

SInt32 OzXPStartXTensions(std::vector<SInt32>* failed) {
  xthookrec hooks{xtreservecallbackcodes};
  // Runs over a copy, since a procedure that registers another would grow the vector under the
  // loop. The setups are copied after this loop, so one registered by a hook still runs.
  for (const auto& r : std::vector<OzXPEntryRegistration>(E().hooks)) r.proc(&hooks);
  SInt32 started = 0;
  for (const auto& r : std::vector<OzXPEntryRegistration>(E().setups)) {
    xtsetuprec rec{};
    rec.xtindex = 1;
    const SInt32 result = r.proc(&rec);
    if (result == 0) ++started;
    else if (failed) failed->push_back(result);
  }
  // Registrations do not tell which module made them, so the mark is shared: results 0, 5, 0 give
  // started = 2 and mark all modules active.
  for (Module& m : E().modules) m.active = started > 0;
  if (started > 0) {
    xtlanguagerec language{0};
    xtcallcallbacks(kXPCBSetLanguage, &language);
    xtcallcallbacks(kXPCBAddMenuItems, nullptr);
  }
  return started;
}

void OzXPStopXTensions() {
  bool active = std::any_of(E().modules.begin(), E().modules.end(), [](const Module& m) { return m.active; });
  // Must come before the reset below, while the procedures are still registered and their
  // libraries open.
  if (active) xtcallcallbacks(kXPCBDeactivate, nullptr);
  // The modules' procedures go with them.
  OzXPResetCallbacks();
  E().setups.clear();
  E().hooks.clear();
  E().palettes.clear();
  for (Module& m : E().modules) {
    if (m.handle && m.resfnum != -1) CloseResFile(m.resfnum);
    if (m.handle) ::dlclose(m.handle);
  }
  E().modules.clear();
}

SInt32 OzXPSendCallback(SInt32 code, void* record) { return xtcallcallbacks(code, record); }

void OzXPSetCompatible(Boolean compatible) { E().compatible = compatible; }
void OzXPSetHostGroupMissing(XPHostGroupID group, Boolean missing) {
  if (missing)
    E().missing.insert(group);
  else
    E().missing.erase(group);
}
void OzXPSetVersionReportRefused(Boolean refused) { E().versionrefused = refused; }
SInt32 OzXPReportedVersion() { return E().reported; }
SInt32 OzXPXTensionPriority() { return E().priority; }
const std::vector<OzXPEntryRegistration>& OzXPSetupCallbacks() { return E().setups; }
const std::vector<OzXPEntryRegistration>& OzXPHookCallbacks() { return E().hooks; }
const std::vector<OzXPPaletteInGroup>& OzXPPalettesInGroups() { return E().palettes; }
std::string OzXPPaletteGroupName(const xtpaletteuid* uid) {
  for (const auto& [u, name] : E().puids)
    if (uid && SameUid(u, *uid)) return name;
  return std::string();
}
std::vector<std::pair<SInt32, SInt32>> OzXPTabsAdded() { return E().tabs; }

void OzXPResetEntry() {
  // The modules outlive the reset: their libraries are still open, and OzXPStopXTensions needs
  // these records to close them. The other fields return to their defaults.
  std::vector<Module> modules = std::move(E().modules);
  E() = EntryState{};
  E().modules = std::move(modules);
}
