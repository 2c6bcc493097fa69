// Table tags: the table start, row start and cell lists, their token forms (extent,
// dimension, break, column width) and the table record they fill. No host table is made:
// the values are parsed, checked and kept.
#include <algorithm>
#include <cstring>

#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

// One point in 16.16 fixed form. The same number is the upper bound of the percent readings, where
// it stands for 1.0, the whole.
constexpr Fixed kPt = 1 << 16;
// 3456 pt is 48 inches; as 16.16 it is 226492416, which still fits in a signed 32-bit value.
constexpr Fixed kMax = 3456 * kPt;
constexpr SInt32 kFree = 1;  // a free table ("u")
constexpr SInt32 kTextCell = 2;

using sigilo_scan::ScanListElement;
using sigilo_scan::SetName;
using sigilo_scan::Fail;
using sigilo_scan::Upper;

bool IsDollar(const sigilo_scanner* s) { return s->token[0] == '$' && s->token[1] == 0; }

// The token replaced by a part of itself (the readers take the token).
struct TokenSwap {
  sigilo_scanner* s;
  // The whole buffer is kept, not just the text in use, so whatever a reader does to the token in
  // between is undone by the destructor.
  xchar saved[kSigiloTokenSize];
  TokenSwap(sigilo_scanner* scanner, const xchar* text, SInt32 n) : s(scanner) {
    std::memcpy(saved, s->token, sizeof saved);
    n = std::clamp<SInt32>(n, 0, kSigiloTokenMax);
    std::memmove(s->token, text, size_t(n) * 2);  // the text may be part of the token
    s->token[n] = 0;
  }
  // Restoring on scope exit also covers the early returns of the readers. Swaps may nest, as
  // Alignment does inside sigilo_token2columnwidth, because destructors run in reverse order and
  // each puts back what it found.
  ~TokenSwap() { std::memcpy(s->token, saved, sizeof saved); }
};

// Marks every property as not given. Width uses -2 because LineWidth already stores -1 for a zero
// or H width; -1 is free to mean "not given" for style, colours and percents, since LineColour
// uses -3 for none.
sigilo_tableline LineDefaults() {
  sigilo_tableline l{};
  l.width = -2;
  for (Fixed& p : l.percent) p = -1;
  l.style = l.color = l.gapcolor = -1;
  l.zero = 0;
  return l;
}

// A colour item of a line: N none (-3), or a colour name (error 5 for an unknown one).
void LineColour(sigilo_scanner* s, SInt16* colour) {
  // A quoted N is not the keyword: it goes on to the lookup as a colour name.
  if ((s->token[0] == 'N' || s->token[0] == 'n') && s->token[1] == 0 && !s->quoted) {
    *colour = -3;
    return;
  }
  SInt16 id = 0;
  if (sigilo_getcolorbyname(&id, s->token, s->document))
    *colour = id;
  else
    Fail(s, 5);
}

void LineStyle(sigilo_scanner* s, SInt16* style) {
  SInt16 id = 0;
  if (sigilo_getlandfbyname(&id, s->token, s->document))
    *style = id;
  else
    Fail(s, 8);
}

// 0..720 pt, or H (the same as 0); both 0 and H give -1.
void LineWidth(sigilo_scanner* s, Fixed* width) {
  if ((s->token[0] == 'H' || s->token[0] == 'h') && s->token[1] == 0) {
    *width = -1;
    return;
  }
  Fixed v = 0;
  // The target is written only on success, so a failed reading leaves the earlier width in place.
  if (sigilo_token2fix(s, &v, 0, 0, 0, 720 * kPt)) *width = v == 0 ? -1 : v;
}

void LinePercent(sigilo_scanner* s, Fixed* value) {
  Fixed v = 0;
  if (sigilo_token2fix(s, &v, 0, kSigiloPercent, 0, kPt)) *value = v;
}

// The line description that a line slot's item addresses (counting sub-list items from
// 0); null for items past the last column.
sigilo_tableline* LineOf(sigilo_scanner* s, SInt32 sub) {
  // Items 0, 2 and 3 address the three group lines, and the others address columns: item 1 is
  // column 0, item 4 is column 1, item 66 is column 63, and item 67 gives null. A plain value,
  // with no sub-list, addresses the line for all.
  sigilo_pendingtable& t = s->table;
  if (sub < 0) return &t.lineall;
  if (sub == 0) return &t.linegroup[0];
  if (sub == 2) return &t.linegroup[1];
  if (sub == 3) return &t.linegroup[2];
  const SInt32 entry = sub == 1 ? 0 : sub - 3;
  if (entry > 63) return nullptr;
  // Column lines get their defaults only when first reached, because TableDefaults leaves columns
  // past 0 zeroed and zero is not "not given". If item 6 comes first, entry 3 is wanted: columns 1
  // to 3 are filled and the mark becomes 3. Later slots then find them below the mark and keep
  // what was set.
  if (entry > t.highestlined) {
    for (SInt32 i = t.highestlined + 1; i <= entry; ++i) t.column[i].line = LineDefaults();
    t.highestlined = SInt16(entry);
  }
  return &t.column[entry].line;
}

