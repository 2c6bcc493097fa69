// A link tag's value text comes from tagged-text files anyone can make (the input is its
// UTF-16 units, little-endian): any text must be refused with the parser's codes or give a
// record whose value text, in either form, reads back as the same record. The link text
// attribute and the cell link attribute take it through SetTagValue with the same code,
// and keep no tag from a refused text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CatalogInternal.h"
#include "FuzzMaxLen.h"
#include "catalog/ITagData.h"
#include "catalog/TabulonID.h"
#include "indesign/IApplication.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/K2Registry.h"

namespace {

bool HasControl(const tbx_keyfield& k) {
  for (int i = 0; i < 256 && k.setname[i]; i++)
    if (k.setname[i] < 32) return true;
  for (ConstStringPtr p : {k.key, k.field, k.pricestyle})
    for (int i = 1; i <= p[0]; i++)
      if (p[i] < 32) return true;
  return false;
}

// One level of backslash escapes removed, as a tag reader does.
PMString Unescaped(const PMString& s) {
  std::u16string out;
  const UniChar* u = s.GetUTF16Buffer();
  for (int32_t i = 0; i < s.NumUTF16TextChars(); i++) {
    if (u[i] == '\\' && i + 1 < s.NumUTF16TextChars()) i++;
    out.push_back(char16_t(u[i]));
  }
  return PMString(reinterpret_cast<const UniChar*>(out.data()), int32_t(out.size()));
}

// The plug-in's classes over a session, once for the run.
bool Registered() {
  static bool done = [] {
    tabulon::RegisterAll(kTabulonPluginID);
    OzResetSession();
    return true;
  }();
  return done;
}

// SetTagValue on a new attribute of the class: its code, and whether a tag was stored.
int32 ThroughAttribute(ClassID cls, const PMString& text, bool* stored) {
  InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
  InterfacePtr<ITagData> data(io, IID_ITAGDATA);
  if (!io || !data) std::abort();
  int32 r = io->SetTagValue(text, nullptr);
  *stored = data->IsValid();
  return r;
}

}  // namespace

OZ_FUZZ_MAX_LEN(4096)  // eight items of up to 255 characters, escaped, and past them

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); i++) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  tbx_keyfield link, back;
  std::memset(&link, 0x5A, sizeof link);
  const tbx_keyfield untouched = link;
  const PMString input(reinterpret_cast<const UniChar*>(units.data()), int32_t(units.size()));
  int32 r = tabulon::ParseTagValue(input, &link);
  if (r < 0 || r > 3) std::abort();
  if (Registered())
    for (ClassID cls : {kLinkTagTextAttrBoss, kLinkTagCellAttrBoss}) {
      bool stored = false;
      if (ThroughAttribute(cls, input, &stored) != r || stored != (r == 0)) std::abort();
    }
  if (r != 0) {
    if (std::memcmp(&link, &untouched, sizeof link) != 0) std::abort();  // a refused text changes nothing
    return 0;
  }
  if (link.setname[0] == 0 || link.field[0] == 0 || link.field[0] > 63 || link.pricestyle[0] > 63)
    std::abort();
  if (HasControl(link)) return 0;  // the value text leaves control characters out
  for (bool escapeAll : {false, true}) {
    PMString text;
    tabulon::BuildTagValue(&text, link, escapeAll);
    if (tabulon::ParseTagValue(escapeAll ? Unescaped(text) : text, &back) != 0) std::abort();
    if (std::memcmp(&back, &link, sizeof link) != 0) std::abort();
  }
  return 0;
}
