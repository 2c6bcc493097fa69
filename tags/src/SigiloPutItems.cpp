// The writer's page items: text frames (&tb, the frame's story, &te), picture frames (&pb),
// empty frames (&nb), groups (&g) and the group origin (&o). Optional elements are left
// empty with option 0x20 when they hold their defaults.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "oz/OzApplication.h"
#include "oz/OzColorInfo.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/tstring.h"
#include "tags/SigiloPutter.h"

namespace {

// The tolerance is absolute, so a value within 1e-9 of its default counts as the default and
// conversion noise doesn't force an element to be written.
bool Same(double a, double b) { return std::fabs(a - b) < 1e-9; }

bool IsStandard(const OzColorInfo& c, OzStdColorType t) {
  return c.GetKind() == OzColorInfo::kStandard && c.GetStdColor() == t;
}

// The item's bounds on its page (or on its spread with option 0x10000000).
OzRect PlacedBounds(const OzPageItem& item, const OzRect& spread, bool spreadPositions) {
  OzRect r = spread;
  // The conversion changes the rectangle in place. An item without a document keeps its spread
  // coordinates.
  if (!spreadPositions)
    if (OzDocument* doc = item.GetDocument()) doc->SpreadToPage(&r, item.GetPageNumber());
  return r;
}

}  // namespace

// The element is started even when its value is omitted, because a reader finds values by
// position. The default is compared before scaling, so def is given in the unscaled unit: with def
// 1 and scale 100, 1 is left empty and 0.5 is written as 50.
void SigiloPutter::PutNumberElement(double value, double def, double scale) {
  listelement();
  if (!(OmitDefault() && Same(value, def))) put(value * scale, kOzUnitsPoints);
}

// Works like PutNumberElement but inside a parenthesised sublist, so the caller must already have
// reset mInnerElementCount and written the opening parenthesis.
void SigiloPutter::PutNumberSubelement(double value, double def, double scale) {
  sublistelement();
  if (!(OmitDefault() && Same(value, def))) put(value * scale, kOzUnitsPoints);
}

void SigiloPutter::AdjustGroupOriginForItem(const OzPageItem& item) {
  // State 1 means the origin is still being collected, 0 that no group has been met and 2 that the
  // origin tag is written. Inline items have no position of their own in the tags, so they must
  // not pull the origin.
  if (mGroupOriginState != 1 || item.IsInline()) return;
  OzPageItemInfo info;
  item.GetPageItemInfo(info);
  const OzRect r = PlacedBounds(item, info.mBounds, (mFlags & kSigiloPutSpreadPositions) != 0);
  mOriginX = std::min(mOriginX, r.left);
  mOriginY = std::min(mOriginY, r.top);
}

// Writes either a bare mode letter or a sublist of seven: mode, flags, contour number, three
// numbers and wrap side. The contour and the three numbers appear only in the long form.
void SigiloPutter::PutWrapElement(const OzPageItemInfo& info) {
  // Indexed by the mode, 0 to 10, so the order of the letters matters: mode 1 gives i and mode 7
  // gives w. A mode outside the range falls back to n.
  static const char kModes[] = "nijxbfswcea";
  const OzTextWrapInfo& w = info.mTextWrap;
  const int32_t mode = w.mMode;
  const char letter = mode >= 0 && mode <= 10 ? kModes[mode] : 'n';
  const char modeLetter[2] = {letter, 0};
  // Room for two letters and the terminating zero, which the initialiser supplies however many
  // letters are set.
  char flags[3] = {0};
  int n = 0;
  if (mode != 0 && w.mFlags[2]) flags[n++] = 'i';
  if ((mode == 7 || mode == 8) && w.mFlags[3]) flags[n++] = 'e';
  listelement();
  // The short form is enough only with no flag set, a mode outside 7 to 10 and wrap side 5, which
  // is the default side.
  if (n == 0 && (mode < 7 || mode > 10) && w.mWrapSide == 5) {
    if (!(OmitDefault() && letter == 'i')) put(modeLetter, false, false);
    return;
  }
  // The inner count must restart for each sublist, or its first element would be counted as
  // following those of an earlier one.
  mInnerElementCount = 0;
  PutChar('(');
  sublistelement();
  if (!(OmitDefault() && letter == 'i')) put(modeLetter, false, false);
  sublistelement();
  put(flags, false, false);
  // The two bytes hold the contour number high byte first, as a signed number: -1 is the
  // reader's lowest.
  const int32_t contour = int16_t(uint16_t(w.mFlags[0] << 8 | w.mFlags[1]));
  sublistelement();
  // Bytes 0x01 and 0x2C give 300, and 0xFF with 0xFF gives -1. Only 0 counts as the default.
  if (!(OmitDefault() && contour == 0)) put(contour);
  PutNumberSubelement(w.mReals[0], 0);
  PutNumberSubelement(w.mReals[1], 0);
  PutNumberSubelement(w.mReals[2], 0, 100);
  static const char kSides[] = "blrta";
  // Sides 0 to 4 pick a letter. Anything else, including the usual 5, becomes g, which is the
  // value left empty.
  const char side = w.mWrapSide >= 0 && w.mWrapSide <= 4 ? kSides[w.mWrapSide] : 'g';
  sublistelement();
  if (!(OmitDefault() && side == 'g')) {
    const char one[2] = {side, 0};
    put(one, false, false);
  }
  sublistend();
}

