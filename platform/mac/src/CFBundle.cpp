#include "mac/CFBundle.h"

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

struct __CFBundle {
  CFStringRef identifier = nullptr;
  std::map<std::vector<UniChar>, CFStringRef> info;
  ~__CFBundle() {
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
  return it == Registry().end() ? nullptr : it->second.get();
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) { return bundle ? bundle->identifier : nullptr; }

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
    CFRelease(slot);
    slot = MakeString(value);
  }
  Registry()[Units(identifier)] = std::move(bundle);
}

void OzCFBundleUnregisterAll() { Registry().clear(); }
