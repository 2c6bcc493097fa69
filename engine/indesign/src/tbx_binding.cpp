// Host calls of the engine over the InDesign host layers.
#include "engine/tbx_binding.h"
#include "engine/ozlog_summarydialog.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/XClasses.h"
#include "mac/UnicodeUtilities.h"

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

// The whole text of a session's log file; false when it cannot be read.
bool LogText(const OzFile& logfile, std::u16string* text) {
  FILE* f = logfile.GetName().length ? logfile.fopen("rb") : nullptr;
  if (!f) return false;
  std::string bytes;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  const bool read = !std::ferror(f);
  std::fclose(f);
  return read && OzDecodeTextBytes(bytes.data(), bytes.size(), OzUnmarkedText::kMacRoman, text);
}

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
  const double margins[4] = {36, 36, 36, 36};
  OzRef<OzDocument> doc(OzApplication::CreateDoc(basename, 612, 792, margins, true, false, 1, 1, 0, true));
  if (!doc) return;
  doc->EnableUndo(false);
  OzPageItem frame = doc->GetPrimaryTextItem();
  // The host's place takes pictures only: the log's text (Mac Roman, lines ended by
  // returns) goes into the frame's story itself.
  std::u16string text;
  if (frame.GetUID().IsValid() && !frame.PlaceFile(logfile, 0) && LogText(logfile, &text)) {
    XStory story(frame);
    story.ReplaceText(0, story.GetLength(), reinterpret_cast<const unsigned short*>(text.data()), text.size());
  }
  doc->ShowRulers(false);
  doc->EnableUndo(true);
}
