// The stored descriptor reference and the documents' data-set names. The catalog plug-in's
// document data and its commands are not there yet: until they are, nothing is stored and
// nothing is found.
#include "engine/tbxdd_doc.h"

#include "mac/MacErrors.h"

void tbxdd_freezetuple(void*, const tbxdd_tuple*, ozlog_state*) {}

SInt16 tbxdd_thawtuple(tbxdd_tuple** out, void*) {
  if (out) *out = nullptr;
  return fnfErr;
}

void tbxdd_getdocset(UniChar* name) { name[0] = 0; }

void tbxdd_setdocset(const tbxdd_tuple*) {}
