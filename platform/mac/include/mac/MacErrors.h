// Mac OS result codes the system reads, returns or logs.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

// Names 16-bit result codes, zero for success and negative for failure; the enum is unscoped, so a
// code converts implicitly to the 32-bit OSStatus with its sign kept, -128 staying -128.
OZ_MAC_API_BEGIN

enum : OSErr {
  noErr = 0,
  unimpErr = -4,
  qErr = -1,
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  gfpErr = -52,
  volOffLinErr = -53,
  permErr = -54,
  wrPermErr = -61,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  dirNFErr = -120,
  userCanceledErr = -128,
  resNotFound = -192,
  resFNotFound = -193,
  addResFailed = -194,
  rmvResFailed = -196,
  resAttrErr = -198,
  mapReadErr = -199,
  errAEEventNotHandled = -1708,
  // Still within the signed 16-bit OSErr beneath this enum; a value below -32768 would not compile
  // here.
  kTECNoConversionPathErr = -8749,
  kTextMalformedInputErr = -8739,
  kTextUndefinedElementErr = -8738,
  afpAccessDenied = -5000,
};

OZ_MAC_API_END
