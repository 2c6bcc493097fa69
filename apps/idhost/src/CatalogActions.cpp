// The idhost actions of the catalog plug-in: link tags of frames, the catalog preferences,
// the document's data-set name and the current descriptor reference. They reach the plug-in
// only through its ids and interfaces, as any host would: without the plug-in they fail.
#include "Actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>

#include "catalog/IDDTupleData.h"
#include "catalog/IPrefsData.h"
#include "catalog/ITagData.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/PlugIn.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"

// Links on text ranges (CatalogTextActions.cpp).
bool IdHostTagText(IDataBase* db, UID item, long start, long end, const tbx_keyfield& link, std::string* error);
bool IdHostUntagText(IDataBase* db, UID item, long start, long end, std::string* error);
// The row and the column count from 1 here, as the user types them; the callee turns them into the
// grid's zero-based positions.
bool IdHostTagCell(IDataBase* db, UID item, long row, long col, const tbx_keyfield& link, std::string* error);
// Both printers take the describing function as a pointer, so text and cell links read like the
// frame links that Links prints itself. Each returns how many lines it wrote, which Links adds to
// its own count.
int32 IdHostPrintCellLinks(IDataBase* db, std::ostream& out, std::string (*describe)(const tbx_keyfield&));
int32 IdHostPrintTextLinks(IDataBase* db, std::ostream& out, std::string (*describe)(const tbx_keyfield&));

namespace {

// Decimal text (std::to_string would put a library function in the program's export table).
const char kNoPlugIn[] = ": the catalog plug-in is not loaded";

// Needs a zero-terminated string, since the length is found by walking to the first zero unit.
// ToUnits writes that terminator.
std::string Utf8(const UniChar* u) {
  int32 n = 0;
  while (u[n]) n++;
  return PMString(u, n).GetUTF8();
}
// The overload for counted system strings, whose first byte is the length, as ToSys writes them.
// The pointer type picks the overload: a set name is UniChar, a key or field is bytes.
std::string Utf8(const unsigned char* p) {
  PMString s;
  CopySysToPMString(p, s);
  return s.GetUTF8();
}
// False when the text needs more than cap-1 units: a cut name would name another set.
bool ToUnits(const std::string& utf8, UniChar* out, int32 cap) {
  PMString s(utf8.c_str());
  // The limit counts UTF-16 units, not characters, so a character beyond the basic plane uses two.
  // With a cap of 256, 255 units fit beside the closing zero, and a refused text leaves the buffer
  // untouched.
  int32 n = s.NumUTF16TextChars();
  if (n > cap - 1) return false;
  std::memcpy(out, s.GetUTF16Buffer(), size_t(n) * sizeof(UniChar));
  out[n] = 0;
  return true;
}
// The text as a system string (Mac Roman) of at most cap-1 bytes; else what keeps it from
// being one, for "the key ..." (a question mark in place of a character would name another
// record).
std::string ToSys(const std::string& utf8, unsigned char* out, int32 cap) {
  // Testing single bytes is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
  // more, so a value below 0x20 is a real control character.
  for (unsigned char ch : utf8)
    if (ch < 0x20) return "has the control character " + FormatCharCode(ch);  // a link's tagged text drops them
  std::string sys;
  int32_t lacking = 0;
  if (!OzUTF8ToMacRoman(utf8, &sys, &lacking)) return "has " + FormatCharCode(unsigned(lacking)) + ", which Mac Roman lacks";
  // Measured after the conversion, because the sizes differ: an accented e is two bytes in UTF-8
  // and one in Mac Roman. The cap must not exceed 256, or the length would not fit the single byte
  // at out[0].
  if (int32(sys.size()) > cap - 1) return "is longer than " + FormatWhole(cap - 1) + " bytes";
  out[0] = UInt8(sys.size());
  std::memcpy(out + 1, sys.data(), sys.size());
  // The empty string means success. On every other return the buffer is still unwritten and the
  // text completes the caller's message, as in "tag: the key is longer than 255 bytes".
  return "";
}

// Reduces the command's status to a bool, so that each caller can word its own error.
bool Process(ICommand* cmd) {
  return OzProcessCommand(cmd) == kSuccess;
}

// A letter's position is the number of its key type: l is 0, g is 1 and c is 4. Describe indexes
// the string and Tag searches it, so the order must follow the values of tbx_keytype.
const char kKeyTypes[] = "lgbfc";

std::string Describe(const tbx_keyfield& k) {
  std::string out = "set " + FormatQuoted(Utf8(k.setname)) + " key " + FormatQuoted(Utf8(k.key)) + " field " +
                    FormatQuoted(Utf8(k.field));
  out += " sub " + FormatWhole(k.subfield);
  out += " keytype ";
  // A key type outside 0 to 4 is printed as its number, which also keeps the index inside the five
  // letters.
  out += k.keytype >= 0 && k.keytype <= 4 ? std::string(1, kKeyTypes[k.keytype]) : FormatWhole(k.keytype);
  out += " placement " + FormatWhole(k.placement);
  std::string flags;
  // Bit 0 is p, bit 1 t, bit 2 u and bit 3 o, so flags of 5 print as "pu". Tag sets the bits from
  // the same letter order; the two strings must change together.
  for (int b = 0; b < 4; b++)
    if (k.flags & (1 << b)) flags += "ptuo"[b];
  if (!flags.empty()) out += " flags " + flags;
  // Byte 0 is the length of the price style, so an empty style is left out of the line.
  if (k.pricestyle[0]) out += " price " + FormatQuoted(Utf8(k.pricestyle));
  return out;
}

// Sets or clears the link of a whole frame; Untag passes a null tag to clear it. The link goes
// into the command's own data, and the frame changes when the command is processed.
bool SetTag(IDataBase* db, UID item, const tbx_keyfield* tag, std::string* error, const std::string& what) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
  InterfacePtr<ITagData> data(cmd, IID_ITAGDATA);
  if (!cmd || !data) return ScriptFail(error, what + kNoPlugIn);
  // Queried just to learn whether the item can hold a link. An item number the user typed has not
  // been checked against the document before this point.
  InterfacePtr<ITagData> target(db, item, IID_ITAGDATA);
  if (!target) return ScriptFail(error, what + ": item " + FormatWhole(item.Get()) + " is no frame");
  data->Set(tag);
  cmd->SetItemList(UIDList(db, item));
  return Process(cmd) ? true : ScriptFail(error, what + " failed");
}

