// The host's picture groups and its callbacks by code.
//
// An XTension registers procedures for callback codes (a value and a priority with each);
// the host calls them, highest priority first, with one record per call. The picture
// import filters read a file's natural size (pixels at 72 dpi) with stb_image; XIO import
// reads the picture from an XTension's own source through the picture-file callbacks.
#pragma once
#include <vector>

#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 (*xtcallbackproc)(void* record);
// Registers a procedure for a code; paramErr for a null procedure.
OSErr xtregistercallback(SInt32 code, xtcallbackproc proc, SInt32 value, SInt32 priority);
// Calls the code's procedures until one returns non-zero; that result, or 0.
SInt32 xtcallcallbacks(SInt32 code, void* record);
Boolean OzXPHasCallback(SInt32 code);
void OzXPResetCallbacks();
// What is registered for a code, highest priority first (tests and the host program).
struct OzXPCallbackInfo {
  xtcallbackproc proc;
  SInt32 value, priority;
};
std::vector<OzXPCallbackInfo> OzXPCallbacksOf(SInt32 code);

// Picture-file callback codes and their record.
enum : SInt32 {
  kXPCBGetFInfo = 417,
  kXPCBSetFPos = 419,
  kXPCBRead = 420,
  kXPCBClose = 421,
  kXPCBGetEOF = 422,
  kXPCBHandleBoxData = 424,
  kXPCBDisposeExtData = 425,
  kXPCBSetupNextFile = 426,
  kXPCBCopyFileDef = 427,
  kXPCBCompareFileDef = 428,
  kXPCBOpen = 941,
  kXPCBGetFPos = 942,
};
struct xiocbrec {
  void* source;       // the picture source the import names (the XTension's own record)
  SInt32 value;       // position in, or the count / position / size out
  void* buffer;       // reads
  SInt32 result;      // the operation's Mac OS result
  OSType filetype, creator;  // get file info
  QXStringRef name;   // get file info: a new host string the host destroys
  UInt32 cdate, mdate;
  OSType dataowner;   // handle box data: who keeps the picture's data
  UInt8 claimed;      // handle box data: an XTension took the box data
  boxid box;
};

// The import's flag word (the first word of the picture-location record).
enum : SInt16 {
  kXPImportPlain = 1,  // the new picture starts plain; without it a box that shows a picture keeps its look
};
// Imports a picture file into a picture box through the import filters, at its natural
// size. A picture starts plain (scale 100 %, offsets, flips and angles 0, no colour of its
// own, shade 100 %) in an empty box or with kXPImportPlain; otherwise it takes the old
// picture's scales, offsets, flips, angles, colour and shade. -43 for a missing file, -50
// for no picture box or a file no filter reads.
OSErr xtimportpicture(boxid box, const FSSpec* file, SInt16 flags);
// Imports from an XTension's picture source through the picture-file callbacks (open, size,
// reads, close, then handle box data). The result is the callbacks' error, -50 for data no
// filter reads. The box's picture path is the name the file-info callback gave.
OSErr xtimportpicturexio(boxid box, void* source);
// Positions the picture: 0 top left, 1 centred, 2 scaled to fit the box proportionally and
// centred; paramErr without a picture.
OSErr xtpositionpicture(boxid box, SInt16 value);
// The picture's path (colon form, at most 255 bytes); fnfErr without a picture.
OSErr xtgetpicturepath(boxid box, Str255 path);
// The box data owner handle box data named (0 none).
OSType OzXPPictureOwner(boxid box);

OZ_XP_API_END
