// The FileMaker Pro substitute: an application that answers the Apple events the catalog
// engine sends ('getd', 'setd', 'doex', 'crel' on documents, rows and cells) over its own
// databases, and a small command line that creates and inspects them.
//
//   filemaker serve --folder DIR [--signature FMP5]... [--refuse] [--log FILE]
//       registers the signatures and answers events until it gets SIGTERM or SIGINT;
//       prints "ready" once it answers. --refuse drops every event unanswered, which the
//       sender sees as -609 (connection invalid). --log appends one line per event.
//   filemaker create DIR DATABASE FIELD...     a new database with these fields
//   filemaker add DIR DATABASE FIELD=VALUE...  a new row
//   filemaker show DIR DATABASE                the rows, one a line, cells tab-separated
// The command line's names and values are UTF-8 and are kept, and shown, as Mac Roman.
//
// A database is one SQLite file DIR/<name>.fmp: its fields, its rows in creation order and
// their cells. Text is kept as the Mac Roman bytes the events carry; a field set with a
// list keeps the items joined by CR, as FileMaker shows the repetitions of a field. Events
// that name no database ('crel' without a place, rows of the application) go to the front
// database: the first by name. Every value reaches SQL as a bound parameter.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mac/AEObjects.h"
#include "mac/AppleEvents.h"
#include "mac/UnicodeUtilities.h"

namespace {

// Resolves nested object specifiers into a connection, a set of row ids and possibly a field, then
// reads or writes cells through one SQL helper. Serve installs Handle for the core suite and polls
// until a signal sets gQuit. Handle logs each event, resolves its object, and turns a thrown
// Failure into error parameters of the reply. The command-line branches of main go through the
// same OpenDb and Run, so both sides share one schema. gFolder must be set before a database is
// opened, because PathOf builds on it.
std::string gFolder;
std::string gLogPath;
// Written by a signal handler and read by the loop in Serve, hence the volatile sig_atomic_t type.
volatile sig_atomic_t gQuit = 0;

// Handle answers an existence query with false for this code alone, so whatever simply is not
// there has to be thrown with it. Other codes reach the sender as errors.
constexpr OSErr kNoSuchObject = errAENoSuchObject;  // -1728

// Thrown while an event is resolved or carried out, and caught in Handle, which passes it to
// Answer for the reply.
struct Failure {
  OSErr err;
  std::string text;
};

// --- databases ---

struct Db {
  // Owned by this object, so a Db that is dropped after a failed open still releases the handle
  // SQLite made for it.
  sqlite3* db = nullptr;
  std::string name;
  ~Db() {
    if (db) sqlite3_close(db);
  }
};

std::string PathOf(const std::string& name) { return gFolder + "/" + name + ".fmp"; }

// A database name is a file name of its folder, nothing more.
bool GoodName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Runs one statement to its end, with args bound to its question marks in order. Result rows are
// appended to rows as byte strings, or stepped over when rows is null. Returns true only if the
// statement ran to completion; a query that finds nothing still returns true, so callers must test
// rows for being empty.
bool Run(sqlite3* db, const char* sql, const std::vector<std::string>& args, std::vector<std::vector<std::string>>* rows = nullptr) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  // SQLite numbers parameters from 1. Values are bound as blobs, which keeps their bytes as they
  // are and makes comparisons exact. A blob never equals an integer in SQL, which is why
  // statements that take a row id write cast(? as integer).
  for (size_t i = 0; i < args.size(); ++i)
    sqlite3_bind_blob(st, int(i + 1), args[i].data(), int(args[i].size()), SQLITE_TRANSIENT);
  int r;
  while ((r = sqlite3_step(st)) == SQLITE_ROW) {
    if (!rows) continue;
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      // The blob is fetched before its length, since the fetch may convert the value: an integer
      // id such as 12 comes out as the text "12". SQLite returns null for a zero-length blob and
      // for SQL null, and both become an empty string.
      const void* p = sqlite3_column_blob(st, c);
      row.emplace_back(p ? static_cast<const char*>(p) : "", size_t(sqlite3_column_bytes(st, c)));
    }
    rows->push_back(std::move(row));
  }
  // A statement left unfinalized would keep sqlite3_close from closing the connection.
  sqlite3_finalize(st);
  return r == SQLITE_DONE;
}

