// The catalog plug-in's persistent data comes from document and session files and may be
// damaged. The first byte picks the stream (0 a page item's link tag, 1 the settings, 2 the
// descriptor reference), the rest is the stream. Reading any bytes must stay within them;
// what reads as whole must write back to a stream that reads the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CatalogInternal.h"
#include "catalog/IDDTupleData.h"
#include "catalog/TabulonID.h"
#include "indesign/IApplication.h"
#include "indesign/K2Registry.h"
#include "oz/OzStringUtils.h"

namespace {

void LinkTag(const uint8_t* data, size_t size) {
  K2MemoryStream in(data, size);
  bool16 valid = 0;
  tbx_keyfield2 tag;
  std::memset(&tag, 0, sizeof tag);
  if (!tabulon::XferLinkTag(&in, &valid, &tag)) return;
  K2MemoryStream out;
  tabulon::XferLinkTag(&out, &valid, &tag);
  K2MemoryStream again(out.Bytes());
  bool16 valid2 = 0;
  tbx_keyfield2 tag2 = tag;
  if (!tabulon::XferLinkTag(&again, &valid2, &tag2) || valid2 != valid) std::abort();
  if (valid && std::memcmp(&tag.tag, &tag2.tag, sizeof tag.tag) != 0) std::abort();
}

void Prefs(const uint8_t* data, size_t size) {
  K2MemoryStream in(data, size);
  tbxprefs p;
  tbxprefs::init_defaults(&p);
  if (!tabulon::XferPrefs(&in, &p)) return;
  K2MemoryStream out;
  tabulon::XferPrefs(&out, &p);
  K2MemoryStream again(out.Bytes());
  tbxprefs q;
  tbxprefs::init_defaults(&q);
  if (!tabulon::XferPrefs(&again, &q) || std::memcmp(&p, &q, sizeof p) != 0) std::abort();
}

void Descriptor(const uint8_t* data, size_t size) {
  static bool registered = (tabulon::RegisterAll(kTabulonPluginID), true);
  (void)registered;
  InterfacePtr<IDDTupleData> ref(static_cast<IDDTupleData*>(QuerySessionPreferences(IID_IDDTUPLEDATA)));
  auto* persist = dynamic_cast<IPMPersist*>(ref.get());
  if (!persist) std::abort();
  K2MemoryStream in(data, size);
  persist->ReadWrite(&in, kTabulonPersistDDTupleDataImpl);
  if (ucslen(ref->GrabDDName()) > 255 || ref->GrabDDMapName()[0] > 63) std::abort();
  K2MemoryStream out;
  persist->ReadWrite(&out, kTabulonPersistDDTupleDataImpl);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: LinkTag(data + 1, size - 1); break;
    case 1: Prefs(data + 1, size - 1); break;
    default: Descriptor(data + 1, size - 1); break;
  }
  return 0;
}
