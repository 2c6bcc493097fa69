// Box tags: the pending box that text, picture, empty and line box tags describe, its
// defaults, value forms, ranges and checks; groups and the origin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "xpress/XPFrames.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

// Reads the lists behind the text, picture, empty and line box tags into the scanner's pending box
// and place size. sigilo_readboxtag recognises the tag, ReadBox derives the layout flags and
// starts the list, and KindHandler sets defaults at the begin call, turns item positions into
// slots, and finishes and checks the box at the end call. Slots below 16 are shared and go through
// sigilo_boxformats; higher ones depend on the kind. Once an error is set, later items are
// ignored. The group and origin tags follow the same begin, item and end calls.
constexpr Fixed kPt = 1 << 16;
constexpr Fixed kMax = 3456 * kPt;
enum Kind { kText, kPicture, kNone, kLine };
enum : SInt32 { kFreeBox = 1, kSecondLayout = 2 };

using sigilo_scan::ListStopped;
using sigilo_scan::ScanListElement;
using sigilo_scan::SetName;
using sigilo_scan::Fail;
using sigilo_scan::TokenLetterIndex;
using sigilo_scan::Upper;

bool Plain(SInt32 sub) { return sub < 1; }  // a plain item or a sub-list's first

// The current value goes in twice, as the starting content of v and as an argument of the
// conversion, so a v that the conversion leaves alone comes back as cur. Pct and Num do the same
// with other flags.
Fixed Len(sigilo_scanner* s, Fixed cur, Fixed lo, Fixed hi) {
  Fixed v = cur;
  sigilo_token2fix(s, &v, cur, 0, lo, hi);
  return v;
}
Fixed Pct(sigilo_scanner* s, Fixed cur, Fixed lo, Fixed hi) {
  Fixed v = cur;
  sigilo_token2fix(s, &v, cur, kSigiloPercent, lo, hi);
  return v;
}
Fixed Num(sigilo_scanner* s, Fixed cur, Fixed lo, Fixed hi) {
  Fixed v = cur;
  sigilo_token2fix(s, &v, cur, kSigiloPlain, lo, hi);
  return v;
}

// "TL", "BL", "TR", "BR" at the token's position i: the corner 0..3, or -1.
SInt32 Corner(const xchar* t, SInt32 i) {
  // The second character is read only when the first is not the terminator, so a position at the
  // end of the token does not read past it.
  SInt32 a = Upper(t[i]), b = a ? Upper(t[i + 1]) : 0;
  if (a == 'T' && b == 'L') return 0;
  if (a == 'B' && b == 'L') return 1;
  if (a == 'T' && b == 'R') return 2;
  if (a == 'B' && b == 'R') return 3;
  return -1;
}

// A colour item: "N" for none, else a colour name; false with error 5 for an unknown name.
bool Colour(sigilo_scanner* s, SInt16* id, UInt8* none) {
  // A quoted "N" does not count as none, so a colour that is really called N can still be named.
  if ((s->token[0] == 'N' || s->token[0] == 'n') && s->token[1] == 0 && !s->quoted) {
    if (none) *none = 1;
    return true;
  }
  // The lookup works on a copy, so an unknown name leaves the caller's colour as it was.
  SInt16 v = *id;
  if (!sigilo_getcolorbyname(&v, s->token, s->document)) {
    Fail(s, 5);
    return false;
  }
  *id = v;
  if (none) *none = 0;
  return true;
}

// The host's bitmap frames for old-numbered frame styles, made again for another document.
void FetchFrames(sigilo_scanner* s) {
  // The list depends on the document, so it is reused only while the same document is being
  // scanned.
  if (s->bitmapframesfetched && s->framesdoc == SInt32(s->document)) return;
  std::vector<SInt16> ids = xtgetframeresids();
  std::vector<SInt16> codes;
  // The code is the resource id divided by 256. Sorting matters because an old style number picks
  // a frame by its rank among the codes, not by its id.
  for (SInt16 id : ids) codes.push_back(SInt16(id / 256));
  std::sort(codes.begin(), codes.end());
  // At most 64 codes are kept, and framecount is the bound FrameStyle checks before it indexes
  // frames.
  s->framecount = SInt16(std::min<size_t>(codes.size(), 64));
  std::copy(codes.begin(), codes.begin() + s->framecount, s->frames);
  s->framesdoc = SInt32(s->document);
  s->bitmapframesfetched = 1;
}

