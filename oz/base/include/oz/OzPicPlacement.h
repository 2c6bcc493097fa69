// How a placed picture is positioned in its frame (OzPageItem::PositionImage). One
// declaration for the host layers and the engine: the link record keeps the value in 16
// bits, and values above 5 have no effect.
#pragma once
#include <cstdint>

enum OzPicPlacementType : int16_t {
  kOzPicPlaceNone = 0,
  kOzPicPlaceAsPlaced = 1,         // none either
  kOzPicPlaceCenter = 2,
  kOzPicPlaceFit = 3,              // not proportionally, then centred
  kOzPicPlaceFitProportional = 4,  // then centred
  kOzPicPlaceFill = 5,             // then centred
};
