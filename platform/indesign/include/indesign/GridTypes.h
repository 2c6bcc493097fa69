// Cells of a table: a cell is named by its grid id within the table model; an area by
// its rows and columns (bottom and right exclusive).
#pragma once
#include "indesign/IDTypes.h"

struct GridID {
  uint32 value = 0;  // 0: no cell
  constexpr GridID() = default;
  constexpr explicit GridID(uint32 v) : value(v) {}
  constexpr bool IsValid() const { return value != 0; }
  friend constexpr bool operator==(GridID, GridID) = default;
};
constexpr GridID kInvalidGridID{};

struct GridAddress {
  int32 row = -1, col = -1;
  constexpr GridAddress() = default;
  constexpr GridAddress(int32 r, int32 c) : row(r), col(c) {}
  friend constexpr bool operator==(GridAddress, GridAddress) = default;
};
constexpr GridAddress kInvalidGridAddress{};

struct GridArea {
  int32 topRow = 0, leftCol = 0, bottomRow = 0, rightCol = 0;
  constexpr GridArea() = default;
  constexpr GridArea(int32 t, int32 l, int32 b, int32 r) : topRow(t), leftCol(l), bottomRow(b), rightCol(r) {}
  constexpr bool IsEmpty() const { return !(topRow < bottomRow && leftCol < rightCol); }
  friend constexpr bool operator==(GridArea, GridArea) = default;
};
