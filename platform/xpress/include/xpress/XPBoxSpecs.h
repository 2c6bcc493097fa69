// The host's box settings as its writers read them: the shape and appearance of a box
// beyond its box record (frame, runaround, background and blend, options, text-box and
// line settings, its name); the host's stacking-order walk, multi-box selection, layer
// names and placed PDF pages.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"
#include "xpress/XPStrings.h"

OZ_XP_API_BEGIN

struct boxspec {
  UInt8 shape;        // 5 rectangle, 6 rounded, 7 concave, 8 bevelled, 9 oval; lines 1 plain, 2 orthogonal
  UInt8 suppressprint, suppresspict, locked;
  UInt8 notalone;     // a member the host does not write on its own
  UInt8 pad;
  Fixed angle, skew;  // the box's own angles, in degrees
  Fixed radius;       // corner radius (shapes 6 to 8)
  SInt16 framestyle;  // a dash-or-stripe id, or a bitmap frame code when framebitmap
  UInt8 framebitmap;
  UInt8 framenone, gapnone, bgnone;
  SInt16 framecolor, gapcolor;
  Fixed frameshade, gapshade, frame2, gap2;
  UInt8 runtype;      // 0 none, 1 item, 2 auto, 3 manual, 4 embedded path, 5 alpha, 7 same as clipping, 8 picture bounds
  UInt8 runflags;     // 1 E, 2 I, 4 O
  UInt8 runvalue;
  UInt8 anchoralign;  // 1 ascent, 0 baseline
  Fixed runvalues[3];
  Fixed outsets[4];   // top, left, bottom, right
  Fixed anchoroffset;
  SInt16 bgcolor;
  SInt16 blendcolor;
  Fixed bgshade, bg2;
  SInt32 blendkind;   // 0 solid (no blend), 10000 and up the blend styles
  Fixed blend1, blend2, blendangle;
  Fixed insets[4];    // text boxes: top, left, bottom, right
  Fixed firstbaseline;
  UInt8 baselinemin;  // bit 0 the first minimum bit, bit 1 the second
  UInt8 valign;       // 0 top, 1 centre, 2 bottom, 3 justified
  UInt8 lineends;     // lines: the arrowhead code 0..5
  UInt8 pad2;
  Fixed interparamax;
  UniChar name[64];   // the box's name, zero-terminated
};

// A box's settings; paramErr for an unknown box. A new box has the defaults of its
// tool: a rectangle (a plain line), no frame style, black frame and white gap at 100 % and
// 0 %, runaround item (none for lines), a white background at 100 %, no blend, insets of
// the box record's inset.
OSErr xtgetboxspec(boxid box, boxspec* spec);
OSErr xtsetboxspec(boxid box, const boxspec* spec);
// The stacking-order walk: the box above (kXPNoBox at the top of the page's stack).
boxid xtgetnextbox(boxid box);
// The boxes the user selected with the item tool (two or more make a multi-box selection).
std::vector<boxid> xtgetselectedboxes(XPDocRef doc);
OSErr OzXPSelectBoxes(XPDocRef doc, const std::vector<boxid>& boxes);
// The name of a layer (1 the default layer); paramErr for none.
OSErr xtgetlayername(XPDocRef doc, SInt16 layer, QXStringRef* name);
SInt16 xtgetboxlayer(boxid box);  // 0 for an unknown box
// A placed PDF page of a picture box: noErr with its page index (0 the first) and crop code;
// fnfErr when the box shows no PDF.
OSErr xtgetplacedpdf(boxid box, SInt16* pageindex, SInt16* crop);
OSErr OzXPSetPlacedPDF(boxid box, SInt16 pageindex, SInt16 crop);

OZ_XP_API_END
