// Dialog item lists and pictures come from resource files: any bytes must either be
// refused whole or give a dialog whose every item can be read, clicked and typed into.
#include <cstdint>
#include <cstdlib>

#include "mac/Dialogs.h"
#include "mac/MacMemory.h"
#include "mac/OzScriptedAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handle h = nullptr;
  if (PtrToHand(data, &h, Size(size)) != 0) return 0;
  DialogRef d = OzNewDialogFromDITL(1, h);
  if (d) {
    for (SInt16 i = 1; i <= CountDITL(d); ++i) {
      DialogItemType type;
      Handle item;
      Rect box;
      GetDialogItem(d, i, &type, &item, &box);
      Str255 text;
      DialogItemType kind = DialogItemType(type & 0x7F);
      if (item && kind != kUserDialogItem && kind != kResourceControlDialogItem) GetDialogItemText(item, text);
      OzAnswerStep click;
      click.verb = OzAnswerStep::kHit;
      click.item = i;
      DialogItemIndex hit = 0;
      OzPlayDialogStep(d, click, nullptr, &hit);
      OzAnswerStep keys;
      keys.verb = OzAnswerStep::kKeys;
      keys.text = "ab\x08\x7F\x09";
      OzPlayDialogStep(d, keys, nullptr, &hit);
    }
    DisposeDialog(d);
  }
  // The same bytes as a picture drawn into a port.
  if (size >= 12) {
    CGrafPtr port = OzNewPort();
    SetPort(port);
    Rect r;
    r.bottom = 100;
    r.right = 100;
    DrawPicture(reinterpret_cast<PicHandle>(h), &r);
    SetPort(nullptr);
    OzDisposePort(port);
  }
  DisposeHandle(h);
  OzTakeDialogErrors();
  return 0;
}
