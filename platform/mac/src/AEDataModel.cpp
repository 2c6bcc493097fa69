// Descriptors over Memory Manager handles; lists and records in their flat form; coercion.
#include "mac/AEDataModel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "AEInternal.h"
#include "mac/ByteOrder.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace ozae {

// Linear search, so where a key occurs twice the first item wins. The pointer goes into the vector
// and holds only until items are added or removed.
Item* Items::Find(AEKeyword key) {
  for (Item& i : items)
    if (i.key == key) return &i;
  return nullptr;
}

// The view borrows the handle's bytes without copying them. Use it before the handle is resized or
// disposed of; callers that keep the data copy it into a string.
std::string_view DataOf(const AEDesc* desc) {
  if (!desc || !desc->dataHandle || !*desc->dataHandle) return {};
  return std::string_view(*desc->dataHandle, size_t(GetHandleSize(desc->dataHandle)));
}

// The new handle is filled before the old one is disposed of. So data may be a view into desc's
// own handle, and when memory runs out desc keeps its old type and contents.
OSErr SetData(AEDesc* desc, DescType type, std::string_view data) {
  if (data.size() > size_t(std::numeric_limits<Size>::max())) return memFullErr;
  Handle h = NewHandle(Size(data.size()));
  if (!h) return memFullErr;
  if (!data.empty()) std::memcpy(*h, data.data(), data.size());
  if (desc->dataHandle) DisposeHandle(desc->dataHandle);
  desc->descriptorType = type;
  desc->dataHandle = h;
  return noErr;
}

// Overwrites desc without disposing of a handle it may already hold, so pass a fresh or disposed
// descriptor. A null type carries no handle, and data given with it is dropped.
OSErr NewDesc(AEDesc* desc, DescType type, std::string_view data) {
  AEInitializeDesc(desc);
  if (type == typeNull) return noErr;
  return SetData(desc, type, data);
}

// No padding or alignment follows the bytes: 3 bytes of data give 4 + 4 + 3 = 11 bytes. Readers
// must therefore expect unaligned words.
std::string Flat(DescType type, std::string_view data) {
  std::string out;
  out.reserve(8 + data.size());
  OzAppendNative<UInt32>(out, type);
  OzAppendNative<UInt32>(out, UInt32(data.size()));
  out.append(data);
  return out;
}

// Only records write a key before each item; the magic tells ParseItems which layout to read. One
// 2-byte item takes 8 + 8 + 2 = 18 bytes in a list and 22 in a record.
std::string WriteItems(const Items& items) {
  std::string out;
  OzAppendNative<UInt32>(out, items.record ? kRecordMagic : kListMagic);
  OzAppendNative<UInt32>(out, UInt32(items.items.size()));
  for (const Item& i : items.items) {
    if (items.record) OzAppendNative<UInt32>(out, i.key);
    out += Flat(i.type, i.data);
  }
  return out;
}

// Attributes come first and parameters second, the order ParseEvent relies on. Both Items must
// have their record flag set, or ParseEvent will refuse the result.
std::string WriteEvent(const EventParts& parts) {
  std::string out;
  OzAppendNative<UInt32>(out, kEventMagic);
  out += Flat(typeAERecord, WriteItems(parts.attrs));
  out += Flat(typeAERecord, WriteItems(parts.params));
  return out;
}

namespace {

// The flat descriptor at the reader: its type, then its size and bytes.
bool TakeFlat(OzByteReader& r, DescType* type, std::string_view* data) {
  *type = r.Get<UInt32>();
  *data = r.Bytes(r.Get<UInt32>());
  return r.ok;
}

}  // namespace

// Moves *in past the descriptor only on success, so a caller can read several in a row or test for
// leftover bytes. *data points into the input and is not a copy.
bool ReadFlat(std::string_view* in, DescType* type, std::string_view* data) {
  OzByteReader r(*in);
  if (!TakeFlat(r, type, data)) return false;
  *in = std::string_view(r.p, r.left);
  return true;
}

