/*
 * Turns error codes into messages and passes error strings to a replaceable handler, counting
 * errors and fatal errors on the way. Texts come from strings registered out of a string list or
 * from a built-in table, and carets in them are replaced by the current parameter texts. A code
 * can also be packed with a plug-in ID into 32 bits, the low byte naming the table entry, and
 * unpacked again into a message. Registered errors, parameters, counters and the handler are
 * shared by all callers, so errors must be registered before they can be mapped or packed.
 */
#include "oz/OzAlert.h"

#include <cstring>

#include "indesign/CAlert.h"
#include "indesign/K2Memory.h"
#include "indesign/PMString.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

struct BuiltInError {
  int16_t code;
  const char* text;
};

// The file-system errors every plug-in can report without registering anything.
constexpr BuiltInError kBuiltInErrors[] = {
    {0, "Unknown Error"},
    {-33, "Directory is full."},
    {-34, "Disk is full."},
    {-35, "Can't find required volume of folder."},
    {-36, "I/O error trying to read or write to disk."},
    {-37, "Bad file name."},
    {-39, "Unexpected end-of-file encountered."},
    {-42, "Can't open any more files."},
    {-43, "File not found."},
    {-44, "Disk is write protected."},
    {-45, "File is locked."},
    {-47, "File is already open."},
    {-48, "Duplicate file name."},
    {-49, "File is already opened for writing."},
    {-53, "Volume is not on-line."},
    {-54, "File is locked."},
    {-61, "Can't write to disk."},
};
constexpr int32_t kLastBuiltIn = int32_t(sizeof kBuiltInErrors / sizeof kBuiltInErrors[0]) - 1;  // 16

// The registered string with number n gets the code 10000 + n - 1.
constexpr int16_t kFirstCustomCode = 10000;
// Built-in entries 0 to 16 use the low bytes 255 down to 239, and custom entries go on from 238. A
// new row in the table shifts that border, so kCustomLowByte has to move with it.
constexpr uint32_t kBuiltInLowByte = 255;  // minus the entry's index
constexpr uint32_t kCustomLowByte = 238;   // minus the entry's index
// A custom entry's low byte must stay a byte: entries past this one have no error code.
constexpr int32_t kLastEncodableCustom = int32_t(kCustomLowByte);

// A length-prefixed copy from the host allocator; null for null or when memory runs out.
unsigned char* CopyPString(const unsigned char* p) {
  if (!p) return nullptr;
  auto* copy = static_cast<unsigned char*>(K2AllocateArray(size_t(p[0]) + 1));
  if (copy) std::memcpy(copy, p, size_t(p[0]) + 1);
  return copy;
}

struct CustomError {
  int16_t code;
  unsigned char* text;  // owned; null for an empty resource string
};

// The plug-in's registered errors.
class CustomErrors {
 public:
  ~CustomErrors() { Free(); }
  // The entries are raw memory without destructors, so their texts are freed one by one first.
  // Resetting the members makes a repeated call harmless.
  void Free() {
    for (int32_t i = 0; i < mCount; ++i) K2FreeArray(mEntries[i].text);
    K2FreeArray(mEntries);
    mEntries = nullptr;
    mCount = 0;
  }
  // Drops the earlier registration first. mCount stays 0 until entries are added, so Free never
  // reads an unfilled one. A count of 0 or less succeeds with an empty table.
  bool Allocate(int32_t count) {
    Free();
    if (count <= 0) return true;
    mEntries = static_cast<CustomError*>(K2AllocateArray(sizeof(CustomError) * size_t(count)));
    return mEntries != nullptr;
  }
  // Appends an entry to the allocated room.
  void Add(CustomError e) { mEntries[mCount++] = e; }
  int32_t Count() const { return mCount; }
  const CustomError& operator[](int32_t i) const { return mEntries[i]; }
  // The last entry with the code (and a text, when asked); -1 when none.
  int32_t Last(int32_t code, bool withText) const {
    for (int32_t i = mCount - 1; i >= 0; --i)
      if (mEntries[i].code == code && (!withText || mEntries[i].text)) return i;
    return -1;
  }

 private:
  CustomError* mEntries = nullptr;
  int32_t mCount = 0;
};

