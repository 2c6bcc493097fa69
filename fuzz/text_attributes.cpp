// Attribute lists, stories with their attribute strands and styles are read from document
// files: any bytes must read as a whole object or as what came before the damage, never crash,
// and what was read must write and read back the same. The first byte picks the reader.
#include <cstdint>
#include <memory>

#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMStream.h"
#include "indesign/ITextAttributes.h"

namespace {

constexpr ImplementationID kTextModelImpl{0x1F156};
constexpr ImplementationID kStyleInfoImpl{0x1F41C};

void Object(ClassID cls, ImplementationID impl, const uint8_t* data, size_t size) {
  IDataBase db;
  UID uid = db.NewUID(cls);
  IDataBase::ObjectState st;
  st.exists = true;
  st.cls = cls;
  st.data[impl] = std::vector<uint8_t>(data, data + size);
  db.RestoreState(uid, st);
  IDataBase::ObjectState once = db.CaptureState(uid);
  db.RestoreState(uid, once);
  if (!(db.CaptureState(uid) == once)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: {
      K2MemoryStream in(data + 1, size - 1);
      AttributeBossList list;
      list.ReadWrite(&in);
      K2MemoryStream out;
      list.ReadWrite(&out);
      K2MemoryStream back(out.Bytes());
      AttributeBossList again;
      again.ReadWrite(&back);
      if (!again.IsEqual(list)) __builtin_trap();
      break;
    }
    case 1: Object(kTextStoryBoss, kTextModelImpl, data + 1, size - 1); break;
    case 2: Object(kStyleBoss, kStyleInfoImpl, data + 1, size - 1); break;
  }
  return 0;
}
