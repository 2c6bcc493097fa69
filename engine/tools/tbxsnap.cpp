// tbxsnap: opens a data snapshot with its data descriptor, as the catalog engine does on
// an update, and reads (or writes) fields by key. The index "<snapshot>.x" is built beside
// the snapshot on the first opening and reused on the next ones while the snapshot is
// unchanged. What the engine logged is printed at the end.
//
//   tbxsnap DESCRIPTOR SNAPSHOT KEY...             every field of each key's record
//   tbxsnap DESCRIPTOR SNAPSHOT --set KEY FIELD VALUE [--create]
//                                                 writes a field and the snapshot back
//   tbxsnap DESCRIPTOR SNAPSHOT --check            checks the index beside the snapshot
//                                                 (exit status 1 when it is not sound)
//
// A writable opening (--set) needs a copy of every record in the index; the index of an
// opening that only reads holds none, so the first writable opening after it builds the
// index anew (and later openings of either kind reuse that one).
//
// The snapshot is tab-delimited, records end with CR (a CR LF pair is taken as one), the
// repeat separator is ";", there is no quoting, and the text is Mac Roman unless it starts
// with a byte-order mark.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/BTree.h"
#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "ToolSupport.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tbxsnap DESCRIPTOR SNAPSHOT KEY...\n"
               "       tbxsnap DESCRIPTOR SNAPSHOT --set KEY FIELD VALUE [--create]\n"
               "       tbxsnap DESCRIPTOR SNAPSHOT --check\n");
  return 2;
}

// The existing item at a POSIX path.
bool ItemAt(const std::string& path, OzFile* out) {
  FSRef ref;
  if (OzFSRefFromPOSIXPath(path.c_str(), &ref) != noErr) return false;
  *out = OzFile(ref);
  return true;
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

using tbxtool::FromUtf8;
using tbxtool::SysStr;

// Keys and field names are system strings; one that cannot be is refused, never looked up
// or stored as another text.
bool SysArg(const char* what, const char* utf8, Str255 out) {
  if (SysStr(utf8, out)) return true;
  std::fprintf(stderr, "tbxsnap: the %s \"%s\" cannot be given to the engine: it holds a character Mac Roman "
               "lacks, or more than 255 bytes\n", what, utf8);
  return false;
}

// Sub-fields are shown with the snapshot's repeat separator.
std::string Utf8(const tstring& t) {
  std::u16string u(reinterpret_cast<const char16_t*>(t.data()), t.length());
  for (char16_t& c : u)
    if (c == kOzRepeatMark) c = u';';
  return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()));
}