// The preferences idhost can set and print, by their record names.
struct PrefField {
  // The word the user types before the equals sign, compared with its case, and the name printed
  // when prefs is given no words.
  const char* name;
  std::function<long(const IPrefsData*)> get;
  std::function<void(IPrefsData*, long)> set;
  // Both bounds are inclusive. Prefs checks them before it calls set, which casts the value to the
  // preference's own type without a check.
  long lo, hi;
};
// Builds a row from one name: OZ_PREF(AutoUpdate, 0, 1) is listed as "AutoUpdate" and calls
// GetAutoUpdate and SetAutoUpdate. The decltype turns the long back into whatever type the getter
// returns, so enums and small integers need no rows of their own.
#define OZ_PREF(Name, lo, hi)                                                                \
  PrefField {                                                                              \
    #Name, [](const IPrefsData* p) { return long(p->Get##Name()); },                       \
        [](IPrefsData* p, long v) { p->Set##Name(decltype(p->Get##Name())(v)); }, lo, hi \
  }
// The table is built on the first call and then shared. Its order is the order in which prefs
// prints the values.
const std::vector<PrefField>& PrefFields() {
  static const std::vector<PrefField> fields = {
      OZ_PREF(SuppressRedisplay, 0, 1),    OZ_PREF(AutoUpdate, 0, 1),        OZ_PREF(KeySelectionMethod, 0, 3),
      OZ_PREF(ShortcutsType, 0, 32767),     OZ_PREF(AutoAddChange, 0, 1),     OZ_PREF(IgnorePictures, 0, 1),
      OZ_PREF(IgnoreHiddenLayers, 0, 1),   OZ_PREF(FuzzyPicLookup, 0, 1),    OZ_PREF(CreateRecords, 0, 1),
      OZ_PREF(DataSourceKind, 0, 3),       OZ_PREF(DataDestinationKind, 0, 3), OZ_PREF(PictureSearchLevels, 0, 255),
      OZ_PREF(DisableInteractiveUpdate, 0, 1), OZ_PREF(WarningLevel, 0, 32767), OZ_PREF(DataCharacterSet, 0, 2),
      // The quote character of data snapshots (-1: none), one of the import settings.
      PrefField{"QuoteChar",
                [](const IPrefsData* p) {
                  DataImportSettings d;
                  p->GetDataImportSettings(&d);
                  return long(d.mQuoteChar);
                },
                [](IPrefsData* p, long v) {
                  // The import settings are read and written as one block, so they are fetched
                  // first and just the quote character is replaced; the other settings keep their
                  // values.
                  DataImportSettings d;
                  p->GetDataImportSettings(&d);
                  d.mQuoteChar = int32_t(v);
                  p->SetDataImportSettings(d);
                },
                -1, 255},
  };
  return fields;
}
#undef OZ_PREF

// With the action's name alone it prints the session's values. Otherwise it edits a copy held by a
// command and processes that once after the last word, so a bad word anywhere in the line leaves
// the preferences as they were.
bool Prefs(const std::vector<std::string>& w, std::ostream& out, std::string* error) {
  InterfacePtr<IPrefsData> current(static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA)));
  if (!current) return ScriptFail(error, "prefs" + std::string(kNoPlugIn));
  if (w.size() == 1) {
    out << "prefs";
    for (auto& f : PrefFields()) out << " " << f.name << "=" << f.get(current);
    out << " KeySelectionSearchString=" << FormatQuoted(current->GetKeySelectionSearchString().GetUTF8()) << "\n";
    return true;
  }
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
  InterfacePtr<IPrefsData> data(cmd, IID_IPREFSDATA);
  if (!cmd || !data) return ScriptFail(error, "prefs" + std::string(kNoPlugIn));
  // Starts the command from the current values, so preferences the line does not name keep theirs.
  data->Set(current.get());
  for (size_t i = 1; i < w.size(); i++) {
    size_t eq = w[i].find('=');
    // Without an equals sign the whole word becomes k and v stays empty; the next line then
    // refuses it. The test for npos matters because npos + 1 wraps to 0 and would take the whole
    // word as the value.
    std::string k = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    if (eq == std::string::npos) return ScriptFail(error, "prefs: give NAME=VALUE, not \"" + w[i] + "\"");
    if (k == "KeySelectionSearchString") {
      // Kept as a system string: a question mark in place of a character would search for '?'.
      unsigned char sys[256];
      // The converted bytes serve as a test alone: the preference is set from the original text
      // once the conversion is known to succeed.
      if (std::string why = ToSys(v, sys, 256); !why.empty()) return ScriptFail(error, "prefs: the search string " + why);
      data->SetKeySelectionSearchString(PMString(v.c_str()));
      continue;
    }
    auto f = std::find_if(PrefFields().begin(), PrefFields().end(), [&](const PrefField& p) { return k == p.name; });
    long n = 0;
    if (f == PrefFields().end()) return ScriptFail(error, "prefs: no preference \"" + k + "\"");
    if (!ParseCount(v, f->lo, f->hi, &n))
      return ScriptFail(error, "prefs: " + k + " takes " + FormatWhole(f->lo) + " to " + FormatWhole(f->hi));
    f->set(data, n);
  }
  return Process(cmd) ? true : ScriptFail(error, "prefs failed");
}

