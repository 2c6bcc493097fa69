// Reading a data-descriptor file into a tuple.
//
// The file is tab-delimited text, records ended by CR (Mac Roman unless a byte-order mark
// says otherwise). Row 1: cell 0 the default map's name, cell k holds field
// k-1's spec. Rows 2..: cell 0 a map name, cell k the position of field k-1 in that map.
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxmsg.h"
#include "engine_internal.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

constexpr int32_t kMaxSpec = 255;
constexpr int32_t kMaxName = 63;
constexpr int32_t kMaxFields = INT16_MAX - 1;  // n + 1 field records, counted in 16 bits

void CopyP(StringPtr dst, ConstStr255Param src, int32_t cap) { pstrcpyn(dst, src, cap); }

// Characters of a cell as a system byte string of at most 255 bytes.
void CellToSys(StringPtr out, const tstring& cell) {
  tstring::size_type n = cell.length() > 255 ? 255 : cell.length();
  cell.copy_sysstr(out, n, 0);
}

// Quotes a spec cell, whatever its length, with the ODBC login masked.
void QuoteSpec(StringPtr out, int32_t cap, const tstring& cell);

// Quotes a text in a message, abbreviated to the capacity given. Any cell may be a
// field's spec with the login in it (a row whose first cell is not where the author
// thought), so it is masked like one.
void AbbrevCell(StringPtr out, int32_t cap, const tstring& cell) { QuoteSpec(out, cap, cell); }

// The letter an argument is for, in the scanner's terms.
bool TakesArgument(unsigned char c) {
  switch (c) {
    case 'P': case 'G': case '#': case 'M': case 'R': case 'L': case 'F': case 'D': case 'Y':
    case '@': case '?': case '~': case '&': case '$': case '!': case '^': case 'X': case '%':
      return true;
    default:
      return false;
  }
}

unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// A separator argument: empty none, one character that character, else a decimal
// character code.
bool ParseSeparator(UTF32Char* out, ConstStr255Param arg) {
  if (arg[0] == 0) {
    *out = 0;
    return true;
  }
  // A lone digit is a character code like longer numbers, so that "0" is refused.
  if (arg[0] == 1 && !(arg[1] >= '0' && arg[1] <= '9')) {
    *out = OzUnicodeUtils::SysCharToUTF32Char(arg[1]);
    return true;
  }
  int32_t n = 0;
  if (!OzStringUtils::SysStringToInt(&n, arg) || n <= 0) return false;
  UInt8 code = static_cast<UInt8>(n & 0xFF);
  if (code == 0) return false;
  *out = OzUnicodeUtils::SysCharToUTF32Char(code);
  return true;
}

bool EqualsNoCase(ConstStr255Param a, const char* word) {
  size_t n = std::strlen(word);
  if (a[0] != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(a[i + 1]) != Upper(static_cast<unsigned char>(word[i]))) return false;
  return true;
}

// The descriptor-wide character set of a '%' argument; -1 for an unknown word.
int32_t CharsetFromWord(ConstStr255Param w) {
  if (EqualsNoCase(w, "macintosh") || EqualsNoCase(w, "mac")) return kTbxddCharsetMacRoman;
  if (EqualsNoCase(w, "windows") || EqualsNoCase(w, "win")) return kTbxddCharsetWinLatin1;
  if (EqualsNoCase(w, "utf-8") || EqualsNoCase(w, "utf8")) return kTbxddCharsetUTF8;
  if (EqualsNoCase(w, "utf16") || EqualsNoCase(w, "utf-16") || EqualsNoCase(w, "unicode"))
    return kTbxddCharsetUTF16;
  return -1;
}

SInt16 ApplyArgument(tbxdd_tuple* t, SInt16 k, unsigned char letter, ConstStr255Param arg,
                     StringPtr default1, bool* firstGlobal) {
  tbxdd_field* f = tbxdd_fieldat(t, k);
  auto limited = [&](StringPtr dst, int32_t max) -> SInt16 {
    if (arg[0] > max) return kTbxddSpecTooLong;
    CopyP(dst, arg, max + 1);
    return 0;
  };
  switch (letter) {
    case 'P':
      if (arg[0] > kMaxName) return kTbxddSpecPriceStyleTooLong;
      CopyP(f->pricestyle, arg, 64);
      f->flags0 = (f->flags0 | kTbxddPrice) & ~kTbxddText;
      return 0;
    case 'G':
    case '#':
    case 'M':
    case 'R': {
      UTF32Char sep = 0;
      if (!ParseSeparator(&sep, arg)) return kTbxddSpecBadSeparator;
      f->separator = sep;
      f->flags1 |= kTbxddSeparator;
      f->flags2 |= kTbxddQuoteKey;
      if (letter == 'G' || letter == '#') {
        f->flags1 |= kTbxddGlobal | kTbxddMultiValue;
        if (*firstGlobal) {
          ++t->globalcount;
          *firstGlobal = false;
        }
        if (letter == '#') {
          f->flags1 |= kTbxddPageNumber;
          f->flags0 |= kTbxddComputed;
        }
      } else if (letter == 'M') {
        f->flags1 |= kTbxddMultiValue;
      }
      return 0;
    }
    case 'L': {
      if (arg[0] != 1) return 0;  // another length is ignored
      static const char kTypes[] = "LGBFC";
      const char* p = std::strchr(kTypes, Upper(arg[1]));
      if (!p || !*p) return kTbxddSpecBadKeyType;
      f->defkeytype = static_cast<int32_t>(p - kTypes);
      return 0;
    }
    case 'F': return limited(f->columnname, kMaxName);
    case 'D': return limited(f->tablename, kMaxName);
    case 'Y': return limited(f->keycolumnname, kMaxName);
    case '@': return limited(f->lookupfield, kMaxName);
    case '?': STRCPY(default1, arg); return 0;
    case '~': f->linebreak = arg[0] ? OzUnicodeUtils::SysCharToUTF32Char(arg[1]) : 0; return 0;
    case '&': STRCPY(t->odbcsource, arg); return 0;
    case '$': STRCPY(t->odbcuser, arg); return 0;
    case '!': STRCPY(t->odbcpassword, arg); return 0;
    case '^': return limited(t->odbclibrary, kMaxName);
    case 'X': if (arg[0]) t->globalkeysep = arg[1]; return 0;
    case '%': {
      if (arg[0] == 0) return 0;
      int32_t cs = CharsetFromWord(arg);
      if (cs < 0) return kTbxddSpecBadCharset;
      t->charset = cs;
      return 0;
    }
    default:
      return 0;
  }
}

