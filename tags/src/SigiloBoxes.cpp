// Box tags (&tb, &pb, &nb and their u and 2 forms, &te), groups (&g), the origin of free
// boxes (&o) and masters (&m, ^m): their lists read into the item description and the box
// options the agent receives.
#include <algorithm>
#include <cmath>
#include <string>

#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"

namespace {

constexpr int32_t kCR = 13;

// The common slot that list position `position` of a box form addresses (the kind's own
// slots follow from 16 on).
int32_t BoxSlot(int32_t form, int32_t position) {
  // Each form leaves out the slots it has no use for, so the same list position means different
  // things. The plain free form jumps from 3 to 8, so its position 4 is the text wrap and its
  // position 12 reaches 16, the kind's first own slot. The plain anchored form gets there at
  // position 10, the extended free form at 15 and the extended anchored form at 14. Moving a
  // common slot number means changing these offsets too.
  const bool free = form & SigiloScanner::kBoxFree, extended = form & SigiloScanner::kBoxExtended;
  if (free && !extended) return position < 4 ? position : position + 4;  // 0-3, 8...
  if (!free && !extended) return position < 2 ? position + 2 : position == 2 ? 7 : position + 6;  // 2, 3, 7, 9...
  if (free) return position < 7 ? position : position + 1;  // 0-6, 8...
  return position + 2;  // 2-9...
}

// The position of `c` (upper-cased) in `letters`, -1 when it is not one of them.
int32_t LetterIndex(const char* letters, UniChar c) {
  // Only the scanned character is upper-cased, so the strings passed as letters have to be in
  // capitals. Callers use the index as a value or a case number, which makes the order of the
  // letters significant.
  UniChar u = UniChar(OzUnicodeUtils::ToUpper(c));
  for (int32_t k = 0; letters[k]; ++k)
    if (UniChar(letters[k]) == u) return k;
  return -1;
}

}  // namespace

// ---- Box tags

void SigiloScanner::ScanBoxTag(int32_t letter) {
  // "&tb" comes here with its "b" read; "&p" and "&n" are followed by "b".
  const int32_t k = letter == 't' ? 0 : letter == 'p' ? 1 : 2;
  if (k != 0) {
    SetErrorToken(k == 1 ? "&p..." : "&n...");
    int32_t c = sigilo_getchar();
    if (c != 'b') {
      // A return, a tag end or the end of the input is not part of the bad tag name. The first two
      // are put back for the next read; the end of input cannot be put back and is reported as an
      // event instead.
      if (c == kCR || c == -1 || c == '>') {
        if (c != -1) sigilo_ungetchar();
        if (c == -1) mEvent = kEventEnd;
        return (void)SetError(c == -1 ? 12 : c == kCR ? 13 : 2);
      }
      SetErrorTokenChar('&');
      return (void)SetError(2);
    }
  }
  int32_t form = 0;
  std::string token = k == 0 ? "&tb" : k == 1 ? "&pb" : "&nb";
  int32_t c = sigilo_getchar();
  if (c == 'u') {
    form |= kBoxFree;
    token += 'u';
    c = sigilo_getchar();
  }
  // The "u" is tested before the "2", so "&tbu2" gives both flags. A "2" read first leaves a
  // following "u" unread, to be met by the list scan.
  if (c == '2') {
    form |= kBoxExtended;
    token += '2';
  } else if (c != -1) {
    sigilo_ungetchar();
  }
  SetErrorToken(token.c_str());
  if (k == 0 && !(form & kBoxFree) && mLinkOpen) {
    // An anchored text box cannot stand inside a catalog link: the link ends here.
    mLinkOpen = false;
    SetError(43);
  }
  static const ListHandler kHandlers[] = {&SigiloScanner::sigilo_textbox, &SigiloScanner::sigilo_picbox,
                                          &SigiloScanner::sigilo_nonebox};
  // The list scan calls the handler with -4 before the elements and -3 after them. In between it
  // passes the element's position, and the form goes through unchanged so that the handler can map
  // positions to slots.
  bool done = sigilo_scanlist2(kHandlers[k], nullptr, form, '(', ')', ',', false);
  // The result of the list is not consulted for a text box: the state is pushed and the event set
  // even when the list failed, so a later "&te" still has an outer state to return to. Picture and
  // empty boxes are reported only when their list was read.
  if (k == 0) {
    // The box's text starts in normal text; its end tag brings the outer state back.
    sigilo_pushattribstate();
    mTagState = kDefNormal;
    mEvent = kEventTextBox;
  } else if (done) {
    mEvent = kEventPageItem;
  }
}

