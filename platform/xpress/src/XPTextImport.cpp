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

// A null string has a null buffer and becomes empty text.
std::u16string Text(QXStringRef s) {
  const UniChar* b = QXStringGetBuffer(s);
  return b ? std::u16string(reinterpret_cast<const char16_t*>(b), size_t(QXStringGetLength(s))) : std::u16string();
}

// An empty file succeeds and leaves bytes as it was. Once opened, the file is closed whether or
// not reading worked.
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
    // A short read counts as a failure, so a partly filled buffer is not taken for the file.
    if (!err && count != size) err = eofErr;
  }
  OSErr closed = FSClose(ref);
  // The first error wins; a failure to close is reported when reading went well.
  return err ? err : closed;
}

// The file's text: UTF-8 after its mark, UTF-16 after a mark, else Mac Roman.
bool Decode(const std::string& bytes, std::u16string* text) {
  return OzDecodeTextBytes(bytes.data(), bytes.size(), OzUnmarkedText::kMacRoman, text);
}

}  // namespace

// doc holds kXPNoDoc until everything has succeeded, so a caller does not see a stale reference. A
// null title is allowed.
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

// Hands out a new copy of the title, which the caller must destroy.
OSErr xtgetdoctitle(XPDocRef doc, QXStringRef* title) {
  if (!title) return paramErr;
  *title = nullptr;
  Document* d = FindDoc(doc);
  if (!d) return paramErr;
  return QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(d->title.data()), SInt32(d->title.size()),
                                    title);
}

// Appends to the end of the story. The file is read and decoded in full first, so a failure there
// leaves the text unchanged.
OSErr xtimporttext(boxid box, const FSSpec* file) {
  if (!file || xtgettextlength(box) < 0) return paramErr;
  std::string bytes;
  if (OSErr err = ReadFile(file, &bytes)) return err;
  std::u16string text;
  if (!Decode(bytes, &text)) return paramErr;
  return xtinserttext(box, xtgettextlength(box), text);
}
