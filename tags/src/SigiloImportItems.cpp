// The import agent's page items: text, picture and empty boxes anchored in the text or
// placed on the spread, the stack of open text boxes, groups of earlier items, the files a
// tag names, and anchored items lined up with the top of their line.
#include <algorithm>
#include <cmath>

#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzSelection.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloImport.h"
#include "tags/SigiloPageItemOptions.h"
#include "tags/SigiloScanner.h"
#include "tags/XClasses.h"

namespace {

// Each anchor holds one such character in the text; ProcessTopAlignedAnchoredItems steps over a
// run of them to reach the text that follows.
constexpr UniChar kObjectCharacter = 0xFFFC;

double Width(const OzRect& r) { return r.right - r.left; }
double Height(const OzRect& r) { return r.bottom - r.top; }

// Moves r onto [0, width] x [0, height]: a negative edge to 0, else an edge beyond the
// limit back by the excess.
void KeepInside(OzRect& r, double width, double height) {
  // Only one shift is made per axis, so r must already fit the limits: with a width of 100, an r
  // of 90 to 110 moves to 80 to 100, but one of 10 to 130 would end at -20 to 100. PlaceFreeItem
  // refuses larger boxes with error 8 before it calls this.
  double dx = r.left < 0 ? -r.left : r.right > width ? width - r.right : 0;
  double dy = r.top < 0 ? -r.top : r.bottom > height ? height - r.bottom : 0;
  r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
}

// The fit of a frame to its content, as the placement asks for it.
int32_t Fit(OzPageItem& item, const sigilo_placesize& p, bool withFitFlags) {
  // The result goes back as it is and the callers read it differently: PlacePicture accepts 0 and
  // -2, while ExitTextItem turns -1 to -5 into errors 25 to 29. Text boxes pass false for
  // withFitFlags, so only the shrink flags count for them.
  return item.ShrinkFrameToContents(p.shrinkWidth, withFitFlags && p.fitWidth, p.widthMargin, p.minWidth,
                                    p.shrinkHeight, withFitFlags && p.fitHeight, p.heightMargin, p.minHeight);
}

}  // namespace

// Puts a shrunk frame back at the top left that was asked for. rect is the wanted placement before
// it was pushed inside the pasteboard: on a width of 100, a box wanted at 90 to 110 was placed at
// 80 to 100, and once shrunk to a width of 5 it goes to 90 to 95.
void sigilo_recomputeplaceaftershrink(OzPageItem& item, sigilo_placesize&, const OzRect& rect,
                                      double pasteboardWidth, double pasteboardHeight) {
  OzRect now;
  item.GetBounds(now);
  OzRect r{rect.left, rect.top, rect.left + Width(now), rect.top + Height(now)};
  KeepInside(r, pasteboardWidth, pasteboardHeight);
  if (r.left != now.left || r.top != now.top || r.right != now.right || r.bottom != now.bottom) item.SetBounds(r);
}

// ---- The ring of created items

UID SigiloScannerAgent::RingEntry(int32_t back) const {
  // back counts from the newest entry, which is 1. A result of kInvalidUID means either a number
  // out of range or a slot whose item was not made, so callers that report these apart check the
  // range first.
  if (back < 1 || back > kRingSize) return kInvalidUID;
  // mRingIndex is the slot to be written next. Adding kRingSize keeps the sum from going negative:
  // with mRingIndex 0 and back 1 the last slot is read.
  return mRing[(mRingIndex - back + kRingSize) % kRingSize];
}

// Once kRingSize entries are in, each new one overwrites the oldest. A box or group that failed
// must still put kInvalidUID here, or the numbers in later tags would point one item off.
void SigiloScannerAgent::RingPut(UID item) {
  mRing[mRingIndex] = item;
  mRingIndex = (mRingIndex + 1) % kRingSize;
}

// ---- Files