// A quoted style is looked up among the document's line styles first and then among the bitmap
// frame names, so a line style wins when both have the name. An unquoted number is read by the
// rules of the tag version. framekind tells which of the two lists framecode belongs to: 0 for
// line styles, 1 for bitmap frames.
void FrameStyle(sigilo_scanner* s) {
  sigilo_pendingbox& b = s->pendingbox;
  if (s->quoted) {
    SInt16 id = 0;
    if (sigilo_getlandfbyname(&id, s->token, s->document)) {
      b.framekind = 0;
      b.framecode = id;
      return;
    }
    for (SInt32 code = 0; code <= 255; ++code) {
      Str255 name;
      if (!sigilo_getbitmapframename(name, code)) continue;
      if (xcsicmp_str(s->token, name) == 0) {
        b.framekind = 1;
        b.framecode = SInt16(code);
        return;
      }
    }
    Fail(s, 8);
    return;
  }
  SInt16 n = 0;
  if (!sigilo_token2int(s, &n, 0, 0, 0, 10000)) return;
  // From version 2 on, the number is the bitmap frame's code itself; the branches below apply to
  // older numbering.
  if (s->version >= (2 << 16)) {
    b.framekind = 1;
    b.framecode = n;
  } else if (n < 1) {
    Fail(s, 8);
  } else if (n <= 7) {
    b.framekind = 0;
    // Old number 1 becomes line style 0, and 2 to 7 become 5 to 10.
    b.framecode = SInt16(n == 1 ? 0 : n + 3);
  } else {
    if (s->document == kXPNoDoc) {
      Fail(s, 8);
      return;
    }
    FetchFrames(s);
    // Old number 8 is the first bitmap frame. With three frames fetched, 8 to 10 are valid and
    // read frames[0] to frames[2], while 11 fails here.
    if (n - 7 > s->framecount) {
      Fail(s, 8);
      return;
    }
    b.framekind = 1;
    b.framecode = s->frames[n - 8];
  }
}

// The slot that list position p addresses for a kind and its tag flags; -1 past the last.
SInt32 SlotOf(Kind kind, SInt32 flags, SInt32 p) {
  // These sequences leave out slots that a layout does not offer. An anchored box has no slots 0
  // and 1 for its position, a free box has no slot 7 for anchor alignment, and the lines'
  // sequences also omit 4, 5, 13 and 14.
  static const SInt32 kFree1[] = {0, 1, 2, 3, 8};
  static const SInt32 kAnch1[] = {2, 3, 7, 9};
  static const SInt32 kFree2[] = {0, 1, 2, 3, 4, 5, 6, 8};
  static const SInt32 kAnch2[] = {2};
  static const SInt32 kLineFree[] = {0, 1, 2, 3, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18};
  static const SInt32 kLineAnch[] = {2, 3, 6, 7, 9, 10, 11, 12, 15, 16, 17, 18};
  const SInt32* seq;
  SInt32 n;
  bool open = true;  // the slots go on one by one after the sequence
  const bool free = flags & kFreeBox, second = flags & kSecondLayout;
  if (kind == kLine) {
    seq = free ? kLineFree : kLineAnch;
    n = free ? 14 : 12;
    open = false;
  } else if (second) {
    seq = free ? kFree2 : kAnch2;
    n = free ? 8 : 1;
  } else {
    seq = free ? kFree1 : kAnch1;
    n = free ? 5 : 4;
  }
  if (p < n) return seq[p];
  // In the first layout of a free box, position 4 is slot 8 and position 5 gives 8 + (5 - 5 + 1) =
  // 9, after which slots follow in step. A line's sequence is complete, so a later position gives
  // -1.
  return open ? seq[n - 1] + (p - n + 1) : -1;
}

// The last slot is the layer name and the one before it the box name; SlotHandler relies on this
// for each kind. A new kind-specific slot must therefore move this number too.
SInt32 LastSlot(Kind kind) { return kind == kText ? 24 : kind == kPicture ? 26 : kind == kNone ? 17 : 18; }

// Recovers the kind from the pending box for sigilo_boxformats, which is not told it. This works
// because the shapes set while reading a line stay within 1 to 4, and those set for other boxes
// are 5 or more.
Kind KindOf(const sigilo_scanner* s) {
  const sigilo_pendingbox& b = s->pendingbox;
  if (b.content == 3) return kText;
  if (b.content == 4) return kPicture;
  return b.shape >= 1 && b.shape <= 4 ? kLine : kNone;
}

// The option letters: bit (letter - 'A').
void Options(sigilo_scanner* s, Kind kind) {
  sigilo_pendingbox& b = s->pendingbox;
  for (SInt32 i = 0; s->token[i]; ++i) {
    SInt32 c = Upper(s->token[i]);
    switch (c) {
      case 'A': if (kind == kText) b.options |= 1u << 0; break;
      case 'P': if (kind == kPicture) b.options |= 1u << ('P' - 'A'); break;
      // Shape 2 is still within 1 to 4, so KindOf goes on seeing a line.
      case 'O': if (kind == kLine) b.shape = 2; break;
      // This only sets a mark, because the end point slots come earlier in the list. EndLine later
      // decides how to read the two stored values.
      case 'R': if (kind == kLine) s->placesize.linebyangle = 1; break;
      case 'K': s->placesize.kflag = 1; break;
      case 'U': s->placesize.uflag = 1; break;
      case 'B': case 'H': case 'L': case 'V': b.options |= UInt16(1u << (c - 'A')); break;
      default: Fail(s, 1); return;
    }
  }
}