// Whether the index file's header says it holds a copy of every record.
bool IndexHoldsRecords(const std::string& path) {
  char header[kBTHeaderLength] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(header, sizeof header)) return false;
  SInt32 words[4];
  std::memcpy(words, header + offsetof(FileControlRecord, clientWords), sizeof words);
  return words[kTbxioIdxRecords] == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string ddPath = argv[1], snapPath = argv[2];
  const bool setting = std::string(argv[3]) == "--set";
  const bool checking = std::string(argv[3]) == "--check";
  if ((setting && argc < 7) || (checking && argc != 4)) return Usage();

  const SInt16 texts = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
  ozlog_initialize(29600, 30250, 29590, 1);
  ozlog_state log{};
  ozlog_startsession(&log, 11, 0, kOzLogLevel0, OzFourCC("OZTQ"));

  int status = 1;
  OzFile ddFolder, snapshot;
  tbxdd_tuple* tuple = nullptr;
  tbxio_state* state = nullptr;
  const std::vector<UniChar> ddName = tbxtool::FileName(Leaf(ddPath));
  // An index that was reused is only read: its change time stays as it was. It lies beside
  // the file a link to the snapshot leads to.
  char* real = ::realpath(snapPath.c_str(), nullptr);
  const std::string indexPath = (real ? std::string(real) : snapPath) + ".x";
  std::free(real);
  struct stat before{}, after{};
  const bool hadIndex = ::stat(indexPath.c_str(), &before) == 0;
  const bool hadRecords = hadIndex && IndexHoldsRecords(indexPath);
  OzDataImportOptions options;
  options.mFieldDelimiter = '\t';
  options.mRepeatSeparator = ';';
  options.mRecordDelimiter = '\r';
  options.mQuoteChar = -1;
  const unsigned char noMap[1] = {0};

  const bool ddFolderFound = ItemAt(Folder(ddPath), &ddFolder);
  if (!ddFolderFound || !ItemAt(snapPath, &snapshot)) {
    std::fprintf(stderr, "tbxsnap: no such file: %s\n", ddFolderFound ? snapPath.c_str() : Folder(ddPath).c_str());
  } else if (!tbxdd_createtuple(&tuple, ddFolder, ddName.data(), nullptr, noMap, 0, &log)) {
    std::fprintf(stderr, "tbxsnap: the data descriptor could not be read\n");
  } else if (checking) {
    BTreeCheckReport report;
    const OSErr err = tbxio_checkindex(snapshot, tuple, &report);
    if (err == noErr) {
      std::printf("%s.x: sound, %d keys in %d pages, %d levels\n", Leaf(snapPath).c_str(),
                  int(report.items), int(report.pages), int(report.depth));
      status = 0;
    } else if (report.fault[0]) {
      std::printf("%s.x: damaged: %s\n", Leaf(snapPath).c_str(), report.fault);
    } else {
      std::printf("%s.x: not checked (error %d)\n", Leaf(snapPath).c_str(), int(err));
    }
  } else if (!tbxio_createstatesnap(&state, snapshot, nullptr, setting, setting, options,
                                    tbxio_charsetfromdd(tuple->charset), tuple, &log)) {
    std::fprintf(stderr, "tbxsnap: the data snapshot could not be opened\n");
  } else {
    const bool reused = hadIndex && ::stat(indexPath.c_str(), &after) == 0 &&
                        after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                        after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
    const char* how = reused                          ? "index reused"
                      : !hadIndex                     ? "index built"
                      : setting && !hadRecords        ? "index built anew: writing needs a copy of every "
                                                        "record in it, which an index made for reading lacks"
                                                      : "index built anew";
    std::printf("%s: %s\n", Leaf(snapPath).c_str(), how);
    status = 0;
    if (setting) {
      Str255 key, field, text;
      text[0] = 0;
      tstring value;
      int32_t error = 0;
      SInt16 create = argc > 7 && std::string(argv[7]) == "--create";
      if (!SysArg("key", argv[4], key) || !SysArg("field name", argv[5], field))
        return tbxtool::Finish(&state, &tuple, &log, texts, 1);
      if (!tbxtool::ValueOfUtf8(argv[6], &value)) {
        tbxtool::SayNotUtf8("tbxsnap", argv[6]);
        return tbxtool::Finish(&state, &tuple, &log, texts, 1);
      }
      SInt16 r = tbxio_setfieldwithkey(nullptr, &error, text, &value, key, field, 0, nullptr, state,
                                       tuple, create);
      std::printf("  set %s %s = %s: %s\n", argv[4], argv[5], argv[6],
                  r == 0 ? "done" : tbxtool::SetResult(r, error, text).c_str());
      if (r) status = 1;
      // What the text cannot hold as it was given (a TAB or a line end in a field, a control
      // character, a character the encoding lacks) is stored as the text will read it.
      tstring stored;
      if (r == 0 && tbxio_getfieldwithkey(&stored, &error, text, key, field, -1, state, tuple) == 0 &&
          Utf8(stored) != Utf8(value))
        std::printf("  stored as \"%s\": the snapshot's text cannot hold the value as it was given\n",
                    Utf8(stored).c_str());
    } else {
      for (int i = 3; i < argc; ++i) {
        Str255 key;
        if (!SysArg("key", argv[i], key)) {
          status = 1;
          continue;
        }
        std::printf("  %s:", argv[i]);
        for (SInt16 f = 0; f < tuple->fieldcount; ++f) {
          const tbxdd_field* fd = tbxdd_fieldat(tuple, f);
          tstring value;
          int32_t error = 0;
          Str255 text;
          SInt16 r = tbxio_getfieldwithkey(&value, &error, text, key, fd->name, -1, state, tuple);
          const std::string name = tbxtool::Utf8OfSys(fd->name + 1, fd->name[0]);
          if (r == kTbxioGetNoRecord) {
            std::printf(" no record");
            break;
          }
          if (r == 0) {
            std::printf(" %s=\"%s\"", name.c_str(), Utf8(value).c_str());
          } else if (r == kTbxioGetIndexError || r == kTbxioGetReadError) {
            std::printf(" %s: result %d: the %s could not be read", name.c_str(), int(r),
                        r == kTbxioGetIndexError ? "index" : "snapshot");
            status = 1;
          }
        }
        std::printf("\n");
      }
    }
  }
  return tbxtool::Finish(&state, &tuple, &log, texts, status);
}
