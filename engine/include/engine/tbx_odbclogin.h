// The ODBC login: which driver managers are present, and the prompt for the user, the
// password or the driver manager that a data descriptor leaves open ("?" for the user or
// the password means: ask). The password never leaves the login record: the dialog shows
// one bullet per character, and a cancelled prompt wipes what was typed.
#pragma once
#include <cstdint>

#include "engine/tbxio_odbc.h"
#include "mac/Dialogs.h"

// The interactive ODBC connection (tbx_iostates[1]) from the current descriptor's
// connection data, asking for what it leaves open; a quiet call runs inside the caller's
// log session. 1 when the connection was made; the connection is closed first either way.
SInt16 tbx_openodbcconn(SInt16 quiet);
// Closes tbx_iostates[1] when it is open.
SInt16 tbx_closeodbcconn(SInt16 quiet);
// 1 and the driver-manager library to use (the descriptor's, else the one found first and
// cached); 0 and an empty name when no driver manager can be opened.
SInt16 tbx_getdefaultodbclibname(StringPtr name);
// 1 when ODBC can be used at all.
SInt16 tbx_allowodbc();

// The login being asked for.
struct tbx_logininfo {
  Str255 source;      // data-source name or connection string
  Str255 user;
  Str255 password;
  Str255 library;     // driver-manager library name
  int16_t askuser;
  int16_t askpassword;
  int16_t asklibrary;
  int16_t present[2];  // per tbxio_odbcflavor: its library can be opened
};

constexpr SInt16 kTbxLoginDialogID = 30650;
constexpr UInt8 kTbxPasswordBullet = 0xA5;  // Mac Roman

// Which of the two libraries can be opened (flavour 1 is tried first); *flavor is the
// lowest present, kTbxioODBCNone when none is. The number present.
int16_t tbx_queryodbclibs(int16_t present[2], tbxio_odbcflavor* flavor);
// 1 when the login is complete (asked or not needed), 0 when the user cancelled or the
// dialog could not be made (a beep).
int16_t tbx_promptuserpass(tbx_logininfo* login);
// The login dialog's key filter: keeps the real password in the login record while the
// field shows bullets.
Boolean tbx_promptuserpassfilter(DialogRef dialog, EventRecord* event, DialogItemIndex* item);
// Overwrites the login's secrets (the password, and the user with it).
void tbx_wipelogin(tbx_logininfo* login);
// Asks for what the login leaves to the user, connects the interactive ODBC state with it
// and wipes the login whatever the outcome; 1 when connected.
SInt16 tbx_connectodbc(tbx_logininfo* login);