int32_t SigiloScannerAgent::FindFile(OzFile* file, const tstring& name) {
  // Returns 0 when found, -50 without a file to fill, and -43 for whatever else goes wrong. The
  // caller's file is set only on success.
  if (!file) return -50;
  tstring path = name;
  OzFile::ConvertPathToPlatformPath(path);
  OzFile found;
  if (OzFile::IsPathAbsolute(path)) {
    if (found.set(path) != noErr && !found.exists()) return -43;
  } else {
    // Beside the document's file (or the tag file it was made from), else beside the tag
    // file being read.
    OzFile base;
    // Without a story or document the XDocument gets a null database, which the next line tests
    // before it asks for the document's file.
    XDocument doc(mStory && mStory->GetDocument() ? mStory->GetDocument()->GetDataBase() : nullptr);
    // base is set to the parent folder of a copy of itself, so it goes from the document's file to
    // the folder the relative path starts from.
    bool haveBase = doc.GetDataBase() && doc.GetFile(base) && base.SetToParentFolderOf(OzFile(base)) == noErr;
    if (!haveBase && mStream) {
      OzFile read;
      mStream->GetStreamFile(read);
      haveBase = read.exists() && base.SetToParentFolderOf(read) == noErr;
    }
    if (!haveBase) return -43;
    if (found.set(base, path) != noErr) return -43;
  }
  Boolean isFolder = false, aliased = false;
  // The alias is resolved before the folder tests, so an alias that leads to a folder is refused
  // like the folder itself.
  if (!found.exists() || found.ResolveAliasFile(true, &isFolder, &aliased) != noErr || isFolder || found.isfolder())
    return -43;
  file->set(found);
  return 0;
}

// ---- Anchored items on the top of their line

void SigiloScannerAgent::AddTopAlignedAnchoredItem(const OzPageItem& item) {
  (mLevel >= 0 && mLevel <= kMaxLevel ? mFlow[mLevel].topAligned : mTopAligned).push_back(item.GetUID());
}

// Lines up the items gathered at the current level, or those outside all boxes when mLevel is -1.
// It has to wait until the text after the anchors is in, because that text gives the ascent; it
// runs when a text box ends and before a free box refers to the last anchored item.
void SigiloScannerAgent::ProcessTopAlignedAnchoredItems() {
  if (!HasValidTarget()) return;
  std::vector<UID>& items = mLevel >= 0 ? mFlow[mLevel].topAligned : mTopAligned;
  if (items.empty()) return;
  mStory->UpdateNow(10);
  OzDocument* doc = mStory->GetDocument();
  for (UID uid : items) {
    OzPageItem item(doc, uid);
    OzInlineItem anchor = item.GetOwningInlineItem();
    // The host's index counts from the start of the text model, so the story's start is taken off.
    // The sum is the position just after the anchor.
    long at = anchor.GetAnchorTextIndex() + anchor.GetAnchorCharCount() - mStory->GetStoryStart();
    // Anchors that follow directly are skipped, so the ascent comes from the first character that
    // is not an anchor: with anchors at 5 and 6, the font at 7 is measured.
    unsigned short ch = 0;
    while (at < mStory->GetLength() && mStory->GetText(at, at + 1, &ch, 1) == 1 && ch == kObjectCharacter) ++at;
    double ascent = 0, descent = 0;
    if (!mStory->GetFontAscentDescent(at, &ascent, &descent)) continue;
    OzRect r;
    item.GetTransformedBounds(r);
    // The item still stands with its bottom on the baseline. At a height of 30 and an ascent of 10
    // it moves down by 20, so its top goes from 30 above the baseline to 10 above it.
    item.Move(0, Height(r) - ascent);
  }
  // Emptied so that a second call at this level does not move the same items again.
  items.clear();
}

// ---- Boxes

// The anchored settings keep where the item sits on its line, for whoever reads it back.
void SigiloScannerAgent::KeepAnchoredPosition(const OzPageItem& item, const OzPageItemInfo& info) {
  if (!info.mTopAlignedAnchor && info.mAnchorOffset == 0) return;
  OzInlineItemInfo settings(item);
  // The offset is stored with its own sign, while PutPageItem moves the item by the negated value:
  // a positive offset raises it.
  settings.mOffset.y = info.mAnchorOffset;
  settings.mSettings[6] = info.mTopAlignedAnchor ? 1 : 0;  // vertical alignment: top of the line
  settings.ApplyTo(item);
}

