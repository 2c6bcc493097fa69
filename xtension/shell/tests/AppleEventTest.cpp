// Apple-event parameters and replies of the utility layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mac/AppleEvents.h"
#include "mac/Aliases.h"
#include "mac/CFURL.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "XtVolume.h"

namespace {

// Each test gets a fresh event of class OZTQ and ID updt on top of the volume set up by XtVolume.
// The event is disposed before the base class tears the volume down, the reverse of the order of
// creation.
class XtAppleEvent : public XtVolume {
 protected:
  void SetUp() override {
    XtVolume::SetUp();
    // The descriptor is made null first because googletest still runs TearDown when an assertion
    // in SetUp fails, and AEDisposeDesc must then find a valid descriptor.
    AEInitializeDesc(&event);
    ASSERT_EQ(AECreateAppleEvent(OzFourCC("OZTQ"), OzFourCC("updt"), nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event),
              noErr);
  }
  void TearDown() override {
    AEDisposeDesc(&event);
    XtVolume::TearDown();
  }
  AppleEvent event;
};

TEST_F(XtAppleEvent, ErrorReplies) {
  // One reply variable serves three cases. It is disposed before each new AECreateAppleEvent,
  // which would otherwise overwrite the only reference to the old data.
  AppleEvent reply;
  AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply);
  // An error number of 0 would read as success beside an error text, so the reply is expected to
  // carry -10000 instead.
  ASSERT_EQ(ozlib_aeputerror(&reply, 0, PStr("x")), noErr);
  SInt32 n = 0;
  DescType type;
  Size size;
  ASSERT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &n, sizeof n, &size), noErr);
  EXPECT_EQ(n, -10000);
  ASSERT_EQ(AESizeOfParam(&reply, keyErrorString, &type, &size), noErr);
  EXPECT_EQ(type, typeChar);
  // The parameter holds bare characters without a terminator, so the string is built from the size
  // that AEGetParamPtr reports.
  char text[8] = {};
  AEGetParamPtr(&reply, keyErrorString, typeChar, &type, text, sizeof text, &size);
  EXPECT_EQ(std::string(text, size_t(size)), "x");
  AEDisposeDesc(&reply);

  AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply);
  // Two UTF-16 units make 4 bytes. The handle form stores them as typeUnicodeText, and the caller
  // still owns the handle afterwards and disposes it.
  Handle h = NewHandle(4);
  std::memcpy(*h, u"ab", 4);
  ASSERT_EQ(ozlib_aeputerrorhandle(&reply, -43, h), noErr);
  AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, &type, &n, sizeof n, &size);
  EXPECT_EQ(n, -43);
  ASSERT_EQ(AESizeOfParam(&reply, keyErrorString, &type, &size), noErr);
  EXPECT_EQ(type, typeUnicodeText);
  DisposeHandle(h);
  AEDisposeDesc(&reply);
  AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply);
  // Without a message only the number is put, and asking for the string reports a missing
  // parameter rather than an empty text.
  ASSERT_EQ(ozlib_aeputerror(&reply, -50, nullptr), noErr);
  EXPECT_EQ(AESizeOfParam(&reply, keyErrorString, &type, &size), errAEDescNotFound);
  AEDisposeDesc(&reply);
}

TEST_F(XtAppleEvent, ParametersWithCoercions) {
  OSType verb = 0;
  ASSERT_EQ(ozlib_aegetverb(&event, &verb), noErr);
  EXPECT_EQ(verb, OzFourCC("updt"));
  AEPutParamPtr(&event, OzFourCC("nstr"), typeChar, "12", 2);
  AEPutParamPtr(&event, OzFourCC("text"), typeChar, "hello world", 11);
  AEPutParamPtr(&event, OzFourCC("utxt"), typeUnicodeText, u"h\u00e9", 4);
  SInt32 l = 0;
  SInt16 s = 0;
  EXPECT_EQ(ozlib_aegetlong(&event, OzFourCC("nstr"), &l), noErr);  // text coerced to a number
  EXPECT_EQ(l, 12);
  EXPECT_EQ(ozlib_aegetshort(&event, OzFourCC("nstr"), &s), noErr);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(ozlib_aegetlong(&event, OzFourCC("none"), &l), errAEDescNotFound);
  Str255 text;
  // The capacity counts the length byte of the Pascal string: 6 leaves room for the 5 characters
  // "hello". Cutting the text is no error.
  EXPECT_EQ(ozlib_aegetstring(&event, OzFourCC("text"), text, 6), noErr);  // cut to the capacity
  EXPECT_EQ(S(text), "hello");
  EXPECT_EQ(ozlib_aegetstring(&event, OzFourCC("utxt"), text, 256), noErr);
  // The UTF-16 text arrives in Mac Roman, where U+00E9 is the single byte 0x8E.
  EXPECT_EQ(S(text), "h\x8E");
  Handle h = nullptr;
  ASSERT_EQ(ozlib_aegetxstringhandle(&event, OzFourCC("text"), &h), noErr);
  // The 11 characters become 11 UTF-16 units of 2 bytes, 22 in all, so no terminator is stored.
  EXPECT_EQ(GetHandleSize(h), 22);
  DisposeHandle(h);
  // Here h still holds the handle disposed above. The failing call has to set it to null, or a
  // caller could dispose it twice.
  EXPECT_EQ(ozlib_aegetxstringhandle(&event, OzFourCC("none"), &h), errAEDescNotFound);
  EXPECT_EQ(h, nullptr);
  AppleEvent reply;
  AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &reply);
  EXPECT_EQ(ozlib_aeputlong(&reply, OzFourCC("cnt "), 7), noErr);
  EXPECT_EQ(ozlib_aegetlong(&reply, OzFourCC("cnt "), &l), noErr);
  EXPECT_EQ(l, 7);
  AEDisposeDesc(&reply);
}

