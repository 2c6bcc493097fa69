// Host calls of the engine over the InDesign host layers.
#include "engine/tbx_binding.h"
#include "engine/ozlog_summarydialog.h"

#include <utility>

#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzUtils.h"
#include "oz/tstring.h"

namespace {

// The front document, released when the holder goes.
struct FrontDocument {
  OzRef<OzDocument> doc{OzApplication::QueryCurDoc()};
};

}  // namespace

bool tbxb_pagename(const OzPageItem* item, int32_t textpos, StringPtr name) {
  // Page items of the host layer do not tell their page yet: lines carry no page label.
  (void)item;
  (void)textpos;
  name[0] = 0;
  return false;
}

bool tbxb_frontdocname(StringPtr name) {
  name[0] = 0;
  FrontDocument front;
  if (!front.doc) return false;
  tstring docname;
  front.doc->GetName(docname);
  docname.copy_sysstr(name, docname.length() > 255 ? 255 : docname.length(), 0);
  return true;
}

SInt16 tbxb_runlogdialog(const tbxb_logdialog& dialog) {
  OzUtils::AcquireDialogFocus focus;
  return ozlog_runsummarydialog(dialog);
}

void tbxb_viewlogasdoc(const OzFile& logfile, ConstStr255Param basename) {
  (void)logfile;  // placed into the primary text frame once page items can place files
  const double margins[4] = {36, 36, 36, 36};
  OzRef<OzDocument> doc(OzApplication::CreateDoc(basename, 612, 792, margins, true, false, 1, 1, 0, true));
  if (!doc) return;
  doc->EnableUndo(false);
  doc->ShowRulers(false);
  doc->EnableUndo(true);
}