// Reports the end without restoring the attribute state that ScanBoxTag pushed; that is left to
// whoever handles the event. A catalog link still open in the box's text is closed with error 43,
// so it cannot run on into the outer text.
void SigiloScanner::ScanTextBoxEnd() {
  SetErrorToken("&te");
  if (mLinkOpen) {
    mLinkOpen = false;
    SetError(43);
  }
  mEvent = kEventTextBoxEnd;
}

// A length or a percentage of the box formats; outside its range it is error 30.
void SigiloScanner::BoxLength(double* v, double lo, double hi) {
  // A result of -1 means the value is out of range and becomes error 30. Other non-zero results
  // are already error numbers and pass through as they are.
  if (int32_t r = sigilo_token2value(v, 0, lo, hi)) SetError(r == -1 ? 30 : r);
}

// The limits are fractions, so the accepted 0 to 1 stands for 0 to 100 percent.
void SigiloScanner::BoxPercent(double* v) {
  if (int32_t r = sigilo_token2value(v, kValPercent, 0, 1)) SetError(r == -1 ? 30 : r);
}

// The box's X: the value with its origin (the page, the spread "B", or an earlier item's
// corner), then the origin, then the earlier item's number.
void SigiloScanner::BoxOriginFormat(int32_t j) {
  OzPageItemInfo& item = *mItem;
  sigilo_placesize& place = mItemOptions.placement;
  const double maxWidth = OzApplication::GetMaxPageWidth();
  if (j <= 0) {
    // The origin mark has to come off before the number is read: "36B" is cut to "36", measured
    // from the spread. Without a mark the origin is set back to the page explicitly.
    tstring::size_type n = mToken.length();
    if (n > 0 && (mToken[n - 1] == 'B' || mToken[n - 1] == 'b')) {
      mToken.resize(n - 1);
      place.origin = sigilo_placesize::kOriginSpread;
    } else if (sigilo_tokenhasrelplacement()) {
      place.origin = sigilo_placesize::kOriginReference;
      place.corner = mRelCorner;
      place.reference = int16_t(mRelDigit);
    } else {
      place.origin = sigilo_placesize::kOriginPage;
    }
    BoxLength(&item.mBounds.left, -maxWidth, maxWidth);
  } else if (j == 1) {
    if (sigilo_tokenis('P', true) || sigilo_tokenis('B', true)) {
      place.origin = sigilo_placesize::kOriginSpread;
    } else {
      // The leading \2 is the length byte of a counted string, as sigilo_tokenis expects here. The
      // index found is stored as the corner: 0 is TL, 1 BL, 2 TR and 3 BR.
      static const char* const kCorners[] = {"\2TL", "\2BL", "\2TR", "\2BR"};
      int32_t corner = -1;
      for (int32_t q = 0; q < 4 && corner < 0; ++q)
        if (sigilo_tokenis(reinterpret_cast<const unsigned char*>(kCorners[q]), true)) corner = q;
      if (corner < 0) return (void)SetError(1);
      place.origin = sigilo_placesize::kOriginReference;
      place.corner = corner;
    }
  } else if (j == 2) {
    // A reference names one of the agent's last 100 items: never outside 0..100.
    int32_t n = place.reference;
    if (int32_t r = sigilo_token2int(&n, kValRangeError, 0, sigilo_placesize::kMaxReference))
      return (void)SetError(r == -1 ? 30 : r);
    place.origin = sigilo_placesize::kOriginReference;
    place.reference = int16_t(n);
  }
}