// Opens the named database and makes sure its three tables exist. Returns null for a bad name, for
// a missing file unless create is set, and when SQLite cannot open the file.
std::unique_ptr<Db> OpenDb(const std::string& name, bool create = false) {
  if (!GoodName(name)) return nullptr;
  const std::string path = PathOf(name);
  // sqlite3_open creates a missing file, so without this test a mistyped name in an event would
  // leave a new empty database in the folder.
  if (!create && !std::filesystem::exists(path)) return nullptr;
  auto d = std::make_unique<Db>();
  d->name = name;
  if (sqlite3_open(path.c_str(), &d->db) != SQLITE_OK) return nullptr;
  Run(d->db, "create table if not exists fields (name blob primary key)", {});
  // Ids only grow and are not reused, so ordering by id is creation order, which positions in
  // Resolve rely on.
  Run(d->db, "create table if not exists rows (id integer primary key autoincrement)", {});
  // The primary key allows one value per row and field, so "insert or replace" overwrites the
  // earlier value. A field never set in a row has no entry here, and readers treat that as empty
  // text.
  Run(d->db, "create table if not exists cells (row integer, field blob, value blob, primary key (row, field))", {});
  return d;
}

std::string FrontName() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened yields no entries, and the
  // result is an empty name.
  for (const auto& e : std::filesystem::directory_iterator(gFolder, ec))
    if (e.path().extension() == ".fmp") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names.empty() ? "" : names.front();
}

bool HasField(Db& d, const std::string& field) {
  std::vector<std::vector<std::string>> rows;
  return Run(d.db, "select name from fields where name = ?", {field}, &rows) && !rows.empty();
}

// Returns the ids of the rows whose cell holds exactly these bytes, in creation order. The join
// needs a stored cell, so a row in which the field was never set does not match, not even for an
// empty value.
std::vector<std::string> RowsWhere(Db& d, const std::string& field, const std::string& value) {
  std::vector<std::vector<std::string>> rows;
  Run(d.db, "select r.id from rows r join cells c on c.row = r.id where c.field = ? and c.value = ? order by r.id",
      {field, value}, &rows);
  std::vector<std::string> ids;
  for (auto& r : rows) ids.push_back(r[0]);
  return ids;
}

// --- object specifiers ---

std::string Text(const AEDesc& d) {
  AEDesc t;
  if (AECoerceDesc(&d, typeChar, &t) != noErr) return "";
  std::string s(size_t(AEGetDescDataSize(&t)), '\0');
  AEGetDescData(&t, s.data(), Size(s.size()));
  AEDisposeDesc(&t);
  return s;
}

// Reads a four-character code from a record. If the key is missing the result stays 0, which the
// callers' comparisons then reject.
OSType Code(const AEDesc& rec, AEKeyword key) {
  OSType v = 0;
  AEGetKeyPtr(&rec, key, typeType, nullptr, &v, 4, nullptr);
  return v;
}

// Owns one descriptor and disposes of it on every way out, including a thrown Failure. Copying is
// forbidden because two owners would dispose of the same data twice.
struct Desc {
  AEDesc d;
  Desc() { AEInitializeDesc(&d); }
  ~Desc() { AEDisposeDesc(&d); }
  Desc(const Desc&) = delete;
};

// What a specifier names: a database, some of its rows, or cells of those rows.
struct Target {
  std::shared_ptr<Db> db;
  bool rows = false;              // rows (else the database itself)
  std::vector<std::string> ids;   // row ids
  bool cells = false;
  std::string field;
};

// Opens the first database by name afresh on each call, so a file added while serving is taken
// into account. Null when the folder holds none.
std::shared_ptr<Db> Front() {
  std::string name = FrontName();
  return name.empty() ? nullptr : std::shared_ptr<Db>(OpenDb(name));
}