void LineSlot(sigilo_scanner* s, SInt32 slot, SInt32 sub) {
  sigilo_tableline* l = LineOf(s, sub);
  // Items past the last column are dropped without an error.
  if (!l) return;
  // A lone dollar sign puts just this slot's property back to its default; the line's other
  // properties stay as they were read.
  if (IsDollar(s)) {
    const sigilo_tableline d = LineDefaults();
    switch (slot) {
      case 19: l->width = d.width; break;
      case 20: l->style = -1; break;
      case 21: l->color = -1; break;
      case 22: l->percent[0] = -1; break;
      case 23: l->percent[1] = -1; break;
      case 24: l->gapcolor = -1; break;
      case 25: l->percent[2] = -1; break;
      case 26: l->percent[3] = -1; break;
      default: break;
    }
    return;
  }
  switch (slot) {
    case 19: LineWidth(s, &l->width); break;
    case 20: LineStyle(s, &l->style); break;
    case 21: LineColour(s, &l->color); break;
    case 22: LinePercent(s, &l->percent[0]); break;
    case 23: LinePercent(s, &l->percent[1]); break;
    case 24: LineColour(s, &l->gapcolor); break;
    case 25: LinePercent(s, &l->percent[2]); break;
    case 26: LinePercent(s, &l->percent[3]); break;
    default: break;
  }
}

// A dimension, then after a circumflex (among the first 65 units) its break.
void DimensionWithBreak(sigilo_scanner* s, sigilo_tabledim* dim, sigilo_tabledim* brk, Fixed lo) {
  SInt32 n = xcslen(s->token), at = -1;
  for (SInt32 i = 0; i < n && i < 65 && at < 0; ++i)
    if (s->token[i] == '^') at = i;
  // Without a circumflex the break is left untouched, so it keeps the zeroed state from
  // TableDefaults.
  if (at < 0) {
    sigilo_token2dimension(s, dim, lo, kMax);
    return;
  }
  xchar rest[kSigiloTokenSize];
  const SInt32 restlen = n - at - 1;
  std::memcpy(rest, s->token + at + 1, size_t(restlen) * 2);
  rest[restlen] = 0;
  // Cutting here lets the dimension reader see only the first part. The token stays cut on return,
  // since the swap below restores it to this shortened form.
  s->token[at] = 0;
  if (!sigilo_token2dimension(s, dim, lo, kMax)) return;
  // A circumflex with nothing after it gives a fixed break at the largest size: "200^" sets the
  // break to 3456 pt, while "200^300" reads it from "300", with 72 pt as the least allowed.
  if (restlen == 0) {
    brk->kind = 1;
    brk->value = kMax;
    return;
  }
  TokenSwap swap(s, rest, restlen);
  sigilo_token2dimension(s, brk, 72 * kPt, kMax);
}

// A count from 1 to hi (clamped).
void Count(sigilo_scanner* s, SInt16* field, SInt16 hi) {
  SInt16 v = 1;
  // On failure the field keeps its earlier value, which is 0 for a table's columns and rows and 1
  // for a cell's spans.
  if (sigilo_token2int(s, &v, 1, 0, 1, hi)) *field = v;
}

void Background(sigilo_scanner* s, SInt32 slot, SInt32 sub, SInt32 flags) {
  if (slot == 13)
    sigilo_bgcolor(s, slot, sub, nullptr, flags);
  else
    sigilo_bgshade(s, slot, sub, nullptr, flags);
}

