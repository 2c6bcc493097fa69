// Dialog helpers and the about box.
#include "xtension/ozdialogs.h"

#include <cstring>

#include "mac/MacErrors.h"
#include "xtension/ozlib.h"
#include "xtension/xcs.h"

// Base to which tbx_doabout adds its dialog's offset, 0, to get the callback code for the host.
SInt32 tbx_basecbcode = 0;

namespace {

// A host string of a Mac Roman text (empty for null); the caller destroys it.
QXStringRef HostString(ConstStr255Param text) {
  // The zeroed buffer makes a null text an empty string. 256 units hold the longest Pascal string,
  // 255 characters, and its terminator.
  xchar units[256] = {0};
  if (text) xcscpy_str(units, 256, text);
  QXStringRef s = nullptr;
  xcsget_qxstring(units, &s);
  return s;
}

// When no host string can be made, the control keeps its old text.
void SetText(XPControlRef item, ConstStr255Param text, bool shortened) {
  QXStringRef s = HostString(text);
  if (!s) return;
  if (shortened)
    xtsetcontroltextshortened(item, s);
  else
    xtsetcontroltext(item, s);
  QXStringDestroy(s);
}

// Takes over `s` and destroys it once it is copied. On an error the string is left alone, and
// `text` keeps the empty value the callers gave it.
OSErr GetText(QXStringRef s, OSErr err, SInt32 capacity, StringPtr text) {
  if (err) return err;
  strcpy_qxstring(text, capacity, s);
  QXStringDestroy(s);
  return noErr;
}

}  // namespace

void xd_txt_settext(XPControlRef item, ConstStr255Param text) { SetText(item, text, false); }

void xd_edt_set(XPControlRef item, ConstStr255Param text, Boolean select) {
  SetText(item, text, false);
  // The end lies beyond the longest text a Pascal string can set, so the whole field is selected.
  if (select) xtselectcontroltext(item, 0, 32767);
}

// Acts on whichever dialog is in front at the time, so the dialog meant must already be there.
void xd_setdlgtitle(ConstStr255Param title) {
  QXStringRef s = HostString(title);
  if (!s) return;
  xtsetdialogtitle(xtgetfrontdialog(), s);
  QXStringDestroy(s);
}

OSErr xd_edt_get(XPControlRef item, StringPtr text) {
  if (!text) return paramErr;
  text[0] = 0;
  QXStringRef s = nullptr;
  OSErr err = xtgetcontroltext(item, &s);
  return GetText(s, err, 256, text);
}

OSErr xd_lst_getrowstring(XPControlRef item, SInt32 row, StringPtr text) {
  return xd_lst_getrowtext(item, row, 256, text);
}

// Larger capacities are cut to 256, since the length byte cannot describe more than 255
// characters.
OSErr xd_lst_getrowtext(XPControlRef item, SInt32 row, SInt32 capacity, StringPtr text) {
  if (!text || capacity <= 0) return paramErr;
  text[0] = 0;
  QXStringRef s = nullptr;
  OSErr err = xtgetlistrow(item, row, &s);
  return GetText(s, err, capacity > 256 ? 256 : capacity, text);
}

void ozlib_setfieldfromfss(XPControlRef item, const FSSpec* spec) {
  Str255 path;
  path[0] = 0;
  if (!spec || ozlib_getpathfromfsspec(path, spec) != noErr || path[0] == 0) {
    // "...:" and the name, as much of it as fits.
    std::memcpy(path, "\004...:", 5);
    if (spec) {
      // Four characters are taken by the prefix, and 4 + 251 = 255 fills the string. An
      // 8-character name gives a length of 12, and a null spec leaves the prefix alone.
      const SInt32 n = spec->name[0] > 251 ? 251 : spec->name[0];
      std::memcpy(path + 5, spec->name + 1, size_t(n));
      path[0] = UInt8(4 + n);
    }
  }
  SetText(item, path, true);
}

// The host calls this once per message, with the block tbx_doabout passed as the parameter. A null
// block is tolerated: the dialog ID becomes 0 and the title is left as it was.
SInt32 ozlib_aboutwap(void* record) {
  auto rec = static_cast<xtwaprocrec*>(record);
  auto params = static_cast<const ozlib_aboutparams*>(rec->parameter);
  switch (rec->message) {
    case kXPWAWhichDialog:
      rec->dialogid = params ? params->dialogid : 0;
      break;
    case kXPWAInitialise: {
      Str255 info;
      ozlib_getversions(info, nullptr);
      xd_txt_settext(xtgetcontrol(rec->dialog, 5), info);
      if (params) xd_setdlgtitle(params->product);
      break;
    }
    case kXPWAReset:
      for (SInt16 i = 3; i <= 9; ++i) xtsetcontrolstyle(xtgetcontrol(rec->dialog, i), 1);
      for (SInt16 i = 10; i <= 16; ++i) xtsetcontrolstyle(xtgetcontrol(rec->dialog, i), 5);
      xtsetcontrolstyle(xtgetcontrol(rec->dialog, 2), 264);
      xtresetcontrol(xtgetcontrol(rec->dialog, 17));
      xtresetcontrol(xtgetcontrol(rec->dialog, 18));
      break;
    default:
      break;
  }
  return 0;
}

OSErr tbx_doabout() {
  // The block lives on this stack frame. That is enough because the callback uses it only while
  // the modal call below is running.
  ozlib_aboutparams params{};
  params.dialogid = kOzAboutDialog;
  xchar name[256];
  GetIndXString(name, 256, 29560, 1);
  strcpy_xcs(params.product, 256, name);
  SInt16 answer = 0;
  return xtdomodal(tbx_basecbcode + 0, &params, &answer);
}
