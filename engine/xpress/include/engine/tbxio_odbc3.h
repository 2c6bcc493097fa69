// The XTension build's ODBC data source (kind 1): the ODBC 3 interface of the driver
// manager, loaded at run time by name, a SELECT of one column by key for a read and an
// UPDATE (or, creating records, an INSERT where no row matched) whose value is a bound
// parameter for a write. Reads and writes end in an explicit commit or rollback: automatic
// commit is off once connected.
//
// Keys and values reach the database as bound parameters. A key field whose key is not
// text takes only numbers (a sign, digits, one point). The descriptor's table and column
// names and a custom WHERE key (option W) are SQL text as the descriptor's author wrote them.
//
// Included by engine/tbxio_odbc.h in the XTension build (TBX_ODBC3).
#pragma once

// The loaded driver manager (cleared before loading): the code-fragment library or the
// framework bundle, then the 17 entry points in this order.
struct tbxio_odbclink {
  void* fragment;      // a library loaded by its bare name
  CFBundleRef bundle;  // a framework bundle
  SQLRETURN (*SQLAllocHandle)(int16_t type, SQLHANDLE input, SQLHANDLE* output);
  SQLRETURN (*SQLBindParameter)(SQLHANDLE stmt, uint16_t number, int16_t iotype, int16_t ctype, int16_t sqltype,
                                SQLULEN colsize, int16_t digits, void* value, SQLLEN buflen, SQLLEN* ind);
  SQLRETURN (*SQLCloseCursor)(SQLHANDLE stmt);
  SQLRETURN (*SQLConnect)(SQLHANDLE dbc, const unsigned char* dsn, int16_t dsnlen, const unsigned char* uid,
                          int16_t uidlen, const unsigned char* pwd, int16_t pwdlen);
  SQLRETURN (*SQLDataSources)(SQLHANDLE env, uint16_t direction, unsigned char* name, int16_t namemax,
                              int16_t* namelen, unsigned char* desc, int16_t descmax, int16_t* desclen);
  SQLRETURN (*SQLDisconnect)(SQLHANDLE dbc);
  SQLRETURN (*SQLDriverConnect)(SQLHANDLE dbc, void* window, const unsigned char* in, int16_t inlen,
                                unsigned char* out, int16_t outmax, int16_t* outlen, uint16_t completion);
  SQLRETURN (*SQLEndTran)(int16_t type, SQLHANDLE handle, int16_t completion);
  SQLRETURN (*SQLError)(SQLHANDLE env, SQLHANDLE dbc, SQLHANDLE stmt, unsigned char* sqlstate, int32_t* native,
                        unsigned char* msg, int16_t msgmax, int16_t* msglen);
  SQLRETURN (*SQLExecDirect)(SQLHANDLE stmt, const unsigned char* text, int32_t textlen);
  SQLRETURN (*SQLFetch)(SQLHANDLE stmt);
  SQLRETURN (*SQLFreeHandle)(int16_t type, SQLHANDLE handle);
  SQLRETURN (*SQLGetData)(SQLHANDLE stmt, uint16_t column, int16_t ctype, void* value, SQLLEN max, SQLLEN* ind);
  SQLRETURN (*SQLRowCount)(SQLHANDLE stmt, SQLLEN* count);
  SQLRETURN (*SQLSetConnectAttr)(SQLHANDLE dbc, int32_t attribute, void* value, int32_t length);
  SQLRETURN (*SQLSetEnvAttr)(SQLHANDLE env, int32_t attribute, void* value, int32_t length);
  SQLRETURN (*SQLMoreResults)(SQLHANDLE stmt);
};
constexpr int kTbxioODBCEntryPoints = 17;

// A value read: its units in a handle, from start, length units.
struct tbxio_odbcvalue {
  Handle handle;
  SInt32 start;
  SInt32 length;
};

// Loads the driver manager and resolves the 17 entry points: a framework of that name in
// the user, local, network or system Frameworks folder, else a library by that bare name.
// Only a bare name is taken (no path, no "." or ".."). 1, or 0 with nothing kept.
Boolean tbxio_openodbclib(ConstStr255Param name, tbxio_odbclink* link);
void tbxio_closeodbclib(tbxio_odbclink* link);

// Makes and connects a state for a data source the driver manager lists (compared without
// regard to case) or a connection string (a text holding "="); values travel in the
// descriptor's character set (wide characters for UTF-16). 1, or 0 with *out null after
// logging message 153, 190, 191, 192 or 193 at level 5.
SInt16 tbxio_createstateodbc(tbxio_state** out, ConstStr255Param library, ozlog_state* log, ConstStr255Param source,
                             ConstStr255Param user, ConstStr255Param password, tbxdd_tuple* tuple);
// The front's form (engine/src/tbxio_odbclogin.cpp).
inline SInt16 tbxio_createstateodbc(tbxio_state** out, tbxdd_tuple* tuple, ozlog_state* log, ConstStr255Param name,
                                    ConstStr255Param user, ConstStr255Param password, ConstStr255Param library) {
  return tbxio_createstateodbc(out, library, log, name, user, password, tuple);
}

// Reads one value: 0 (the value record points into the state's value handle), 6 no row,
// 11 failed (*error and the message set). With keeptransaction the transaction stays open.
SInt16 tbxio_getfieldwithkeyodbc(tbxio_odbcvalue* value, int32_t* error, StringPtr message, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* state, tbxdd_tuple* tuple, SInt16 keeptransaction);
// Writes one value of `length` units: 0 written and committed, 15 failed with its message.
SInt16 tbxio_setfieldwithkeyodbc(StringPtr message, const UniChar* value, SInt32 length, ConstStr255Param table,
                                 ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                                 int32_t field, tbxio_state* state, tbxdd_tuple* tuple, SInt16 create);
// Appends one character to the state's parameter buffer in the write encoding (1 byte, or a
// 4-byte wide unit above encoding 4; "?" for a character the encoding lacks), first doubling
// the buffer until 3 bytes (12 wide) fit. 1, or 0 when it cannot grow.
SInt16 tbxio_sqlbufcat(tbxio_state* state, int32_t encoding, UTF32Char character);
// The state's parameter buffer: its bytes, capacity and write position (tests).
void tbxio_odbcparambuffer(const tbxio_state* state, const UInt8** bytes, int32_t* capacity, int32_t* position);