// Resolves the container first by recursion, then narrows the result by this specifier's own class
// and key form. For cell "Name" of row 2 of document "Staff", the calls return the application,
// then the database, then one row id, then that row with its field. A combination that no branch
// accepts ends in the final throw.
Target Resolve(const AEDesc& spec, int depth = 0) {
  // Bounds the recursion, since the nesting depth comes from the sender.
  if (depth > 16) throw Failure{kNoSuchObject, "Object not found"};
  if (spec.descriptorType == typeNull) return Target{};  // the application
  if (spec.descriptorType != typeObjectSpecifier) throw Failure{errAEWrongDataType, "Not an object"};
  const OSType want = Code(spec, keyAEDesiredClass);
  OSType form = 0;
  AEGetKeyPtr(&spec, keyAEKeyForm, typeEnumerated, nullptr, &form, 4, nullptr);
  Desc from, seld;
  AEGetKeyDesc(&spec, keyAEContainer, typeWildCard, &from.d);
  AEGetKeyDesc(&spec, keyAEKeyData, typeWildCard, &seld.d);
  Target t = Resolve(from.d, depth + 1);
  if (want == cDocument && form == formName && !t.db && !t.rows) {
    t.db = OpenDb(Text(seld.d));
    if (!t.db) throw Failure{kNoSuchObject, "Database \"" + Text(seld.d) + "\" is not open"};
    return t;
  }
  // Rows may be taken from the application, from a database or from rows already selected, but not
  // from cells.
  if (want == cRow && !t.cells) {
    if (!t.db && !t.rows) {
      t.db = Front();
      if (!t.db) throw Failure{kNoSuchObject, "No database is open"};
    }
    // A test has the form: cell F of the examined row equals V. The first operand must be that
    // cell specifier and the second the value.
    if (form == formTest && !t.rows) {
      Desc obj1, obj2, field;
      OSType op = 0;
      AEGetKeyPtr(&seld.d, keyAECompOperator, typeEnumerated, nullptr, &op, 4, nullptr);
      // Each AEGetKeyDesc call yields a nonzero error when the operand is missing, which makes the
      // condition true. The class of obj1 is read last, after it is known to be there.
      if (op != kAEEquals || AEGetKeyDesc(&seld.d, keyAEObject1, typeWildCard, &obj1.d) ||
          AEGetKeyDesc(&seld.d, keyAEObject2, typeWildCard, &obj2.d) || Code(obj1.d, keyAEDesiredClass) != cCell)
        throw Failure{errAEEventNotHandled, "Only tests of a cell for equality are understood"};
      Desc examined;
      AEGetKeyDesc(&obj1.d, keyAEContainer, typeWildCard, &examined.d);
      AEGetKeyDesc(&obj1.d, keyAEKeyData, typeWildCard, &field.d);
      if (examined.d.descriptorType != typeObjectBeingExamined)
        throw Failure{errAEEventNotHandled, "Only cells of the examined row are understood"};
      if (!HasField(*t.db, Text(field.d))) throw Failure{kNoSuchObject, "Field \"" + Text(field.d) + "\" is missing"};
      // No match is not an error here: ids stays empty, an existence query then answers false, and
      // reading or writing a cell reports a missing record.
      t.rows = true;
      t.ids = RowsWhere(*t.db, Text(field.d), Text(obj2.d));
      return t;
    }
    if (form == formAbsolutePosition) {
      // For a database the position counts through all its rows. For rows already selected by a
      // test it counts within that selection.
      if (!t.rows) {
        std::vector<std::vector<std::string>> rows;
        Run(t.db->db, "select id from rows order by id", {}, &rows);
        for (auto& r : rows) t.ids.push_back(r[0]);
        t.rows = true;
      }
      SInt32 n = 0;
      if (AEGetKeyPtr(&spec, keyAEKeyData, typeSInt32, nullptr, &n, 4, nullptr) != noErr)
        throw Failure{errAECoercionFail, "Bad index"};
      SInt32 count = SInt32(t.ids.size());
      // Negative positions count from the end. With ids 3, 8 and 9, position -1 becomes 3 + 1 - 1
      // = 3 and picks id 9, while -3 becomes 1 and picks id 3. Zero and positions beyond either
      // end are refused below.
      if (n < 0) n = count + 1 + n;
      if (n < 1 || n > count) throw Failure{kNoSuchObject, "Record not found"};
      t.ids = {t.ids[size_t(n - 1)]};
      return t;
    }
    // This is the form Handle returns for a new row, so the sender can address that row again
    // whatever its position.
    if (form == formUniqueID && !t.rows) {
      SInt32 id = 0;
      AEGetKeyPtr(&spec, keyAEKeyData, typeSInt32, nullptr, &id, 4, nullptr);
      std::vector<std::vector<std::string>> rows;
      Run(t.db->db, "select id from rows where id = cast(? as integer)", {std::to_string(id)}, &rows);
      if (rows.empty()) throw Failure{kNoSuchObject, "Record not found"};
      t.rows = true;
      t.ids = {rows[0][0]};
      return t;
    }
  }
  if (want == cCell && form == formName && t.rows && !t.cells) {
    t.cells = true;
    t.field = Text(seld.d);
    // An unknown field is an error, whereas a known field without a value in the row later reads
    // as empty text.
    if (!HasField(*t.db, t.field)) throw Failure{kNoSuchObject, "Field \"" + t.field + "\" is missing"};
    return t;
  }
  throw Failure{kNoSuchObject, "Object not found"};
}

