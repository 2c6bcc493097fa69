// The XTension build's ODBC data source over the driver manager's ODBC 3 interface.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_odbc.h"
#include "engine/tbxmsg.h"
#include "engine_internal.h"
#include "tbxio_odbcinternal.h"
#include "mac/CFBundle.h"
#include "mac/CFURL.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzStringUtils.h"
#include "oz/tstring.h"

namespace {

// ODBC 3 constants the XTension passes.
constexpr int16_t kHandleEnv = 1, kHandleDbc = 2, kHandleStmt = 3;
constexpr int32_t kAttrODBCVersion = 200, kODBC3 = 3, kAttrAutocommit = 102, kAutocommitOff = 0;
constexpr int32_t kAttrLoginTimeout = 103;
constexpr int32_t kIsInteger = -6;
constexpr uint16_t kFetchNext = 1, kFetchFirst = 2;
constexpr int16_t kNTS = -3, kCommit = 0, kRollback = 1;
constexpr SQLLEN kNullData = -1;
constexpr int16_t kParamInput = 1;
constexpr int16_t kCChar = 1, kCWChar = -8, kVarChar = 12, kWVarChar = -9, kDecimal = 3;

constexpr int32_t kValueStart = 2048, kParamStart = 1024;
constexpr int32_t kWideUnit = 4;  // the driver manager's wide character
using tbxodbc::kKeyNotInCharset;

const char* const kEntryNames[kTbxioODBCEntryPoints] = {
    "SQLAllocHandle", "SQLBindParameter", "SQLCloseCursor", "SQLConnect",     "SQLDataSources", "SQLDisconnect",
    "SQLDriverConnect", "SQLEndTran",     "SQLError",       "SQLExecDirect",  "SQLFetch",       "SQLFreeHandle",
    "SQLGetData",     "SQLRowCount",      "SQLSetConnectAttr", "SQLSetEnvAttr", "SQLMoreResults"};

void** EntrySlots(tbxio_odbclink* link) { return reinterpret_cast<void**>(&link->SQLAllocHandle); }
static_assert(sizeof(tbxio_odbclink) == sizeof(void*) * (2 + kTbxioODBCEntryPoints), "17 entry points");

// What the XTension's ODBC state owns beside the engine's fields: the value read (UTF-16
// units) and the parameter buffer (bytes or wide units in the write encoding).
struct Buffers {
  Handle value = nullptr;
  Handle param = nullptr;
  int32_t paramcapacity = 0;
  int32_t paramlength = 0;
  SInt16 readencoding = 3;
  SInt16 writeencoding = 3;
  // Whether wide characters reach the driver and come back unchanged. A driver manager that
  // converts them for a byte-wise driver may not (iODBC converts in the C library's locale,
  // dropping what does not fit): then only ASCII travels wide.
  bool widecarriesall = false;
};

tbxio_odbclink* Link(tbxio_state* s) { return static_cast<tbxio_odbclink*>(s->odbclink); }
Buffers* Buf(tbxio_state* s) { return static_cast<Buffers*>(s->odbcbytes); }
const Buffers* Buf(const tbxio_state* s) { return static_cast<const Buffers*>(s->odbcbytes); }

using tbxodbc::Ok;
bool Wide(int32_t encoding) { return encoding > 4; }

void SetText(StringPtr text, const char* s) {
  size_t n = std::strlen(s);
  text[0] = UInt8(n > 255 ? 255 : n);
  std::memcpy(text + 1, s, text[0]);
}

using tbxodbc::Wipe;

using tbxodbc::Bytes;

// A descriptor's character set as an encoding number: 2 Windows Latin, 3 Mac Roman (also
// when none is given), 4 UTF-8, 5 UTF-16.
SInt16 EncodingOf(const tbxdd_tuple* tuple) {
  const int32_t cs = tuple ? tuple->charset : 0;
  return cs >= 1 && cs <= 8 ? SInt16(cs) : SInt16(3);
}

const tbxdd_field* Field(const tbxdd_tuple* t, int32_t k) {
  return t && k >= 0 && k < t->fieldcount ? tbxdd_fieldat(t, k) : nullptr;
}
const tbxdd_field* KeyField(const tbxdd_tuple* t) { return t ? Field(t, t->keyfield) : nullptr; }
bool KeyIsCondition(const tbxdd_tuple* t) { return KeyField(t) && (KeyField(t)->flags2 & kTbxddKeyCondition); }
bool KeyIsText(const tbxdd_tuple* t) { return !KeyField(t) || (KeyField(t)->flags2 & kTbxddQuoteKey); }

// A key of a field that is not text: an optional sign, digits and at most one point.
bool IsNumber(ConstStr255Param key) {
  int i = 1, digits = 0, points = 0;
  if (i <= key[0] && (key[i] == '-' || key[i] == '+')) ++i;
  for (; i <= key[0]; ++i) {
    if (key[i] >= '0' && key[i] <= '9')
      ++digits;
    else if (key[i] == '.' && ++points == 1)
      continue;
    else
      return false;
  }
  return digits > 0;
}

bool Cat(tbxio_state* s, const char* text) { return tbxio_sqlstmtcat(s, text, int32_t(std::strlen(text)), 0) != 0; }
void StmtReset(tbxio_state* s) {
  s->odbcstmtlength = 0;
  if (s->odbcstmttext) (*s->odbcstmttext)[0] = 0;
}
const unsigned char* StmtText(tbxio_state* s) { return reinterpret_cast<const unsigned char*>(*s->odbcstmttext); }

bool MakeStatement(tbxio_state* s) {
  if (s->odbcstmt) return true;
  if (Ok(Link(s)->SQLAllocHandle(kHandleStmt, s->odbcconn, &s->odbcstmt))) return true;
  s->odbcstmt = nullptr;
  return false;
}

void EndTransaction(tbxio_state* s, int16_t how) { Link(s)->SQLEndTran(kHandleDbc, s->odbcconn, how); }

void FreeStatement(tbxio_state* s) {
  if (s->odbcstmt) Link(s)->SQLFreeHandle(kHandleStmt, s->odbcstmt);
  s->odbcstmt = nullptr;
}

// A text key's characters (the link's Mac Roman bytes) in the descriptor's character set,
// as a value travels: bytes, or wide characters; a numeric key's ASCII as it is. False,
// with the character in *unfit when given, when it has no form there: another key would be
// looked up.
bool KeyBytes(const tbxio_state* s, ConstStr255Param key, bool text, std::string* out, UTF32Char* unfit = nullptr) {
  *out = Bytes(key);
  const SInt16 enc = Buf(s)->writeencoding;
  if (!text || enc == 3) return true;
  out->clear();
  for (int i = 1; i <= key[0]; ++i) {
    const UniChar c = OzMacRomanToUnicode(key[i]);
    bool ok = true;
    if (!Wide(enc)) {
      ok = tbxodbc::AppendChar(c, enc, out);
    } else if (c < 128 || Buf(s)->widecarriesall) {
      const UInt32 unit = c;
      out->append(reinterpret_cast<const char*>(&unit), kWideUnit);
    } else {
      ok = false;
    }
    if (!ok) {
      if (unfit) *unfit = c;
      return false;
    }
  }
  return true;
}

// Why a key is not looked up or written (KeyBytes failed on c).
std::string KeyRefusal(const tbxio_state* s, UTF32Char c, bool reading) {
  return Wide(Buf(s)->writeencoding) ? tbxodbc::WideRefusal(c, reading) : std::string(kKeyNotInCharset);
}

// A table or column name, or a key condition (Mac Roman, as the descriptor and the link
// give them), in the descriptor's character set as keys travel: Mac Roman bytes name no
// column beyond ASCII of a UTF-8 or Windows database. The statement goes as bytes, so a
// wide state keeps them. False when a character has no byte there.
bool SqlText(const tbxio_state* s, ConstStr255Param p, std::string* out) {
  if (!Wide(Buf(s)->writeencoding)) return KeyBytes(s, p, true, out);
  *out = Bytes(p);
  return true;
}

ConstStr255Param UnfitName(const tbxio_state* s, std::initializer_list<ConstStr255Param> names) {
  return tbxodbc::UnfitName(names, [s](ConstStr255Param n, std::string* out) { return SqlText(s, n, out); });
}

using tbxodbc::UnfitText;

bool Cat(tbxio_state* s, ConstStr255Param p) {
  std::string text;
  return SqlText(s, p, &text) && tbxio_sqlstmtcat(s, text.data(), int32_t(text.size()), 0) != 0;
}

// The key bound as parameter `number` from its bytes in `keep` (KeyBytes): as character
// data, of a character type for a text key and of a decimal type for a numeric one.
SQLRETURN BindKey(tbxio_state* s, uint16_t number, bool text, std::string* keep, SQLLEN* ind) {
  *ind = SQLLEN(keep->size());
  const bool wide = text && Wide(Buf(s)->writeencoding);
  size_t points = keep->find('.');
  int16_t digits = text || points == std::string::npos ? 0 : int16_t(keep->size() - points - 1);
  const SQLULEN size = keep->empty() ? 1 : wide ? SQLULEN(keep->size() / kWideUnit) : SQLULEN(keep->size());
  return Link(s)->SQLBindParameter(s->odbcstmt, number, kParamInput, wide ? kCWChar : kCChar,
                                   wide ? kWVarChar : text ? kVarChar : kDecimal, size, digits, keep->data(), *ind,
                                   ind);
}

// The key part of a statement: the author's condition, or the key column and a parameter.
bool KeyPart(tbxio_state* s, const tbxdd_tuple* tuple, ConstStr255Param keycolumn, ConstStr255Param key) {
  if (KeyIsCondition(tuple)) return Cat(s, key);
  return Cat(s, keycolumn) && Cat(s, " = ?");
}

// Units of the parameter buffer: decoded into UTF-16 in the value handle, doubling it.
bool Decode(Buffers* b, const UInt8* p, int32_t n, bool wide, SInt16 encoding, SInt32* units) {
  std::vector<UniChar> u;
  if (wide) {
    for (int32_t i = 0; i + kWideUnit <= n; i += kWideUnit) {
      UInt32 c = 0;
      std::memcpy(&c, p + i, kWideUnit);
      if (!OzUniIsScalar(c)) return false;
      UniChar pair[2];
      u.insert(u.end(), pair, pair + OzUniToUTF16(c, pair));
    }
  } else {
    size_t bad = 0;
    if (!tbxodbc::DecodeBytes(p, size_t(n), encoding, &u, &bad)) return false;
  }
  Size need = Size(u.size() * sizeof(UniChar));
  Size cap = GetHandleSize(b->value);
  if (need > cap) {
    while (cap < need) cap *= 2;
    SetHandleSize(b->value, cap);
    if (MemError() != noErr) return false;
  }
  if (need) std::memcpy(*b->value, u.data(), size_t(need));
  *units = SInt32(u.size());
  return true;
}

// The first character of a value that the write encoding has no form for, or 0: the
// parameter buffer would take '?' in its place, and the data would lose it. Wide, only
// ASCII travels unless the wide path carries all.
UTF32Char Unwritable(SInt16 encoding, bool widecarriesall, const UniChar* value, SInt32 length) {
  const int in = Wide(encoding) ? (widecarriesall ? tbxodbc::kUTF8 : tbxodbc::kASCIIOnly) : encoding;
  return tbxodbc::FirstUnfit(value, length, in);
}

// Grows the parameter buffer by doubling until `need` bytes fit; false beyond 16 MB.
bool GrowParam(Buffers* b, int64_t need) {
  if (need <= b->paramcapacity) return true;
  int64_t cap = b->paramcapacity;
  while (cap < need) cap *= 2;
  if (cap > kTbxioODBCMaxValue) return false;
  SetHandleSize(b->param, Size(cap));
  if (MemError() != noErr) return false;
  b->paramcapacity = int32_t(cap);
  return true;
}

// Whether wide characters reach the driver and come back unchanged (tbxodbc::EchoesWide).
bool WidePathCarriesAll(tbxio_state* s) {
  if (!MakeStatement(s)) return false;
  const bool same = tbxodbc::EchoesWide(Link(s), s->odbcstmt);
  FreeStatement(s);
  EndTransaction(s, kRollback);
  return same;
}

void OdbcClose(tbxio_state* s, tbxdd_tuple*, ozlog_state*) {
  if (tbxio_odbclink* link = Link(s)) {
    if (s->odbcstmt && link->SQLFreeHandle) link->SQLFreeHandle(kHandleStmt, s->odbcstmt);
    if (s->odbcconn) {
      if (link->SQLDisconnect) link->SQLDisconnect(s->odbcconn);
      if (link->SQLFreeHandle) link->SQLFreeHandle(kHandleDbc, s->odbcconn);
    }
    if (s->odbcenv && link->SQLFreeHandle) link->SQLFreeHandle(kHandleEnv, s->odbcenv);
    tbxio_closeodbclib(link);
    delete link;
  }
  s->odbcstmt = s->odbcconn = s->odbcenv = nullptr;
  s->odbclink = nullptr;
  if (s->odbcstmttext) DisposeHandle(s->odbcstmttext);
  s->odbcstmttext = nullptr;
  if (Buffers* b = Buf(s)) {
    if (b->value) DisposeHandle(b->value);
    if (b->param) {
      Wipe(*b->param, size_t(b->paramcapacity));
      DisposeHandle(b->param);
    }
    delete b;
  }
  s->odbcbytes = nullptr;
  Wipe(s->odbcsource, sizeof s->odbcsource);  // a connection string may hold a password
  Wipe(s->odbcuser, sizeof s->odbcuser);
}

SInt16 OdbcGetField(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* s, tbxdd_tuple* tuple) {
  if (!Buf(s) || !Link(s)) return kTbxioGetDone;  // a state never connected reads nothing, as a kind without a reader
  tbxio_odbcvalue v{};
  SInt16 r = tbxio_getfieldwithkeyodbc(&v, error, errtext, names.table, names.keycolumn, key, names.column,
                                       names.field, s, tuple, 0);
  value->clear();
  if (r == kTbxioGetDone && v.length > 0)
    value->append(reinterpret_cast<const UniChar*>(*v.handle) + v.start, tstring::size_type(v.length));
  return r;
}

SInt16 OdbcSetField(int32_t* error, StringPtr text, const tstring* value, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* s, tbxdd_tuple* tuple, SInt16 create, SInt16) {
  *error = 0;
  if (!Buf(s) || !Link(s)) return kTbxioSetDone;
  return tbxio_setfieldwithkeyodbc(text, value->data(), SInt32(value->length()), names.table, names.keycolumn, key,
                                   names.column, names.field, s, tuple, create);
}

const tbxio_kindprocs kOdbcProcs = {OdbcGetField, OdbcSetField, OdbcClose};

bool Resolve(void* (*lookup)(void*, const char*), void* from, tbxio_odbclink* link) {
  void** slots = EntrySlots(link);
  for (int i = 0; i < kTbxioODBCEntryPoints; ++i)
    if (!(slots[i] = lookup(from, kEntryNames[i]))) return false;
  return true;
}

void* BundleSymbol(void* bundle, const char* name) {
  std::string n = name;
  std::vector<UniChar> u(n.begin(), n.end());
  CFStringRef sym = CFStringCreateWithCharacters(kCFAllocatorDefault, u.data(), CFIndex(u.size()));
  void* p = CFBundleGetFunctionPointerForName(static_cast<CFBundleRef>(bundle), sym);
  CFRelease(sym);
  return p;
}
void* LibrarySymbol(void* lib, const char* name) { return ::dlsym(lib, name); }

// A name the driver manager may be loaded by: no path and no folder of its own.
bool BareName(ConstStr255Param name) {
  if (!name || !name[0]) return false;
  const std::string n = Bytes(name);
  return n != "." && n != ".." && n.find_first_of(std::string("/:\0", 3)) == std::string::npos;
}

}  // namespace

