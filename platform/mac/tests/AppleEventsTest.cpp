// The Apple Event Manager: descriptors, lists, records, coercion, events, object
// specifiers, and delivery to another process by signature.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "mac/AEObjects.h"
#include "mac/AppleEvents.h"
#include "mac/MacErrors.h"
#include "oztest/ScratchFolder.h"

namespace {

// Both the child process and tests that register themselves use this signature, so one test must
// give it up before the next can take it.
constexpr OSType kPeer = OzFourCC("TsPr");

// The raw bytes of a descriptor, without any coercion.
std::string Text(const AEDesc& d) {
  std::string s(size_t(AEGetDescDataSize(&d)), '\0');
  AEGetDescData(&d, s.data(), Size(s.size()));
  return s;
}

// A scratch run folder for the sockets, removed at the end.
class AppleEventsTest : public ::testing::Test {
 protected:
  // Each test gets a folder of its own, and the variable is set before anything registers, so
  // sockets of different tests do not meet.
  void SetUp() override {
    ASSERT_TRUE(mRunFolder.ok());
    mDir = mRunFolder.path();
    ::setenv("OZ_AE_RUN_DIR", mDir.c_str(), 1);
  }
  void TearDown() override {
    // The child goes first, while the folder it uses still exists. The unregistering also covers a
    // test that stopped early at a failed assertion.
    StopPeer();
    OzAEUnregisterApplication(kPeer);
    ::unsetenv("OZ_AE_RUN_DIR");
  }

  // A child process that registers kPeer, installs `install`'s handlers and answers events
  // until it is stopped.
  void StartPeer(const std::function<void()>& install) {
    // The pipe makes the parent wait until the child has registered; otherwise the first AESend
    // could run before anyone answers to kPeer.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    mPid = ::fork();
    ASSERT_GE(mPid, 0);
    if (mPid == 0) {
      ::close(ready[0]);
      // Handlers go in before the registration, so an event that arrives at once finds them. After
      // the fork they exist in the child alone.
      install();
      char ok = OzAERegisterApplication(kPeer) == noErr ? 1 : 0;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
      // The child must never return into the test runner, which would run the remaining tests a
      // second time. StopPeer's kill ends this loop.
      for (;;) OzAEProcessEvents(-1);
    }
    ::close(ready[1]);
    char ok = 0;
    // The parent has closed its own writing end, so if the child dies early, read returns 0 and
    // the assertion fails instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);
  }
  void StopPeer() {
    // Needed before kill, which with a pid of -1 would signal every process it may reach.
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
    // Lets StopPeer run twice, as it does when a test stops the peer and TearDown follows.
    mPid = -1;
  }

  // The caller disposes of the returned event. The address can go at once because the event keeps
  // its own copy.
  AppleEvent Event(AEEventID id, OSType target = kPeer) {
    AEAddressDesc addr;
    AECreateDesc(typeApplSignature, &target, 4, &addr);
    AppleEvent e;
    // EXPECT rather than ASSERT, since a fatal assertion is allowed only in functions that return
    // void.
    EXPECT_EQ(AECreateAppleEvent(kAECoreSuite, id, &addr, kAutoGenerateReturnID, kAnyTransactionID, &e), noErr);
    AEDisposeDesc(&addr);
    return e;
  }

  oztest::ScratchFolder mRunFolder{"ozae-test-"};  // removed after TearDown
  std::string mDir;
  pid_t mPid = -1;
};

// Echoes the direct object back as the reply's direct object; 'fail' answers error 42 with
// a text; 'slow' takes half a second.
OSErr Echo(const AppleEvent* event, AppleEvent* reply, SRefCon) {
  AEEventID id = 0;
  AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr);
  if (id == OzFourCC("fail")) {
    // 11 is the length of the text without its terminator.
    AEPutParamPtr(reply, keyErrorString, typeChar, "no such row", 11);
    return 42;
  }
  if (id == OzFourCC("slow")) ::usleep(500000);
  AEDesc d;
  // The wildcard takes the object in whatever type it was sent, so the echo keeps that type.
  OSErr err = AEGetParamDesc(event, keyDirectObject, typeWildCard, &d);
  if (err) return err;
  err = AEPutParamDesc(reply, keyDirectObject, &d);
  AEDisposeDesc(&d);
  return err;
}

