// Responders: service providers that the host signals when a document is made or opened.
// A responder's provider lists the signals it answers as its service ids (3595 a new
// document, 3598 an opened one); the host asks each one's IResponder in registration order.
//
// New document: the signal comes after the document and its workspace exist and before its
// masters are made, so a responder may still turn the master text frame off through the
// command's INewDocCmdData. Opened document: after all its objects are loaded.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

class ICommand;
class ISignalMgr;

class IResponder : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IRESPONDER;
  virtual void Respond(ISignalMgr* signal) = 0;
  virtual void SignalFailed(ISignalMgr*) {}
};

class ISignalMgr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISIGNALMGR;
  virtual ServiceID GetSignalType() const = 0;  // the service id signalled
};

// Of the signal: the document and the command that made or opened it.
class IDocumentSignalData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDOCUMENTSIGNALDATA;
  virtual UIDRef GetDocument() const = 0;
  virtual ICommand* GetCommand() const = 0;  // not counted; null when none
};

// Signals every responder of the service about the document.
K2_API void K2SignalResponders(ServiceID signal, const UIDRef& document, ICommand* cmd);