// The flag letters that set one bit of the field's flags and nothing else.
struct FlagLetter {
  unsigned char letter;
  UInt8 tbxdd_field::*flags;
  UInt8 bit;
};
constexpr FlagLetter kFlagLetters[] = {
    {'A', &tbxdd_field::flags1, kTbxddKeyCase},  {'B', &tbxdd_field::flags0, kTbxddNoBreaks},
    {'C', &tbxdd_field::flags1, kTbxddCreate},   {'E', &tbxdd_field::flags1, kTbxddEmptyKeyWarning},
    {'I', &tbxdd_field::flags0, kTbxddParagraph}, {'O', &tbxdd_field::flags0, kTbxddReadOnly},
    {'S', &tbxdd_field::flags2, kTbxddKeepSpaces}, {'Q', &tbxdd_field::flags2, kTbxddQuoteKey},
    {'\'', &tbxdd_field::flags2, kTbxddQuoteValue}, {'W', &tbxdd_field::flags2, kTbxddKeyCondition},
};

// A flag letter (no argument); 1 for a letter that is no option, 3 for a second key.
SInt16 ApplyFlag(tbxdd_tuple* t, SInt16 k, unsigned char letter) {
  tbxdd_field* f = tbxdd_fieldat(t, k);
  for (const FlagLetter& one : kFlagLetters) {
    if (one.letter != letter) continue;
    f->*one.flags |= one.bit;
    return 0;
  }
  switch (letter) {
    case '*':
    case 'K':
      if (t->keyfield >= 0 && t->keyfield != k) return kTbxddSpecSecondKey;
      t->keyfield = k;
      return 0;
    case 'N':
      if (!(f->flags1 & kTbxddSequence)) ++t->sequencecount;
      f->flags0 |= kTbxddComputed;
      f->flags1 |= kTbxddSequence;
      return 0;
    case 'T':
      f->flags0 = (f->flags0 | kTbxddText) & ~(kTbxddPrice | kTbxddComma | kTbxddTextU);
      f->flags2 |= kTbxddQuoteKey;
      return 0;
    case 'U':
      f->flags0 = (f->flags0 | kTbxddText | kTbxddTextU) & ~(kTbxddPrice | kTbxddComma);
      f->flags2 |= kTbxddQuoteKey;
      return 0;
    case ',':
      f->flags0 = (f->flags0 | kTbxddPrice | kTbxddComma) & ~kTbxddText;
      return 0;
    default:
      return TakesArgument(letter) ? kTbxddSpecDone : kTbxddSpecUnknownLetter;
  }
}

// ---- Pool of default texts.

bool PoolAppend(tbxdd_tuple* t, const unsigned char* bytes, int32_t n, tbxdd_poolslice* slice) {
  int32_t offset = tbx_poolappend(t->pool, &t->poolused, &t->poolcapacity, bytes, n);
  if (offset < 0) return false;
  *slice = {offset, n};
  return true;
}

// ---- Maps.

tbxdd_maptable* MapTable(const tbxdd_tuple* t) {
  return t->maps ? reinterpret_cast<tbxdd_maptable*>(*t->maps) : nullptr;
}

Size MapSize(int32_t n) { return static_cast<Size>(sizeof(tbxdd_map) + n * sizeof(tbxdd_mapentry)); }

// A map of n entries with no column for any field. A map row holds entries only as far as
// its cells reach: the fields after them have none (a map of every field for every row
// would take fields times rows entries, hundreds of megabytes from a small descriptor).
tbxdd_maphandle NewMap(int32_t n) {
  Handle h = NewHandleClear(MapSize(n));
  if (!h) return nullptr;
  auto m = reinterpret_cast<tbxdd_map*>(*h);
  for (int32_t k = 0; k < n; ++k) m->entries[k].column = -1;
  return reinterpret_cast<tbxdd_maphandle>(h);
}

// Appends a slot to the map table (doubling it when full); false when memory runs out.
bool AddMapSlot(tbxdd_tuple* t, tbxdd_maphandle map) {
  tbxdd_maptable* table = MapTable(t);
  if (table->count == table->capacity) {
    SInt16 cap = static_cast<SInt16>(table->capacity * 2);
    SetHandleSize(t->maps, static_cast<Size>(sizeof(tbxdd_maptable) + cap * sizeof(tbxdd_maphandle)));
    if (MemError() != noErr) return false;
    table = MapTable(t);
    for (SInt16 i = table->capacity; i < cap; ++i) table->maps[i] = nullptr;
    table->capacity = cap;
  }
  table->maps[table->count++] = map;
  return true;
}

