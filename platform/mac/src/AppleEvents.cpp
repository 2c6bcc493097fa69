// Apple events: attributes and parameters in the event's flat form, handlers, and delivery
// to another process by application signature over a Unix-domain socket per signature.
#include "mac/AppleEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "AEInternal.h"
#include "mac/ByteOrder.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

using namespace ozae;

namespace {

constexpr UInt32 kFrameMagic = OzFourCC("OzAW");
constexpr UInt32 kFrameVersion = 1;
// 64 MiB, tested by ReadFrame before it makes room for a payload.
constexpr UInt32 kMaxFrame = 64u << 20;
constexpr SInt32 kDefaultTimeoutTicks = 3600;  // about a minute
constexpr int kReceiveTimeoutMs = 5000;        // a sender that stops half-way is dropped

struct Handler {
  AEEventHandlerUPP proc;
  SRefCon refcon;
};
// Keyed by class and ID. typeWildCard is stored like any other value; only the look-up order in
// AEProcessAppleEvent makes it match everything.
std::map<std::pair<AEEventClass, AEEventID>, Handler>& Handlers() {
  static std::map<std::pair<AEEventClass, AEEventID>, Handler> handlers;
  return handlers;
}

// The listening socket of each signature this process registered.
std::map<OSType, int>& Registered() {
  // Each socket stays open until OzAEUnregisterApplication closes it. AESend also looks here to
  // see whether a signature is this process's own.
  static std::map<OSType, int> fds;
  return fds;
}
// While set, AnswerOne reads events and discards them, and closes the connection without a reply.
bool gDrop = false;
bool gStop = false;
// The last return ID given out by kAutoGenerateReturnID.
SInt16 gReturnID = 0;

// Parses the whole event into parts. Changing an event means reading it, editing the parts and
// writing all of it back with WriteEvent.
OSErr ReadEvent(const AppleEvent* event, EventParts* parts) {
  if (!event) return paramErr;
  if (event->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  return ParseEvent(DataOf(event), parts);
}

// Adds an item or replaces the one with the same key, which keeps its place, so a put never makes
// a duplicate key.
OSErr PutItem(AppleEvent* event, bool attribute, AEKeyword key, DescType type, std::string_view data) {
  EventParts parts;
  OSErr err = ReadEvent(event, &parts);
  if (err) return err;
  Items& items = attribute ? parts.attrs : parts.params;
  // Copies the data before the event is rewritten, so data may point into the event itself.
  Item item{key, type, std::string(data)};
  if (Item* there = items.Find(key))
    *there = std::move(item);
  else
    items.items.push_back(std::move(item));
  return SetData(event, typeAppleEvent, WriteEvent(parts));
}

// The item is moved out of the local parts, so it does not depend on the event afterwards.
OSErr GetItem(const AppleEvent* event, bool attribute, AEKeyword key, Item* out) {
  EventParts parts;
  OSErr err = ReadEvent(event, &parts);
  if (err) return err;
  Item* item = (attribute ? parts.attrs : parts.params).Find(key);
  if (!item) return errAEDescNotFound;
  *out = std::move(*item);
  return noErr;
}

OSErr GetPtr(const AppleEvent* event, bool attribute, AEKeyword key, DescType desiredType, DescType* typeCode,
             void* dataPtr, Size maximumSize, Size* actualSize) {
  // A null buffer is accepted with maximumSize 0, for callers that want only the type or size.
  if (maximumSize < 0 || (!dataPtr && maximumSize > 0)) return paramErr;
  Item item;
  OSErr err = GetItem(event, attribute, key, &item);
  if (err) return err;
  return Deliver(item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr GetDesc(const AppleEvent* event, bool attribute, AEKeyword key, DescType desiredType, AEDesc* result) {
  return GetFoundDesc(result, desiredType, [&](Item* item) { return GetItem(event, attribute, key, item); });
}

// --- the socket side ---

std::string SocketPath(OSType signature) {
  char name[16];
  // Eight hex digits, ".sock" and the ending zero take 14 of the 16 bytes. Hex keeps a signature
  // with a slash or unprintable byte usable as a file name: 0x41424344 gives "41424344.sock".
  std::snprintf(name, sizeof name, "%08X.sock", unsigned(signature));
  return OzAERunFolder() + "/" + name;
}

bool Address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path needs room for its ending zero too. It is refused and not cut, since a cut path would
  // name another socket.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for `events` or the deadline passes (no deadline: forever).
bool WaitFor(int fd, short events, const Clock::time_point* deadline) {
  for (;;) {
    int ms = -1;
    if (deadline) {
      // Worked out again on each round, so a signal that interrupts poll does not lengthen the
      // wait. Once the deadline has passed, poll still runs with 0 and sees data already there.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left < 0) left = 0;
      // Limited to 2^30 ms, about 12 days, so that it fits poll's int.
      ms = left > 1 << 30 ? 1 << 30 : int(left);
    }
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// 0 done, 1 the peer closed, 2 time-out or error.
int ReadAll(int fd, void* buf, size_t n, const Clock::time_point* deadline) {
  char* p = static_cast<char*>(buf);
  while (n) {
    // The deadline covers the whole read, so a peer that sends byte by byte gains no extra time.
    if (!WaitFor(fd, POLLIN, deadline)) return 2;
    ssize_t r = ::recv(fd, p, n, 0);
    // The peer closed before n bytes came; what was read so far is of no use to the caller.
    if (r == 0) return 1;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? 1 : 2;
    }
    p += r;
    n -= size_t(r);
  }
  return 0;
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n) {
    // MSG_NOSIGNAL makes a closed peer an error here, where SIGPIPE would by default end the
    // process. send may take only part, hence the loop.
    ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= size_t(r);
  }
  return true;
}

// Three 32-bit words, magic, version and payload length, come before the payload: 5 bytes of
// payload make a frame of 17. Native byte order is enough because a Unix-domain socket joins
// processes of one machine.
std::string Frame(const std::string& payload) {
  std::string out;
  OzAppendNative<UInt32>(out, kFrameMagic);
  OzAppendNative<UInt32>(out, kFrameVersion);
  OzAppendNative<UInt32>(out, UInt32(payload.size()));
  return out + payload;
}

// 0 and the payload, 1 the peer closed, 2 time-out or error, 3 not a frame of ours.
int ReadFrame(int fd, std::string* payload, const Clock::time_point* deadline) {
  UInt32 head[3];
  int r = ReadAll(fd, head, sizeof head, deadline);
  if (r) return r;
  // The length is tested before the resize below, so a wrong header cannot ask for up to 4 GB.
  if (head[0] != kFrameMagic || head[1] != kFrameVersion || head[2] > kMaxFrame) return 3;
  payload->resize(head[2]);
  r = ReadAll(fd, payload->data(), head[2], deadline);
  return r == 1 ? 1 : r;
}

// Owns one descriptor and closes it on every way out of a scope. It must not be copied, or both
// copies would close the same number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Answers one connection on a listening socket. True when an event was answered.
bool AnswerOne(int listener) {
  Fd conn;
  conn.fd = ::accept(listener, nullptr, nullptr);
  if (conn.fd < 0) return false;
  // One deadline for the whole frame. Events are answered one at a time, so a stalled sender holds
  // up the others for at most this long.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReceiveTimeoutMs);
  std::string payload;
  if (ReadFrame(conn.fd, &payload, &deadline) != 0) return false;
  AppleEvent event;
  if (OzAEUnflatten(payload.data(), Size(payload.size()), &event) != noErr) return false;
  // A dropped event still counts as answered. A sender that waits sees the connection close and
  // gets connectionInvalid from AESend.
  if (gDrop) {
    AEDisposeDesc(&event);
    return true;
  }
  AEAddressDesc none;
  AEInitializeDesc(&none);
  AppleEvent reply;
  OSErr err = AECreateAppleEvent(kCoreEventClass, kAEAnswer, &none, kAutoGenerateReturnID, kAnyTransactionID, &reply);
  if (!err) {
    // The result is not needed here: AEProcessAppleEvent puts a handler's error into the reply as
    // keyErrorNumber.
    AEProcessAppleEvent(&event, &reply);
    std::string out;
    // The reply is sent whether or not the sender waits for one, as nothing here tells the two
    // apart; a sender that has gone only makes the write fail.
    if (OzAEFlatten(&reply, &out) == noErr) WriteAll(conn.fd, Frame(out));
  }
  // AECreateAppleEvent makes reply a null descriptor before anything can fail, so it can be
  // disposed of even after an error.
  AEDisposeDesc(&reply);
  AEDisposeDesc(&event);
  return true;
}

}  // namespace

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  if (returnID == kAutoGenerateReturnID) {
    // Going past 32767 makes the number negative, and it starts again at 1, so generated IDs run
    // from 1 to 32767.
    if (++gReturnID <= 0) gReturnID = 1;
    returnID = gReturnID;
  }
  EventParts parts;
  // Appends without looking for the key, which is enough because each key is put once below.
  auto put = [&](AEKeyword key, DescType type, const void* p, size_t n) {
    parts.attrs.items.push_back(Item{key, type, std::string(static_cast<const char*>(p), n)});
  };
  put(keyEventClassAttr, typeType, &theAEEventClass, 4);
  put(keyEventIDAttr, typeType, &theAEEventID, 4);
  // Without a target the address attribute is left out; AESend answers errAEUnknownAddressType for
  // such an event.
  if (target) {
    std::string_view d = DataOf(target);
    put(keyAddressAttr, target->descriptorType, d.data(), d.size());
  }
  put(keyReturnIDAttr, typeSInt16, &returnID, 2);
  put(keyTransactionIDAttr, typeSInt32, &transactionID, 4);
  return NewDesc(result, typeAppleEvent, WriteEvent(parts));
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize) {
  // A null pointer with size 0 is allowed and stores an empty parameter.
  if (dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  return PutItem(theAppleEvent, false, theAEKeyword, typeCode,
                 std::string_view(static_cast<const char*>(dataPtr), size_t(dataSize)));
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  return PutItem(theAppleEvent, false, theAEKeyword, theAEDesc->descriptorType, DataOf(theAEDesc));
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize) {
  return GetPtr(theAppleEvent, false, theAEKeyword, desiredType, actualType, dataPtr, maximumSize, actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result) {
  return GetDesc(theAppleEvent, false, theAEKeyword, desiredType, result);
}

// Gives the type and size as stored, without coercion. Both outputs may be null, which makes this
// a plain test of whether the parameter is there.
OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize) {
  Item item;
  OSErr err = GetItem(theAppleEvent, false, theAEKeyword, &item);
  if (err) return err;
  if (typeCode) *typeCode = item.type;
  if (dataSize) *dataSize = Size(item.data.size());
  return noErr;
}

OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword) {
  EventParts parts;
  OSErr err = ReadEvent(theAppleEvent, &parts);
  if (err) return err;
  auto& items = parts.params.items;
  for (auto it = items.begin(); it != items.end(); ++it)
    if (it->key == theAEKeyword) {
      items.erase(it);
      // Returns at once, because erase has made the iterator invalid.
      return SetData(theAppleEvent, typeAppleEvent, WriteEvent(parts));
    }
  return errAEDescNotFound;
}

OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                        Size dataSize) {
  if (dataSize < 0 || (!dataPtr && dataSize > 0)) return paramErr;
  return PutItem(theAppleEvent, true, theAEKeyword, typeCode,
                 std::string_view(static_cast<const char*>(dataPtr), size_t(dataSize)));
}

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  return GetPtr(theAppleEvent, true, theAEKeyword, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc* result) {
  return GetDesc(theAppleEvent, true, theAEKeyword, desiredType, result);
}

namespace {
// While this is not noErr, AEInstallEventHandler fails with it and installs nothing.
OSErr gInstallError = noErr;
}  // namespace

void OzAESetInstallError(OSErr err) { gInstallError = err; }

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            SRefCon handlerRefcon, Boolean) {
  if (!handler) return paramErr;
  if (gInstallError) return gInstallError;
  // Installing again for the same class and ID replaces the earlier handler and its refcon.
  Handlers()[{theAEEventClass, theAEEventID}] = Handler{handler, handlerRefcon};
  return noErr;
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean) {
  auto it = Handlers().find({theAEEventClass, theAEEventID});
  // A null handler removes whatever is installed; any other must be the one installed, or nothing
  // is removed.
  if (it == Handlers().end() || (handler && it->second.proc != handler)) return errAEHandlerNotFound;
  Handlers().erase(it);
  return noErr;
}

