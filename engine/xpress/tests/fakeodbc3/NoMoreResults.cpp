// A driver manager that offers every ODBC 3 entry point the XTension resolves but
// SQLMoreResults: loading it must fail and keep nothing.
extern "C" {
#define ENTRY(name) \
  short name() { return -1; }
ENTRY(SQLAllocHandle)
ENTRY(SQLBindParameter)
ENTRY(SQLCloseCursor)
ENTRY(SQLConnect)
ENTRY(SQLDataSources)
ENTRY(SQLDisconnect)
ENTRY(SQLDriverConnect)
ENTRY(SQLEndTran)
ENTRY(SQLError)
ENTRY(SQLExecDirect)
ENTRY(SQLFetch)
ENTRY(SQLFreeHandle)
ENTRY(SQLGetData)
ENTRY(SQLRowCount)
ENTRY(SQLSetConnectAttr)
ENTRY(SQLSetEnvAttr)
}