Boolean tbxio_openodbclib(ConstStr255Param name, tbxio_odbclink* link) {
  if (!link) return false;
  std::memset(link, 0, sizeof *link);
  if (!BareName(name)) return false;
  tstring uname;
  uname.assign(name);
  CFStringRef cfname = CFStringCreateWithCharacters(kCFAllocatorDefault, uname.data(), CFIndex(uname.length()));
  FSRef ref;
  const bool found = cfname && tbxio_findframework(&ref, cfname);
  if (cfname) CFRelease(cfname);
  if (found) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    CFBundleRef bundle = url ? CFBundleCreate(kCFAllocatorDefault, url) : nullptr;
    if (url) CFRelease(url);
    if (bundle) {
      if (Resolve(BundleSymbol, bundle, link)) {
        link->bundle = bundle;
        return true;
      }
      CFRelease(bundle);
      std::memset(link, 0, sizeof *link);
    }
  }
  // A library of the system's, by its bare name.
  const std::string n = Bytes(name);
  void* lib = ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  if (Resolve(LibrarySymbol, lib, link)) {
    link->fragment = lib;
    return true;
  }
  ::dlclose(lib);
  std::memset(link, 0, sizeof *link);
  return false;
}

void tbxio_closeodbclib(tbxio_odbclink* link) {
  if (!link) return;
  if (link->bundle) CFRelease(link->bundle);
  if (link->fragment) ::dlclose(link->fragment);
  std::memset(link, 0, sizeof *link);
}