class ParamTexts {
 public:
  ~ParamTexts() { Free(); }
  void Free() {
    // Taken by reference so that the null lands in the array and not in a copy.
    for (auto*& p : mTexts) {
      K2FreeArray(p);
      p = nullptr;
    }
  }
  // Overwrites the slot without freeing it, so Free has to come first, as in ParamText.
  void Set(int32_t slot, const unsigned char* p) { mTexts[slot] = CopyPString(p); }
  const unsigned char* Get(int32_t slot) const { return slot >= 0 && slot < 4 ? mTexts[slot] : nullptr; }

 private:
  unsigned char* mTexts[4] = {};
};

COzAlertHandler gBuiltInHandler;
COzAlertHandler* gHandler = &gBuiltInHandler;
CustomErrors gCustom;
ParamTexts gParams;
int32_t gErrors = 0;
int32_t gFatalErrors = 0;

// The message text of a code before substitution.
tstring ErrorText(int16_t code) {
  // Entries registered with an empty string are passed over here, which lets the built-in table
  // answer.
  int32_t custom = gCustom.Last(code, true);
  if (custom >= 0) return tstring(gCustom[custom].text);
  // Stops before entry 0, the "Unknown Error" used when nothing matches.
  for (int32_t k = kLastBuiltIn; k >= 1; --k)
    if (kBuiltInErrors[k].code == code) return tstring(PMString(kBuiltInErrors[k].text));
  return tstring(PMString(kBuiltInErrors[0].text));
}

bool IsDigit(UniChar u) { return u >= '0' && u <= '9'; }

}  // namespace

COzAlertHandler::~COzAlertHandler() = default;

int32_t COzAlertHandler::ReportError(const unsigned char* pstring) {
  PMString message;
  CopySysToPMString(pstring, message);
  CAlert::ErrorAlert(message);
  return -1;
}

int32_t COzAlertHandler::ReportFatalError(const unsigned char* pstring) { return ReportError(pstring); }

int32_t COzAlertHandler::Panic(const unsigned char* pstring) { return ReportError(pstring); }

void OzAlert::Init() {}

// The handler and the two counters keep their values.
void OzAlert::Deinit() {
  gCustom.Free();
  gParams.Free();
}

void OzAlert::Clear() {
  gErrors = 0;
  gFatalErrors = 0;
}

// Null brings back the built-in handler, so gHandler can be called without a test. The handler is
// not owned and must outlive its use here.
void OzAlert::SetHandler(COzAlertHandler* handler) { gHandler = handler ? handler : &gBuiltInHandler; }

int32_t OzAlert::Error(const unsigned char* pstring) {
  // Counted before the call, so a handler asking for the count finds this error included.
  ++gErrors;
  return gHandler->ReportError(pstring);
}

int32_t OzAlert::FatalError(const unsigned char* pstring) {
  ++gFatalErrors;
  return gHandler->ReportFatalError(pstring);
}

// Changes neither counter.
int32_t OzAlert::Panic(const unsigned char* pstring) { return gHandler->Panic(pstring); }

// getstring's buffer is shared: the handler may read other strings while it reports.
int32_t OzAlert::Error(int16_t listID, int16_t index) {
  Str255 text;
  STRCPY(text, getstring(listID, index));
  return Error(text);
}

int32_t OzAlert::FatalError(int16_t listID, int16_t index) {
  Str255 text;
  STRCPY(text, getstring(listID, index));
  return FatalError(text);
}

int32_t OzAlert::ErrorCount() { return gErrors; }

int32_t OzAlert::FatalErrorCount() { return gFatalErrors; }

