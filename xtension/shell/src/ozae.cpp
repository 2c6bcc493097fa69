// Apple-event parameters and replies of the utility layer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mac/AppleEvents.h"
#include "mac/Aliases.h"
#include "mac/CFString.h"
#include "mac/CFURL.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozcvt.h"
#include "xtension/ozhelpers.h"

namespace {

constexpr OSErr kNoPlaceholderError = -10000;  // 'errn' when the caller gives none

// The match is exact. ozlib_aegetfileurl reads a parameter of one of these types as an HFS path,
// not as a URL.
bool IsTextType(DescType t) {
  static const DescType types[] = {OzFourCC("TEXT"), OzFourCC("itxt"), OzFourCC("utxt"), OzFourCC("sutx"),
                                   OzFourCC("STXT"), OzFourCC("tTXT"), OzFourCC("encs")};
  for (DescType x : types)
    if (x == t) return true;
  return false;
}

// The result belongs to the caller, who must check it for null before use or release.
CFStringRef MakeString(const std::vector<UniChar>& units) {
  return CFStringCreateWithCharacters(nullptr, units.data(), CFIndex(units.size()));
}

// The FSSpec of an item that need not exist: its parent folder and its name (a POSIX one,
// whose ':' is the volume's '/').
OSErr SpecFromURL(CFURLRef url, FSSpec* spec) {
  FSRef ref;
  // An item that exists has an FSRef, and the catalog then fills in the spec directly. The parent
  // and name route below is for one that does not.
  if (CFURLGetFSRef(url, &ref)) return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  CFStringRef name = CFURLCopyLastPathComponent(url);
  // This error stands when the URL has no parent or name, or when the parent folder itself cannot
  // be found.
  OSErr err = fnfErr;
  FSRef folder;
  HFSUniStr255 uname;
  if (parent && name && CFURLGetFSRef(parent, &folder))
    err = OzNameFromPOSIXName(OzCFStringUTF8(name), &uname) ? OzFSSpecOfChild(&folder, &uname, spec) : OSErr(bdNamErr);
  // Both objects are owned here, and CFRelease must not be given null, so each is tested
  // separately.
  if (name) CFRelease(name);
  if (parent) CFRelease(parent);
  return err;
}

// A fixed-size parameter as the type `as`, coerced.
template <class T>
OSErr GetParam(const AppleEvent* event, AEKeyword keyword, DescType as, T* value) {
  DescType type;
  Size size;
  // The Apple Event Manager coerces to `as` and fills at most sizeof *value bytes. The type and
  // size it reports back are dropped, so callers learn of trouble only through the error.
  return AEGetParamPtr(event, keyword, as, &type, value, sizeof *value, &size);
}

}  // namespace

// The event ID is an attribute of the event, not a parameter, so GetParam cannot fetch it.
OSErr ozlib_aegetverb(const AppleEvent* event, OSType* verb) {
  if (!verb) return paramErr;
  DescType type;
  Size size;
  return AEGetAttributePtr(event, keyEventIDAttr, typeType, &type, verb, sizeof *verb, &size);
}

// The capacity counts the length byte, so 256 leaves room for 255 characters and 10 for nine. Text
// that is too long is cut without an error, and a failed read leaves an empty string.
OSErr ozlib_aegetstring(const AppleEvent* event, AEKeyword keyword, StringPtr text, SInt32 capacity) {
  if (!text || capacity < 1) return paramErr;
  text[0] = 0;
  DescType type;
  Size size = 0;
  UInt8 buf[255];
  Size room = std::min<Size>(capacity - 1, 255);
  OSErr err = AEGetParamPtr(event, keyword, typeChar, &type, buf, room, &size);
  if (err) return err;
  // The size reported is that of the whole parameter, not of the part copied. With 300 bytes and a
  // room of 255 the length byte must be 255.
  text[0] = UInt8(std::min(size, room));
  std::memcpy(text + 1, buf, text[0]);
  return noErr;
}

// Gives a new handle of bare UTF-16 units, with no length and no terminator. The caller disposes
// of it. Empty text gives a handle of size zero, while every failure leaves null.
OSErr ozlib_aegetxstringhandle(const AppleEvent* event, AEKeyword keyword, Handle* handle) {
  if (!handle) return paramErr;
  *handle = nullptr;
  AEDesc desc;
  AEInitializeDesc(&desc);
  OSErr err = AEGetParamDesc(event, keyword, typeUnicodeText, &desc);
  if (err) return err;
  Size size = AEGetDescDataSize(&desc);
  Handle h = NewHandle(size);
  if (!h) {
    AEDisposeDesc(&desc);
    return memFullErr;
  }
  if (size) AEGetDescData(&desc, *h, size);
  AEDisposeDesc(&desc);
  *handle = h;
  return noErr;
}

