// File URLs over absolute POSIX paths.
#include "mac/CFURL.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "FilesInternal.h"

using namespace ozfs;

struct __CFURL : OzCFObject {
  std::string path;  // absolute POSIX path, UTF-8, without a trailing "/" (except the root)
  bool directory = false;
  // Made on the first CFURLGetString call and owned by the URL.
  CFStringRef string = nullptr;
  ~__CFURL() override {
    if (string) CFRelease(string);
  }
};

namespace {

CFStringRef MakeString(const std::u16string& s) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(s.data()),
                                      CFIndex(s.size()));
}

// Strips trailing slashes, so "/a//" is kept as "/a", and the directory flag carries what the
// slash meant. The path must already be absolute. The root keeps its slash and is a directory
// whatever the caller says.
CFURLRef Make(std::string path, bool directory) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  auto* u = new __CFURL;
  u->path = path;
  u->directory = directory || path == "/";
  return u;
}

std::string Escape(const std::string& path, bool directory) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    // Bytes outside this set are escaped one at a time: a space (0x20) becomes "%20", and "é" in
    // UTF-8 becomes "%C3%A9". '?' and '#' are left out of the set because they would end the path
    // in a URL.
    if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (directory && path != "/") out.push_back('/');
  return out;
}

bool Unescape(const std::string& s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
    // Both hex digits must be there, so "%4" at the end fails. The check also keeps std::stoi
    // below from throwing. On failure the output holds a partial result.
    if (i + 2 >= s.size() || !std::isxdigit(UInt8(s[i + 1])) || !std::isxdigit(UInt8(s[i + 2])))
      return false;
    out->push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
    i += 2;
  }
  return true;
}

}  // namespace

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
  Item item;
  struct stat st;
  if (ResolveExisting(fsRef, &item, &st)) return nullptr;
  return Make(PosixPath(item), S_ISDIR(st.st_mode));
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  if (!filePath) return nullptr;
  std::u16string p = OzCFStringUnits(filePath);
  if (pathStyle == kCFURLPOSIXPathStyle) {
    if (p.empty() || p[0] != u'/') return nullptr;
    return Make(ToUTF8(p), isDirectory);
  }
  auto colon = p.find(u':');
  // An HFS path must begin with a volume name, so a leading colon or no colon at all is refused.
  if (colon == 0 || colon == std::u16string::npos) return nullptr;
  Volume* v = VolumeByName(p.substr(0, colon));
  if (!v) return nullptr;
  std::string rel;
  size_t i = colon + 1;
  while (i < p.size()) {
    size_t j = p.find(u':', i);
    if (j == std::u16string::npos) j = p.size();
    // Empty components are dropped. "Disk:Docs:Work:" has the relative path "Docs/Work", and its
    // last colon marks it as a directory below.
    if (j > i) rel += (rel.empty() ? "" : "/") + ToPosixName(p.substr(i, j - i));
    i = j + 1;
  }
  return Make(PosixPath(Item{v, rel}), isDirectory || p.back() == u':');
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef urlString, CFURLRef baseURL) {
  if (!urlString || baseURL) return nullptr;  // relative URLs are not made here
  std::string s = ToUTF8(OzCFStringUnits(urlString));
  const std::string scheme = "file://";
  if (s.compare(0, scheme.size(), scheme) != 0) return nullptr;
  s = s.substr(scheme.size());
  if (s.compare(0, 9, "localhost") == 0) s = s.substr(9);
  std::string path;
  // An escaped NUL is refused because the path is later passed on as a C string, which would end
  // there.
  if (s.empty() || s[0] != '/' || !Unescape(s, &path) || path.find('\0') != std::string::npos)
    return nullptr;
  // The slash is looked at before Make strips it, or the directory mark would be lost.
  return Make(path, path.back() == '/');
}

CFStringRef CFURLGetString(CFURLRef url) {
  if (!url) return nullptr;
  auto* u = const_cast<__CFURL*>(url);
  // The text can be cached because path and directory do not change after Make. The caller borrows
  // it and must not release it.
  if (!u->string) u->string = MakeString(OzUTF8ToUTF16(Escape(u->path, u->directory)));
  return u->string;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle) {
  if (!url) return nullptr;
  if (pathStyle == kCFURLPOSIXPathStyle) return MakeString(OzUTF8ToUTF16(url->path));
  Item item;
  if (!ItemFromPosix(url->path, &item)) return nullptr;
  // A volume's root has an empty relative path and comes out as "Name:", while items below it get
  // no trailing colon.
  std::u16string out = OzUTF8ToUTF16(item.vol->name) + u":";
  size_t i = 0;
  while (i < item.rel.size()) {
    size_t j = item.rel.find('/', i);
    if (j == std::string::npos) j = item.rel.size();
    if (i > 0) out += u":";
    out += FromPosixName(item.rel.substr(i, j - i));
    i = j + 1;
  }
  return MakeString(out);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  if (!url) return nullptr;
  // Without this the root would give an empty name, since nothing follows its slash.
  if (url->path == "/") return MakeString(u"/");
  return MakeString(OzUTF8ToUTF16(url->path.substr(url->path.rfind('/') + 1)));
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  if (!url) return nullptr;
  auto slash = url->path.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/", and the root stays the root.
  return Make(slash == 0 || slash == std::string::npos ? "/" : url->path.substr(0, slash), true);
}

// Tells what the URL was made with; the disk is not looked at.
Boolean CFURLHasDirectoryPath(CFURLRef url) { return url && url->directory; }

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  if (!url || !fsRef) return false;
  return OzFSRefFromPOSIXPath(url->path.c_str(), fsRef) == noErr;
}
