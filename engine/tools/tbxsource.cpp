// tbxsource: reads and writes fields by key through a data descriptor that names an ODBC
// data source or a FileMaker database, as the catalog engine does on an update.
//
//   tbxsource odbc DESCRIPTOR KEY FIELD...                  the fields of the key's record
//   tbxsource odbc DESCRIPTOR --set KEY FIELD VALUE [--create]
//   tbxsource filemaker [--runtime] DESCRIPTOR KEY FIELD...
//   tbxsource filemaker [--runtime] DESCRIPTOR --set KEY FIELD VALUE [--create]
//
// ODBC: the descriptor's options give the connection: & the data-source name (one the
// driver manager lists, e.g. from $ODBCINI) or a connection string ("DRIVER=...;..."),
// $ the user, ! the password, ^ the driver manager ("iODBC.framework" when not given). A
// user or password of "?" is taken from $TBX_ODBC_USER or $TBX_ODBC_PASSWORD, so that it
// never shows on a command line. Fields name their table with option D.
// FileMaker: the application must be running (platform/filemaker's `filemaker serve`);
// option D of a field names its database.
// Values are given and shown in UTF-8. What the engine logged is printed at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_fm.h"
#include "engine/tbxio_odbc.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/tstring.h"
#include "ToolSupport.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tbxsource odbc DESCRIPTOR KEY FIELD...\n"
               "       tbxsource odbc DESCRIPTOR --set KEY FIELD VALUE [--create]\n"
               "       tbxsource filemaker [--runtime] DESCRIPTOR KEY FIELD...\n"
               "       tbxsource filemaker [--runtime] DESCRIPTOR --set KEY FIELD VALUE [--create]\n");
  return 2;
}

using tbxtool::PStr;

std::string Text(ConstStr255Param p) { return tbxtool::Utf8OfSys(p + 1, p[0]); }

// Keys and field names are system (Mac Roman) strings; command-line text is UTF-8. One that
// cannot be held so is refused, never looked up or stored as another text.
bool SysStr(const char* what, const std::string& utf8, Str255 out) {
  if (tbxtool::SysStr(utf8, out)) return true;
  std::fprintf(stderr, "tbxsource: the %s \"%s\" cannot be given to the engine: it holds a character Mac Roman "
               "lacks, or more than 255 bytes\n", what, utf8.c_str());
  return false;
}

std::string Utf8(const tstring& t) {
  std::string s = tbxtool::Utf8(t);
  for (char& c : s)
    if (c == '\r') c = '\n';
  return s;
}

// "?" in the descriptor: from the environment, never from the command line.
bool Ask(StringPtr value, const char* variable) {
  if (!(value[0] == 1 && value[1] == '?')) return true;
  const char* v = std::getenv(variable);
  if (!v) {
    std::fprintf(stderr, "tbxsource: the descriptor asks for it: set %s\n", variable);
    return false;
  }
  PStr(v, value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string kind = argv[1];
  int arg = 2;
  bool runtime = false;
  if (kind == "filemaker" && arg < argc && std::string(argv[arg]) == "--runtime") {
    runtime = true;
    ++arg;
  }
  if ((kind != "odbc" && kind != "filemaker") || argc - arg < 3) return Usage();
  const std::string ddPath = argv[arg++];
  const bool setting = std::string(argv[arg]) == "--set";
  if (setting && argc - arg < 4) return Usage();

  const SInt16 texts = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
  ozlog_initialize(29600, 30250, 29590, 1);
  ozlog_state log{};
  ozlog_startsession(&log, 11, 0, kOzLogLevel0, OzFourCC("OZTQ"));

  int status = 1;
  tbxdd_tuple* tuple = nullptr;
  tbxio_state* state = nullptr;
  const size_t slash = ddPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : ddPath.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? ddPath : ddPath.substr(slash + 1);
  const std::vector<UniChar> ddName = tbxtool::FileName(leaf);
  const unsigned char noMap[1] = {0};
  FSRef folderRef;
  if (OzFSRefFromPOSIXPath(folder.c_str(), &folderRef) != noErr) {
    std::fprintf(stderr, "tbxsource: no folder %s\n", folder.c_str());
  } else if (!tbxdd_createtuple(&tuple, OzFile(folderRef), ddName.data(), nullptr, noMap, 0, &log)) {
    std::fprintf(stderr, "tbxsource: the data descriptor could not be read\n");
  } else if (kind == "odbc") {
    Str255 user, password, library;
    pstrcpyn(user, tuple->odbcuser, 256);
    pstrcpyn(password, tuple->odbcpassword, 256);
    tbxio_getodbclibname(tuple, library);
    if (Ask(user, "TBX_ODBC_USER") && Ask(password, "TBX_ODBC_PASSWORD") &&
        !tbxio_createstateodbc(&state, tuple, &log, tuple->odbcsource, user, password, library))
      std::fprintf(stderr, "tbxsource: no connection to the ODBC data source\n");
    std::memset(password, 0, sizeof password);
  } else if (!tbxio_createstatefilemaker(&state, runtime ? 1 : 0, &log)) {
    std::fprintf(stderr, "tbxsource: out of memory\n");
  }

  if (state) {
    status = 0;
    Str255 key, field, text;
    text[0] = 0;
    int32_t error = 0;
    tstring setvalue;
    if (setting && (!SysStr("key", argv[arg + 1], key) || !SysStr("field name", argv[arg + 2], field))) {
      status = 1;
    } else if (setting && !tbxtool::ValueOfUtf8(argv[arg + 3], &setvalue)) {
      tbxtool::SayNotUtf8("tbxsource", argv[arg + 3]);
      status = 1;
    } else if (setting) {
      const SInt16 create = argc - arg > 4 && std::string(argv[arg + 4]) == "--create";
      SInt16 r = tbxio_setfieldwithkey(nullptr, &error, text, &setvalue, key, field, 0, nullptr, state, tuple, create);
      std::printf("  set %s %s = %s: %s\n", argv[arg + 1], argv[arg + 2], argv[arg + 3],
                  r == 0 ? "done" : tbxtool::SetResult(r, error, text).c_str());
      if (r) status = 1;
    } else if (!SysStr("key", argv[arg], key)) {
      status = 1;
    } else {
      std::printf("  %s:", argv[arg]);
      for (int i = arg + 1; i < argc; ++i) {
        if (!SysStr("field name", argv[i], field)) {
          status = 1;
          continue;
        }
        tstring value;
        SInt16 r = tbxio_getfieldwithkey(&value, &error, text, key, field, -1, state, tuple);
        if (r == 0)
          std::printf(" %s=\"%s\"", argv[i], Utf8(value).c_str());
        else if (r == kTbxioGetNoRecord)
          std::printf(" %s: no record", argv[i]);
        else
          std::printf(" %s: result %d (%d) %s", argv[i], r, int(error), Text(text).c_str());
        if (r) status = 1;
      }
      std::printf("\n");
    }
  }
  return tbxtool::Finish(&state, &tuple, &log, texts, status);
}
