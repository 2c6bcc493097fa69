// The FileMaker data source: every read or write is a complete conversation of Apple
// events with the application, sent synchronously and never interacting with the user.
#include "engine/tbxio_fm.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbxmsg.h"
#include "mac/AEObjects.h"
#include "mac/AppleEvents.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

// Builds object specifiers that pick rows by key and cells by name, and puts them into get, set,
// exists and create events. The state holds two signatures, one for the application and one for
// its runtime; each event is addressed from the one in use, and both change together when nothing
// answers. Reads and writes run as an attempt inside WithRetries, which rebuilds their events on
// each pass, and a final failure goes through tbxio_normalizeaeerror to gain a code and a readable
// text. tbxio_createstatefilemaker must come first: it registers the procedures and sets the
// starting signatures.
constexpr int kAttempts = 3;

// A descriptor disposed of with its scope.
struct Desc {
  AEDesc d;
  Desc() { AEInitializeDesc(&d); }
  ~Desc() { AEDisposeDesc(&d); }
  Desc(const Desc&) = delete;
  // Lets a Desc go straight to calls that take an AEDesc pointer. The address of the Desc itself
  // is therefore not available through a plain &.
  AEDesc* operator&() { return &d; }
};

OSType Target(const tbxio_state* s) { return s->fmruntime ? s->fmruntimesignature : s->fmsignature; }

// The next pair of signatures to try when the application does not answer.
void NextPair(tbxio_state* s) {
  if (s->fmsignature == OzFourCC("FMP3")) {
    s->fmsignature = OzFourCC("FMP5");
    s->fmruntimesignature = OzFourCC("UFS5");
  } else if (s->fmsignature == OzFourCC("FMP5")) {
    s->fmsignature = OzFourCC("FMP7");
    s->fmruntimesignature = OzFourCC("UFS7");
  } else {
    s->fmsignature = OzFourCC("FMP3");
    s->fmruntimesignature = OzFourCC("UFSR");
  }
}

// A Pascal string carries its length in byte 0, so the text starts at p + 1 and no terminator is
// sent.
OSErr Text(ConstStr255Param p, AEDesc* out) { return AECreateDesc(typeChar, p + 1, p[0], out); }

// The database: a document by name, or the application itself without a table name.
OSErr Database(ConstStr255Param table, AEDesc* out) {
  AEInitializeDesc(out);
  // A null descriptor as container stands for the application itself, so leaving out as it is
  // suffices.
  if (!table[0]) return noErr;
  AEDesc app, name;
  AEInitializeDesc(&app);
  OSErr err = Text(table, &name);
  // Passing true hands app and name over to the call, which disposes of them; they must not be
  // disposed of here again.
  return err ? err : CreateObjSpecifier(cDocument, &app, formName, &name, true, out);
}

// The rows of the database whose key cell equals the key.
OSErr Records(ConstStr255Param table, ConstStr255Param keycolumn, ConstStr255Param key, AEDesc* out) {
  AEDesc db, examined, colname, cell, keydesc, test;
  AEInitializeDesc(out);
  OSErr err = Database(table, &db);
  // The object being examined stands for each row in turn while the application runs the test, so
  // the specifier below means "this row's key cell".
  if (!err) err = AECreateDesc(typeObjectBeingExamined, nullptr, 0, &examined);
  if (!err) err = Text(keycolumn, &colname);
  if (!err) err = CreateObjSpecifier(cCell, &examined, formName, &colname, true, &cell);
  if (!err) err = Text(key, &keydesc);
  if (!err) err = CreateCompDescriptor(kAEEquals, &cell, &keydesc, true, &test);
  // The specifier takes over db and test, which is why this path returns at once and skips the
  // disposal below.
  if (!err) return CreateObjSpecifier(cRow, &db, formTest, &test, true, out);
  AEDisposeDesc(&db);
  return err;
}

// The cell named column of the given row(s).
OSErr Cell(AEDesc* rows, ConstStr255Param column, AEDesc* out) {
  AEDesc name;
  OSErr err = Text(column, &name);
  if (err) return err;
  // Passing false leaves rows with the caller, who may use it again, as the write does for its
  // existence check. The name then has to be disposed of by hand.
  err = CreateObjSpecifier(cCell, rows, formName, &name, false, out);
  AEDisposeDesc(&name);
  return err;
}

// The address is fixed when the event is made, so an event built before NextPair would still go to
// the old signature. Attempts therefore build their events afresh.
OSErr NewEvent(tbxio_state* s, AEEventID id, AppleEvent* event) {
  OSType target = Target(s);
  Desc addr;
  OSErr err = AECreateDesc(typeApplSignature, &target, 4, &addr);
  return err ? err : AECreateAppleEvent(kAECoreSuite, id, &addr, kAutoGenerateReturnID, kAnyTransactionID, event);
}

