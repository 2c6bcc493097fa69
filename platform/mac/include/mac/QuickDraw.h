// QuickDraw, as far as pictures go: ports with replaceable bottleneck routines, background
// colours, and pictures ('PICT' resources) drawn through the port's bit-transfer routine.
// Nothing is drawn: each port records the bit images that reach the standard routine
// (transfer mode, depth, destination and background colour), so tests can see what a
// person would have seen.
//
// A picture here is the substitute's own recording, a 'PICT' resource laid out as:
//   offset size
//   0      2    picture size (the whole resource, big-endian, as in a real picture)
//   2      8    frame: top, left, bottom, right (SInt16 each)
//   10     2    number of bit images n
//   12     12*n each image: depth (SInt16: 1 for a one-bit bitmap, 8/16/32 for colour pixels),
//               transfer mode (SInt16), source rectangle (4 x SInt16)
// Anything shorter than it claims is no picture (GetPicture gives null).
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

struct Point {
  SInt16 v = 0, h = 0;
};
struct Rect {
  SInt16 top = 0, left = 0, bottom = 0, right = 0;
};
// Core Graphics geometry, in which the window system gives view frames.
struct CGPoint {
  double x = 0, y = 0;
};
struct CGSize {
  double width = 0, height = 0;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef CGRect HIRect;

struct RGBColor {
  UInt16 red = 0, green = 0, blue = 0;
};

// Transfer modes.
enum : SInt16 { srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3, transparent = 36 };

// A one-bit image; a colour image is a PixMap, told apart by bit 15 of rowBytes.
struct BitMap {
  Ptr baseAddr = nullptr;
  SInt16 rowBytes = 0;
  Rect bounds;
};
struct PixMap {
  Ptr baseAddr = nullptr;
  SInt16 rowBytes = SInt16(0x8000);
  Rect bounds;
  SInt16 pixelSize = 32;
};
typedef struct OzRegion** RgnHandle;

typedef void (*QDBitsProcPtr)(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
                              RgnHandle maskRgn);
struct CQDProcs {
  QDBitsProcPtr bitsProc = nullptr;
};

typedef struct OzGrafPort* CGrafPtr;
typedef CGrafPtr GrafPtr;
typedef struct OzGDevice** GDHandle;

struct Picture {
  SInt16 picSize;
  Rect picFrame;
};
typedef Picture** PicHandle;

// Ports. The current port starts as the screen's.
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);
void SetStdCProcs(CQDProcs* procs);
CQDProcs* GetPortGrafProcs(CGrafPtr port);  // null when the port uses the standard routines
void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs);
void GetBackColor(RGBColor* color);
void RGBBackColor(const RGBColor* color);
// The standard bit-transfer routine: records the image in the current port.
void StdBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode, RgnHandle maskRgn);

// Pictures. GetPicture's handle belongs to the Resource Manager (ReleaseResource).
PicHandle GetPicture(SInt16 pictureID);
// Plays the picture's images, scaled into dstRect, through the port's bit-transfer routine.
void DrawPicture(PicHandle picture, const Rect* dstRect);

// Substitute controls: ports of windows and what reached them.
struct OzDrawnBits {
  SInt16 depth = 0;  // 1 for a one-bit image
  SInt16 mode = 0;
  Rect dstRect;
  RGBColor backColor;
};
CGrafPtr OzNewPort();
void OzDisposePort(CGrafPtr port);
std::vector<OzDrawnBits> OzPortDrawing(CGrafPtr port);

OZ_MAC_API_END
