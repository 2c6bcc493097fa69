// The catalog plug-in's settings record: every user setting in one fixed-size record that
// the engine reads in place (its working copy) and the session preferences keep (IPrefsData).
//
// Layout (628 bytes, 4-byte aligned; bool16 is a 16-bit 0 or 1):
//   offset size field
//        0    2 SuppressRedisplay         bool16, 1: document views stay frozen during an update
//        2    2 AutoUpdate                bool16, Tagger: update a link's item when it is set
//        4    4 KeySelectionMethod        tbx_keyselection: 0 key, 1 caret at start, 2 at end, 3 the field box
//        8   16 KeySelectionSearchString  length-prefixed, at most 15 bytes
//       24    4 ShortcutsType             tbx_shortcutstype: set of Tagger shortcuts
//       28    2 AutoAddChange             bool16, a Tagger shortcut commits the field at once
//       30    2 pad
//       32   36 DataImportSettings        nine words laid out as OzDataImportOptions
//       68  256 SpareString1              length-prefixed; stored, read by nobody
//      324  256 SpareString2              length-prefixed; stored, read by nobody
//      580    2 PlaceOption               bool16, passed to picture placing; never stored
//      582    2 pad
//      584    4 BatchLogLevel             ozlog_level of batch and script sessions; never stored
//      588    4 LogLevel                  ozlog_level of interactive sessions; never stored
//      592    4 LogCreator                creator code of session log files
//      596    2 IgnorePictures            bool16
//      598    2 IgnoreHiddenLayers        bool16
//      600    2 FuzzyPicLookup            bool16
//      602    2 CreateRecords             bool16
//      604    4 DataSourceKind            tbxio_datakind
//      608    4 DataDestinationKind       tbxio_datakind
//      612    4 PictureSearchLevels       trailing path levels an update of the data writes
//      616    2 DisableInteractiveUpdate  bool16
//      618    2 pad
//      620    4 WarningLevel              tbx_warnlevel, 1: confirm before updating an online destination
//      624    4 DataCharacterSet          tbxio_charset of data files
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/ozlog.h"
#include "engine/tbxio.h"
#include "mac/MacTypes.h"
#include "oz/OzDelimitedTextStream.h"

typedef int16_t bool16;
typedef OzDataImportOptions DataImportSettings;
typedef int32_t tbx_keyselection;
typedef int32_t tbx_shortcutstype;
typedef int32_t tbx_warnlevel;

struct tbxprefs {
  bool16 SuppressRedisplay;
  bool16 AutoUpdate;
  tbx_keyselection KeySelectionMethod;
  Str15 KeySelectionSearchString;
  tbx_shortcutstype ShortcutsType;
  bool16 AutoAddChange;
  UInt8 pad0[2];
  ::DataImportSettings DataImportSettings;
  Str255 SpareString1;
  Str255 SpareString2;
  bool16 PlaceOption;
  UInt8 pad1[2];
  ozlog_level BatchLogLevel;
  ozlog_level LogLevel;
  UInt32 LogCreator;
  bool16 IgnorePictures;
  bool16 IgnoreHiddenLayers;
  bool16 FuzzyPicLookup;
  bool16 CreateRecords;
  tbxio_datakind DataSourceKind;
  tbxio_datakind DataDestinationKind;
  int32_t PictureSearchLevels;
  bool16 DisableInteractiveUpdate;
  UInt8 pad2[2];
  tbx_warnlevel WarningLevel;
  tbxio_charset DataCharacterSet;

  // Clears the whole record, then sets the defaults (all other fields 0 or empty).
  static void init_defaults(tbxprefs* record);
};
static_assert(sizeof(tbxprefs) == 628, "settings record");
static_assert(offsetof(tbxprefs, DataImportSettings) == 32 && offsetof(tbxprefs, PlaceOption) == 580 &&
                  offsetof(tbxprefs, DataCharacterSet) == 624,
              "settings record layout");

// The creator of session log files unless the host's file-type registry says otherwise.
constexpr UInt32 kTbxDefaultLogCreator = OzFourCC("ttxt");
