// The host's text-style group as a writer reads it: a story's runs of character attributes
// and of paragraph formats, each run with its length, and for character runs their kind.
//
// A character run is all one kind: text (one attribute record and style sheet throughout),
// an anchored box (its three positions), page-number characters, a hidden-text marker (one
// position; the kind is the hidden text's four-character type) or the chunk of bytes that
// follows a marker. Paragraph runs are whole paragraphs, each ending with its return (the
// last one may end without).
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"
#include "xpress/XPText.h"

OZ_XP_API_BEGIN

enum : SInt32 {
  kXPRunText = 0,
  kXPRunAnchor = 1,
  kXPRunPrevPage = 5,
  kXPRunCurPage = 6,
  kXPRunNextPage = 7,
  kXPRunHiddenChunk = 128,
};

struct xtcharrun {
  SInt32 length;  // positions
  SInt32 kind;    // kXPRun..., or a hidden marker's type
  charrec rec;
  SInt16 styleid;  // -2: the paragraph style sheet's own character attributes
};
struct xtpararun {
  SInt32 length;
  pararec rec;
  SInt16 styleid;
  std::vector<tabrec> tabs;
};

// The runs of a text box's story; paramErr for no text box, memFullErr without memory.
OSErr xtgetcharruns(boxid box, std::vector<xtcharrun>* runs);
OSErr xtgetpararuns(boxid box, std::vector<xtpararun>* runs);
// The box anchored at a story position (any of its three); kXPNoBox when there is none.
boxid xtgetanchoredbox(boxid textbox, SInt32 offset);

OZ_XP_API_END