// A readable line for the event log: the event and its parameters.
std::string Render(const AEDesc& d, int depth = 0) {
  if (depth > 16) return "...";
  if (d.descriptorType == typeNull) return "application";
  if (d.descriptorType == typeObjectBeingExamined) return "it";
  if (d.descriptorType == typeObjectSpecifier) {
    Desc from, seld;
    AEGetKeyDesc(&d, keyAEContainer, typeWildCard, &from.d);
    AEGetKeyDesc(&d, keyAEKeyData, typeWildCard, &seld.d);
    OSType want = Code(d, keyAEDesiredClass), form = 0;
    AEGetKeyPtr(&d, keyAEKeyForm, typeEnumerated, nullptr, &form, 4, nullptr);
    std::string cls = want == cDocument ? "document" : want == cRow ? "row" : want == cCell ? "cell" : "object";
    std::string key = form == formTest ? "where " + Render(seld.d, depth + 1) : Render(seld.d, depth + 1);
    return cls + " " + key + " of " + Render(from.d, depth + 1);
  }
  if (d.descriptorType == typeCompDescriptor) {
    Desc a, b;
    AEGetKeyDesc(&d, keyAEObject1, typeWildCard, &a.d);
    AEGetKeyDesc(&d, keyAEObject2, typeWildCard, &b.d);
    return Render(a.d, depth + 1) + " = " + Render(b.d, depth + 1);
  }
  if (d.descriptorType == typeAEList) {
    SInt32 n = 0;
    AECountItems(&d, &n);
    std::string out = "{";
    // Apple event lists are indexed from 1.
    for (SInt32 i = 1; i <= n; ++i) {
      Desc item;
      AEGetNthDesc(&d, i, typeWildCard, nullptr, &item.d);
      out += (i > 1 ? ", " : "") + Render(item.d, depth + 1);
    }
    return out + "}";
  }
  if (d.descriptorType == typeSInt32) {
    SInt32 v = 0;
    AEGetDescData(&d, &v, 4);
    return std::to_string(v);
  }
  if (d.descriptorType == typeType || d.descriptorType == typeEnumerated) return "'" + Text(d) + "'";
  return "\"" + Text(d) + "\"";
}

// Appends the event code and whichever of the four parameters are present. Handle calls it before
// doing any work, so events that end in an error are logged too.
void LogEvent(const AppleEvent* event, AEEventID id) {
  if (gLogPath.empty()) return;
  std::string line(reinterpret_cast<const char*>(&id), 4);
  // The code is an integer whose lowest byte comes first in memory, so its four characters have to
  // be reversed to read in order.
  std::reverse(line.begin(), line.end());
  for (AEKeyword key : {keyDirectObject, keyAEData, keyAEObjectClass, keyAEInsertHere}) {
    Desc d;
    if (AEGetParamDesc(event, key, typeWildCard, &d.d) != noErr) continue;
    std::string k(reinterpret_cast<const char*>(&key), 4);
    std::reverse(k.begin(), k.end());
    line += " " + k + "=" + Render(d.d);
  }
  std::ofstream(gLogPath, std::ios::app) << line << "\n";
}

