// Resource file layout (all numbers big-endian):
//
//   offset  size  field
//   0       4     magic "OZRF"
//   4       2     format version, 1
//   6       2     reserved, 0
//   8       4     number of resources N
//   12      ...   N entries, each:
//                   4  resource type
//                   2  resource id (signed)
//                   2  attributes
//                   1  name length L, then L name bytes
//                   4  data length D, then D data bytes
//
// A 'STR#' resource's data is the classic string list: a 2-byte count, then that many
// length-prefixed byte strings (Mac Roman).
#include "mac/Resources.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "mac/ByteOrder.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

struct LoadedResource {
  OzResourceEntry entry;
  Handle handle = nullptr;  // made on first use
  bool changed = false;
};

struct ResFile {
  SInt16 refNum = 0;
  std::string path;
  bool writable = false;
  bool mapChanged = false;
  std::vector<LoadedResource> resources;
};

// The open files in opening order; the current file is gCurrent. Handles still held by the
// Resource Manager are freed with the chain when the program ends.
struct ResChain : std::vector<ResFile> {
  ~ResChain() {
    for (auto& f : *this)
      for (auto& r : f.resources) DisposeHandle(r.handle);
  }
};
ResChain gChain;
SInt16 gCurrent = -1;
SInt16 gNextRef = 2;
OSErr gResErr = noErr;

ResFile* FindFile(SInt16 refNum) {
  for (auto& f : gChain)
    if (f.refNum == refNum) return &f;
  return nullptr;
}

// A reference number no open file has, from 2 up and round again, so that a program that
// opens and closes files for long never runs out of them nor hands out one in use; -1 when
// every one is taken.
SInt16 NewRefNum() {
  constexpr SInt16 kFirst = 2, kLast = 0x7FFF;
  for (int tries = 0; tries <= kLast - kFirst; ++tries) {
    const SInt16 r = gNextRef;
    gNextRef = gNextRef >= kLast ? kFirst : SInt16(gNextRef + 1);
    if (!FindFile(r)) return r;
  }
  return -1;
}

int CurrentIndex() {
  for (size_t i = 0; i < gChain.size(); ++i)
    if (gChain[i].refNum == gCurrent) return int(i);
  return int(gChain.size()) - 1;
}

Handle HandleOf(LoadedResource& r) {
  if (!r.handle) {
    if (PtrToHand(r.entry.data.data(), &r.handle, Size(r.entry.data.size())) != noErr) {
      gResErr = memFullErr;
      return nullptr;
    }
  }
  return r.handle;
}

struct Located {
  ResFile* file;
  LoadedResource* res;
};

Located Locate(Handle h) {
  if (h)
    for (auto& f : gChain)
      for (auto& r : f.resources)
        if (r.handle == h) return {&f, &r};
  return {nullptr, nullptr};
}

// The loaded resource of a handle a call names, with the call's result: resNotFound for a
// handle that is no loaded resource.
Located Named(Handle h) {
  Located l = Locate(h);
  gResErr = l.res ? noErr : resNotFound;
  return l;
}

// Copies changed handles back into their entries.
void Collect(ResFile& f) {
  for (auto& r : f.resources) {
    if (r.changed && r.handle) {
      r.entry.data.assign(*r.handle, size_t(GetHandleSize(r.handle)));
      r.changed = false;
      f.mapChanged = true;
    }
  }
}

OSErr Flush(ResFile& f) {
  Collect(f);
  if (!f.mapChanged || !f.writable) return noErr;
  std::vector<OzResourceEntry> entries;
  for (auto& r : f.resources) entries.push_back(r.entry);
  const std::string image = OzEncodeResourceFile(entries);
  OSErr err = OzWriteFileAside(f.path, image.data(), image.size());
  if (err == noErr) f.mapChanged = false;
  return err;
}

Handle GetIn(int from, int to, ResType type, const std::function<bool(const OzResourceEntry&)>& match) {
  for (int i = from; i >= to; --i) {
    for (auto& r : gChain[size_t(i)].resources) {
      if (r.entry.type == type && match(r.entry)) {
        Handle h = HandleOf(r);
        gResErr = h ? noErr : memFullErr;
        return h;
      }
    }
  }
  gResErr = resNotFound;
  return nullptr;
}

std::string NameOf(ConstStr255Param name) {
  return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

}  // namespace

std::string OzEncodeResourceFile(const std::vector<OzResourceEntry>& entries) {
  std::string s = "OZRF";
  OzAppendBE16(s, 1);
  OzAppendBE16(s, 0);
  OzAppendBE32(s, UInt32(entries.size()));
  for (const auto& e : entries) {
    OzAppendBE32(s, e.type);
    OzAppendBE16(s, UInt16(e.id));
    OzAppendBE16(s, e.attributes);
    size_t n = e.name.size() > 255 ? 255 : e.name.size();
    s.push_back(char(n));
    s.append(e.name, 0, n);
    OzAppendBE32(s, UInt32(e.data.size()));
    s += e.data;
  }
  return s;
}

bool OzDecodeResourceFile(const std::string& image, std::vector<OzResourceEntry>* entries) {
  size_t pos = 0;
  auto need = [&](size_t n) { return image.size() - pos >= n; };
  auto u8 = [&]() { return UInt8(image[pos++]); };
  auto u16 = [&]() {
    const UInt16 v = OzGetBE16(image.data() + pos);
    pos += 2;
    return v;
  };
  auto u32 = [&]() {
    const UInt32 v = OzGetBE32(image.data() + pos);
    pos += 4;
    return v;
  };
  if (!need(12) || image.compare(0, 4, "OZRF") != 0) return false;
  pos = 4;
  if (u16() != 1) return false;
  u16();
  UInt32 count = u32();
  entries->clear();
  for (UInt32 i = 0; i < count; ++i) {
    OzResourceEntry e;
    if (!need(9)) return false;
    e.type = u32();
    e.id = ResID(u16());
    e.attributes = u16();
    size_t n = u8();
    if (!need(n + 4)) return false;
    e.name = image.substr(pos, n);
    pos += n;
    UInt32 d = u32();
    if (!need(d)) return false;
    e.data = image.substr(pos, d);
    pos += d;
    entries->push_back(std::move(e));
  }
  return pos == image.size();
}

