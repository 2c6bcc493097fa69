// What the two ODBC data sources (ODBC 2 in tbxio_odbc.cpp, ODBC 3 in the XTension build's
// tbxio_odbc3.cpp) share: their driver-manager tables differ, their login does not.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/tbxio_odbc.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace tbxodbc {

// Clears a secret (a password, a connection string) where the compiler may not leave it.
inline void Wipe(void* p, size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}

inline std::string Bytes(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The first of the statement's names (or its key condition) that `sqltext` cannot give in
// the data source's character set, or null; and the message that refuses it.
template <class SqlText>
ConstStr255Param UnfitName(std::initializer_list<ConstStr255Param> names, SqlText sqltext) {
  std::string unused;
  for (ConstStr255Param n : names)
    if (n && !sqltext(n, &unused)) return n;
  return nullptr;
}
inline std::string UnfitText(ConstStr255Param name) {
  char buf[320];
  std::snprintf(buf, sizeof buf, "The name or condition \"%.*s\" holds a character the data source's character "
                "set lacks, so nothing was done", int(name[0]), reinterpret_cast<const char*>(name + 1));
  return buf;
}

inline bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The character sets a value's bytes travel in (the numbers of OzTextEncoding), and ASCII
// alone, where a driver manager's wide path carries nothing else unchanged.
constexpr int kASCIIOnly = 0, kWinLatin1 = 2, kMacRoman = 3, kUTF8 = 4;

// Appends c in the character set `encoding`; false, appending nothing, where it has no form
// there: nothing is replaced behind the user's back.
inline bool AppendChar(UTF32Char c, int encoding, std::string* out) {
  UInt8 b = 0;
  if (c <= 127) {
    b = UInt8(c);
  } else if (encoding == kUTF8) {
    if (!OzUniIsScalar(c)) return false;
    UniChar units[2];
    out->append(OzUTF16ToUTF8(units, OzUniToUTF16(c, units)));
    return true;
  } else if (encoding == kWinLatin1 ? !OzUnicodeToWinLatin1(c, &b)
             : encoding == kMacRoman ? !OzUnicodeToMacRoman(c, &b)
                                     : true) {
    return false;
  }
  out->push_back(char(b));
  return true;
}

// The first character of the units that `encoding` has no form for, or 0.
inline UTF32Char FirstUnfit(const UniChar* u, int64_t n, int encoding) {
  std::string unused;
  for (int64_t i = 0; i < n;) {
    int32_t w = 1;
    const UTF32Char c = OzUniCharAt(u + i, n - i, &w);
    i += w;
    if (!AppendChar(c, encoding, &unused)) return c;
    unused.clear();
  }
  return 0;
}

// The UTF-16 units of a value's bytes in `encoding`, appended; false, with the offending
// byte's place in *bad, for bytes that are no character there (malformed UTF-8, a byte
// Windows Latin-1 leaves undefined): read as U+FFFD or U+0000, a write-back would store that.
inline bool DecodeBytes(const UInt8* p, size_t n, int encoding, std::vector<UniChar>* out, size_t* bad) {
  for (size_t i = 0; i < n;) {
    if (encoding == kUTF8) {
      int32_t w = 1;
      const int32_t c = OzUTF8Decode(p + i, int64_t(n - i), &w);
      if (c < 0) {
        *bad = i;
        return false;
      }
      UniChar units[2];
      out->insert(out->end(), units, units + OzUniToUTF16(UTF32Char(c), units));
      i += size_t(w);
      continue;
    }
    const UniChar c = encoding == kWinLatin1 ? OzWinLatin1ToUnicode(p[i]) : OzMacRomanToUnicode(p[i]);
    if (c == 0 && p[i] != 0) {
      *bad = i;
      return false;
    }
    out->push_back(c);
    ++i;
  }
  return true;
}

// Why a key or a value with a character the descriptor's character set lacks is not looked
// up or written: another key would be, and the value would lose it.
constexpr char kKeyNotInCharset[] = "The key has a character the descriptor's character set lacks";
inline std::string UnfitValueText(UTF32Char c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "The value has the character U+%04X, which the descriptor's character set lacks, "
                "so nothing was written", unsigned(c));
  return buf;
}