// A new anchored item starts on its anchor: its bottom left on the anchor's baseline, where
// the offset and the top alignment take it from. The host leaves it where it was made.
void SigiloScannerAgent::PutOnAnchor(XPageItem& item) {
  OzInlineItem anchor = item.GetOwningInlineItem();
  const long at = anchor.GetAnchorTextIndex() - mStory->GetStoryStart();
  bool overset = false;
  mStory->GetTextItemContaining(at, &overset);
  OzPoint origin;
  // Overset text has no line to measure, so the item then stays where the host made it.
  if (overset || !mStory->GetTextLineInfo(at, &origin, nullptr)) return;
  OzRect r;
  item.GetTransformedBounds(r);
  item.Move(origin.x - r.left, origin.y - r.bottom);
}

// Makes one box and puts it in the text or on the spread. The first error found stays in mError
// and the later steps test it; the return value is 0 in either case.
int32_t SigiloScannerAgent::PutPageItem(const OzPageItemInfo& info, TSPageItemOptions& options) {
  SetErrorTag();
  OzSelectionSnapshot selection;
  const sigilo_placesize& place = options.placement;
  const bool isText = info.mKind == OzPageItemInfo::kTextItem;
  const bool isPicture = info.mKind == OzPageItemInfo::kImageItem;
  OzDocument* doc = mStory ? mStory->GetDocument() : nullptr;

  tstring path = options.picturePath;
  bool optional = false, found = false;
  OzFile file;
  if (isPicture && !path.empty()) {
    // "?name" marks the picture as optional and the mark is cut off before the search. A bare "?"
    // leaves an empty path, which counts as not found, so the box is left out.
    if (path[0] == u'?') {
      optional = true;
      path.erase(path.begin());
    }
    found = !path.empty() && FindFile(&file, path) == 0;
  }

  // The tests run in order and the first that applies decides the error. A missing picture that is
  // not optional passes them all: its box is made, and PlacePicture then reports error 6.
  if (mScanner.GetError() != 0)
    mError = 16;
  else if (!HasValidTarget() || !doc)
    mError = 11;
  else if (isText && mLevel >= kMaxLevel)
    mError = 12;  // at most eight text boxes inside each other
  else if (isPicture && optional && !found)
    mError = 16;  // an optional picture that is missing leaves its box out

  XPageItem item(doc);
  if (!mError) {
    item = doc->CreatePageItem(info);
    if (!item.Exists()) mError = 3;
  }
  if (!mError && place.anchored) {
    UID made = mStory->PutItem(item);
    if (!made.IsValid()) {
      mError = 4;
    } else {
      // Set before the box is opened, so OpenTextBox saves this very item and ExitTextItem makes
      // it the last anchored one again.
      mLastAnchored = made;
      PutOnAnchor(item);
      KeepAnchoredPosition(item, info);
      // Top alignment needs the text after the anchor, so the item is only noted here and moved
      // later; a plain offset can be applied at once.
      if (info.mTopAlignedAnchor)
        AddTopAlignedAnchoredItem(item);
      else if (info.mAnchorOffset != 0)
        item.Move(0, -info.mAnchorOffset);
    }
  } else if (!mError) {
    PlaceFreeItem(item, place, options);
  } else if (!place.anchored) {
    // A free box left out still takes its place in the ring, as the writer counted it: later
    // groups and links would take the item before it.
    RingPut(kInvalidUID);
  }

  if (!mError && item.Exists() && !options.scriptingLabel.empty()) item.SetScriptingLabel(options.scriptingLabel);

  if (isText) {
    OpenTextBox(item, place);
    // The array is read before mLevel is tested, so std::min keeps the index in range when boxes
    // are nested too deep.
    if (mFlow[std::min<int32_t>(mLevel, kMaxLevel)].active && mLevel <= kMaxLevel) selection.Forget();
  } else if (isPicture && !path.empty() && !mError) {
    PlacePicture(item, info, options, found ? &file : nullptr);
  }

  // Leading and space after from an anchored picture (empty boxes never set them).
  if (isPicture && place.anchored && item.Exists() && !mError) TakeParagraphSpacing(item, place);
  FinishOperation();
  return 0;
}

