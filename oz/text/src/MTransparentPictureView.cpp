/*
 * Draws a picture resource so that its white areas let the background through. While the picture
 * plays, the port's bit-transfer routine is replaced by one that changes plain copies into
 * transparent ones.
 */
#include "oz/MTransparentPictureView.h"

#include <algorithm>

#include "indesign/PlugIn.h"
#include "mac/Resources.h"

namespace {

// The bit-transfer routine of the port while the picture is drawn.
void TransparentBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode, RgnHandle mask) {
  if (mode != srcCopy) return StdBits(srcBits, srcRect, dstRect, mode, mask);
  // The high bit of rowBytes marks a PixMap; only then may pixelSize be read. One-bit images use
  // srcOr instead, which leaves the destination alone under white pixels.
  bool colour = srcBits && (srcBits->rowBytes & 0x8000) && reinterpret_cast<const PixMap*>(srcBits)->pixelSize > 1;
  if (!colour) return StdBits(srcBits, srcRect, dstRect, srcOr, mask);
  RGBColor saved;
  GetBackColor(&saved);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  // Transparent mode skips pixels of the background colour, so that has to be white during the
  // transfer.
  RGBBackColor(&white);
  StdBits(srcBits, srcRect, dstRect, transparent, mask);
  RGBBackColor(&saved);
}

// The plug-in's picture: from its own resource file when it is loaded, else through the
// open resource files.
PicHandle LoadPicture(PluginID plugin, RsrcID id) {
  for (PlugIn* p : K2PlugInManager::GetLoadedPlugIns())
    if (p->GetPluginID() == plugin && p->GetResourceRefNum() >= 0) {
      SInt16 saved = CurResFile();
      // Get1Resource searches only the current resource file, so the plug-in's file is made
      // current and the former one put back at once.
      UseResFile(p->GetResourceRefNum());
      Handle h = Get1Resource(OzFourCC("PICT"), ResID(id));
      UseResFile(saved);
      if (h) return GetPicture(ResID(id)) ? reinterpret_cast<PicHandle>(h) : nullptr;
    }
  return GetPicture(ResID(id));
}

}  // namespace

void MTransparentPictureView::Draw() {
  PicHandle picture = LoadPicture(GetRsrcPluginID(), GetRsrcID());
  if (!picture) return;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  CQDProcs* savedProcs = GetPortGrafProcs(port);
  CQDProcs procs;
  SetStdCProcs(&procs);
  procs.bitsProc = &TransparentBits;
  SetPortGrafProcs(port, &procs);
  PMRect f = GetFrame();
  HIRect frame{{f.left, f.top}, {f.Width(), f.Height()}};
  Rect r = QDRectFromHIRect(frame);
  DrawPicture(picture, &r);
  // procs lives on this stack frame, so the port must not keep pointing to it after the return.
  SetPortGrafProcs(port, savedProcs);
  SetGWorld(port, device);
  ReleaseResource(reinterpret_cast<Handle>(picture));
}

// Accepts negative sizes by ordering the edges, and the casts drop fractions: x 10.8 with width -4
// gives left 6 and right 10.
Rect QDRectFromHIRect(const HIRect& rect) {
  double x0 = rect.origin.x, x1 = rect.origin.x + rect.size.width;
  double y0 = rect.origin.y, y1 = rect.origin.y + rect.size.height;
  Rect r;
  r.top = SInt16(std::min(y0, y1));
  r.left = SInt16(std::min(x0, x1));
  r.bottom = SInt16(std::max(y0, y1));
  r.right = SInt16(std::max(x0, x1));
  return r;
}
