// A walk over a story someone else made: its hidden runs (link markers and the link strings
// they hold) and anchored boxes come from the document, and the values put in come from a
// data source. The input is the story, then a zero byte, then the value every link reads:
//   0x01       an opening link marker          0x03   an anchored picture box
//   0x02 n d   a closing marker with n bytes   other  a character (Latin-1)
// (n is two bytes, little-endian). Every walk of the story (update, update data, re-key,
// change marks) must end without a fault and leave a story whose hidden runs all read back;
// undoing the walks, one undo step, gives the story back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "../fuzz/FuzzMaxLen.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"
#include "xtension/tbxd_walk.h"

namespace {

constexpr size_t kMaxInput = 8192;  // past the 2048 bytes a link string may hold
tstring gValue;
std::map<std::string, std::string> gWritten;

SInt16 Get(tstring* value, int32_t*, StringPtr, ConstStr255Param, const tbxio_fieldnames&, tbxio_state*,
           tbxdd_tuple*) {
  *value = gValue;
  return 0;
}
SInt16 Set(int32_t*, StringPtr, const tstring*, ConstStr255Param, const tbxio_fieldnames&, tbxio_state*,
           tbxdd_tuple*, SInt16, SInt16) {
  return 0;
}
void Close(tbxio_state*, tbxdd_tuple*, ozlog_state*) {}
const tbxio_kindprocs kProcs{Get, Set, Close};

}  // namespace

OZ_FUZZ_MAX_LEN(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  size_t split = 0;
  while (split < size && data[split] != 0) ++split;
  gValue.clear();
  for (size_t i = split + 1; i < size; ++i) {
    UniChar u = data[i];
    gValue.append(&u, 1);
  }
  static tbxdd_tuple* tuple = [] {
    tbxdd_tuple* t = nullptr;
    const char text[] = "\t*Code\tNewKey\tSet\tName\tPrice\tDesc[T]\tPic\r";
    Handle h = NewHandle(sizeof text - 1);
    std::memcpy(*h, text, sizeof text - 1);
    const UniChar name[] = {'C', 'a', 't', 'a', 'l', 'o', 'g', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    tbxdd_createtuple(&t, OzFile(), name, h, noMap, 1, nullptr);
    DisposeHandle(h);
    tbxio_setkindprocs(kTbxioFileMakerRuntime, &kProcs);
    return t;
  }();
  if (!tuple) std::abort();
  tbxio_state* state = tbxio_newstate(kTbxioFileMakerRuntime, kTbxioUnicode);
  XPDocRef doc = OzXPNewDocument();
  fixedrect r{Fixed(36 << 16), Fixed(36 << 16), Fixed(400 << 16), Fixed(500 << 16)};
  boxid box = xtnewbox(doc, SInt16(xtnummasters(doc) + 1), kXPTextBoxTool, &r);
  std::u16string chars;
  auto flush = [&] {
    if (!chars.empty()) xtinserttext(box, -1, chars);
    chars.clear();
  };
  for (size_t i = 0; i < split; ++i) {
    if (data[i] == 1) {
      flush();
      xtinserthidden(box, -1, kTbxOpenMarker, "");
    } else if (data[i] == 2 && i + 2 < split) {
      flush();
      const size_t n = std::min<size_t>(size_t(data[i + 1]) | size_t(data[i + 2]) << 8, split - i - 3);
      xtinserthidden(box, -1, kTbxCloseMarker, std::string(reinterpret_cast<const char*>(data + i + 3), n));
      i += 2 + n;
    } else if (data[i] == 3) {
      flush();
      fixedrect pr{0, 0, Fixed(20 << 16), Fixed(20 << 16)};
      boxid pict = xtnewbox(doc, SInt16(xtnummasters(doc) + 1), kXPPictBoxTool, &pr);
      xtanchorbox(box, xtgettextlength(box), pict);
    } else {
      chars.push_back(char16_t(data[i]));
    }
  }
  flush();
  // The walks as one undo step: undoing it gives the story back as it was.
  std::u16string before;
  xtgettext(box, 0, -1, &before);
  xtbeginundo(doc, 0);
  for (tbxd_opcode op : {tbxd_opcode(kTbxdUpdateDocument), tbxd_opcode(kTbxdUpdateData), tbxd_opcode(kTbxdReplaceKeys),
                         tbxd_opcode(kTbxdChangeMarks)}) {
    SInt32 count = 0;
    const SInt16 result = tbxd_walkdocument(doc, 1, 1, 1, nullptr, op, kTbxdMarksOn, tuple, state, state, nullptr,
                                            &count);
    if (result != 0 && result != 1) std::abort();
  }
  xtendundo(doc);
  // Every hidden run of the story still reads whole.
  const SInt32 n = xtgettextlength(box);
  for (SInt32 at = xtfindhidden(box, 0, kXPHiddenAnyType, true); at >= 0; at = xtfindhidden(box, at + 1, kXPHiddenAnyType, true))
    if (xthiddendataend(box, at) < at + 1 || xthiddendataend(box, at) > n) std::abort();
  std::u16string after;
  if (xtundo(doc) != noErr || xtgettext(box, 0, -1, &after) != noErr || after != before) std::abort();
  tbxio_deletestate(&state, tuple, nullptr);
  OzXPCloseAllDocuments();
  return 0;
}