// ---- Logging helpers: the descriptor's name comes first in every message.

struct Logger {
  ozlog_state* log;
  const UniChar* ddname;
  template <class... Args>
  void operator()(ozlog_level level, SInt16 msg, const char* format, Args... args) const {
    ozlog_log(log, level, nullptr, -1, -1, msg, format, ddname, args...);
  }
};

SInt16 SpecMessage(SInt16 rc) {
  switch (rc) {
    case kTbxddSpecUnknownLetter: return kMsgUnknownOption;
    case kTbxddSpecPriceStyleTooLong: return kMsgPriceStyleTooLong;
    case kTbxddSpecSecondKey: return kMsgSecondKey;
    case kTbxddSpecTooLong: return kMsgTextTooLong;
    case kTbxddSpecBadSeparator: return kMsgBadSeparator;
    case kTbxddSpecBadKeyType: return kMsgBadKeyType;
    case kTbxddSpecBadCharset: return kMsgBadCharset;
    default: return 0;
  }
}

// ---- The input.

OzDataImportOptions DescriptorOptions() {
  OzDataImportOptions o;
  o.mSkipFirstRecord = 0;
  o.mQuoteDoublingOff = 0;
  o.mFieldDelimiter = '\t';
  o.mRepeatSeparator = -1;
  o.mRecordDelimiter = '\r';
  o.mQuoteChar = -1;
  o.mCRReplacement = '\r';
  o.mLFReplacement = 0;
  o.mVTReplacement = '\r';
  return o;
}

}  // namespace

// ---- Shared with the price styles and the preamble.

TbxddInput::TbxddInput() = default;
TbxddInput::~TbxddInput() {
  stream.reset();  // before the agent it reads from
}

OSErr tbxdd_openinput(TbxddInput* in, const OzFile& file, Handle handle) {
  in->agent.reset();
  in->stream.reset();
  if (handle) {
    in->agent.reset(new (std::nothrow) OzMacHandleStreamAgent(handle));
  } else {
    auto fileagent = new (std::nothrow) OzFileStreamAgent(kOzTextEncodingMacRoman);
    in->agent.reset(fileagent);
    if (fileagent) {
      fileagent->open(file, kOzPermRead, 30);
      if (fileagent->GetLastError() != noErr) return fileagent->GetLastError();
      if (!fileagent->IsOpen()) return ioErr;
    }
  }
  if (!in->agent) return memFullErr;
  in->stream.reset(new (std::nothrow) OzDelimitedTextStream(DescriptorOptions(), in->agent.get()));
  if (!in->stream || !in->stream->GetTextStream()) return memFullErr;
  return noErr;
}

OSErr tbx_readerror(const OzStreamAgent* agent) {
  const auto* file = dynamic_cast<const OzFileAgentBase*>(agent);
  return file ? file->GetLastError() : OSErr(noErr);
}

OSErr tbxdd_findbeside(OzFile* out, const tbxdd_tuple* tuple, ConstStr255Param name) {
  if (!tuple->folder) return fnfErr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    tstring path;
    path.append(name);
    if (attempt == 1) path.append(reinterpret_cast<const unsigned char*>(".txt"), 4);
    OzFile candidate;
    OSErr err = candidate.set(*tuple->folder, path);
    if (err != noErr) continue;
    Boolean isFolder = false, wasAliased = false;
    if (candidate.ResolveAliasFile(true, &isFolder, &wasAliased) != noErr || isFolder) continue;
    *out = candidate;
    return noErr;
  }
  return fnfErr;
}

namespace {

// How a walk over a spec meets its parts. Each call returns 0 to go on; any
// other value ends the walk and becomes its result.
struct SpecVisitor {
  std::function<bool(unsigned char)> takesArgument;  // letters whose quoted argument follows
  std::function<SInt16(unsigned char)> outside;      // a character outside brackets
  std::function<SInt16(unsigned char)> letter;       // an option character without argument
  // A quoted argument for `letter` (0 when no argument-taking letter came before it in
  // its list); tooLong when it passed 255 bytes; first and last index its quotes.
  std::function<SInt16(unsigned char letter, ConstStr255Param arg, bool tooLong, int first, int last)> argument;
  // The text ended inside a quoted argument for `letter` opened at `first` (optional).
  std::function<void(unsigned char letter, int first)> unclosed;
};

// Characters outside square brackets, option lists inside them (spaces ignored), quoted
// arguments inside lists with backslash escapes. Positions count the n characters from 1.
SInt16 WalkSpec(const UInt8* chars, int32_t n, const SpecVisitor& v) {
  enum { kOutside, kList, kQuoted } state = kOutside;
  bool escape = false;
  unsigned char pending = 0;
  Str255 arg;
  bool tooLong = false;
  int open = 0;
  for (int i = 1; i <= n; ++i) {
    unsigned char c = chars[i - 1];
    SInt16 rc = 0;
    switch (state) {
      case kOutside:
        if (c == '[') {
          state = kList;
          pending = 0;
        } else {
          rc = v.outside(c);
        }
        break;
      case kList:
        if (c == ']') {
          state = kOutside;
        } else if (c == '"') {
          state = kQuoted;
          escape = false;
          arg[0] = 0;
          tooLong = false;
          open = i;
        } else if (c != ' ') {
          if (v.takesArgument(Upper(c)))
            pending = Upper(c);
          else
            rc = v.letter(Upper(c));
        }
        break;
      case kQuoted:
        if (escape) {
          escape = false;
        } else if (c == '\\') {
          escape = true;
          break;
        } else if (c == '"') {
          state = kList;
          rc = v.argument(pending, arg, tooLong, open, i);
          break;
        }
        if (arg[0] == 255)
          tooLong = true;
        else
          arg[++arg[0]] = c;
        break;
    }
    if (rc != 0) return rc;
  }
  if (state == kQuoted && v.unclosed) v.unclosed(pending, open);
  return 0;
}

SInt16 WalkSpec(ConstStr255Param spec, const SpecVisitor& v) { return WalkSpec(spec + 1, spec[0], v); }

bool IsPositionLetter(unsigned char c) { return c == 'F' || c == 'D'; }

constexpr SInt16 kNoColumnHere = -1;  // a position walk met a character it does not know

}  // namespace