SInt16 tbxio_createstateodbc(tbxio_state** out, ConstStr255Param library, ozlog_state* log, ConstStr255Param source,
                             ConstStr255Param user, ConstStr255Param password, tbxdd_tuple* tuple) {
  *out = nullptr;
  tbxio_setkindprocs(kTbxioODBC, &kOdbcProcs);
  tbxio_state* s = tbxio_newstate(kTbxioODBC, tbxio_charsetfromdd(tuple ? tuple->charset : 0));
  // The messages name the data source (its password shown as ***) after the reason.
  Str255 shown;
  tbxio_odbcsourcename(source, shown);
  auto fail = [&](SInt16 msg, ConstStr255Param param) {
    static const UniChar kNoName[1] = {0};
    static const unsigned char kOutOfMemory[] = "\x0Dout of memory";
    if (msg == kMsgSourceNoMemory)
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, msg, "uss", tuple ? tuple->name : kNoName, shown,
                param ? param : kOutOfMemory);
    else
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, msg, "ss", param, shown);
    tbxio_deletestate(&s, tuple, log);
    return SInt16(0);
  };
  if (!s) return fail(kMsgSourceNoMemory, nullptr);
  Buffers* b = new (std::nothrow) Buffers;
  s->odbcbytes = b;
  s->odbclink = new (std::nothrow) tbxio_odbclink{};
  if (!b || !s->odbclink) return fail(kMsgSourceNoMemory, nullptr);
  b->readencoding = b->writeencoding = EncodingOf(tuple);
  s->odbcwide = Wide(b->readencoding) ? 1 : 0;
  b->value = NewHandleClear(kValueStart);
  b->param = NewHandleClear(kParamStart);
  b->paramcapacity = b->param ? kParamStart : 0;
  if (!b->value || !b->param || !tbxio_sqlstmtcat(s, "", 0, 0)) return fail(kMsgSourceNoMemory, nullptr);
  tbxio_odbclink* link = Link(s);
  if (!tbxio_openodbclib(library, link)) return fail(kMsgSourceNoMemory, nullptr);

  Str255 text;
  if (!Ok(link->SQLAllocHandle(kHandleEnv, nullptr, &s->odbcenv))) {
    s->odbcenv = nullptr;
    tbxio_sqlgeterror(text, s);
    return fail(kMsgNoEnvironment, text);
  }
  if (!Ok(link->SQLSetEnvAttr(s->odbcenv, kAttrODBCVersion, reinterpret_cast<void*>(intptr_t(kODBC3)), kIsInteger))) {
    tbxio_sqlgeterror(text, s);
    return fail(kMsgNoEnvironment, text);
  }

  // A data source of the driver manager's, by name without regard to case, else a
  // connection string.
  const std::string dsn = Bytes(source);
  bool listed = false;
  unsigned char found[257], desc[257];
  int16_t flen = 0, dlen = 0;
  for (uint16_t dir = kFetchFirst; !listed; dir = kFetchNext) {
    if (!Ok(link->SQLDataSources(s->odbcenv, dir, found, 256, &flen, desc, 256, &dlen))) break;
    listed = flen >= 0 && size_t(flen) == dsn.size() && strncasecmp(reinterpret_cast<const char*>(found), dsn.c_str(),
                                                                     dsn.size()) == 0;
  }
  if (!listed && dsn.find('=') == std::string::npos) {
    static const char kWhy[] = "the driver manager lists no data source of that name, and a name without \"=\" is no "
                               "connection string";
    text[0] = UInt8(sizeof kWhy - 1);
    std::memcpy(text + 1, kWhy, sizeof kWhy - 1);
    return fail(kMsgNoDataSource, text);
  }
  Str255 connstr;
  if (!listed && !tbxio_odbcconnectionstring(source, user, password, connstr)) return fail(kMsgSourceNoMemory, nullptr);
  if (!Ok(link->SQLAllocHandle(kHandleDbc, s->odbcenv, &s->odbcconn))) {
    s->odbcconn = nullptr;
    if (!listed) Wipe(connstr, sizeof connstr);
    tbxio_sqlgeterror(text, s);
    return fail(kMsgNoConnection, text);
  }
  // Asked, not required: a driver that cannot limit its login says so and goes on.
  if (tbxio_odbclogintimeout > 0)
    link->SQLSetConnectAttr(s->odbcconn, kAttrLoginTimeout, reinterpret_cast<void*>(intptr_t(tbxio_odbclogintimeout)),
                            kIsInteger);
  SQLRETURN r = tbxodbc::Connect(link, s->odbcconn, listed, dsn, user, password, connstr);
  if (!Ok(r)) {
    tbxio_sqlgeterror(text, s);
    link->SQLFreeHandle(kHandleDbc, s->odbcconn);  // never connected: not disconnected
    s->odbcconn = nullptr;
    return fail(kMsgNotConnected, text);
  }
  pstrcpyn(s->odbcsource, source, 256);
  pstrcpyn(s->odbcuser, user, 256);
  link->SQLSetConnectAttr(s->odbcconn, kAttrAutocommit, reinterpret_cast<void*>(intptr_t(kAutocommitOff)), kIsInteger);
  if (s->odbcwide) b->widecarriesall = WidePathCarriesAll(s);
  *out = s;
  return 1;
}

