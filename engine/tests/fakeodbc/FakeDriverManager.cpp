// A driver manager for the tests of what no real driver does on demand: a row count of
// -1 ("unknown"), a value that never stops coming, an error text with bracketed prefixes.
// It exports the byte entry points the engine resolves (without SQLBindParameter when
// built so). Every statement executed is appended to the file $FAKE_ODBC_LOG.
//
// With $FAKE_ODBC_ECHO set it is a store of one value that keeps the bytes it is given, as
// a driver with a whole wide path does: an update keeps its first parameter, "select ?"
// answers its parameter, any other select the value kept; each binding is logged with
// its types and lengths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
typedef short R;
typedef void* H;
typedef long LEN;
static char gHandle;
struct Bound {
  void* value = nullptr;
  LEN* ind = nullptr;
};
static Bound gParams[3];
static std::string gKept, gAnswer;
static size_t gOffset;

static bool Echo() { return std::getenv("FAKE_ODBC_ECHO") != nullptr; }
static std::string ParamBytes(int n) {
  const Bound& b = gParams[n];
  if (!b.value || !b.ind || *b.ind < 0) return std::string();
  return std::string(static_cast<const char*>(b.value), size_t(*b.ind));
}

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
  if (Echo()) {
    gOffset = 0;
    if (std::strncmp(text, "update", 6) == 0) gKept = ParamBytes(1);
    gAnswer = std::strcmp(text, "select ?") == 0 ? ParamBytes(1) : gKept;
  }
  return std::getenv("FAKE_ODBC_FAIL") ? -1 : 0;
}
__attribute__((visibility("default"))) R SQLFetch(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeConnect(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeEnv(H) { return 0; }
__attribute__((visibility("default"))) R SQLFreeStmt(H, unsigned short) { return 0; }
// A value that is always cut: the buffer is filled and more is said to follow.
__attribute__((visibility("default"))) R SQLGetData(H, unsigned short, short ctype, void* value, LEN max, LEN* ind) {
  if (Echo()) {  // the answer in pieces, zero-terminated in the unit of the type
    const size_t unit = ctype == -8 ? sizeof(wchar_t) : 1;
    if (gOffset >= gAnswer.size() && gOffset > 0) return 100;
    const size_t left = gAnswer.size() - gOffset;
    const size_t room = max > LEN(unit) ? (size_t(max) - unit) / unit * unit : 0;
    const size_t n = left < room ? left : room;
    std::memcpy(value, gAnswer.data() + gOffset, n);
    std::memset(static_cast<char*>(value) + n, 0, unit);
    *ind = LEN(left);
    gOffset += n;
    return n < left ? 1 : 0;
  }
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
__attribute__((visibility("default"))) R SQLBindParameter(H, unsigned short number, short, short ctype, short sqltype,
                                                          unsigned long colsize, short, void* value, LEN buflen,
                                                          LEN* ind) {
  if (number < 3) gParams[number] = Bound{value, ind};
  char line[160];
  std::snprintf(line, sizeof line, "bind %d ctype %d sqltype %d size %lu length %ld indicator %ld", number, ctype,
                sqltype, colsize, long(buflen), ind ? long(*ind) : 0L);
  if (Echo()) Log(line);
  return 0;
}
#endif
}