// Puts the failure into the reply as an error number and a message cut to 255 bytes. It returns
// noErr because the reply itself carries the error.
OSErr Answer(AppleEvent* reply, const Failure& f) {
  SInt32 n = f.err;
  AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &n, 4);
  std::string text = f.text.substr(0, 255);
  AEPutParamPtr(reply, keyErrorString, typeChar, text.data(), Size(text.size()));
  return noErr;
}

// Handles every event of the core suite and tells them apart by event id. Creating comes first
// because it needs no direct object; the existence query comes before the general Resolve because
// a missing object is a valid answer to it.
OSErr Handle(const AppleEvent* event, AppleEvent* reply, SRefCon) {
  AEEventID id = 0;
  AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr);
  LogEvent(event, id);
  try {
    Desc direct;
    if (id == kAECreateElement) {
      OSType cls = 0;
      AEGetParamPtr(event, keyAEObjectClass, typeType, nullptr, &cls, 4, nullptr);
      if (cls != cRow) throw Failure{errAEWrongDataType, "Only rows can be created"};
      Desc place;
      std::shared_ptr<Db> db;
      // Only the database of the insertion place is used. A place that resolves to the application
      // leaves db null, and the front database is taken instead.
      if (AEGetParamDesc(event, keyAEInsertHere, typeWildCard, &place.d) == noErr) db = Resolve(place.d).db;
      if (!db) db = Front();
      if (!db) throw Failure{kNoSuchObject, "No database is open"};
      std::vector<std::vector<std::string>> rows;
      // last_insert_rowid belongs to the connection, so both statements must run on the same Db.
      if (!Run(db->db, "insert into rows default values", {}) ||
          !Run(db->db, "select last_insert_rowid()", {}, &rows) || rows.empty())
        throw Failure{-108, "The record could not be made"};
      // The new row, by its id, in its database.
      AEDesc app, name, doc, idDesc, row;
      // Builds row id N of document D of the application. Passing true makes CreateObjSpecifier
      // dispose of its inputs, so app, name, doc and idDesc are consumed on the way. Only row is
      // left to dispose of, after the reply has taken its copy.
      AEInitializeDesc(&app);
      AECreateDesc(typeChar, db->name.data(), Size(db->name.size()), &name);
      CreateObjSpecifier(cDocument, &app, formName, &name, true, &doc);
      SInt32 rid = std::stoi(rows[0][0]);
      AECreateDesc(typeSInt32, &rid, 4, &idDesc);
      CreateObjSpecifier(cRow, &doc, formUniqueID, &idDesc, true, &row);
      AEPutParamDesc(reply, keyDirectObject, &row);
      AEDisposeDesc(&row);
      return noErr;
    }
    if (AEGetParamDesc(event, keyDirectObject, typeWildCard, &direct.d) != noErr)
      throw Failure{errAEDescNotFound, "No direct object"};
    if (id == kAEDoObjectsExist) {
      Boolean exists = false;
      try {
        Target t = Resolve(direct.d);
        // A selection of rows exists if it is not empty, and a cell exists if its row does, even
        // without a stored value. The bare application has no database and answers false.
        exists = t.rows ? !t.ids.empty() : t.db != nullptr;
      } catch (const Failure& f) {
        if (f.err != kNoSuchObject) throw;
      }
      AEPutParamPtr(reply, keyDirectObject, typeBoolean, &exists, 1);
      return noErr;
    }
    Target t = Resolve(direct.d);
    if (!t.cells) throw Failure{errAEWrongDataType, "Not a cell"};
    if (id == kAEGetData) {
      if (t.ids.empty()) throw Failure{kNoSuchObject, "Record not found"};
      std::vector<std::vector<std::string>> rows;
      // Reads the first selected row only, while setting data writes to each selected row.
      Run(t.db->db, "select value from cells where row = cast(? as integer) and field = ?", {t.ids[0], t.field}, &rows);
      std::string value = rows.empty() ? "" : rows[0][0];
      AEPutParamPtr(reply, keyDirectObject, typeChar, value.data(), Size(value.size()));
      return noErr;
    }
    if (id == kAESetData) {
      Desc data;
      if (AEGetParamDesc(event, keyAEData, typeWildCard, &data.d) != noErr) throw Failure{errAEDescNotFound, "No data"};
      std::string value;
      if (data.d.descriptorType == typeAEList) {
        SInt32 n = 0;
        AECountItems(&data.d, &n);
        for (SInt32 i = 1; i <= n; ++i) {
          Desc item;
          AEGetNthDesc(&data.d, i, typeChar, nullptr, &item.d);
          // The separator goes between items only: "a" and "b" are stored as a, CR, b. An empty
          // list stores empty text.
          value += (i > 1 ? "\r" : "") + Text(item.d);
        }
      } else {
        value = Text(data.d);
      }
      if (t.ids.empty()) throw Failure{kNoSuchObject, "Record not found"};
      for (const std::string& rid : t.ids)
        if (!Run(t.db->db, "insert or replace into cells (row, field, value) values (cast(? as integer), ?, ?)",
                 {rid, t.field, value}))
          throw Failure{-34, "The database could not be written"};
      return noErr;
    }
    throw Failure{errAEEventNotHandled, "Event not handled"};
  } catch (const Failure& f) {
    return Answer(reply, f);
  }
}

