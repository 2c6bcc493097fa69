#include "xpress/XPDocuments.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mac/MacErrors.h"

namespace {

struct Layout {
  XPLayoutRef ref;
  std::u16string name;
};

struct Document {
  XPDocRef ref;
  bool saved = false;  // file holds the document's file once it was saved or opened
  FSSpec file{};
  std::vector<Layout> layouts;
  XPLayoutRef current = kXPNoLayout;
};

// Window order: the front document first.
std::vector<Document> gDocs;
XPDocRef gLastDoc = 0;
XPLayoutRef gLastLayout = 0;

std::vector<Document>::iterator Position(XPDocRef doc) {
  return std::find_if(gDocs.begin(), gDocs.end(), [doc](const Document& d) { return d.ref == doc; });
}

Document* Find(XPDocRef doc) {
  auto it = Position(doc);
  return it == gDocs.end() ? nullptr : &*it;
}

const Layout* FindLayout(XPLayoutRef layout) {
  for (const Document& d : gDocs)
    for (const Layout& l : d.layouts)
      if (l.ref == layout) return &l;
  return nullptr;
}

}  // namespace

XPDocRef xtgetfrontdoc() { return gDocs.empty() ? kXPNoDoc : gDocs.front().ref; }

OSErr xtgetprojectfsspec(XPDocRef doc, FSSpec* spec) {
  if (!spec) return paramErr;
  std::memset(spec, 0, sizeof *spec);
  const Document* d = Find(doc);
  if (!d) return paramErr;
  if (!d->saved) return fnfErr;
  *spec = d->file;
  return noErr;
}

XPLayoutRef xtgetcurlayout(XPDocRef doc) {
  const Document* d = Find(doc);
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

XPDocRef OzXPNewDocument() {
  try {
    Document d;
    d.ref = ++gLastDoc;
    gDocs.insert(gDocs.begin(), std::move(d));
  } catch (const std::bad_alloc&) {
    return kXPNoDoc;
  }
  if (OzXPAddLayout(gLastDoc, u"Layout 1") == kXPNoLayout) {
    OzXPCloseDocument(gLastDoc);
    return kXPNoDoc;
  }
  return gLastDoc;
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
  Document* d = Find(doc);
  if (!d || !spec) return paramErr;
  d->file = *spec;
  d->saved = true;
  return noErr;
}

XPLayoutRef OzXPAddLayout(XPDocRef doc, const std::u16string& name) {
  Document* d = Find(doc);
  if (!d) return kXPNoLayout;
  try {
    d->layouts.push_back(Layout{gLastLayout + 1, name});
  } catch (const std::bad_alloc&) {
    return kXPNoLayout;
  }
  d->current = ++gLastLayout;
  return d->current;
}

void OzXPCloseAllDocuments() { gDocs.clear(); }
