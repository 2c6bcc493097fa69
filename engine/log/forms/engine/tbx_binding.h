// What the session log (and the host-neutral engine) ask of the host they run in. Each
// binding defines these: engine/indesign over the InDesign host layers, engine/neutral for
// programs without a host. The XTension's binding answers the same header name with its own forms.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class OzFile;
class OzPageItem;

// The page an item (or, with textpos >= 0, that position of its story) lies on: true with
// the page's name; false without an item or on the pasteboard.
bool tbxb_pagename(const OzPageItem* item, int32_t textpos, StringPtr name);

// The front document's name; false when no document is open.
bool tbxb_frontdocname(StringPtr name);

// The summary dialog of a session: a modal dialog of the given resource, run until item 1
// (done) or 2 (view the log) is hit. Item 3 is hidden; item 2 is enabled only with a log.
struct tbxb_logdialog {
  SInt16 dialogid;
  Str255 title;     // the log's base name
  Str255 worst;     // item 4
  Str255 summary;   // item 5 (empty: the item is left empty)
  bool canview;     // item 2 enabled
};
// The item that closed the dialog: 1 or 2 (engine/ozlog_summarydialog.h has the Mac OS form).
SInt16 tbxb_runlogdialog(const tbxb_logdialog& dialog);

// Opens the log file as a new document named `basename` (US Letter, 36-point margins, the
// log's text placed in its primary text frame).
void tbxb_viewlogasdoc(const OzFile& logfile, ConstStr255Param basename);