// The box's width or height: the size with its fit mark and margin, the fit letters, the
// margin, the least size and (the height only) the extra leading or space after.
void SigiloScanner::BoxSizeFormat(bool w, int32_t j) {
  sigilo_placesize& place = mItemOptions.placement;
  const double limit = w ? OzApplication::GetMaxPageWidth() : OzApplication::GetMaxPageHeight();
  const bool text = mItem->mKind == OzPageItemInfo::kTextItem;
  const double minSize = text ? 0 : 0.25;
  // The size is kept apart from the bounds because the right and bottom edges depend on left and
  // top. The closing -3 call of sigilo_boxformats adds them up once the list has been read.
  double* size = w ? &mBoxWidth : &mBoxHeight;
  double* margin = w ? &place.widthMargin : &place.heightMargin;
  int16_t* shrink = w ? &place.shrinkWidth : &place.shrinkHeight;
  int16_t* fit = w ? &place.fitWidth : &place.fitHeight;
  switch (j) {
    case -1:
    case 0: {
      const bool marked =
          mToken.find(UniChar('?')) != tstring::npos || mToken.find(UniChar('!')) != tstring::npos;
      bool fitMark = false;
      if (marked) {
        // The mark and its margin are taken before BoxLength reads the token as a size. A text box
        // accepts no negative margin here, while the other kinds do. Shrink and fit exclude each
        // other, so setting one clears the other.
        if (!sigilo_tokenhasmargin(&fitMark, margin, text ? 0 : -limit, limit))
          return (void)SetError(9);  // the margin after the mark is no length
        *shrink = fitMark ? 0 : 1;
        *fit = fitMark ? 1 : 0;
      }
      BoxLength(size, minSize, limit);
      return;
    }
    case 1:
      // Letters can be combined and a later one overrides an earlier one it conflicts with: "SF"
      // ends as fit, "SR" as shrink plus relative. L and B are known for the height only; in a
      // width they are error 1.
      for (tstring::size_type q = 0; q < mToken.length(); ++q) {
        switch (LetterIndex(w ? "?SFR" : "?SFRLB", mToken[q])) {
          case 0: case 1: *shrink = 1; *fit = 0; break;
          case 2: *fit = 1; *shrink = 0; break;
          case 3: (w ? place.relativeWidth : place.relativeHeight) = 1; break;
          case 4: place.leadingFromItem = 1; place.spaceAfterFromItem = 0; break;
          case 5: place.spaceAfterFromItem = 1; place.leadingFromItem = 0; break;
          default: return (void)SetError(1);
        }
      }
      return;
    case 2: return BoxLength(margin, -limit, limit);
    case 3: return BoxLength(w ? &place.minWidth : &place.minHeight, -limit, limit);
    case 4:
      if (w) return;
      // The extra amount belongs to whichever of L or B was given in sub-element 1, so the
      // sub-elements must be read in order. Without either letter there is nothing to add it to,
      // which is error 1.
      if (place.leadingFromItem) return BoxLength(&place.leadingExtra, -limit, limit);
      if (place.spaceAfterFromItem) return BoxLength(&place.spaceAfterExtra, -limit, limit);
      return (void)SetError(1);
    default: return;
  }
}

// The box's text wrap: the mode, the flags, the threshold, the outset, the tolerance, the
// smoothness and the side.
void SigiloScanner::BoxWrapFormat(int32_t j) {
  OzPageItemInfo& item = *mItem;
  const bool picture = item.mKind == OzPageItemInfo::kImageItem;
  OzTextWrapInfo& wrap = item.mTextWrap;
  switch (j) {
    case -1:
    case 0: {
      // The letter's index is cast straight to OzTextWrapMode, so the string must follow the order
      // of that enumeration: "X" is 3. Boxes without a picture have just the first four modes.
      int32_t mode = mToken.length() == 1 ? LetterIndex(picture ? "NIJXBFSWCEA" : "NIJX", mToken[0]) : -1;
      if (mode < 0) return (void)SetError(1);
      wrap.mMode = OzTextWrapMode(mode);
      return;
    }
    // I, E and O set flags 2, 3 and 4. Unlike the other letter lists, this one passes over unknown
    // letters without an error.
    case 1:
      for (tstring::size_type q = 0; q < mToken.length(); ++q) {
        int32_t f = LetterIndex("IEO", mToken[q]);
        if (f >= 0) wrap.mFlags[2 + f] = 1;
      }
      return;
    case 2: {
      int32_t n = 0;
      if (int32_t r = sigilo_token2int(&n, 0, -1, 255)) return (void)SetError(r == -1 ? 30 : r);
      // The threshold is stored as two bytes, high byte first: 128 becomes 0 and 128, and -1
      // becomes 255 and 255. The cast to an unsigned 16-bit value comes first so that the shift
      // works on a non-negative number.
      wrap.mFlags[0] = uint8_t(uint16_t(n) >> 8);
      wrap.mFlags[1] = uint8_t(uint16_t(n) & 0xFF);
      return;
    }
    case 3: return BoxLength(&wrap.mReals[0], 0, 288);
    case 4: {
      if (int32_t r = sigilo_token2value(&wrap.mReals[1], kValPlain, 0, 100)) SetError(r == -1 ? 30 : r);
      return;
    }
    case 5: return BoxPercent(&wrap.mReals[2]);
    case 6: {
      int32_t side = mToken.length() == 1 ? LetterIndex("BLRTAG", mToken[0]) : -1;
      if (side < 0) return (void)SetError(1);
      wrap.mWrapSide = side;
      return;
    }
    default: return;
  }
}

