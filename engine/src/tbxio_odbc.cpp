// The ODBC data source: the driver manager loaded by name, the connection, one select per
// read and an update (or insert) per write, values converted at the driver's boundary.
#include "engine/tbxio_odbc.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxmsg.h"
#include "engine_internal.h"
#include "tbxio_odbcinternal.h"
#include "mac/CFBundle.h"
#include "mac/CFURL.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextEncoding.h"
#include "oz/tstring.h"

namespace {

// ODBC constants the engine passes.
constexpr uint16_t kFetchNext = 1, kFetchFirst = 2;
constexpr int16_t kNTS = -3;
constexpr uint16_t kDrop = 1, kCommit = 0, kParamInput = 1, kLoginTimeout = 103;
constexpr int16_t kCChar = 1, kCWChar = -8, kVarChar = 12, kWVarChar = -9;
constexpr SQLLEN kNullData = -1, kNoTotal = -4;

#if !TBX_ODBC3  // the XTension build's ODBC 3 forms: engine/xpress/src/tbxio_odbc3.cpp
const char* const kEntryNames[kTbxioODBCEntryPoints] = {
    "SQLAllocEnv",   "SQLAllocConnect", "SQLAllocStmt",  "SQLConnect",          "SQLDataSources", "SQLDisconnect",
    "SQLError",      "SQLExecDirect",   "SQLFetch",      "SQLFreeConnect",      "SQLFreeEnv",     "SQLFreeStmt",
    "SQLGetData",    "SQLRowCount",     "SQLSetConnectOption", "SQLTransact",   "SQLDriverConnect",
    "SQLBindParameter"};

void** EntrySlots(tbxio_odbclink* link) { return reinterpret_cast<void**>(&link->SQLAllocEnv); }
static_assert(sizeof(tbxio_odbclink) == sizeof(void*) * (2 + kTbxioODBCEntryPoints), "18 entry points");
#endif


// Overwrites a buffer that held a secret so it does not linger in freed memory.
using tbxodbc::Wipe;

using tbxodbc::Bytes;

tbxio_odbclink* Link(tbxio_state* s) { return static_cast<tbxio_odbclink*>(s->odbclink); }

void SetText(StringPtr text, const char* s);

#if !TBX_ODBC3  // the XTension build's ODBC 3 forms: engine/xpress/src/tbxio_odbc3.cpp
// The value buffers of a state: bytes for the 8-bit character sets and UTF-8, units for
// wide values on their way to or from the driver manager's wide characters.
struct ValueBuffers {
  std::vector<char> bytes;
  std::vector<UniChar> units;
  // Whether wide characters reach the driver and come back unchanged. A driver manager
  // that converts them for a byte-wise driver may not (iODBC converts in the C library's
  // locale and cuts the result to one byte a character): then only ASCII travels wide.
  bool wideCarriesAll = false;
};
ValueBuffers* Buffers(tbxio_state* s) { return static_cast<ValueBuffers*>(s->odbcbytes); }

OzTextEncoding Encoding(const tbxio_state* s) { return OzTextEncoding(tbxio_charsetencoding(s->charset)); }

// The bytes of a value in the state's 8-bit or UTF-8 encoding; false when a character
// has no byte there (nothing is replaced behind the user's back).
bool EncodeBytes(const tstring& value, OzTextEncoding enc, std::vector<char>* out) {
  std::string bytes;
  for (int64_t i = 0, n = value.length(); i < n;) {
    int32_t w = 1;
    const UTF32Char c = OzUniCharAt(value.data() + i, n - i, &w);
    i += w;
    if (!tbxodbc::AppendChar(c, enc, &bytes)) return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// The text of a value's bytes in the state's encoding (tbxodbc::DecodeBytes).
bool DecodeBytes(const char* p, size_t n, OzTextEncoding enc, tstring* value, size_t* bad) {
  value->clear();
  std::vector<UniChar> u;
  u.reserve(n);
  if (!tbxodbc::DecodeBytes(reinterpret_cast<const UInt8*>(p), n, enc, &u, bad)) return false;
  value->append(u.data(), tstring::size_type(u.size()));
  return true;
}

// Wide values: the driver manager's wide character (wchar_t, 4 bytes with iODBC here) from
// and to the UTF-16 units of a value.
void UnitsToWide(const UniChar* u, size_t n, std::vector<wchar_t>* out) {
  out->clear();
  for (size_t i = 0; i < n;) {
    int32_t w = 1;
    UTF32Char c = sizeof(wchar_t) == 2 ? u[i] : OzUniCharAt(u + i, int64_t(n - i), &w);
    out->push_back(wchar_t(c));
    i += size_t(w);
  }
}

void WideToValue(const wchar_t* w, size_t n, tstring* value) {
  value->clear();
  for (size_t i = 0; i < n; ++i) {
    UTF32Char c = UTF32Char(w[i]);
    if (c > 0x10FFFF) c = 0xFFFD;
    UniChar units[2];
    value->append(units, tstring::size_type(OzUniToUTF16(c, units)));
  }
}

// A parameter ready to bind: its bytes (or wide characters) and indicator.
struct Param {
  std::vector<char> bytes;
  std::vector<wchar_t> wide;
  SQLLEN ind = 0;
};

// The first character of a value that the wide path would change, or 0.
UTF32Char WideBlocker(const tbxio_state* s, const tstring& value) {
  if (!s->odbcwide || Buffers(const_cast<tbxio_state*>(s))->wideCarriesAll) return 0;
  for (tstring::size_type i = 0; i < value.length(); ++i)
    if (value[i] >= 0x80) {
      int32_t w = 1;
      return OzUniCharAt(value.data() + i, int64_t(value.length() - i), &w);
    }
  return 0;
}

void WideRefusal(StringPtr text, UTF32Char c, bool reading) {
  SetText(text, tbxodbc::WideRefusal(c, reading).c_str());
}

bool Prepare(tbxio_state* s, const tstring& value, Param* p) {
  if (s->odbcwide) {
    if (WideBlocker(s, value)) return false;
    UnitsToWide(value.data(), value.length(), &p->wide);
    p->ind = SQLLEN(p->wide.size() * sizeof(wchar_t));
    p->wide.push_back(0);
  } else {
    if (!EncodeBytes(value, Encoding(s), &p->bytes)) return false;
    p->ind = SQLLEN(p->bytes.size());
    p->bytes.push_back(0);
  }
  return size_t(p->ind) <= size_t(kTbxioODBCMaxValue);
}

SQLRETURN Bind(tbxio_state* s, uint16_t number, Param* p) {
  // Column size, buffer length and indicator: bytes of the buffer used, wide or not.
  const SQLULEN size = p->ind > 0 ? SQLULEN(p->ind) : 1;
  if (s->odbcwide)
    return Link(s)->SQLBindParameter(s->odbcstmt, number, kParamInput, kCWChar, kWVarChar, size, 0, p->wide.data(),
                                     p->ind, &p->ind);
  return Link(s)->SQLBindParameter(s->odbcstmt, number, kParamInput, kCChar, kVarChar, size, 0, p->bytes.data(),
                                   p->ind, &p->ind);
}


#endif
using tbxodbc::Ok;

void SetText(StringPtr text, const char* s) {
  size_t n = std::strlen(s);
  text[0] = UInt8(n > 255 ? 255 : n);
  std::memcpy(text + 1, s, text[0]);
}

#if !TBX_ODBC3  // the XTension build's ODBC 3 forms: engine/xpress/src/tbxio_odbc3.cpp
void FreeStatement(tbxio_state* s) {
  if (s->odbcstmt) Link(s)->SQLFreeStmt(s->odbcstmt, kDrop);
  s->odbcstmt = nullptr;
}

bool StmtReset(tbxio_state* s) {
  s->odbcstmtlength = 0;
  if (s->odbcstmttext) (*s->odbcstmttext)[0] = 0;
  return true;
}

bool Cat(tbxio_state* s, const std::string& text, bool quote = false) {
  return tbxio_sqlstmtcat(s, text.data(), int32_t(text.size()), quote ? 1 : 0) != 0;
}
// The descriptor's names and a key condition (system bytes) in the data source's character
// set, as values travel: in Mac Roman bytes a name beyond ASCII names nothing in a UTF-8 or
// Windows database. False when a character has no byte there. Wide states keep the bytes.
bool SqlText(const tbxio_state* s, ConstStr255Param p, std::string* out) {
  out->assign(reinterpret_cast<const char*>(p + 1), p[0]);
  const OzTextEncoding enc = Encoding(s);
  if (s->odbcwide || enc == kOzTextEncodingMacRoman) return true;
  tstring t;
  t.assign(p);
  std::vector<char> bytes;
  if (!EncodeBytes(t, enc, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

ConstStr255Param UnfitName(const tbxio_state* s, std::initializer_list<ConstStr255Param> names) {
  return tbxodbc::UnfitName(names, [s](ConstStr255Param n, std::string* out) { return SqlText(s, n, out); });
}

void SetUnfitText(StringPtr text, ConstStr255Param name) { SetText(text, tbxodbc::UnfitText(name).c_str()); }

bool Cat(tbxio_state* s, ConstStr255Param p) {
  std::string text;
  return SqlText(s, p, &text) && tbxio_sqlstmtcat(s, text.data(), int32_t(text.size()), 0) != 0;
}

const unsigned char* StmtText(tbxio_state* s) { return reinterpret_cast<const unsigned char*>(*s->odbcstmttext); }

// The key part of a statement: the author's condition (option W), or the key column
// compared with a bound parameter. True when a parameter is to be bound for the key.
bool KeyPart(tbxio_state* s, const tbxdd_tuple* tuple, ConstStr255Param keycolumn, ConstStr255Param key, bool* ok) {
  const tbxdd_field* k = tuple && tuple->keyfield >= 0 ? tbxdd_fieldat(tuple, tuple->keyfield) : nullptr;
  if (k && (k->flags2 & kTbxddKeyCondition)) {
    *ok = Cat(s, key);
    return false;
  }
  *ok = Cat(s, keycolumn) && Cat(s, " = ?");
  return true;
}

bool KeyIsCondition(const tbxdd_tuple* tuple) {
  return tuple && tuple->keyfield >= 0 && (tbxdd_fieldat(tuple, tuple->keyfield)->flags2 & kTbxddKeyCondition);
}

// The key as a value: system bytes to text, then to the driver like any value.
tstring KeyValue(ConstStr255Param key) {
  tstring t;
  t.assign(key);
  return t;
}

void OdbcClose(tbxio_state* s, tbxdd_tuple*, ozlog_state*) {
  tbxio_odbclink* link = Link(s);
  if (link) {
    if (s->odbcstmt && link->SQLFreeStmt) link->SQLFreeStmt(s->odbcstmt, kDrop);
    if (s->odbcconn) {
      if (link->SQLDisconnect) link->SQLDisconnect(s->odbcconn);
      if (link->SQLFreeConnect) link->SQLFreeConnect(s->odbcconn);
    }
    if (s->odbcenv && link->SQLFreeEnv) link->SQLFreeEnv(s->odbcenv);
    tbxio_closeodbclib(link);
    delete link;
  }
  s->odbcstmt = s->odbcconn = s->odbcenv = nullptr;
  s->odbclink = nullptr;
  if (s->odbcstmttext) {
    Wipe(*s->odbcstmttext, size_t(s->odbcstmtcapacity));
    DisposeHandle(s->odbcstmttext);
  }
  s->odbcstmttext = nullptr;
  delete Buffers(s);
  s->odbcbytes = nullptr;
  // The name may be a connection string with a password in it.
  Wipe(s->odbcsource, sizeof s->odbcsource);
  Wipe(s->odbcuser, sizeof s->odbcuser);
}

SInt16 OdbcGetField(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple) {
  return tbxio_getfieldwithkeyodbc(value, error, errtext, names.table, names.keycolumn, key, names.column, names.field,
                                   state, tuple);
}

// Whether the key's row holds NULL in the column: an empty value is already there (NULL
// reads as empty), and writing it would turn NULL into an empty text, or fail on a column
// of numbers or dates. False when the row is missing or the read fails: the write says why.
bool StoredIsNull(tbxio_state* s, const tbxio_fieldnames& names, Param* keyp) {
  tbxio_odbclink* link = Link(s);
  if (!Ok(link->SQLAllocStmt(s->odbcconn, &s->odbcstmt))) {
    s->odbcstmt = nullptr;
    return false;
  }
  bool ok = StmtReset(s) && Cat(s, "select ") && Cat(s, names.column) && Cat(s, " from ") && Cat(s, names.table) &&
            Cat(s, " where ") && Cat(s, names.keycolumn) && Cat(s, " = ?");
  char probe[4];
  SQLLEN ind = 0;
  bool null = ok && Ok(Bind(s, 1, keyp)) && Ok(link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS)) &&
              Ok(link->SQLFetch(s->odbcstmt)) &&
              Ok(link->SQLGetData(s->odbcstmt, 1, kCChar, probe, SQLLEN(sizeof probe), &ind)) && ind == kNullData;
  FreeStatement(s);
  return null;
}

SInt16 OdbcSetField(int32_t* error, StringPtr text, const tstring* value, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* s, tbxdd_tuple* tuple, SInt16 create, SInt16) {
  *error = 0;
  text[0] = 0;
  if (!names.table[0]) {
    SetText(text, "Field has no associated table in DD");
    return kTbxioSetODBCError;
  }
  if (ConstStr255Param bad = UnfitName(s, {names.table, names.column, names.keycolumn,
                                            KeyIsCondition(tuple) ? key : nullptr})) {
    SetUnfitText(text, bad);
    return kTbxioSetODBCError;
  }
  // The value goes as it is: a bound parameter is no SQL text, so quoting it (option ')
  // would store the quotes.
  UTF32Char blocker = WideBlocker(s, *value);
  if (!blocker && !KeyIsCondition(tuple)) blocker = WideBlocker(s, KeyValue(key));
  if (blocker) {
    WideRefusal(text, blocker, false);
    return kTbxioSetODBCError;
  }
  Param val, keyp;
  if (!Prepare(s, *value, &val)) {
    const UTF32Char c = s->odbcwide ? 0 : tbxodbc::FirstUnfit(value->data(), int64_t(value->length()), Encoding(s));
    SetText(text, c ? tbxodbc::UnfitValueText(c).c_str() : "Unable to prepare SQL data");
    return kTbxioSetODBCError;
  }
  if (!KeyIsCondition(tuple) && !Prepare(s, KeyValue(key), &keyp)) {
    SetText(text, s->odbcwide ? "Unable to prepare SQL data" : tbxodbc::kKeyNotInCharset);
    return kTbxioSetODBCError;
  }
  if (value->empty() && !KeyIsCondition(tuple) && StoredIsNull(s, names, &keyp)) return kTbxioSetDone;
  tbxio_odbclink* link = Link(s);
  if (!Ok(link->SQLAllocStmt(s->odbcconn, &s->odbcstmt))) {
    s->odbcstmt = nullptr;
    tbxio_sqlgeterror(text, s);
    return kTbxioSetODBCError;
  }
  SInt16 result = kTbxioSetDone;
  bool ok = StmtReset(s) && Cat(s, "update ") && Cat(s, names.table) && Cat(s, " set ") && Cat(s, names.column) &&
            Cat(s, " = ? where ");
  bool bindKey = ok && KeyPart(s, tuple, names.keycolumn, key, &ok);
  SQLLEN rows = 0;
  if (!ok) {
    SetText(text, "Not enough memory for SQL statement");
    result = kTbxioSetODBCError;
  } else if (!Ok(Bind(s, 1, &val)) || (bindKey && !Ok(Bind(s, 2, &keyp))) ||
             !Ok(link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS)) ||
             !Ok(link->SQLRowCount(s->odbcstmt, &rows))) {
    tbxio_sqlgeterror(text, s);
    result = kTbxioSetODBCError;
  } else if (rows != 0) {
    // One row or more, or a driver that cannot tell (-1): written. Inserting on an
    // unknown count would make a second record of the key.
    if (!Ok(link->SQLTransact(s->odbcenv, s->odbcconn, kCommit))) {
      tbxio_sqlgeterror(text, s);
      result = kTbxioSetODBCError;
    }
  } else if (!create || KeyIsCondition(tuple)) {
    SetText(text, "No rows found to update");
    result = kTbxioSetODBCError;
  } else {
    FreeStatement(s);
    Param val2, key2;
    Prepare(s, *value, &val2);
    Prepare(s, KeyValue(key), &key2);
    if (!Ok(link->SQLAllocStmt(s->odbcconn, &s->odbcstmt))) {
      s->odbcstmt = nullptr;
      tbxio_sqlgeterror(text, s);
      return kTbxioSetODBCError;
    }
    ok = StmtReset(s) && Cat(s, "insert into ") && Cat(s, names.table) && Cat(s, " (") && Cat(s, names.keycolumn) &&
         Cat(s, ", ") && Cat(s, names.column) && Cat(s, ") values (?, ?)");
    if (!ok) {
      SetText(text, "Not enough memory for SQL statement");
      result = kTbxioSetODBCError;
    } else if (!Ok(Bind(s, 1, &key2)) || !Ok(Bind(s, 2, &val2)) ||
               !Ok(link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS)) ||
               !Ok(link->SQLTransact(s->odbcenv, s->odbcconn, kCommit))) {
      tbxio_sqlgeterror(text, s);
      result = kTbxioSetODBCError;
    }
  }
  FreeStatement(s);
  return result;
}

const tbxio_kindprocs kOdbcProcs = {OdbcGetField, OdbcSetField, OdbcClose};

// Whether wide characters reach the driver and come back unchanged (tbxodbc::EchoesWide).
bool WidePathCarriesAll(tbxio_state* s) {
  tbxio_odbclink* link = Link(s);
  if (!Ok(link->SQLAllocStmt(s->odbcconn, &s->odbcstmt))) {
    s->odbcstmt = nullptr;
    return false;
  }
  const bool same = tbxodbc::EchoesWide(link, s->odbcstmt);
  FreeStatement(s);
  return same;
}
#endif


// A value of the braces form when it would otherwise end or change the attribute.
std::string Attribute(const std::string& v) {
  bool plain = v.find_first_of(";={}") == std::string::npos && v.front() != ' ' && v.back() != ' ';
  if (plain) return v;
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

int32_t tbxio_odbclogintimeout = 15;

void tbxio_odbcsourcename(ConstStr255Param name, StringPtr out) {
  std::vector<std::pair<int, int>> secrets;
  tbx_connectionsecrets(name + 1, 1, name[0], &secrets);
  std::string shown;
  int from = 1;
  for (auto [first, last] : secrets) {
    shown.append(reinterpret_cast<const char*>(name + from), size_t(first - from + 1));
    shown += "***";
    from = last;
  }
  if (from <= name[0]) shown.append(reinterpret_cast<const char*>(name + from), size_t(name[0] - from + 1));
  SetText(out, shown.c_str());
  Wipe(shown.data(), shown.size());
}

void tbxio_getodbclibname(tbxio_odbcflavor flavor, StringPtr name) {
  const char* s = flavor == kTbxioODBCiODBC            ? "iODBC.framework"
                  : flavor == kTbxioODBCDriverManager ? "ODBC Driver Manager"
                                                      : "Unrecognized ODBC flavor";
  SetText(name, s);
}

void tbxio_getodbclibname(const tbxdd_tuple* tuple, StringPtr name) {
  if (tuple->odbclibrary[0])
    std::memcpy(name, tuple->odbclibrary, size_t(tuple->odbclibrary[0]) + 1);
  else
    tbxio_getodbclibname(kTbxioODBCiODBC, name);
}

Boolean tbxio_findframework(FSRef* ref, CFStringRef name) {
  if (!ref || !name || CFStringGetLength(name) > 255) return false;
  std::vector<UniChar> units(size_t(CFStringGetLength(name)));
  CFStringGetCharacters(name, CFRangeMake(0, CFIndex(units.size())), units.data());
  for (SInt16 domain : {kUserDomain, kLocalDomain, kNetworkDomain, kSystemDomain}) {
    FSRef folder;
    if (FSFindFolder(domain, kFrameworksFolderType, kDontCreateFolder, &folder) != noErr) continue;
    if (FSMakeFSRefUnicode(&folder, UniCharCount(units.size()), units.data(), 0, ref) == noErr)
      return true;
  }
  return false;
}

OSErr tbxio_findsymbol(void*, ConstStr255Param, void** entry, SInt32*) {
  // No Code Fragment Manager on this system: only the framework flavour loads.
  if (entry) *entry = nullptr;
  return unimpErr;
}

#if !TBX_ODBC3  // the XTension build's ODBC 3 forms: engine/xpress/src/tbxio_odbc3.cpp
Boolean tbxio_openodbclib(ConstStr255Param name, tbxio_odbclink* link) {
  if (!link) return false;
  std::memset(link, 0, sizeof *link);
  if (!name || !name[0]) return false;
  tstring uname;
  uname.assign(name);
  CFStringRef cfname = CFStringCreateWithCharacters(kCFAllocatorDefault, uname.data(), CFIndex(uname.length()));
  FSRef ref;
  bool found = cfname && tbxio_findframework(&ref, cfname);
  CFRelease(cfname);
  if (found) {
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    CFBundleRef bundle = url ? CFBundleCreate(kCFAllocatorDefault, url) : nullptr;
    CFRelease(url);
    if (bundle) {
      bool all = true;
      void** slots = EntrySlots(link);
      for (int i = 0; i < kTbxioODBCEntryPoints && all; ++i) {
        const std::string n = kEntryNames[i];
        std::vector<UniChar> u(n.begin(), n.end());
        CFStringRef sym = CFStringCreateWithCharacters(kCFAllocatorDefault, u.data(), CFIndex(u.size()));
        slots[i] = CFBundleGetFunctionPointerForName(bundle, sym);
        CFRelease(sym);
        all = slots[i] != nullptr;
      }
      if (all) {
        link->bundle = bundle;
        return true;
      }
      CFRelease(bundle);
      std::memset(link, 0, sizeof *link);
    }
  }
  // A code-fragment library would be loaded here; this system has none.
  return false;
}

void tbxio_closeodbclib(tbxio_odbclink* link) {
  if (!link) return;
  if (link->bundle) CFRelease(link->bundle);
  std::memset(link, 0, sizeof *link);
}


#endif
Boolean tbxio_odbclibispresent(ConstStr255Param name) {
  tbxio_odbclink link;
  bool present = tbxio_openodbclib(name, &link);
  tbxio_closeodbclib(&link);
  return present;
}

bool tbxio_odbcconnectionstring(ConstStr255Param name, ConstStr255Param user, ConstStr255Param password,
                                StringPtr out) {
  std::string s = Bytes(name);
  if (user[0]) s += ";UID=" + Attribute(Bytes(user));
  if (password[0]) s += ";PWD=" + Attribute(Bytes(password));
  bool fits = s.size() <= 255 && size_t(name[0]) + user[0] + password[0] + 12 <= 256;
  out[0] = 0;
  if (fits) {
    out[0] = UInt8(s.size());
    std::memcpy(out + 1, s.data(), s.size());
  }
  Wipe(s.data(), s.size());
  return fits;
}

SInt16 tbxio_sqlstmtcat(tbxio_state* s, const char* text, int32_t length, SInt16 quote) {
  if (!s || length < 0) return 0;
  std::string add;
  if (quote) add += '\'';
  for (int32_t i = 0; i < length; ++i) {
    if (!text[i]) continue;
    add += text[i];
    if (quote && text[i] == '\'') add += '\'';
  }
  if (quote) add += '\'';
  int64_t need = int64_t(s->odbcstmtlength) + int64_t(add.size()) + 1;
  if (!s->odbcstmttext) {
    s->odbcstmttext = NewHandle(1024);
    if (!s->odbcstmttext) return 0;
    s->odbcstmtcapacity = 1024;
    s->odbcstmtlength = 0;
  }
  if (need > s->odbcstmtcapacity) {
    int64_t cap = s->odbcstmtcapacity;
    while (cap < need) cap *= 2;
    if (cap > kTbxioODBCMaxValue) return 0;
    SetHandleSize(s->odbcstmttext, Size(cap));
    if (MemError() != noErr) return 0;
    s->odbcstmtcapacity = int32_t(cap);
  }
  std::memcpy(*s->odbcstmttext + s->odbcstmtlength, add.data(), add.size());
  s->odbcstmtlength += int32_t(add.size());
  (*s->odbcstmttext)[s->odbcstmtlength] = 0;
  return 1;
}

void tbxio_sqlgeterror(StringPtr text, tbxio_state* s) {
  text[0] = 0;
  tbxio_odbclink* link = s ? Link(s) : nullptr;
  if (!link || !link->SQLError) {
    SetText(text, "{SQLERROR() couldn't access text}");
    return;
  }
  unsigned char state[6] = {};
  int32_t native = 0;
  unsigned char msg[257] = {};
  int16_t len = 0;
  SQLRETURN r = link->SQLError(s->odbcenv, s->odbcconn, s->odbcstmt, state, &native, msg, 256, &len);
  if (r == SQL_NO_DATA) return SetText(text, "{SQLERROR() found no error}");
  if (r == SQL_ERROR) return SetText(text, "{SQLERROR() couldn't access text}");
  if (r == SQL_INVALID_HANDLE) return SetText(text, "{SQLERROR() found invalid handle}");
  if (!Ok(r)) return SetText(text, "{SQLERROR() returned unknown error}");
  msg[256] = 0;
  std::string out;
  int depth = 0;
  for (size_t i = 0; msg[i] && msg[i] != '\r' && msg[i] != '\n'; ++i) {
    if (msg[i] == '[') {
      ++depth;
    } else if (msg[i] == ']') {
      if (depth > 0) --depth;
    } else if (depth == 0 && !(out.empty() && msg[i] == ' ')) {
      out += char(msg[i]);
    }
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  SetText(text, out.c_str());
}

#if !TBX_ODBC3
SInt16 tbxio_createstateodbc(tbxio_state** out, tbxdd_tuple* tuple, ozlog_state* log, ConstStr255Param name,
                             ConstStr255Param user, ConstStr255Param password, ConstStr255Param library) {
  *out = nullptr;
  tbxio_setkindprocs(kTbxioODBC, &kOdbcProcs);
  const int32_t ddcharset = tuple ? tuple->charset : 0;
  tbxio_state* s = tbxio_newstate(kTbxioODBC, tbxio_charsetfromdd(ddcharset));
  static const UniChar kNoName[1] = {0};
  const UniChar* ddname = tuple ? tuple->name : kNoName;
  // Every message names the data source (its password masked) and says why.
  Str255 source;
  tbxio_odbcsourcename(name, source);
  static const unsigned char kOutOfMemory[] = "\x0Dout of memory";
  auto fail = [&](SInt16 msg, const unsigned char* reason) {
    if (msg == kMsgSourceNoMemory)  // also the descriptor it happened for
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, msg, "uss", ddname, source, reason ? reason : kOutOfMemory);
    else
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, msg, "ss", reason, source);
    Wipe(source, sizeof source);
    tbxio_deletestate(&s, tuple, log);
    return SInt16(0);
  };
  auto failText = [&](SInt16 msg, const std::string& reason) {
    Str255 t;
    SetText(t, reason.c_str());
    return fail(msg, t);
  };
  if (!s) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSourceNoMemory, "uss", ddname, source, kOutOfMemory);
    Wipe(source, sizeof source);
    return 0;
  }
  s->odbcwide = ddcharset == kOzTextEncodingUTF16LE ? 1 : 0;
  if (s->odbcwide) s->charset = kTbxioUnicode;
  s->odbclink = new (std::nothrow) tbxio_odbclink{};
  s->odbcbytes = new (std::nothrow) ValueBuffers;
  if (!s->odbclink || !s->odbcbytes || !tbxio_sqlstmtcat(s, "", 0, 0)) return fail(kMsgSourceNoMemory, nullptr);
  Buffers(s)->bytes.reserve(256);
  Buffers(s)->units.reserve(256);

  if (!tbxio_openodbclib(library, Link(s)))
    return failText(kMsgNotConnected, "the driver manager \"" + Bytes(library) +
                                          "\" is not installed or lacks an ODBC entry point");
  tbxio_odbclink* link = Link(s);
  Str255 text;
  if (!Ok(link->SQLAllocEnv(&s->odbcenv))) {
    s->odbcenv = nullptr;
    tbxio_sqlgeterror(text, s);
    return fail(kMsgNoEnvironment, text);
  }

  // A data source of the driver manager's list by that name, else a connection string.
  std::string dsn = Bytes(name);
  bool listed = false;
  unsigned char found[256], desc[256];
  int16_t flen = 0, dlen = 0;
  for (uint16_t dir = kFetchFirst; !listed; dir = kFetchNext) {
    if (!Ok(link->SQLDataSources(s->odbcenv, dir, found, 256, &flen, desc, 256, &dlen))) break;
    listed = flen >= 0 && size_t(flen) == dsn.size() && std::memcmp(found, dsn.data(), dsn.size()) == 0;
  }
  if (!listed && dsn.find('=') == std::string::npos)
    return failText(kMsgNoDataSource, "the driver manager lists no data source of that name, and a name without "
                                      "\"=\" is no connection string");
  Str255 connstr;
  if (!listed && !tbxio_odbcconnectionstring(name, user, password, connstr))
    return failText(kMsgSourceNoMemory, "the connection string with user and password would pass 255 bytes");
  if (!Ok(link->SQLAllocConnect(s->odbcenv, &s->odbcconn))) {
    s->odbcconn = nullptr;
    Wipe(connstr, sizeof connstr);
    tbxio_sqlgeterror(text, s);
    return fail(kMsgNoConnection, text);
  }
  // Asked, not required: a driver that cannot limit its login says so and goes on.
  const int32_t timeout = tbxio_odbclogintimeout;
  if (timeout > 0) link->SQLSetConnectOption(s->odbcconn, kLoginTimeout, SQLULEN(timeout));
  const auto started = std::chrono::steady_clock::now();
  SQLRETURN r = tbxodbc::Connect(link, s->odbcconn, listed, dsn, user, password, connstr);
  if (!Ok(r)) {
    tbxio_sqlgeterror(text, s);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A connection that never opened is not disconnected.
    link->SQLFreeConnect(s->odbcconn);
    s->odbcconn = nullptr;
    // Drivers count their login time-out in whole seconds of the clock, so it can end up to a
    // second early; a refused or failed login answers within milliseconds.
    if (timeout > 0 && waited >= timeout - 1.25)
      return failText(kMsgNotConnected, "no answer within the login time-out of " + std::to_string(timeout) +
                                            " s (" + Bytes(text) + ")");
    return fail(kMsgNotConnected, text);
  }
  pstrcpyn(s->odbcsource, name, 256);
  pstrcpyn(s->odbcuser, user, 256);
  if (s->odbcwide) Buffers(s)->wideCarriesAll = WidePathCarriesAll(s);
  Wipe(source, sizeof source);
  *out = s;
  return 1;
}

SInt16 tbxio_getfieldwithkeyodbc(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* s, tbxdd_tuple* tuple) {
  value->clear();
  *error = 0;
  errtext[0] = 0;
  if (!table[0]) {
    *error = paramErr;
    SetText(errtext, "Field has no associated table in DD");
    return kTbxioGetODBCError;
  }
  if (ConstStr255Param bad = UnfitName(s, {table, column, keycolumn, KeyIsCondition(tuple) ? key : nullptr})) {
    *error = paramErr;
    SetUnfitText(errtext, bad);
    return kTbxioGetODBCError;
  }
  tbxio_odbclink* link = Link(s);
  Param keyp;
  if (UTF32Char c = KeyIsCondition(tuple) ? 0 : WideBlocker(s, KeyValue(key))) {
    *error = paramErr;
    WideRefusal(errtext, c, true);
    return kTbxioGetODBCError;
  }
  if (!KeyIsCondition(tuple) && !Prepare(s, KeyValue(key), &keyp)) {
    *error = paramErr;
    SetText(errtext, s->odbcwide ? "Unable to prepare SQL data" : tbxodbc::kKeyNotInCharset);
    return kTbxioGetODBCError;
  }
  if (!Ok(link->SQLAllocStmt(s->odbcconn, &s->odbcstmt))) {
    s->odbcstmt = nullptr;
    tbxio_sqlgeterror(errtext, s);
    return kTbxioGetODBCError;
  }
  SInt16 result = kTbxioGetDone;
  bool ok = StmtReset(s) && Cat(s, "select ") && Cat(s, column) && Cat(s, " from ") && Cat(s, table) &&
            Cat(s, " where ");
  bool bindKey = ok && KeyPart(s, tuple, keycolumn, key, &ok);
  SQLRETURN r;
  if (!ok) {
    *error = memFullErr;
    SetText(errtext, "Not enough memory for SQL statement");
    result = kTbxioGetODBCError;
  } else if ((bindKey && !Ok(Bind(s, 1, &keyp))) || !Ok(link->SQLExecDirect(s->odbcstmt, StmtText(s), kNTS))) {
    tbxio_sqlgeterror(errtext, s);
    result = kTbxioGetODBCError;
  } else if ((r = link->SQLFetch(s->odbcstmt)) == SQL_NO_DATA) {
    result = kTbxioGetNoRecord;
  } else if (!Ok(r)) {
    tbxio_sqlgeterror(errtext, s);
    result = kTbxioGetODBCError;
  } else {
    // Fetched in pieces: a cut value doubles the buffer and the rest comes after it. Wide
    // values come as bytes where the wide path would change them (only ASCII is taken).
    const bool wide = s->odbcwide && Buffers(s)->wideCarriesAll;
    const size_t unit = wide ? sizeof(wchar_t) : 1;
    std::vector<char>& buf = Buffers(s)->bytes;
    buf.assign(256, 0);
    size_t have = 0;
    for (;;) {
      SQLLEN ind = 0;
      const size_t room = buf.size() - have;
      r = link->SQLGetData(s->odbcstmt, 1, wide ? kCWChar : kCChar, buf.data() + have, SQLLEN(room), &ind);
      if (r == SQL_NO_DATA) break;  // the last piece came with the one before
      if (!Ok(r)) {
        tbxio_sqlgeterror(errtext, s);
        result = kTbxioGetODBCError;
        break;
      }
      if (ind == kNullData) break;
      const size_t usable = (room - unit) / unit * unit;  // a terminator follows the data
      const bool cut = r == SQL_SUCCESS_WITH_INFO && (ind < 0 || size_t(ind) > usable);
      if (!cut) {
        size_t got = ind >= 0 ? std::min(size_t(ind), usable) : usable;
        if (ind == kNoTotal) {  // no length given: up to the terminator
          got = 0;
          while (got + unit <= usable && std::memcmp(buf.data() + have + got, "\0\0\0\0", unit) != 0) got += unit;
        }
        have += got;
        break;
      }
      have += usable;  // cut: take the piece, make room for the rest
      if (buf.size() * 2 > size_t(kTbxioODBCMaxValue) + 2 * unit) {
        *error = memFullErr;
        SetText(errtext, "Not enough memory for returned SQL value");
        result = kTbxioGetODBCError;
        break;
      }
      buf.resize(buf.size() * 2);
    }
    if (result == kTbxioGetDone && s->odbcwide && !wide) {
      for (size_t i = 0; i < have; ++i)
        if (UInt8(buf[i]) >= 0x80) {
          *error = paramErr;
          WideRefusal(errtext, 0, true);
          result = kTbxioGetODBCError;
          break;
        }
    }
    if (result == kTbxioGetDone) {
      if (wide) {
        std::vector<wchar_t> w(have / sizeof(wchar_t));
        std::memcpy(w.data(), buf.data(), w.size() * sizeof(wchar_t));
        WideToValue(w.data(), w.size(), value);
      } else if (s->odbcwide) {
        std::vector<UniChar> u(buf.begin(), buf.begin() + std::ptrdiff_t(have));  // ASCII, checked above
        value->clear();
        value->append(u.data(), tstring::size_type(u.size()));
      } else {
        size_t bad = 0;
        if (!DecodeBytes(buf.data(), have, Encoding(s), value, &bad)) {
          value->clear();
          *error = paramErr;
          char why[160];
          std::snprintf(why, sizeof why,
                        "The value's byte 0x%02X at %zu is no character of the data source's character set, so "
                        "nothing was read", unsigned(UInt8(buf[bad])), bad + 1);
          SetText(errtext, why);
          result = kTbxioGetODBCError;
        }
      }
      const tbxdd_field* f = tuple && field >= 0 && field < tuple->fieldcount ? tbxdd_fieldat(tuple, field) : nullptr;
      if (!(f && (f->flags2 & kTbxddKeepSpaces)))
      {
        tstring::size_type n = value->length();
        while (n > 0 && (*value)[n - 1] == ' ') --n;
        value->resize(n);
      }
    }
    buf.assign(256, 0);
  }
  FreeStatement(s);
  return result;
}
#endif
