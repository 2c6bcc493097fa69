// Apple Event Object Support, as far as building object specifiers goes: an object is
// named by its class, its container (a null descriptor for the application itself), a key
// form and key data; tests compare an element of the object being examined with a value.
// Specifiers and comparisons are records coerced to their own types, so the record
// accessors of AEDataModel.h read them back.
#pragma once
#include "mac/AEDataModel.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : DescType {
  typeObjectSpecifier = OzFourCC("obj "),
  typeObjectBeingExamined = OzFourCC("exmn"),
  typeCurrentContainer = OzFourCC("ccnt"),
  typeCompDescriptor = OzFourCC("cmpd"),
  typeLogicalDescriptor = OzFourCC("logi"),
  typeAbsoluteOrdinal = OzFourCC("abso"),
};
enum : AEKeyword {
  keyAEDesiredClass = OzFourCC("want"),
  keyAEContainer = OzFourCC("from"),
  keyAEKeyForm = OzFourCC("form"),
  keyAEKeyData = OzFourCC("seld"),
  keyAECompOperator = OzFourCC("relo"),
  keyAEObject1 = OzFourCC("obj1"),
  keyAEObject2 = OzFourCC("obj2"),
  keyAELogicalOperator = OzFourCC("logc"),
  keyAELogicalTerms = OzFourCC("term"),
};
// Key forms.
enum : DescType {
  formAbsolutePosition = OzFourCC("indx"),
  formName = OzFourCC("name"),
  formTest = OzFourCC("test"),
  formPropertyID = OzFourCC("prop"),
  formUniqueID = OzFourCC("ID  "),
  formWhose = OzFourCC("whos"),
};
// Comparison and logical operators, ordinals.
enum : DescType {
  kAEEquals = OzFourCC("=   "),
  kAEGreaterThan = OzFourCC(">   "),
  kAEGreaterThanEquals = OzFourCC(">=  "),
  kAELessThan = OzFourCC("<   "),
  kAELessThanEquals = OzFourCC("<=  "),
  kAEBeginsWith = OzFourCC("bgwt"),
  kAEEndsWith = OzFourCC("ends"),
  kAEContains = OzFourCC("cont"),
  kAEAND = OzFourCC("AND "),
  kAEOR = OzFourCC("OR  "),
  kAENOT = OzFourCC("NOT "),
  kAEFirst = OzFourCC("firs"),
  kAELast = OzFourCC("last"),
  kAEAll = OzFourCC("all "),
};
// Object classes the system names.
enum : DescType {
  cDocument = OzFourCC("docu"),
  cRow = OzFourCC("crow"),
  cCell = OzFourCC("ccel"),
  cObject = OzFourCC("cobj"),
};

// With disposeInputs the container and key data are disposed of (also on failure).
OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm, AEDesc* keyData,
                         Boolean disposeInputs, AEDesc* objSpecifier);
OSErr CreateCompDescriptor(DescType comparisonOperator, AEDesc* operand1, AEDesc* operand2, Boolean disposeInputs,
                           AEDesc* theDescriptor);

OZ_MAC_API_END