// Handles what the three box kinds share. Slot -4 sets the defaults, -3 completes and checks the
// box, and 0 to 15 store one element. A negative j is an element given as a single value; from 0
// on it counts the sub-elements of a nested list, and positions a slot does not know are mostly
// ignored.
void SigiloScanner::sigilo_boxformats(int32_t slot, int32_t j, int32_t form) {
  OzPageItemInfo& item = *mItem;
  sigilo_placesize& place = mItemOptions.placement;
  const bool picture = item.mKind == OzPageItemInfo::kImageItem;
  const double maxHeight = OzApplication::GetMaxPageHeight();
  auto color = [&](OzColorInfo* info) {
    if (sigilo_tokenis('N', true)) info->Set(kOzStdColorNone);
    else if (!sigilo_getcolorbyname(mToken, info)) SetError(5);
  };
  switch (slot) {
    case -4:  // after the kind's own _init
      item.mBounds = OzRect{0, 0, 72, 72};
      item.mFillTint = 0;
      item.mGapTint = 1.0;
      mBoxWidth = mBoxHeight = 72;
      // Replaces all the options, so a kind that has defaults of its own must set them after this
      // call. The anchored flag is set below for the same reason.
      mItemOptions = TSPageItemOptions();
      place.anchored = (form & kBoxFree) ? 0 : 1;
      return;
    case -3: {
      // The edges are made from the size first and shifted afterwards, so the origin moves the box
      // without resizing it: left 10, width 72 and an origin of 20 give 30 to 102. Anchored boxes
      // and those placed from the spread or another item are not shifted.
      item.mBounds.right = item.mBounds.left + mBoxWidth;
      item.mBounds.bottom = item.mBounds.top + mBoxHeight;
      if (!place.anchored && place.origin == sigilo_placesize::kOriginPage && mOriginActive) {
        item.mBounds.left += mOriginX;
        item.mBounds.right += mOriginX;
        item.mBounds.top += mOriginY;
        item.mBounds.bottom += mOriginY;
      }
      // A plain anchored box that is not top-aligned and has no negative offset gets no wrap. This
      // runs after all elements and so also undoes the mode 1 that slot 15 may have set.
      if (place.anchored && !(form & kBoxExtended) && !item.mTopAlignedAnchor && item.mAnchorOffset >= 0)
        item.mTextWrap.mMode = 0;
      // A picture or empty box needs a quarter point each way; a text box checks its text area.
      if (!mError && item.mKind != OzPageItemInfo::kTextItem &&
          (item.mBounds.right - item.mBounds.left < 0.25 || item.mBounds.bottom - item.mBounds.top < 0.25))
        SetError(10);
      return;
    }
    case 0:  // X
      return BoxOriginFormat(j);
    case 1:  // Y
      if (j <= 0) BoxLength(&item.mBounds.top, -maxHeight, maxHeight);
      return;
    case 2:  // W
    case 3:  // H
      return BoxSizeFormat(slot == 2, j);
    case 4:
      if (j <= 0) BoxLength(&item.mRotation, -360, 360);
      return;
    case 5:
      if (j <= 0) BoxLength(&item.mSkew, -75, 75);
      return;
    case 6:
      if (j > 0) return;
      for (tstring::size_type q = 0; q < mToken.length(); ++q) {
        // K is kept with the placement, not the item. P counts for pictures only and, like O and
        // R, is accepted elsewhere without effect; a letter outside the set is error 1.
        switch (LetterIndex("BHVLKPOR", mToken[q])) {
          case 0: item.mNonPrinting = true; break;
          case 1: item.mFlipHorizontal = true; break;
          case 2: item.mFlipVertical = true; break;
          case 3: item.mLocked = true; break;
          case 4: place.toBack = 1; break;
          case 5: if (picture) item.mSuppressPrint = true; break;
          case 6: case 7: break;
          default: return (void)SetError(1);
        }
      }
      return;
    case 7:  // anchored position
      if (j <= 0) {
        if (sigilo_tokenis('A', true)) item.mTopAlignedAnchor = true;
        else if (sigilo_tokenis('B', true)) item.mTopAlignedAnchor = false;
        else SetError(1);
      } else if (j == 1) {
        BoxLength(&item.mAnchorOffset, -792, 828);
      }
      return;
    case 8:  // text wrap
      return BoxWrapFormat(j);
    case 9:  // frame
      if (j <= 0) {
        BoxLength(&item.mStrokeWeight, 0, 504);
      } else if (j == 1) {
        if (sigilo_tokenis('O', true)) {
          item.mShape = 5;
        } else {
          double corner = 0;
          if (int32_t r = sigilo_token2value(&corner, 0, 0, 288)) return (void)SetError(r == -1 ? 30 : r);
          // A corner of 0 leaves the shape alone. Any other size makes it shape 2, which is what
          // lets the next sub-element choose a corner style.
          if (corner != 0) {
            item.mShape = 2;
            item.mCornerSize = corner;
          }
        }
      } else if (j == 2 && item.mShape >= 2 && item.mShape <= 4) {
        // Picks the corner style by index, so a corner of 12 followed by "C" gives shape 3. With
        // an oval or a corner of 0 this branch is not reached and the letter is ignored.
        int32_t shape = mToken.length() == 1 ? LetterIndex("VCS", mToken[0]) : -1;
        if (shape < 0) return (void)SetError(1);
        item.mShape = 2 + shape;
      }
      return;
    case 10:
      if (j <= 0) color(&item.mStrokeColor);
      else if (j == 1) color(&item.mFillColor);
      return;
    case 11:
      if (j <= 0) BoxPercent(&item.mStrokeTint);
      else if (j == 1) BoxPercent(&item.mFillTint);
      return;
    case 12: {  // stroke type
      if (j > 0) return;
      // A quoted token is a stroke type's name and valid in all versions. A bare number is still
      // range-checked from version 2.0 on, but then has no effect.
      if (mTokenQuoted) {
        if (!sigilo_getstroketypebyname(mToken, &item.mStrokeType)) SetError(8);
        return;
      }
      int32_t n = 0;
      if (int32_t r = sigilo_token2int(&n, 0, 0, 10000)) return (void)SetError(r == -1 ? 30 : r);
      if (mVersion >= 2.0) return;  // numbered stroke types belong to the first versions
      // Indexed by the number less one: 3 gives 7 and 4 gives 6. Numbers above 7 have no entry and
      // leave the stroke type as it was.
      static const int32_t kOldTypes[] = {0, 5, 7, 6, 8, 9, 10};
      if (n <= 0) return (void)SetError(8);
      if (n <= 7) item.mStrokeType.Set(OzStdStrokeType(kOldTypes[n - 1]));
      return;
    }
    case 13:
      if (j <= 0) color(&item.mGapColor);
      return;
    case 14:
      if (j <= 0) BoxPercent(&item.mGapTint);
      return;
    case 15: {  // wrap offsets: top, left, bottom, right; the record keeps left, top, right, bottom
      static const int32_t kOffset[] = {1, 0, 3, 2};
      double* offsets = item.mTextWrap.mOffsets;
      if (j > 3) return;
      double v = 0;
      if (int32_t r = sigilo_token2value(&v, 0, -288, 288)) return (void)SetError(r == -1 ? 30 : r);
      // A single value goes to all four sides; in a nested list the table turns the tag's order
      // into the record's, so sub-element 0, the top, lands in offset 1. Sides not given keep
      // their value.
      if (j < 0) std::fill(offsets, offsets + 4, v);
      else offsets[kOffset[j]] = v;
      // The plain anchored form has no wrap element, so giving offsets is what turns the wrap on.
      if (place.anchored && !(form & kBoxExtended)) item.mTextWrap.mMode = 1;
      return;
    }
    default:
      return;
  }
}