// Called by PutPageItemPrefix ahead of the first item that isn't inline. Moving to state 2 stops
// the tag from being written again and makes PutBoxPosition subtract the origin from then on.
void SigiloPutter::PutGroupOriginTag() {
  liststart("&o");
  listelement();
  put(mOriginX, kOzUnitsPoints);
  listelement();
  put(mOriginY, kOzUnitsPoints);
  listend();
  mGroupOriginState = 2;
}

// Left and top on the page, relative to the group origin once it is written.
void SigiloPutter::PutBoxPosition(const OzPageItem& item, const OzRect& bounds) {
  const bool spread = (mFlags & kSigiloPutSpreadPositions) != 0;
  OzRect p = PlacedBounds(item, bounds, spread);
  // With the origin at 72, 36, an item at 100, 50 is written as 28, 14. Both must come from the
  // same kind of coordinates, which is why PlacedBounds serves here and in
  // AdjustGroupOriginForItem.
  if (mGroupOriginState == 2) {
    p.left -= mOriginX;
    p.top -= mOriginY;
  }
  listelement();
  if (spread) {
    mInnerElementCount = 0;
    PutChar('(');
    sublistelement();
    put(p.left, kOzUnitsPoints);
    sublistelement();
    put("b", false, false);
    sublistend();
  } else {
    put(p.left, kOzUnitsPoints);
  }
  listelement();
  put(p.top, kOzUnitsPoints);
}

void SigiloPutter::PutBoxTurnAndLetters(const OzPageItemInfo& info) {
  PutNumberElement(info.mRotation, 0);
  PutNumberElement(info.mSkew, 0);
  // Five letters at most, plus the terminating zero. With none set the element is still there, but
  // empty.
  char letters[6] = {0};
  int n = 0;
  if (info.mNonPrinting) letters[n++] = 'b';
  if (info.mSuppressPrint && info.mKind == OzPageItemInfo::kImageItem) letters[n++] = 'p';
  if (info.mLocked) letters[n++] = 'l';
  if (info.mFlipVertical) letters[n++] = 'v';
  if (info.mFlipHorizontal) letters[n++] = 'h';
  listelement();
  put(letters, false, false);
}

// Anchored items: top or baseline, with the offset when there is one.
void SigiloPutter::PutAnchorElement(const OzPageItemInfo& info) {
  const char anchor = info.mTopAlignedAnchor ? 'a' : 'b';
  const char one[2] = {anchor, 0};
  listelement();
  // An offset needs the sublist, and there the letter is written even when it is the default b.
  if (!Same(info.mAnchorOffset, 0)) {
    mInnerElementCount = 0;
    PutChar('(');
    sublistelement();
    put(one, false, false);
    sublistelement();
    put(info.mAnchorOffset, kOzUnitsPoints);
    sublistend();
  } else if (!(OmitDefault() && anchor == 'b')) {
    put(one, false, false);
  }
}

// The stroke weight, with the corner or the oval.
void SigiloPutter::PutShapeElement(const OzPageItemInfo& info) {
  listelement();
  const int32_t shape = info.mShape;
  // Shapes 2 to 4 write weight, corner size and corner letter; shape 5 writes weight and o, with
  // no corner size. Other shapes write the bare weight.
  if (shape >= 2 && shape <= 5) {
    mInnerElementCount = 0;
    PutChar('(');
    PutNumberSubelement(info.mStrokeWeight, 0);
    if (shape == 5) {
      sublistelement();
      put("o", false, false);
    } else {
      PutNumberSubelement(info.mCornerSize, 0);
      sublistelement();
      const char* letter = shape == 3 ? "c" : shape == 4 ? "s" : "v";
      if (!(OmitDefault() && shape == 2)) put(letter, false, false);
    }
    sublistend();
  } else if (!(OmitDefault() && Same(info.mStrokeWeight, 0))) {
    put(info.mStrokeWeight, kOzUnitsPoints);
  }
}

