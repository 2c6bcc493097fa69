// The ODBC data source (kind 1): fields of SQL tables read with one select and written
// with an update, or an insert when no row matched and records may be created. No ODBC
// library is linked: the driver manager is loaded at run time by name and its byte (ANSI)
// entry points resolved; one that is missing, or lacks one of them, means ODBC is absent.
//
// Keys and values always travel as bound parameters, whatever the key's quoting option;
// only a key condition (option W) is SQL text, written by the descriptor's author.
#pragma once
#include <cstdint>

#include "engine/tbxio.h"
#include "mac/Files.h"

class tstring;
struct ozlog_state;
struct tbxdd_tuple;
typedef const struct __CFString* CFStringRef;
typedef struct __CFBundle* CFBundleRef;

typedef int32_t tbxio_odbcflavor;
enum : tbxio_odbcflavor {
  kTbxioODBCiODBC = 0,          // "iODBC.framework", a framework bundle
  kTbxioODBCDriverManager = 1,  // "ODBC Driver Manager", a code-fragment library
  kTbxioODBCNone = 2,
};

// The ODBC 2 interface as the engine calls it; handles are pointers, lengths of the
// driver manager's own width (64-bit on this machine).
typedef void* SQLHANDLE;
typedef int16_t SQLRETURN;
typedef long SQLLEN;
typedef unsigned long SQLULEN;

enum : SQLRETURN {
  SQL_SUCCESS = 0,
  SQL_SUCCESS_WITH_INFO = 1,
  SQL_NO_DATA = 100,
  SQL_ERROR = -1,
  SQL_INVALID_HANDLE = -2,
};

#if TBX_ODBC3
// The XTension build speaks ODBC 3 (engine/xpress): its link, reader and writer.
#include "engine/tbxio_odbc3.h"
#else
// The loaded driver manager and its 18 entry points, in this order.
struct tbxio_odbclink {
  void* fragment;      // code-fragment connection (none on this system)
  CFBundleRef bundle;  // framework bundle
  SQLRETURN (*SQLAllocEnv)(SQLHANDLE* env);
  SQLRETURN (*SQLAllocConnect)(SQLHANDLE env, SQLHANDLE* dbc);
  SQLRETURN (*SQLAllocStmt)(SQLHANDLE dbc, SQLHANDLE* stmt);
  SQLRETURN (*SQLConnect)(SQLHANDLE dbc, const unsigned char* dsn, int16_t dsnlen, const unsigned char* uid,
                          int16_t uidlen, const unsigned char* pwd, int16_t pwdlen);
  SQLRETURN (*SQLDataSources)(SQLHANDLE env, uint16_t direction, unsigned char* name, int16_t namemax,
                              int16_t* namelen, unsigned char* desc, int16_t descmax, int16_t* desclen);
  SQLRETURN (*SQLDisconnect)(SQLHANDLE dbc);
  SQLRETURN (*SQLError)(SQLHANDLE env, SQLHANDLE dbc, SQLHANDLE stmt, unsigned char* sqlstate, int32_t* native,
                        unsigned char* msg, int16_t msgmax, int16_t* msglen);
  SQLRETURN (*SQLExecDirect)(SQLHANDLE stmt, const unsigned char* text, int32_t textlen);
  SQLRETURN (*SQLFetch)(SQLHANDLE stmt);
  SQLRETURN (*SQLFreeConnect)(SQLHANDLE dbc);
  SQLRETURN (*SQLFreeEnv)(SQLHANDLE env);
  SQLRETURN (*SQLFreeStmt)(SQLHANDLE stmt, uint16_t option);
  SQLRETURN (*SQLGetData)(SQLHANDLE stmt, uint16_t column, int16_t ctype, void* value, SQLLEN max, SQLLEN* ind);
  SQLRETURN (*SQLRowCount)(SQLHANDLE stmt, SQLLEN* count);
  SQLRETURN (*SQLSetConnectOption)(SQLHANDLE dbc, uint16_t option, SQLULEN value);
  SQLRETURN (*SQLTransact)(SQLHANDLE env, SQLHANDLE dbc, uint16_t type);
  SQLRETURN (*SQLDriverConnect)(SQLHANDLE dbc, void* window, const unsigned char* in, int16_t inlen,
                                unsigned char* out, int16_t outmax, int16_t* outlen, uint16_t completion);
  SQLRETURN (*SQLBindParameter)(SQLHANDLE stmt, uint16_t number, int16_t iotype, int16_t ctype, int16_t sqltype,
                                SQLULEN colsize, int16_t digits, void* value, SQLLEN buflen, SQLLEN* ind);
};
constexpr int kTbxioODBCEntryPoints = 18;
#endif

