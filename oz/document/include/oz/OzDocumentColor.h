// Colours and stroke types of one document: a colour or stroke-type value (OzColorInfo,
// OzStrokeTypeInfo) bound to a document, resolved on demand into a swatch UID or a stroke
// type of that document and cached until the value changes. Each holds a counted
// reference to its document.
#pragma once
#include <cstdint>

#include "indesign/IDTypes.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzColorInfo.h"

class OzDocument;
class tstring;

// The host's identification of a stroke type: a built-in one is its class with UID 0, a
// style of the document's own its class and UID.
struct OzStrokeTypeID {
  uint32_t classID = 0;
  uint32_t uid = 0;
  bool IsSet() const { return classID != 0; }
  friend bool operator==(const OzStrokeTypeID&, const OzStrokeTypeID&) = default;
};

// The host's stroke-style names of the standard stroke types, index = OzStdStrokeType:
// "Solid" (0) to "Triple_Stroke" (10).
extern const char* const gStdStrokeNameMap[11];

class OzDocumentColor : public OzColorInfo {
 public:
  OzDocumentColor(OzDocument* doc, const OzColorInfo& value);
  OzDocumentColor(OzDocument* doc, const unsigned char* name);  // named, length-prefixed
  explicit OzDocumentColor(OzDocument* doc);
  OzDocumentColor(OzDocument* doc, UID swatch);  // the swatch's value; the UID cached
  OzDocumentColor(const OzDocumentColor& other);
  OzDocumentColor& operator=(const OzDocumentColor& other);
  ~OzDocumentColor();

  // Each sets the value and clears the cache.
  bool Set(OzStdColorType c);
  bool Set(const unsigned char* name);
  bool Set(const tstring& name);
  bool Set(ColorFormat format, ColorMode mode, double c1, double c2, double c3, double c4);
  bool Set(OzColorInfo* base, double tint);

  // The swatch: found, or made for a process colour or a tint; kInvalidUID when there is
  // none (and then resolved again next time).
  UID GetColorID();
  OzDocument* GetDocument() const { return mDocument.get(); }

 private:
  OzRef<OzDocument> mDocument;
  UID mColorID;
};

class OzDocumentStrokeType : public OzStrokeTypeInfo {
 public:
  OzDocumentStrokeType(OzDocument* doc, const OzStrokeTypeInfo& value);
  OzDocumentStrokeType(OzDocument* doc, const OzStrokeTypeID& id);  // the id's value
  OzDocumentStrokeType(const OzDocumentStrokeType& other);
  OzDocumentStrokeType& operator=(const OzDocumentStrokeType& other);
  ~OzDocumentStrokeType();

  // The stroke type of the document; empty when the value names none.
  OzStrokeTypeID GetStrokeTypeID();
  OzDocument* GetDocument() const { return mDocument.get(); }

 private:
  OzRef<OzDocument> mDocument;
  OzStrokeTypeID mStrokeTypeID;
};