// Stroke and fill colours and tints, the stroke type, the gap colour and tint.
void SigiloPutter::PutBoxColours(const OzPageItem& item, const OzPageItemInfo& info) {
  // None is tested first and written as n, because an empty element stands for the default colour:
  // black for the stroke, paper for the fill.
  auto color = [this](const OzColorInfo& c, OzStdColorType def) {
    sublistelement();
    if (IsStandard(c, kOzStdColorNone))
      put("n", false, false);
    else if (!(OmitDefault() && IsStandard(c, def)))
      putcolor(c, true);
  };
  listelement();
  mInnerElementCount = 0;
  PutChar('(');
  color(info.mStrokeColor, kOzStdColorBlack);
  color(info.mFillColor, kOzStdColorPaper);
  sublistend();
  listelement();
  mInnerElementCount = 0;
  PutChar('(');
  // The tints are fractions written as percentages, and their defaults differ: a stroke tint of 1
  // and a fill tint of 0 are the ones left empty.
  PutNumberSubelement(info.mStrokeTint, 1, 100);
  PutNumberSubelement(info.mFillTint, 0, 100);
  sublistend();
  {  // The stroke type, left out when it is the document's Solid.
    // Starts from the built-in type 0 and takes the document's own version when it can be read, so
    // the comparison below is made with what this document holds under that type.
    OzStrokeTypeInfo solid;
    solid.Set(OzStdStrokeType(0));
    if (OzDocument* doc = item.GetDocument()) {
      OzStrokeTypeInfo own;
      if (doc->GetStrokeTypeInfo(doc->GetStdStrokeTypeID(0), &own)) solid = own;
    }
    listelement();
    if (!(OmitDefault() && info.mStrokeType == solid)) putstroke(info.mStrokeType);
  }
  listelement();
  if (IsStandard(info.mGapColor, kOzStdColorNone))
    put("n", false, false);
  else if (!(OmitDefault() && IsStandard(info.mGapColor, kOzStdColorPaper)))
    putcolor(info.mGapColor, true);
  PutNumberElement(info.mGapTint, 1, 100);
}

// Wrap offsets: top, left, bottom, right; `always` writes the top one even when default.
void SigiloPutter::PutWrapOffsets(const OzPageItemInfo& info, bool always) {
  const OzTextWrapInfo& wrap = info.mTextWrap;
  const double* o = wrap.mOffsets;
  // The array is stored left, top, right, bottom, but the tags take top, left, bottom, right.
  const double top = o[1], left = o[0], bottom = o[3], right = o[2];
  listelement();
  // Mode 0 is settled here, so `always` has no effect on it.
  if (wrap.mMode == 0) {
    if (!OmitDefault()) put("0", false, false);
  } else if (wrap.mMode >= 1 && wrap.mMode <= 4 && !(Same(top, left) && Same(top, bottom) && Same(top, right))) {
    // Four values are needed only in modes 1 to 4 with unequal sides. Otherwise the top offset
    // stands for all of them.
    mInnerElementCount = 0;
    PutChar('(');
    PutNumberSubelement(top, 0);
    PutNumberSubelement(left, 0);
    PutNumberSubelement(bottom, 0);
    PutNumberSubelement(right, 0);
    sublistend();
  } else if (!(OmitDefault() && Same(top, 0)) || always) {
    put(top, kOzUnitsPoints);
  }
}

