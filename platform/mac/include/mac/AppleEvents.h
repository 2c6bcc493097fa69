// Apple events: creating them, their attributes and keyword parameters, handlers, and
// sending them to another application by its signature.
//
// Delivery between processes: an application that answers events registers its signature
// (OzAERegisterApplication), which opens a Unix-domain socket named after the signature
// in the run folder ($OZ_AE_RUN_DIR, else "ozae-<uid>" in the temporary folder). AESend
// to an address of type 'sign' connects to that socket, writes the event and, in wait-
// reply mode, waits for the reply within the time-out. A signature nobody registered is
// procNotFound (-600); a peer that drops the connection without answering is
// connectionInvalid (-609); no answer in time is errAETimeout. An event to a signature
// this process registered itself goes straight to its handler.
//
// The receiving side answers events when it asks for them (OzAEProcessEvents), the way a
// Mac application answers them from its event loop: the event goes to the handler
// installed for its class and id (wildcards allowed), whose parameters and error fill the
// reply; an event without a handler is answered with 'errn' errAEEventNotHandled.
//
// Wire frame, each way: u32 'OzAW', u32 frame version (1), u32 length, then `length`
// bytes of one flat descriptor (AEDataModel.h) of type 'aevt'. Frames above 64 MB and
// bytes that are not a well-formed event are refused before anything reads them.
#pragma once
#include <string>

#include "mac/AEDataModel.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : AEKeyword {
  keyDirectObject = OzFourCC("----"),
  keyErrorNumber = OzFourCC("errn"),
  keyErrorString = OzFourCC("errs"),
  keyAERequestedType = OzFourCC("rtyp"),
  keyAEData = OzFourCC("data"),
  keyAEObjectClass = OzFourCC("kocl"),
  keyAEInsertHere = OzFourCC("insh"),
  keyEventClassAttr = OzFourCC("evcl"),
  keyEventIDAttr = OzFourCC("evid"),
  keyAddressAttr = OzFourCC("addr"),
  keyReturnIDAttr = OzFourCC("rtid"),
  keyTransactionIDAttr = OzFourCC("tran"),
  keyTimeoutAttr = OzFourCC("timo"),
  keyEventSourceAttr = OzFourCC("esrc"),
  keyOriginalAddressAttr = OzFourCC("from"),
  keyMissedKeywordAttr = OzFourCC("miss"),
};

enum : AEEventClass {
  kCoreEventClass = OzFourCC("aevt"),
  kAECoreSuite = OzFourCC("core"),
};
enum : AEEventID {
  kAEAnswer = OzFourCC("ansr"),
  kAEGetData = OzFourCC("getd"),
  kAESetData = OzFourCC("setd"),
  kAEDoObjectsExist = OzFourCC("doex"),
  kAECreateElement = OzFourCC("crel"),
};

constexpr AEReturnID kAutoGenerateReturnID = -1;
constexpr AETransactionID kAnyTransactionID = 0;

typedef SInt32 AESendMode;
enum : AESendMode {
  kAENoReply = 0x00000001,
  kAEQueueReply = 0x00000002,
  kAEWaitReply = 0x00000003,
  kAENeverInteract = 0x00000010,
  kAECanInteract = 0x00000020,
  kAEAlwaysInteract = 0x00000030,
};
typedef SInt16 AESendPriority;
enum : AESendPriority { kAENormalPriority = 0, kAEHighPriority = 1 };
// Ticks (1/60 s). The default time-out is about one minute.
enum : SInt32 { kAEDefaultTimeout = -1, kNoTimeOut = -2 };

typedef void* AEIdleUPP;
typedef void* AEFilterUPP;
typedef void* SRefCon;
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theAppleEvent, AppleEvent* reply, SRefCon handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;

// A new event with its class, id, target, return id and transaction id as attributes.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);

// Keyword parameters; a missing one is errAEDescNotFound (-1701).
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize);
OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result);
OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize);
OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword);

// Attributes (class, id, address, return id, transaction id, time-out, ...); a missing
// one is errAEDescNotFound.
OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                        Size dataSize);
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc* result);

// Sends the event. With kAEWaitReply the reply (an event of class 'aevt', id 'ansr') is
// returned in `reply`, which the caller disposes of; otherwise `reply` is a null
// descriptor. Handler errors arrive in the reply's 'errn' (and 'errs'); the result is the
// error of delivery. The idle and filter routines are not called.
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode, AESendPriority sendPriority,
             SInt32 timeOutInTicks, AEIdleUPP idleProc, AEFilterUPP filterProc);

// Handlers by event class and id; typeWildCard in either matches any. An exact match wins
// over a wildcard one. Installing again replaces.
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            SRefCon handlerRefcon, Boolean isSysHandler);
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler);
// Hands the event to its handler and fills the reply (when the reply is not null); the
// handler's error goes into the reply's 'errn' unless it put one there itself.
OSErr AEProcessAppleEvent(const AppleEvent* theAppleEvent, AppleEvent* reply);

// Substitute: the run folder (UTF-8 POSIX path) of the sockets; created when missing.
std::string OzAERunFolder();
// Registers this process under a signature: opens the socket that other processes send
// to. dupFNErr when a live process already answers under it (a socket left behind by a
// process that ended is replaced). One process may register several signatures.
OSErr OzAERegisterApplication(OSType signature);
void OzAEUnregisterApplication(OSType signature);  // closes and removes its socket
// Answers events that arrive for this process's signatures for up to timeoutMs
// milliseconds (0: only what is waiting; negative: for as long as the process runs). The number
// of events answered, or a negative OSErr when nothing is registered.
SInt32 OzAEProcessEvents(SInt32 timeoutMs);
// Substitute fault for tests and peers: while set, this process accepts events and drops
// the connection without a reply, which the sender sees as connectionInvalid (-609).
void OzAESetDropConnections(bool drop);
// Substitute fault: while non-zero, AEInstallEventHandler fails with this error.
void OzAESetInstallError(OSErr err);

// Substitute: the flat form of an event (the frame's payload) and back; the latter checks
// the bytes completely (errAECorruptData when they are not one well-formed event).
OSErr OzAEFlatten(const AppleEvent* theAppleEvent, std::string* out);
OSErr OzAEUnflatten(const void* bytes, Size size, AppleEvent* result);

OZ_MAC_API_END