// The parameter's own type decides how it is read: text is an HFS path, typeFileURL holds UTF-8
// bytes, and other types end in errAECoercionFail. The caller releases the URL, which stays null
// on failure.
OSErr ozlib_aegetfileurl(const AppleEvent* event, AEKeyword keyword, CFURLRef* url) {
  if (!url) return paramErr;
  *url = nullptr;
  DescType type;
  Size size;
  OSErr err = AESizeOfParam(event, keyword, &type, &size);
  if (err) return err;
  if (IsTextType(type)) {
    Handle h;
    if ((err = ozlib_aegetxstringhandle(event, keyword, &h)) != noErr) return err;
    // Halving drops an odd last byte, so the copy below never reads past the handle.
    std::vector<UniChar> units(size_t(GetHandleSize(h)) / 2);
    if (!units.empty()) BlockMoveData(*h, units.data(), Size(units.size() * 2));
    DisposeHandle(h);
    if (CFStringRef path = MakeString(units)) {
      *url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLHFSPathStyle, false);
      CFRelease(path);
    }
  } else if (type == typeFileURL) {
    std::vector<UInt8> bytes(static_cast<size_t>(size));
    Size got;
    if ((err = AEGetParamPtr(event, keyword, typeFileURL, &type, bytes.data(), size, &got)) != noErr) return err;
    // One unit per byte is always enough: a three-byte UTF-8 sequence gives one unit and a
    // four-byte one gives two.
    std::vector<UniChar> units(bytes.size());
    SInt32 room = SInt32(units.size());
    if (!bytes.empty() && !ozlib_cvtu2xchars(bytes.data(), SInt32(bytes.size()), kOzEncUTF8,
                                             reinterpret_cast<xchar*>(units.data()), &room))
      return errAECoercionFail;
    // The converter has replaced the capacity with the number of units written.
    units.resize(size_t(room));
    if (CFStringRef s = MakeString(units)) {
      *url = CFURLCreateWithString(nullptr, s, nullptr);
      CFRelease(s);
    }
  }
  return *url ? OSErr(noErr) : OSErr(errAECoercionFail);
}

// Tries the types from the most direct to the least: an FSSpec is copied, an alias or FSRef goes
// through the catalog, and the rest goes through a URL. Only the URL route accepts an item that
// does not exist yet.
OSErr ozlib_aegetfsspec(const AppleEvent* event, AEKeyword keyword, FSSpec* spec) {
  if (!spec) return paramErr;
  std::memset(spec, 0, sizeof *spec);
  DescType type;
  Size size;
  OSErr err = AESizeOfParam(event, keyword, &type, &size);
  if (err) return err;
  if (type == typeFSS) {
    // A record of another size would be copied in part or cut, so it is refused before the read.
    if (size != Size(sizeof *spec)) return errAECorruptData;
    return AEGetParamPtr(event, keyword, typeFSS, &type, spec, sizeof *spec, &size);
  }
  FSRef ref;
  if (type == typeAlias) {
    // An alias record varies in length, so it is fetched as a descriptor, whose data handle serves
    // as the alias handle. It must be resolved before the descriptor is disposed of.
    AEDesc desc;
    AEInitializeDesc(&desc);
    if ((err = AEGetParamDesc(event, keyword, typeAlias, &desc)) != noErr) return err;
    Boolean changed;
    err = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(desc.dataHandle), &ref, &changed);
    AEDisposeDesc(&desc);
    if (err) return err;
    return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
  }
  if (type == typeFSRef) {
    if (size != Size(sizeof ref)) return errAECorruptData;
    if ((err = AEGetParamPtr(event, keyword, typeFSRef, &type, &ref, sizeof ref, &size)) != noErr) return err;
    return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
  }
  CFURLRef url;
  if ((err = ozlib_aegetfileurl(event, keyword, &url)) != noErr) return err;
  err = SpecFromURL(url, spec);
  CFRelease(url);
  return err;
}

OSErr ozlib_aegetlong(const AppleEvent* event, AEKeyword keyword, SInt32* value) {
  return GetParam(event, keyword, typeSInt32, value);
}

OSErr ozlib_aegetshort(const AppleEvent* event, AEKeyword keyword, SInt16* value) {
  return GetParam(event, keyword, typeSInt16, value);
}

OSErr ozlib_aegetbool(const AppleEvent* event, AEKeyword keyword, Boolean* value) {
  return GetParam(event, keyword, typeBoolean, value);
}

OSErr ozlib_aegetenum(const AppleEvent* event, AEKeyword keyword, OSType* value) {
  return GetParam(event, keyword, typeEnumerated, value);
}

OSErr ozlib_aeputlong(AppleEvent* reply, AEKeyword keyword, SInt32 value) {
  return AEPutParamPtr(reply, keyword, typeSInt32, &value, sizeof value);
}

// The units are copied into the reply, so the handle stays the caller's.
OSErr ozlib_aeputxstringhandle(AppleEvent* reply, AEKeyword keyword, Handle handle) {
  if (!handle) return paramErr;
  return AEPutParamPtr(reply, keyword, typeUnicodeText, *handle, GetHandleSize(handle));
}

// The number is written even when `error` is zero, as the placeholder. The message follows only if
// the number went in and the text is not empty.
OSErr ozlib_aeputerror(AppleEvent* reply, OSErr error, ConstStr255Param text) {
  SInt32 number = error ? error : kNoPlaceholderError;
  OSErr err = AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
  if (err == noErr && text && text[0]) err = AEPutParamPtr(reply, keyErrorString, typeChar, text + 1, text[0]);
  return err;
}

// Follows the same rules as ozlib_aeputerror, with the message as UTF-16 units in a handle that
// stays the caller's.
OSErr ozlib_aeputerrorhandle(AppleEvent* reply, OSErr error, Handle text) {
  SInt32 number = error ? error : kNoPlaceholderError;
  OSErr err = AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &number, sizeof number);
  if (err == noErr && text && GetHandleSize(text) > 0)
    err = AEPutParamPtr(reply, keyErrorString, typeUnicodeText, *text, GetHandleSize(text));
  return err;
}
