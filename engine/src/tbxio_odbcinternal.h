// What the two ODBC data sources (ODBC 2 in tbxio_odbc.cpp, ODBC 3 in the XTension build's
// tbxio_odbc3.cpp) share: their driver-manager tables differ, their login does not.
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/tbxio_odbc.h"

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
