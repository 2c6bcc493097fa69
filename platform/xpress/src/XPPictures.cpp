/*
 * Keeps a program-wide registry of callbacks by code, and puts pictures into picture boxes. A
 * picture comes either from a file or through the callbacks, which share one record as they are
 * asked for the name, the opening, the length, the data and the closing. Both ways end in Place,
 * which measures the data and sets the box's picture fields; xtpositionpicture can move or fit the
 * picture afterwards. KeepBox has to come before these changes to the box so that undo can restore
 * it.
 */
#include "xpress/XPPictures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "XPModel.h"
#include "mac/CFURL.h"
#include "mac/MacErrors.h"
#include "mac/OzPictureInfo.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

using namespace xpm;

namespace {

struct Registration {
  SInt32 code;
  xtcallbackproc proc;
  SInt32 value;
  SInt32 priority;
  SInt32 order;
};
std::vector<Registration> gCallbacks;
SInt32 gOrder = 0;

// Judges by the leading bytes, not by the file's name, and gives 0 for anything else. Each length
// test stands first so that short data is not read past its end.
OSType TypeOf(const UInt8* p, SInt32 n) {
  if (n >= 8 && std::memcmp(p, "\x89PNG", 4) == 0) return OzFourCC("PNGf");
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8) return OzFourCC("JPEG");
  if (n >= 4 && std::memcmp(p, "GIF8", 4) == 0) return OzFourCC("GIFf");
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return OzFourCC("BMP ");
  return 0;
}

// The picture box and its document; null for any other box.
Box* PictBox(boxid box, Document** d) {
  Box* b = FindBox(box, d);
  if (!b || (b->rec.kind != kXPPictBox && b->rec.kind != kXPEmptyPictBox)) return nullptr;
  return b;
}

OSErr Place(Document& d, Box& b, const std::string& bytes, const std::string& path, SInt16 flags) {
  SInt32 w, h;
  if (!OzPictureSize(bytes.data(), bytes.size(), &w, &h)) return paramErr;
  // Comes after the size check, so data that cannot be measured leaves the box untouched, and
  // before the first write, so undo keeps the old state.
  KeepBox(d, b);
  boxrec& r = b.rec;
  // Has to be worked out before haspict is set below, or a first picture would not get the default
  // settings. A later import without the flag keeps the box's scale, offset and angle.
  const bool plain = (flags & kXPImportPlain) || !r.haspict;
  r.kind = kXPPictBox;
  r.haspict = 1;
  if (plain) {
    r.scaleh = r.scalev = kFixedOne;
    r.offseth = r.offsetv = 0;
    r.fliph = r.flipv = 0;
    r.angle = r.skew = 0;
    r.shade = kFixedOne;
    r.pictstyled = 0;
    r.pictcolor = 1;
    r.positioning = -1;
  }
  r.pictwidth = w << 16;
  r.pictheight = h << 16;
  // The order is top, left, bottom, right. A picture 200 wide at half scale with a horizontal
  // offset of 10 runs from 10 to 110.
  r.pictbounds = fixedrect{r.offsetv, r.offseth, r.offsetv + xtfixmul(r.pictheight, r.scalev),
                           r.offseth + xtfixmul(r.pictwidth, r.scaleh)};
  r.picttype = TypeOf(reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size()));
  // Cut to 255 bytes because xtgetpicturepath returns it with a one-byte length.
  b.pictpath = path.substr(0, 255);
  b.owner = 0;
  d.changed = true;
  return noErr;
}

