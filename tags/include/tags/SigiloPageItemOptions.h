// What a box tag says beyond the item's description (OzPageItemInfo): where and how the
// item is placed and sized, and its picture, label and layer. The reader fills one record
// per box tag and hands it to the agent's PutPageItem; the agent keeps the placement of an
// open text box and gives it back with ExitTextItem. Lengths are in points.
#pragma once
#include <cstdint>

#include "oz/OzPicPlacement.h"
#include "oz/tstring.h"

struct sigilo_placesize {
  enum Origin : int32_t {
    kOriginLine = 0,       // from the top of the insertion point's line
    kOriginPage = 1,       // page coordinates of the insertion point's page
    kOriginReference = 2,  // from a corner of a reference item
    kOriginSpread = 3,     // spread coordinates as given
  };
  enum Corner : int32_t { kTopLeft = 0, kBottomLeft = 1, kTopRight = 2, kBottomRight = 3 };
  static constexpr int16_t kMaxReference = 100;  // the agent's ring of created items

  int16_t anchored = 0;        // in the text at the insertion point; 0 free-standing
  int16_t toBack = 0;          // a free item goes behind the others of its layer
  int32_t origin = kOriginLine;
  int16_t reference = 1;       // origin 2: 0 the story's last anchored item, 1..100 that many items ago
  int32_t corner = kTopLeft;   // of the reference item
  int16_t relativeWidth = 0;   // origin 2: the width is limited by the reference's
  int16_t relativeHeight = 0;
  double widthMargin = 0;
  double heightMargin = 0;
  int16_t shrinkWidth = 0, fitWidth = 0, shrinkHeight = 0, fitHeight = 0;
  int16_t leadingFromItem = 0;  // an anchored item sets its paragraph's leading to its height + extra
  double leadingExtra = 0;
  int16_t spaceAfterFromItem = 0;  // an anchored item raises its paragraph's space after
  double spaceAfterExtra = 0;
  double minWidth = 0;  // lower limits for relative sizes and for fitting
  double minHeight = 0;
};

struct TSPageItemOptions {
  sigilo_placesize placement;
  int32_t imagePosition = kOzPicPlaceAsPlaced;  // an OzPicPlacementType value
  tstring picturePath;    // empty: no picture; a leading "?" makes the picture optional
  int32_t pdfPage = 1;    // 0 or less leaves the host's PDF place settings alone
  int32_t pdfCrop = -1;   // 0, 2, 3, or any other value for the host's default
  tstring scriptingLabel;
  tstring layerName;      // free items: the layer to put them on; empty for the default
};