SInt16 tbxio_sqlbufcat(tbxio_state* s, int32_t encoding, UTF32Char c) {
  Buffers* b = s ? Buf(s) : nullptr;
  if (!b || !b->param) return 0;
  const bool wide = Wide(encoding);
  if (!GrowParam(b, int64_t(b->paramlength) + (wide ? 12 : 3))) return 0;
  UInt8* p = reinterpret_cast<UInt8*>(*b->param) + b->paramlength;
  if (wide) {
    UInt32 unit = OzUniIsScalar(UInt32(c)) ? UInt32(c) : UInt32('?');
    std::memcpy(p, &unit, kWideUnit);
    b->paramlength += kWideUnit;
    return 1;
  }
  if (c <= 127) {
    *p = UInt8(c);
    b->paramlength += 1;
    return 1;
  }
  if (encoding == 4) {
    UniChar units[2];
    const int32_t k = OzUniIsScalar(UInt32(c)) ? OzUniToUTF16(c, units) : 0;
    const std::string bytes = k ? OzUTF16ToUTF8(units, k) : std::string("?");
    if (!GrowParam(b, int64_t(b->paramlength) + int64_t(bytes.size()) + 1)) return 0;
    std::memcpy(reinterpret_cast<UInt8*>(*b->param) + b->paramlength, bytes.data(), bytes.size());
    b->paramlength += int32_t(bytes.size());
    return 1;
  }
  UInt8 byte = '?';
  if (encoding == 2 ? !OzUnicodeToWinLatin1(c, &byte) : encoding == 3 ? !OzUnicodeToMacRoman(c, &byte) : true)
    byte = '?';
  *p = byte;
  b->paramlength += 1;
  return 1;
}