TEST_F(AppleEventsTest, ListsAndRecords) {
  AEDescList list;
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
  EXPECT_EQ(list.descriptorType, typeAEList);
  // Index 0 appends. Index 2 on a list of one is the place just past the end and appends as well,
  // while 9 on a list of three is refused.
  ASSERT_EQ(AEPutPtr(&list, 0, typeChar, "a", 1), noErr);
  ASSERT_EQ(AEPutPtr(&list, 2, typeChar, "bc", 2), noErr);
  // An item without data still counts.
  ASSERT_EQ(AEPutPtr(&list, 0, typeChar, "", 0), noErr);
  EXPECT_EQ(AEPutPtr(&list, 9, typeChar, "x", 1), errAEIllegalIndex);
  SInt32 n = 0;
  ASSERT_EQ(AECountItems(&list, &n), noErr);
  EXPECT_EQ(n, 3);
  char buf[8] = {};
  Size size = 0;
  AEKeyword key = 0;
  DescType type = 0;
  ASSERT_EQ(AEGetNthPtr(&list, 2, typeChar, &key, &type, buf, 1, &size), noErr);
  // Items of a plain list have no keyword, and the wildcard is reported in its place.
  EXPECT_EQ(key, AEKeyword(typeWildCard));
  EXPECT_EQ(size, 2);  // the whole size, though only one byte was asked for
  EXPECT_EQ(buf[0], 'b');
  EXPECT_EQ(AEGetNthPtr(&list, 4, typeChar, &key, &type, buf, 8, &size), errAEIllegalIndex);
  // The later items move up, which leaves "bc" and the empty one.
  ASSERT_EQ(AEDeleteItem(&list, 1), noErr);
  ASSERT_EQ(AECountItems(&list, &n), noErr);
  EXPECT_EQ(n, 2);
  // A list made without the record flag takes no keyed entries.
  EXPECT_EQ(AEPutKeyPtr(&list, OzFourCC("kkkk"), typeChar, "x", 1), errAEWrongDataType);

  AERecord rec;
  ASSERT_EQ(AECreateList(nullptr, 0, true, &rec), noErr);
  SInt32 v = 7;
  ASSERT_EQ(AEPutKeyPtr(&rec, OzFourCC("numb"), typeSInt32, &v, 4), noErr);
  // The record stores a copy, so list and rec are disposed of separately below.
  ASSERT_EQ(AEPutKeyDesc(&rec, OzFourCC("list"), &list), noErr);
  v = 8;
  ASSERT_EQ(AEPutKeyPtr(&rec, OzFourCC("numb"), typeSInt32, &v, 4), noErr);  // replaces
  ASSERT_EQ(AECountItems(&rec, &n), noErr);
  // Two entries, numb and list, because the second put under numb replaced the first.
  EXPECT_EQ(n, 2);
  ASSERT_EQ(AEGetKeyPtr(&rec, OzFourCC("numb"), typeChar, &type, buf, 8, &size), noErr);
  // The number 8 is read as text, so one byte comes back.
  EXPECT_EQ(std::string(buf, size_t(size)), "8");
  EXPECT_EQ(AEGetKeyPtr(&rec, OzFourCC("none"), typeChar, &type, buf, 8, &size), errAEDescNotFound);
  AEDesc inner;
  ASSERT_EQ(AEGetKeyDesc(&rec, OzFourCC("list"), typeAEList, &inner), noErr);
  ASSERT_EQ(AECountItems(&inner, &n), noErr);
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(AECheckIsRecord(&rec));
  EXPECT_FALSE(AECheckIsRecord(&inner));
  ASSERT_EQ(AEDeleteKeyDesc(&rec, OzFourCC("numb")), noErr);
  EXPECT_EQ(AEDeleteKeyDesc(&rec, OzFourCC("numb")), errAEDescNotFound);
  for (AEDesc* d : {&list, &rec, &inner}) AEDisposeDesc(d);

  AEDesc plain;
  const UInt32 looksLikeAList[2] = {OzFourCC("OzLs"), 5};  // text that starts like a list of five
  AECreateDesc(typeChar, looksLikeAList, 8, &plain);
  // Data that imitates a list must give an error, not a count of five.
  EXPECT_EQ(AECountItems(&plain, &n), errAECorruptData);
  AEDisposeDesc(&plain);
}

