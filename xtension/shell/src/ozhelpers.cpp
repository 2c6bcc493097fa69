/*
 * Feeds a placeholder picture held in a resource to the host's picture import through file-like
 * callbacks, and spells out a key event as text. ozlib_initmissingpicthandler registers the
 * callbacks. ozlib_setmissingpict then describes the resource in a marked source record, raises
 * ozlib_xioenabled for the length of the import, and fits the result to the box. The callbacks
 * find that record through Source() and share its position, so open, seek and read act as on one
 * open file. The key text is left in the global tmpstr.
 */
#include "xtension/ozhelpers.h"

#include <algorithm>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "xtension/ozdoc.h"

OSType ozlib_xtid = OzFourCC("AIPL");
UInt8 ozlib_xioenabled = 0;
// Result of ozlib_keyeventtostring as a Pascal string. The next call overwrites it, so a caller
// that keeps the text must copy it first.
Str255 tmpstr;

// Both ends count: -1700 and -1799 give 1, -1699 gives 0.
SInt16 ozlib_isaeerror(OSErr error) { return error >= -1799 && error <= -1700 ? 1 : 0; }

// ---- Missing pictures ----

namespace {

constexpr Fixed kMinPlaceholderScale = 1966;  // 0.03
constexpr SInt32 kIOErr = ioErr;

// A source without our mark is treated like no source at all, which the open, seek and read
// callbacks turn into an I/O error.
ozlib_xiosource* Source(void* record) {
  auto* rec = static_cast<xiocbrec*>(record);
  auto* src = rec ? static_cast<ozlib_xiosource*>(rec->source) : nullptr;
  return src && src->mark == ozlib_xtid ? src : nullptr;
}

SInt32 Answer(void* record, SInt32 result) {
  static_cast<xiocbrec*>(record)->result = result;
  return result;
}

}  // namespace

SInt32 cb_xiogetfinfo(void* record) {
  auto* rec = static_cast<xiocbrec*>(record);
  if (ozlib_xiosource* src = Source(record)) {
    rec->filetype = OzFourCC("GIFf");
    rec->creator = ozlib_xtid;
    UniChar units[255];
    for (int i = 0; i < src->name[0]; ++i) units[i] = OzMacRomanToUnicode(src->name[i + 1]);
    // The record's old string is destroyed before the new one is made, and the field is nulled so
    // that it does not go on pointing at freed text.
    if (rec->name) QXStringDestroy(rec->name);
    rec->name = nullptr;
    QXStringCreateFromUniChars(units, src->name[0], &rec->name);
    rec->cdate = rec->mdate = 0;
  }
  return 0;
}

SInt32 cb_xioopen(void* record) {
  ozlib_xiosource* src = Source(record);
  if (!src) return Answer(record, kIOErr);
  src->position = 0;
  return Answer(record, 0);
}

SInt32 cb_xiosetfpos(void* record) {
  ozlib_xiosource* src = Source(record);
  if (!src) return Answer(record, kIOErr);
  // With a size of 500, a request for 900 lands on 500 and one for -10 on 0.
  src->position = std::clamp(static_cast<xiocbrec*>(record)->value, SInt32(0), src->size);
  return Answer(record, 0);
}

SInt32 cb_xioread(void* record) {
  auto* rec = static_cast<xiocbrec*>(record);
  ozlib_xiosource* src = Source(record);
  if (!src) {
    rec->value = 0;
    return Answer(record, kIOErr);
  }
  // A position or request from outside never reaches past the picture's bytes.
  src->position = std::clamp(src->position, SInt32(0), src->size);
  // With size 500, position 480 and a request for 100, count becomes 20. At the end of the data it
  // is 0 with a result of 0, so the end shows in the count and not as an error.
  SInt32 count = std::clamp(rec->value, SInt32(0), src->size - src->position);
  if (count > 0 && rec->buffer && src->data) BlockMoveData(*src->data + src->position, rec->buffer, count);
  else count = 0;
  src->position += count;
  rec->value = count;
  rec->result = 0;
  return 0;
}

SInt32 cb_xioclose(void* record) { return Answer(record, 0); }

SInt32 cb_xiogeteof(void* record) {
  auto* rec = static_cast<xiocbrec*>(record);
  ozlib_xiosource* src = Source(record);
  rec->value = src ? src->size : 0;
  return Answer(record, src ? 0 : kIOErr);
}

SInt32 cb_xiogetfpos(void* record) {
  auto* rec = static_cast<xiocbrec*>(record);
  ozlib_xiosource* src = Source(record);
  rec->value = src ? src->position : 0;
  return Answer(record, src ? 0 : kIOErr);
}

SInt32 cb_xiohandleboxdata(void* record) {
  if (!ozlib_xioenabled) return 0;  // the box data is someone else's
  auto* rec = static_cast<xiocbrec*>(record);
  rec->dataowner = ozlib_xtid;
  rec->claimed = 1;
  return kOzBoxDataClaimed;
}

