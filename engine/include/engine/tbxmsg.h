// The numbers of the engine's log messages: items of its message list ('STR#' 29590 in
// engine/resources/Engine.rez), which both builds give ozlog_initialize as the caller's list.
// One numbering space for the engine and both walkers; a number keeps one meaning, so a
// message is added here, with the text it names, before anyone logs it.
//
// A "...Result" number is a base: the message logged is the base plus the result code of
// the call named beside it. Items 152 to 182, 194 and 195 are the data snapshot's and are
// named by it (tbxio_snapinternal.h); 153 is also every data source's "out of memory".
#pragma once
#include "mac/MacTypes.h"

enum : SInt16 {
  // Walks over a document (both builds).
  kMsgNoWorkRecord = 27,         // the walk's work record could not be made
  kMsgReadResult = 30,           // + tbxio_getfieldwithkey's result: 31 to 41
  kMsgNoStory = 42,              // a link not written back, or a story not read
  kMsgWriteResult = 43,          // + tbxio_setfieldwithkey's result: 44 to 59
  kMsgLoneMarker = 60,
  kMsgBadLink = 61,
  kMsgGlobalWriteResult = 64,    // + the global field write's result: 65 to 80
  kMsgKeyTooLong = 81,           // a new key from data is too long
  kMsgKeyReadResult = 82,        // + the new key's read result: 83 to 93

  // Values put into text.
  kMsgRunUnreadable = 94,
  kMsgPriceNoDigits = 95,
  kMsgPriceScan = 96,            // a price style's tagged text did not read
  kMsgPriceStyleMissing = 97,
  kMsgNotAPrice = 98,
  kMsgTaggedScan = 99,

  // Pictures anchored by tagged text (XTension).
  kMsgPictNotAnchored = 100,
  kMsgPictInAnchored = 101,
  kMsgPictNoBox = 102,
  kMsgPictNoAnchor = 103,
  kMsgPictNotFound = 104,
  kMsgPictNotFitted = 105,
  kMsgPictNotFitted2 = 106,
  kMsgPictImport = 107,

  // Pictures of picture links.
  kMsgPicturePathTooLong = 108,
  kMsgPictureNotPlaced = 109,
  kMsgPictureNotFound = 110,
  kMsgChangeMarks = 111,

  // Extraction, global fields.
  kMsgExtractFailed = 113,
  kMsgNoPageList = 115,
  kMsgGlobalOnPasteboard = 116,
  kMsgGlobalTwice = 117,
  kMsgGlobalNoMemory = 118,

  // The current descriptor's reference kept by the host.
  kMsgDescriptorRefTooLarge = 119,
  kMsgDescriptorNotKept = 120,

  // Reading a data descriptor.
  kMsgDescriptorNotOpened = 121,
  kMsgNoFieldRow = 122,
  kMsgMapNameTooLong = 123,
  kMsgSpecTooLong = 124,
  kMsgUnknownOption = 125,
  kMsgPriceStyleTooLong = 126,
  kMsgSecondKey = 127,
  kMsgTextTooLong = 128,
  kMsgBadSeparator = 129,
  kMsgBadKeyType = 130,
  kMsgKeyAssumed = 131,
  kMsgDuplicateMap = 132,
  kMsgPosTooLong = 133,
  kMsgPosTextTooLong = 134,
  kMsgNotAColumn = 135,
  kMsgColumnRange = 136,
  kMsgKeyMoved = 137,
  kMsgDescriptorReadError = 138,
  kMsgTooManyColumns = 139,
  kMsgDescriptorRowNoMemory = 140,
  kMsgNoSuchMap = 141,
  kMsgNoSuchPriceStyle = 142,
  kMsgDescriptorNoMemory = 143,
  kMsgBadCharset = 144,

  // Reading a price style file.
  kMsgPriceStylesNotOpened = 145,
  kMsgPriceStyleNameTooLong = 146,
  kMsgPriceStyleUnknownFlag = 147,
  kMsgPriceStylesReadError = 148,
  kMsgPriceStyleRowTooLong = 149,
  kMsgPriceStylesRowNoMemory = 150,
  kMsgPriceStylesNoMemory = 151,

  // Data sources.
  kMsgSourceNoMemory = 153,

  // Batch files and updates (InDesign).
  kMsgBatchLineMissing = 183,
  kMsgBatchBadDataPath = 184,
  kMsgNoDocument = 185,
  kMsgNoDescriptorChosen = 186,

  kMsgPreamble = 187,            // the tagged-text preamble did not read

  // ODBC connections.
  kMsgNoEnvironment = 190,
  kMsgNoDataSource = 191,
  kMsgNoConnection = 192,
  kMsgNotConnected = 193,
};
