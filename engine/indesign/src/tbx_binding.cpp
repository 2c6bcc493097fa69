// Host calls of the engine over the InDesign host layers.
#include "engine/tbx_binding.h"

#include <utility>

namespace {

std::function<SInt16(const tbxb_logdialog&)>& LogDialogResponder() {
  static std::function<SInt16(const tbxb_logdialog&)> responder;
  return responder;
}

}  // namespace

bool tbxb_pagename(const OzPageItem* item, int32_t textpos, StringPtr name) {
  (void)item;
  (void)textpos;
  name[0] = 0;
  return false;
}

bool tbxb_frontdocname(StringPtr name) {
  name[0] = 0;
  return false;
}

SInt16 tbxb_runlogdialog(const tbxb_logdialog& dialog) {
  auto& responder = LogDialogResponder();
  if (!responder) return 1;
  SInt16 hit = responder(dialog);
  return (hit == 2 && dialog.canview) ? 2 : 1;
}

void tbxb_setlogdialogresponder(std::function<SInt16(const tbxb_logdialog&)> responder) {
  LogDialogResponder() = std::move(responder);
}

void tbxb_viewlogasdoc(const OzFile& logfile, ConstStr255Param basename) {
  (void)logfile;
  (void)basename;
}