void Runaround(sigilo_scanner* s, SInt32 sub, Kind kind) {
  sigilo_pendingbox& b = s->pendingbox;
  if (Plain(sub)) {
    // A token longer than one character becomes 0, which matches no case and so fails with error
    // 1.
    SInt32 c = s->token[1] ? 0 : Upper(s->token[0]);
    SInt32 t = -1;
    switch (c) {
      case 'N': t = 0; break;
      case 'I': case 'J': case 'X': t = 1; break;
      default:
        // The letters below are valid for pictures alone; for another kind they leave t at -1 and
        // fail.
        if (kind == kPicture) {
          switch (c) {
            case 'A': t = 8; break;
            case 'B': t = 2; break;
            case 'C': t = 4; break;
            case 'E': t = 3; break;
            case 'S': t = 7; break;
            case 'W': t = 5; break;
            case 'F': t = 1; break;
            default: break;
          }
        }
    }
    if (t < 0)
      Fail(s, 1);
    else
      b.runtype = UInt8(t);
    return;
  }
  switch (sub) {
    case 1:
      for (SInt32 i = 0; s->token[i]; ++i) {
        SInt32 c = Upper(s->token[i]);
        if (c == 'E') b.runflags |= 1;
        if (c == 'I') b.runflags |= 2;
        if (c == 'O') b.runflags |= 4;
      }
      break;
    case 2: {
      SInt16 v = b.runvalue;
      if (sigilo_token2int(s, &v, 0, 0, 0, 255)) b.runvalue = UInt8(v);
      break;
    }
    case 3: b.runvalues[0] = Len(s, b.runvalues[0], 0, 288 * kPt); break;
    case 4: b.runvalues[1] = Len(s, b.runvalues[1], 0, 100 * kPt); break;
    case 5: b.runvalues[2] = Pct(s, b.runvalues[2], 0, kPt); break;
    default: break;
  }
}

// The item after a mark: a length with a "?" or "!" and a margin, as W and H take it.
void SizeWithMargin(sigilo_scanner* s, Fixed* size, bool text, UInt8* relative, UInt8* fit, Fixed* margin) {
  // For text the margin may not be negative; other kinds accept one down to -kMax. The caller's
  // margin changes only when the token carries a mark, and the size is read in either case.
  SInt16 mark = 0;
  Fixed m = *margin;
  if (sigilo_tokenhasmargin(s, &mark, &m, text ? 0 : -kMax, kMax)) {
    *margin = m;
    if (mark == '?') *relative = 1;
    else *fit = 1;
  }
  *size = Len(s, *size, kPt, kMax);
}

// Resets geometry, placement, blend values and names to a 72 pt square at 0, 0. It does so even
// when keepboxdefaults has made sigilo_setboxdefaults keep the rest of the previous box.
void Begin(sigilo_scanner* s, SInt32 flags) {
  sigilo_placesize& p = s->placesize;
  sigilo_pendingbox& b = s->pendingbox;
  b.top = 0;
  b.left = 0;
  b.bottom = 72 * kPt;
  b.right = 72 * kPt;
  // The clearing has to come before the two assignments below, or it would wipe them.
  std::memset(&p, 0, sizeof p);
  p.anchored = (flags & kFreeBox) ? 0 : 1;
  p.refnumber = 1;
  b.blendgiven = 0;
  b.blendkind = 10000;
  b.blendcolor = 1;
  b.blend1 = b.blend2 = kPt;
  b.blendangle = 0;
  s->boxname[0] = 0;
  s->layername[0] = 0;
  s->errarg = 0;
}

// The sizes a box needs for its frame (and, for text, insets and columns).
void CheckSize(sigilo_scanner* s, const sigilo_boxminimum& least) {
  // The minimums are widened to 64 bits so that the subtraction in the tests cannot overflow.
  const SInt64 minWidth = least.width, minHeight = least.height;
  const sigilo_pendingbox& b = s->pendingbox;
  const bool anchored = s->placesize.anchored;
  if (!s->placesize.wskip && (b.right - b.left) - minWidth < 0) {
    Fail(s, 10);
    // errarg is the item's place in the list counted from 1. Width and height come first and
    // second for an anchored box, but third and fourth for a free one, after X and Y.
    s->errarg = anchored ? 1 : 3;
  } else if (!s->placesize.hskip && (b.bottom - b.top) - minHeight < 0) {
    Fail(s, 10);
    s->errarg = anchored ? 2 : 4;
  }
}

// Turns the line's two points, or its start, angle and length, into a flat box of zero height plus
// a rotation about its midpoint. From 0, 0 to 100, 100 the angle is -45 and the length 141.42, so
// top and bottom become 50, left -20.71 and right 120.71.
void EndLine(sigilo_scanner* s) {
  sigilo_pendingbox& b = s->pendingbox;
  double angle, length, dx, dy;
  if (s->placesize.linebyangle) {
    angle = b.right / 65536.0;   // slot 2
    length = b.bottom / 65536.0; // slot 3
  } else {
    dx = (b.right - b.left) / 65536.0;
    dy = (b.bottom - b.top) / 65536.0;
    // Vertical values grow downwards, so the sign is turned to make an upward slope a positive
    // angle.
    angle = -std::atan2(dy, dx) * 180.0 / M_PI;
    length = std::sqrt(dx * dx + dy * dy);
  }
  // A line whose two points coincide gets length 1 here instead of 0.
  length = std::clamp(length, 1.0, 3456.0);
  while (angle > 360) angle -= 360;
  while (angle < -360) angle += 360;
  dx = length * std::cos(angle * M_PI / 180.0);
  dy = -length * std::sin(angle * M_PI / 180.0);
  // The midpoint lies half of dx and dy from the start. Going back half the length from there
  // gives the left edge of the unrotated line.
  const double top = b.top / 65536.0 + dy / 2, left = b.left / 65536.0 + (dx - length) / 2;
  b.top = b.bottom = Fixed(std::lround(top * 65536.0));
  b.left = Fixed(std::lround(left * 65536.0));
  b.right = b.left + Fixed(std::lround(length * 65536.0));
  b.angle = Fixed(std::lround(angle * 65536.0));
}