SInt16 OzOpenResFileAtPath(const char* posixPath, SInt8 permission) {
  if (!posixPath) {
    gResErr = paramErr;
    return -1;
  }
  for (auto& f : gChain) {
    if (f.path == posixPath) {  // opening an open file makes it current again
      gCurrent = f.refNum;
      gResErr = noErr;
      return f.refNum;
    }
  }
  std::ifstream in(posixPath, std::ios::binary);
  if (!in) {
    gResErr = fnfErr;
    return -1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  ResFile f;
  std::vector<OzResourceEntry> entries;
  if (!OzDecodeResourceFile(buf.str(), &entries)) {
    gResErr = mapReadErr;
    return -1;
  }
  if ((f.refNum = NewRefNum()) == -1) {
    gResErr = tmfoErr;
    return -1;
  }
  for (auto& e : entries) f.resources.push_back(LoadedResource{std::move(e)});
  f.path = posixPath;
  f.writable = permission != fsRdPerm;
  gChain.push_back(std::move(f));
  gCurrent = gChain.back().refNum;
  gResErr = noErr;
  return gCurrent;
}

OSErr OzCreateResFileAtPath(const char* posixPath) {
  if (!posixPath) return gResErr = paramErr;
  std::ifstream probe(posixPath, std::ios::binary);
  if (probe) return gResErr = dupFNErr;
  const std::string image = OzEncodeResourceFile({});
  return gResErr = OzWriteFileAside(posixPath, image.data(), image.size());
}

void CloseResFile(SInt16 refNum) {
  for (size_t i = 0; i < gChain.size(); ++i) {
    if (gChain[i].refNum != refNum) continue;
    gResErr = Flush(gChain[i]);
    for (auto& r : gChain[i].resources) DisposeHandle(r.handle);
    gChain.erase(gChain.begin() + long(i));
    if (gCurrent == refNum) gCurrent = gChain.empty() ? -1 : gChain.back().refNum;
    return;
  }
  gResErr = rfNumErr;
}

void UpdateResFile(SInt16 refNum) {
  ResFile* f = FindFile(refNum);
  gResErr = f ? Flush(*f) : OSErr(rfNumErr);
}

void UseResFile(SInt16 refNum) {
  if (FindFile(refNum)) {
    gCurrent = refNum;
    gResErr = noErr;
  } else {
    gResErr = resFNotFound;
  }
}

SInt16 CurResFile() { return gCurrent; }
OSErr ResError() { return gResErr; }

Handle GetResource(ResType type, ResID id) {
  return GetIn(CurrentIndex(), 0, type, [id](const OzResourceEntry& e) { return e.id == id; });
}

Handle Get1Resource(ResType type, ResID id) {
  int i = CurrentIndex();
  return GetIn(i, i, type, [id](const OzResourceEntry& e) { return e.id == id; });
}

Handle Get1NamedResource(ResType type, ConstStr255Param name) {
  std::string n = NameOf(name);
  int i = CurrentIndex();
  return GetIn(i, i, type, [&n](const OzResourceEntry& e) { return e.name == n; });
}

void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name) {
  ResFile* f = FindFile(gCurrent);
  if (!f || !data || Locate(data).res) {
    gResErr = addResFailed;
    return;
  }
  LoadedResource r;
  r.entry.type = type;
  r.entry.id = id;
  r.entry.name = NameOf(name);
  r.handle = data;
  r.changed = true;
  f->resources.push_back(std::move(r));
  f->mapChanged = true;
  gResErr = noErr;
}

void ChangedResource(Handle h) {
  if (Located l = Named(h); l.res) l.res->changed = true;
}

void ReleaseResource(Handle h) {
  Located l = Named(h);
  if (!l.res) return;
  if (l.res->changed) Collect(*l.file);
  DisposeHandle(l.res->handle);
  l.res->handle = nullptr;
}

std::vector<std::string> OzStringListBytes(ResID id) {
  std::vector<std::string> out;
  Handle h = GetResource(kStringListResType, id);
  if (!h) return out;
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  size_t size = size_t(GetHandleSize(h));
  if (size < 2) return out;
  size_t count = size_t(p[0] << 8 | p[1]);
  size_t pos = 2;
  for (size_t i = 0; i < count && pos < size; ++i) {
    size_t n = p[pos];
    if (pos + 1 + n > size) break;  // a damaged list ends where its bytes end
    out.emplace_back(reinterpret_cast<const char*>(p + pos + 1), n);
    pos += 1 + n;
  }
  return out;
}

void GetIndString(Str255 out, ResID id, SInt16 index) {
  out[0] = 0;
  if (index < 1) return;
  // Walked to the string asked for: lists of hundreds of messages are read one at a time.
  Handle h = GetResource(kStringListResType, id);
  if (!h) return;
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  const size_t size = size_t(GetHandleSize(h));
  if (size < 2 || size_t(index) > size_t(p[0] << 8 | p[1])) return;
  size_t pos = 2;
  for (SInt16 i = 1; i < index; ++i) {
    if (pos >= size) return;
    pos += 1 + size_t(p[pos]);
  }
  if (pos >= size || pos + 1 + p[pos] > size) return;  // a damaged list ends where its bytes end
  std::memcpy(out, p + pos, size_t(p[pos]) + 1);
}
