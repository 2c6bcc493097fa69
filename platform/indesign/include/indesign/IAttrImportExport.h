// IAttrImportExport (0x9301): how a text attribute is read and written as host tagged text.
// Attribute bosses that answer it have a long and a short tag name and turn their value
// into the text of a tag and back (<name:value>). The host's own attributes answer it with
// these value forms (written by ReadWriteTagValue as system-encoded bytes, with "\", "<"
// and ">" escaped by a backslash; GetTagValue and SetTagValue see them unescaped):
//   boolean ............ 0 or 1
//   integer kinds ...... decimal (enumerations by their number)
//   real ............... decimal, at most 6 places, no exponent
//   UID ................ the object's UID in the document, decimal (0 none)
//   class id ........... decimal
//   stroke type ........ class,style (a built-in type's style 0)
//   string ............. the text itself
//   point .............. x,y
//   tab stops .......... interval;position,alignment,character,leader;... (character and
//                        leader's units in hexadecimal, 0 and empty for none)
// SetTagValue answers 0 when it took the value, 2 for a value out of the attribute's range,
// 3 for text that is no value of its kind, 1 for any other failure.
//
// The application's text-attribute list holds every attribute class, the host's first,
// then what plug-ins add, in registration order; tag readers build their tables from it.
// The cell-attribute list holds the cell attributes (table-model cell overrides) that
// tagged text carries inside a cell's start tag.
#pragma once
#include "indesign/K2Export.h"
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"
#include "indesign/PMString.h"

class IDataBase;
class IPMStream;

class IAttrImportExport : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IATTRIMPORTEXPORT;
  // 4: the value as UTF-16 units; any other: as system-encoded bytes.
  enum EncodingType : int32 { kEncodingSystem = 0, kEncodingUTF16 = 4 };

  virtual void GetTagName(PMString* name) const = 0;
  virtual void GetTagAbbr(PMString* abbr) const = 0;
  virtual void GetTagValue(PMString* value, IDataBase* db) const = 0;
  virtual int32 SetTagValue(const PMString& value, IDataBase* db) = 0;
  virtual PMIID GetDataPMIID() const = 0;  // the value interface
  virtual ClassID GetClassID() const = 0;
  // Writes the value into a writing stream, escaped for a tag; reading does nothing.
  virtual void ReadWriteTagValue(IPMStream* stream, EncodingType encoding, IDataBase* db) = 0;
};

// The application's text-attribute list.
K2_API const std::vector<ClassID>& GetTextAttributeList();
// Adds a plug-in's attribute class (once); the list keeps it while the session lasts, and
// a class whose plug-in went makes no objects.
K2_API void AddToTextAttributeList(ClassID cls);

// The application's cell-attribute list: plug-ins' cell attribute classes that answer
// IAttrImportExport, in registration order.
K2_API const std::vector<ClassID>& GetCellAttributeList();
// Adds a cell attribute class (once), for the session.
K2_API void AddToCellAttributeList(ClassID cls);
// The class of that list whose long or short tag name is name; kInvalidClass for none.
K2_API ClassID FindCellAttributeClass(const PMString& name);