// Every getter of a descriptor starts its result as a null descriptor, so a failed get
// leaves nothing to dispose of, and says why nothing came.
TEST_F(AppleEventsTest, DescriptorGettersLeaveANullDescriptorAndTheReason) {
  AEDescList list;
  AERecord rec;
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
  ASSERT_EQ(AECreateList(nullptr, 0, true, &rec), noErr);
  ASSERT_EQ(AEPutPtr(&list, 0, typeChar, "a", 1), noErr);
  ASSERT_EQ(AEPutKeyPtr(&rec, OzFourCC("word"), typeChar, "x", 1), noErr);
  AppleEvent event = Event(OzFourCC("getd"));
  ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeChar, "x", 1), noErr);
  AEKeyword key = 0;
  // Each row is one way for a getter to fail, together with the error it has to give. The what
  // text names the row in a failure message.
  struct {
    const char* what;
    std::function<OSErr(AEDesc*)> get;
    OSErr err;
  } cases[] = {
      {"item 2 of one", [&](AEDesc* d) { return AEGetNthDesc(&list, 2, typeWildCard, &key, d); }, errAEIllegalIndex},
      {"a key the record lacks", [&](AEDesc* d) { return AEGetKeyDesc(&rec, OzFourCC("none"), typeWildCard, d); },
       errAEDescNotFound},
      {"a key of a list", [&](AEDesc* d) { return AEGetKeyDesc(&list, OzFourCC("word"), typeWildCard, d); },
       errAEDescNotFound},
      {"a value that does not coerce", [&](AEDesc* d) { return AEGetKeyDesc(&rec, OzFourCC("word"), typeSInt32, d); },
       errAECoercionFail},
      {"a parameter the event lacks", [&](AEDesc* d) { return AEGetParamDesc(&event, keyAEKeyData, typeWildCard, d); },
       errAEDescNotFound},
      {"an attribute the event lacks",
       [&](AEDesc* d) { return AEGetAttributeDesc(&event, keyMissedKeywordAttr, typeWildCard, d); }, errAEDescNotFound},
  };
  for (const auto& c : cases) {
    AEDesc d;
    // Filled with junk on purpose: a getter that returned early without touching the result would
    // leave these values and be caught.
    d.descriptorType = typeChar;
    d.dataHandle = reinterpret_cast<Handle>(&d);  // what a caller's stack left there
    EXPECT_EQ(c.get(&d), c.err) << c.what;
    EXPECT_EQ(d.descriptorType, DescType(typeNull)) << c.what;
    EXPECT_EQ(d.dataHandle, nullptr) << c.what;
    // A missing result pointer is reported ahead of the row's own error.
    EXPECT_EQ(c.get(nullptr), paramErr) << c.what;
  }
  AEDesc got;
  // The counterpart to the failures: a parameter that is there arrives with its data.
  ASSERT_EQ(AEGetParamDesc(&event, keyDirectObject, typeChar, &got), noErr);
  EXPECT_EQ(Text(got), "x");
  for (AEDesc* d : {&list, &rec, &event, &got}) AEDisposeDesc(d);
}