// Works out the reference, the layer, the position and the size limits in turn. Once mError is set
// the remaining steps are skipped, but every path ends in the single RingPut.
void SigiloScannerAgent::PlaceFreeItem(XPageItem& item, const sigilo_placesize& place,
                                       const TSPageItemOptions& options) {
  OzDocument* doc = mStory->GetDocument();
  UID reference;
  if (place.origin == sigilo_placesize::kOriginReference) {
    if (place.reference == 0) {
      // Reference 0 means the last anchored item. Items waiting for top alignment are moved first,
      // since their bounds are about to be read as the base of the new position.
      ProcessTopAlignedAnchoredItems();
      mStory->UpdateNow(0);
      reference = mLastAnchored;
    } else if (place.reference < 1 || place.reference > kRingSize) {
      mError = 19;
    } else {
      reference = RingEntry(place.reference);
    }
    // A ring number in range can still lead to a box that failed, whose slot holds kInvalidUID.
    if (!mError && !reference.IsValid()) mError = 20;
  }
  UID layer;
  if (!mError && !options.layerName.empty()) {
    layer = doc->FindLayerIDByName(options.layerName);
    if (!layer.IsValid()) layer = doc->CreateLayer(options.layerName);
    if (!layer.IsValid()) mError = 37;
  }
  UID placed;
  if (!mError) {
    OzRect r;
    item.GetBounds(r);
    OzPageInfo page;
    OzPageItem referenceItem(doc, reference);
    if (reference.IsValid()) {
      referenceItem.GetPageInfo(&page);
    } else {
      // In overset text, the frame the text overflows from holds the page.
      mStory->GetTextItemContaining(InsertionPoint(), nullptr).GetPageInfo(&page);
    }
    switch (place.origin) {
      case sigilo_placesize::kOriginPage:
        doc->PageToSpread(&r, page.page);
        break;
      case sigilo_placesize::kOriginReference:
        PlaceByReference(r, referenceItem, place, item.IsTextItem());
        break;
      case sigilo_placesize::kOriginLine: {
        OzPoint origin;
        double height = 0, ascent = 0, descent = 0;
        bool overset = false;
        mStory->GetTextItemContaining(InsertionPoint(), &overset);
        if (overset || !mStory->GetTextLineInfo(InsertionPoint(), &origin, &height) ||
            !mStory->GetFontAscentDescent(InsertionPoint(), &ascent, &descent)) {
          mError = 18;
          break;
        }
        // The box's top is counted from the top of the line, not from the baseline: with the
        // baseline at 200 and an ascent of 9, a top of 0 becomes 191.
        r.left += origin.x, r.right += origin.x;
        r.top += origin.y - ascent, r.bottom += origin.y - ascent;
        break;
      }
      default:
        break;
    }
    const double pbWidth = Width(mPasteboard), pbHeight = Height(mPasteboard);
    // Checked before KeepInside, which cannot make a box fit that is larger than the pasteboard.
    if (!mError && (Width(r) > pbWidth || Height(r) > pbHeight)) mError = 8;
    if (!mError) {
      // Kept before the push inside the pasteboard, as the recomputation after a shrink starts
      // from the place that was asked for.
      mPlacement = r;
      KeepInside(r, pbWidth, pbHeight);
      // If SetBounds fails, PutItem is not called and placed stays invalid; both failures give
      // error 9.
      if (!item.SetBounds(r) || !(placed = doc->PutItem(item, page.spread, layer, !place.toBack)).IsValid())
        mError = 9;
    }
  }
  RingPut(mError ? kInvalidUID : placed);
}