void tbxio_odbcparambuffer(const tbxio_state* s, const UInt8** bytes, int32_t* capacity, int32_t* position) {
  const Buffers* b = s ? Buf(s) : nullptr;
  if (bytes) *bytes = b && b->param ? reinterpret_cast<const UInt8*>(*b->param) : nullptr;
  if (capacity) *capacity = b ? b->paramcapacity : 0;
  if (position) *position = b ? b->paramlength : 0;
}

// The read, telling in *null (when given) whether the row holds NULL in the column.
static SInt16 ReadField(tbxio_odbcvalue* value, int32_t* error, StringPtr message, ConstStr255Param table,
                        ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column, int32_t field,
                        tbxio_state* s, tbxdd_tuple* tuple, SInt16 keeptransaction, bool* null) {
  if (null) *null = false;
  Buffers* b = Buf(s);
  value->handle = b->value;
  value->start = value->length = 0;
  *error = 0;
  message[0] = 0;
  if (!table[0]) {
    *error = paramErr;
    SetText(message, "Field has no associated table in DD");
    return kTbxioGetODBCError;
  }
  const bool condition = KeyIsCondition(tuple), textkey = KeyIsText(tuple);
  if (ConstStr255Param bad = UnfitName(s, {table, column, keycolumn, condition ? key : nullptr})) {
    *error = paramErr;
    SetText(message, UnfitText(bad).c_str());
    return kTbxioGetODBCError;
  }
  if (!condition && !textkey && !IsNumber(key)) {
    *error = paramErr;
    SetText(message, "The key is not a number");
    return kTbxioGetODBCError;
  }
  std::string keybytes;
  UTF32Char unfit = 0;
  if (!condition && !KeyBytes(s, key, textkey, &keybytes, &unfit)) {
    *error = paramErr;
    SetText(message, KeyRefusal(s, unfit, true).c_str());
    return kTbxioGetODBCError;
  }
  tbxio_odbclink* link = Link(s);
  SInt16 result = kTbxioGetDone;
  SQLLEN keyind = 0;
  SQLRETURN r = SQL_SUCCESS;
  bool executed = false;
  StmtReset(s);
  if (!MakeStatement(s)) {
    tbxio_sqlgeterror(message, s);
    result = kTbxioGetODBCError;
  } else if (!(Cat(s, "SELECT ") && Cat(s, column) && Cat(s, " FROM ") && Cat(s, table) && Cat(s, " WHERE ") &&
               KeyPart(s, tuple, keycolumn, key))) {
    *error = memFullErr;
    SetText(message, "Not enough memory for SQL statement");
    result = kTbxioGetODBCError;
  } else if ((!condition && !Ok(BindKey(s, 1, textkey, &keybytes, &keyind))) ||
             !(executed = Ok(link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS)))) {
    tbxio_sqlgeterror(message, s);
    result = kTbxioGetODBCError;
  } else if ((r = link->SQLFetch(s->odbcstmt)) == SQL_NO_DATA) {
    result = kTbxioGetNoRecord;
  } else if (!Ok(r)) {
    tbxio_sqlgeterror(message, s);
    result = kTbxioGetODBCError;
  } else {
    // Column 1 into the parameter buffer; while the driver says it did not fit, the buffer
    // doubles and reading goes on over the old terminator.
    // Where the wide path would change them, wide values come as bytes: only ASCII is taken.
    const bool wide = Wide(b->readencoding) && b->widecarriesall;
    const int32_t unit = wide ? kWideUnit : 1;
    int32_t have = 0;
    for (;;) {
      SQLLEN ind = 0;
      r = link->SQLGetData(s->odbcstmt, 1, wide ? kCWChar : kCChar, *b->param + have,
                           SQLLEN(b->paramcapacity - have), &ind);
      if (r == SQL_NO_DATA) break;
      if (!Ok(r)) {
        tbxio_sqlgeterror(message, s);
        result = kTbxioGetODBCError;
        break;
      }
      const int32_t room = b->paramcapacity - have - unit;
      if (null && have == 0 && ind == kNullData) *null = true;
      if (r == SQL_SUCCESS || (ind >= 0 && ind <= room)) {  // a null counts as empty
        const SQLLEN n = ind < 0 ? 0 : ind;
        have += int32_t(n < room ? n : room);
        break;
      }
      have = b->paramcapacity - unit;  // the piece that fitted, less its terminator
      if (!GrowParam(b, int64_t(b->paramcapacity) * 2)) {
        *error = memFullErr;
        SetText(message, "Not enough memory for returned SQL value");
        result = kTbxioGetODBCError;
        break;
      }
    }
    if (result == kTbxioGetDone && Wide(b->readencoding) && !wide) {
      for (int32_t i = 0; i < have; ++i)
        if (UInt8((*b->param)[i]) >= 0x80) {
          *error = paramErr;
          SetText(message, tbxodbc::WideRefusal(0, true).c_str());
          result = kTbxioGetODBCError;
          break;
        }
    }
    if (result == kTbxioGetDone) {
      SInt32 units = 0;
      if (!Decode(b, reinterpret_cast<const UInt8*>(*b->param), have, wide,
                  Wide(b->readencoding) && !wide ? SInt16(3) : b->readencoding, &units)) {
        *error = memFullErr;
        SetText(message, "Conversion of SQL value failed");
        result = kTbxioGetODBCError;
      } else {
        value->handle = b->value;  // it may have moved
        const tbxdd_field* f = Field(tuple, field);
        const UniChar* u = reinterpret_cast<const UniChar*>(*b->value);
        if (!(f && (f->flags2 & kTbxddKeepSpaces)))
          while (units > 0 && u[units - 1] == ' ') --units;
        value->length = units;
      }
    }
    Wipe(*b->param, size_t(b->paramcapacity));
  }
  if (executed) link->SQLCloseCursor(s->odbcstmt);
  FreeStatement(s);  // its parameter points at this call's key
  if (!keeptransaction) {
    if (result != kTbxioGetDone && result != kTbxioGetNoRecord) {
      EndTransaction(s, kRollback);
    } else if (!Ok(link->SQLEndTran(kHandleDbc, s->odbcconn, kCommit))) {
      tbxio_sqlgeterror(message, s);
      result = kTbxioGetODBCError;
    }
  }
  return result;
}