// A wrong magic gives errAEWrongDataType (these bytes are no list or record), while damage after
// it gives errAECorruptData. After the second kind of error *out may hold some of the items.
OSErr ParseItems(std::string_view data, Items* out) {
  OzByteReader r(data);
  UInt32 magic = r.Get<UInt32>();
  if (!r.ok || (magic != kListMagic && magic != kRecordMagic)) return errAEWrongDataType;
  // An item takes at least 8 bytes, its type and size words with no data; a record's key adds 4
  // more.
  UInt32 count = r.Count(8);
  if (!r.ok) return errAECorruptData;
  out->record = magic == kRecordMagic;
  out->items.clear();
  out->items.reserve(count);
  for (UInt32 n = 0; n < count; ++n) {
    Item item;
    if (out->record) item.key = r.Get<UInt32>();
    std::string_view bytes;
    if (!TakeFlat(r, &item.type, &bytes)) return errAECorruptData;
    item.data.assign(bytes);
    out->items.push_back(std::move(item));
  }
  // The items must use up the data exactly; bytes left after the last one make the whole list
  // corrupt.
  return r.left == 0 ? OSErr(noErr) : OSErr(errAECorruptData);
}

// Only a wrong magic gives errAENotAppleEvent. Once the magic matches, each failure is reported as
// errAECorruptData, including a wrong magic in one of the inner records.
OSErr ParseEvent(std::string_view data, EventParts* out) {
  OzByteReader r(data);
  UInt32 magic = r.Get<UInt32>();
  if (!r.ok || magic != kEventMagic) return errAENotAppleEvent;
  DescType t1, t2;
  std::string_view a, p;
  if (!TakeFlat(r, &t1, &a) || !TakeFlat(r, &t2, &p) || r.left != 0) return errAECorruptData;
  if (t1 != typeAERecord || t2 != typeAERecord) return errAECorruptData;
  if (ParseItems(a, &out->attrs) != noErr || !out->attrs.record) return errAECorruptData;
  if (ParseItems(p, &out->params) != noErr || !out->params.record) return errAECorruptData;
  return noErr;
}

// Goes by the magic in the data and not by descriptorType, so the answer doesn't change when the
// type does. The word is copied out because a view need not be aligned.
bool IsEvent(const AEDesc* desc) {
  std::string_view d = DataOf(desc);
  UInt32 magic = 0;
  return d.size() >= 4 && (std::memcpy(&magic, d.data(), 4), magic == kEventMagic);
}

namespace {

bool IsText(DescType t) { return t == typeChar || t == typeUnicodeText || t == typeUTF8Text; }
bool IsCode(DescType t) { return t == typeType || t == typeEnumerated || t == typeKeyword; }
bool IsNumber(DescType t) {
  return t == typeSInt16 || t == typeSInt32 || t == typeSInt64 || t == typeIEEE32BitFloatingPoint ||
         t == typeIEEE64BitFloatingPoint;
}
// The target types that Coerce must build by conversion. For a type outside this set it may hand
// over a record's bytes unchanged.
bool IsScalar(DescType t) {
  return IsText(t) || IsCode(t) || IsNumber(t) || t == typeBoolean || t == typeTrue || t == typeFalse ||
         t == typeAEList || t == typeNull;
}

// Text of any form as UTF-16; false when it is malformed.
bool DecodeText(DescType t, std::string_view d, std::u16string* out) {
  out->clear();
  if (t == typeChar) {
    // Each Mac Roman byte becomes exactly one UTF-16 unit, so this form cannot fail.
    for (unsigned char c : d) out->push_back(char16_t(OzMacRomanToUnicode(c)));
    return true;
  }
  if (t == typeUnicodeText) {
    // UTF-16 data is in native byte order without a length word; an odd size means half a unit and
    // is malformed.
    if (d.size() % 2) return false;
    out->resize(d.size() / 2);
    std::memcpy(out->data(), d.data(), d.size());
    return true;
  }
  std::string s(d);
  *out = OzUTF8ToUTF16(s);
  // The UTF-8 reader puts U+FFFD where input is malformed, so finding one means failure. A text
  // that itself contains that character, as EF BF BD, is not refused for it.
  return out->find(u'\uFFFD') == std::u16string::npos || s.find("\xEF\xBF\xBD") != std::string::npos;
}

// On false, *out may hold the characters before the one that failed, so callers must not use it
// then.
bool EncodeText(DescType t, const std::u16string& u, std::string* out) {
  out->clear();
  if (t == typeUnicodeText) {
    out->assign(reinterpret_cast<const char*>(u.data()), u.size() * 2);
    return true;
  }
  if (t == typeUTF8Text) {
    *out = OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()));
    return true;
  }
  // Steps by character and not by unit: a surrogate pair is looked up as one code point and
  // advances i by 2.
  for (size_t i = 0; i < u.size();) {
    int32_t w = 1;
    UTF32Char c = OzUniCharAt(reinterpret_cast<const UniChar*>(u.data()) + i, int64_t(u.size() - i), &w);
    UInt8 b;
    if (!OzUnicodeToMacRoman(c, &b)) return false;  // no silent '?' in data that travels
    out->push_back(char(b));
    i += size_t(w);
  }
  return true;
}