// A frame by its number, or "last" for the newest one that can hold a link.
bool ParseItem(IDataBase* db, const std::string& s, UID* item) {
  long n = 0;
  // A number is taken as it stands, without a look into the document; the actions that use the
  // item report one that does not fit.
  if (ParseCount(s, 1L, 0x7FFFFFFFL, &n)) {
    *item = UID(uint32(n));
    return true;
  }
  if (s != "last") return false;
  // Walked from the back, so the last listed object that carries link data is chosen. Objects
  // without that interface are passed over, and when none has it "last" names no frame.
  std::vector<UID> uids = db->GetUIDs();
  for (auto it = uids.rbegin(); it != uids.rend(); ++it)
    if (InterfacePtr<ITagData>(db, *it, IID_ITAGDATA)) {
      *item = *it;
      return true;
    }
  return false;
}

// START-END of a story thread.
bool ParseRange(const std::string& v, long* start, long* end) {
  // The parsed start is the lower bound for the end, so the two halves must be parsed in this
  // order. "5-3" is refused, while "5-5" passes as an empty range.
  size_t dash = v.find('-');
  return dash != std::string::npos && ParseCount(v.substr(0, dash), 0L, 0x7FFFFFFFL, start) &&
         ParseCount(v.substr(dash + 1), *start, 0x7FFFFFFFL, end);
}

