// Colon paths of catalog items, as the host shows them to users.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mac/CFURL.h"
#include "mac/Files.h"
#include "mac/TextEncodingConverter.h"

// With a zero parent the name is taken as a volume, so "Disk" gives "Disk:". Otherwise the name is
// joined to the parent's path; an empty string means that path could not be had.
std::u16string OzHFSPathOf(const FSRef& parent, const HFSUniStr255& name) {
  static const FSRef zero{};
  std::u16string path;
  if (std::memcmp(&parent, &zero, sizeof(zero)) != 0) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &parent);
    if (!url) return path;
    CFStringRef s = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
    CFRelease(url);
    if (!s) return path;
    path = OzCFStringUnits(s);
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

namespace {

bool IsZeroRef(const FSRef& ref) {
  static const FSRef zero{};
  return std::memcmp(&ref, &zero, sizeof zero) == 0;
}

}  // namespace

// Walks part by part from start: "a::b" enters a, goes back up for the empty part, then enters b.
// A leading colon stays at start.
OSErr OzWalkColonPath(const FSRef& start, const UniChar* path, size_t length, UInt32 options,
                      FSRef* item, size_t* lastAt, size_t* lastLength) {
  if (!item || (!path && length)) return paramErr;
  // The parts between colons; the empty one after a final ":" is none, an empty first one
  // is the start itself.
  std::vector<std::pair<size_t, size_t>> parts;
  // Running to i == length yields the empty part after a final colon, which is then dropped; ":a:"
  // leaves an empty part and "a".
  for (size_t i = 0; length > 0 && i <= length;) {
    size_t stop = i;
    while (stop < length && path[stop] != ':') ++stop;
    parts.emplace_back(i, stop - i);
    i = stop + 1;
  }
  if (length > 0 && path[length - 1] == ':') parts.pop_back();
  FSRef cur = start;
  for (size_t k = 0; k < parts.size(); ++k) {
    const UniChar* part = path + parts[k].first;
    const size_t n = parts[k].second;
    if ((n == 0 && k == 0) || (n == 1 && part[0] == '.')) continue;
    FSRef next;
    if (n == 0 || (n == 2 && part[0] == '.' && part[1] == '.')) {
      OSErr err = FSGetCatalogInfo(&cur, kFSCatInfoNone, nullptr, nullptr, nullptr, &next);
      if (err) return err;
      if (IsZeroRef(next)) {  // nothing above a volume's root
        if (!(options & kOzColonPathRootStays)) return dirNFErr;
        next = cur;
      }
      cur = next;
      continue;
    }
    OSErr err = FSMakeFSRefUnicode(&cur, n, part, kTextEncodingUnicodeDefault, &next);
    if (err) {
      // Only a failure at the last part fills the outputs: item is its folder, and lastAt and
      // lastLength locate the name in path. The error is still returned.
      if (k + 1 < parts.size()) return err == fnfErr || err == bdNamErr ? OSErr(dirNFErr) : err;
      *item = cur;
      if (lastAt) *lastAt = parts[k].first;
      if (lastLength) *lastLength = n;
      return err;
    }
    cur = next;
  }
  *item = cur;
  return noErr;
}
