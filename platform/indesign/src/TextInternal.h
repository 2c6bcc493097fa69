// Host internals of text attributes, styles and fonts, shared by their sources.
#pragma once
#include "indesign/ITextAttributes.h"

class IK2ServiceRegistry;

namespace k2 {
typedef ::TextAttrValue AttrValue;
// The value side of an attribute object; null for an object that is no text attribute.
AttrValue* AttrValueOf(const IPMUnknown* attribute);
// A new attribute object of class cls (counted), its value interface's IUnknown; null.
IPMUnknown* NewAttribute(ClassID cls);

void RegisterTextAttributeClasses();  // attributes, text commands, the compose scanner
void RegisterStyleClasses();          // styles, groups, their commands, languages, services
void RegisterFontClasses();
void ResetFontFamilies();  // the built-in families only, as at start
// A new document's workspace: its style groups with their root styles and defaults.
void SetUpDocumentStyles(IDataBase* db, UID workspace);
// The session's composers and kerning methods.
void RegisterTextServices(IK2ServiceRegistry* registry);
}  // namespace k2