bool NumberOf(DescType t, std::string_view d, double* out) {
  // The argument serves only to pick the type. The data must have exactly that type's size, so 4
  // bytes labelled typeSInt16 are refused and not cut short.
  auto get = [&](auto v) {
    if (d.size() != sizeof v) return false;
    std::memcpy(&v, d.data(), sizeof v);
    *out = double(v);
    return true;
  };
  switch (t) {
    case typeSInt16: return get(SInt16());
    case typeSInt32: return get(SInt32());
    case typeSInt64: return get(SInt64());
    case typeIEEE32BitFloatingPoint: return get(float());
    case typeIEEE64BitFloatingPoint: return get(double());
    case typeBoolean: {
      if (d.size() != 1) return false;
      *out = d[0] ? 1 : 0;
      return true;
    }
    // These two types carry their value in the type itself; data is not looked at.
    case typeTrue: *out = 1; return true;
    case typeFalse: *out = 0; return true;
    default: return false;
  }
}

bool PutNumber(DescType t, double v, std::string* out) {
  auto put = [&](auto x) {
    out->assign(reinterpret_cast<const char*>(&x), sizeof x);
    return true;
  };
  // Conversion to an integer never rounds or wraps: 3.5, NaN and 40000 all fail for typeSInt16.
  // The range test must come before the cast, which is undefined for a value that doesn't fit.
  auto integral = [&](double lo, double hi) { return std::isfinite(v) && v == std::floor(v) && v >= lo && v <= hi; };
  switch (t) {
    case typeSInt16: return integral(-32768, 32767) && put(SInt16(v));
    case typeSInt32: return integral(-2147483648.0, 2147483647.0) && put(SInt32(v));
    // The upper bound is the largest double below 2^63. The next double is 2^63 itself, which no
    // SInt64 can hold.
    case typeSInt64: return integral(-9.2233720368547758e18, 9.2233720368547748e18) && put(SInt64(v));
    case typeIEEE32BitFloatingPoint: return put(float(v));
    case typeIEEE64BitFloatingPoint: return put(v);
    // Only exactly 0 and 1 are truth values here; 2 fails and does not become true.
    case typeBoolean: return (v == 0 || v == 1) && put(UInt8(v));
    default: return false;
  }
}