void SlotHandler(sigilo_scanner* s, Kind kind, SInt32 slot, SInt32 sub, SInt32 flags);

// The shared driver behind the four list handlers. A begin call resets the box, an item call goes
// to a slot, and an end call settles values that depend on several items.
void KindHandler(sigilo_scanner* s, Kind kind, SInt32 position, SInt32 sub, SInt32 flags) {
  sigilo_pendingbox& b = s->pendingbox;
  if (position == kSigiloListBegin) {
    // Both tables are indexed by Kind, so their order must follow the enum.
    static const UInt8 kContent[] = {3, 4, 0, 0}, kShape[] = {5, 5, 5, 1};
    // The defaults come first because they clear the whole pending box, including the rectangle
    // that the begin call of sigilo_boxformats then sets.
    sigilo_setboxdefaults(s, kContent[kind], kShape[kind]);
    sigilo_boxformats(s, kSigiloListBegin, -1, nullptr, flags);
    if (kind == kPicture) {
      s->fitcode = 1;
      s->picpath[0] = 0;
      s->picstring[0] = 0;
      s->picpage = 1;
      // -1 lies outside the 0 to 3 that slot 23 accepts, so it shows that no number was given.
      s->picnumber2 = -1;
    }
    return;
  }
  if (position == kSigiloListEnd) {
    // This must run before the origin is added. With option R, right and bottom still hold an
    // angle and a length, and shifting those would spoil them.
    if (kind == kLine && !s->error) EndLine(s);
    sigilo_boxformats(s, kSigiloListEnd, -1, nullptr, flags);
    if (s->error) return;
    if (kind == kText) {
      // A single column, or a gutter under 3 pt, ends up with 3 pt. This is done before the size
      // check, which uses the gutter.
      if (b.columns < 2 || b.gutter < 3 * kPt) b.gutter = 3 * kPt;
      b.multiinsets = !(b.insets[0] == b.insets[1] && b.insets[1] == b.insets[2] && b.insets[2] == b.insets[3]);
      // Insets are stored as top, left, right, bottom, so 1 and 2 add to the width and 0 and 3 to
      // the height.
      CheckSize(s, sigilo_minimumsize(true, b.framewidth, b.insets[1] + b.insets[2], b.insets[0] + b.insets[3],
                                      b.columns, b.gutter));
    } else if (kind != kLine) {
      CheckSize(s, sigilo_minimumsize(false, b.framewidth, 0, 0, 0, 0));
    }
    return;
  }
  if (s->error) return;
  // A box tag needs a real list, so the closed and bare forms are errors.
  if (position == kSigiloListClosed || position == kSigiloListBare) {
    s->error = 1;
    return;
  }
  SlotHandler(s, kind, SlotOf(kind, flags, position), sub, flags);
}

