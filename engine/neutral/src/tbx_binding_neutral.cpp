// Host calls of the engine for programs that run in no host (tbxsnap, the benchmarks, the
// engine's host-free build): no page names, no front document, no log document; the
// summary dialog is answered by its responder, as a host script answers it.
#include <utility>

#include "engine/tbx_binding.h"

namespace {

std::function<SInt16(const tbxb_logdialog&)>& LogDialogResponder() {
  static std::function<SInt16(const tbxb_logdialog&)> responder;
  return responder;
}

}  // namespace

bool tbxb_pagename(const OzPageItem*, int32_t, StringPtr name) {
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

void tbxb_viewlogasdoc(const OzFile&, ConstStr255Param) {}