SInt32 cb_xiodisposeextdata(void*) { return 0; }
SInt32 cb_xiosetupnextfile(void*) { return 0; }
SInt32 cb_xiocopyfiledef(void*) { return 0; }
SInt32 cb_xiocomparefiledef(void*) { return 0; }

SInt16 ozlib_initmissingpicthandler() {
  const struct {
    SInt32 code;
    xtcallbackproc proc;
  } table[] = {
      {kXPCBGetFInfo, cb_xiogetfinfo},           {kXPCBOpen, cb_xioopen},
      {kXPCBSetFPos, cb_xiosetfpos},             {kXPCBRead, cb_xioread},
      {kXPCBClose, cb_xioclose},                 {kXPCBGetEOF, cb_xiogeteof},
      {kXPCBGetFPos, cb_xiogetfpos},             {kXPCBHandleBoxData, cb_xiohandleboxdata},
      {kXPCBDisposeExtData, cb_xiodisposeextdata}, {kXPCBSetupNextFile, cb_xiosetupnextfile},
      {kXPCBCopyFileDef, cb_xiocopyfiledef},     {kXPCBCompareFileDef, cb_xiocomparefiledef},
  };
  for (auto& t : table) xtregistercallback(t.code, t.proc, 7, 200);
  return 1;
}

OSErr ozlib_setmissingpict(boxid box, ConstStr255Param missingName, OSType fileType) {
  Handle h = GetResource(kOzPlaceholderType, kOzPlaceholderID);
  if (!h) {
    OSErr err = ResError();
    return err ? err : OSErr(resNotFound);
  }
  ozlib_xiosource src{};
  src.mark = ozlib_xtid;
  src.data = h;
  src.size = SInt32(GetHandleSize(h));
  if (missingName) std::memcpy(src.name, missingName, size_t(missingName[0]) + 1);
  ozlib_xioenabled = 1;
  OSErr err = xtimportpicturexio(box, &src);
  ozlib_xioenabled = 0;
  // The resource must outlive the import, since cb_xioread copies straight from its handle.
  ReleaseResource(h);
  boxrec r;
  if (err == noErr && xtgetboxrec(box, &r) == noErr && r.haspict && r.pictwidth > 0 && r.pictheight > 0) {
    Fixed byHeight = xtfixdiv(r.bounds.bottom - r.bounds.top, r.pictheight);
    Fixed byWidth = xtfixdiv(r.bounds.right - r.bounds.left, r.pictwidth);
    // The smaller ratio keeps the whole picture inside the box, and the upper limit keeps a small
    // one from being enlarged. A box 100 high and 200 wide with a picture 50 high and 400 wide
    // gives 2.0 and 0.5, so the scale is 0.5 and the picture becomes 25 by 200.
    Fixed scale = std::clamp(std::min(byHeight, byWidth), kMinPlaceholderScale, kFixedOne);
    r.scaleh = r.scalev = scale;
    r.pictbounds = fixedrect{0, 0, xtfixmul(r.pictheight, scale), xtfixmul(r.pictwidth, scale)};
    r.picttype = fileType ? fileType : OzFourCC("PICT");
    xtsetboxrec(box, &r);
  }
  return err;
}

// ---- Shortcuts ----

void ozlib_keyeventtostring(const xteventref* event, SInt16 keyNameList, SInt16 modifierNameList) {
  Str255 item;
  tmpstr[0] = 0;
  // Adds to tmpstr what still fits in 255 bytes and drops the rest, so the length byte cannot
  // wrap.
  auto append = [](const UInt8* bytes, int n) {
    n = std::min(n, 255 - tmpstr[0]);
    std::memcpy(tmpstr + 1 + tmpstr[0], bytes, size_t(n));
    tmpstr[0] = UInt8(tmpstr[0] + n);
  };
  auto appendItem = [&](SInt16 list, SInt16 index) {
    GetIndString(item, list, index);
    append(item + 1, item[0]);
  };
  if (!event || event->kind != kXPEventKeyDown || event->keycode >= 128) {
    appendItem(modifierNameList, 7);
    return;
  }
  const struct {
    UInt16 bit;
    SInt16 item;
  } modifiers[] = {{kXPCmdKey, 5}, {kXPOptionKey, 2}, {kXPShiftKey, 4}, {kXPControlKey, 1}, {kXPAlphaLock, 3}};
  // The table's order decides the order of the modifier names in the text, whatever the values of
  // the bits.
  for (auto& m : modifiers)
    if (event->modifiers & m.bit) appendItem(modifierNameList, m.item);
  Str255 key;
  // String lists count from 1 and key codes from 0, hence the added one.
  GetIndString(key, keyNameList, SInt16(event->keycode + 1));
  // A key name of three or more bytes loses its first two: of five bytes, the last three are
  // added. A shorter one is added whole, after modifier list item 6.
  if (key[0] >= 3) {
    append(key + 3, key[0] - 2);
  } else {
    appendItem(modifierNameList, 6);
    append(key + 1, key[0]);
  }
}