// Finds the handler for the event's class and ID, calls it and returns its result, or
// errAEEventNotHandled when there is none. An error is also recorded in the reply when there is
// one.
OSErr AEProcessAppleEvent(const AppleEvent* theAppleEvent, AppleEvent* reply) {
  AEEventClass cls = 0;
  AEEventID id = 0;
  OSErr err = AEGetAttributePtr(theAppleEvent, keyEventClassAttr, typeType, nullptr, &cls, 4, nullptr);
  if (!err) err = AEGetAttributePtr(theAppleEvent, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr);
  if (err) return err;
  const Handler* h = nullptr;
  // The first match wins: exact class and ID, then the class with any ID, then any class with the
  // ID, then the handler for everything.
  for (auto key : {std::make_pair(cls, id), std::make_pair(cls, AEEventID(typeWildCard)),
                   std::make_pair(AEEventClass(typeWildCard), id),
                   std::make_pair(AEEventClass(typeWildCard), AEEventID(typeWildCard))}) {
    auto it = Handlers().find(key);
    if (it != Handlers().end()) {
      h = &it->second;
      break;
    }
  }
  AppleEvent none;
  AEInitializeDesc(&none);
  // The handler gets a null descriptor when the caller has no reply event, so it never sees a null
  // pointer.
  AppleEvent* r = reply && reply->descriptorType == typeAppleEvent ? reply : &none;
  err = h ? h->proc(theAppleEvent, r, h->refcon) : OSErr(errAEEventNotHandled);
  // An error number that the handler put in the reply itself is kept.
  if (err && r == reply && AESizeOfParam(reply, keyErrorNumber, nullptr, nullptr) != noErr) {
    SInt32 n = err;
    AEPutParamPtr(reply, keyErrorNumber, typeSInt32, &n, 4);
  }
  AEDisposeDesc(&none);
  return err;
}

OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode, AESendPriority,
             SInt32 timeOutInTicks, AEIdleUPP, AEFilterUPP) {
  if (reply) AEInitializeDesc(reply);
  if (!theAppleEvent) return paramErr;
  // The low two bits of sendMode hold the reply mode. Only kAEWaitReply waits; the other nonzero
  // modes return once the event is handed over.
  const SInt32 replyMode = sendMode & 3;
  if (replyMode == 0) return errAEUnknownSendMode;
  const bool wait = replyMode == kAEWaitReply;
  if (wait && !reply) return paramErr;

  DescType addrType = typeNull;
  OSType signature = 0;
  Size size = 0;
  // typeWildCard asks for the address in the type it has, so that addrType can be tested. size is
  // the whole size, which shows an address longer than the four bytes of signature.
  OSErr err = AEGetAttributePtr(theAppleEvent, keyAddressAttr, typeWildCard, &addrType, &signature, 4, &size);
  if (err == errAEDescNotFound || (!err && (addrType != typeApplSignature || size != 4)))
    return errAEUnknownAddressType;
  if (err) return err;
  const SInt32 ticks = timeOutInTicks == kAEDefaultTimeout ? kDefaultTimeoutTicks : timeOutInTicks;

  AppleEvent event;
  // The caller's event is const, so the time-out attribute goes on a copy.
  err = AEDuplicateDesc(theAppleEvent, &event);
  if (!err) err = AEPutAttributePtr(&event, keyTimeoutAttr, typeSInt32, &ticks, 4);
  if (err) {
    AEDisposeDesc(&event);
    return err;
  }

  // Over the socket this process would wait for an answer that it must give itself. A handler's
  // error does not become AESend's result here; it is in the reply, as it is for another process.
  if (Registered().count(signature)) {  // our own signature: straight to the handler
    if (wait) {
      AEAddressDesc none;
      AEInitializeDesc(&none);
      err = AECreateAppleEvent(kCoreEventClass, kAEAnswer, &none, kAutoGenerateReturnID, kAnyTransactionID, reply);
      if (!err) AEProcessAppleEvent(&event, reply);
    } else {
      AEProcessAppleEvent(&event, nullptr);
    }
    AEDisposeDesc(&event);
    return err;
  }

  std::string payload;
  err = OzAEFlatten(&event, &payload);
  AEDisposeDesc(&event);
  if (err) return err;

  sockaddr_un addr;
  // A path too long for a socket address can have no listener, so it counts as no such process.
  if (!Address(SocketPath(signature), &addr)) return procNotFound;
  Fd conn;
  conn.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (conn.fd < 0) return connectionInvalid;
  if (::connect(conn.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return procNotFound;
  if (!WriteAll(conn.fd, Frame(payload))) return connectionInvalid;
  // conn closes on return; what has been written can still be read by the receiver.
  if (!wait) return noErr;

  // A tick is 1/60 second: 3600 ticks * 1000 / 60 = 60000 ms. In 32 bits the product would
  // overflow above 2147483 ticks.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SInt64(ticks) * 1000 / 60);
  std::string answer;
  int r = ReadFrame(conn.fd, &answer, ticks == kNoTimeOut ? nullptr : &deadline);
  if (r == 1) return connectionInvalid;
  if (r == 2) return errAETimeout;
  if (r == 3) return errAEReplyNotValid;
  err = OzAEUnflatten(answer.data(), Size(answer.size()), reply);
  // A reply that came but cannot be read gives one error, whatever was wrong with it.
  return err ? OSErr(errAEReplyNotValid) : OSErr(noErr);
}

// Sender and receiver must arrive at the same folder, so both need the same OZ_AE_RUN_DIR or,
// without it, the same TMPDIR and user. An empty variable counts as unset. Only the last folder of
// the path is created.
std::string OzAERunFolder() {
  const char* dir = std::getenv("OZ_AE_RUN_DIR");
  std::string path;
  if (dir && *dir) {
    path = dir;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ozae-" + std::to_string(::getuid());
  }
  ::mkdir(path.c_str(), 0700);
  return path;
}

OSErr OzAERegisterApplication(OSType signature) {
  // Registering again does nothing, and the first socket stays in use.
  if (Registered().count(signature)) return noErr;
  const std::string path = SocketPath(signature);
  sockaddr_un addr;
  if (!Address(path, &addr)) return bdNamErr;
  {
    // A socket file can outlive its process, so only a successful connect shows that someone is
    // listening. This must come before the unlink below, which would cut a live owner off from new
    // senders.
    Fd probe;
    probe.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe.fd >= 0 && ::connect(probe.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      return dupFNErr;  // someone answers under this signature
  }
  ::unlink(path.c_str());  // left behind by a process that ended
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ioErr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return errno == EACCES ? permErr : ioErr;
  }
  // Recorded only once the socket listens, so a failed registration leaves no entry.
  Registered()[signature] = fd;
  return noErr;
}

void OzAEUnregisterApplication(OSType signature) {
  auto it = Registered().find(signature);
  if (it == Registered().end()) return;
  ::close(it->second);
  ::unlink(SocketPath(signature).c_str());
  // Erased last, since the descriptor closed above is read through it.
  Registered().erase(it);
}

// Answers events for all registered signatures and returns how many. A negative timeoutMs waits
// without limit, 0 takes only what is already waiting, and a positive one limits the whole call,
// not each event. With nothing registered it returns paramErr, which is negative and so cannot be
// taken for a count.
SInt32 OzAEProcessEvents(SInt32 timeoutMs) {
  if (Registered().empty()) return paramErr;
  gStop = false;
  SInt32 answered = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    // Built anew on each round, because a handler may register or unregister a signature while it
    // runs.
    std::vector<pollfd> fds;
    for (auto& [sig, fd] : Registered()) fds.push_back(pollfd{fd, POLLIN, 0});
    int ms = 0;
    if (timeoutMs < 0) {
      ms = -1;
    } else if (timeoutMs > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ms = left > 0 ? int(left) : 0;
    }
    int r = ::poll(fds.data(), fds.size(), ms);
    // Goes round again so that the time left is worked out anew after a signal.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    for (const pollfd& p : fds)
      if (p.revents & POLLIN)
        if (AnswerOne(p.fd)) ++answered;
    if (gStop) break;
  }
  return answered;
}

void OzAESetDropConnections(bool drop) { gDrop = drop; }

OSErr OzAEFlatten(const AppleEvent* theAppleEvent, std::string* out) {
  if (!theAppleEvent || !out) return paramErr;
  if (theAppleEvent->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  *out = Flat(typeAppleEvent, DataOf(theAppleEvent));
  return noErr;
}

// Makes a new event from the bytes that OzAEFlatten gives. *result is a null descriptor first, so
// the caller may dispose of it after an error too.
OSErr OzAEUnflatten(const void* bytes, Size size, AppleEvent* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  // The bytes may come from another process, so their form is checked before anything is read;
  // that is why the result of ReadFlat is not tested.
  if (!OzAEValidFlat(bytes, size)) return errAECorruptData;
  std::string_view in(static_cast<const char*>(bytes), size_t(size));
  DescType type;
  std::string_view data;
  ReadFlat(&in, &type, &data);
  if (type != typeAppleEvent) return errAENotAppleEvent;
  return NewDesc(result, type, data);
}