SInt16 tbxdd_scanfieldspec(tbxdd_tuple* tuple, SInt16 k, ConstStr255Param spec, StringPtr default0,
                           StringPtr default1) {
  tbxdd_field* f = tbxdd_fieldat(tuple, k);
  default0[0] = 0;
  default1[0] = 0;
  bool firstGlobal = !(f->flags1 & kTbxddGlobal);
  SpecVisitor v;
  v.takesArgument = TakesArgument;
  v.outside = [&](unsigned char c) -> SInt16 {
    if (c == '*') return ApplyFlag(tuple, k, '*');
    if (f->name[0] >= kMaxName) return kTbxddSpecTooLong;
    f->name[++f->name[0]] = c;
    return 0;
  };
  v.letter = [&](unsigned char c) { return ApplyFlag(tuple, k, c); };
  v.argument = [&](unsigned char letter, ConstStr255Param arg, bool tooLong, int, int) -> SInt16 {
    if (!letter) return 0;
    if (tooLong) return letter == 'P' ? kTbxddSpecPriceStyleTooLong : kTbxddSpecTooLong;
    return ApplyArgument(tuple, k, letter, arg, default1, &firstGlobal);
  };
  SInt16 rc = WalkSpec(spec, v);
  tbxio_fieldnormalize(f->name);
  return rc;
}

SInt16 tbxdd_scanposspec(tbxdd_map* map, SInt16 k, ConstStr255Param spec) {
  tbxdd_mapentry* e = &map->entries[k];
  e->column = -1;
  e->columnname[0] = 0;
  e->tablename[0] = 0;
  Str255 number;
  number[0] = 0;
  SpecVisitor v;
  v.takesArgument = IsPositionLetter;
  v.outside = [&](unsigned char c) -> SInt16 {
    number[++number[0]] = c;  // the cell holds at most 255 bytes
    return 0;
  };
  v.letter = [](unsigned char) { return kNoColumnHere; };
  v.argument = [&](unsigned char letter, ConstStr255Param arg, bool tooLong, int, int) -> SInt16 {
    if (!letter) return 0;
    if (tooLong || arg[0] > kMaxName) return kMsgPosTextTooLong;
    pstrcpyn(letter == 'F' ? e->columnname : e->tablename, arg, 64);
    return 0;
  };
  SInt16 rc = WalkSpec(spec, v);
  if (rc == kNoColumnHere) {
    e->columnname[0] = 0;
    e->tablename[0] = 0;
    return 0;
  }
  if (rc != 0) return rc;
  tbxio_fieldnormalize(number);
  if (number[0] == 0) return 0;
  int32_t col = 0;
  if (!OzStringUtils::SysStringToInt(&col, number)) return kMsgNotAColumn;
  if (col < 1 || col > kTbxioMaxColumns) return kMsgColumnRange;
  e->column = static_cast<SInt16>(col - 1);
  return 0;
}

namespace {

// The descriptor's input: the handle, or the named file in the folder (aliases resolved).
bool OpenDescriptor(TbxddInput* in, const OzFile& folder, const UniChar* name, Handle handle,
                    const Logger& say) {
  OzFile file;
  OSErr err = noErr;
  if (!handle) {
    tstring path(name);
    err = file.set(folder, path);
    if (err == noErr) {
      Boolean isFolder = false, wasAliased = false;
      err = file.ResolveAliasFile(true, &isFolder, &wasAliased);
      if (err == noErr && isFolder) err = fnfErr;
    }
  }
  if (err == noErr) err = tbxdd_openinput(in, file, handle);
  if (err == memFullErr) say(kOzLogLevel5, kMsgDescriptorNoMemory, "u");
  else if (err != noErr) say(kOzLogLevel5, kMsgDescriptorNotOpened, "ud", static_cast<int32_t>(err));
  return err == noErr;
}

// Reads a descriptor row by row into a new tuple. A step returns false when the load must
// stop now (it has logged why); `ok` false means the descriptor is refused once read.
// Either way the caller drops the tuple: the one failure exit.
class TupleReader {
 public:
  TupleReader(const Logger& say, const OzFile& folder, const UniChar* name, ConstStr255Param mapname)
      : mSay(say), mFolder(folder), mName(name), mMapName(mapname) {}

  tbxdd_tuple* tuple = nullptr;
  bool ok = true;