// Sends and waits; the reply's 'errn' (and 'errs') when it carries an error.
OSErr Send(const AppleEvent* event, AppleEvent* reply, StringPtr text) {
  // This result tells only whether the event was delivered and answered; a refusal by the
  // application itself arrives inside the reply and is looked up next.
  OSErr err = AESend(event, reply, kAEWaitReply | kAENeverInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                     nullptr);
  if (err) return err;
  SInt32 errn = 0;
  // A reply without an error number, or with zero, counts as success.
  if (AEGetParamPtr(reply, keyErrorNumber, typeSInt32, nullptr, &errn, 4, nullptr) != noErr || errn == 0)
    return noErr;
  Size size = 0;
  // At most 255 bytes are copied, but size reports the full length of the text, so a 300-byte
  // message must have its length byte cut to 255.
  if (AEGetParamPtr(reply, keyErrorString, typeChar, nullptr, text + 1, 255, &size) == noErr)
    text[0] = UInt8(size > 255 ? 255 : size);
  return OSErr(errn);
}

// Whether another attempt with the next signatures is due after this result.
bool Retry(OSErr err, tbxio_state* s) {
  // Only the two results that mean nobody was there lead to another attempt. A timeout or an error
  // from the application itself ends the loop, since another signature would not help.
  if ((err != procNotFound && err != connectionInvalid) || s->fmattempts >= kAttempts) return false;
  NextPair(s);
  return true;
}

// Makes one attempt after another (each counted, its error text cleared) while Retry says
// another is worth it; the last attempt's result.
template <class Attempt>
OSErr WithRetries(tbxio_state* s, StringPtr errtext, Attempt attempt) {
  // The count starts again for each call, so an earlier failure does not use up this call's
  // attempts.
  s->fmattempts = 0;
  OSErr err;
  do {
    errtext[0] = 0;
    ++s->fmattempts;
    err = attempt();
  } while (Retry(err, s));
  return err;
}

SInt16 FmGetField(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                  const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple) {
  return tbxio_getfieldwithkeyfm(value, error, errtext, names.table, names.keycolumn, key, names.column, names.field,
                                 state, tuple);
}

SInt16 FmSetField(int32_t* error, StringPtr errtext, const tstring* value, ConstStr255Param key,
                  const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple, SInt16 create,
                  SInt16 aslist) {
  return tbxio_setfieldwithkeyfm(errtext, error, value, names.table, names.keycolumn, key, names.column, names.field,
                                 state, tuple, create, aslist, names.separator);
}

// There is no close procedure: the state holds no open connection, and descriptors live only as
// long as an attempt.
const tbxio_kindprocs kFmProcs = {FmGetField, FmSetField, nullptr};

// The 'data' of a 'setd': the whole value as text, or the list of its pieces.
OSErr Data(const tstring& value, bool aslist, UTF32Char separator, AEDesc* out) {
  std::string bytes;
  if (!aslist) {
    OSErr err = tbxio_fmdataput(&bytes, value.data(), int32_t(value.length()));
    return err ? err : AECreateDesc(typeChar, bytes.data(), Size(bytes.size()), out);
  }
  OSErr err = AECreateList(nullptr, 0, false, out);
  UniChar sep[2];
  // A separator outside the basic plane takes two UTF-16 units, so w is 1 or 2 and both units must
  // match.
  const int32_t w = OzUniToUTF16(separator, sep);
  const UniChar* p = value.data();
  const int32_t n = int32_t(value.length());
  int32_t start = 0;
  // Running to i == n flushes the last piece. With a comma as separator, "a,,b" gives "a", an
  // empty piece and "b"; an empty value gives one empty piece.
  for (int32_t i = 0; !err && i <= n;) {
    bool at = i + w <= n && p[i] == sep[0] && (w == 1 || p[i + 1] == sep[1]);
    if (at || i == n) {
      err = tbxio_fmdataput(&bytes, p + start, i - start);
      // Index 0 appends to the end of the list, which keeps the pieces in order.
      if (!err) err = AEPutPtr(out, 0, typeChar, bytes.data(), Size(bytes.size()));
      i += at ? w : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Disposal turns out back into a null descriptor, so the caller's Desc can dispose of it again
  // without harm.
  if (err) AEDisposeDesc(out);
  return err;
}

}  // namespace

SInt16 tbxio_createstatefilemaker(tbxio_state** out, SInt16 runtime, ozlog_state* log) {
  *out = nullptr;
  // Both kinds share the same procedures; what differs is fmruntime, which Target reads to choose
  // the signature.
  tbxio_setkindprocs(kTbxioFileMaker, &kFmProcs);
  tbxio_setkindprocs(kTbxioFileMakerRuntime, &kFmProcs);
  tbxio_state* s = tbxio_newstate(runtime ? kTbxioFileMakerRuntime : kTbxioFileMaker, kTbxioMacRoman);
  if (!s) {
    static const UniChar kNoName[1] = {0};
    // These are Pascal strings with a length of 13. The literal is split after the length because
    // the F of "FileMaker" would otherwise be read as part of the hex escape.
    static const unsigned char kSource[] = "\x0D" "FileMaker Pro", kWhy[] = "\x0D" "out of memory";
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSourceNoMemory, "uss", kNoName, kSource, kWhy);
    return 0;
  }
  s->fmruntime = runtime ? 1 : 0;
  s->fmsignature = OzFourCC("FMP5");
  s->fmruntimesignature = OzFourCC("UFS5");
  *out = s;
  return 1;
}