TEST_F(AppleEventsTest, Coercions) {
  // 100000 does not fit in 16 bits, whose largest signed value is 32767, so its row expects a
  // failure rather than a cut-off number.
  const SInt32 l42 = 42, lbig = 100000;
  const SInt16 s42 = 42;
  const UInt8 yes = 1;
  // Two units, é and a snowman. The row with 4 bytes includes the snowman, which Mac Roman lacks,
  // and fails; the row with 2 bytes holds just the é and gives 0x8E.
  const char16_t snow[] = u"\u00e9\u2603";
  // The trailing spaces belong to the code and must survive the way to text.
  const OSType crow = OzFourCC("crow"), equals = OzFourCC("=   ");
  struct Case {
    DescType from;
    std::string data;
    DescType to;
    OSErr err;
    std::string out;
  } cases[] = {
      {typeChar, "42", typeSInt32, noErr, std::string(reinterpret_cast<const char*>(&l42), 4)},
      {typeChar, " 42 ", typeSInt16, noErr, std::string(reinterpret_cast<const char*>(&s42), 2)},
      {typeChar, "4x", typeSInt32, errAECoercionFail, ""},
      {typeSInt32, std::string(reinterpret_cast<const char*>(&lbig), 4), typeSInt16, errAECoercionFail, ""},
      {typeSInt32, std::string(reinterpret_cast<const char*>(&l42), 4), typeChar, noErr, "42"},
      {typeSInt16, std::string(reinterpret_cast<const char*>(&s42), 2), typeSInt32, noErr,
       std::string(reinterpret_cast<const char*>(&l42), 4)},
      {typeChar, "TRUE", typeBoolean, noErr, std::string(1, '\1')},
      {typeBoolean, std::string(reinterpret_cast<const char*>(&yes), 1), typeChar, noErr, "true"},
      {typeTrue, "", typeBoolean, noErr, std::string(1, '\1')},
      {typeChar, "crow", typeType, noErr, std::string(reinterpret_cast<const char*>(&crow), 4)},
      {typeType, std::string(reinterpret_cast<const char*>(&crow), 4), typeChar, noErr, "crow"},
      {typeChar, "cro", typeType, errAECoercionFail, ""},
      {typeEnumerated, std::string(reinterpret_cast<const char*>(&equals), 4), typeChar, noErr, "=   "},
      {typeChar, "\x8E", typeUTF8Text, noErr, "\xC3\xA9"},  // Mac Roman é
      {typeUnicodeText, std::string(reinterpret_cast<const char*>(snow), 4), typeChar, errAECoercionFail, ""},
      {typeUnicodeText, std::string(reinterpret_cast<const char*>(snow), 2), typeChar, noErr, "\x8E"},
      {typeUnicodeText, "abc", typeChar, errAECoercionFail, ""},  // odd number of bytes
      {typeFSRef, "xxxx", typeChar, errAECoercionFail, ""},
  };
  // The data are std::string so that rows can hold zero bytes, and sizes are passed explicitly.
  for (const Case& c : cases) {
    AEDesc out;
    OSErr err = AECoercePtr(c.from, c.data.data(), Size(c.data.size()), c.to, &out);
    EXPECT_EQ(err, c.err) << c.data;
    // After a failure there is no result to compare.
    if (!err) {
      EXPECT_EQ(out.descriptorType, c.to);
      EXPECT_EQ(Text(out), c.out) << c.data;
    }
    // Runs after failures too, so AECoercePtr has to leave something that can be disposed of.
    AEDisposeDesc(&out);
  }
  // Anything becomes a one-item list.
  AEDesc d, list;
  AECreateDesc(typeChar, "x", 1, &d);
  ASSERT_EQ(AECoerceDesc(&d, typeAEList, &list), noErr);
  SInt32 n = 0;
  AECountItems(&list, &n);
  EXPECT_EQ(n, 1);
  AEDisposeDesc(&d);
  AEDisposeDesc(&list);
}