// One slot of a box kind's list.
void SlotHandler(sigilo_scanner* s, Kind kind, SInt32 slot, SInt32 sub, SInt32 flags) {
  sigilo_pendingbox& b = s->pendingbox;
  // Items past the end of the list's layout are dropped without an error.
  if (slot < 0 || slot > LastSlot(kind)) return;
  if (slot == LastSlot(kind)) {  // the layer: free boxes only
    if (!s->placesize.anchored) xcscpy(s->layername, 256, s->token);
    return;
  }
  if (slot == LastSlot(kind) - 1) {
    xcscpy(s->boxname, 256, s->token);
    return;
  }
  // Slots 2 and 3 are width and height in sigilo_boxformats, so a line has to catch them before
  // the shared call below.
  if (kind == kLine && (slot == 2 || slot == 3)) {
    if (Plain(sub)) {
      // The end point; with option R (read later) the angle and the length.
      if (slot == 2) b.right = Len(s, b.right, -kMax, kMax);
      else b.bottom = Len(s, b.bottom, -kMax, kMax);
    }
    return;
  }
  if (slot < 16) {
    sigilo_boxformats(s, slot, sub, nullptr, flags);
    return;
  }
  // Of the slots from 16 up, the text insets and the picture's file take further sub-list items;
  // elsewhere those items are ignored.
  if (!Plain(sub) && !(kind == kText && slot == 18) && !(kind == kPicture && slot == 23)) return;
  switch (kind) {
    case kText:
      switch (slot) {
        case 16: {
          SInt16 v = b.columns;
          if (sigilo_token2int(s, &v, 1, 0, 1, 30)) b.columns = v;
          break;
        }
        case 17: b.gutter = Len(s, b.gutter, 0, 288 * kPt); break;
        case 18:
          // A plain value sets all four insets, while a sub-list sets them one at a time.
          if (sub < 0) {
            Fixed v = Len(s, b.insets[0], 0, 288 * kPt);
            for (Fixed& i : b.insets) i = v;
          } else if (sub < 4) {
            static const int kOrder[] = {0, 1, 3, 2};  // top, left, bottom, right into top, left, right, bottom
            // A sub-list of 1, 2, 3, 4 is top 1, left 2, bottom 3, right 4 and is stored as 1, 2,
            // 4, 3.
            b.insets[kOrder[sub]] = Len(s, b.insets[kOrder[sub]], 0, 288 * kPt);
          }
          break;
        case 19: b.firstbaseline = Len(s, b.firstbaseline, 0, 648 * kPt); break;
        case 20: {
          SInt32 c = s->token[1] ? 0 : s->token[0];
          // Only lower case is accepted. The value for "a" contains the bit for "c", and both are
          // added to the existing bits.
          if (c == 'c') b.baselinemin |= 0x08;
          else if (c == 'a') b.baselinemin |= 0x18;
          else Fail(s, 1);
          break;
        }
        case 21: {
          SInt32 c = Upper(s->token[0]);
          // The test for 0 is needed because strchr would find the string's terminator and give
          // index 4. The limit of 128 keeps a wide character from being cut down to one of the
          // letters.
          const char* at = c && c < 128 ? std::strchr("TCBJ", char(c)) : nullptr;
          if (at) b.valign = UInt8(at - "TCBJ");
          else Fail(s, 1);
          break;
        }
        case 22: b.interparamax = Len(s, b.interparamax, 0, 1080 * kPt); break;
        default: break;
      }
      break;
    case kPicture:
      switch (slot) {
        case 16: {
          SInt32 fit = TokenLetterIndex(s, "MCFAL");  // fit codes 1 to 5
          if (fit >= 0) s->fitcode = SInt16(fit + 1);
          else Fail(s, 1);
          break;
        }
        // Scales run from 10% to 1000%, with kPt standing for 100%.
        case 17: b.scaleacross = Pct(s, b.scaleacross, kPt / 10, 10 * kPt); break;
        case 18: b.scaledown = Pct(s, b.scaledown, kPt / 10, 10 * kPt); break;
        case 19: b.offacross = Len(s, b.offacross, -kMax, kMax); break;
        case 20: b.offdown = Len(s, b.offdown, -kMax, kMax); break;
        case 21: b.picangle = Num(s, b.picangle, -360 * kPt, 360 * kPt); break;
        case 22: b.picskew = Num(s, b.picskew, -75 * kPt, 75 * kPt); break;
        case 23:
          if (sub < 1) {
            if (!s->quoted) Fail(s, 1);
            else xcscpy(s->picpath, 257, s->token);
          } else if (sub == 1) {
            SInt16 v = s->picpage;
            if (sigilo_token2int(s, &v, 1, 0, 1, 32767)) s->picpage = v;
          } else if (sub == 2) {
            SInt16 v = s->picnumber2;
            if (sigilo_token2int(s, &v, 0, 0, 0, 3)) s->picnumber2 = v;
          }
          break;
        case 24:
          if (xcslen(s->token) > 15) Fail(s, 1);
          else xcscpy(s->picstring, 17, s->token);
          break;
        default: break;
      }
      break;
    case kLine:
      if (slot == 16) {
        SInt32 found = -1;
        for (SInt32 i = 0; i < 6 && found < 0; ++i)
          if (xcsicmp_str(s->token, sigilo_getendcapsname(i)) == 0) found = i;
        if (found < 0) Fail(s, 10);
        else b.lineends = UInt8(found);
      }
      break;
    default: break;
  }
}

// Reads the optional "u" and "2" after the tag letters, then the list. The longest name, such as
// "&tbu2", takes 6 of the 8 characters with its terminator.
void ReadBox(sigilo_scanner* s, Kind kind, const char* base) {
  SInt32 flags = 0;
  char name[8];
  std::strcpy(name, base);
  SInt32 c = sigilo_getc(s);
  if (c == 'u') {
    flags |= kFreeBox;
    std::strcat(name, "u");
    c = sigilo_getc(s);
  }
  // Lines have no second layout, so after a line tag a "2" goes back to the input, as does any
  // other character that is not part of the name.
  if (c == '2' && kind != kLine) {
    flags |= kSecondLayout;
    std::strcat(name, "2");
  } else if (c >= 0) {
    sigilo_ungetc(s);
  }
  SetName(s, name);
  static const sigilo_listhandler kHandlers[] = {sigilo_textbox, sigilo_picbox, sigilo_nonebox, sigilo_linebox};
  SInt16 ok = sigilo_scanlist2(s, kHandlers[kind], nullptr, flags, '(', ')', ',', 0);
  if (kind == kText) {
    SInt32 error = s->error;
    // The error is set aside while the state changes and then put back. If the list had no error,
    // one raised by the state change stays.
    s->error = 0;
    sigilo_setstate(s, 10);  // a text box begins even when its list failed
    if (error) s->error = error;
  } else if (ok) {
    sigilo_setstate(s, 12);
  }
}


