// New documents made by an XTension, and importing a text file into a text box.
#include <string>
#include <vector>

#include "XPModel.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPLayout.h"
#include "xpress/XPText.h"

using namespace xpm;

namespace {

std::u16string Text(QXStringRef s) {
  const UniChar* b = QXStringGetBuffer(s);
  return b ? std::u16string(reinterpret_cast<const char16_t*>(b), size_t(QXStringGetLength(s))) : std::u16string();
}

OSErr ReadFile(const FSSpec* file, std::string* bytes) {
  SInt16 ref = 0;
  OSErr err = FSpOpenDF(file, fsRdPerm, &ref);
  if (err) return err;
  SInt32 size = 0;
  err = GetEOF(ref, &size);
  if (!err && size > 0) {
    bytes->resize(size_t(size));
    SInt32 count = size;
    err = FSRead(ref, &count, bytes->data());
    if (!err && count != size) err = eofErr;
  }
  OSErr closed = FSClose(ref);
  return err ? err : closed;
}

// The file's text: UTF-8 after its mark, UTF-16 after a mark, else Mac Roman.
bool Decode(const std::string& bytes, std::u16string* text) {
  auto b = reinterpret_cast<const UInt8*>(bytes.data());
  const size_t n = bytes.size();
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    for (size_t i = 3; i < n;) {
      int32_t width = 0;
      int32_t c = OzUTF8Decode(b + i, int64_t(n - i), &width);
      if (c < 0) return false;
      if (c > 0xFFFF) {
        text->push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        text->push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        text->push_back(char16_t(c));
      }
      i += size_t(width);
    }
    return true;
  }
  if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
    const bool little = b[0] == 0xFF;
    for (size_t i = 2; i + 1 < n; i += 2)
      text->push_back(char16_t(little ? b[i] | (b[i + 1] << 8) : (b[i] << 8) | b[i + 1]));
    return true;
  }
  for (size_t i = 0; i < n; ++i) text->push_back(char16_t(OzMacRomanToUnicode(b[i])));
  return true;
}

}  // namespace

OSErr xtnewdocument(const OzXPDocSetup* setup, QXStringRef title, XPDocRef* doc) {
  if (!setup || !doc) return paramErr;
  *doc = kXPNoDoc;
  if (setup->pages < 1 || setup->columns < 1 || setup->width <= 0 || setup->height <= 0) return paramErr;
  XPDocRef made = OzXPNewDocumentWith(*setup);
  if (made == kXPNoDoc) return memFullErr;
  FindDoc(made)->title = Text(title);
  *doc = made;
  return noErr;
}

OSErr xtgetdoctitle(XPDocRef doc, QXStringRef* title) {
  if (!title) return paramErr;
  *title = nullptr;
  Document* d = FindDoc(doc);
  if (!d) return paramErr;
  return QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(d->title.data()), SInt32(d->title.size()),
                                    title);
}

OSErr xtimporttext(boxid box, const FSSpec* file) {
  if (!file || xtgettextlength(box) < 0) return paramErr;
  std::string bytes;
  if (OSErr err = ReadFile(file, &bytes)) return err;
  std::u16string text;
  if (!Decode(bytes, &text)) return paramErr;
  return xtinserttext(box, xtgettextlength(box), text);
}