TEST_F(AppleEventsTest, EventsAttributesAndParameters) {
  AppleEvent e = Event(kAEGetData);
  AEEventClass cls = 0;
  ASSERT_EQ(AEGetAttributePtr(&e, keyEventClassAttr, typeType, nullptr, &cls, 4, nullptr), noErr);
  EXPECT_EQ(cls, AEEventClass(kAECoreSuite));
  OSType target = 0;
  DescType type = 0;
  // With the wildcard the address comes back in its stored type, which the next check reads from
  // type.
  ASSERT_EQ(AEGetAttributePtr(&e, keyAddressAttr, typeWildCard, &type, &target, 4, nullptr), noErr);
  EXPECT_EQ(type, DescType(typeApplSignature));
  EXPECT_EQ(target, kPeer);
  EXPECT_EQ(AEGetAttributePtr(&e, keyMissedKeywordAttr, typeWildCard, &type, &target, 4, nullptr),
            errAEDescNotFound);
  const DescType text = typeChar;
  ASSERT_EQ(AEPutParamPtr(&e, keyAERequestedType, typeType, &text, 4), noErr);
  ASSERT_EQ(AEPutParamPtr(&e, OzFourCC("cont"), typeChar, "12", 2), noErr);
  SInt32 v = 0;
  // The text "12" is coerced to a number on the way out.
  ASSERT_EQ(AEGetParamPtr(&e, OzFourCC("cont"), typeSInt32, &type, &v, 4, nullptr), noErr);
  EXPECT_EQ(v, 12);
  // A missing parameter and one that cannot be coerced give different errors, as this line and the
  // next show.
  EXPECT_EQ(AEGetParamPtr(&e, keyDirectObject, typeChar, &type, &v, 4, nullptr), errAEDescNotFound);
  EXPECT_EQ(AEGetParamPtr(&e, OzFourCC("cont"), typeFSRef, &type, &v, 4, nullptr), errAECoercionFail);
  SInt32 n = 0;
  ASSERT_EQ(AECountItems(&e, &n), noErr);  // parameters only
  // The requested type and cont; the class, ID and address attributes do not count.
  EXPECT_EQ(n, 2);
  ASSERT_EQ(AEDeleteParam(&e, OzFourCC("cont")), noErr);
  EXPECT_EQ(AEDeleteParam(&e, OzFourCC("cont")), errAEDescNotFound);
  AEDesc notEvent;
  AECreateDesc(typeChar, "x", 1, &notEvent);
  // Parameters can be put into an event, not into a descriptor of any other type.
  EXPECT_EQ(AEPutParamPtr(&notEvent, keyDirectObject, typeChar, "x", 1), errAENotAppleEvent);
  AEDisposeDesc(&notEvent);
  AEDisposeDesc(&e);
}

TEST_F(AppleEventsTest, ObjectSpecifiers) {
  // cell "Price" of row 1 of rows whose cell "Code" of the examined object = "A1" of
  // document "Items", as the FileMaker data source names them.
  AEDesc name, doc, app, examined, keycell, key, test, rows, index, first, cellname, cell;
  // A null descriptor as the container stands for the application, the outermost object.
  AEInitializeDesc(&app);
  AECreateDesc(typeChar, "Items", 5, &name);
  // The true argument lets the call dispose of its inputs, so name needs no disposal here and
  // cellname can be filled again further down.
  ASSERT_EQ(CreateObjSpecifier(cDocument, &app, formName, &name, true, &doc), noErr);
  AECreateDesc(typeObjectBeingExamined, nullptr, 0, &examined);
  AECreateDesc(typeChar, "Code", 4, &cellname);
  ASSERT_EQ(CreateObjSpecifier(cCell, &examined, formName, &cellname, true, &keycell), noErr);
  AECreateDesc(typeChar, "A1", 2, &key);
  // Compares the Code cell of whichever row is being examined with A1; the result becomes the key
  // data of the formTest specifier.
  ASSERT_EQ(CreateCompDescriptor(kAEEquals, &keycell, &key, true, &test), noErr);
  ASSERT_EQ(CreateObjSpecifier(cRow, &doc, formTest, &test, true, &rows), noErr);
  SInt32 one = 1;
  AECreateDesc(typeSInt32, &one, 4, &index);
  // Passes false because rows is read again below; that is why rows and index appear in the final
  // disposal.
  ASSERT_EQ(CreateObjSpecifier(cRow, &rows, formAbsolutePosition, &index, false, &first), noErr);
  AECreateDesc(typeChar, "Price", 5, &cellname);
  ASSERT_EQ(CreateObjSpecifier(cCell, &first, formName, &cellname, true, &cell), noErr);
  EXPECT_EQ(cell.descriptorType, typeObjectSpecifier);
  // An empty buffer is not a valid flat form.
  EXPECT_TRUE(OzAEValidFlat(nullptr, 0) == false);

  // Read it back down to the test's operator and key.
  DescType form = 0, want = 0;
  AEDesc from, seld, op2;
  ASSERT_EQ(AEGetKeyPtr(&cell, keyAEKeyForm, typeEnumerated, nullptr, &form, 4, nullptr), noErr);
  EXPECT_EQ(form, DescType(formName));
  // The container of the cell is the specifier for the first row, which the next checks confirm by
  // class and form.
  ASSERT_EQ(AEGetKeyDesc(&cell, keyAEContainer, typeWildCard, &from), noErr);
  ASSERT_EQ(AEGetKeyPtr(&from, keyAEDesiredClass, typeType, nullptr, &want, 4, nullptr), noErr);
  EXPECT_EQ(want, DescType(cRow));
  ASSERT_EQ(AEGetKeyPtr(&from, keyAEKeyForm, typeEnumerated, nullptr, &form, 4, nullptr), noErr);
  EXPECT_EQ(form, DescType(formAbsolutePosition));
  AEDisposeDesc(&from);
  // The key data of a formTest specifier is the comparison itself, and it keeps its own type
  // inside the record.
  ASSERT_EQ(AEGetKeyDesc(&rows, keyAEKeyData, typeWildCard, &seld), noErr);
  EXPECT_EQ(seld.descriptorType, typeCompDescriptor);
  DescType op = 0;
  ASSERT_EQ(AEGetKeyPtr(&seld, keyAECompOperator, typeEnumerated, nullptr, &op, 4, nullptr), noErr);
  EXPECT_EQ(op, DescType(kAEEquals));
  ASSERT_EQ(AEGetKeyDesc(&seld, keyAEObject2, typeChar, &op2), noErr);
  EXPECT_EQ(Text(op2), "A1");
  // The call that built rows consumed doc, so the variable is free to take the document back out
  // of rows.
  ASSERT_EQ(AEGetKeyDesc(&rows, keyAEContainer, typeWildCard, &doc), noErr);
  ASSERT_EQ(AEGetKeyDesc(&doc, keyAEContainer, typeWildCard, &from), noErr);
  EXPECT_EQ(from.descriptorType, typeNull);  // the application itself
  for (AEDesc* d : {&doc, &rows, &index, &first, &cell, &seld, &op2, &from}) AEDisposeDesc(d);
}