// The colon path of a POSIX path in the host's Mac Roman ('?' for what it lacks).
std::string HFSPath(const std::string& posix) {
  std::string out;
  const std::u16string wide = OzUTF8ToUTF16(posix);
  CFStringRef p =
      CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(wide.data()), CFIndex(wide.size()));
  // Each step needs the object from the one before, so a failure anywhere ends in an empty path.
  CFURLRef url = p ? CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false) : nullptr;
  CFStringRef hfs = url ? CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle) : nullptr;
  if (hfs) {
    const std::u16string units = OzCFStringUnits(hfs);
    for (size_t i = 0; i < units.size();) {
      int32_t w = 1;
      const UniChar* at = reinterpret_cast<const UniChar*>(units.data()) + i;
      // The width comes back as the number of units used, so a surrogate pair becomes one '?' and
      // not two.
      const UTF32Char c = OzUniCharAt(at, int64_t(units.size() - i), &w);
      i += size_t(w);
      UInt8 b = '?';
      out.push_back(OzUnicodeToMacRoman(c, &b) ? char(b) : '?');
    }
    CFRelease(hfs);
  }
  if (url) CFRelease(url);
  if (p) CFRelease(p);
  return out;
}

}  // namespace

OSErr xtregistercallback(SInt32 code, xtcallbackproc proc, SInt32 value, SInt32 priority) {
  if (!proc) return paramErr;
  gCallbacks.push_back(Registration{code, proc, value, priority, ++gOrder});
  // Higher priorities come first, and the stable sort keeps equals in the order they were
  // registered: priorities 5, 9, 5 run as 9, first 5, second 5.
  std::stable_sort(gCallbacks.begin(), gCallbacks.end(),
                   [](const Registration& a, const Registration& b) { return a.priority > b.priority; });
  return noErr;
}

SInt32 xtcallcallbacks(SInt32 code, void* record) {
  std::vector<Registration> now = gCallbacks;  // a callback may register more
  // The first result other than 0 ends the round and is returned, so callbacks of lower priority
  // are then not called.
  for (const Registration& r : now)
    if (r.code == code)
      if (SInt32 result = r.proc(record)) return result;
  return 0;
}

Boolean OzXPHasCallback(SInt32 code) {
  return std::any_of(gCallbacks.begin(), gCallbacks.end(), [code](const Registration& r) { return r.code == code; });
}

void OzXPResetCallbacks() { gCallbacks.clear(); }

std::vector<OzXPCallbackInfo> OzXPCallbacksOf(SInt32 code) {
  // The entries come in the order in which xtcallcallbacks would call them.
  std::vector<OzXPCallbackInfo> out;
  for (const Registration& r : gCallbacks)
    if (r.code == code) out.push_back({r.proc, r.value, r.priority});
  return out;
}

OSErr xtimportpicture(boxid box, const FSSpec* file, SInt16 flags) {
  Document* d;
  Box* b = PictBox(box, &d);
  if (!b || !file) return paramErr;
  std::string posix = OzFSSpecPOSIXPath(file);
  std::ifstream in(posix, std::ios::binary);
  if (posix.empty() || !in) return fnfErr;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return Place(*d, *b, bytes, HFSPath(posix), flags);
}

