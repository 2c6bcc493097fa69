// The idle loop with its tasks, and error strings from the plug-ins' tables.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IIdleTask.h"
#include "indesign/PlugIn.h"
#include "mac/OSUtils.h"
#include "mac/Resources.h"

namespace {

struct Installed {
  InterfacePtr<IIdleTask> task;
  // Measured on the Idle clock nowMs, which moves only by what OzRunIdle is told has elapsed, not
  // by real time.
  uint64_t due;
};
struct Idle {
  std::vector<Installed> tasks;
  uint64_t nowMs = 0;
};
Idle& I() {
  // Allocated once and not freed, so that no task is released by static destruction at exit.
  static Idle* i = new Idle;
  return *i;
}

}  // namespace

void CIdleTask::InstallTask(uint32 firstCallMs) {
  auto& t = I().tasks;
  IIdleTask* me = this;
  // A task has at most one entry: installing it again only moves its due time.
  for (auto& e : t)
    if (e.task.get() == me) {
      e.due = I().nowMs + firstCallMs;
      return;
    }
  t.push_back(Installed{InterfacePtr<IIdleTask>(me, IIdleTask::kDefaultIID), I().nowMs + firstCallMs});
}

void CIdleTask::UninstallTask() {
  IIdleTask* me = this;
  auto& t = I().tasks;
  auto it = std::find_if(t.begin(), t.end(), [&](const Installed& e) { return e.task.get() == me; });
  if (it == t.end()) return;
  InterfacePtr<IIdleTask> keep = it->task;  // the task may be releasing its last holder
  t.erase(it);
}

int32 OzRunIdle(uint32 elapsedMs, uint32 flags) {
  auto& idle = I();
  idle.nowMs += elapsedMs;
  OzComposeDocuments();  // composition first: what it announces may schedule commands
  // There are 60 ticks to a second, so 50 ms gives 50 * 60 / 1000 = 3. The product is taken in 64
  // bits so that a long span cannot overflow it.
  OzTicksAdvance(UInt32(uint64_t(elapsedMs) * 60 / 1000));
  int32 ran = 0;
  auto due = idle.tasks;  // tasks may install and uninstall while running
  for (auto& e : due) {
    auto it = std::find_if(idle.tasks.begin(), idle.tasks.end(),
                           [&](const Installed& x) { return x.task.get() == e.task.get(); });
    // The live list decides, not the copy: a task that an earlier one uninstalled is skipped, and
    // a due time moved meanwhile is respected.
    if (it == idle.tasks.end() || it->due > idle.nowMs) continue;
    int32 next = e.task->RunTask(flags, nullptr);
    ran++;
    // RunTask may have changed the vector, which invalidates the iterator, so the entry is looked
    // up again; a task that uninstalled itself is no longer there.
    it = std::find_if(idle.tasks.begin(), idle.tasks.end(),
                      [&](const Installed& x) { return x.task.get() == e.task.get(); });
    // A return of 200 at clock 1000 makes the task due at 1200. Zero or less makes it due at the
    // very next idle call, not again in this one.
    if (it != idle.tasks.end()) it->due = idle.nowMs + uint64_t(next < 0 ? 0 : next);
  }
  // Commands that the tasks scheduled are processed before this call returns.
  CmdUtils::ProcessScheduledCmds();
  return ran;
}

int32 OzInstalledIdleTaskCount() { return int32(I().tasks.size()); }

namespace {

// The resource file of the plug-in, -1 when it has none.
SInt16 ResFileOf(PluginID id) {
  for (PlugIn* p : K2PlugInManager::GetLoadedPlugIns())
    if (p->GetPluginID() == id) return p->GetResourceRefNum();
  return -1;
}

// The string list alternates codes and texts: string 1 is a code, string 2 its text, and so on.
// The plug-in's resource file is made current for the search and the previous one restored
// afterwards, which is why the loop leaves by break. A null text only asks whether the code is
// there.
bool Lookup(PluginID plugIn, ResID table, ErrorCode code, PMString* text) {
  SInt16 file = ResFileOf(plugIn);
  SInt16 saved = CurResFile();
  if (file >= 0) UseResFile(file);
  bool found = false;
  for (SInt16 i = 1;; i += 2) {
    Str255 key, value;
    GetIndString(key, table, i);
    // GetIndString gives an empty string past the end of the list, so an empty key ends the
    // search.
    if (key[0] == 0) break;
    std::string k(reinterpret_cast<char*>(key + 1), key[0]);
    char* end = nullptr;
    // Base 0 takes decimal, 0x and leading-zero octal forms, so "0x10" matches code 16; a key with
    // other characters after the number is passed over.
    long v = std::strtol(k.c_str(), &end, 0);
    if (!end || *end != 0 || v != code) continue;
    GetIndString(value, table, SInt16(i + 1));
    if (text) {
      *text = PMString(std::string(reinterpret_cast<char*>(value + 1), value[0]).c_str());
      text->SetTranslatable(false);
    }
    found = true;
    break;
  }
  if (file >= 0) UseResFile(saved);
  return found;
}

}  // namespace

bool CErrorStringService::HasUserErrorString(ErrorCode code) { return Lookup(fPlugIn, fTable, code, nullptr); }

PMString CErrorStringService::GetUserErrorString(ErrorCode code) {
  PMString s;
  Lookup(fPlugIn, fTable, code, &s);
  return s;
}

PMString ErrorUtils::PMGetErrorString(ErrorCode code) {
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  for (int32 i = 0; reg && i < reg->GetServiceProviderCount(kErrorStringService); i++) {
    InterfacePtr<IK2ServiceProvider> sp(reg->QueryNthServiceProvider(kErrorStringService, i));
    InterfacePtr<IErrorStringService> es(sp, IErrorStringService::kDefaultIID);
    // The first provider that knows the code supplies the text; if none does, the result is an
    // empty string.
    if (es && es->HasUserErrorString(code)) return es->GetUserErrorString(code);
  }
  return PMString();
}