// The slot of a list call, -1 for calls that are not elements. A bare value is error 1.
int32_t SigiloScanner::BoxElementSlot(int32_t i, int32_t form) {
  if (i == -1) {
    SetError(1);
    return -1;
  }
  // After an error the remaining elements are skipped, so the item keeps what was read up to then.
  if (i < 0 || mError) return -1;
  return BoxSlot(form, i);
}

void SigiloScanner::sigilo_textbox(int32_t i, int32_t j, OzParagraphAttributeMgr*, int32_t form) {
  OzTextItemInfo& box = mTextItem;
  if (i == -4) {
    // The pending ^f values sit in this same record and _init would overwrite them, so they are
    // saved first. They are put back only while the pending flag is set, and clearing it limits
    // them to one box.
    const int32_t kind = box.mFirstBaseline;
    const double offset = box.mFirstBaselineOffset;
    mItem = &box;
    box._init();
    sigilo_boxformats(-4, -1, form);
    box.mColumnValueA = 0;
    if (mFirstBaselinePending) {
      // What ^f gave before this box.
      box.mFirstBaseline = kind;
      box.mFirstBaselineOffset = offset;
      mFirstBaselinePending = false;
    }
    return;
  }
  if (i == -3) {
    // The common part must run first, as the checks below need the finished right and bottom
    // edges.
    sigilo_boxformats(-3, -1, form);
    if (mError) return;
    // A single column always ends with a gutter of 3, whatever was given; several columns get at
    // least 3.
    if (box.mColumns == 1) box.mGutter = 3;
    else box.mGutter = std::max(box.mGutter, 3.0);
    const double width = box.mBounds.right - box.mBounds.left, height = box.mBounds.bottom - box.mBounds.top;
    const double* in = box.mInsets;
    const double stroke = 2 * box.mStrokeWeight;
    // At least 2 points must remain for text after both strokes, the insets and the gutters. A
    // width of 72 with stroke 1, insets of 4 and two columns 12 apart leaves 72 - 2 - 8 - 12 = 50.
    // A relative size is not checked, as its number is not the final one.
    if (!mItemOptions.placement.relativeWidth &&
        width - stroke - in[0] - in[2] - (box.mColumns - 1) * box.mGutter < 2)
      return (void)SetError(10);
    if (!mItemOptions.placement.relativeHeight && height - stroke - in[1] - in[3] < 2) SetError(10);
    return;
  }
  int32_t slot = BoxElementSlot(i, form);
  if (slot < 0) return;
  if (slot < 16) return sigilo_boxformats(slot, j, form);
  auto length = [&](double* v, double hi) {
    if (int32_t r = sigilo_token2value(v, 0, 0, hi)) SetError(r == -1 ? 30 : r);
  };
  switch (slot) {
    case 16:
      if (j <= 0) {
        if (int32_t r = sigilo_token2int(&box.mColumns, 0, 1, 30)) SetError(r == -1 ? 30 : r);
      }
      return;
    case 17:
      if (j <= 0) length(&box.mGutter, 288);
      return;
    case 18: {  // insets: top, left, bottom, right; the record keeps left, top, right, bottom
      static const int32_t kInset[] = {1, 0, 3, 2};
      if (j > 3) return;
      double v = 0;
      length(&v, 288);
      // Stops before storing, so a bad inset does not replace the earlier value with 0.
      if (mError) return;
      if (j < 0) std::fill(box.mInsets, box.mInsets + 4, v);
      else box.mInsets[kInset[j]] = v;
      return;
    }
    case 19:
      if (j <= 0) length(&box.mFirstBaselineOffset, 648);
      return;
    case 20:
      if (j > 0) return;
      if (sigilo_tokenis('c', true)) box.mFirstBaseline = 1;
      else if (sigilo_tokenis('a', true)) box.mFirstBaseline = 2;
      else SetError(1);
      return;
    case 21: {
      if (j > 0) return;
      int32_t v = mToken.length() == 1 ? LetterIndex("TCBJ", mToken[0]) : -1;
      if (v < 0) return (void)SetError(1);
      box.mVerticalJustification = v;
      return;
    }
    case 22:
      if (j <= 0) length(&box.mColumnValueA, 1080);
      return;
    case 23:
      if (j <= 0) mItemOptions.scriptingLabel = mToken;
      return;
    case 24:
      // An anchored box may carry the element, but its layer name is ignored without an error.
      if (j <= 0 && (form & kBoxFree)) mItemOptions.layerName = mToken;
      return;
    default:
      return;
  }
}