SInt16 tbxio_getfieldwithkeyodbc(tbxio_odbcvalue* value, int32_t* error, StringPtr message, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* s, tbxdd_tuple* tuple, SInt16 keeptransaction) {
  return ReadField(value, error, message, table, keycolumn, key, column, field, s, tuple, keeptransaction, nullptr);
}

SInt16 tbxio_setfieldwithkeyodbc(StringPtr message, const UniChar* value, SInt32 length, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* s, tbxdd_tuple* tuple, SInt16 create) {
  message[0] = 0;
  const bool condition = KeyIsCondition(tuple), textkey = KeyIsText(tuple);
  if (create && condition) {
    SetText(message, "Can't create records using a custom WHERE clause");
    return kTbxioSetODBCError;
  }
  tbxio_odbclink* link = Link(s);
  auto failed = [&](const char* text) {
    if (text)
      SetText(message, text);
    else
      tbxio_sqlgeterror(message, s);
    FreeStatement(s);
    EndTransaction(s, kRollback);
    return SInt16(kTbxioSetODBCError);
  };
  if (!table[0]) return failed("Field has no associated table in DD");
  if (ConstStr255Param bad = UnfitName(s, {table, column, keycolumn, condition ? key : nullptr}))
    return failed(UnfitText(bad).c_str());
  if (!condition && !textkey && !IsNumber(key)) return failed("The key is not a number");
  std::string keybytes;
  UTF32Char unfit = 0;
  if (!condition && !KeyBytes(s, key, textkey, &keybytes, &unfit)) return failed(KeyRefusal(s, unfit, false).c_str());
  // An empty value over a NULL is there already (NULL reads as empty): writing it would turn
  // the NULL into an empty text, or fail on a column of numbers or dates. The read ends its
  // own transaction; when it fails the write goes on and says why.
  if (length == 0 && !condition) {
    tbxio_odbcvalue stored{};
    int32_t readerror = 0;
    Str255 readmessage;
    bool null = false;
    if (ReadField(&stored, &readerror, readmessage, table, keycolumn, key, column, field, s, tuple, 0, &null) ==
            kTbxioGetDone &&
        null)
      return kTbxioSetDone;
  }
  // The value goes as it is: it is a bound parameter, never SQL text.
  Buffers* b = Buf(s);
  if (const UTF32Char c = Unwritable(b->writeencoding, b->widecarriesall, value, length))
    return failed((Wide(b->writeencoding) ? tbxodbc::WideRefusal(c, false) : tbxodbc::UnfitValueText(c)).c_str());
  b->paramlength = 0;
  for (SInt32 i = 0; i < length;) {
    int32_t w = 1;
    const UTF32Char c = OzUniCharAt(value + i, length - i, &w);
    i += w;
    if (!tbxio_sqlbufcat(s, b->writeencoding, c)) return failed("Unable to prepare SQL data");
  }
  const bool wide = Wide(b->writeencoding);
  SQLLEN valueind = SQLLEN(b->paramlength);
  // A terminator after the value (the room sqlbufcat keeps holds it): drivers and driver
  // managers that convert wide characters look for one.
  std::memset(*b->param + b->paramlength, 0, wide ? kWideUnit : 1);
  SQLLEN keyind = 0;
  // An update first; a record is made only where no row had the key.
  for (int pass = 0; pass < 2; ++pass) {
    const bool insert = pass == 1;
    if (!MakeStatement(s)) return failed(nullptr);
    StmtReset(s);
    bool ok = insert ? Cat(s, "INSERT INTO ") && Cat(s, table) && Cat(s, " (") && Cat(s, keycolumn) && Cat(s, ", ") &&
                           Cat(s, column) && Cat(s, ") VALUES (?, ?)")
                     : Cat(s, "UPDATE ") && Cat(s, table) && Cat(s, " SET ") && Cat(s, column) && Cat(s, " = ? WHERE ") &&
                           KeyPart(s, tuple, keycolumn, key);
    if (!ok) return failed("Not enough memory for SQL statement");
    const uint16_t valueparam = insert ? 2 : 1, keyparam = insert ? 1 : 2;
    const SQLULEN colsize = valueind > 0 ? SQLULEN(valueind) : 1;
    SQLRETURN r = link->SQLBindParameter(s->odbcstmt, valueparam, kParamInput, wide ? kCWChar : kCChar,
                                         wide ? kWVarChar : kVarChar, wide ? colsize / kWideUnit + 1 : colsize, 0,
                                         *b->param, valueind, &valueind);
    if (!Ok(r) || ((insert || !condition) && !Ok(BindKey(s, keyparam, textkey, &keybytes, &keyind))))
      return failed(nullptr);
    // The row count of the first result that has one.
    SQLLEN rows = 0;
    r = link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS);
    for (;;) {
      if (r != SQL_NO_DATA) {
        if (!Ok(r)) return failed(nullptr);
        if (!Ok(link->SQLRowCount(s->odbcstmt, &rows))) return failed(nullptr);
        if (rows != 0) break;
      }
      r = link->SQLMoreResults(s->odbcstmt);
      if (r == SQL_NO_DATA) break;
    }
    FreeStatement(s);  // its parameters point at this call's buffers
    // A driver that cannot count (-1) wrote: a second record of the key would be worse.
    if (rows != 0) {
      if (!Ok(link->SQLEndTran(kHandleDbc, s->odbcconn, kCommit))) return failed(nullptr);
      return kTbxioSetDone;
    }
    if (!create) return failed("No rows found to update");
  }
  return failed("No record was created");
}