// Opens the item's tag and writes the elements shared by text, picture and empty frames. The list
// stays open for the caller's own elements until PutPageItemPostfix closes it.
void SigiloPutter::PutPageItemPrefix(const OzPageItem& item, const OzPageItemInfo& info, bool isInline,
                                     const char* name) {
  // The origin must precede the first positioned item, since that item's left and top are already
  // relative to it.
  if (!isInline && mGroupOriginState == 1) PutGroupOriginTag();
  SetPlace("frame " + std::to_string(item.GetUID().Get()));
  const OzTextWrapInfo& wrap = info.mTextWrap;
  const bool picture = info.mKind == OzPageItemInfo::kImageItem;
  // An anchored item the host keeps without wrap (mode 0) counts as one with the default wrap.
  const bool extended = !isInline || !Same(info.mRotation, 0) || !Same(info.mSkew, 0) ||
                        (wrap.mMode != 1 && wrap.mMode != 0) || wrap.mWrapSide != 5 || wrap.mFlags[2] ||
                        info.mNonPrinting || (picture && info.mSuppressPrint) || info.mLocked ||
                        info.mFlipVertical || info.mFlipHorizontal;
  char tag[8];
  // An item that isn't inline is always extended, so a text frame becomes &tbu2, or &tb or &tb2
  // when inline. The longest name takes five characters and fits the buffer.
  std::snprintf(tag, sizeof tag, "%s%s%s", name, isInline ? "" : "u", extended ? "2" : "");
  liststart(tag);
  const OzRect r = info.mBounds;
  if (!isInline) PutBoxPosition(item, r);
  listelement();
  put(r.right - r.left, kOzUnitsPoints);
  listelement();
  put(r.bottom - r.top, kOzUnitsPoints);
  if (extended) PutBoxTurnAndLetters(info);
  if (!isInline) {
    PutWrapElement(info);
  } else {
    PutAnchorElement(info);
    if (extended) PutWrapElement(info);
  }
  PutShapeElement(info);
  PutBoxColours(item, info);
  // A plain inline tag has no wrap element, so its top offset is written even when zero, unless
  // the mode is 0.
  PutWrapOffsets(info, isInline && !extended);
}

// Writes the last elements, label and layer, and closes the list opened by PutPageItemPrefix.
// Inline items get no layer element.
void SigiloPutter::PutPageItemPostfix(const OzPageItem& item, bool isInline) {
  tstring label;
  listelement();
  if (item.AppendScriptingLabel(label) && !label.empty()) put(label, true, true);
  if (!isInline) {
    listelement();
    OzDocument* doc = item.GetDocument();
    const UID layer = item.LayerID();
    tstring name;
    if (doc && layer.IsValid() && !(OmitDefault() && layer == doc->DefaultLayerID()) &&
        doc->AppendLayerName(name, layer))
      put(name, true, true);
  }
  listend();
}

// The scanning pass writes no frame tag but still walks the story, so that its styles are
// registered. A failed description sets error 3 only in the writing pass, and never replaces an
// earlier error.
int32_t SigiloPutter::PutTextItem(const OzPageItem& item) {
  OzTextItemInfo info;
  // An item that cannot be described is left out whole, its story too.
  if (!item.GetTextItemInfo(info)) return mScanning ? mError : (mError = mError ? mError : 3);
  const bool isInline = item.IsInline();
  if (mScanning) {
    AdjustGroupOriginForItem(item);
  } else {
    PutPageItemPrefix(item, info, isInline, "&tb");
    PutNumberElement(info.mColumns, 1);
    listelement();
    // One column has no gutter, so any stored value is ignored and 0 stands in its place.
    if (info.mColumns <= 1) {
      if (!OmitDefault()) put("0", false, false);
    } else if (!(OmitDefault() && Same(info.mGutter, 0))) {
      put(info.mGutter, kOzUnitsPoints);
    }
    const double* in = info.mInsets;  // left, top, right, bottom
    if (info.IsSingleTextInset()) {
      PutNumberElement(in[0], 0);
    } else {
      listelement();
      mInnerElementCount = 0;
      PutChar('(');
      // Reordered from the stored left, top, right, bottom to top, left, bottom, right.
      PutNumberSubelement(in[1], 0);
      PutNumberSubelement(in[0], 0);
      PutNumberSubelement(in[3], 0);
      PutNumberSubelement(in[2], 0);
      sublistend();
    }
    PutNumberElement(info.mFirstBaselineOffset, 0);
    listelement();
    if (info.mFirstBaseline == 1) put("c", false, false);
    else if (info.mFirstBaseline == 2) put("a", false, false);
    static const char* const kJustification[] = {"t", "c", "b", "j"};
    const int32_t v = info.mVerticalJustification;
    listelement();
    if (v >= 0 && v <= 3 && !(OmitDefault() && v == 0)) put(kJustification[v], false, false);
    PutNumberElement(info.mColumnValueA, 0);
    PutPageItemPostfix(item, isInline);
  }
  if (item.ContainsText()) {
    OzStory story(item);
    // Linked frames share one story, so it is put with the first of them only. Each pass needs its
    // own list, or the scan would keep the writing pass from putting any story. The local name
    // hides the put methods in this block.
    std::vector<UIDRef>& put = mStoriesPut[mScanning ? 1 : 0];
    if (story.IsValid()) {
      const UIDRef id = story.GetTextModelUIDRef();
      if (std::find(put.begin(), put.end(), id) == put.end()) {
        // Recorded before the walk, because anchored items in the story can lead back into this
        // method.
        put.push_back(id);
        PutStoryRun(&story, 0, story.GetLength());
      }
    }
  }
  if (!mScanning) puttag("&te");
  // Anchored groups in the story may have left their own count here, and an enclosing group must
  // count this frame as one item.
  mGroupMemberCount = 0;
  return mError;
}