  // Row 1: the descriptor's name and one spec per field.
  bool FieldRow(const OzDataRecord& record) {
    mCount = record.size() - 1;
    if (mCount < 1) return Stop(kMsgNoFieldRow, "u");
    if (mCount > kMaxFields) {  // field indexes are 16-bit words
      mSay(kOzLogLevel5, kMsgTooManyColumns, "udd", int32_t{1}, kMaxFields + 1);
      return false;
    }
    tuple = tbxdd_newtuple(mCount);
    if (!tuple) return Stop(kMsgDescriptorNoMemory, "u");
    tuple->folder = new (std::nothrow) OzFile(mFolder);
    if (!tuple->folder) return Stop(kMsgDescriptorNoMemory, "u");
    ucscpy(tuple->name, 256, mName);
    pstrcpyn(tuple->mapname, mMapName, 64);
    if (record[0].length() > static_cast<uint32_t>(kMaxName)) {
      AbbrevCell(mQuoted, 256, record[0]);
      mSay(kOzLogLevel5, kMsgMapNameTooLong, "usdd", mQuoted, int32_t{1}, static_cast<int32_t>(kMaxName));
      ok = false;
      return true;
    }
    CellToSys((*MapTable(tuple)->maps[0])->name, record[0]);
    for (SInt16 k = 0; k < mCount; ++k)
      if (!FieldSpec(k, record[k + 1])) return false;
    if (tuple->keyfield < 0) {
      tuple->keyfield = 0;
      mSay(kOzLogLevel3, kMsgKeyAssumed, "us", tbxdd_fieldat(tuple, 0)->name);
    }
    return true;
  }

  // A map row: the map's name and one position spec per field.
  bool MapRow(const OzDataRecord& record, int32_t row) {
    if (record.size() == 0 || (record.size() == 1 && record[0].empty())) return true;
    if (record[0].length() > static_cast<uint32_t>(kMaxName)) {
      AbbrevCell(mQuoted, 256, record[0]);
      mSay(kOzLogLevel4, kMsgMapNameTooLong, "usd", mQuoted, static_cast<int32_t>(row));
      // A rejected map keeps its index but holds no map: no request can select it.
      return AddMapSlot(tuple, nullptr) || Stop(kMsgDescriptorNoMemory, "u");
    }
    Str63 mname;
    CellToSys(mname, record[0]);
    // Messages show the name as any cell: masked, since a spec may sit where a name was meant.
    AbbrevCell(mShownMap, 256, record[0]);
    // The names so far in a set: a scan of every map for every row would take the square of
    // the rows.
    if (mMapNames.empty()) {
      tbxdd_maptable* table = MapTable(tuple);
      for (SInt16 i = 0; i < table->count; ++i)
        if (table->maps[i]) mMapNames.insert(PName((*table->maps[i])->name));
    }
    const bool duplicate = !mMapNames.insert(PName(mname)).second;
    const int32_t cells = static_cast<int32_t>(record.size()) - 1;
    tbxdd_maphandle mh = duplicate ? nullptr : NewMap(cells < mCount ? cells : mCount);
    if ((!duplicate && !mh) || !AddMapSlot(tuple, mh)) {
      if (mh) DisposeHandle(reinterpret_cast<Handle>(mh));
      return Stop(kMsgDescriptorNoMemory, "u");
    }
    if (duplicate) {
      mSay(kOzLogLevel4, kMsgDuplicateMap, "usd", mShownMap, static_cast<int32_t>(row));
      return true;
    }
    pstrcpyn((*mh)->name, mname, 64);
    for (SInt16 k = 0; k < mCount && k + 1 < record.size(); ++k)
      if (!PositionSpec(mh, mShownMap, k, record[k + 1])) break;
    return true;
  }

  // After the last row: what ended the reading, then the map asked for.
  bool Finish(int32_t row, int16_t status, OSErr readError) {
    if (readError != noErr && status != kOzRecordNoMemory && status != kOzRecordTooManyFields)
      status = kOzRecordBad;  // a read error is never the end of the text
    switch (status) {
      case kOzRecordBad:
      case kOzRecordFailed:  // a failed stream (bad UTF-8) would silently drop the rest
        mSay(kOzLogLevel5, kMsgDescriptorReadError, "ud", static_cast<int32_t>(row + 1));
        return false;
      case kOzRecordTooManyFields:
        mSay(kOzLogLevel5, kMsgTooManyColumns, "udd", static_cast<int32_t>(row + 1),
             static_cast<int32_t>(kTbxioMaxColumns));
        return false;
      case kOzRecordNoMemory:
        mSay(kOzLogLevel5, kMsgDescriptorRowNoMemory, "ud", static_cast<int32_t>(row + 1));
        return false;
      default:
        break;
    }
    if (row == 0) return Stop(kMsgNoFieldRow, "u");
    if (ok && !tbxdd_setmap(tuple, mMapName)) {
      mSay(kOzLogLevel5, kMsgNoSuchMap, "us", mMapName);
      return false;
    }
    return true;
  }

 private:
  bool Stop(SInt16 msg, const char* format) {
    mSay(kOzLogLevel5, msg, format);
    return false;
  }

