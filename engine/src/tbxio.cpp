// Reading and writing fields by key, whatever the data source.
#include <cstring>
#include <new>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine_internal.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

// Entries stay null until a kind is registered. The table keeps the pointer itself, so the procs
// must outlive their use here.
const tbxio_kindprocs* gKindProcs[kTbxioKindCount] = {};

// Null covers a missing state, a kind out of range and a kind with no procs yet. Callers must also
// test the single proc they want.
const tbxio_kindprocs* ProcsOf(const tbxio_state* state) {
  if (!state || state->kind < 0 || state->kind >= kTbxioKindCount) return nullptr;
  return gKindProcs[state->kind];
}

// The names a field is found by, kept alive for one request.
struct FieldNames {
  // The pointers in names refer to these buffers, so the object must outlive the request that uses
  // them and must not be copied: a copy would still point into the first one.
  Str63 column;
  Str63 keycolumn;
  Str63 table;
  tbxio_fieldnames names;

  FieldNames(const tbxdd_tuple* t, SInt16 fi, const tbxio_state* state) {
    const tbxdd_field* f = tbxdd_fieldat(t, fi);
    // Without a key field in the descriptor, field 0 serves as the key.
    const tbxdd_field* k = tbxdd_fieldat(t, t->keyfield >= 0 ? t->keyfield : 0);
    pstrcpyn(column, f->columnname[0] ? f->columnname : f->name, 64);
    if (f->keycolumnname[0])
      pstrcpyn(keycolumn, f->keycolumnname, 64);
    else
      pstrcpyn(keycolumn, k->columnname[0] ? k->columnname : k->name, 64);
    pstrcpyn(table, f->tablename, 64);
    names.table = table;
    names.keycolumn = keycolumn;
    names.column = column;
    names.field = fi;
    // The field's own separator comes before the default of the data source.
    names.separator = f->separator ? f->separator : tbxio_defaultseparator(state);
    // A snapshot reads its repeat separator as U+200B and writes U+200B back as it: that is
    // the separator its values hold.
    if (state && state->kind == kTbxioSnapshot && state->dstream &&
        names.separator == static_cast<UTF32Char>(state->dstream->GetOptions().mRepeatSeparator))
      names.separator = kTbxioFileMakerSeparator;
  }

  // After a lookup: the key is found in f's key column, or else in the lookup field's column.
  void UseLookupKeyColumn(const tbxdd_tuple* t, SInt16 fi, SInt16 li) {
    // Writing into the buffer is enough, since names.keycolumn already points at it. Call this
    // once the key itself has been replaced by the lookup value, or key and column would not
    // belong together.
    const tbxdd_field* f = tbxdd_fieldat(t, fi);
    const tbxdd_field* l = tbxdd_fieldat(t, li);
    if (f->keycolumnname[0])
      pstrcpyn(keycolumn, f->keycolumnname, 64);
    else
      pstrcpyn(keycolumn, l->columnname[0] ? l->columnname : l->name, 64);
  }
};

// Where the pieces of a value start and end: k separators make k + 1 pieces.
struct Piece {
  // Offsets count UTF-16 units and end is exclusive, so an empty piece has start equal to end.
  uint32_t start;
  uint32_t end;
};

// Piece n (from 1) of value; false when there are fewer pieces.
bool FindPiece(const tstring& value, int32_t n, UTF32Char sep, Piece* out, int32_t* count) {
  // A separator outside the basic plane takes two units, which is why the match and the step both
  // go by w.
  UniChar units[2];
  const int32_t w = OzUniToUTF16(sep, units);
  int32_t piece = 1;
  uint32_t start = 0;
  bool found = false;
  const uint32_t len = value.length();
  // The scan goes on after piece n is found, because count must cover the whole value. For a;b;
  // there are three pieces, the last one empty, and an empty value has one empty piece.
  for (uint32_t i = 0; i + w <= len;) {
    if (value[i] == units[0] && (w == 1 || value[i + 1] == units[1])) {
      if (piece == n) {
        *out = {start, i};
        found = true;
      }
      ++piece;
      i += w;
      start = i;
    } else {
      ++i;
    }
  }
  // The last piece has no separator behind it, so it is settled here. When n is out of range, out
  // is left untouched.
  if (piece == n) {
    *out = {start, len};
    found = true;
  }
  if (count) *count = piece;
  return found;
}

// The append reports no failure itself; a length that did not grow shows that memory ran out.
bool AppendSeparator(tstring* s, UTF32Char sep) {
  uint32_t before = s->length();
  s->append(static_cast<UTF32TextChar>(sep));
  return s->length() > before;
}

