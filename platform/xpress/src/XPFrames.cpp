/*
 * Returns a fixed list of nine frame resource ids, all multiples of 256.
 */
#include "xpress/XPFrames.h"

std::vector<SInt16> xtgetframeresids() {
  return {SInt16(13 * 256), SInt16(5 * 256),  SInt16(20 * 256), SInt16(10 * 256), SInt16(16 * 256),
          SInt16(15 * 256), SInt16(17 * 256), SInt16(19 * 256), SInt16(18 * 256)};
}
