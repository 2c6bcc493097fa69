// The XTension's settings: one resource 'OzCS' 20000 ("Tabulux Settings") in its own
// preferences file "Tabulux.prf", held in tbx_settingsh from tbx_init to tbx_exit, and
// the start and stop of the shell and engine around it.
//
// tbx_settingsrec, layout version 2, exactly 5218 bytes, little-endian (the processor's
// order), fields on 2-byte boundaries. A record of the other byte order reads as an
// unknown version and is replaced by the defaults.
//   offset  size  default     field
//   0       4     2           version (1 the earlier layout, 2 this one)
//   4       2x2   72, 72      Tagger palette position (vertical, horizontal)
//   8       2     1           Tagger palette showing
//   10      2     0           not read
//   12      2     1           hide the document window while an update walks it
//   14      2     0           Tagger option (interface pane, check box 1)
//   16      16    0           first Tagger shortcut (an event record)
//   32      16    0           second Tagger shortcut
//   48      4     1           key-selection method, 1 to 4
//   52      16    empty       key-selection text, length-prefixed
//   68      4     0           Tagger hot keys: 0 none, 1 F1-F8, 2 keypad 1-9
//   72      2     0           Tagger option (interface pane, check box 13)
//   74      2     1           link markers showing
//   76      2     0           not read
//   78      3x2   0x8000      link-marker colour (red, green, blue)
//   84      4     1.5         link-marker stroke width (Fixed)
//   88      4     0.25        link-marker serif length (Fixed)
//   92      4     1.0         link-marker height (Fixed)
//   96      18    di defaults data import settings of snapshots (di_settings)
//   114     4418  zeros       the frozen descriptor reference (tbxdd_icedtuple)
//   4532    512   zeros       reserved
//   5044    2     0           update-document option
//   5046    4     3           minimum log level, batch and scripted sessions
//   5050    4     3           minimum log level, interactive sessions
//   5054    4     'XPR3'      creator of log files
//   5058    2     4           change-mark option: 4, 4096 or 512
//   5060    2x2   0           update-document option pair
//   5064    2     0           ignore pictures
//   5066    2     1           ignore boxes on hidden layers
//   5068    2     0           fuzzy picture look-up
//   5070    2     0           create missing records when updating the data
//   5072    4     0           data-source kind for updating the document
//   5076    4     0           data-destination kind for updating the data
//   5080    4     0           picture option of extraction
//   5084    2     0           update-data option
//   5086    4     0           update-data option (list)
//   5090    2     0           snapshot character set: 0 Mac Roman, 1 Windows Latin, 2 UTF-8
//   5092    126   zeros       reserved
// The earlier layout (version 1, 5212 bytes) holds a 24-byte data import block at 96 and
// everything from 114 on 6 bytes later.
#pragma once
#include <cstddef>

#include "engine/tbxio.h"
#include "mac/AppleEvents.h"
#include "mac/MacTypes.h"
#include "xpress/XPDialogs.h"
#include "xpress/XPEntry.h"
#include "xtension/di.h"
#include "xtension/tbxlib.h"

struct ozlog_state;
struct tbxdd_tuple;