// The record key a lookup value gives, as system bytes; false when a character has no byte
// there: no record has that key, and the '?' put in its place could name another.
bool ToKey(StringPtr key, const tstring& value) {
  // Goes by whole characters, with w giving the units each one takes. Callers check that the value
  // has at most 255 units before coming here, since key is a Str255.
  for (tstring::size_type i = 0; i < value.length();) {
    int32_t w = 1;
    const UTF32Char c = OzUniCharAt(value.data() + i, int64_t(value.length() - i), &w);
    // A zero character really does map to byte 0, so it is not taken for a failed conversion.
    if (c != 0 && OzUnicodeUtils::UTF32CharToSysChar(c) == 0) return false;
    i += tstring::size_type(w);
  }
  value.copy_sysstr(key, value.length(), 0);
  return true;
}

// A lookup chain longer than the descriptor has fields goes round in a circle.
SInt16 GetField(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key, ConstStr255Param field,
                int32_t sub, tbxio_state* state, tbxdd_tuple* tuple, int32_t depth);

// A kind without a read proc gives 0, which callers take as success, and value keeps what it held.
SInt16 ReadByKind(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                  const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple) {
  const tbxio_kindprocs* procs = ProcsOf(state);
  if (!procs || !procs->getfield) return 0;
  return procs->getfield(value, error, errtext, key, names, state, tuple);
}

// Checks the field, follows its lookup to find the real key, reads the whole value and then cuts
// out the sub-field. Each lookup step calls this again one level deeper, and the first error in
// the chain is what the caller gets.
SInt16 GetField(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key, ConstStr255Param field,
                int32_t sub, tbxio_state* state, tbxdd_tuple* tuple, int32_t depth) {
  *error = 0;
  errtext[0] = 0;
  SInt16 fi = tbxdd_getfieldidxbyname(tuple, field);
  if (fi < 0) return kTbxioGetNoField;
  const tbxdd_field* f = tbxdd_fieldat(tuple, fi);
  if (f->column < 0) return kTbxioGetNoColumn;
  if (f->flags1 & kTbxddGlobal) return kTbxioGetGlobal;
  bool hasSep = (f->flags1 & kTbxddSeparator) != 0;
  // A field with a separator must be read by sub-field number, and one without must not. A
  // negative sub passes both tests and gets the whole value.
  if (sub == 0 && hasSep) return kTbxioGetHasSeparator;
  if (sub >= 1 && !hasSep) return kTbxioGetNoSeparator;

  FieldNames names(tuple, fi, state);
  Str255 thekey;
  STRCPY(thekey, key);
  // A snapshot is read with the original key, and its lookup fields are not followed.
  if (f->lookupfield[0] && state && state->kind != kTbxioSnapshot) {
    if (depth > tuple->fieldcount) return kTbxioGetNoField;
    tstring lookup;
    Str63 lname;
    pstrcpyn(lname, f->lookupfield, 64);
    // The lookup field is read whole under the original key. As sub is 0, a lookup field that has
    // a separator ends in an error.
    SInt16 rc = GetField(&lookup, error, errtext, key, lname, 0, state, tuple, depth + 1);
    if (rc != 0) return rc;
    // A key is a Pascal string, so 255 units is the most that can fit.
    if (lookup.length() >= 256) return kTbxioGetLookupTooLong;
    if (!ToKey(thekey, lookup)) return kTbxioGetNoRecord;
    names.UseLookupKeyColumn(tuple, fi, tbxdd_getfieldidxbyname(tuple, lname));
  }
  SInt16 rc = ReadByKind(value, error, errtext, thekey, names.names, state, tuple);
  if (rc != 0) return rc;
  // A sub-field number beyond the last piece gives an empty value, and the read still counts as
  // done.
  if (sub >= 1) tbxio_getsubfield(value, sub, names.names.separator);
  return kTbxioGetDone;
}

// What a failed read of the lookup field or of the current value means for a write.
SInt16 MapReadForWrite(SInt16 rc) {
  // Reads and writes have separate result codes, so a read made on behalf of a write must be
  // translated before it is returned. Anything not listed becomes kTbxioSetNoField.
  switch (rc) {
    case kTbxioGetNoField: return kTbxioSetNoField;
    case kTbxioGetNoSeparator: return kTbxioSetNoSeparator;
    case kTbxioGetHasSeparator: return kTbxioSetNeedsSubField;
    case kTbxioGetNoColumn:
    case kTbxioGetGlobal: return kTbxioSetNoColumn;
    case kTbxioGetNoRecord: return kTbxioSetNoRecord;
    case kTbxioGetLookupTooLong: return kTbxioSetLookupTooLong;
    case kTbxioGetIndexError: return kTbxioSetIndexError;
    case kTbxioGetReadError: return kTbxioSetReadError;
    case kTbxioGetFileMakerError: return kTbxioSetFileMakerError;
    case kTbxioGetODBCError: return kTbxioSetODBCError;
    default: return kTbxioSetNoField;
  }
}

}  // namespace