// Does nothing but set the flag, as little else is allowed in a signal handler. Serve sees it when
// the current OzAEProcessEvents call returns.
void Quit(int) { gQuit = 1; }

// --- the command line ---

// Every argument from `first` on in Mac Roman, or a message naming the one that is not.
bool MacRomanArgs(int argc, char** argv, int first, std::vector<std::string>* out) {
  for (int i = first; i < argc; ++i) {
    std::string text;
    // Tells the two failures apart: negative means the argument is not valid UTF-8, otherwise it
    // is the character that Mac Roman lacks.
    int32_t lacking = 0;
    if (!OzUTF8ToMacRoman(argv[i], &text, &lacking)) {
      if (lacking < 0)
        std::fprintf(stderr, "filemaker: \"%s\" is not UTF-8\n", argv[i]);
      else
        std::fprintf(stderr, "filemaker: \"%s\" holds U+%04X, which Mac Roman lacks\n", argv[i], unsigned(lacking));
      return false;
    }
    out->push_back(std::move(text));
  }
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: filemaker serve --folder DIR [--signature FMP5]... [--refuse] [--log FILE]\n"
               "       filemaker create DIR DATABASE FIELD...\n"
               "       filemaker add DIR DATABASE FIELD=VALUE...\n"
               "       filemaker show DIR DATABASE\n");
  return 2;
}

