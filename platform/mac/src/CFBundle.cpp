/*
 * Keeps property-list style bundles in two ways: ones registered in memory, which a process-wide
 * registry owns and finds by identifier, and ones read from a folder's Info file, which belong to
 * the caller. Both hold their values as strings keyed by UTF-16 units, so lookups compare text and
 * not string pointers. An on-disk bundle can also open its library on the first request for a
 * function.
 */
#include "mac/CFBundle.h"

#include <dlfcn.h>

#include <fstream>
#include <map>
#include <memory>

#include "mac/UnicodeUtilities.h"

namespace {

std::vector<UniChar> Units(const std::string& utf8) {
  std::u16string u = OzUTF8ToUTF16(utf8);
  return std::vector<UniChar>(u.begin(), u.end());
}

CFStringRef MakeString(const std::string& utf8) {
  std::vector<UniChar> u = Units(utf8);
  return CFStringCreateWithCharacters(kCFAllocatorDefault, u.data(), CFIndex(u.size()));
}

std::vector<UniChar> Read(CFStringRef s) {
  std::vector<UniChar> u(size_t(CFStringGetLength(s)));
  CFStringGetCharacters(s, CFRangeMake(0, CFIndex(u.size())), u.data());
  return u;
}

}  // namespace

struct __CFBundle : OzCFObject {
  CFStringRef identifier = nullptr;
  std::map<std::vector<UniChar>, CFStringRef> info;
  std::string folder;      // bundles on disk: their POSIX folder
  std::string executable;  // and the library it names
  void* module = nullptr;
  ~__CFBundle() override {
    // dlclose runs here, so function pointers taken from the bundle must not be used after it is
    // gone.
    if (module) ::dlclose(module);
    CFRelease(identifier);
    for (auto& [key, value] : info) CFRelease(value);
  }
};

namespace {
std::map<std::vector<UniChar>, std::unique_ptr<__CFBundle>>& Registry() {
  static std::map<std::vector<UniChar>, std::unique_ptr<__CFBundle>> bundles;
  return bundles;
}
}  // namespace

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID) return nullptr;
  auto it = Registry().find(Read(bundleID));
  // The result is borrowed: it dies when the registry is cleared or the identifier is registered
  // again.
  return it == Registry().end() ? nullptr : it->second.get();
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  if (!bundle || !key) return nullptr;
  auto it = bundle->info.find(Read(key));
  return it == bundle->info.end() ? nullptr : it->second;
}

void OzCFBundleRegister(const std::string& identifier,
                        const std::vector<std::pair<std::string, std::string>>& info) {
  auto bundle = std::make_unique<__CFBundle>();
  bundle->identifier = MakeString(identifier);
  for (const auto& [key, value] : info) {
    CFStringRef& slot = bundle->info[Units(key)];
    // A new slot starts null, which CFRelease ignores. For a repeated key this frees the earlier
    // value, so the last one wins.
    CFRelease(slot);
    slot = MakeString(value);
  }
  Registry()[Units(identifier)] = std::move(bundle);
}

void OzCFBundleUnregisterAll() { Registry().clear(); }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  if (!bundleURL) return nullptr;
  CFStringRef path = CFURLCopyFileSystemPath(bundleURL, kCFURLPOSIXPathStyle);
  if (!path) return nullptr;
  std::string folder = OzCFStringUTF8(path);
  CFRelease(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::ifstream in(folder + "/Info");
  if (!in) return nullptr;
  auto bundle = new __CFBundle;
  bundle->folder = folder;
  std::string line;
  while (std::getline(in, line)) {
    // The first '=' splits the line: "A=b=c" gives key "A" and value "b=c". Lines without '=' or
    // with an empty key are skipped.
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    CFStringRef& slot = bundle->info[Units(key)];
    CFRelease(slot);
    slot = MakeString(value);
    if (key == "CFBundleExecutable") bundle->executable = value;
    if (key == "CFBundleIdentifier") {
      CFRelease(bundle->identifier);
      bundle->identifier = MakeString(value);
    }
  }
  return bundle;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (!bundle || bundle->executable.empty()) return false;
  // A failed dlopen leaves module null, so a later call tries again; a successful one is not
  // repeated.
  if (bundle->module) return true;
  const std::string& exe = bundle->executable;
  // A bare name goes to dlopen as it is, for the system's library search, and so does an absolute
  // path. Otherwise the bundle folder is put in front: "bin/x" in "/A" becomes "/A/bin/x".
  std::string file = exe.find('/') == std::string::npos ? exe : exe[0] == '/' ? exe : bundle->folder + "/" + exe;
  bundle->module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  return bundle->module != nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  if (!functionName || !CFBundleLoadExecutable(bundle)) return nullptr;
  return ::dlsym(bundle->module, OzCFStringUTF8(functionName).c_str());
}