// ROW,COL of a table.
bool ParseCell(const std::string& v, long* row, long* col) {
  // Zero is accepted here although cells count from 1; IdHostTagCell refuses it along with cells
  // beyond the table.
  size_t comma = v.find(',');
  return comma != std::string::npos && ParseCount(v.substr(0, comma), 0L, 0x7FFFFFFFL, row) &&
         ParseCount(v.substr(comma + 1), 0L, 0x7FFFFFFFL, col);
}

// Builds the whole link record from the words before anything in the document is touched, then
// hands it to one of three routes: a text range, a table cell or the frame itself.
bool Tag(const std::vector<std::string>& w, IDataBase* db, std::string* error) {
  if (w.size() < 5) return ScriptFail(error, "tag: give the item, set name, key and field");
  UID item;
  if (!ParseItem(db, w[1], &item)) return ScriptFail(error, "tag: \"" + w[1] + "\" names no frame");
  tbx_keyfield k;
  // Options that are not given stay at zero: sub-field 0, key type 0, placement 0, no flags and an
  // empty price style.
  std::memset(&k, 0, sizeof k);
  // What a document could not keep, or its tagged text could not carry, is refused here.
  if (w[2].empty()) return ScriptFail(error, "tag: give a set name");
  if (!ToUnits(w[2], k.setname, 256)) return ScriptFail(error, "tag: the set name is longer than 255 units");
  if (std::any_of(w[2].begin(), w[2].end(), [](unsigned char ch) { return ch < 0x20; }))
    return ScriptFail(error, "tag: the set name has a control character");
  // An empty key is accepted at this point, since whether it is allowed depends on the key type,
  // which the options may still change.
  std::string why = ToSys(w[3], k.key, 256);
  if (!why.empty()) return ScriptFail(error, "tag: the key " + why);
  if (w[4].empty()) return ScriptFail(error, "tag: give a field name");
  why = ToSys(w[4], k.field, 64);
  if (!why.empty()) return ScriptFail(error, "tag: the field name " + why);
  // -1 means that the option was not given; 0 cannot serve, because it is a legal start of a
  // range.
  long textStart = -1, textEnd = -1, cellRow = -1, cellCol = -1;
  for (size_t i = 5; i < w.size(); i++) {
    size_t eq = w[i].find('=');
    std::string o = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    long n = 0;
    // Null unless the value is exactly one of the key type letters, which sends "keytype=lg" or an
    // empty value on to the bad-option error.
    const char* kt = v.size() == 1 ? std::strchr(kKeyTypes, v[0]) : nullptr;
    // A malformed value makes the condition false, so the word falls through the remaining
    // branches to the bad-option error.
    if (o == "text" && ParseRange(v, &textStart, &textEnd)) {
      continue;
    } else if (o == "cell" && ParseCell(v, &cellRow, &cellCol)) {
      continue;
    } else if (o == "sub") {
      // Tagged text carries sub-fields up to 32767 only: a larger one would not read back.
      if (!ParseCount(v, 0L, 32767L, &n)) return ScriptFail(error, "tag: sub takes 0 to 32767, not \"" + v + "\"");
      k.subfield = int32(n);
    } else if (o == "keytype" && kt) {
      // The distance from the start of the string is the type's number: for "b" it is 2.
      k.keytype = tbx_keytype(kt - kKeyTypes);
    } else if (o == "placement" && ParseCount(v, 0L, 255L, &n)) {
      k.placement = int16_t(n);
    } else if (o == "price" && eq != std::string::npos) {
      std::string bad = ToSys(v, k.pricestyle, 64);
      if (!bad.empty()) return ScriptFail(error, "tag: the price style " + bad);
    } else if (o == "flags" && v.find_first_not_of("ptuo") == std::string::npos) {
      // Each letter sets the bit of its position, so "pu" gives 1 | 4 = 5. Repeated letters change
      // nothing, and an empty value sets no flag.
      for (char c : v) k.flags |= UInt8(1 << (std::strchr("ptuo", c) - "ptuo"));
    } else {
      return ScriptFail(error, "tag: bad option \"" + w[i] + "\"");
    }
  }
  // Checked after the loop, because the key type is not settled until every option has been read.
  if (k.keytype == kTbxKeyOwn && k.key[0] == 0) return ScriptFail(error, "tag: a link of its own key (keytype=l) needs a key");
  // The text range is tested first, so it wins over a cell when a line gives both.
  if (textStart >= 0) return IdHostTagText(db, item, textStart, textEnd, k, error);
  if (cellRow >= 0) return IdHostTagCell(db, item, cellRow, cellCol, k, error);
  return SetTag(db, item, &k, error, "tag");
}