TEST_F(AppleEventsTest, WireFormIsCheckedBeforeUse) {
  AppleEvent e = Event(kAESetData);
  AEDescList list;
  AECreateList(nullptr, 0, false, &list);
  AEPutPtr(&list, 0, typeChar, "a", 1);
  // A list inside the event makes some of the cuts below fall within a nested structure.
  AEPutParamDesc(&e, keyAEData, &list);
  std::string flat;
  ASSERT_EQ(OzAEFlatten(&e, &flat), noErr);
  AppleEvent back;
  ASSERT_EQ(OzAEUnflatten(flat.data(), Size(flat.size()), &back), noErr);
  // Equal bytes after the round trip show that nothing was lost or reordered.
  EXPECT_EQ(Text(back), Text(e));
  AEDisposeDesc(&back);
  // Every cut and every changed count is refused.
  for (size_t n = 0; n < flat.size(); ++n)
    EXPECT_EQ(OzAEUnflatten(flat.data(), Size(n), &back), errAECorruptData) << n;
  std::string bad = flat;
  // The exclusive or flips seven bits, so the byte changes whatever it held.
  bad[8 + 4 + 8 + 4] ^= 0x7F;  // the attribute record's count
  EXPECT_EQ(OzAEUnflatten(bad.data(), Size(bad.size()), &back), errAECorruptData);
  AEDisposeDesc(&list);
  AEDisposeDesc(&e);
}

