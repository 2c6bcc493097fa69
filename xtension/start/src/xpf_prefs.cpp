// The XTension's preferences file, opened through the host and kept beside the
// XTension's own resource file in the chain.
#include "mac/MacErrors.h"
#include "mac/Resources.h"
#include "xtension/tbxsettings.h"

SInt16 xtWritableResFNum = -1;
SInt16 myxtresfnum = -1;

namespace {
constexpr UInt8 kPrefsName[] = "\x0BTabulux.prf";
}  // namespace

SInt16 xpf_init() {
  const SInt16 current = CurResFile();
  SInt16 ref = -1;
  OSErr err = xtPrefsOpen(2, 3, kPrefsName, &ref);
  if (current != -1) UseResFile(current);
  if (err != noErr || ref == -1) return 0;
  xtWritableResFNum = ref;
  return 1;
}

void xpf_exit() {
  if (xtWritableResFNum != -1 && xtWritableResFNum != CurResFile()) CloseResFile(xtWritableResFNum);
  xtWritableResFNum = -1;
}

OSErr xpf_usewritableresfile(Boolean on) {
  if (on && xtWritableResFNum != -1) {
    UseResFile(xtWritableResFNum);
    if (ResError() == resFNotFound) {
      // The file was closed behind our back: open it again.
      xtWritableResFNum = -1;
      if (!xpf_init()) return resFNotFound;
      UseResFile(xtWritableResFNum);
    }
    return ResError();
  }
  if (myxtresfnum != -1) UseResFile(myxtresfnum);
  return ResError();
}
