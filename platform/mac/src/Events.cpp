// The pending-event queue.
#include "mac/Events.h"

#include <deque>
#include <map>

#include "mac/OSUtils.h"

namespace {
// Holds posted events in one process-wide queue, oldest first. OzPostEvent appends; EventAvail
// copies the first event the mask admits, GetNextEvent also removes it, and with no match both
// hand back a default record and false. EndUpdate keeps a separate count per window.
struct Queue {
  std::deque<EventRecord> events;
  std::map<WindowRef, SInt32> updates;
};
Queue& Q() {
  static Queue q;
  return q;
}
// Bit n of the mask stands for event kind n: kind 6 tests 1 << 6 = 64. Kinds of 16 and up match no
// mask, so they stay queued.
bool InMask(EventKind what, EventMask mask) { return what < 16 && (mask & (1u << what)) != 0; }
}  // namespace

Boolean EventAvail(EventMask mask, EventRecord* event) {
  for (auto& e : Q().events)
    if (InMask(e.what, mask)) {
      if (event) *event = e;
      return true;
    }
  if (event) *event = EventRecord();
  return false;
}

Boolean GetNextEvent(EventMask mask, EventRecord* event) {
  auto& q = Q().events;
  for (auto it = q.begin(); it != q.end(); ++it)
    if (InMask(it->what, mask)) {
      if (event) *event = *it;
      q.erase(it);
      return true;
    }
  if (event) *event = EventRecord();
  return false;
}

void FlushEvents(EventMask whichMask, EventMask stopMask) {
  auto& q = Q().events;
  for (auto it = q.begin(); it != q.end();) {
    if (InMask(it->what, stopMask)) break;
    it = InMask(it->what, whichMask) ? q.erase(it) : std::next(it);
  }
}

void BeginUpdate(WindowRef) {}
void EndUpdate(WindowRef window) { Q().updates[window]++; }

void OzPostEvent(EventKind what, WindowRef window) {
  EventRecord e;
  e.what = what;
  e.window = window;
  e.message = UInt32(reinterpret_cast<uintptr_t>(window));
  e.when = TickCount();
  Q().events.push_back(e);
}

SInt32 OzPendingEventCount() { return SInt32(Q().events.size()); }
SInt32 OzWindowUpdateCount(WindowRef window) { return Q().updates[window]; }
