// Measurement units of lengths. Lengths are points (1/72 inch) as doubles everywhere; a
// unit says how they are written and read (OzStringUtils::UniStringFromValue and
// UniCharsToValue). The values index gptsperunit and are written to tag files and data.
#pragma once
#include <cstdint>

enum OzUnits : int32_t {
  kOzUnitsPoints = 0,        // the default: written without suffix
  kOzUnitsAgates = 1,        // " ag"
  kOzUnitsCiceros = 2,       // compound: whole units, "c", points
  kOzUnitsMillimeters = 3,   // " mm"
  kOzUnitsCentimeters = 4,   // " cm"
  kOzUnitsInches = 5,        // a double quote
  kOzUnitsPointsSuffix = 6,  // " pt"
  kOzUnitsPicas = 7,         // compound: whole units, "p", points
  kOzUnitsPercent = 8,       // "%": the length is a fraction, 0.5 is fifty percent
};
constexpr int32_t kOzUnitsCount = 9;

// Points per unit, indexed by OzUnits.
extern const double gptsperunit[kOzUnitsCount];