// Call it only after NumberOf has accepted the same type and data, since the 64-bit branch copies
// 8 bytes without testing the size.
std::string NumberText(DescType t, std::string_view d) {
  char buf[64];
  // Printed from the integer, because a double has 53 bits of precision: 9007199254740993 would
  // come out as 9007199254740992.
  if (t == typeSInt64) {
    SInt64 v;
    std::memcpy(&v, d.data(), 8);
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  } else if (t == typeIEEE32BitFloatingPoint || t == typeIEEE64BitFloatingPoint) {
    double v = 0;
    NumberOf(t, d, &v);
    // 17 significant digits are enough to read the same double back, at the price of forms such as
    // 0.10000000000000001 for 0.1.
    std::snprintf(buf, sizeof buf, "%.17g", v);
  } else {
    double v = 0;
    NumberOf(t, d, &v);
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  }
  return buf;
}

// Blanks and tabs around the number are allowed, but the rest must be used up entirely, so "12 pt"
// fails. *integral tells only how the text is written: "1000" sets it, "1e3" does not, though both
// give 1000.
bool TextNumber(const std::string& s, double* out, bool* integral) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  std::string t = s.substr(b, e - b + 1);
  char* end = nullptr;
  errno = 0;
  *out = std::strtod(t.c_str(), &end);
  *integral = t.find_first_of(".eE") == std::string::npos;
  // The finite test turns away "inf" and "nan", which strtod accepts without setting errno.
  return end && *end == 0 && errno == 0 && std::isfinite(*out);
}

}  // namespace