int32_t SigiloPutter::PutImageItem(const OzPageItem& item) {
  OzImageItemInfo info;
  if (!item.GetImageItemInfo(info)) return mScanning ? mError : (mError = mError ? mError : 3);
  if (!item.ContainsImage()) info.mXScale = info.mYScale = 1;  // no picture: nothing scaled
  if (mScanning) {
    AdjustGroupOriginForItem(item);
    return mError;
  }
  const bool isInline = item.IsInline();
  PutPageItemPrefix(item, info, isInline, "&pb");
  listelement();
  put("m", false, false);
  PutNumberElement(info.mXScale, 1, 100);
  PutNumberElement(info.mYScale, 1, 100);
  PutNumberElement(info.mXOffset, 0);
  PutNumberElement(info.mYOffset, 0);
  PutNumberElement(info.mImageRotation, 0);
  PutNumberElement(info.mImageSkew, 0);
  tstring path;
  const bool linked = item.GetContentsLinkPath(path);
  long page = 1, crop = 1;
  listelement();
  // The path shares a sublist with page and crop when PDF settings exist, and stays empty there if
  // the picture isn't linked.
  if (item.GetPDFImportSettings(&page, &crop)) {
    mInnerElementCount = 0;
    PutChar('(');
    sublistelement();
    if (linked) put(path, true, true);
    PutNumberSubelement(double(page), 1);
    PutNumberSubelement(double(crop), 1);
    sublistend();
  } else if (linked) {
    put(path, true, true);
  }
  // An empty element that keeps the label and layer in their places.
  listelement();
  PutPageItemPostfix(item, isInline);
  mGroupMemberCount = 0;
  return mError;
}

int32_t SigiloPutter::PutNoneItem(const OzPageItem& item) {
  OzPageItemInfo info;
  if (!item.GetPageItemInfo(info)) return mScanning ? mError : (mError = mError ? mError : 3);
  if (mScanning) {
    AdjustGroupOriginForItem(item);
    return mError;
  }
  const bool isInline = item.IsInline();
  PutPageItemPrefix(item, info, isInline, "&nb");
  PutPageItemPostfix(item, isInline);
  mGroupMemberCount = 0;
  return mError;
}

int32_t SigiloPutter::PutGroupItem(const OzPageItem& item) {
  std::unique_ptr<K2ChildItemIterator> members(item.NewGroupMemberIterator());
  // Unlike an unreadable item, this is an error in the scanning pass as well.
  if (!members) return mError = mError ? mError : 1;
  if (mScanning) {
    if (mGroupOriginState == 0) {
      // Starting from the largest page size lets any item within it lower the origin to its own
      // left and top. Nested groups find state 1 and go on with the same minimum.
      mOriginX = OzApplication::GetMaxPageWidth();
      mOriginY = OzApplication::GetMaxPageHeight();
      mGroupOriginState = 1;
    }
    for (OzPageItem* m = members->FirstObject(); m && !mError; m = members->NextObject()) DispatchPageItem(*m);
    return mError;
  }
  // Each entry counts back from the group tag to its member: the last item written is 1,
  // and the items inside nested groups count too.
  std::vector<int32_t> entries;
  int32_t total = 0;
  for (OzPageItem* m = members->FirstObject(); m; m = members->NextObject()) {
    // Cleared so that a count left by the previous member can't be added to this one.
    mGroupMemberCount = 0;
    if (int32_t r = DispatchPageItem(*m)) return r;
    // Take a frame, a nested group of two, then a frame. The entries go from 1 to 4, 1 and then 5,
    // 2, 1: the nested group moves earlier entries by its two members plus its own tag.
    for (int32_t& e : entries) e += mGroupMemberCount + 1;
    entries.push_back(1);
    total += mGroupMemberCount + 1;
  }
  // The group tag comes after its members, since its entries count backwards.
  liststart("&g");
  for (int32_t e : entries) {
    listelement();
    put(e);
  }
  listend();
  // Hands the enclosing group everything written inside this one, here 5; the caller adds 1 for
  // the group tag itself.
  mGroupMemberCount = total;
  return mError;
}
