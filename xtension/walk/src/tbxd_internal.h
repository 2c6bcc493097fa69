// What the walk's sources share beyond their headers.
#pragma once
#include "mac/MacTypes.h"

// Message numbers of the walks (the caller's message list of the log).
enum : SInt16 {
  kTbxdMsgNoUtil = 27,
  kTbxdMsgRead = 30,        // + the read's result 1, 2, 3, 7
  kTbxdMsgNoRecord = 36,
  kTbxdMsgFatalRead = 30,   // 38, 39: + 8, 9
  kTbxdMsgReKeyWrite = 42,
  kTbxdMsgWrite = 43,       // + the write's result
  kTbxdMsgWriteValue = 45,
  kTbxdMsgWriteReturned = 55,  // 55, 56: + 12, 13 - 12
  kTbxdMsgWriteFM = 57,
  kTbxdMsgWriteODBC = 58,
  kTbxdMsgLoneMarker = 60,
  kTbxdMsgBadLink = 61,
  kTbxdMsgGlobalWrite = 64,  // + the write's result
  kTbxdMsgKeyTooLong = 81,
  kTbxdMsgKeyRead = 82,      // + the read's result
  kTbxdMsgPictPath = 108,
  kTbxdMsgPictImport = 109,
  kTbxdMsgPictNotFound = 110,
  kTbxdMsgExtract = 113,
  kTbxdMsgNoPageList = 115,
  kTbxdMsgGlobalPasteboard = 116,
  kTbxdMsgGlobalTwice = 117,
  kTbxdMsgGlobalMemory = 118,
};