// The box's X: the value with its origin (the page, the spread "B" or an earlier box's corner),
// then the origin, the earlier box by its number or name, and the frame it is measured from.
void Origin(sigilo_scanner* s, SInt32 sub) {
  sigilo_pendingbox& b = s->pendingbox;
  sigilo_placesize& p = s->placesize;
  if (Plain(sub)) {
    // The origin suffix is cut off before the number is read. "12TL3" has a digit at the end and a
    // corner before it, so it gives mode 2, corner 0, box 3 and leaves "12".
    SInt32 n = xcslen(s->token);
    SInt32 mode = 1;
    if (n >= 1 && (s->token[n - 1] == 'B' || s->token[n - 1] == 'b')) {
      mode = 3;
      s->token[n - 1] = 0;
    } else if (n >= 3 && s->token[n - 1] >= '0' && s->token[n - 1] <= '9' && Corner(s->token, n - 3) >= 0) {
      mode = 2;
      p.corner = UInt8(Corner(s->token, n - 3));
      p.refnumber = SInt16(s->token[n - 1] - '0');
      s->token[n - 3] = 0;
    }
    Fixed v = Len(s, 0, -kMax, kMax);
    if (s->error) return;
    p.mode = UInt8(mode);
    // The right edge moves by the same amount, so the width is kept. From 0 and 72 a value of 100
    // gives 100 and 172; assigning left first would make the difference 0.
    b.right += v - b.left;
    b.left = v;
  } else if (sub == 1) {
    SInt32 c = Upper(s->token[0]);
    if ((c == 'P' || c == 'B') && !s->token[1]) {
      p.mode = 3;
    } else if (xcslen(s->token) == 2 && Corner(s->token, 0) >= 0) {
      p.mode = 2;
      p.corner = UInt8(Corner(s->token, 0));
    } else {
      Fail(s, 1);
    }
  } else if (sub == 2) {
    if (s->quoted) {
      ucscpyn(p.refname, 33, s->token, std::min<SInt32>(xcslen(s->token), 32));
    } else {
      SInt16 v = p.refnumber;
      if (sigilo_token2int(s, &v, 1, kSigiloStrict, 0, 100)) p.refnumber = v;
    }
    // Naming a box by number or name selects mode 2, whatever the item before it chose.
    p.mode = 2;
  } else if (sub == 3) {
    SInt32 c = s->token[1] ? 0 : Upper(s->token[0]);
    if (c == 'S') p.refframe = 0;
    else if (c == 'P') p.refframe = 1;
    else if (c == 'D') p.refframe = 2;
    else Fail(s, 1);
  }
}

// The box's width or height: the size with its margin, the fit letters, the margin, the
// second size and (the height only) the value of the leading or space choice.
void WidthOrHeight(sigilo_scanner* s, bool w, SInt32 sub, Kind kind) {
  sigilo_pendingbox& b = s->pendingbox;
  sigilo_placesize& p = s->placesize;
  if (Plain(sub)) {
    // The size is taken from the edges and written back against left or top. X and Y move both
    // edges together, so the size does not depend on them.
    Fixed size = w ? b.right - b.left : b.bottom - b.top;
    SizeWithMargin(s, &size, kind == kText, w ? &p.wrelative : &p.hrelative, w ? &p.wfit : &p.hfit,
                   w ? &p.wmargin : &p.hmargin);
    if (w) b.right = b.left + size;
    else b.bottom = b.top + size;
  } else if (sub == 1) {
    // Letters may be combined. "R" makes CheckSize skip this dimension, and "L" and "B" are valid
    // for the height alone.
    for (SInt32 i = 0; s->token[i]; ++i) {
      SInt32 c = Upper(s->token[i]);
      if (c == '?' || c == 'S') (w ? p.wrelative : p.hrelative) = 1;
      else if (c == 'F') (w ? p.wfit : p.hfit) = 1;
      else if (c == 'R') (w ? p.wskip : p.hskip) = 1;
      else if (!w && (c == 'L' || c == 'B')) p.hchoice = UInt8(c);
      else return Fail(s, 1);
    }
  } else if (sub == 2) {
    Fixed& m = w ? p.wmargin : p.hmargin;
    m = Len(s, m, -kMax, kMax);
  } else if (sub == 3) {
    Fixed& v = w ? p.wsecond : p.hsecond;
    v = Len(s, v, -kMax, kMax);
  } else if (sub == 4 && !w) {
    // The value means nothing without the L or B letter from the second item, so it fails if none
    // was given.
    if (!p.hchoice) Fail(s, 1);
    else p.hvalue = Len(s, p.hvalue, -kMax, kMax);
  }
}

}  // namespace

// Fills the pending box for a new content and shape. When keepboxdefaults is set it returns at
// once, so the previous box's values carry over.
void sigilo_setboxdefaults(sigilo_scanner* s, UInt8 content, UInt8 shape) {
  if (s->keepboxdefaults) return;
  sigilo_pendingbox& b = s->pendingbox;
  std::memset(&b, 0, sizeof b);
  b.content = content;
  b.shape = shape;
  const bool line = shape >= 1 && shape <= 4;
  b.framecolor = 1;
  b.gapcolor = 0;
  b.frameshade = b.frame2 = kPt;
  // A line starts with a full gap shade and runaround type 0, other boxes with no gap shade and
  // type 1.
  b.gapshade = line ? kPt : 0;
  b.gap2 = kPt;
  b.runtype = line ? 0 : 1;
  b.bgcolor = 0;
  b.bgshade = b.bg2 = kPt;
  if (content == 3) {
    b.columns = 1;
    b.gutter = 3 * kPt;
  }
  if (content == 4) b.scaleacross = b.scaledown = kPt;
}