// Replaces all earlier registrations. When memory runs out midway it returns false, but the
// entries added so far stay registered.
bool OzAlert::RegisterErrors(int16_t listID, int16_t count) {
  if (!gCustom.Allocate(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const unsigned char* s = getstring(listID, int16_t(i + 1));
    unsigned char* text = nullptr;
    // An empty string still takes up an entry, so codes stay in step with string numbers: string 3
    // always becomes 10002.
    if (s[0] > 0 && !(text = CopyPString(s))) return false;
    gCustom.Add(CustomError{int16_t(kFirstCustomCode + i), text});
  }
  return true;
}

// Without registered errors there is no first entry to fall back on.
int16_t OzAlert::MapError(int32_t index) {
  int32_t count = gCustom.Count();
  if (count == 0) return 0;
  // The index starts at 1, and one out of range gets the first error: with three registered, 2
  // gives 10001 and 9 gives 10000.
  return gCustom[index >= 1 && index <= count ? index - 1 : 0].code;
}

// Keeps the upper 24 bits of the plug-in ID and puts the entry in the low byte. For ID 0x12345 and
// error -43, entry 8, that is 0x12300 | (255 - 8) = 0x123F7. Custom code 10002 at index 2 gets the
// low byte 236.
int32_t OzAlert::OSErrToErrorCode(int32_t err, uint32_t pluginID) {
  if (err == 0) return 0;
  uint32_t base = pluginID & 0xFFFFFF00u;
  int32_t custom = gCustom.Last(err, false);
  if (custom >= 0 && custom <= kLastEncodableCustom) return int32_t(base | (kCustomLowByte - uint32_t(custom)));
  for (int32_t k = kLastBuiltIn; k >= 1; --k)
    if (kBuiltInErrors[k].code == err) return int32_t(base | (kBuiltInLowByte - uint32_t(k)));
  // An unknown error gets low byte 255, which leads back to entry 0.
  return int32_t(base | kBuiltInLowByte);
}

PMString OzAlert::GetErrorString(int32_t code) {
  if (code == 0) {
    PMString empty;
    empty.SetTranslatable(false);
    return empty;
  }
  // Undoes the packing from the low byte alone: 0xF7 gives k = 8 and so -43; 236 gives k = 19,
  // custom entry 19 - 17 = 2. The plug-in ID is ignored, so a custom byte is looked up among the
  // errors registered here.
  int32_t k = int32_t(kBuiltInLowByte - (uint32_t(code) & 0xFF));
  // Stays 0, the unknown error, when the byte names a custom entry that is not registered.
  int16_t osCode = 0;
  if (k <= kLastBuiltIn) {
    osCode = kBuiltInErrors[k].code;
  } else if (k - (kLastBuiltIn + 1) < gCustom.Count()) {
    osCode = gCustom[k - (kLastBuiltIn + 1)].code;
  }
  return BuildErrorString(osCode);
}

// Searches registered texts only and substitutes nothing. fallback is a string number starting at
// 1, and one out of range means the first entry. The buffer must have room for a full Pascal
// string; it is left empty when there is no text.
void OzAlert::GetErrorString(unsigned char* pstring, int16_t code, int32_t fallback) {
  if (!pstring) return;
  pstring[0] = 0;
  int32_t count = gCustom.Count();
  if (count == 0) return;
  int32_t entry = gCustom.Last(code, true);
  if (entry < 0) entry = fallback >= 1 && fallback <= count ? fallback - 1 : 0;
  if (const unsigned char* text = gCustom[entry].text) STRCPY(pstring, text);
}

void OzAlert::ParamText(const unsigned char* p0, const unsigned char* p1, const unsigned char* p2,
                        const unsigned char* p3) {
  gParams.Free();
  gParams.Set(0, p0);
  gParams.Set(1, p1);
  gParams.Set(2, p2);
  gParams.Set(3, p3);
}

// Substitution texts come from outside (file names, keys, field values), so the search
// goes on after an inserted text: carets inside it stay as they are.
PMString OzAlert::BuildErrorString(int16_t code) {
  tstring message = ErrorText(code);
  // Numbered carets name their slot, bare ones take the slots in turn and are counted separately.
  // With parameters "A" and "B", "^1 in ^" becomes "B in A".
  int32_t bare = 0;
  for (tstring::size_type pos = message.find('^'); pos != tstring::npos; pos = message.find('^', pos)) {
    const unsigned char* text;
    tstring::size_type removed;
    if (pos + 1 < message.length() && IsDigit(message[pos + 1])) {
      text = gParams.Get(message[pos + 1] - '0');
      removed = 2;
    } else {
      text = gParams.Get(bare++);
      removed = 1;
    }
    tstring inserted(text);
    tstring::size_type expected = message.length() - removed + inserted.length();
    message.replace(pos, removed, inserted.data(), inserted.length());
    if (message.length() != expected) break;  // out of memory: the caret would stay
    pos += inserted.length();
  }
  // The code is appended in brackets, as in "File not found. [-43]"; an int16_t needs at most six
  // characters.
  UniChar number[16];
  OzStringUtils::UniStringFromInt(number, 16, code);
  message.append(reinterpret_cast<const UniChar*>(u" [")).append(number).append(UTF32TextChar(']'));
  return message.AsPMString();
}

// Shows the alert directly, so neither the handler nor the counters take part.
void OzAlert::GiveError(int16_t err) { CAlert::ErrorAlert(BuildErrorString(err)); }
