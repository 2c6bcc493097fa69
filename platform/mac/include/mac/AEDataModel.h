// Apple Event Manager descriptors: a type code and a handle of data owned by the
// descriptor; lists and records of descriptors; coercion between the data types the
// system's code exchanges. Apple events (AppleEvents.h) and object specifiers
// (AEObjects.h) are built on these.
//
// Lists, records and events keep their items in their data handle in one flat form, which
// is also what travels between processes (AppleEvents.h):
//   flat descriptor  = u32 type, u32 size, size bytes of data
//   list data        = u32 'OzLs', u32 count, count flat descriptors
//   record data      = u32 'OzRc', u32 count, count × (u32 keyword, flat descriptor)
//   Apple event data = u32 'OzEv', flat attribute record, flat parameter record
// Words are in the machine's byte order: both ends of a conversation run on one machine.
// Every accessor checks the form before it trusts it (errAECorruptData otherwise), so a
// descriptor that came from outside cannot make a reader run past its data.
#pragma once
#include "mac/MacErrors.h"
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef ResType DescType;
typedef FourCharCode AEKeyword;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef SInt16 AEReturnID;
typedef SInt32 AETransactionID;

enum : DescType {
  typeNull = OzFourCC("null"),
  typeWildCard = OzFourCC("****"),
  typeBoolean = OzFourCC("bool"),
  typeTrue = OzFourCC("true"),
  typeFalse = OzFourCC("fals"),
  typeSInt16 = OzFourCC("shor"),
  typeSInt32 = OzFourCC("long"),
  typeSInt64 = OzFourCC("comp"),
  typeIEEE32BitFloatingPoint = OzFourCC("sing"),
  typeIEEE64BitFloatingPoint = OzFourCC("doub"),
  typeChar = OzFourCC("TEXT"),             // text in the system encoding (Mac Roman)
  typeUnicodeText = OzFourCC("utxt"),      // UTF-16 in the machine's byte order
  typeUTF8Text = OzFourCC("utf8"),
  typeType = OzFourCC("type"),
  typeEnumerated = OzFourCC("enum"),
  typeKeyword = OzFourCC("keyw"),
  typeAEList = OzFourCC("list"),
  typeAERecord = OzFourCC("reco"),
  typeAppleEvent = OzFourCC("aevt"),
  typeApplSignature = OzFourCC("sign"),
  typeFSRef = OzFourCC("fsrf"),
  typeFSS = OzFourCC("fss "),
  typeAlias = OzFourCC("alis"),
  typeFileURL = OzFourCC("furl"),
};
constexpr DescType typeLongInteger = typeSInt32;
constexpr DescType typeShortInteger = typeSInt16;
constexpr DescType typeInteger = typeSInt32;
constexpr DescType typeFloat = typeIEEE64BitFloatingPoint;
constexpr DescType typeText = typeChar;

enum : OSErr {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAECorruptData = -1702,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,
  errAEBadListItem = -1705,
  errAENotAppleEvent = -1707,
  errAEReplyNotValid = -1709,
  errAEUnknownSendMode = -1710,
  errAETimeout = -1712,
  errAENoUserInteraction = -1713,
  errAEUnknownAddressType = -1716,
  errAEHandlerNotFound = -1717,
  errAEIllegalIndex = -1719,
  errAENoSuchObject = -1728,
  procNotFound = -600,
  connectionInvalid = -609,
};

struct AEDesc {
  DescType descriptorType;
  Handle dataHandle;  // null for typeNull
};
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
typedef AEDesc AEAddressDesc;
typedef AEDesc AppleEvent;

void AEInitializeDesc(AEDesc* desc);  // typeNull, no data
// A new descriptor holding a copy of the bytes (memFullErr when memory runs out; result
// is then a null descriptor).
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc);  // releases the data; the descriptor becomes null
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);

// Coercion. Text ('TEXT', 'utxt', 'utf8') converts between its forms and to and from
// numbers, booleans and four-character codes; the integer and floating-point types
// convert among themselves when the value fits; 'true'/'fals' and integers become
// booleans; a record converts to any record type and back ('obj ', 'cmpd', ...); any
// descriptor becomes a one-item list. Anything else: errAECoercionFail.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);
OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType, AEDesc* result);

// Lists and records. Items of a list are numbered from 1; putting at index 0 or count + 1
// appends. The factoring arguments are accepted and ignored.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
OSErr AECountItems(const AEDescList* theAEDescList, SInt32* theCount);
OSErr AEPutPtr(AEDescList* theAEDescList, SInt32 index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutDesc(AEDescList* theAEDescList, SInt32 index, const AEDesc* theAEDesc);
// The nth item coerced to desiredType (typeWildCard: as it is). The keyword is the item's
// key in a record and typeWildCard in a list. At most maximumSize bytes are copied;
// actualSize is the size of the whole (coerced) data.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* theAEDescList, SInt32 index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result);
OSErr AEDeleteItem(AEDescList* theAEDescList, SInt32 index);
// Records by keyword (also the parameters of an Apple event). Putting a keyword that is
// there replaces its item; a keyword that is not there is errAEDescNotFound.
OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                  Size dataSize);
OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result);
OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword);
Boolean AECheckIsRecord(const AEDesc* theDesc);

// Substitute: whether the bytes are one well-formed flat descriptor, checked all the way
// down (lists, records, events nested at most 32 deep). What a process receives is checked
// with this before anything reads it.
bool OzAEValidFlat(const void* bytes, Size size);

OZ_MAC_API_END