#pragma pack(push, 2)
struct tbx_shortcut {   // a classic event record
  SInt16 what;          // 3 key down
  UInt32 message;       // the key code in its second byte
  UInt32 when;
  SInt16 v, h;
  SInt16 modifiers;
};
struct tbx_settingsrec {
  UInt32 version;                  // 2
  SInt16 taggerpos[2];             // vertical, horizontal
  SInt16 taggershowing;
  SInt16 unused10;
  SInt16 hidedocwindow;
  SInt16 taggeroption1;
  tbx_shortcut shortcut1;
  tbx_shortcut shortcut2;
  UInt32 keyselmethod;             // 1 to 4
  UInt8 keyseltext[16];            // length-prefixed
  UInt32 hotkeys;                  // 0 none, 1 F1-F8, 2 keypad
  SInt16 taggeroption13;
  SInt16 linkmarkers;
  SInt16 unused76;
  UInt16 markercolor[3];
  Fixed markerwidth;
  Fixed markerserif;
  Fixed markerheight;
  di_settings dis;
  tbxdd_icedtuple icedtuple;
  UInt8 reserved4532[512];
  SInt16 updatedocoption;
  UInt32 batchloglevel;
  UInt32 interactiveloglevel;
  OSType logcreator;
  SInt16 changemark;               // 4, 4096 or 512
  SInt16 updatedocpair[2];
  SInt16 ignorepictures;
  SInt16 ignorehiddenlayers;
  SInt16 fuzzypictures;
  SInt16 createrecords;
  UInt32 sourcekind;               // tbxio_datakind
  UInt32 destkind;
  UInt32 pictureoption;
  SInt16 updatedataoption;
  UInt32 updatedatalist;
  SInt16 charset;                  // 0 Mac Roman, 1 Windows Latin, 2 UTF-8
  UInt8 reserved5092[126];
};
#pragma pack(pop)
static_assert(sizeof(tbx_shortcut) == 16);
static_assert(sizeof(tbx_settingsrec) == 5218);
static_assert(offsetof(tbx_settingsrec, keyselmethod) == 48 && offsetof(tbx_settingsrec, linkmarkers) == 74);
static_assert(offsetof(tbx_settingsrec, markerwidth) == 84 && offsetof(tbx_settingsrec, dis) == 96);
static_assert(offsetof(tbx_settingsrec, icedtuple) == 114 && offsetof(tbx_settingsrec, updatedocoption) == 5044);
static_assert(offsetof(tbx_settingsrec, changemark) == 5058 && offsetof(tbx_settingsrec, ignorehiddenlayers) == 5066);
static_assert(offsetof(tbx_settingsrec, sourcekind) == 5072 && offsetof(tbx_settingsrec, updatedatalist) == 5086);
static_assert(offsetof(tbx_settingsrec, charset) == 5090);

constexpr ResType kTbxSettingsType = OzFourCC("OzCS");
constexpr ResType kTbxSettingsSwappedType = OzFourCC("SCzO");
constexpr ResID kTbxSettingsID = 20000;
constexpr Size kTbxSettingsSize = 5218;
constexpr Size kTbxSettingsV1Size = 5212;

// ---- The preferences file ----
extern SInt16 xtWritableResFNum;  // the preferences file, -1 while not open
extern SInt16 myxtresfnum;        // the XTension's own resource file
// Opens "Tabulux.prf" (xtPrefsOpen 2, 3): 1, or 0 when it cannot be opened.
SInt16 xpf_init();
// Closes the preferences file unless it is the host's current resource file.
void xpf_exit();
// Makes the preferences file current (reopening it when its number went stale, -193),
// or, with `on` false or no file, the XTension's own; the Resource Manager's error.
OSErr xpf_usewritableresfile(Boolean on);

// ---- The record and its globals ----
extern Handle tbx_settingsh;      // the resource
extern Handle tbx_settingshorig;  // what the preferences file holds, or null
extern tbxdd_icedtuple ddicedtuple;
extern ozlog_state* tbx_logstatebatchp;
extern AEEventHandlerUPP tbx_aehandlerupp;
extern Str255 tbx_batchfolderpath;
extern SInt16 tbx_havebatchfolder;
extern UInt32 tbx_batchlastchecktick;
extern XPDialogRef tbx_taggerdialog;  // the open Tagger palette, or none
extern xtpaletteuid tbx_taggerPUID;
// The record in the handle (null before tbx_init).
tbx_settingsrec* tbx_settings();
// The defaults of every field.
void tbx_setdefaultsettings(tbx_settingsrec* rec);

// Start-up of the shell and engine: 1, or 0 (set-up fails), having released what it made.
SInt16 tbx_init();
// Closes the open data sources (writing changed snapshots back) and writes the settings
// with release: 1.
SInt16 tbx_exit();
// Writes the record unless it equals what the file holds; with `release` the resource is
// released afterwards. 0, or the Resource Manager's error (the settings are then kept in
// memory and the next write tries again).
OSErr tbx_writesettings(Boolean release);

// ---- Getters ----
SInt16 tbx_getlinkmarkersshowing();
SInt16 tbx_getignorepictures();
SInt16 tbx_getignorehiddenlayers();
SInt16 tbx_getcreaterecords();
SInt16 tbx_gettaggershowing();
SInt16 tbx_ddisvalid();
tbxdd_tuple* tbx_getddtuple();
tbxio_state* tbx_getiostate(tbxio_datakind kind);
// The stored kinds, with ODBC (1) read as the snapshot (0) while no driver manager is
// present and any kind above 3 read as 3.
tbxio_datakind tbx_getsourcekind();
tbxio_datakind tbx_getdestkind();

// The Apple-event handler of class 'OZTQ'; its verbs are still to come: every event
// answers errAEEventNotHandled.
OSErr tbx_aehandler(const AppleEvent* event, AppleEvent* reply, SRefCon refcon);
