// Ports, bottleneck routines and the picture player.
#include "mac/ByteOrder.h"
#include "mac/QuickDraw.h"

#include <cstring>

#include "mac/MacMemory.h"
#include "mac/Resources.h"

// The port borrows procs and doesn't delete it, so the table must outlive its use here. Each
// StdBits call appends one record to the current port's drawn list.
struct OzGrafPort {
  CQDProcs* procs = nullptr;
  RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
  std::vector<OzDrawnBits> drawn;
};

namespace {

// Allocated once and not deleted, so it stays valid while other statics are torn down at exit.
OzGrafPort& Screen() {
  static OzGrafPort* screen = new OzGrafPort;
  return *screen;
}
// Kept non-null: SetPort turns null into the screen port, and OzDisposePort moves off a port
// before deleting it.
CGrafPtr& Current() {
  static CGrafPtr current = &Screen();
  return current;
}

Rect GetRect(const UInt8* p) {
  Rect r;
  r.top = OzGetBE<SInt16>(p);
  r.left = OzGetBE<SInt16>(p + 2);
  r.bottom = OzGetBE<SInt16>(p + 4);
  r.right = OzGetBE<SInt16>(p + 6);
  return r;
}

constexpr Size kHeader = 12;
constexpr Size kImage = 12;

// The images a picture holds, when its bytes are whole.
bool PictureImages(Handle h, SInt16* count) {
  if (!h || !*h) return false;
  Size size = GetHandleSize(h);
  if (size < kHeader) return false;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  SInt16 n = OzGetBE<SInt16>(p + 10);
  // Two images need 12 + 12 * 2 = 36 bytes, so 35 is refused; extra trailing bytes are accepted.
  if (n < 0 || size < kHeader + kImage * n) return false;
  *count = n;
  return true;
}

// Maps v linearly from one range to another, multiplying before dividing to keep precision: 15 in
// 10..20 mapped to 0..100 gives 5 * 100 / 10 = 50. An empty source range returns to0 instead of
// dividing by zero.
SInt16 Scale(SInt16 v, SInt16 from0, SInt16 from1, SInt16 to0, SInt16 to1) {
  if (from1 == from0) return to0;
  return SInt16(to0 + SInt32(v - from0) * (to1 - to0) / (from1 - from0));
}

}  // namespace

void GetPort(GrafPtr* port) {
  if (port) *port = Current();
}
void SetPort(GrafPtr port) { Current() = port ? port : &Screen(); }
void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = Current();
  if (device) *device = nullptr;
}
void SetGWorld(CGrafPtr port, GDHandle) { SetPort(port); }

void SetStdCProcs(CQDProcs* procs) {
  if (procs) procs->bitsProc = &StdBits;
}
CQDProcs* GetPortGrafProcs(CGrafPtr port) { return port ? port->procs : nullptr; }
void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs) {
  if (port) port->procs = procs;
}

void GetBackColor(RGBColor* color) {
  if (color) *color = Current()->back;
}
void RGBBackColor(const RGBColor* color) {
  if (color) Current()->back = *color;
}

void StdBits(const BitMap* srcBits, const Rect*, const Rect* dstRect, SInt16 mode, RgnHandle) {
  OzDrawnBits d;
  d.depth = 1;
  // The high bit of rowBytes marks a PixMap. The cast is valid only when it is set; otherwise the
  // depth stays 1.
  if (srcBits && (srcBits->rowBytes & 0x8000)) d.depth = reinterpret_cast<const PixMap*>(srcBits)->pixelSize;
  d.mode = mode;
  if (dstRect) d.dstRect = *dstRect;
  d.backColor = Current()->back;
  Current()->drawn.push_back(d);
}

PicHandle GetPicture(SInt16 pictureID) {
  Handle h = GetResource(OzFourCC("PICT"), pictureID);
  SInt16 n = 0;
  // A resource that loads but is too short for its image count also yields null.
  return PictureImages(h, &n) ? reinterpret_cast<PicHandle>(h) : nullptr;
}

void DrawPicture(PicHandle picture, const Rect* dstRect) {
  Handle h = reinterpret_cast<Handle>(picture);
  SInt16 n = 0;
  if (!dstRect || !PictureImages(h, &n)) return;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  Rect frame = GetRect(p + 2);
  // Fixed for the whole loop: a bitsProc that switches ports changes where StdBits records, but
  // not whose procs are called.
  CGrafPtr port = Current();
  for (SInt16 i = 0; i < n; ++i) {
    const UInt8* image = p + kHeader + kImage * i;
    SInt16 depth = OzGetBE<SInt16>(image);
    SInt16 mode = OzGetBE<SInt16>(image + 2);
    Rect src = GetRect(image + 4);
    Rect dst;
    dst.top = Scale(src.top, frame.top, frame.bottom, dstRect->top, dstRect->bottom);
    dst.bottom = Scale(src.bottom, frame.top, frame.bottom, dstRect->top, dstRect->bottom);
    dst.left = Scale(src.left, frame.left, frame.right, dstRect->left, dstRect->right);
    dst.right = Scale(src.right, frame.left, frame.right, dstRect->left, dstRect->right);
    PixMap pix;
    BitMap bits;
    const BitMap* source = &bits;
    if (depth > 1) {
      pix.pixelSize = depth;
      pix.bounds = src;
      source = reinterpret_cast<const BitMap*>(&pix);
    } else {
      bits.rowBytes = 2;
      bits.bounds = src;
    }
    // Looked up again for each image, so procs replaced during one call apply from the next image.
    // A missing table or null entry falls back to StdBits.
    QDBitsProcPtr proc = (port->procs && port->procs->bitsProc) ? port->procs->bitsProc : &StdBits;
    proc(source, &src, &dst, mode, nullptr);
  }
}

CGrafPtr OzNewPort() { return new OzGrafPort; }
void OzDisposePort(CGrafPtr port) {
  if (!port || port == &Screen()) return;
  // Must come before the delete, or Current() would be left pointing at freed memory.
  if (Current() == port) Current() = &Screen();
  delete port;
}
// Returns a copy, so later drawing or disposing of the port doesn't affect the caller's list.
std::vector<OzDrawnBits> OzPortDrawing(CGrafPtr port) { return port ? port->drawn : std::vector<OzDrawnBits>(); }