  bool FieldSpec(SInt16 k, const tstring& cell) {
    tbxdd_map* map0 = *MapTable(tuple)->maps[0];
    map0->entries[k].column = k;
    tbxdd_field* f = tbxdd_fieldat(tuple, k);
    f->defkeytype = kTbxddNoKeyType;
    f->linebreak = '~';
    if (cell.length() > static_cast<uint32_t>(kMaxSpec)) {
      QuoteSpec(mQuoted, 256, cell);
      mSay(kOzLogLevel5, kMsgSpecTooLong, "usdd", mQuoted, static_cast<int32_t>(k + 1), static_cast<int32_t>(kMaxSpec));
      ok = false;
      return true;
    }
    Str255 text, def0, def1;
    CellToSys(text, cell);
    SInt16 rc = tbxdd_scanfieldspec(tuple, k, text, def0, def1);
    // The descriptor's own names, restored whenever a map is selected; a field that
    // stays as far as it was scanned keeps the names it got.
    map0 = *MapTable(tuple)->maps[0];
    pstrcpyn(map0->entries[k].columnname, f->columnname, 64);
    pstrcpyn(map0->entries[k].tablename, f->tablename, 64);
    if (rc != kTbxddSpecDone) {
      // The quoted spec may carry the ODBC login: never log it in clear.
      QuoteSpec(mQuoted, 64, cell);
      SInt16 msg = SpecMessage(rc);
      if (rc == kTbxddSpecPriceStyleTooLong || rc == kTbxddSpecTooLong)
        mSay(kOzLogLevel4, msg, "usdd", mQuoted, static_cast<int32_t>(k + 1), static_cast<int32_t>(kMaxName));
      else
        mSay(kOzLogLevel4, msg, "usd", mQuoted, static_cast<int32_t>(k + 1));
      if (rc == kTbxddSpecTooLong || rc == kTbxddSpecBadSeparator || rc == kTbxddSpecBadKeyType ||
          rc == kTbxddSpecBadCharset)
        ok = false;
      return true;
    }
    if (!PoolAppend(tuple, def0 + 1, def0[0], &f->deftext[0]) ||
        !PoolAppend(tuple, def1 + 1, def1[0], &f->deftext[1]))
      return Stop(kMsgDescriptorNoMemory, "u");
    return true;
  }

  // One position spec of a map; false when the rest of the row is not read.
  bool PositionSpec(tbxdd_maphandle mh, ConstStr255Param mname, SInt16 k, const tstring& cell) {
    if (cell.length() > static_cast<uint32_t>(kMaxSpec)) {
      QuoteSpec(mQuoted, 64, cell);
      mSay(kOzLogLevel4, kMsgPosTooLong, "ussdd", mname, mQuoted, static_cast<int32_t>(k + 1),
           static_cast<int32_t>(kMaxSpec));
      return false;
    }
    Str255 text;
    CellToSys(text, cell);
    SInt16 msg = tbxdd_scanposspec(*mh, k, text);
    if (msg != 0) {
      QuoteSpec(mQuoted, 64, cell);
      if (msg == kMsgNotAColumn)
        mSay(kOzLogLevel4, msg, "ussd", mname, mQuoted, static_cast<int32_t>(k + 1));
      else
        mSay(kOzLogLevel4, msg, "ussdd", mname, mQuoted, static_cast<int32_t>(k + 1),
             static_cast<int32_t>(msg == kMsgColumnRange ? kTbxioMaxColumns : kMaxName));
    }
    if (k == tuple->keyfield && (*mh)->entries[k].column != k) {
      mSay(kOzLogLevel4, kMsgKeyMoved, "ussd", mname, tbxdd_fieldat(tuple, k)->name, static_cast<int32_t>(k + 1));
      return false;
    }
    return true;
  }

  // A length-prefixed name as a key, ordered as pstrcmpi compares.
  static std::string PName(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p), p[0] + 1u); }
  struct PLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return pstrcmpi(reinterpret_cast<ConstStr255Param>(a.data()), reinterpret_cast<ConstStr255Param>(b.data())) < 0;
    }
  };

  const Logger& mSay;
  const OzFile& mFolder;
  const UniChar* mName;
  ConstStr255Param mMapName;
  int32_t mCount = 0;
  Str255 mQuoted;
  Str255 mShownMap;  // the current map row's name as messages show it
  std::set<std::string, PLess> mMapNames;
};

}  // namespace

SInt16 tbxdd_createtuple(tbxdd_tuple** out, const OzFile& folder, const UniChar* name, Handle handle,
                         ConstStr255Param mapname, SInt16 replacement, ozlog_state* log) {
  *out = nullptr;
  const Logger say{log, name};
  TbxddInput in;
  if (!OpenDescriptor(&in, folder, name, handle, say)) return 0;

  TupleReader reader(say, folder, name, mapname);
  OzDataRecord record;
  record.init(0);
  int32_t row = 0;
  int16_t status = kOzRecordOK;
  bool going = true;
  while (going && (status = record.Read(*in.stream)) == kOzRecordOK) {
    ++row;
    going = row == 1 ? reader.FieldRow(record) : reader.MapRow(record, row);
  }
  if (going) going = reader.Finish(row, status, tbx_readerror(in.agent.get()));
  if (!going || !reader.ok) {
    tbxdd_deletetuple(&reader.tuple);
    return 0;
  }
  tbxdd_tuple* t = reader.tuple;
  if (replacement) {
    t->newkeyfield = 1;
    t->setcheckfield = 2;
  }
  if (tbxdd_createpricestyleset(t, log)) {
    for (SInt16 k = 0; k < t->fieldcount; ++k) {
      const tbxdd_field* f = tbxdd_fieldat(t, k);
      if ((f->flags0 & kTbxddPrice) && tbxdd_lookuppricestyle(t, f->pricestyle) < 0)
        say(kOzLogLevel4, kMsgNoSuchPriceStyle, "uss", f->name, f->pricestyle);
    }
  } else {
    tbxdd_deletepricestyleset(t);
  }
  tbxdd_createsigiloinitstr(t, log);
  *out = t;
  return 1;
}