// A second call for the same kind replaces its procs, and null removes them. A kind out of range
// is ignored.
void tbxio_setkindprocs(tbxio_datakind kind, const tbxio_kindprocs* procs) {
  if (kind >= 0 && kind < kTbxioKindCount) gKindProcs[kind] = procs;
}

// Returns null when either allocation fails, with nothing left behind. The caller owns the state
// and gives it back through tbxio_deletestate.
tbxio_state* tbxio_newstate(tbxio_datakind kind, tbxio_charset charset) {
  auto state = static_cast<tbxio_state*>(tbx_newrecord(sizeof(tbxio_state)));
  if (!state) return nullptr;
  state->kind = kind;
  state->charset = charset;
  state->recordaddress = -1;
  state->snapcheck = -1;
  state->record = new (std::nothrow) OzDataRecord;
  if (!state->record) {
    tbx_disposerecord(state);
    return nullptr;
  }
  state->record->init(0);
  return state;
}

void tbxio_deletestate(tbxio_state** state, tbxdd_tuple* tuple, ozlog_state* log) {
  if (!state || !*state) return;
  tbxio_state* s = *state;
  const tbxio_kindprocs* procs = ProcsOf(s);
  // The kind's close proc runs first, while the streams and files it may need still exist.
  if (procs && procs->close) procs->close(s, tuple, log);
  delete s->dstream;  // frees its text stream, which reads from the agent
  delete s->agent;
  delete s->record;
  delete s->snapfile;
  delete s->indexfile;
  tbx_disposerecord(s);
  *state = nullptr;
}

// An open delimited stream decides first, whatever the kind, and 0 means that there is no default.
UTF32Char tbxio_defaultseparator(const tbxio_state* state) {
  if (state && state->dstream) return static_cast<UTF32Char>(state->dstream->GetOptions().mRepeatSeparator);
  if (state && state->kind == kTbxioODBC) return ',';
  if (state && (state->kind == kTbxioFileMaker || state->kind == kTbxioFileMakerRuntime))
    return kTbxioFileMakerSeparator;
  return 0;
}

SInt16 tbxio_getfieldwithkey(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                             ConstStr255Param field, int32_t sub, tbxio_state* state, tbxdd_tuple* tuple) {
  return GetField(value, error, errtext, key, field, sub, state, tuple, 0);
}