void SigiloScannerAgent::PlaceByReference(OzRect& r, const OzPageItem& reference, const sigilo_placesize& place,
                                          bool text) {
  OzRect ref;
  reference.GetBounds(ref);
  // A corner that is neither right nor bottom falls back to the left and top edges, so top left is
  // the default.
  const double x = place.corner == sigilo_placesize::kTopRight || place.corner == sigilo_placesize::kBottomRight
                       ? ref.right
                       : ref.left;
  const double y = place.corner == sigilo_placesize::kBottomLeft || place.corner == sigilo_placesize::kBottomRight
                       ? ref.bottom
                       : ref.top;
  r.left += x, r.right += x, r.top += y, r.bottom += y;
  const double least = text ? 2.0 : 0.25;
  if (place.relativeWidth) {
    // The width is the smaller of the box's own and the reference's plus the margin, but not below
    // minWidth. With an own width of 100, a margin of -10 and a minWidth of 20, a reference of 60
    // gives 50 and one of 25 gives 20. The left edge stays.
    double w = std::max(place.minWidth, std::min(Width(r), Width(ref) + place.widthMargin));
    r.right = r.left + std::max(w, least);
  }
  if (place.relativeHeight) {
    double h = std::max(place.minHeight, std::min(Height(r), Height(ref) + place.heightMargin));
    r.bottom = r.top + std::max(h, least);
  }
}

void SigiloScannerAgent::OpenTextBox(XPageItem& item, const sigilo_placesize& place) {
  ++mLevel;  // in every case: the end tag balances it
  if (mLevel > kMaxLevel) return;
  sigilo_flowstate& f = mFlow[mLevel];
  // Clears what an earlier box left at this level. If the box failed, active stays false and
  // ExitTextItem only lowers the level.
  f = sigilo_flowstate();
  if (mError || !item.Exists()) return;
  OzRef<XStory> inner(item.QueryStory());
  if (!inner) {
    mError = 3;
    return;
  }
  f.active = true;
  f.placement = place;
  f.rectangle = mPlacement;
  f.lastAnchored = mLastAnchored;
  f.paragraphStart = mParagraphStart;
  f.linkStart = mLinkStart;
  f.markStart = mMarkStart;
  // The counted reference holds the outer story while the inner one is the target. It has to be
  // taken before SetStory replaces the current story.
  f.outerStory = OzRef<XStory>::Retain(GetStory());
  f.spaceAfterPending = mSpaceAfterPending;
  f.spaceAfter = mSpaceAfter;
  f.box = item.GetUID();
  mLastAnchored = kInvalidUID;
  inner->SetAttributes(*f.outerStory);
  inner->SetFirewallWanted(false);
  SetStory(inner.get());
  mParagraphStart = -1;
  mSpaceAfterPending = false;
  mSpaceAfter = 0;
}

void SigiloScannerAgent::PlacePicture(XPageItem& item, const OzPageItemInfo& info, const TSPageItemOptions& options,
                                      const OzFile* file) {
  if (!item.Exists()) return;
  if (!file) {
    mError = 6;  // the empty frame stays
    return;
  }
  // These options are set on the application, not passed to PlaceFile, so they must be set before
  // each placement.
  XApplication::SetPDFImportOptions(options.pdfPage, options.pdfCrop);
  if (!item.PlaceFile(*file, 0)) {
    mError = 5;
    return;
  }
  if (info.mKind == OzPageItemInfo::kImageItem) item.SetImageInfo(static_cast<const OzImageItemInfo&>(info));
  const sigilo_placesize& p = options.placement;
  if (p.shrinkWidth || p.fitWidth || p.shrinkHeight || p.fitHeight) {
    int32_t r = Fit(item, p, true);
    if (r == -1) {
      mError = 23;
      return;
    }
    if (r != 0 && r != -2) {
      mError = 29;
      return;
    }
    // The picture is positioned after the fit, because the fit may have changed the frame it is
    // positioned in.
    item.PositionImage(OzPicPlacementType(options.imagePosition));
    if (!p.anchored) {
      sigilo_placesize copy = p;
      sigilo_recomputeplaceaftershrink(item, copy, mPlacement, Width(mPasteboard), Height(mPasteboard));
    }
    return;
  }
  item.PositionImage(OzPicPlacementType(options.imagePosition));
}

// An anchored item's height (its inline's bounds) plus the extra, as leading or space after.
void SigiloScannerAgent::TakeParagraphSpacing(const OzPageItem& item, const sigilo_placesize& place) {
  OzRect r;
  item.GetOwningInlineItem().GetBounds(r);
  if (place.leadingFromItem) {
    mLeadingPending = true;
    mLeading = Height(r) + place.leadingExtra;
  }
  if (place.spaceAfterFromItem) {
    double amount = Height(r) + place.spaceAfterExtra;
    // Of several items in one paragraph the largest amount wins: with 12 pending, a new 9 leaves
    // 12.
    mSpaceAfter = mSpaceAfterPending ? std::max(mSpaceAfter, amount) : amount;
    mSpaceAfterPending = true;
  }
}