tbxdd_tuple* tbxdd_newtuple(int32_t n) {
  auto t = reinterpret_cast<tbxdd_tuple*>(
      tbx_newrecord(static_cast<Size>(sizeof(tbxdd_tuple) + (n + 1) * sizeof(tbxdd_field))));
  if (!t) return nullptr;
  t->valid = 1;
  t->fieldcount = static_cast<SInt16>(n);
  t->keyfield = -1;
  t->pool = NewHandle(1024);
  t->poolcapacity = 1024;
  t->maps = NewHandleClear(static_cast<Size>(sizeof(tbxdd_maptable) + sizeof(tbxdd_maphandle)));
  tbxdd_maphandle map0 = NewMap(n);
  if (!t->pool || !t->maps || !map0) {
    if (map0) DisposeHandle(reinterpret_cast<Handle>(map0));
    tbxdd_deletetuple(&t);
    return nullptr;
  }
  tbxdd_maptable* table = MapTable(t);
  table->capacity = 1;
  table->count = 1;
  table->maps[0] = map0;
  return t;
}

void tbxdd_deletetuple(tbxdd_tuple** tuple) {
  if (!tuple || !*tuple) return;
  tbxdd_tuple* t = *tuple;
  if (t->pool) DisposeHandle(t->pool);
  if (tbxdd_maptable* table = MapTable(t)) {
    for (SInt16 i = 0; i < table->count; ++i)
      if (table->maps[i]) DisposeHandle(reinterpret_cast<Handle>(table->maps[i]));
    DisposeHandle(t->maps);
  }
  tbxdd_deletepricestyleset(t);
  if (t->preamble) DisposePtr(reinterpret_cast<Ptr>(t->preamble));
  delete t->folder;
  // The password came from the descriptor; leave no copy of it in freed memory.
  std::memset(t->odbcpassword, 0, sizeof(t->odbcpassword));
  tbx_disposerecord(t);
  *tuple = nullptr;
}

SInt16 tbxdd_getfieldidxbyname(const tbxdd_tuple* tuple, ConstStr255Param name) {
  if (!tuple) return -1;
  for (SInt16 k = 0; k < tuple->fieldcount; ++k)
    if (pstrcmpi(tbxdd_fieldat(tuple, k)->name, name) == 0) return k;
  return -1;
}

void tbxdd_getname(UniChar* out, const tbxdd_tuple* tuple) {
  out[0] = 0;
  if (tuple) ucscpy(out, 256, tuple->name);
}

void tbxdd_getsetname(UniChar* out, const tbxdd_tuple* tuple) {
  out[0] = 0;
  if (tuple && tuple->folder) tuple->folder->GetFileName(out, 256);
}

void tbxdd_getdeftext(StringPtr out, const tbxdd_tuple* tuple, SInt16 field, tbxdd_defdatatype which) {
  out[0] = 0;
  if (!tuple || field < 0 || field >= tuple->fieldcount || which < 0 || which >= kTbxddDefTextCount) return;
  const tbxdd_poolslice& s = tbxdd_fieldat(tuple, field)->deftext[which];
  int32_t n = s.length > 255 ? 255 : s.length;
  if (n > 0) std::memcpy(out + 1, *tuple->pool + s.offset, static_cast<size_t>(n));
  out[0] = static_cast<unsigned char>(n);
}

// ---- Maps.

// The entries the map holds (the fields after them have no column in it).
int32_t MapEntries(tbxdd_maphandle mh) {
  return static_cast<int32_t>((GetHandleSize(reinterpret_cast<Handle>(mh)) - Size(sizeof(tbxdd_map))) /
                              Size(sizeof(tbxdd_mapentry)));
}

SInt16 tbxdd_setmap(tbxdd_tuple* tuple, ConstStr255Param name) {
  tbxdd_maptable* table = tuple ? MapTable(tuple) : nullptr;
  if (!table) return 0;
  tbxdd_maphandle mh = nullptr;
  for (SInt16 i = 0; i < table->count && !mh; ++i)
    if (table->maps[i] && pstrcmpi((*table->maps[i])->name, name) == 0) mh = table->maps[i];
  if (!mh) return 0;
  pstrcpyn(tuple->mapname, name, 64);
  const tbxdd_map* map = *mh;
  const tbxdd_map* own = *table->maps[0];
  const int32_t held = MapEntries(mh);
  for (SInt16 k = 0; k < tuple->fieldcount; ++k) {
    tbxdd_field* f = tbxdd_fieldat(tuple, k);
    // Names of a map selected earlier must not stick: start again from the descriptor's.
    pstrcpyn(f->columnname, own->entries[k].columnname, 64);
    pstrcpyn(f->tablename, own->entries[k].tablename, 64);
    if (k >= held) {
      f->column = -1;
      continue;
    }
    const tbxdd_mapentry& e = map->entries[k];
    f->column = e.column;
    if (e.columnname[0]) pstrcpyn(f->columnname, e.columnname, 64);
    if (e.tablename[0]) pstrcpyn(f->tablename, e.tablename, 64);
  }
  return 1;
}

void tbxdd_getmap(StringPtr out, const tbxdd_tuple* tuple) {
  out[0] = 0;
  if (tuple) pstrcpyn(out, tuple->mapname, 64);
}

SInt16 tbxdd_getmapnamebyindex(StringPtr out, const tbxdd_tuple* tuple, int32_t index) {
  out[0] = 0;
  const tbxdd_maptable* table = tuple ? MapTable(tuple) : nullptr;
  if (!table || index < 0 || index >= table->count || !table->maps[index]) return 0;
  pstrcpyn(out, (*table->maps[index])->name, 64);
  return 1;
}

