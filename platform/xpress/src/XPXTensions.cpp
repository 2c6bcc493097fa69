#include "xpress/XPXTensions.h"

#include <cstring>
#include <map>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"

namespace {

struct XTension {
  XPFuncGroupID group;
  OzXPXTensionState state;
  std::vector<XPFuncPtr> ops;
};

SInt32 gIndexCalls = 0;

constexpr OSType kIndexOpen = 0x494E4423;   // 'IND#'
constexpr OSType kIndexClose = 0x494E4463;  // 'INDc'
constexpr OSType kIndexOne = 0x494E4443;    // 'INDC'

// An entry's fields as the bytes of its hidden run: each text as its UTF-8 length, ':' and
// the bytes (levels 1 to 4, sort-as, cross-reference), then character style, scope and count,
// each a decimal number and ';'.
std::string EntryBytes(const xtindexentry& e) {
  std::string out;
  auto text = [&](const xtindextext& t) {
    const SInt16 n = t.length < 0 ? 0 : t.length > 256 ? 256 : t.length;
    const std::string u = OzUTF16ToUTF8(t.units, n);
    out += std::to_string(u.size()) + ':' + u;
  };
  for (const xtindextext& t : e.level) text(t);
  text(e.sortas);
  text(e.xref);
  for (SInt32 v : {SInt32(e.charstyle), SInt32(e.scope), SInt32(e.count)}) out += std::to_string(v) + ';';
  return out;
}

// A number up to `stop` within [lo, hi]; false for anything else.
bool Number(const std::string& b, size_t* at, char stop, SInt32 lo, SInt32 hi, SInt32* v) {
  size_t i = *at;
  const bool minus = i < b.size() && b[i] == '-';
  if (minus) ++i;
  SInt64 n = 0;
  const size_t first = i;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9' && i - first < 6) n = n * 10 + (b[i++] - '0');
  if (i == first || i >= b.size() || b[i] != stop) return false;
  n = minus ? -n : n;
  if (n < lo || n > hi) return false;
  *v = SInt32(n);
  *at = i + 1;
  return true;
}

bool Text(const std::string& b, size_t* at, xtindextext* t) {
  SInt32 n = 0;
  if (!Number(b, at, ':', 0, 4 * 256, &n) || b.size() - *at < size_t(n)) return false;
  const std::u16string u = OzUTF8ToUTF16(b.substr(*at, size_t(n)));
  if (u.size() > 256) return false;
  t->length = SInt16(u.size());
  std::copy(u.begin(), u.end(), t->units);
  *at += size_t(n);
  return true;
}

// Damaged bytes (the story comes from a document file) give no entry.
bool ParseEntry(const std::string& b, xtindexentry* e) {
  size_t at = 0;
  for (xtindextext& t : e->level)
    if (!Text(b, &at, &t)) return false;
  SInt32 style = 0, scope = 0, count = 0;
  return Text(b, &at, &e->sortas) && Text(b, &at, &e->xref) && Number(b, &at, ';', -32768, 32767, &style) &&
         Number(b, &at, ';', 0, 255, &scope) && Number(b, &at, ';', -32768, 32767, &count) && at == b.size() &&
         (e->charstyle = SInt16(style), e->scope = UInt8(scope), e->count = SInt16(count), true);
}

// The add-entry operation: marks the entry's range (or its one position) in its story.
SInt32 IndexAddEntry(xtindexentry* e) {
  if (!e) return 0;
  const SInt32 length = xtgettextlength(e->text);
  if (length < 0 || e->start < 0 || e->end < e->start || e->end > length) return 0;
  const std::string bytes = EntryBytes(*e);
  if (e->start == e->end) {
    if (xtinserthidden(e->text, e->start, kIndexOne, bytes) != noErr) return 0;
  } else {
    // The end first, so that the start stays where it is.
    if (xtinserthidden(e->text, e->end, kIndexClose, bytes) != noErr) return 0;
    if (xtinserthidden(e->text, e->start, kIndexOpen, "") != noErr) {
      xtdeletehidden(e->text, e->end);
      return 0;
    }
  }
  ++gIndexCalls;
  return SInt32(bytes.size()) + (e->start == e->end ? 1 : 2);
}

// The other end of a ranged entry: from a start marker the first 'INDc' after it that no
// later start claims, from an end the start it closes; -1 when there is none.
SInt32 Partner(boxid text, SInt32 marker, bool forward) {
  const OSType mine = forward ? kIndexOpen : kIndexClose, theirs = forward ? kIndexClose : kIndexOpen;
  SInt32 depth = 0;
  for (SInt32 at = forward ? xthiddendataend(text, marker) : marker;;) {
    const SInt32 m = xtfindhidden(text, at, kXPHiddenAnyType, forward);
    OSType type = 0;
    if (m < 0 || xtgethiddenrun(text, m, &type, nullptr) != noErr) return -1;
    if (type == mine) ++depth;
    if (type == theirs && depth-- == 0) return m;
    at = forward ? xthiddendataend(text, m) : m;
  }
}

// The read-entry operation: the entry marked at `offset`, with its range.
SInt32 IndexReadEntry(boxid text, SInt32 offset, xtindexentry* e) {
  if (!e) return 0;
  OSType type = 0;
  std::string bytes;
  if (xtgethiddenrun(text, offset, &type, &bytes) != noErr) return 0;
  SInt32 start = offset, end = offset;
  if (type == kIndexOpen) {
    end = Partner(text, offset, true);
    if (end < 0 || xtgethiddenrun(text, end, &type, &bytes) != noErr) return 0;
  } else if (type == kIndexClose) {
    start = Partner(text, offset, false);
  } else if (type != kIndexOne) {
    return 0;
  }
  xtindexentry read{};
  if (!ParseEntry(bytes, &read)) return 0;
  read.text = text;
  read.start = start;
  read.end = end;
  *e = read;
  return 1;
}

std::map<XPXTensionID, XTension>& Registry() {
  static std::map<XPXTensionID, XTension> registry;
  return registry;
}

XPFuncGroupID GroupOf(XPXTensionID id) { return id ^ 0x47520000; }  // any stable, distinct number

void RegisterIndex(OzXPXTensionState state) {
  OzXPSetXTension(kXPIndexXTensionID, state,
                  {reinterpret_cast<XPFuncPtr>(&IndexAddEntry), reinterpret_cast<XPFuncPtr>(&IndexReadEntry)});
}

// The Layers XTension comes with the host: XTensions bind its group at set-up.
void RegisterLayers() { OzXPSetXTension(0x00594C51, OzXPXTensionState::present); }

struct Init {
  Init() {
    RegisterIndex(OzXPXTensionState::present);
    RegisterLayers();
  }
} gInit;

}  // namespace