void SigiloScanner::sigilo_picbox(int32_t i, int32_t j, OzParagraphAttributeMgr*, int32_t form) {
  OzImageItemInfo& box = mImageItem;
  if (i == -4) {
    mItem = &box;
    box._init();
    sigilo_boxformats(-4, -1, form);
    // These follow the common defaults because that call has just replaced mItemOptions. The crop
    // of -1 lies outside the 0 to 3 a tag can give, so a crop that was not given stays
    // recognisable.
    box.mXScale = box.mYScale = 1.0;
    mItemOptions.imagePosition = kOzPicPlaceAsPlaced;
    mItemOptions.pdfPage = 1;
    mItemOptions.pdfCrop = -1;
    mPictureNote.clear();
    return;
  }
  if (i == -3) return sigilo_boxformats(-3, -1, form);
  int32_t slot = BoxElementSlot(i, form);
  if (slot < 0) return;
  if (slot < 16) return sigilo_boxformats(slot, j, form);
  const double maxWidth = OzApplication::GetMaxPageWidth(), maxHeight = OzApplication::GetMaxPageHeight();
  auto value = [&](double* v, uint16_t flags, double lo, double hi) {
    if (int32_t r = sigilo_token2value(v, flags, lo, hi)) SetError(r == -1 ? 30 : r);
  };
  // Only the picture file element has sub-elements with a meaning of their own; elsewhere those
  // after the first are ignored.
  if (j > 0 && slot != 23) return;
  switch (slot) {
    case 16: {
      int32_t v = mToken.length() == 1 ? LetterIndex("MCFAL", mToken[0]) : -1;
      if (v < 0) return (void)SetError(1);
      // The five letters stand for consecutive position values counted from kOzPicPlaceAsPlaced,
      // so M is that value itself and L is four above it.
      mItemOptions.imagePosition = kOzPicPlaceAsPlaced + v;
      return;
    }
    // The limits are fractions again: scales run from 10 to 1000 percent.
    case 17: return value(&box.mXScale, kValPercent, 0.1, 10);
    case 18: return value(&box.mYScale, kValPercent, 0.1, 10);
    case 19: return value(&box.mXOffset, 0, -maxWidth, maxWidth);
    case 20: return value(&box.mYOffset, 0, -maxHeight, maxHeight);
    case 21: return value(&box.mImageRotation, 0, -360, 360);
    case 22: return value(&box.mImageSkew, 0, -75, 75);
    case 23:
      if (j <= 0) {
        // The path must be quoted. The page, from 1 up, and the crop, from 0 to 3, may follow it
        // as sub-elements 1 and 2.
        if (!mTokenQuoted) return (void)SetError(1);
        mItemOptions.picturePath = mToken;
      } else if (j == 1 || j == 2) {
        int32_t* v = j == 1 ? &mItemOptions.pdfPage : &mItemOptions.pdfCrop;
        if (int32_t r = sigilo_token2int(v, 0, j == 1 ? 1 : 0, j == 1 ? 2147483647 : 3)) SetError(r == -1 ? 30 : r);
      }
      return;
    case 24:
      if (mToken.length() > 15) return (void)SetError(1);
      mPictureNote = mToken;
      return;
    case 25:
      mItemOptions.scriptingLabel = mToken;
      return;
    case 26:
      if (form & kBoxFree) mItemOptions.layerName = mToken;
      return;
    default:
      return;
  }
}