bool Links(IDataBase* db, std::ostream& out, std::string* error) {
  InterfacePtr<IDocument> doc(db, db->GetRootUID(), IDocument::kDefaultIID);
  // The data-set name lives in the document's workspace. Its interface doubles as the test for the
  // plug-in, before anything is printed.
  InterfacePtr<IStringData> set(db, doc->GetDocWorkSpace().GetUID(), IID_IDDSETNAME);
  if (!set) return ScriptFail(error, "links" + std::string(kNoPlugIn));
  out << "data set " << FormatQuoted(set->GetString().GetUTF8()) << "\n";
  int32 n = 0;
  // The count runs on through frames, text runs and table cells, so "no links" appears when none
  // of the three kinds printed a line.
  for (UID uid : db->GetUIDs()) {
    InterfacePtr<ITagData> tag(db, uid, IID_ITAGDATA);
    if (!tag || !tag->IsValid()) continue;
    tbx_keyfield k;
    tag->GetTag(&k);
    InterfacePtr<IPageItemAdornmentList> adornments(db, uid, IPageItemAdornmentList::kDefaultIID);
    bool marker = adornments && adornments->HasAdornment(kLinkMarkerFrameAdornmentBoss);
    out << "link " << uid.Get() << ": " << Describe(k) << (marker ? " marked" : "") << "\n";
    n++;
  }
  n += IdHostPrintTextLinks(db, out, Describe);
  n += IdHostPrintCellLinks(db, out, Describe);
  if (n == 0) out << "no links\n";
  return true;
}

bool DataSet(const std::vector<std::string>& w, IDataBase* db, std::string* error) {
  if (w.size() != 2) return ScriptFail(error, "dataset: give one name");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
  InterfacePtr<IStringData> data(cmd, IStringData::kDefaultIID);
  if (!cmd || !data) return ScriptFail(error, "dataset" + std::string(kNoPlugIn));
  PMString name(w[1].c_str());
  // Keeps the host from treating the user's name as a key to look up in its translation tables.
  name.SetTranslatable(false);
  data->Set(name);
  // The data-set name belongs to the document as a whole, so the command's target is the root
  // object.
  cmd->SetItemList(UIDList(db, db->GetRootUID()));
  return Process(cmd) ? true : ScriptFail(error, "dataset failed");
}

