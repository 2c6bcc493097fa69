// Colon paths of catalog items, as the host shows them to users.
#include <cstring>
#include <string>

#include "mac/CFURL.h"
#include "mac/Files.h"

std::u16string OzHFSPathOf(const FSRef& parent, const HFSUniStr255& name) {
  static const FSRef zero{};
  std::u16string path;
  if (std::memcmp(&parent, &zero, sizeof(zero)) != 0) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &parent);
    if (!url) return path;
    CFStringRef s = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    CFRelease(url);
    if (!s) return path;
    path.resize(size_t(CFStringGetLength(s)));
    CFStringGetCharacters(s, CFRangeMake(0, CFIndex(path.size())), reinterpret_cast<UniChar*>(path.data()));
    CFRelease(s);
    if (name.length) {
      if (path.empty() || path.back() != u':') path.push_back(u':');
      path.append(reinterpret_cast<const char16_t*>(name.unicode), name.length);
    }
  } else if (name.length) {
    path.assign(reinterpret_cast<const char16_t*>(name.unicode), name.length);
    path.push_back(u':');
  }
  return path;
}