OSErr xtimportpicturexio(boxid box, void* source) {
  Document* d;
  Box* b = PictBox(box, &d);
  if (!b) return paramErr;
  // One record serves the whole exchange, so what a callback leaves in it is seen by the next one
  // unless it is reset here.
  xiocbrec rec{};
  rec.source = source;
  rec.box = box;
  xtcallcallbacks(kXPCBGetFInfo, &rec);
  std::string name;
  if (rec.name) {
    const UniChar* u = QXStringGetBuffer(rec.name);
    for (SInt32 i = 0; i < QXStringGetLength(rec.name); ++i) {
      UInt8 b = '?';
      name.push_back(OzUnicodeToMacRoman(u[i], &b) ? char(b) : '?');  // the host's paths are Mac Roman
    }
    // The name becomes ours once a callback has set it, so it is destroyed after its conversion.
    QXStringDestroy(rec.name);
    rec.name = nullptr;
  }
  // Clears whatever the name request left, so that only opening can fail the next test.
  rec.result = 0;
  xtcallcallbacks(kXPCBOpen, &rec);
  if (rec.result) return OSErr(rec.result);
  rec.value = 0;
  xtcallcallbacks(kXPCBGetEOF, &rec);
  if (rec.result) return OSErr(rec.result);
  SInt32 size = rec.value;
  std::string bytes;
  if (size > 0) {
    // The host reads in pieces, as its filters do.
    std::vector<char> chunk(4096);
    while (SInt32(bytes.size()) < size) {
      // The value carries the wanted count in and the delivered count out: 10000 bytes are asked
      // for as 4096, 4096 and 1808 when each read is full.
      rec.value = SInt32(std::min<size_t>(chunk.size(), size_t(size) - bytes.size()));
      rec.buffer = chunk.data();
      rec.result = 0;
      xtcallcallbacks(kXPCBRead, &rec);
      if (rec.result || rec.value <= 0) break;
      // The delivered count is held to the chunk's size, so a larger answer cannot read beyond the
      // buffer.
      bytes.append(chunk.data(), size_t(std::min<SInt32>(rec.value, SInt32(chunk.size()))));
    }
  }
  rec.buffer = nullptr;
  // Closing follows a failed read too. The result is not reset first, so the read's error still
  // ends the import unless a callback overwrites it.
  xtcallcallbacks(kXPCBClose, &rec);
  if (rec.result) return OSErr(rec.result);
  // The callbacks may have made or removed boxes: the box is looked up again.
  b = PictBox(box, &d);
  if (!b) return paramErr;
  OSErr err = Place(*d, *b, bytes, name, kXPImportPlain);
  if (err) return err;
  rec.claimed = 0;
  rec.dataowner = 0;
  xtcallcallbacks(kXPCBHandleBoxData, &rec);
  b = PictBox(box, &d);
  // The owner is set only when a callback claimed the picture and the box is still there;
  // otherwise it stays at the 0 that Place gave it.
  if (b && rec.claimed) b->owner = rec.dataowner;
  return noErr;
}

OSErr xtpositionpicture(boxid box, SInt16 value) {
  Document* d;
  Box* b = PictBox(box, &d);
  if (!b || !b->rec.haspict || value < 0 || value > 2) return paramErr;
  KeepBox(*d, *b);
  boxrec& r = b->rec;
  Fixed bw = r.bounds.right - r.bounds.left, bh = r.bounds.bottom - r.bounds.top;
  if (value == 2 && r.pictwidth > 0 && r.pictheight > 0) {
    // The smaller ratio keeps the proportions and fits the whole picture: a 400 by 400 picture in
    // a 200 by 100 box gets 0.25, becomes 100 by 100 and is centred with offsets 50 and 0.
    Fixed s = std::min(xtfixdiv(bw, r.pictwidth), xtfixdiv(bh, r.pictheight));
    r.scaleh = r.scalev = s;
  }
  Fixed pw = xtfixmul(r.pictwidth, r.scaleh), ph = xtfixmul(r.pictheight, r.scalev);
  if (value == 0) {
    r.offseth = r.offsetv = 0;
  } else {
    // Negative when the picture is larger than the box, so that it overhangs equally on both
    // sides.
    r.offseth = (bw - pw) / 2;
    r.offsetv = (bh - ph) / 2;
  }
  r.pictbounds = fixedrect{r.offsetv, r.offseth, r.offsetv + ph, r.offseth + pw};
  r.positioning = value;
  d->changed = true;
  return noErr;
}

OSErr xtgetpicturepath(boxid box, Str255 path) {
  Document* d;
  Box* b = PictBox(box, &d);
  if (!path) return paramErr;
  // Set before the box is tested, so a failure leaves an empty Pascal string.
  path[0] = 0;
  if (!b || !b->rec.haspict) return fnfErr;
  path[0] = UInt8(b->pictpath.size());
  std::memcpy(path + 1, b->pictpath.data(), b->pictpath.size());
  return noErr;
}

OSType OzXPPictureOwner(boxid box) {
  // Takes any kind of box, not just picture boxes, and gives 0 for an unknown one.
  Box* b = FindBox(box);
  return b ? b->owner : 0;
}
