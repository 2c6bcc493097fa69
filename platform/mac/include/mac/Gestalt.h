// Gestalt: answers about the running system by four-character selector. The substitute
// answers a small fixed set (system version 10.4.11, Apple events present) that tests and
// host programs may change.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : OSErr { gestaltUndefSelectorErr = -5551 };

constexpr OSType gestaltSystemVersion = OzFourCC("sysv");  // 0x104B for 10.4.11
constexpr OSType gestaltAppleEventsAttr = OzFourCC("evnt");  // bit 0: Apple events present

OSErr Gestalt(OSType selector, SInt32* response);

// Substitute controls.
void OzGestaltSet(OSType selector, SInt32 response);
void OzGestaltRemove(OSType selector);  // the selector then gives gestaltUndefSelectorErr
void OzGestaltReset();                  // back to the built-in answers

OZ_MAC_API_END