// An option that lacks its value fails the test on i + 1 and ends in the usage message, just like
// an unknown option.
int Serve(int argc, char** argv) {
  std::vector<std::string> sigs;
  bool refuse = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) gFolder = argv[++i];
    else if (a == "--signature" && i + 1 < argc) sigs.push_back(argv[++i]);
    else if (a == "--log" && i + 1 < argc) gLogPath = argv[++i];
    else if (a == "--refuse") refuse = true;
    else return Usage();
  }
  if (sigs.empty()) sigs.push_back("FMP5");
  if (gFolder.empty()) return Usage();
  signal(SIGTERM, Quit);
  signal(SIGINT, Quit);
  // Installed before any signature is registered, so the handler is in place when the first event
  // can arrive.
  AEInstallEventHandler(kAECoreSuite, typeWildCard, Handle, nullptr, false);
  OzAESetDropConnections(refuse);
  // Remembers what has succeeded so far, so that a later failure can undo it and no signature
  // stays registered by a process that is exiting.
  std::vector<OSType> registered;
  for (const std::string& sig : sigs) {
    // A signature must be exactly four bytes long, since it is packed into one OSType.
    OSErr err = sig.size() == 4 ? noErr : paramErr;
    OSType signature = 0;
    if (!err) {
      const char code[5] = {sig[0], sig[1], sig[2], sig[3], 0};
      signature = OzFourCC(code);
      err = OzAERegisterApplication(signature);
    }
    if (err) {
      std::fprintf(stderr, "filemaker: the signature %s could not be registered (error %d)\n", sig.c_str(), err);
      for (OSType s : registered) OzAEUnregisterApplication(s);
      return 1;
    }
    registered.push_back(signature);
  }
  std::printf("ready\n");
  // Output to a pipe is buffered, so without the flush a program waiting for "ready" would not see
  // it while the loop runs.
  std::fflush(stdout);
  while (!gQuit) OzAEProcessEvents(200);
  for (OSType s : registered) OzAEUnregisterApplication(s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "serve") return Serve(argc, argv);
  if (argc < 4) return Usage();
  gFolder = argv[2];
  std::vector<std::string> args;  // the database's name, then the fields or cells
  // Conversion starts at argv[3], so args[i] corresponds to argv[i + 3]. Messages print the argv
  // form because that is still UTF-8.
  if (!MacRomanArgs(argc, argv, 3, &args)) return 1;
  const std::string& name = args[0];
  if (cmd == "create") {
    // OpenDb with create set would also open an existing file and add fields to it, so that case
    // is refused first.
    if (std::filesystem::exists(PathOf(name))) {
      std::fprintf(stderr, "filemaker: %s exists\n", argv[3]);
      return 1;
    }
    auto d = OpenDb(name, true);
    if (!d) return Usage();
    // A field given twice is kept once, at its first place. Insertion order is also the column
    // order of "show", which sorts by rowid.
    for (size_t i = 1; i < args.size(); ++i) Run(d->db, "insert or ignore into fields values (?)", {args[i]});
    return 0;
  }
  auto d = OpenDb(name);
  if (!d) {
    std::fprintf(stderr, "filemaker: no database %s in %s\n", argv[3], gFolder.c_str());
    return 1;
  }
  if (cmd == "add") {
    // Every cell is checked before the row is made, and the row goes in whole or not at all.
    for (size_t i = 1; i < args.size(); ++i) {
      // Splits at the first equals sign, so "Note=a=b" sets the field Note to "a=b". An argument
      // without the sign is refused.
      const size_t eq = args[i].find('=');
      if (eq == std::string::npos || !HasField(*d, args[i].substr(0, eq))) {
        std::fprintf(stderr, "filemaker: no field in \"%s\"\n", argv[i + 3]);
        return 1;
      }
    }
    std::vector<std::vector<std::string>> rows;
    // The row and its cells form one transaction. The && chain stops at the first failure, and the
    // loop below reads rows[0] only while ok holds.
    bool ok = Run(d->db, "begin", {}) && Run(d->db, "insert into rows default values", {}) &&
              Run(d->db, "select last_insert_rowid()", {}, &rows) && !rows.empty();
    for (size_t i = 1; ok && i < args.size(); ++i) {
      const size_t eq = args[i].find('=');
      ok = Run(d->db, "insert or replace into cells values (cast(? as integer), ?, ?)",
               {rows[0][0], args[i].substr(0, eq), args[i].substr(eq + 1)});
    }
    if (!ok || !Run(d->db, "commit", {})) {
      // The message is printed before the rollback, because the next statement on the connection
      // would replace SQLite's error text.
      std::fprintf(stderr, "filemaker: the row could not be added to %s: %s\n", argv[3], sqlite3_errmsg(d->db));
      Run(d->db, "rollback", {});
      return 1;
    }
    return 0;
  }
  if (cmd == "show") {
    std::vector<std::vector<std::string>> fields, rows;
    Run(d->db, "select name from fields order by rowid", {}, &fields);
    Run(d->db, "select id from rows order by id", {}, &rows);
    for (size_t f = 0; f < fields.size(); ++f) std::printf("%s%s", f ? "\t" : "", OzMacRomanToUTF8(fields[f][0]).c_str());
    std::printf("\n");
    for (auto& r : rows) {
      for (size_t f = 0; f < fields.size(); ++f) {
        std::vector<std::vector<std::string>> v;
        Run(d->db, "select value from cells where row = cast(? as integer) and field = ?", {r[0], fields[f][0]}, &v);
        // A field without a value in this row prints as empty, so the columns stay aligned with
        // the header line.
        std::string s = v.empty() ? "" : v[0][0];
        // A CR between repetitions would break up the output line, so it is shown as a vertical
        // bar. The stored value is not changed.
        std::replace(s.begin(), s.end(), '\r', '|');
        std::printf("%s%s", f ? "\t" : "", OzMacRomanToUTF8(s).c_str());
      }
      std::printf("\n");
    }
    return 0;
  }
  return Usage();
}