// Finishes the inner text first, then fits the box to it, and last brings back the outer story and
// the state OpenTextBox saved. An end tag without an open box gives error 17 and leaves the level
// alone.
int32_t SigiloScannerAgent::ExitTextItem(TSPageItemOptions& options) {
  SetErrorTag();
  if (mLevel < 0) {
    mError = 17;
    FinishOperation();
    return 0;
  }
  // Only an open level 0..7 holds a box; deeper ones only counted boxes nested too deep.
  if (mLevel <= kMaxLevel && mFlow[mLevel].active) {
    sigilo_flowstate& f = mFlow[mLevel];
    OzDocument* doc = mStory ? mStory->GetDocument() : nullptr;
    if (mStory) {
      if (InsertionPoint() != mParagraphStart) mStory->ApplyParagraphAttributes();
      ProcessTopAlignedAnchoredItems();
      mStory->UpdateNow(0);
      bool overset = false;
      mStory->GetTextItemContaining(0, &overset).InvalidateComposition();
    }
    options.placement = f.placement;
    mPlacement = f.rectangle;
    XPageItem box(doc, f.box);
    const sigilo_placesize& p = f.placement;
    if (box.Exists() && (p.shrinkWidth || p.shrinkHeight)) {
      int32_t r = Fit(box, p, false);
      if (r == 0 && !p.anchored) {
        sigilo_placesize copy = p;
        sigilo_recomputeplaceaftershrink(box, copy, mPlacement, Width(mPasteboard), Height(mPasteboard));
      } else if (r <= -1 && r >= -5) {
        mError = 24 - r;  // 25 for -1 ... 29 for -5
      }
    }
    // Restored before TakeParagraphSpacing, so that the box's height counts towards the outer
    // paragraph and not the one that just ended inside it.
    mSpaceAfterPending = f.spaceAfterPending;
    mSpaceAfter = f.spaceAfter;
    if (p.anchored && box.Exists()) TakeParagraphSpacing(box, p);
    // Moved to a local so that the outer story stays referenced until SetStory has taken it over.
    OzRef<XStory> outer = std::move(f.outerStory);
    f.active = false;
    SetStory(outer.get());
    mLastAnchored = f.lastAnchored;
    mParagraphStart = f.paragraphStart;
    mLinkStart = f.linkStart;
    mMarkStart = f.markStart;
  }
  --mLevel;
  FinishOperation();
  return 0;
}

// ---- Groups

int32_t SigiloScannerAgent::GroupItems(const int32_t* backs, uint32_t count) {
  // Groups earlier items named by their ring numbers. The items are grouped only if all of them
  // pass, and each path puts one entry in the ring, the group or kInvalidUID.
  SetErrorTag();
  if (mScanner.GetError() != 0 || count == 0 || !backs) {
    RingPut(kInvalidUID);
    mError = 0;
    return 0;
  }
  OzDocument* doc = mStory ? mStory->GetDocument() : nullptr;
  K2Vector<UID> items;
  int32_t spread = -1;
  // Level -1 means no text box is open; inside one, grouping is refused.
  if (mLevel != -1 || !doc) mError = 10;
  for (uint32_t i = 0; !mError && i < count; i++) {
    int32_t k = backs[i];
    if (k < 1 || k > kRingSize) {
      mError = 19;
      break;
    }
    OzPageItem item(doc, RingEntry(k));
    if (!RingEntry(k).IsValid() || !item.Exists()) {
      mError = 20;
      break;
    }
    if (item.IsGrouped()) {
      mError = 21;
      break;
    }
    OzPageInfo page;
    item.GetPageInfo(&page);
    // The first item sets the spread, and an item on another one ends the loop with error 22.
    if (i == 0) spread = page.spread;
    if (page.spread != spread) {
      mError = 22;
      break;
    }
    items.push_back(item.GetUID());
  }
  RingPut(mError ? kInvalidUID : doc->GroupItems(items));
  FinishOperation();
  return 0;
}