// Lookups are read through source, while the current value is read from destination and the result
// written there. When a sub-field is involved the whole value is read, changed and written back,
// because the procs work on whole fields.
SInt16 tbxio_setfieldwithkey(SInt16*, int32_t* error, StringPtr errtext, const tstring* value,
                             ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                             SInt16 create) {
  *error = 0;
  errtext[0] = 0;
  SInt16 fi = tbxdd_getfieldidxbyname(tuple, field);
  if (fi < 0) return kTbxioSetNoField;
  const tbxdd_field* f = tbxdd_fieldat(tuple, fi);
  if (f->column < 0) return kTbxioSetNoColumn;
  // The key field is refused along with read-only ones, since changing it would change which
  // record the key finds.
  if ((f->flags0 & kTbxddReadOnly) || fi == tuple->keyfield) return kTbxioSetReadOnly;
  bool hasSep = (f->flags1 & kTbxddSeparator) != 0;
  bool multi = (f->flags1 & kTbxddMultiValue) != 0;
  if (sub > 0 && !hasSep) return kTbxioSetNoSeparator;
  // Sub-field 0 is accepted for a multi-value field, where it means adding the value if it is not
  // there yet.
  if (sub == 0 && hasSep && !multi) return kTbxioSetNeedsSubField;
  // Either the caller or the field's own flag may allow a missing record to be created.
  bool mayCreate = create || (f->flags1 & kTbxddCreate);

  // Built for the destination, as the default separator depends on where the value is written.
  FieldNames names(tuple, fi, destination);
  Str255 thekey;
  STRCPY(thekey, key);
  if (f->lookupfield[0] && destination && destination->kind != kTbxioSnapshot) {
    if (!source) return kTbxioSetNeedsSource;
    tstring lookup;
    Str63 lname;
    pstrcpyn(lname, f->lookupfield, 64);
    // Depth starts at 1 because this field is already the first link of the chain.
    SInt16 rc = GetField(&lookup, error, errtext, key, lname, 0, source, tuple, 1);
    if (rc == kTbxioGetDone) {
      if (lookup.length() > 255) return kTbxioSetLookupTooLong;
      if (!ToKey(thekey, lookup)) return kTbxioSetNoRecord;
      names.UseLookupKeyColumn(tuple, fi, tbxdd_getfieldidxbyname(tuple, lname));
    } else if (!(rc == kTbxioGetNoRecord && mayCreate)) {
      return MapReadForWrite(rc);
    }
  }

  tstring built;
  const tstring* towrite = value;
  if (sub > 0 || multi) {
    tstring current;
    SInt16 rc = ReadByKind(&current, error, errtext, thekey, names.names, destination, tuple);
    // A record still to be created has an empty current value, so the error details of that read
    // are cleared and do not reach the caller.
    if (rc == kTbxioGetNoRecord && mayCreate) {
      current.clear();
      *error = 0;
      errtext[0] = 0;
    } else if (rc != 0) {
      return MapReadForWrite(rc);
    }
    // Example: blue written as sub-field 2 of red;green builds red;blue.
    if (!tbxio_setsubfield(&built, sub, names.names.separator, &current, value)) return kTbxioSetNoMemory;
    // Empty: a value already there (sub-field 0), or nothing before and nothing now. A
    // sub-field emptied where it was the whole value is a change and is written.
    if (built.empty() && (sub <= 0 || current.empty())) return kTbxioSetDone;
    // A sub-field written as it stands changes nothing and is not sent: FileMaker takes a
    // sub-field's write as the list of the field's repetitions, which turns a;b into a CR b.
    if (rc == kTbxioGetDone && built == current) return kTbxioSetDone;
    towrite = &built;
  }
  const tbxio_kindprocs* procs = ProcsOf(destination);
  if (!procs || !procs->setfield) return kTbxioSetDone;
  // The last argument is 1 for a numbered sub-field. A value added to a multi-value field passes
  // 0, although towrite is a rebuilt list there too.
  return procs->setfield(error, errtext, towrite, thekey, names.names, destination, tuple,
                         mayCreate ? 1 : 0, sub > 0 ? 1 : 0);
}

// Returns 0 when memory runs out and 1 otherwise. An empty out with 1 can mean that the value was
// already present, so callers must test for that before writing.
SInt16 tbxio_setsubfield(tstring* out, int32_t n, UTF32Char separator, const tstring* current,
                         const tstring* value) {
  out->clear();
  int32_t count = 0;
  Piece piece{};
  // Called for the count; the piece itself is not used.
  FindPiece(*current, 1, separator, &piece, &count);
  if (n <= 0) {
    for (int32_t i = 1; i <= count; ++i) {
      FindPiece(*current, i, separator, &piece, nullptr);
      // Compared unit by unit, so Red and red are two values. An empty value matches any empty
      // piece.
      if (piece.end - piece.start == value->length() &&
          (value->empty() ||
           std::memcmp(current->data() + piece.start, value->data(), value->length() * sizeof(UniChar)) == 0))
        return 1;
    }
    // An empty current value already has one empty piece. Filling that piece avoids a leading
    // separator, while red;blue gets its new value as piece 3.
    n = current->empty() ? 1 : count + 1;
  }
  if (count >= n) {
    FindPiece(*current, n, separator, &piece, nullptr);
    // Putting xx in place of b in a;b;c gives 5 - 1 + 2 = 6 units, a;xx;c. A shorter result means
    // that one of the appends failed.
    uint32_t expect = current->length() - (piece.end - piece.start) + value->length();
    out->append(*current, 0, piece.start);
    out->append(*value);
    out->append(*current, piece.end);
    return out->length() == expect ? 1 : 0;
  }
  uint32_t before = current->length();
  out->append(*current);
  if (out->length() != before) return 0;
  // Fills the gap with empty pieces: d as piece 4 of a needs three separators and gives a;;;d.
  for (int32_t i = count; i < n; ++i)
    if (!AppendSeparator(out, separator)) return 0;
  // Taken after the separators are in, so their width need not be worked out.
  uint32_t expect = out->length() + value->length();
  out->append(*value);
  return out->length() == expect ? 1 : 0;
}

void tbxio_getsubfield(tstring* value, int32_t n, UTF32Char separator) {
  Piece piece{};
  // Pieces are numbered from 1, so 0 or a number past the last piece empties the value.
  if (!FindPiece(*value, n, separator, &piece, nullptr)) {
    value->clear();
    return;
  }
  value->assign(*value, piece.start, piece.end - piece.start);
}