void SigiloScanner::sigilo_nonebox(int32_t i, int32_t j, OzParagraphAttributeMgr*, int32_t form) {
  OzPageItemInfo& box = mNoneItem;
  if (i == -4) {
    mItem = &box;
    box._init();
    sigilo_boxformats(-4, -1, form);
    return;
  }
  if (i == -3) return sigilo_boxformats(-3, -1, form);
  int32_t slot = BoxElementSlot(i, form);
  if (slot < 0) return;
  if (slot < 16) return sigilo_boxformats(slot, j, form);
  if (j > 0) return;
  // Of the kind's own slots an empty box has two, the label and, in the free forms, the layer
  // name.
  if (slot == 16) mItemOptions.scriptingLabel = mToken;
  else if (slot == 17 && (form & kBoxFree)) mItemOptions.layerName = mToken;
}

// ---- Groups, origin and masters

void SigiloScanner::sigilo_groupboxes(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  if (i == -4) return mGroup.clear();
  if (i == -3) return;
  // A group takes at most 100 numbers, at positions 0 to 99. They are kept in the order given,
  // duplicates included.
  if (i == -1 || i >= 100) return (void)SetError(1);
  int32_t n = 0;
  if (int32_t r = sigilo_token2int(&n, 0, 0, 10000)) return (void)SetError(r == -1 ? 30 : r);
  mGroup.push_back(n);
}

