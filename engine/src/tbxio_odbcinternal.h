// What the two ODBC data sources (ODBC 2 in tbxio_odbc.cpp, ODBC 3 in the XTension build's
// tbxio_odbc3.cpp) share: their driver-manager tables differ, their login does not.
#pragma once
#include <cstring>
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
