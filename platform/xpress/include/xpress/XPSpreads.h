// The host's calls that walks over a document use: the pages of a spread and where a page
// lies, the boxes of a spread in the host's order, a box's layer, undoing the last undo
// step, and the host commands an XTension may run.
//
// The substitute's documents are single-sided: spread n holds document page n (host page
// masters + n).
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"

OZ_XP_API_BEGIN

// The host pages of a spread (1-based); paramErr for an unknown document or spread.
OSErr xtgetspreadpages(XPDocRef doc, SInt16 spread, std::vector<SInt16>* hostPages);
// Where document page `page` (1-based, as the user counts them) lies: its spread and host
// page; paramErr for a page the document does not have.
OSErr xtpage2spread(XPDocRef doc, SInt16 page, SInt16* spread, SInt16* hostPage);

// Box order: 1 stacking order. The first box of a spread (kXPNoBox when it has none) and
// the box after one on the same spread.
enum : SInt16 { kXPStackingOrder = 1 };
boxid xtfirstbox(XPDocRef doc, SInt16 spread, SInt16 order);
boxid xtnextbox(boxid box, SInt16 order);

// The box's layer: whether it is shown and whether it is locked; paramErr for no box.
OSErr xtgetboxlayerstate(boxid box, Boolean* visible, Boolean* locked);

// Undo: the document as it was when its last outermost undo step began; paramErr when
// there is nothing to undo. Undoing is itself no step.
OSErr xtundo(XPDocRef doc);

// Host commands on the front document's current box. The delete-picture command removes
// the box's picture; it asks the user first unless the host's quiet setting is on
// (userCanceledErr then, since nobody answers here).
enum : SInt32 { kXPCmdDeletePicture = 0x300d0 };
OSErr xtdocommand(SInt32 command);
enum : SInt16 { kXPSysQuietCommands = 1 };
SInt16 xtgetsyssetting(SInt16 which);
void xtsetsyssetting(SInt16 which, SInt16 value);

// Substitute control: a slug collection that refuses every change (permErr) while locked.
void OzXPSetSlugsLocked(slugcollref coll, Boolean locked);

OZ_XP_API_END