// The one conversion behind all getters and coercion calls. The order of the tests matters: same
// type or wild card first, then list, then record, and only then by the kind of the source.
// *outType is the type actually delivered, which for a wild card is the source's own. On an error
// *out must not be used.
OSErr Coerce(DescType from, std::string_view d, DescType to, DescType* outType, std::string* out) {
  *outType = to;
  if (to == typeWildCard || to == from) {
    *outType = from;
    out->assign(d);
    return noErr;
  }
  // Whatever the source is, even a record, it becomes the single item of a new list; nothing is
  // unpacked.
  if (to == typeAEList) {
    Items list;
    list.items.push_back(Item{typeWildCard, from, std::string(d)});
    *out = WriteItems(list);
    return noErr;
  }
  Items parsed;
  // The data decides whether the source is a record, since its type may be one this code doesn't
  // know. A list fails the record test and falls through to the conversions below.
  if (!IsScalar(to) && ParseItems(d, &parsed) == noErr && parsed.record) {
    out->assign(d);  // one record type to another: the same keyed items
    return noErr;
  }
  // UTF-16 is the common form between the text types, so each needs only one decoder and one
  // encoder.
  std::u16string text;
  if (IsText(from)) {
    if (!DecodeText(from, d, &text)) return errAECoercionFail;
    if (IsText(to)) return EncodeText(to, text, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
    std::string mac;
    // Codes, truth values and numbers are read from Mac Roman, so a text with a character outside
    // that set cannot become any of them.
    if (!EncodeText(typeChar, text, &mac)) return errAECoercionFail;
    if (IsCode(to)) {  // the characters in order make the code's word
      if (mac.size() != 4) return errAECoercionFail;
      // The first character goes into the highest byte whatever the machine's byte order: "TEXT"
      // gives 0x54455854. The word is then stored in native order.
      const UInt32 code = (UInt32(UInt8(mac[0])) << 24) | (UInt32(UInt8(mac[1])) << 16) |
                          (UInt32(UInt8(mac[2])) << 8) | UInt32(UInt8(mac[3]));
      out->assign(reinterpret_cast<const char*>(&code), 4);
      return noErr;
    }
    if (to == typeBoolean || to == typeTrue || to == typeFalse) {
      std::string low;
      for (char c : mac) low.push_back(char(std::tolower(UInt8(c))));
      if (low != "true" && low != "false") return errAECoercionFail;
      // The type itself must agree with the word: "true" converts to typeTrue with no data, but
      // fails for typeFalse.
      if (to != typeBoolean) return (low == "true") == (to == typeTrue) ? (out->clear(), OSErr(noErr)) : OSErr(errAECoercionFail);
      out->assign(1, low == "true" ? 1 : 0);
      return noErr;
    }
    double v;
    bool integral;
    if (!IsNumber(to) || !TextNumber(mac, &v, &integral)) return errAECoercionFail;
    // Whole numbers written in digits are read again as integers, since the double from TextNumber
    // would lose digits beyond 2^53. Texts such as "1e3" or "5.0" stay on the double's path.
    if (to == typeSInt64 && integral) {
      char* end = nullptr;
      errno = 0;
      long long x = std::strtoll(mac.c_str(), &end, 10);
      // strtoll reports a value outside the 64-bit range only through errno, which is why it is
      // cleared before the call.
      if (errno) return errAECoercionFail;
      SInt64 y = x;
      out->assign(reinterpret_cast<const char*>(&y), 8);
      return noErr;
    }
    return PutNumber(to, v, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
  }
  if (IsCode(from)) {
    if (d.size() != 4) return errAECoercionFail;
    if (IsCode(to)) {
      out->assign(d);
      return noErr;
    }
    if (IsText(to)) {
      UInt32 code;
      std::memcpy(&code, d.data(), 4);
      // Undoes the packing above: shifts 24, 16, 8 and 0 give the characters from first to last.
      for (int shift = 24; shift >= 0; shift -= 8) text.push_back(char16_t(OzMacRomanToUnicode(UInt8(code >> shift))));
      return EncodeText(to, text, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
    }
    return errAECoercionFail;
  }
  double v;
  // Serves as the test for a numeric source too. Success also proves that the size fits the type,
  // which NumberText and the 8-byte copy below depend on.
  if (NumberOf(from, d, &v)) {
    if (IsText(to)) {
      std::string s = from == typeBoolean || from == typeTrue || from == typeFalse ? (v ? "true" : "false")
                                                                                    : NumberText(from, d);
      // The text is plain ASCII, so widening each char gives the right UTF-16 unit.
      for (char c : s) text.push_back(char16_t(c));
      return EncodeText(to, text, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
    }
    if (to == typeTrue || to == typeFalse) {
      // Any value other than 0 agrees with typeTrue, so 5 converts to typeTrue although PutNumber
      // refuses it for typeBoolean.
      if ((v != 0) != (to == typeTrue)) return errAECoercionFail;
      out->clear();
      return noErr;
    }
    // For a 64-bit source the range is tested on the integer itself, not on its double.
    if (from == typeSInt64 && to != typeIEEE32BitFloatingPoint && to != typeIEEE64BitFloatingPoint) {
      SInt64 x;
      std::memcpy(&x, d.data(), 8);
      if (to == typeSInt32 && (x < INT32_MIN || x > INT32_MAX)) return errAECoercionFail;
      if (to == typeSInt16 && (x < INT16_MIN || x > INT16_MAX)) return errAECoercionFail;
    }
    return PutNumber(to, v, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
  }
  return errAECoercionFail;
}

// *actualSize is the full size after coercion even when less is copied: 10 bytes into room for 4
// copies 4, reports 10 and returns noErr, so callers must compare the two. A null dataPtr with
// maximumSize 0 just asks for the size. A failed coercion leaves the outputs untouched.
OSErr Deliver(const Item& item, DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
              Size* actualSize) {
  if (maximumSize < 0 || (!dataPtr && maximumSize > 0)) return paramErr;
  DescType type;
  std::string out;
  OSErr err = Coerce(item.type, item.data, desiredType, &type, &out);
  if (err) return err;
  if (typeCode) *typeCode = type;
  if (actualSize) *actualSize = Size(out.size());
  size_t n = std::min(out.size(), size_t(maximumSize));
  if (n) std::memcpy(dataPtr, out.data(), n);
  return noErr;
}

// When coercion fails, result is not written here; the caller has to put it into a defined state.
OSErr DeliverDesc(const Item& item, DescType desiredType, AEDesc* result) {
  DescType type;
  std::string out;
  OSErr err = Coerce(item.type, item.data, desiredType, &type, &out);
  if (err) return err;
  return NewDesc(result, type, out);
}

}  // namespace ozae

using namespace ozae;

void AEInitializeDesc(AEDesc* desc) {
  if (!desc) return;
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (!result) return paramErr;
  // Done before the other checks, so that after a later error result is a null descriptor that can
  // be disposed of. A handle it held before is not released.
  AEInitializeDesc(result);
  if (dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  if (typeCode == typeNull) return noErr;
  Handle h = NewHandle(dataSize);
  if (!h) return memFullErr;
  if (dataSize) std::memcpy(*h, dataPtr, size_t(dataSize));
  result->descriptorType = typeCode;
  result->dataHandle = h;
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return paramErr;
  if (desc->dataHandle) DisposeHandle(desc->dataHandle);
  // Clearing the descriptor makes a second dispose harmless.
  AEInitializeDesc(desc);
  return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result) {
  if (!desc || !result) return paramErr;
  // A descriptor without a handle keeps its type in the copy. Otherwise the copy gets its own
  // handle, and each must be disposed of separately.
  if (!desc->dataHandle) {
    AEInitializeDesc(result);
    result->descriptorType = desc->descriptorType;
    return noErr;
  }
  return AECreateDesc(desc->descriptorType, *desc->dataHandle, GetHandleSize(desc->dataHandle), result);
}

Size AEGetDescDataSize(const AEDesc* desc) {
  return desc && desc->dataHandle ? GetHandleSize(desc->dataHandle) : 0;
}

// Copies what fits and returns noErr without reporting a cut; call AEGetDescDataSize first to know
// the whole size.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || (!dataPtr && maximumSize > 0) || maximumSize < 0) return paramErr;
  Size n = std::min(AEGetDescDataSize(desc), maximumSize);
  if (n > 0) std::memcpy(dataPtr, *desc->dataHandle, size_t(n));
  return noErr;
}

OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
  if (!theAEDesc || !result) return paramErr;
  DescType type;
  std::string out;
  OSErr err = Coerce(theAEDesc->descriptorType, DataOf(theAEDesc), toType, &type, &out);
  // A failed coercion still leaves result as a null descriptor, whereas a paramErr returns before
  // result is touched.
  if (err) {
    AEInitializeDesc(result);
    return err;
  }
  return NewDesc(result, type, out);
}

OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType, AEDesc* result) {
  if (!result || dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  DescType type;
  std::string out;
  OSErr err = Coerce(typeCode, std::string_view(static_cast<const char*>(dataPtr), size_t(dataSize)), toType,
                     &type, &out);
  if (err) {
    AEInitializeDesc(result);
    return err;
  }
  return NewDesc(result, type, out);
}

namespace {

// The items of a list, a record or an event's parameters, with a way to write them back.
struct Access {
  AEDesc* desc = nullptr;
  bool event = false;
  EventParts parts;
  Items plain;
  // For an event these are its parameters alone. The attributes can't be reached here, but stay in
  // parts so that Write puts them back.
  Items& items() { return event ? parts.params : plain; }

  // Copies the items out of the handle, so changes made to them have no effect until Write is
  // called.
  OSErr Read(const AEDesc* d) {
    if (!d) return paramErr;
    if (d->descriptorType == typeNull || !d->dataHandle) return errAEWrongDataType;
    event = IsEvent(d);
    return event ? ParseEvent(DataOf(d), &parts) : ParseItems(DataOf(d), &plain);
  }
  // Builds the whole flat form anew and keeps the descriptor's type. If no memory is left, the
  // descriptor still has its old contents.
  OSErr Write(AEDesc* d) { return SetData(d, d->descriptorType, event ? WriteEvent(parts) : WriteItems(plain)); }
};

// Item `index` (from 1) of a list or record, and its keyword.
OSErr NthItem(const AEDescList* list, SInt32 index, AEKeyword* keyword, Item* out) {
  Access a;
  OSErr err = a.Read(list);
  if (err) return err;
  auto& items = a.items().items;
  if (index < 1 || size_t(index) > items.size()) return errAEIllegalIndex;
  *out = std::move(items[size_t(index - 1)]);
  // Set as soon as the item is found, so a caller receives the keyword even when the coercion that
  // follows fails.
  if (keyword) *keyword = out->key;
  return noErr;
}

// The item of a record under key; errAEDescNotFound where the record has none, or the
// descriptor is no record.
OSErr KeyItem(const AERecord* record, AEKeyword key, Item* out) {
  Access a;
  OSErr err = a.Read(record);
  if (err) return err;
  // A list's items have no keys of their own, so they are not searched.
  Item* item = a.items().record ? a.items().Find(key) : nullptr;
  if (!item) return errAEDescNotFound;
  *out = std::move(*item);
  return noErr;
}

// The bytes as a new descriptor, handed to `put` (AEPutDesc, AEPutKeyDesc) and disposed of.
template <class Put>
OSErr PutAsDesc(DescType typeCode, const void* dataPtr, Size dataSize, Put put) {
  if (dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  AEDesc d;
  OSErr err = AECreateDesc(typeCode, dataPtr, dataSize, &d);
  if (err) return err;
  err = put(&d);
  AEDisposeDesc(&d);
  return err;
}

}  // namespace

// The two unnamed arguments are ignored, so each item is always stored in full. Even an empty list
// has data, its magic and a count of 0, which is what lets the Access calls read it.
OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList) {
  if (!resultList) return paramErr;
  Items empty{isRecord != 0, {}};
  return NewDesc(resultList, isRecord ? typeAERecord : typeAEList, WriteItems(empty));
}

// An event counts as a record. A null or unreadable descriptor gives false and no error.
Boolean AECheckIsRecord(const AEDesc* theDesc) {
  Access a;
  return a.Read(theDesc) == noErr && (a.event || a.plain.record);
}

OSErr AECountItems(const AEDescList* theAEDescList, SInt32* theCount) {
  if (!theCount) return paramErr;
  Access a;
  OSErr err = a.Read(theAEDescList);
  if (err) return err;
  *theCount = SInt32(a.items().items.size());
  return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, SInt32 index, DescType typeCode, const void* dataPtr, Size dataSize) {
  return PutAsDesc(typeCode, dataPtr, dataSize, [&](const AEDesc* d) { return AEPutDesc(theAEDescList, index, d); });
}

// Index 0 or one past the end appends, and an existing index replaces that item without inserting.
// With 3 items, 0 and 4 append, 2 replaces the second, and 5 or -1 gives errAEIllegalIndex. Each
// call parses and rewrites the whole list, so its cost grows with the list.
OSErr AEPutDesc(AEDescList* theAEDescList, SInt32 index, const AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  Access a;
  OSErr err = a.Read(theAEDescList);
  if (err) return err;
  auto& items = a.items().items;
  if (a.event || a.items().record) return errAEWrongDataType;  // records take keywords
  // The data is copied before the list is rewritten, so a list can even be put into itself.
  Item item{typeWildCard, theAEDesc->descriptorType, std::string(DataOf(theAEDesc))};
  if (index == 0 || size_t(index) == items.size() + 1)
    items.push_back(std::move(item));
  else if (index >= 1 && size_t(index) <= items.size())
    items[size_t(index - 1)] = std::move(item);
  else
    return errAEIllegalIndex;
  return a.Write(theAEDescList);
}

OSErr AEGetNthPtr(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  Item item;
  OSErr err = NthItem(theAEDescList, index, theAEKeyword, &item);
  if (err) return err;
  return Deliver(item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetNthDesc(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result) {
  return GetFoundDesc(result, desiredType,
                      [&](Item* item) { return NthItem(theAEDescList, index, theAEKeyword, item); });
}

// Works by position on lists, records and an event's parameters. Later items move down by one, so
// a loop that deletes several should run from the last to the first.
OSErr AEDeleteItem(AEDescList* theAEDescList, SInt32 index) {
  Access a;
  OSErr err = a.Read(theAEDescList);
  if (err) return err;
  auto& items = a.items().items;
  if (index < 1 || size_t(index) > items.size()) return errAEIllegalIndex;
  items.erase(items.begin() + (index - 1));
  return a.Write(theAEDescList);
}

OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                  Size dataSize) {
  return PutAsDesc(typeCode, dataPtr, dataSize,
                   [&](const AEDesc* d) { return AEPutKeyDesc(theAERecord, theAEKeyword, d); });
}

OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  Access a;
  OSErr err = a.Read(theAERecord);
  if (err) return err;
  if (!a.items().record) return errAEWrongDataType;
  Item item{theAEKeyword, theAEDesc->descriptorType, std::string(DataOf(theAEDesc))};
  // An existing key keeps its place in the record and only its type and data change; a new key
  // goes at the end. Positions seen through AEGetNthPtr therefore stay the same on replacement.
  if (Item* there = a.items().Find(theAEKeyword))
    *there = std::move(item);
  else
    a.items().items.push_back(std::move(item));
  return a.Write(theAERecord);
}

OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize) {
  Item item;
  OSErr err = KeyItem(theAERecord, theAEKeyword, &item);
  if (err) return err;
  return Deliver(item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result) {
  return GetFoundDesc(result, desiredType, [&](Item* item) { return KeyItem(theAERecord, theAEKeyword, item); });
}

OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword) {
  Access a;
  OSErr err = a.Read(theAERecord);
  if (err) return err;
  auto& items = a.items().items;
  auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.key == theAEKeyword; });
  // A list gives errAEDescNotFound here, as if the key were missing, whereas AEPutKeyDesc answers
  // errAEWrongDataType.
  if (!a.items().record || it == items.end()) return errAEDescNotFound;
  items.erase(it);
  return a.Write(theAERecord);
}