// Clears out first, so Data can reuse one string for all its pieces. After memFullErr the string
// may hold only part of the text.
OSErr tbxio_fmdataput(std::string* out, const UniChar* text, int32_t length) {
  out->clear();
  try {
    out->reserve(size_t(length > 0 ? length : 0));
    for (int32_t i = 0; i < length;) {
      int32_t w = 1;
      UTF32Char c = OzUniCharAt(text + i, length - i, &w);
      i += w;
      UInt8 b = OzUnicodeUtils::UTF32CharToSysChar(c);
      // A zero byte means that the character has no system equivalent, except for U+0000 itself,
      // which is kept as a byte.
      if (b || c == 0) {
        out->push_back(char(b));
      } else {
        char hex[16];
        // The code point is written out in place of the character: U+4E2D without a system byte
        // becomes "<0x4E2D>". Sixteen bytes hold even eight hex digits.
        std::snprintf(hex, sizeof hex, "<0x%X>", unsigned(c));
        out->append(hex);
      }
    }
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

void tbxio_normalizeaeerror(int32_t* error, StringPtr text, SInt16 code, const tbxio_state* state) {
  // An error already set wins, with its text; callers zero it beforehand so that their failure
  // code gets in.
  if (*error != 0) return;
  *error = code;
  const bool runtime = state && state->fmruntime;
  const char* app = runtime ? "FileMaker Pro\xA8 runtime" : "FileMaker Pro\xA8";
  std::string msg;
  // Tested before the text, so this message replaces whatever words came with the code.
  if (code == connectionInvalid) {
    msg = std::string(app) + " not running.";
  } else if (text[0]) {
    return;  // FileMaker's own words
  } else if (code == procNotFound) {
    // Every pair was tried before this answer.
    msg = std::string(app) + " not running: no application with the signature " +
          (runtime ? "'UFS5', 'UFS7' or 'UFSR'." : "'FMP5', 'FMP7' or 'FMP3'.");
  } else if (state) {
    const OSType sig = Target(state);
    // The signature's high byte is its first character, so shifting from 24 down to 0 spells it in
    // reading order.
    const char c[5] = {char(sig >> 24), char(sig >> 16), char(sig >> 8), char(sig), 0};
    msg = std::string(app) + " ('" + c + "')" +
          (code == errAETimeout ? " did not answer in time: it may be busy or frozen."
                                : ": the event failed with error " + std::to_string(code) + ".");
  } else {
    return;
  }
  text[0] = UInt8(msg.size() > 255 ? 255 : msg.size());
  std::memcpy(text + 1, msg.data(), text[0]);
}

SInt16 tbxio_getfieldwithkeyfm(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param table,
                               ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column, int32_t,
                               tbxio_state* s, tbxdd_tuple*) {
  *error = 0;
  errtext[0] = 0;
  const OSErr failed = WithRetries(s, errtext, [&] {
    Desc event, reply, records, first, index, cell;
    const SInt32 one = 1;
    const DescType text = typeChar;
    OSErr err = NewEvent(s, kAEGetData, &event);
    if (!err) err = AEPutParamPtr(&event, keyAERequestedType, typeType, &text, 4);
    if (!err) err = Records(table, keycolumn, key, &records);
    if (!err) err = AECreateDesc(typeSInt32, &one, 4, &index);
    // Several rows may match the key; position 1 narrows them to the first, so that one value
    // comes back.
    if (!err) err = CreateObjSpecifier(cRow, &records, formAbsolutePosition, &index, false, &first);
    if (!err) err = Cell(&first, column, &cell);
    if (!err) err = AEPutParamDesc(&event, keyDirectObject, &cell);
    if (!err) err = Send(&event, &reply, errtext);
    if (!err) {
      Size size = 0;
      err = AESizeOfParam(&reply, keyDirectObject, nullptr, &size);
      std::string bytes;
      if (!err) {
        try {
          bytes.resize(size_t(size));
        } catch (const std::bad_alloc&) {
          err = memFullErr;
        }
      }
      if (!err) err = AEGetParamPtr(&reply, keyDirectObject, typeChar, nullptr, bytes.data(), size, &size);
      if (!err) {
        bytes.resize(size_t(size));
        // Line feeds and vertical tabs become carriage returns, so "a\vb" is stored as "a\rb". The
        // caller's value is replaced only from here on, so a failed read leaves it as it was.
        for (char& c : bytes)
          if (c == '\n' || c == '\v') c = '\r';
        value->clear();
        value->append(reinterpret_cast<const unsigned char*>(bytes.data()), tstring::size_type(bytes.size()));
      }
    }
    return err;
  });
  if (failed) {
    tbxio_normalizeaeerror(error, errtext, failed, s);
    return kTbxioGetFileMakerError;
  }
  return kTbxioGetDone;
}

SInt16 tbxio_setfieldwithkeyfm(StringPtr errtext, int32_t* error, const tstring* value, ConstStr255Param table,
                               ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column, int32_t,
                               tbxio_state* s, tbxdd_tuple*, SInt16 create, SInt16 aslist, UTF32Char separator) {
  *error = 0;
  errtext[0] = 0;
  const OSErr failed = WithRetries(s, errtext, [&] {
    Desc setd, data, records, cell;
    OSErr err = NewEvent(s, kAESetData, &setd);
    // The final write is prepared in full before anything is sent, so a value that cannot be
    // encoded fails before a record is created.
    if (!err) err = Data(*value, aslist != 0, separator, &data);
    if (!err) err = AEPutParamDesc(&setd, keyAEData, &data);
    if (!err) err = Records(table, keycolumn, key, &records);
    // No position narrows the rows here, unlike in the read, so the specifier covers whatever rows
    // match the key.
    if (!err) err = Cell(&records, column, &cell);
    if (!err) err = AEPutParamDesc(&setd, keyDirectObject, &cell);
    bool exists = true;
    // Without create the check is skipped and exists stays true; a missing row then shows up as an
    // error of the write itself.
    if (!err && create) {
      Desc doex, reply;
      err = NewEvent(s, kAEDoObjectsExist, &doex);
      if (!err) err = AEPutParamDesc(&doex, keyDirectObject, &records);
      if (!err) err = Send(&doex, &reply, errtext);
      Boolean found = false;
      if (!err) err = AEGetParamPtr(&reply, keyDirectObject, typeBoolean, nullptr, &found, 1, nullptr);
      exists = found != 0;
    }
    if (!err && !exists) {
      Desc crel, reply, newrow, keycell, keytext, setkey, keyreply;
      const DescType row = cRow;
      err = NewEvent(s, kAECreateElement, &crel);
      if (!err) err = AEPutParamPtr(&crel, keyAEObjectClass, typeType, &row, 4);
      // Without a table name the insertion place is left out, since Database would give only a
      // null descriptor.
      if (!err && table[0]) {
        Desc db;
        err = Database(table, &db);
        if (!err) err = AEPutParamDesc(&crel, keyAEInsertHere, &db);
      }
      if (!err) err = Send(&crel, &reply, errtext);
      // The new row has no key yet, so the test on the key cannot find it; the reference in the
      // reply is the way to reach it. The wildcard accepts it in whatever type it comes.
      if (!err) err = AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &newrow);
      if (!err) err = Cell(&newrow, keycolumn, &keycell);
      if (!err) err = NewEvent(s, kAESetData, &setkey);
      if (!err) err = AEPutParamDesc(&setkey, keyDirectObject, &keycell);
      if (!err) err = Text(key, &keytext);
      if (!err) err = AEPutParamDesc(&setkey, keyAEData, &keytext);
      if (!err) err = Send(&setkey, &keyreply, errtext);
    }
    // Sent last because its specifier looks the row up by key, which matches a new row only once
    // its key cell has been written.
    if (!err) {
      Desc reply;
      err = Send(&setd, &reply, errtext);
    }
    return err;
  });
  if (failed) {
    tbxio_normalizeaeerror(error, errtext, failed, s);
    return kTbxioSetFileMakerError;
  }
  return kTbxioSetDone;
}
