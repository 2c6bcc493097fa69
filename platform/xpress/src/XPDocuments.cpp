/*
 * Keeps the open documents in one vector, front document first, and answers questions about them
 * by reference number. Making a document inserts it at the front with one master, its pages, one
 * layer and the default lists, then adds a layout and, if asked, an automatic text box through the
 * box calls. References come from counters that this code only raises, so closing a document does
 * not free its number. Opening, closing and reordering move the Document objects inside the
 * vector.
 */
#include "xpress/XPDocuments.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mac/MacErrors.h"

#include "XPModel.h"

using namespace xpm;

namespace {

std::vector<Document>::iterator Position(XPDocRef doc) {
  return std::find_if(gDocs.begin(), gDocs.end(), [doc](const Document& d) { return d.ref == doc; });
}

const Layout* FindLayout(XPLayoutRef layout) {
  for (const Document& d : gDocs)
    for (const Layout& l : d.layouts)
      if (l.ref == layout) return &l;
  return nullptr;
}

}  // namespace

namespace xpm {

std::vector<Document> gDocs;
XPDocRef gLastDoc = 0;
XPLayoutRef gLastLayout = 0;

// The pointer leads into gDocs, so it goes stale when a document is opened, closed or brought to
// the front; look it up again by reference after that.
Document* FindDoc(XPDocRef doc) {
  auto it = Position(doc);
  return it == gDocs.end() ? nullptr : &*it;
}

}  // namespace xpm

XPDocRef xtgetfrontdoc() { return gDocs.empty() ? kXPNoDoc : gDocs.front().ref; }

OSErr xtgetprojectfsspec(XPDocRef doc, FSSpec* spec) {
  if (!spec) return paramErr;
  // Cleared before the lookup, so on paramErr or fnfErr the caller holds a zeroed record and not
  // an old file.
  std::memset(spec, 0, sizeof *spec);
  const Document* d = FindDoc(doc);
  if (!d) return paramErr;
  if (!d->saved) return fnfErr;
  *spec = d->file;
  return noErr;
}

XPLayoutRef xtgetcurlayout(XPDocRef doc) {
  const Document* d = FindDoc(doc);
  return d ? d->current : kXPNoLayout;
}

OSErr xtgetlayoutname(XPLayoutRef layout, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  const Layout* l = FindLayout(layout);
  if (!l) return paramErr;
  return OSErr(QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(l->name.data()),
                                          SInt32(l->name.size()), name));
}

XPDocRef OzXPNewDocument() { return OzXPNewDocumentWith(OzXPDocSetup()); }

XPDocRef OzXPNewDocumentWith(const OzXPDocSetup& setup) {
  if (setup.pages < 1 || setup.columns < 1 || setup.width <= 0 || setup.height <= 0) return kXPNoDoc;
  try {
    Document d;
    // Taken before the steps that can run out of memory: a failed attempt leaves a gap in the
    // numbers.
    d.ref = ++gLastDoc;
    d.setup = setup;
    d.masters.push_back(Master{u"A", u"Master A", {}});
    d.pages.resize(size_t(setup.pages));
    d.layers.push_back(Layer{u"Default", true, false});
    DefaultLists(d);
    gDocs.insert(gDocs.begin(), std::move(d));
  } catch (const std::bad_alloc&) {
    return kXPNoDoc;
  }
  XPDocRef ref = gLastDoc;
  // The document is already in gDocs here, so from now on a failure has to close it again.
  if (OzXPAddLayout(ref, u"Layout 1") == kXPNoLayout) {
    OzXPCloseDocument(ref);
    return kXPNoDoc;
  }
  if (setup.autotext) {
    // Page 1's automatic text box fills the margins.
    fixedrect r{setup.margintop, setup.marginleft, setup.height - setup.marginbottom, setup.width - setup.marginright};
    // Host pages count the masters first: with one master, document page 1 is host page 1 + 1 = 2.
    boxid box = xtnewbox(ref, SInt16(1 + xtnummasters(ref)), kXPTextBoxTool, &r);
    boxrec rec;
    if (box == kXPNoBox || xtgetboxrec(box, &rec) != noErr) {
      OzXPCloseDocument(ref);
      return kXPNoDoc;
    }
    rec.columns = setup.columns;
    rec.gutter = setup.gutter;
    rec.autotext = 1;
    xtsetboxrec(box, &rec);
  }
  // Making the box and setting its record marked the document changed; a new one starts unchanged.
  FindDoc(ref)->changed = false;
  return ref;
}

OSErr OzXPCloseDocument(XPDocRef doc) {
  auto it = Position(doc);
  if (it == gDocs.end()) return paramErr;
  gDocs.erase(it);
  return noErr;
}

OSErr OzXPSetFrontDocument(XPDocRef doc) {
  auto it = Position(doc);
  if (it == gDocs.end()) return paramErr;
  std::rotate(gDocs.begin(), it, it + 1);  // the others keep their order behind it
  return noErr;
}

OSErr OzXPSetDocumentFile(XPDocRef doc, const FSSpec* spec) {
  Document* d = FindDoc(doc);
  if (!d || !spec) return paramErr;
  d->file = *spec;
  d->saved = true;
  return noErr;
}

XPLayoutRef OzXPAddLayout(XPDocRef doc, const std::u16string& name) {
  Document* d = FindDoc(doc);
  if (!d) return kXPNoLayout;
  try {
    // The counter goes up only after push_back has succeeded, so running out of memory uses up no
    // number.
    d->layouts.push_back(Layout{gLastLayout + 1, name});
  } catch (const std::bad_alloc&) {
    return kXPNoLayout;
  }
  d->current = ++gLastLayout;
  return d->current;
}

void OzXPCloseAllDocuments() { gDocs.clear(); }
