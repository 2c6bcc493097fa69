// Object specifiers, comparison and logical descriptors: records of their own types.
#include "mac/AEObjects.h"

#include "AEInternal.h"
#include "mac/MacErrors.h"

using namespace ozae;

namespace {

// Null entries are skipped, so callers can list an optional container without testing it first.
void Dispose(std::initializer_list<AEDesc*> descs) {
  for (AEDesc* d : descs)
    if (d) AEDisposeDesc(d);
}

// A null descriptor becomes a typeNull item with no data, which is how CreateObjSpecifier records
// a missing container.
Item Of(AEKeyword key, const AEDesc* desc) {
  if (!desc) return Item{key, typeNull, {}};
  return Item{key, desc->descriptorType, std::string(DataOf(desc))};
}

// Stores the four bytes as they lie in memory, in native byte order.
Item Code(AEKeyword key, DescType type, OSType value) {
  return Item{key, type, std::string(reinterpret_cast<const char*>(&value), 4)};
}

}  // namespace

OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm, AEDesc* keyData,
                         Boolean disposeInputs, AEDesc* objSpecifier) {
  // The inputs are given up on this refusal too, so with disposeInputs set the caller never
  // disposes them itself, whatever the result.
  if (!objSpecifier || !keyData) {
    if (disposeInputs) Dispose({theContainer, keyData});
    return paramErr;
  }
  Items rec{true, {}};
  rec.items.push_back(Code(keyAEDesiredClass, typeType, desiredClass));
  rec.items.push_back(Of(keyAEContainer, theContainer));
  rec.items.push_back(Code(keyAEKeyForm, typeEnumerated, keyForm));
  rec.items.push_back(Of(keyAEKeyData, keyData));
  // The record holds its own copies of the bytes by now, so the inputs can go before the new
  // descriptor is built.
  if (disposeInputs) Dispose({theContainer, keyData});
  return NewDesc(objSpecifier, typeObjectSpecifier, WriteItems(rec));
}

OSErr CreateCompDescriptor(DescType comparisonOperator, AEDesc* operand1, AEDesc* operand2, Boolean disposeInputs,
                           AEDesc* theDescriptor) {
  // Both operands are required here, unlike the container of an object specifier.
  if (!theDescriptor || !operand1 || !operand2) {
    if (disposeInputs) Dispose({operand1, operand2});
    return paramErr;
  }
  Items rec{true, {}};
  rec.items.push_back(Code(keyAECompOperator, typeEnumerated, comparisonOperator));
  rec.items.push_back(Of(keyAEObject1, operand1));
  rec.items.push_back(Of(keyAEObject2, operand2));
  if (disposeInputs) Dispose({operand1, operand2});
  return NewDesc(theDescriptor, typeCompDescriptor, WriteItems(rec));
}