// ---- Masking the ODBC login in quoted specs.

void tbx_connectionsecrets(const UInt8* chars, int from, int to, std::vector<std::pair<int, int>>* secrets) {
  static const char* const kSecretKeys[] = {"PWD", "PASSWORD"};
  for (int i = from; i <= to;) {
    int end = i;  // one attribute: up to the next ';'
    while (end <= to && chars[end - 1] != ';') ++end;
    int eq = i;
    while (eq < end && chars[eq - 1] != '=') ++eq;
    int k0 = i, k1 = eq - 1;  // the attribute's name, spaces trimmed
    while (k0 <= k1 && chars[k0 - 1] == ' ') ++k0;
    while (k1 >= k0 && chars[k1 - 1] == ' ') --k1;
    if (eq < end) {
      for (const char* key : kSecretKeys) {
        const int len = int(std::strlen(key));
        bool same = k1 - k0 + 1 == len;
        for (int c = 0; same && c < len; ++c) same = Upper(chars[k0 - 1 + c]) == UInt8(key[c]);
        if (!same) continue;
        int valueEnd = end - 1;
        // A braced value may hold ';'.
        int v = eq + 1;
        while (v <= valueEnd && chars[v - 1] == ' ') ++v;
        if (v <= to && chars[v - 1] == '{') {
          // "}}" inside the braces is a brace of the value, not its end.
          int close = v + 1;
          while (close <= to && (chars[close - 1] != '}' || (close < to && chars[close] == '}')))
            close += chars[close - 1] == '}' ? 2 : 1;
          valueEnd = close > to ? to : close;
          end = valueEnd + 1;
          while (end <= to && chars[end - 1] != ';') ++end;
        }
        secrets->emplace_back(eq, valueEnd + 1);
      }
    }
    i = end + 1;
  }
}

namespace {

// The field spec with the quoted arguments of '$' and '!' (the ODBC user and password)
// and the password attributes inside an '&' connection string shown as "***"; an argument
// whose closing quote is missing (a cell cut short, a typing error) is masked to the end.
std::vector<UInt8> MaskSpec(const UInt8* chars, int32_t n) {
  std::vector<std::pair<int, int>> secrets;  // between their quotes, positions from 1
  SpecVisitor v;
  v.takesArgument = TakesArgument;
  v.outside = [](unsigned char) { return SInt16{0}; };
  v.letter = [](unsigned char) { return SInt16{0}; };
  v.argument = [&](unsigned char letter, ConstStr255Param, bool, int first, int last) -> SInt16 {
    if (letter == '!' || letter == '$') secrets.emplace_back(first, last);
    if (letter == '&') tbx_connectionsecrets(chars, first + 1, last - 1, &secrets);
    return 0;
  };
  v.unclosed = [&](unsigned char letter, int first) {
    if (letter == '!' || letter == '$') secrets.emplace_back(first, n + 1);
    if (letter == '&') tbx_connectionsecrets(chars, first + 1, n, &secrets);
  };
  WalkSpec(chars, n, v);
  std::vector<UInt8> out;
  int from = 1;
  for (auto [first, last] : secrets) {
    out.insert(out.end(), chars + from - 1, chars + first);
    out.insert(out.end(), 3, '*');  // neither the text nor its length shows
    from = last;
  }
  if (from <= n) out.insert(out.end(), chars + from - 1, chars + n);
  return out;
}

void QuoteSpec(StringPtr out, int32_t cap, const tstring& cell) {
  std::vector<UInt8> bytes(cell.length() + 1);
  int32_t n = static_cast<int32_t>(cell.copy(bytes.data(), cell.length(), 0));
  std::vector<UInt8> masked = MaskSpec(bytes.data(), n);
  ozlib_abbrevstr(out, cap, 0, masked.data(), static_cast<int32_t>(masked.size()));
}

}  // namespace

// ---- The tagged-text preamble.

void tbxdd_createsigiloinitstr(tbxdd_tuple* tuple, ozlog_state* log) {
  Str255 fname;
  STRCPY(fname, getstring(kTbxddNamesList, kTbxddPreambleNameIdx));
  OzFile file;
  if (fname[0] == 0 || tbxdd_findbeside(&file, tuple, fname) != noErr) return;
  OzFileStreamAgent agent(kOzTextEncodingMacRoman);
  agent.open(file, kOzPermRead, 30);
  if (agent.GetLastError() != noErr || !agent.IsOpen()) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgPreamble, "d",
              static_cast<int32_t>(agent.GetLastError() ? agent.GetLastError() : OSErr(ioErr)));
    return;
  }
  OzTextStream stream(&agent, kOzStreamText);
  tstring text;
  for (int32_t c = stream.get(); c >= 0; c = stream.get()) {
    uint32_t before = text.length();
    text.append(static_cast<UTF32TextChar>(c));
    if (text.length() == before) {
      ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgPreamble, "d", static_cast<int32_t>(memFullErr));
      return;
    }
  }
  if (!stream.eof() || stream.bad() || stream.CutShort()) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgPreamble, "d", static_cast<int32_t>(ioErr));
    return;
  }
  auto p = reinterpret_cast<UniChar*>(NewPtr(static_cast<Size>((text.length() + 1) * sizeof(UniChar))));
  if (!p) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgPreamble, "d", static_cast<int32_t>(memFullErr));
    return;
  }
  text.copy_cstr(p, text.length(), 0);
  tuple->preamble = p;
}