// The tag's values are collected apart and reach the active origin only in the -3 call, so a list
// with an error leaves the origin in force unchanged.
void SigiloScanner::sigilo_origin(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  switch (i) {
    case -4:
      mOriginReset = false;
      mOriginTagSticky = false;
      mOriginTagX = mOriginTagY = 0;
      return;
    case -1:
      mOriginReset = true;
      return;
    case -3:
      if (mError) return;
      // The first origin is taken as it stands and later ones add to it: 10, 20 followed by 5, 5
      // gives 15, 25. A sticky origin ignores later values until a reset. Stickiness is decided by
      // the tag that starts the origin; an "s" in an added one changes nothing.
      if (mOriginReset) {
        mOriginActive = mOriginSticky = false;
      } else if (!mOriginActive) {
        mOriginActive = true;
        mOriginSticky = mOriginTagSticky;
        mOriginX = mOriginTagX;
        mOriginY = mOriginTagY;
      } else if (!mOriginSticky) {
        mOriginX += mOriginTagX;
        mOriginY += mOriginTagY;
      }
      return;
    case 0:
    case 1: {
      double limit = i == 0 ? OzApplication::GetMaxPageWidth() : OzApplication::GetMaxPageHeight();
      double* v = i == 0 ? &mOriginTagX : &mOriginTagY;
      if (int32_t r = sigilo_token2value(v, 0, -limit, limit)) SetError(r == -1 ? 30 : r);
      return;
    }
    case 2:
      mOriginTagSticky = sigilo_tokenis('s', true);
      return;
    default:
      return;
  }
}

void SigiloScanner::ScanMasterTag(const char* family) {
  mMasterP = mMasterF = false;
  std::string token = family;
  int32_t c = sigilo_getchar();
  if (c == 'p') {
    mMasterP = true;
    token += 'p';
    c = sigilo_getchar();
  }
  // The order is fixed: "p" may be followed by "f", but after an "f" a "p" is left unread and
  // falls to the string scan.
  if (c == 'f') {
    mMasterF = true;
    token += 'f';
  } else if (c != -1) {
    sigilo_ungetchar();
  }
  SetErrorToken(token.c_str());
  int32_t r = sigilo_scanstring(false);
  if (r > 0) return (void)SetError(r);
  int32_t index = -1;
  // Without a document the count is 0, so the range check below ends in error 19 whatever the tag
  // holds.
  int32_t count = mDocument ? mDocument->GetMasterSpreadCount() : 0;
  if (r == -1) {
    index = 0;
  } else {
    double n = 0;
    bool number = !mToken.empty() &&
                  OzStringUtils::UniCharsToValue(&n, mToken.data(), int32_t(mToken.length()), kOzUnitsPoints) &&
                  n == std::floor(n);
    // Numbers count from 1, so 3 is index 2. The range is tested before the cast, which keeps huge
    // values from overflowing. A whole number is never tried as a name, while 2.5 is not whole and
    // is looked up as one.
    if (number) index = n >= 1 && n <= count ? int32_t(n) - 1 : -1;
    else index = mDocument ? mDocument->GetMasterSpreadIndex(mToken) : -1;
  }
  // The index and the event are set only past this check, so a master that was not found leaves
  // the previous index in place.
  if (index < 0 || index >= count) return (void)SetError(19);
  mMasterIndex = index;
  mEvent = kEventMaster;
}