// Table start positions into slots; below version 7.0 slots 22 and 25 are passed over.
SInt32 TableSlot(const sigilo_scanner* s, bool free, SInt32 position) {
  // The list position is the index and the entry is the slot, so both list forms share one switch
  // in sigilo_tablestart. Slots 0, 1, 4 and 8 occur only in the free form and slot 7 only in the
  // anchored one: position 0 is slot 0 for a free table but slot 2 for an anchored one.
  static const SInt32 kFreeSlots[] = {0, 1, 2, 3, 16, 17, 18, 4, 6, 8, 9, 10, 11, 12,
                                      13, 14, 15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  static const SInt32 kAnchoredSlots[] = {2, 3, 16, 17, 18, 6, 7, 9, 10, 11, 12, 13, 14,
                                          15, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  const SInt32* slots = free ? kFreeSlots : kAnchoredSlots;
  const SInt32 n = free ? SInt32(std::size(kFreeSlots)) : SInt32(std::size(kAnchoredSlots));
  const bool old = s->version < (7 << 16);
  // k counts only the entries that this version has. Free position 20 is slot 22 from 7.0 on, but
  // slot 23 below it, because 22 is passed over without advancing k.
  for (SInt32 i = 0, k = 0; i < n; ++i) {
    if (old && (slots[i] == 22 || slots[i] == 25)) continue;
    if (k++ == position) return slots[i];
  }
  // A position past the end of the list; sigilo_tablestart ignores it without an error.
  return -1;
}

void TableDefaults(sigilo_scanner* s) {
  sigilo_pendingtable& t = s->table;
  // The clearing must come first: it zeroes the counts, flags and columns, and the lines below
  // then set the defaults that are not zero. Only column 0 gets a full set here.
  std::memset(&t, 0, sizeof t);
  t.leftbracket = {0, 0, 2};
  t.rightbracket = {0, 0, 0};
  t.lineall = LineDefaults();
  for (sigilo_tableline& l : t.linegroup) l = LineDefaults();
  t.column[0].width = {4 * kPt, kMax, 0};
  t.column[0].align.kind = 1;
  t.column[0].line = LineDefaults();
}

// As in LineDefaults, -1 and the width's -2 mean "not given". The role and blendgiven stay 0 from
// the clearing.
void RowDefaults(sigilo_scanner* s) {
  sigilo_pendingrow& r = s->row;
  std::memset(&r, 0, sizeof r);
  r.height = {2 * kPt, kMax, 0};
  r.bgcolor = -1;
  r.bgshade = r.bg2 = -1;
  r.blendkind = 10000;
  r.blendcolor = 1;
  r.blend1 = r.blend2 = kPt;
  r.linewidth = -2;
  r.linestyle = r.linecolor = r.gapcolor = -1;
  r.line1 = r.line2 = r.gap1 = r.gap2 = -1;
}

}  // namespace

// ---- Token forms ----

SInt16 sigilo_token2dimension(sigilo_scanner* s, sigilo_tabledim* dim, Fixed minimum, Fixed maximum) {
  if (!dim) {
    Fail(s, 1);
    return 0;
  }
  // An empty token succeeds and leaves dim alone. Callers that start from a zeroed dimension
  // therefore test its kind to tell an empty item from a real one.
  if (s->token[0] == 0) return 1;
  const SInt32 c = Upper(s->token[0]);
  const char* letters = "CBPS";
  // The range test keeps a wide character from being narrowed into one of the letters, and keeps
  // out 0, which strchr would match at the string's terminator.
  const char* at = c > 0 && c < 128 ? std::strchr(letters, char(c)) : nullptr;
  if (at && *at) {
    // The letter's place gives kinds 2 to 5 in the order C, B, P, S; kind 1 is a plain length. For
    // B the place is 1, so the kind is 3. The value is then a factor between 0.01 and 8, and a
    // letter alone means 1.0.
    const SInt32 kind = SInt32(at - letters) + 2;
    Fixed factor = kPt;
    if (s->token[1]) {
      TokenSwap swap(s, s->token + 1, xcslen(s->token) - 1);
      if (!sigilo_token2fix(s, &factor, kPt, kSigiloPercent, kPt / 100, 8 * kPt)) return 0;
    }
    // Written only after the factor has been read, so a bad factor leaves the caller's dimension
    // unchanged.
    dim->kind = kind;
    dim->value = factor;
    return 1;
  }
  Fixed v = 0;
  if (!sigilo_token2fix(s, &v, 0, 0, minimum, maximum)) return 0;
  dim->kind = 1;
  dim->value = v;
  return 1;
}

// Sets the extent's kind from the token's form: 0 for an empty token (just the limits), 1 for a
// range with a question mark, 2 for a single value as the low end, 3 for a weight. On a failed
// reading the extent is left at the limits with kind 0.
SInt16 sigilo_token2extent(sigilo_scanner* s, sigilo_tableextent* e, Fixed minimum, Fixed maximum, Boolean weights) {
  if (!e) {
    Fail(s, 1);
    return 0;
  }
  *e = {minimum, maximum, 0};
  const SInt32 n = xcslen(s->token);
  if (n == 0) return 1;
  SInt32 q = -1;
  for (SInt32 i = 0; i < n && i < 64 && q < 0; ++i)
    if (s->token[i] == '?') q = i;
  if (q >= 0) {
    xchar before[kSigiloTokenSize];
    std::memcpy(before, s->token, size_t(q) * 2);
    before[q] = 0;
    Fixed high = maximum, low = minimum;
    {
      // The high end is read first because it is the upper limit for the low end: in "10?50" the
      // low end may be at most 50. The low end may go down to 0 even where minimum is larger.
      TokenSwap swap(s, s->token + q + 1, n - q - 1);
      if (!sigilo_token2fix(s, &high, maximum, 0, minimum, maximum)) return 0;
    }
    {
      TokenSwap swap(s, before, q);
      if (!sigilo_token2fix(s, &low, minimum, 0, 0, high)) return 0;
    }
    *e = {low, high, 1};
    return 1;
  }
  // A trailing star makes a weight, kept in the high field: "2*" gives a high of 2.0 (131072) and
  // kind 3. When weights is 0 the star is not looked for and the token is read as a single value.
  if (weights && s->token[n - 1] == '*') {
    Fixed w = 0;
    TokenSwap swap(s, s->token, n - 1);
    if (!sigilo_token2fix(s, &w, kPt, kSigiloPlain, kPt / 100, 5000 * kPt)) return 0;
    *e = {minimum, w, 3};
    return 1;
  }
  Fixed v = minimum;
  if (!sigilo_token2fix(s, &v, minimum, 0, minimum, maximum)) return 0;
  *e = {v, maximum, 2};
  return 1;
}

namespace {

// The separator at i: 1 for one character, 2 for a pair; 0 for none. The kind in *which.
SInt32 SeparatorAt(const xchar* t, SInt32 i, SInt32* which) {
  const xchar c = t[i];
  // A character straight after an apostrophe is the alignment character, not a separator: in
  // "100|':" the colon is the character to align on.
  if (i > 0 && t[i - 1] == '\'') return 0;
  // The pairs are tested before the single brackets, which would otherwise match the first half of
  // a pair. Looking one ahead is valid at the last character, where it finds the terminator.
  if ((c == '[' && t[i + 1] == ']') || (c == ']' && t[i + 1] == '[')) {
    *which = 'P';
    return 2;
  }
  if (c == '|' || c == ':' || c == '[' || c == ']') {
    *which = c;
    return 1;
  }
  return 0;
}

// Starts from kind 6, the same as C, with a full stop as the character. An empty text after the
// bar, or a value that fails to read, therefore leaves kind 6.
void Alignment(sigilo_scanner* s, sigilo_tablealign* a) {
  a->kind = 6;
  a->value = 0;
  a->character = '.';
  const SInt32 n = xcslen(s->token);
  SInt32 q = -1;
  for (SInt32 i = 0; i < n && i < 33 && q < 0; ++i)
    if (s->token[i] == '\'' || s->token[i] == 0x2018 || s->token[i] == 0x2019) q = i;
  SInt32 len = n;
  if (q >= 0) {
    // An apostrophe with nothing after it keeps the full stop. The token is then cut at the
    // apostrophe, so "R'," is read as R (kind 5) with a comma as the character.
    a->character = q + 1 < n ? s->token[q + 1] : '.';
    len = q;
  }
  TokenSwap swap(s, s->token, len);
  const SInt32 c = Upper(s->token[0]);
  // The dollar sign gives the same record that sigilo_token2columnwidth sets when there is no
  // alignment part at all.
  if (c == '$') {
    a->kind = 1;
    a->character = 0;
  } else if (c == 'A') {
    a->kind = 7;
    a->value = 6 * kPt;
    // A alone, or A with a dollar sign, keeps 6 pt; anything else after the A is read as the
    // length.
    if (s->token[1] && !(s->token[1] == '$' && s->token[2] == 0)) {
      TokenSwap rest(s, s->token + 1, xcslen(s->token) - 1);
      Fixed v = 6 * kPt;
      if (sigilo_token2fix(s, &v, 6 * kPt, 0, 0, kMax)) a->value = v;
    }
  } else if (c == 'C' && s->token[1] == 0) {
    a->kind = 6;
  } else if (c == 'L' && s->token[1] == 0) {
    a->kind = 4;
  } else if (c == 'R' && s->token[1] == 0) {
    a->kind = 5;
  } else if (c != 0) {
    const SInt32 m = xcslen(s->token);
    Fixed v = 0;
    // With a percent sign the share is stored as kind 3 ("50%" gives 32768), from 1% up to 100%.
    // Without one it is a length of at least 72 pt, kind 2. The last character exists because c is
    // not 0 here.
    if (s->token[m - 1] == '%') {
      TokenSwap pct(s, s->token, m - 1);
      if (sigilo_token2fix(s, &v, kPt, kSigiloPercent, kPt / 100, kPt)) {
        a->kind = 3;
        a->value = v;
      }
    } else if (sigilo_token2fix(s, &v, 72 * kPt, 0, 72 * kPt, kMax)) {
      a->kind = 2;
      a->value = v;
    }
  }
}

}  // namespace

// Takes the marked parts out of the token one by one; what is left is the width. For "100|L:20"
// the first pass reads "L" as the alignment and leaves "100:20", the second reads "20" into colon
// and leaves "100", which is then the width. Unlike align and colon, left and right are not reset,
// because table columns share them and an item without brackets must not wipe what another one
// set.
SInt16 sigilo_token2columnwidth(sigilo_scanner* s, sigilo_tableextent* width, sigilo_tablealign* align,
                                sigilo_tableextent* colon, sigilo_tableextent* left, sigilo_tableextent* right,
                                Boolean weights) {
  if (xcslen(s->token) >= 64) {
    Fail(s, 40);
    return 0;
  }
  if (align) *align = {1, 0, 0};
  if (colon) *colon = {0, 0, 0};
  xchar t[kSigiloTokenSize];
  xcscpy(t, kSigiloTokenSize, s->token);
  for (;;) {
    SInt32 n = xcslen(t), at = -1, which = 0, sep = 0;
    for (SInt32 i = 0; i < n && at < 0; ++i)
      if ((sep = SeparatorAt(t, i, &which)) > 0) at = i;
    if (at < 0) break;
    // A part runs up to the next separator or the end of the text, so the parts may come in any
    // order.
    SInt32 end = at + sep, other = 0;
    while (end < n && SeparatorAt(t, end, &other) == 0) ++end;
    {
      TokenSwap seg(s, t + at + sep, end - at - sep);
      switch (which) {
        case ':':
          if (!colon) Fail(s, 1);
          else sigilo_token2extent(s, colon, 0, kMax, weights);
          break;
        case '[':
        case ']':
        case 'P': {
          // Cells pass no bracket targets, so a bracket in a cell's width is an error.
          if (!left || !right) {
            Fail(s, 1);
            break;
          }
          sigilo_tableextent* target = which == ']' ? right : left;
          // A bracket pair sets both sides from one reading. Weights are allowed for brackets
          // whatever the caller passed for the width.
          if (sigilo_token2extent(s, target, 0, kMax, 1) && which == 'P') *right = *left;
          break;
        }
        default:
          if (align) Alignment(s, align);
          break;
      }
    }
    if (s->error) return 0;
    // Closes the gap over the separator and its part; the extra 1 carries the terminator along.
    // Each pass removes at least the separator, so the loop ends.
    std::memmove(t + at, t + end, size_t(n - end + 1) * 2);
  }
  TokenSwap rest(s, t, xcslen(t));
  return sigilo_token2extent(s, width, 4 * kPt, kMax, weights);
}

// ---- Handlers ----

void sigilo_tablestart(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  // The scanner calls this once to begin the list, then with the items, then to end it. Items go
  // through TableSlot; slots without a case of their own are handed to sigilo_boxformats under
  // their slot number.
  sigilo_pendingtable& t = s->table;
  const bool free = (flags & kFree) != 0;
  if (position == kSigiloListBegin) {
    sigilo_setboxdefaults(s, 2, 5);
    sigilo_boxformats(s, kSigiloListBegin, -1, nullptr, flags);
    s->pendingbox.tablemarker = 1;
    s->pendingtablebit = UInt8(free ? 0 : 1);
    TableDefaults(s);
    s->boxname[0] = 0;
    s->layername[0] = 0;
    return;
  }
  if (position == kSigiloListEnd) {
    sigilo_boxformats(s, kSigiloListEnd, -1, nullptr, flags);
    return;
  }
  // After an error the remaining items are passed over, so the first failure is not followed by
  // others from here.
  if (s->error || position == kSigiloListClosed) return;
  if (position == kSigiloListBare) {
    Fail(s, 1);
    return;
  }
  const SInt32 slot = TableSlot(s, free, position);
  const bool plain = sub < 0;
  switch (slot) {
    case 2:
      if (plain) {
        // A single width replaces the list and may carry a break. In a sub-list the widths are
        // added up to eight, further ones are ignored, and empty items take no place because their
        // kind stays 0.
        t.widthcount = 0;
        sigilo_tabledim d{};
        DimensionWithBreak(s, &d, &t.widthbreak, 4 * kPt);
        if (!s->error && d.kind) t.widths[t.widthcount++] = d;
      } else if (t.widthcount < 8) {
        sigilo_tabledim d{};
        if (sigilo_token2dimension(s, &d, 4 * kPt, kMax) && d.kind) t.widths[t.widthcount++] = d;
      }
      break;
    case 3:
      // The height is the plain value or the first sub-item; later sub-items belong to the box
      // reader.
      if (sub <= 0) {
        sigilo_tabledim d{};
        DimensionWithBreak(s, &d, &t.heightbreak, 2 * kPt);
        if (!s->error && d.kind) {
          t.height = d;
          t.heightcount = 1;
        }
      } else {
        sigilo_boxformats(s, 3, sub, nullptr, flags);
      }
      break;
    case 6:
      if (!plain) break;
      // Letters may come in any order and case. An unknown one stops the loop, but the options set
      // before it remain.
      for (SInt32 i = 0; s->token[i] && !s->error; ++i) {
        switch (Upper(s->token[i])) {
          case 'B': s->pendingbox.options |= 1u << ('B' - 'A'); break;
          case 'L': s->pendingbox.options |= 1u << ('L' - 'A'); break;
          case 'C': t.flags |= kSigiloTableOptionC; break;
          case 'M': t.flags |= kSigiloTableOptionM; break;
          case 'R': t.flags |= kSigiloTableOptionR; break;
          case 'K': s->placesize.kflag = 1; break;
          case 'U': s->placesize.uflag = 1; break;
          default: Fail(s, 1); break;
        }
      }
      break;
    case 13:
    case 14:
      Background(s, slot, sub, flags);
      t.flags |= kSigiloTableBackground;
      break;
    case 16:
      if (plain) Count(s, &t.columns, 64);
      break;
    case 17:
      if (plain) Count(s, &t.rows, 2048);
      break;
    case 18: {
      // A plain value describes column 0 and raises the one-width flag. Sub-items fill their own
      // columns, and columnsgiven keeps the highest index plus one: items 0 and 2 make it 3, even
      // if item 1 was never read.
      const SInt32 entry = plain ? 0 : sub;
      if (entry > 63) {
        Fail(s, 1);
        break;
      }
      sigilo_tablecolumn& c = t.column[entry];
      if (sigilo_token2columnwidth(s, &c.width, &c.align, &c.colon, &t.leftbracket, &t.rightbracket, 1)) {
        if (plain)
          t.flags |= kSigiloTableOneWidth;
        else
          t.columnsgiven = std::max<SInt16>(t.columnsgiven, SInt16(entry + 1));
      }
      break;
    }
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
      LineSlot(s, slot, sub);
      break;
    case 27:
      if (plain) {
        static const char* const kOrders[] = {"LRTB", "RLTB", "TBLR", "TBRL"};
        // The index of the matching order is stored. A token that matches none is ignored, which
        // leaves 0, the first order, from TableDefaults.
        for (SInt16 i = 0; i < 4; ++i) {
          bool same = xcslen(s->token) == 4;
          for (SInt32 k = 0; same && k < 4; ++k) same = Upper(s->token[k]) == kOrders[i][k];
          if (same) t.cellorder = i;
        }
      }
      break;
    case 28:
      if (plain) xcscpy(s->boxname, 256, s->token);
      break;
    case 29:
      // Anchored tables reach this slot too, but their layer name is dropped.
      if (plain && free) xcscpy(s->layername, 256, s->token);
      break;
    case -1: break;
    default:
      sigilo_boxformats(s, slot, sub, nullptr, flags);
      break;
  }
}

void sigilo_tablerowstart(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  sigilo_pendingrow& r = s->row;
  if (position == kSigiloListBegin) {
    RowDefaults(s);
    return;
  }
  if (position == kSigiloListEnd || s->error || position == kSigiloListClosed) return;
  if (position == kSigiloListBare) {
    Fail(s, 1);
    return;
  }
  SInt32 slot = position;
  if (s->version < (7 << 16)) {  // no slots 8 and 11
    // The second test works on the number already moved by the first: old position 7 stays 7, 8
    // becomes 9, 9 becomes 10, and 10 becomes 11 and then 12, which has no case.
    if (slot >= 8) ++slot;
    if (slot >= 11) ++slot;
  }
  const bool plain = sub < 0;
  switch (slot) {
    case 0:
      if (!plain) break;
      if (Upper(s->token[0]) == 'H' && !s->token[1]) r.role = 1;
      else if (Upper(s->token[0]) == 'F' && !s->token[1]) r.role = 2;
      else if (!(Upper(s->token[0]) == 'N' && !s->token[1])) Fail(s, 1);
      break;
    case 1:
      if (plain) sigilo_token2extent(s, &r.height, 2 * kPt, kMax, 1);
      break;
    case 2:
    case 3: {
      // Read as a box's background, into the row's own fields.
      sigilo_pendingbox saved = s->pendingbox;
      // The background readers work on the pending box, so the row borrows it. The row's current
      // values are loaded first because a background's items come in separate calls and each must
      // build on the last.
      sigilo_pendingbox& b = s->pendingbox;
      b.bgcolor = r.bgcolor;
      b.bgshade = r.bgshade;
      b.bg2 = r.bg2;
      b.blendkind = r.blendkind;
      b.blendcolor = r.blendcolor;
      b.blend1 = r.blend1;
      b.blend2 = r.blend2;
      b.blendangle = r.blendangle;
      // Cleared so that afterwards it tells whether this call gave a blend. The row's own flag is
      // only ever raised, so a later item cannot take it back.
      b.blendgiven = 0;
      Background(s, slot == 2 ? 13 : 14, sub, flags);
      r.bgcolor = b.bgcolor;
      r.bgshade = b.bgshade;
      r.bg2 = b.bg2;
      r.blendkind = b.blendkind;
      r.blendcolor = b.blendcolor;
      r.blend1 = b.blend1;
      r.blend2 = b.blend2;
      r.blendangle = b.blendangle;
      if (b.blendgiven) r.blendgiven = 1;
      // Puts back the box that was pending, so a row background leaves no trace in it.
      s->pendingbox = saved;
      break;
    }
    case 4: if (plain) LineWidth(s, &r.linewidth); break;
    case 5: if (plain) LineStyle(s, &r.linestyle); break;
    case 6: if (plain) LineColour(s, &r.linecolor); break;
    case 7: if (plain) LinePercent(s, &r.line1); break;
    case 8: if (plain) LinePercent(s, &r.line2); break;
    case 9: if (plain) LineColour(s, &r.gapcolor); break;
    case 10: if (plain) LinePercent(s, &r.gap1); break;
    case 11: if (plain) LinePercent(s, &r.gap2); break;
    default: break;
  }
}

// Handles positions 0 to 6, which text and picture cells share. The flags tell the two apart,
// which matters for the option letters.
void sigilo_cellformats(sigilo_scanner* s, SInt32 slot, SInt32 sub, void*, SInt32 flags) {
  sigilo_pendingcell& c = s->cell;
  const bool text = (flags & kTextCell) != 0;
  if (slot == kSigiloListBegin) {
    std::memset(&c, 0, sizeof c);
    c.flags = text ? UInt32(kSigiloCellText) : UInt32(0);
    c.width = {4 * kPt, kMax, 0};
    c.height = {2 * kPt, kMax, 0};
    c.colspan = c.rowspan = 1;
    return;
  }
  if (slot == kSigiloListEnd || s->error) return;
  const bool plain = sub < 0;
  switch (slot) {
    case 0: {
      if (!plain) break;
      sigilo_tableextent colon{};
      // The colon part goes to a local because only one form of it counts here: a single value of
      // 0, as in "100:0", sets option G.
      if (sigilo_token2columnwidth(s, &c.width, &c.align, &colon, nullptr, nullptr, 0) && colon.kind == 2 &&
          colon.low == 0)
        c.flags |= kSigiloCellOptionG;
      break;
    }
    case 1: if (plain) sigilo_token2extent(s, &c.height, 2 * kPt, kMax, 0); break;
    case 2:
      if (plain) Count(s, &c.colspan, 64);
      break;
    case 3:
      if (plain) Count(s, &c.rowspan, 2048);
      break;
    case 4:
      if (!plain) break;
      for (SInt32 i = 0; s->token[i] && !s->error; ++i) {
        const SInt32 l = Upper(s->token[i]);
        switch (l) {
          case 'A': if (text) s->pendingbox.options |= 1u << 0; else Fail(s, 1); break;
          case 'W': if (text) c.flags |= kSigiloCellOptionW; else Fail(s, 1); break;
          // For a picture cell G is ignored rather than refused, unlike A and W.
          case 'G': if (text) c.flags |= kSigiloCellOptionG; break;
          case 'P': if (!text) s->pendingbox.options |= 1u << ('P' - 'A'); else Fail(s, 1); break;
          case 'H': case 'V': s->pendingbox.options |= UInt16(1u << (l - 'A')); break;
          default: Fail(s, 1); break;
        }
      }
      break;
    case 5:
    case 6:
      Background(s, slot == 5 ? 13 : 14, sub, flags);
      c.flags |= kSigiloCellBackground;
      break;
    default: break;
  }
}

namespace {

void CellHandler(sigilo_scanner* s, bool text, SInt32 position, SInt32 sub, SInt32 flags) {
  const SInt32 cellflags = text ? kTextCell : 0;
  if (position == kSigiloListBegin) {
    // A cell belongs to its table: anchored as the table is.
    (text ? sigilo_textbox : sigilo_picbox)(s, kSigiloListBegin, -1, nullptr, 0);
    // The low bit of the enclosing table's flags decides; with no table open the cell counts as
    // anchored.
    s->placesize.anchored = s->tablelevel >= 0 ? UInt8(s->tableflags[s->tablelevel][0] & 1) : 1;
    sigilo_cellformats(s, kSigiloListBegin, -1, nullptr, cellflags);
    return;
  }
  if (position == kSigiloListEnd) {
    // Compared at the end of the list because the insets may arrive in separate items. The flag is
    // set when the four are not all equal.
    if (text && !s->error) {
      const sigilo_pendingbox& b = s->pendingbox;
      s->pendingbox.multiinsets =
          !(b.insets[0] == b.insets[1] && b.insets[1] == b.insets[2] && b.insets[2] == b.insets[3]);
    }
    return;
  }
  if (s->error || position == kSigiloListClosed) return;
  if (position == kSigiloListBare) position = 0;  // a value straight after the name is the width
  if (position <= 6) {
    sigilo_cellformats(s, position, sub, nullptr, cellflags);
    return;
  }
  sigilo_pendingbox& b = s->pendingbox;
  if (text) {
    if (position == 7) {
      if (sub < 0) sigilo_token2fix(s, &b.textangle, 0, kSigiloPlain, -360 * kPt, 360 * kPt);
    } else if (position == 8) {
      if (sub < 0) sigilo_token2fix(s, &b.textskew, 0, kSigiloPlain, -75 * kPt, 75 * kPt);
    } else if (position <= 15) {
      // Adding 9 turns text positions 9 to 15 into box slots 18 to 24. For pictures, positions 7
      // to 17 become slots 16 to 26. Later positions are ignored in both.
      sigilo_boxkindslot(s, 3, position + 9, sub, flags);
    }
  } else if (position <= 17) {
    sigilo_boxkindslot(s, 4, position + 9, sub, flags);
  }
}

}  // namespace

void sigilo_textcell(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  CellHandler(s, true, position, sub, flags);
}

void sigilo_piccell(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  CellHandler(s, false, position, sub, flags);
}

// d is the letter already read after the t. Returns 1 when the tag was recognised, even if reading
// it failed, in which case the error is in the scanner; returns 0 when it is not a table tag. The
// state changes only after a list was read without error.
SInt16 sigilo_readtabletag(sigilo_scanner* s, SInt32 d) {
  SInt32 e;
  switch (d) {
    case 's':
      e = sigilo_getc(s);
      if (e == 'e') {
        SetName(s, "&tse");
        sigilo_setstate(s, 21);
        return 1;
      }
      {
        const bool free = e == 'u';
        // The character belongs to what follows the tag name, so it goes back for the list
        // scanner. A negative value is the end of input and is not put back.
        if (!free && e >= 0) sigilo_ungetc(s);
        SetName(s, free ? "&tsu" : "&ts");
        if (s->tablelevel + 1 >= kSigiloTableLevels) {  // eight open already: the list is not read
          Fail(s, 1);
          return 1;
        }
        if (sigilo_scanlist2(s, sigilo_tablestart, nullptr, free ? kFree : 0, '(', ')', ',', 0) && !s->error)
          sigilo_setstate(s, 20);
      }
      return 1;
    case 'r':
      e = sigilo_getc(s);
      if (e == 's') {
        if (ScanListElement(s, "&trs", sigilo_tablerowstart, nullptr) && !s->error)
          sigilo_setstate(s, 22);
        return 1;
      }
      if (e == 'e') {
        SetName(s, "&tre");
        sigilo_setstate(s, 23);
        return 1;
      }
      break;
    case 'c':
      e = sigilo_getc(s);
      if (e == 's' || e == 'p') {
        if (ScanListElement(s, e == 's' ? "&tcs" : "&tcp", e == 's' ? sigilo_textcell : sigilo_piccell, nullptr, 1) &&
            !s->error)
          sigilo_setstate(s, 24);
        return 1;
      }
      if (e == 'e') {
        SetName(s, "&tce");
        sigilo_setstate(s, 25);
        return 1;
      }
      break;
    default:
      return 0;
  }
  // Reached for an r or c with an unknown second letter: that letter is returned to the input
  // before the tag is declined.
  if (e >= 0) sigilo_ungetc(s);
  return 0;
}
