// A driver manager for the tests of what no real driver does on demand: a row count of
// -1 ("unknown"), a value that never stops coming, an error text with bracketed prefixes.
// It exports the byte entry points the engine resolves (without SQLBindParameter when
// built so). Every statement executed is appended to the file $FAKE_ODBC_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
typedef short R;
typedef void* H;
typedef long LEN;
static char gHandle;

static void Log(const char* text) {
  if (const char* path = std::getenv("FAKE_ODBC_LOG"))
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", text);
      std::fclose(f);
    }
}

__attribute__((visibility("default"))) R SQLAllocEnv(H* h) { *h = &gHandle; return 0; }
__attribute__((visibility("default"))) R SQLAllocConnect(H, H* h) { *h = &gHandle; return 0; }
__attribute__((visibility("default"))) R SQLAllocStmt(H, H* h) { *h = &gHandle; return 0; }
__attribute__((visibility("default"))) R SQLConnect(H, const char*, short, const char*, short, const char*, short) { return 0; }
__attribute__((visibility("default"))) R SQLDataSources(H, unsigned short, char*, short, short*, char*, short, short*) { return 100; }
__attribute__((visibility("default"))) R SQLDisconnect(H) { return 0; }
__attribute__((visibility("default"))) R SQLError(H, H, H, char* state, int* native, char* msg, short max, short* len) {
  std::strcpy(state, "42S02");
  *native = 1;
  std::snprintf(msg, size_t(max), "%s", "[A][B [nested]] Table not found. .\nsecond line");
  *len = short(std::strlen(msg));
  return 0;
}
__attribute__((visibility("default"))) R SQLExecDirect(H, const char* text, int) {
  Log(text);
  return std::getenv("FAKE_ODBC_FAIL") ? -1 : 0;
}
__attribute__((visibility("default"))) R SQLFetch(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeConnect(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeEnv(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeStmt(H, unsigned short) { return 0; }
// A value that is always cut: the buffer is filled and more is said to follow.
__attribute__((visibility("default"))) R SQLGetData(H, unsigned short, short, void* value, LEN max, LEN* ind) {
  if (max > 0) {
    std::memset(value, 'x', size_t(max - 1));
    static_cast<char*>(value)[max - 1] = 0;
  }
  *ind = -4;  // no total
  return 1;
}
__attribute__((visibility("default"))) R SQLRowCount(H, LEN* count) { *count = -1; return 0; }
__attribute__((visibility("default"))) R SQLSetConnectOption(H, unsigned short, unsigned long) { return 0; }
__attribute__((visibility("default"))) R SQLTransact(H, H, unsigned short) { Log("commit"); return 0; }
__attribute__((visibility("default"))) R SQLDriverConnect(H, void*, const char* in, short, char* out, short max,
                                                          short* len, unsigned short) {
  std::snprintf(out, size_t(max), "%s", in);
  *len = short(std::strlen(out));
  return 0;
}
#ifndef FAKE_WITHOUT_BINDPARAMETER
__attribute__((visibility("default"))) R SQLBindParameter(H, unsigned short, short, short, short, unsigned long, short,
                                                          void*, LEN, LEN*) { return 0; }
#endif
}
