// A front document with boxes and text for the walk tests, closed again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mac/MacErrors.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"
#include "xtension/tbxlib.h"

namespace walktest {

// Builds a Pascal string: a length byte, then the characters with no terminator. The length must
// fit that one byte, so s may hold at most 255 bytes, and p needs room for one more.
inline void SetP(UInt8* p, const std::string& s) {
  p[0] = UInt8(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}
inline std::string P(const UInt8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Zeroing the record first leaves flags and placement at 0 until a test sets them.
inline tbx_keyfield Link(const std::string& key, const std::string& field, SInt32 keytype = 0) {
  tbx_keyfield k{};
  SetP(k.ddname, "Catalog.dd");
  SetP(k.key, key);
  SetP(k.field, field);
  k.keytype = keytype;
  return k;
}

// The story's plain text, hidden runs written [type:data] and anchors as @.
inline std::string Shown(boxid box) {
  std::u16string u;
  xtgettext(box, 0, -1, &u);
  std::string out;
  // No step here, because each kind of item advances i by its own width.
  for (SInt32 i = 0; i < SInt32(u.size());) {
    OSType type;
    std::string bytes;
    if (xtgethiddenrun(box, i, &type, &bytes) == noErr) {
      // The type unpacks high byte first, so 'AIPD' without data shows as [AIPD].
      char t[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
      out += std::string("[") + t + (bytes.empty() ? "" : ":" + bytes) + "]";
      i = xthiddendataend(box, i);
      continue;
    }
    if (u[size_t(i)] == 0xFFFC) {
      out += '@';
      // An anchor takes three text positions but shows as one @.
      i += 3;
      continue;
    }
    out += u[size_t(i)] < 128 ? char(u[size_t(i)]) : '?';
    ++i;
  }
  return out;
}

class Doc : public testing::Test {
 protected:
  void SetUp() override {
    OzXPDocSetup setup;
    setup.pages = 2;
    doc = OzXPNewDocumentWith(setup);
    ASSERT_NE(doc, kXPNoDoc);
  }
  void TearDown() override { OzXPCloseAllDocuments(); }
  // Master pages are numbered first: with one master, page 2 becomes 3.
  SInt16 Host(SInt16 page) { return SInt16(xtnummasters(doc) + page); }
  boxid Text(const std::string& text, SInt16 page = 1) {
    fixedrect r{Fixed(72 << 16), Fixed(72 << 16), Fixed(300 << 16), Fixed(400 << 16)};
    boxid b = xtnewbox(doc, Host(page), kXPTextBoxTool, &r);
    EXPECT_NE(b, kXPNoBox);
    // Widens byte by byte, so text should be ASCII.
    xtinserttext(b, 0, std::u16string(text.begin(), text.end()));
    return b;
  }
  boxid Picture(SInt16 page = 1) {
    // 200 - 72 makes a 128-point square, which the centred offset in WalkPictures relies on.
    fixedrect r{Fixed(72 << 16), Fixed(72 << 16), Fixed(200 << 16), Fixed(200 << 16)};
    return xtnewbox(doc, Host(page), kXPPictBoxTool, &r);
  }
  XPDocRef doc = kXPNoDoc;
};

}  // namespace walktest