OSErr xtgetxtfuncgrpid(XPXTensionID xtension, XPFuncGroupID* group) {
  if (!group) return paramErr;
  auto it = Registry().find(xtension);
  if (it == Registry().end()) return fnfErr;
  *group = it->second.group;
  return noErr;
}

OSErr xtfillfuncgroup(XPFuncGroupID group, Handle handle) {
  if (!handle) return paramErr;
  for (const auto& [id, xt] : Registry()) {
    if (xt.group != group) continue;
    if (xt.state == OzXPXTensionState::refusesToFill) return -1;
    Size bytes = Size(xt.ops.size() * sizeof(XPFuncPtr));
    SetHandleSize(handle, bytes);
    if (MemError() != noErr) return memFullErr;
    if (bytes) std::memcpy(*handle, xt.ops.data(), size_t(bytes));
    return noErr;
  }
  return paramErr;
}

void OzXPSetXTension(XPXTensionID xtension, OzXPXTensionState state, const std::vector<XPFuncPtr>& ops) {
  if (state == OzXPXTensionState::absent) {
    Registry().erase(xtension);
    return;
  }
  Registry()[xtension] = XTension{GroupOf(xtension), state, ops};
}

void OzXPSetIndexXTension(OzXPXTensionState state) { RegisterIndex(state); }
SInt32 OzXPIndexEntriesAdded() { return gIndexCalls; }

void OzXPResetXTensions() {
  Registry().clear();
  RegisterIndex(OzXPXTensionState::present);
  RegisterLayers();
  gIndexCalls = 0;
}
