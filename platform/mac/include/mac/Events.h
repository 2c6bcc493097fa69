// Event Manager: the queue of pending user events. Nothing arrives by itself here: the
// host programs and tests post events, and the system's code polls the queue during long
// work. Window updates are recorded per window, as a redraw would be.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef struct OpaqueWindowPtr* WindowRef;
typedef UInt16 EventKind;
typedef UInt16 EventMask;

enum : EventKind {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  activateEvt = 8,
  osEvt = 15,
};
enum : EventMask {
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  activMask = 1 << activateEvt,
  osMask = UInt16(1u << osEvt),
  everyEvent = 0xFFFF,
};

struct EventRecord {
  EventKind what = nullEvent;
  UInt32 message = 0;  // for update and activate events: the window
  UInt32 when = 0;     // ticks
  SInt16 whereV = 0, whereH = 0;
  UInt16 modifiers = 0;
  WindowRef window = nullptr;  // the window of an update or activate event
};

// The first pending event of the mask, left in the queue; false when there is none.
Boolean EventAvail(EventMask mask, EventRecord* event);
// The same, taken out of the queue.
Boolean GetNextEvent(EventMask mask, EventRecord* event);
void FlushEvents(EventMask whichMask, EventMask stopMask);
// Redrawing a window in answer to its update event.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);

// Substitute controls.
void OzPostEvent(EventKind what, WindowRef window = nullptr);
SInt32 OzPendingEventCount();
SInt32 OzWindowUpdateCount(WindowRef window);  // completed BeginUpdate/EndUpdate pairs

OZ_MAC_API_END
