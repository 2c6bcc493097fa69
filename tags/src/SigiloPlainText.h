// What the reader's text path takes as plain text: shared by the run loop and the input level.
#pragma once
#include <cstdint>

#include "mac/UnicodeUtilities.h"

namespace sigilo {

// The characters text puts into the cache as they are: not markup, control characters,
// quotes, dashes, nor the units and characters of pairs.
constexpr bool kPlainASCII[128] = {
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    true,  true,  false, true,  true,  true,  true,  false, true,  true,  true,  true,  true,  false, true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  false, true,  true,  true,
    false, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
};

inline bool IsPlainText(uint32_t c) {
  return c < 128 ? kPlainASCII[c] : c <= 0xFFFF && !OzUniIsHighSurrogate(c) && !OzUniIsLowSurrogate(c);
}

}  // namespace sigilo