namespace {

// The types whose data ValidData opens and checks item by item; other types pass as plain bytes.
bool Structured(DescType t) {
  return t == typeAEList || t == typeAERecord || t == typeAppleEvent || t == OzFourCC("obj ") ||
         t == OzFourCC("cmpd") || t == OzFourCC("logi");
}

// Checks the nested items as well, which ParseItems leaves as bytes.
bool ValidData(DescType type, std::string_view data, int depth) {
  // Tested before any parsing, so deeply nested data cannot exhaust the stack. The outermost
  // descriptor is at depth 0, and an event's attributes and parameters are one level below the
  // event.
  if (depth > kMaxDepth) return false;
  if (!Structured(type)) return true;  // plain bytes; accessors check their own forms
  if (type == typeAppleEvent) {
    EventParts parts;
    if (ParseEvent(data, &parts) != noErr) return false;
    for (const Items* items : {&parts.attrs, &parts.params})
      for (const Item& i : items->items)
        if (!ValidData(i.type, i.data, depth + 1)) return false;
    return true;
  }
  Items items;
  if (ParseItems(data, &items) != noErr) return false;
  // A list type must hold list data and each of the other types a record; a label that disagrees
  // with its magic is refused.
  if ((type == typeAEList) == items.record) return false;
  for (const Item& i : items.items)
    if (!ValidData(i.type, i.data, depth + 1)) return false;
  return true;
}

}  // namespace

bool OzAEValidFlat(const void* bytes, Size size) {
  if (!bytes || size < 0) return false;
  std::string_view in(static_cast<const char*>(bytes), size_t(size));
  DescType type;
  std::string_view data;
  // The bytes must be exactly one flat descriptor. A type word, a size word of 4 and 4 bytes of
  // plain data pass at size 12, but fail at 11 (cut off) and at 13 (a byte left over).
  return ReadFlat(&in, &type, &data) && in.empty() && ValidData(type, data, 0);
}