// The library name of a flavour: "iODBC.framework", "ODBC Driver Manager", otherwise
// "Unrecognized ODBC flavor".
void tbxio_getodbclibname(tbxio_odbcflavor flavor, StringPtr name);
// The driver manager a descriptor names (option ^), or iODBC's when it names none.
void tbxio_getodbclibname(const tbxdd_tuple* tuple, StringPtr name);
#if !TBX_ODBC3
// Loads the library and resolves every entry point; false (and nothing kept) otherwise.
Boolean tbxio_openodbclib(ConstStr255Param name, tbxio_odbclink* link);
void tbxio_closeodbclib(tbxio_odbclink* link);
#endif
// Whether the library opens (it is closed again at once).
Boolean tbxio_odbclibispresent(ConstStr255Param name);
// The framework of that name in the user, local, network or system Frameworks folder.
Boolean tbxio_findframework(FSRef* ref, CFStringRef name);
// An entry point of a code-fragment connection: 0, or an OS error.
OSErr tbxio_findsymbol(void* connection, ConstStr255Param symbol, void** entry, SInt32* symclass);

// Seconds a connection and its login may take before the driver gives up, asked of the
// driver before connecting (a server that accepts and never answers would hold the user
// otherwise); 0 leaves it to the driver. 15 unless a caller sets it.
extern int32_t tbxio_odbclogintimeout;

#if !TBX_ODBC3
// Connects through the driver manager `library` to a data source found by name among the
// driver manager's, or else to a connection string (a name holding "="). 1 with the state
// in *out; 0 with *out null, having logged message 153, 190, 191, 192 or 193; each names
// the data source (a password in a connection string masked) and says why.
SInt16 tbxio_createstateodbc(tbxio_state** out, tbxdd_tuple* tuple, ozlog_state* log, ConstStr255Param name,
                             ConstStr255Param user, ConstStr255Param password, ConstStr255Param library);
// One select of column from table by key: 0, 6 (no row) or 11 (error, with its text).
SInt16 tbxio_getfieldwithkeyodbc(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* state, tbxdd_tuple* tuple);
#endif
// Appends length bytes to the statement text (zero bytes dropped); with quote, as an SQL
// string literal. 1, or 0 when memory runs out.
SInt16 tbxio_sqlstmtcat(tbxio_state* state, const char* text, int32_t length, SInt16 quote);
// The driver's text of the last error, without bracketed prefixes, line ends or the
// closing full stop; at most 255 bytes.
void tbxio_sqlgeterror(StringPtr text, tbxio_state* state);
// "<name>;UID=<user>;PWD=<password>", a part left out when empty; a value holding ";",
// "=", "{" or "}" (or spaces at its ends) goes inside braces with "}" doubled. False when
// the result would not fit 255 bytes.
bool tbxio_odbcconnectionstring(ConstStr255Param name, ConstStr255Param user, ConstStr255Param password,
                                StringPtr out);
// The data-source name as messages show it: a connection string's PWD and PASSWORD values
// shown as "***", as descriptor messages show them.
void tbxio_odbcsourcename(ConstStr255Param name, StringPtr out);
// The largest value read or written, in bytes of the driver's buffer; a driver that keeps
// answering "truncated" past it gets the memory error.
constexpr int32_t kTbxioODBCMaxValue = 16 << 20;