// Handles the slots that the box kinds share, together with the begin and end calls. The slot
// numbers are those SlotOf returns, not positions in the list.
void sigilo_boxformats(sigilo_scanner* s, SInt32 slot, SInt32 sub, void*, SInt32 flags) {
  sigilo_pendingbox& b = s->pendingbox;
  sigilo_placesize& p = s->placesize;
  const Kind kind = KindOf(s);
  if (slot == kSigiloListBegin) {
    Begin(s, flags);
    return;
  }
  if (slot == kSigiloListEnd) {
    // The origin moves free boxes in mode 1, which Origin sets for a plain X. Boxes placed by the
    // spread or by another box stay as read.
    if (!p.anchored && p.mode == 1 && s->originactive) {
      b.left += s->originx;
      b.right += s->originx;
      b.top += s->originy;
      b.bottom += s->originy;
    }
    return;
  }
  if (s->error) return;
  switch (slot) {
    case 0:
      Origin(s, sub);
      break;
    case 1:
      if (Plain(sub)) {
        Fixed v = Len(s, b.top, -kMax, kMax);
        // The bottom moves first by the same distance, which keeps the height, as Origin does for
        // the width.
        b.bottom += v - b.top;
        b.top = v;
      }
      break;
    case 2:
    case 3:
      WidthOrHeight(s, slot == 2, sub, kind);
      break;
    case 4: if (Plain(sub)) b.angle = Num(s, b.angle, -360 * kPt, 360 * kPt); break;
    case 5: if (Plain(sub)) b.skew = Num(s, b.skew, -75 * kPt, 75 * kPt); break;
    case 6: if (Plain(sub)) Options(s, kind); break;
    case 7:
      if (!p.anchored) break;
      if (Plain(sub)) {
        SInt32 c = s->token[1] ? 0 : Upper(s->token[0]);
        if (c == 'A') b.anchoralign = 1;
        else if (c == 'B') b.anchoralign = 0;
        else Fail(s, 1);
      } else if (sub == 1) {
        // The offset is stored with the opposite sign to the tag's, so the current value is turned
        // before reading and the result turned back.
        Fixed v = Len(s, -b.anchoroffset, -792 * kPt, 828 * kPt);
        b.anchoroffset = -v;
      }
      break;
    case 8: Runaround(s, sub, kind); break;
    case 9:
      if (Plain(sub)) {
        b.framewidth = Len(s, b.framewidth, 0, 504 * kPt);
      } else if (sub == 1) {
        if (kind == kLine) {
          Fail(s, 1);
        } else if ((s->token[0] == 'O' || s->token[0] == 'o') && !s->token[1]) {
          b.shape = 9;
        } else {
          Fixed r = Len(s, b.radius, 0, 288 * kPt);
          // A radius of 0 changes neither the radius nor the shape. Any other one makes the box
          // shape 6, which the third item can then change to 7 or 8.
          if (!s->error && r != 0) {
            b.radius = r;
            b.shape = 6;
          }
        }
      } else if (sub == 2 && b.shape >= 6 && b.shape <= 8) {
        SInt32 c = s->token[1] ? 0 : Upper(s->token[0]);
        if (c == 'V') b.shape = 6;
        else if (c == 'C') b.shape = 7;
        else if (c == 'S') b.shape = 8;
        else Fail(s, 1);
      }
      break;
    case 10:
      if (Plain(sub)) Colour(s, &b.framecolor, &b.framenone);
      else if (sub == 1) Colour(s, &b.gapcolor, &b.gapnone);
      break;
    case 11:
      if (Plain(sub)) b.frameshade = Pct(s, b.frameshade, 0, kPt);
      else if (sub == 1) b.gapshade = Pct(s, b.gapshade, 0, kPt);
      else if (sub == 2) b.frame2 = Pct(s, b.frame2, 0, kPt);
      else if (sub == 3) b.gap2 = Pct(s, b.gap2, 0, kPt);
      break;
    case 12: if (Plain(sub)) FrameStyle(s); break;
    case 13: sigilo_bgcolor(s, slot, sub, nullptr, flags); break;
    case 14: sigilo_bgshade(s, slot, sub, nullptr, flags); break;
    case 15: {
      if (sub < 0) {
        Fixed v = Len(s, b.outsets[0], -288 * kPt, 288 * kPt);
        for (Fixed& o : b.outsets) o = v;
      } else if (sub < 4) {
        b.outsets[sub] = Len(s, b.outsets[sub], -288 * kPt, 288 * kPt);
      }
      // Anchored lists in the first layout have no runaround slot, so giving an outset is what
      // turns runaround on there.
      if (p.anchored && !(flags & kSecondLayout)) b.runtype = 1;
      break;
    }
    default: break;
  }
}

// The first item is the background colour, and the next three describe a blend. An unmatched blend
// name stores kind 0 without failing, and items after the fourth return before blendgiven is set.
void sigilo_bgcolor(sigilo_scanner* s, SInt32, SInt32 sub, void*, SInt32) {
  sigilo_pendingbox& b = s->pendingbox;
  if (Plain(sub)) {
    Colour(s, &b.bgcolor, &b.bgnone);
    return;
  }
  if (sub == 1) {
    Colour(s, &b.blendcolor, nullptr);
  } else if (sub == 2) {
    SInt32 kind = 0;
    for (SInt16 row = 0; row < 7; ++row)
      if (xcsicmp_str(s->token, sigilo_getblendstylename(row)) == 0 ||
          xcsicmp_str(s->token, sigilo_getblendstyleabbrev(row)) == 0) {
        kind = sigilo_getblendstylekind(row);
        break;
      }
    b.blendkind = kind;
  } else if (sub == 3) {
    b.blendangle = Num(s, b.blendangle, -360 * kPt, 360 * kPt);
  } else {
    return;
  }
  b.blendgiven = 1;
}