TEST_F(XtAppleEvent, OneSpecFromEveryFileForm) {
  Make("F/x", "data");
  FSSpec want;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:F:x"), &want), noErr);
  FSRef ref;
  ASSERT_EQ(FSpMakeFSRef(&want, &ref), noErr);
  AliasHandle alias = nullptr;
  ASSERT_EQ(FSNewAliasMinimal(&ref, &alias), noErr);
  CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
  // The string belongs to the URL under the Core Foundation Get rule, so only the URL is released
  // at the end. URL strings are ASCII with other characters escaped, which lets the loop narrow
  // each unit to one byte.
  CFStringRef us = CFURLGetString(url);
  std::string ub;
  for (CFIndex i = 0; i < CFStringGetLength(us); ++i) {
    UniChar c;
    CFStringGetCharacters(us, CFRange{i, 1}, &c);
    ub.push_back(char(c));
  }
  // The event takes the alias record itself, not the handle, and as such records vary in length
  // the size comes from the handle.
  AEPutParamPtr(&event, OzFourCC("alis"), typeAlias, *alias, GetHandleSize(reinterpret_cast<Handle>(alias)));
  AEPutParamPtr(&event, OzFourCC("fss "), typeFSS, &want, sizeof want);
  AEPutParamPtr(&event, OzFourCC("fsrf"), typeFSRef, &ref, sizeof ref);
  AEPutParamPtr(&event, OzFourCC("furl"), typeFileURL, ub.data(), Size(ub.size()));
  AEPutParamPtr(&event, OzFourCC("utxt"), typeUnicodeText, u"Test:F:x", 16);
  AEPutParamPtr(&event, OzFourCC("new "), typeUnicodeText, u"Test:F:y", 16);
  AEPutParamPtr(&event, OzFourCC("long"), typeSInt32, &want.parID, 4);
  const OSType keys[] = {OzFourCC("alis"), OzFourCC("fss "), OzFourCC("fsrf"), OzFourCC("furl"), OzFourCC("utxt")};
  for (OSType key : keys) {
    FSSpec got;
    // Whatever form the file came in, the volume, the parent directory and the name must match the
    // spec made from the path.
    ASSERT_EQ(ozlib_aegetfsspec(&event, key, &got), noErr) << key;
    EXPECT_EQ(got.vRefNum, want.vRefNum) << key;
    EXPECT_EQ(got.parID, want.parID) << key;
    EXPECT_EQ(S(got.name), "x") << key;
  }
  FSSpec y;
  // Although the result is fnfErr, the spec is filled in: parent and name are valid, so a caller
  // can pass it on to create the file.
  EXPECT_EQ(ozlib_aegetfsspec(&event, OzFourCC("new "), &y), fnfErr);  // a spec to create it with
  EXPECT_EQ(y.parID, want.parID);
  EXPECT_EQ(S(y.name), "y");
  EXPECT_EQ(ozlib_aegetfsspec(&event, OzFourCC("long"), &y), errAECoercionFail);
  EXPECT_EQ(ozlib_aegetfsspec(&event, OzFourCC("none"), &y), errAEDescNotFound);
  CFRelease(url);
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

// A file to be made, named by a path: the spec names that file, or there is none. A '/' in
// a colon path is a character of the name; a character Mac Roman lacks has no spec.
TEST_F(XtAppleEvent, ASpecOfAFileToMakeNamesThatFile) {
  Make("F/x", "data");
  // The path has 12 UTF-16 units, 7 for "Test:F:" and 5 for the name, hence 24 bytes.
  AEPutParamPtr(&event, OzFourCC("slsh"), typeUnicodeText, u"Test:F:a/b \u00e9", 24);
  AEPutParamPtr(&event, OzFourCC("wide"), typeUnicodeText, u"Test:F:\u65e5.tsv", 24);
  FSSpec y;
  EXPECT_EQ(ozlib_aegetfsspec(&event, OzFourCC("slsh"), &y), fnfErr);
  EXPECT_EQ(S(y.name), "a/b \x8E");  // Mac Roman
  EXPECT_EQ(FSpCreate(&y, OzFourCC("OZTQ"), OzFourCC("TEXT"), 0), noErr);
  // Colon and slash swap roles between the two path forms, so the slash in the spec's name shows
  // up as a colon on the POSIX side, and the accented letter as UTF-8.
  EXPECT_TRUE(Exists("F/a:b \xC3\xA9"));
  EXPECT_EQ(ozlib_aegetfsspec(&event, OzFourCC("wide"), &y), bdNamErr);
}

}  // namespace
