// Host calls of the engine for programs that run in no host (tbxsnap, the benchmarks, the
// engine's host-free build): no page names, no front document, no log document; the
// summary dialog is the Mac OS one, answered as a host script answers it.
#include "engine/tbx_binding.h"
#include "engine/ozlog_summarydialog.h"

bool tbxb_pagename(const OzPageItem*, int32_t, StringPtr name) {
  name[0] = 0;
  return false;
}

bool tbxb_frontdocname(StringPtr name) {
  name[0] = 0;
  return false;
}

SInt16 tbxb_runlogdialog(const tbxb_logdialog& dialog) { return ozlog_runsummarydialog(dialog); }

void tbxb_viewlogasdoc(const OzFile&, ConstStr255Param) {}