bool Descriptor(const std::vector<std::string>& w, std::ostream& out, std::string* error) {
  // Read from the session's preferences, not from a document, which is why the action may run with
  // none open.
  InterfacePtr<IDDTupleData> current(static_cast<IDDTupleData*>(QuerySessionPreferences(IID_IDDTUPLEDATA)));
  if (!current) return ScriptFail(error, "descriptor" + std::string(kNoPlugIn));
  if (w.size() == 1) {
    tstring path;
    current->GrabDDSet().copy(path);
    // An empty folder name stands for no descriptor remembered; that is a normal answer, not a
    // failure.
    if (current->GrabDDSet().GetName().length == 0) {
      out << "no descriptor\n";
      return true;
    }
    out << "descriptor " << FormatQuoted(Utf8(current->GrabDDName())) << " in "
        << FormatQuoted(PMString(path.data(), int32(path.length())).GetUTF8()) << " map "
        << FormatQuoted(Utf8(current->GrabDDMapName())) << "\n";
    return true;
  }
  if (w.size() > 4) return ScriptFail(error, "descriptor: give the folder, the name and the map");
  // The folder as a path of the boot volume.
  std::string posix = w[1];
  if (posix.empty() || posix[0] != '/') return ScriptFail(error, "descriptor: give the folder as an absolute path");
  // Turns the slash path into a colon path under the boot volume: "/Users/me/Data/" becomes
  // "Macintosh HD:Users:me:Data:", and the loop below drops the last colon. "/" alone ends as
  // "Macintosh HD".
  std::string hfs = "Macintosh HD";
  for (char c : posix) hfs += c == '/' ? ':' : c;
  while (hfs.size() > 1 && hfs.back() == ':') hfs.pop_back();
  PMString hp(hfs.c_str());
  OzFile folder;
  if (folder.set(tstring(hp)) != noErr || !folder.isfolder())
    return ScriptFail(error, "descriptor: no folder \"" + w[1] + "\"");
  UniChar name[256];
  if (!ToUnits(w[2], name, 256)) return ScriptFail(error, "descriptor: the name is longer than 255 units");
  Str63 map;
  // The map is optional: a length byte of 0 makes it an empty name when the word is missing. The
  // cap of 64 used below matches the Str63 buffer, a length byte and 63 more.
  map[0] = 0;
  std::string why = w.size() == 4 ? ToSys(w[3], map, 64) : "";
  if (!why.empty()) return ScriptFail(error, "descriptor: the map name " + why);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDTupleCmdBoss));
  InterfacePtr<IDDTupleData> data(cmd, IID_IDDTUPLEDATA);
  if (!cmd || !data) return ScriptFail(error, "descriptor" + std::string(kNoPlugIn));
  data->Set(folder, name, map);
  return Process(cmd) ? true : ScriptFail(error, "descriptor: the folder cannot be remembered");
}

// Tries the range form first. A malformed text= word fails that test and then the word count
// below, so it ends in the usage message and never clears the whole frame's link.
bool Untag(IdHostCall& c) {
  UID item;
  long start = 0, end = 0;
  if (c.size() == 3 && ParseItem(c.db, c.w[1], &item) && c.w[2].compare(0, 5, "text=") == 0 &&
      ParseRange(c.w[2].substr(5), &start, &end))
    return IdHostUntagText(c.db, item, start, end, c.error);
  if (c.size() != 2 || !ParseItem(c.db, c.w[1], &item)) return c.Fail("untag: give the frame's number [text=START-END]");
  return SetTag(c.db, item, nullptr, c.error, "untag");
}

// The functions marked kNeedsDocument use the database without a null check, so that mark must
// stay on their rows. prefs and descriptor work on session preferences and can run at any time.
// The lambdas pass each function just the parts of the call it needs.
const IdHostAction kActions[] = {
    {"tag", "ITEM SET KEY FIELD [sub=N] [keytype=l|g|b|f|c] [placement=N] [price=STYLE]\n[flags=ptuo] [text=START-END | cell=ROW,COL]",
     "links frame ITEM (its number in list, or last: the newest\nframe) to a record field; with text=, the range\nSTART-END of its story instead; with cell=, that cell\nof the first table in its story",
     kNeedsDocument,
     [](IdHostCall& c) { return Tag(c.w, c.db, c.error); }},
    {"untag", "ITEM [text=START-END]", "clears the frame's link, or the links of the text runs\nthat meet the range, whole",
     kNeedsDocument, Untag},
    {"links", "", "prints the front document's links (frames, text runs,\ntable cells) and its data-set name", kNeedsDocument,
     [](IdHostCall& c) { return Links(c.db, c.out, c.error); }},
    {"dataset", "NAME", "sets the front document's data-set name", kNeedsDocument,
     [](IdHostCall& c) { return DataSet(c.w, c.db, c.error); }},
    {"prefs", "[NAME=VALUE ...]", "sets catalog preferences in one step, or prints them", kAnyTime,
     [](IdHostCall& c) { return Prefs(c.w, c.out, c.error); }},
    {"descriptor", "FOLDER NAME [MAP]", "remembers the data descriptor NAME in FOLDER (a path);\nwithout words, prints it",
     kAnyTime, [](IdHostCall& c) { return Descriptor(c.w, c.out, c.error); }},
};

}  // namespace

IdHostActionGroup CatalogActions() { return {"catalog plug-in:", kActions}; }