TEST_F(AppleEventsTest, DeliveryBetweenProcesses) {
  // The wildcard as event ID makes Echo answer every event of the core suite, including the
  // made-up fail and slow.
  StartPeer([] { AEInstallEventHandler(kAECoreSuite, typeWildCard, Echo, nullptr, false); });
  AppleEvent e = Event(kAEGetData);
  AEPutParamPtr(&e, keyDirectObject, typeChar, "hello", 5);
  AppleEvent reply;
  ASSERT_EQ(AESend(&e, &reply, kAEWaitReply | kAENeverInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                   nullptr),
            noErr);
  char buf[16] = {};
  Size size = 0;
  ASSERT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeChar, nullptr, buf, 16, &size), noErr);
  EXPECT_EQ(std::string(buf, size_t(size)), "hello");
  // A reply to an event that succeeded carries no error number at all.
  EXPECT_EQ(AESizeOfParam(&reply, keyErrorNumber, nullptr, nullptr), errAEDescNotFound);
  AEDisposeDesc(&reply);
  AEDisposeDesc(&e);

  // The handler's error and text arrive in the reply.
  e = Event(OzFourCC("fail"));
  // AESend itself succeeds, because the event was delivered and answered; the handler's 42 is
  // found inside the reply.
  ASSERT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  SInt32 errn = 0;
  ASSERT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &errn, 4, nullptr), noErr);
  EXPECT_EQ(errn, 42);
  ASSERT_EQ(AEGetParamPtr(&reply, keyErrorString, typeChar, nullptr, buf, 16, &size), noErr);
  EXPECT_EQ(std::string(buf, size_t(size)), "no such row");
  AEDisposeDesc(&reply);
  AEDisposeDesc(&e);

  // An answer that does not come in time.
  e = Event(OzFourCC("slow"));
  // The timeout is in ticks of a sixtieth of a second: 6 are a tenth of a second, while the
  // handler sleeps for half a second.
  EXPECT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, 6, nullptr, nullptr), errAETimeout);
  // A failed send leaves a null reply, so there is nothing to dispose of before the variable is
  // used again.
  EXPECT_EQ(reply.descriptorType, typeNull);
  AEDisposeDesc(&e);

  // Nobody under that signature.
  e = Event(kAEGetData, OzFourCC("None"));
  // No process has registered this signature, so the error comes from the lookup and not from a
  // timeout.
  EXPECT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), procNotFound);
  AEDisposeDesc(&e);
  // A second process cannot take a signature that is answered.
  EXPECT_EQ(OzAERegisterApplication(kPeer), dupFNErr);
}

TEST_F(AppleEventsTest, EventsWithoutHandlerOrDropped) {
  // The handler is for another class, so the core suite event reaches the peer but finds nobody to
  // take it.
  StartPeer([] { AEInstallEventHandler(OzFourCC("othr"), typeWildCard, Echo, nullptr, false); });
  AppleEvent e = Event(kAEGetData), reply;
  ASSERT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  SInt32 errn = 0;
  ASSERT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &errn, 4, nullptr), noErr);
  // As with a handler's own error, the send succeeds and the reply carries the reason.
  EXPECT_EQ(errn, errAEEventNotHandled);
  AEDisposeDesc(&reply);
  // The kill gives the child no chance to unregister, so the event is kept and sent again to a
  // peer that ended without notice.
  StopPeer();
  // The socket of a process that ended: nobody answers.
  EXPECT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), procNotFound);
  // The new peer takes the same signature although its predecessor never gave it up. It accepts
  // connections and drops them, which has to look different from nobody answering.
  StartPeer([] { OzAESetDropConnections(true); });
  EXPECT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), connectionInvalid);
  // A send mode of 0 is refused with its own error, even though the peer would drop the
  // connection.
  EXPECT_EQ(AESend(&e, &reply, 0, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), errAEUnknownSendMode);
  AEDisposeDesc(&e);
}

TEST_F(AppleEventsTest, OwnSignatureGoesStraightToTheHandler) {
  // There is no child here: handler and sender share one process. Waiting on its own socket would
  // block it, since nobody would be processing events meanwhile.
  ASSERT_EQ(AEInstallEventHandler(kAECoreSuite, kAEGetData, Echo, nullptr, false), noErr);
  ASSERT_EQ(OzAERegisterApplication(kPeer), noErr);
  AppleEvent e = Event(kAEGetData), reply;
  AEPutParamPtr(&e, keyDirectObject, typeChar, "me", 2);
  ASSERT_EQ(AESend(&e, &reply, 0x13, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
  char buf[4];
  Size size = 0;
  ASSERT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeChar, nullptr, buf, 4, &size), noErr);
  EXPECT_EQ(std::string(buf, size_t(size)), "me");
  // Nothing was left waiting, which shows that the event did not pass through the socket.
  EXPECT_EQ(OzAEProcessEvents(0), 0);
  AEDisposeDesc(&reply);
  AEDisposeDesc(&e);
  // Handlers belong to the process, so without this later tests and the children they fork would
  // inherit Echo.
  AERemoveEventHandler(kAECoreSuite, kAEGetData, Echo, false);
  OzAEUnregisterApplication(kPeer);
  // The file name is the signature in hex: T is 54, s is 73, P is 50 and r is 72. Unregistering
  // has to remove the socket.
  EXPECT_FALSE(std::filesystem::exists(mDir + "/" + "54735072.sock"));
}

}  // namespace