// Why a value is not read or written where the wide path would change its character c (0:
// a character beyond ASCII that the bytes read do not tell).
inline std::string WideRefusal(UTF32Char c, bool reading) {
  char what[32] = "a character beyond ASCII";
  if (c) std::snprintf(what, sizeof what, "the character U+%04X", unsigned(c));
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "The driver manager does not pass %s %s this driver unchanged as a wide character, so nothing "
                "was %s (the character set utf-8 carries it)",
                what, reading ? "from" : "to", reading ? "read" : "written");
  return buf;
}

// Whether the driver manager passes wide characters to the driver and back unchanged: on
// the statement stmt, characters that change in any conversion short of a whole one (two,
// three and four bytes in UTF-8) go as a parameter of "select ?" and are taken back.
inline bool EchoesWide(const tbxio_odbclink* link, SQLHANDLE stmt) {
  constexpr int16_t kParamInput = 1, kCWChar = -8, kWVarChar = -9, kNTS = -3;
  static const wchar_t kProbe[] = {L'a', wchar_t(0x00E9), wchar_t(0x65E5), wchar_t(0x1F600), L'z', 0};
  static_assert(sizeof(wchar_t) == 4, "the driver manager's wide character is 4 bytes");
  const SQLLEN sent = SQLLEN(sizeof kProbe - sizeof(wchar_t));
  wchar_t probe[6];
  std::memcpy(probe, kProbe, sizeof probe);
  SQLLEN ind = sent;
  wchar_t back[16] = {};
  SQLLEN backind = 0;
  static const unsigned char kEcho[] = "select ?";
  return Ok(link->SQLBindParameter(stmt, 1, kParamInput, kCWChar, kWVarChar, SQLULEN(5), 0, probe, sent, &ind)) &&
         Ok(link->SQLExecDirect(stmt, kEcho, kNTS)) && link->SQLFetch(stmt) == SQL_SUCCESS &&
         link->SQLGetData(stmt, 1, kCWChar, back, SQLLEN(sizeof back), &backind) == SQL_SUCCESS &&
         backind == sent && std::memcmp(back, kProbe, size_t(sent)) == 0;
}

// Logs dbc in: to the driver manager's data source dsn with user and password when it is
// listed, else with the connection string connstr. Every copy of the password made here is
// cleared, and so is connstr.
inline SQLRETURN Connect(const tbxio_odbclink* link, SQLHANDLE dbc, bool listed, const std::string& dsn,
                         ConstStr255Param user, ConstStr255Param password, Str255 connstr) {
  constexpr int16_t kNTS = -3;
  constexpr uint16_t kDriverNoPrompt = 0;
  SQLRETURN r;
  if (listed) {
    std::string u = Bytes(user), p = Bytes(password);
    r = link->SQLConnect(dbc, reinterpret_cast<const unsigned char*>(dsn.c_str()), kNTS,
                         reinterpret_cast<const unsigned char*>(u.c_str()), kNTS,
                         reinterpret_cast<const unsigned char*>(p.c_str()), kNTS);
    Wipe(p.data(), p.size());
  } else {
    char cs[257];
    std::memcpy(cs, connstr + 1, connstr[0]);
    cs[connstr[0]] = 0;
    std::vector<unsigned char> completed(1024);
    int16_t clen = 0;
    r = link->SQLDriverConnect(dbc, nullptr, reinterpret_cast<const unsigned char*>(cs), kNTS, completed.data(), 1024,
                               &clen, kDriverNoPrompt);
    Wipe(cs, sizeof cs);
    Wipe(completed.data(), completed.size());  // the driver's completed string repeats the password
  }
  Wipe(connstr, sizeof(Str255));
  return r;
}

}  // namespace tbxodbc
