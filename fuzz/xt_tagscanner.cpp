// The XTension's tag reader over any bytes: the first byte chooses the options and the rest is
// read through the input layer, the value readers and the parameter-list reader, each picked by
// the unit the reader stands on, to the end of the input. Whatever the input, every reader must
// keep its token terminated and within 255 units and the hidden-text bytes within their buffer.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "xtension/sigilo.h"

namespace {

void Check(const sigilo_scanner* s) {
  SInt32 n = 0;
  while (n < kSigiloTokenSize && s->token[n]) ++n;
  if (n > kSigiloTokenMax || s->hiddenlen > UInt32(kSigiloHiddenSize) || s->window < -1 || s->pending < 0)
    std::abort();
}

// Records the parameters the way a handler reads them.
void Handler(sigilo_scanner* s, SInt32 position, SInt32 sub, void* object, SInt32) {
  Check(s);
  auto* count = static_cast<SInt32*>(object);
  if (position >= 0) *count += sub + 1 + xcslen(s->token) + SInt32(s->hiddenlen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  // One record for every run (it is large): a first-time initialisation starts it afresh.
  static std::unique_ptr<sigilo_scanner> s(new sigilo_scanner());
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::copy(data, data + size, bytes.get());
  sigilo_initstringscanner(s.get(), data[0] & 0x0F, bytes.get() + 1, 0, SInt32(size - 1), kXPNoDoc);
  s->declaredencoding = data[0] >> 7;  // Windows Latin or Mac Roman for the 8-bit escapes
  SInt32 seen = 0;
  for (SInt32 steps = 0; steps < 100000; ++steps) {
    SInt32 c = sigilo_getc(s.get());
    if (c < 0) break;
    s->error = 0;
    Fixed f = 10 << 16;
    SInt16 i = 3, overflow = 0;
    switch (c % 13) {
      case 0: sigilo_scanfix(s.get(), &f, 0, UInt16(c >> 4) & 0x1F, -(720 << 16), 720 << 16); break;
      case 1: sigilo_scanint(s.get(), &i, 1, UInt16(c >> 4) & 0x1F, -500, 500); break;
      case 2: sigilo_scanstring(s.get(), reinterpret_cast<const UInt8*>("\003def")); break;
      case 3: sigilo_scanto(s.get(), &overflow, ":>\r"); break;
      case 4: sigilo_scanlist2(s.get(), Handler, &seen, 0, '(', ')', ',', 0); break;
      case 5: sigilo_scanlist2(s.get(), Handler, &seen, 2, '(', ')', ',', 1); break;
      case 6: sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, c & 0x10, '(', ')', ',', 0); break;
      case 7: sigilo_getescapedchar(s.get()); break;
      case 8: sigilo_scanlist2(s.get(), Handler, &seen, 0, '[', '>', ' ', 0); break;
      case 9: sigilo_ungetc(s.get()); sigilo_ungetc(s.get()); sigilo_getc(s.get()); break;
      case 10: {
        Fixed m = 0;
        SInt16 mark = 0;
        sigilo_tokenhasmargin(s.get(), &mark, &m, 0, 100 << 16);
        sigilo_token2fix(s.get(), &f, 0, UInt16(c) & 0x1F, INT32_MIN, INT32_MAX);
        break;
      }
      default: break;  // plain text
    }
    Check(s.get());
  }
  sigilo_finalizescanner(s.get());
  return 0;
}
