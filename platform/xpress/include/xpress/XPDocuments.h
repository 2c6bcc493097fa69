// The host's project group: the open documents (projects) in window order, the front one
// first, each with the file it was saved to or opened from, and its layouts with names.
//
// Documents and layouts are host references: positive numbers, never reused while the
// host runs; kXPNoDoc and kXPNoLayout stand for none. The substitute controls (Oz...) are
// what a person does in the host: make a document, save it, add a layout, click a window.
#pragma once
#include <string>

#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPStrings.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 XPDocRef;
typedef SInt32 XPLayoutRef;
constexpr XPDocRef kXPNoDoc = -1;
constexpr XPLayoutRef kXPNoLayout = 0;

XPDocRef xtgetfrontdoc();  // kXPNoDoc without an open document
// The file that holds the document: fnfErr while it was never saved, paramErr for a
// reference that names no open document (the FSSpec is cleared then).
OSErr xtgetprojectfsspec(XPDocRef doc, FSSpec* spec);
XPLayoutRef xtgetcurlayout(XPDocRef doc);  // the document's current layout; kXPNoLayout for none
// A new host string with the layout's name, which the caller destroys; paramErr for an
// unknown layout, memFullErr when the string cannot be made.
OSErr xtgetlayoutname(XPLayoutRef layout, QXStringRef* name);

// Substitute controls.
// A new untitled document in front, with one layout "Layout 1"; kXPNoDoc when memory runs out.
XPDocRef OzXPNewDocument();
OSErr OzXPCloseDocument(XPDocRef doc);     // the next document comes to the front
OSErr OzXPSetFrontDocument(XPDocRef doc);  // the document's window is clicked
OSErr OzXPSetDocumentFile(XPDocRef doc, const FSSpec* spec);  // saved as, or opened from, the file
// A new layout of the document, made current; kXPNoLayout for an unknown document.
XPLayoutRef OzXPAddLayout(XPDocRef doc, const std::u16string& name);
void OzXPCloseAllDocuments();
// The document file around a document record, as xtsavedocument writes it (an SQLite file of
// an info table and the record, written aside and renamed; ioErr when it cannot be), and the
// record such a file holds (fnfErr when the file cannot be opened, eofErr when it is no
// document file of this format): tests and fuzzing make and read files of any record.
OSErr OzXPWriteDocumentFile(const std::string& posixPath, const std::string& record);
OSErr OzXPReadDocumentRecord(const std::string& posixPath, std::string* record);

OZ_XP_API_END