void sigilo_bgshade(sigilo_scanner* s, SInt32, SInt32 sub, void*, SInt32) {
  sigilo_pendingbox& b = s->pendingbox;
  if (Plain(sub)) b.bgshade = Pct(s, b.bgshade, 0, kPt);
  else if (sub == 1) b.bg2 = Pct(s, b.bg2, 0, kPt);
  else if (sub == 2) b.blend1 = Pct(s, b.blend1, 0, kPt);
  else if (sub == 3) b.blend2 = Pct(s, b.blend2, 0, kPt);
  // The first two shades belong to the background itself; only the blend's own shades mark a blend
  // as given.
  if (sub == 2 || sub == 3) b.blendgiven = 1;
}

void sigilo_textbox(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  KindHandler(s, kText, position, sub, flags);
}
void sigilo_picbox(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  KindHandler(s, kPicture, position, sub, flags);
}
void sigilo_nonebox(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  KindHandler(s, kNone, position, sub, flags);
}
// The second layout flag is masked out, because lines have a single order of slots.
void sigilo_linebox(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32 flags) {
  KindHandler(s, kLine, position, sub, flags & kFreeBox);
}

void sigilo_groupboxes(sigilo_scanner* s, SInt32 position, SInt32 sub, void*, SInt32) {
  if (position == kSigiloListBegin) {
    s->groupcount = 0;
    return;
  }
  if (position == kSigiloListEnd || s->error) return;
  // Accepts up to 100 plain numbers. Sub-lists and the negative positions of closed or bare lists
  // are errors, and groupcount grows only when a number was read.
  if (position < 0 || position >= 100 || sub >= 0) {
    s->error = 1;
    return;
  }
  SInt16 v = 0;
  if (sigilo_token2int(s, &v, 0, 0, 0, 10000)) s->grouplist[s->groupcount++] = v;
}

// Collects the offsets while the list is read and applies them at its end, so a failed list leaves
// the origin's coordinates alone.
void sigilo_origin(sigilo_scanner* s, SInt32 position, SInt32, void*, SInt32) {
  if (position == kSigiloListBegin) {
    s->tagx = s->tagy = 0;
    s->originreset = 0;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) return;
    if (s->originreset) {
      s->originactive = 0;
      s->originsticky = 0;
    } else if (!s->originactive) {
      s->originactive = 1;
      s->originx = s->tagx;
      s->originy = s->tagy;
    } else if (!s->originsticky) {
      s->originx += s->tagx;
      s->originy += s->tagy;
    }
    return;
  }
  if (ListStopped(s, position)) return;
  if (position == kSigiloListBare) {
    s->originreset = 1;
    return;
  }
  if (position == 0) s->tagx = Len(s, s->tagx, -kMax, kMax);
  else if (position == 1) s->tagy = Len(s, s->tagy, -kMax, kMax);
  else if (position == 2 && (s->token[0] == 's' || s->token[0] == 'S') && !s->token[1]) s->originsticky = 1;
}

// Runs one slot directly, without a list, so the caller passes a slot number. Content 4 means a
// picture and anything else is taken as text.
void sigilo_boxkindslot(sigilo_scanner* s, SInt32 content, SInt32 slot, SInt32 sub, SInt32 flags) {
  SlotHandler(s, content == 4 ? kPicture : kText, slot, sub, flags);
}

// Returns 1 when the tag was taken, even if its list failed, and 0 when it was not recognised.
SInt16 sigilo_readboxtag(sigilo_scanner* s, char c) {
  if (sigilo_readmacroorlink(s, c)) return 1;
  SInt32 d;
  switch (c) {
    case 't':
      d = sigilo_getc(s);
      if (d == 'b') {
        ReadBox(s, kText, "&tb");
        return 1;
      }
      if (d == 'e') {
        SetName(s, "&te");
        sigilo_setstate(s, 11);
        return 1;
      }
      if (sigilo_readtabletag(s, d)) return 1;
      break;
    case 'p':
    case 'n':
    case 'l':
      d = sigilo_getc(s);
      if (d == 'b') {
        ReadBox(s, c == 'p' ? kPicture : c == 'n' ? kNone : kLine, c == 'p' ? "&pb" : c == 'n' ? "&nb" : "&lb");
        return 1;
      }
      break;
    case 'g':
      if (ScanListElement(s, "&g", sigilo_groupboxes, nullptr)) sigilo_setstate(s, 13);
      return 1;
    case 'o':
      ScanListElement(s, "&o", sigilo_origin, nullptr);
      return 1;
    default:
      return 0;
  }
  // The character read after c goes back so that the caller can try another meaning; c itself is
  // not put back.
  if (d >= 0) sigilo_ungetc(s);
  return 0;
}
