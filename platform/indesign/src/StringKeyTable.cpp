// The plug-ins' string-key tables (StringKeyTable.h).
#include "indesign/StringKeyTable.h"

#include <algorithm>
#include <string>
#include <vector>

#include "indesign/PlugIn.h"
#include "mac/Resources.h"

namespace {

struct Table {
  PluginID plugIn;
  ResID list;
};
// Built on the first call and never deleted, so the list stays usable during static initialisation
// and exit.
std::vector<Table>& Tables() {
  static std::vector<Table>* t = new std::vector<Table>;
  return *t;
}

SInt16 ResFileOf(PluginID id) {
  for (PlugIn* p : K2PlugInManager::GetLoadedPlugIns())
    if (p->GetPluginID() == id) return p->GetResourceRefNum();
  return -1;
}

}  // namespace

void K2AddStringKeyTable(PluginID plugIn, ResID table) {
  auto& t = Tables();
  // A repeated pair is dropped. Tables are searched in the order they were added, and the first
  // match wins.
  if (std::none_of(t.begin(), t.end(), [&](const Table& e) { return e.plugIn == plugIn && e.list == table; }))
    t.push_back(Table{plugIn, table});
}

bool K2LookupStringKey(const PMString& key, PMString* text) {
  std::string k = key.GetUTF8();
  if (k.empty()) return false;
  for (const Table& t : Tables()) {
    SInt16 file = ResFileOf(t.plugIn);
    if (file < 0) continue;
    SInt16 saved = CurResFile();
    UseResFile(file);
    bool found = false;
    // Keys sit at odd, one-based positions with their text right after: 1 and 2, then 3 and 4.
    // GetIndString yields an empty string past the end, which stops the scan.
    for (SInt16 i = 1; !found; i += 2) {
      Str255 item, value;
      GetIndString(item, t.list, i);
      if (item[0] == 0) break;
      if (std::string(reinterpret_cast<char*>(item + 1), item[0]) != k) continue;
      GetIndString(value, t.list, SInt16(i + 1));
      if (text) {
        *text = PMString(std::string(reinterpret_cast<char*>(value + 1), value[0]).c_str());
        text->SetTranslatable(false);
      }
      found = true;
    }
    // Reached on a hit or a miss, so the caller's current resource file is put back.
    UseResFile(saved);
    if (found) return true;
  }
  return false;
}
