// The XTension's tag reader over any bytes. The first byte chooses the options and the mode;
// the rest is the input.
//
// Reader mode (bit 6 clear): the input layer, the value readers and the parameter-list reader,
// each picked by the unit the reader stands on, to the end of the input. Every unit the loop
// takes is consumed, so an input is read in one pass. Checked: the token stays terminated and
// within 255 units, the hidden-text bytes within their buffer, the read window within the read
// buffer; a reader answers 1 exactly when it set no error, and an error is one of its codes; a
// list handler is called first with -4 and last with -3, once each; a unit given back is the
// unit read again.
//
// Step mode (bit 6 set): the whole dialect through the steps, over a document with style
// sheets, colours and a master, to state 28. Checked after every step: the error is one the
// dialect raises, a state is one the scanner delivers, a run holds 1 to 256 units and never
// ends inside a pair, the stacks and tabs are consistent, and every step makes progress (it
// takes input, closes an object or ends the input).
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzMaxLen.h"
#include "mac/MacMemory.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xtension/sigilo.h"

namespace {

// The input is cut here (and libFuzzer's -max_len defaults to it): past the read buffer (4096
// units), a translation target (16384 units gathered from many parameters) and the hidden-text
// buffer (2047 bytes) with room to spare.
constexpr size_t kMaxInput = 40000;
// Translations may give many units for one: the reading stops after this many.
constexpr SInt32 kMaxUnits = 1 << 20;

void Check(const sigilo_scanner* s) {
  SInt32 n = 0;
  while (n < kSigiloTokenSize && s->token[n]) ++n;
  const SInt32 at = SInt32(s->readptr - s->readbuf);
  if (n > kSigiloTokenMax || s->hiddenlen > UInt32(kSigiloHiddenSize) || s->window < -1 || s->pending < 0 ||
      at < 0 || at + (s->window > 0 ? s->window : 0) + s->pending > kSigiloReadBufSize || s->xlateleft < 0 ||
      s->xlateleft > kSigiloXlateOutSize)
    std::abort();
}

bool KnownError(SInt32 e) {
  switch (e) {
    case 0: case 1: case 9: case 10: case 12: case 13: case 15: case 17: case 18:
    case 30: case 37: case 38: case 39: case 40:
      return true;
    default:
      return false;
  }
}

// Checks the handler protocol and sums what the handler sees.
struct Calls {
  SInt32 begun = 0, ended = 0, sum = 0;
};

void Handler(sigilo_scanner* s, SInt32 position, SInt32 sub, void* object, SInt32) {
  Check(s);
  auto* calls = static_cast<Calls*>(object);
  if (calls->ended || (position == kSigiloListBegin) == (calls->begun != 0)) std::abort();
  if (position == kSigiloListBegin) calls->begun = 1;
  if (position == kSigiloListEnd) calls->ended = 1;
  if (position >= 0) calls->sum += sub + 1 + xcslen(s->token) + SInt32(s->hiddenlen);
}

SInt16 List(sigilo_scanner* s, SInt32 tagflags, SInt32 open, SInt32 close, SInt32 separator, bool raw) {
  Calls calls;
  SInt16 ok = sigilo_scanlist2(s, Handler, &calls, tagflags, open, close, separator, raw);
  if (!calls.begun || !calls.ended) std::abort();
  return ok;
}

bool DialectError(SInt32 e) {
  if (e == 0 || (e >= 1 && e <= 3) || (e >= 5 && e <= 13) || (e >= 15 && e <= 21) || e == 23 || e == 24 ||
      e == 25 || e == 26 || (e >= 29 && e <= 43) || e == 45 || e == 47 || e == 48)
    return true;
  return false;
}

XPDocRef Document() {
  static XPDocRef doc = [] {
    XPDocRef d = OzXPNewDocument();
    charrec bold = xtdefaultcharrec();
    bold.style = 1;
    OzXPAddCharStyle(d, u"Emph", bold);
    tabrec tab{};
    tab.position = 36 << 16;
    OzXPAddParaStyle(d, u"Body", xtdefaultpararec(), kXPNormalStyle, {tab});
    OzXPAddColor(d, u"Pantone 123");
    OzXPAddMaster(d, u"B", u"Master B");
    return d;
  }();
  return doc;
}

void CheckStep(const sigilo_scanner* s) {
  if (!DialectError(s->error)) std::abort();
  const SInt32 st = s->outstate;
  if (st < 0 || st > 28 || st == 26 || st == 27) std::abort();
  if (st == 3 && !s->error) {
    if (s->runlen < 1 || s->runlen > kSigiloRunSize) std::abort();
    xchar last = s->run[s->runlen - 1];
    if (last >= 0xD800 && last < 0xDC00) std::abort();  // a pair is never split between runs
  }
  if (s->attrtop < -1 || s->attrtop >= s->attrcap + (s->attrcap == 0) || s->objtop < -1 ||
      (s->objtop >= 0 && s->objtop >= s->objcap) || s->tablelevel < -1 || s->tablelevel >= kSigiloTableLevels ||
      s->hiddenlen > UInt32(kSigiloHiddenSize) || s->expleft < 0 || s->expleft > kSigiloExpansionSize ||
      s->macrobodylen > kSigiloMacroBodySize)
    std::abort();
  if (s->tabcount < 0 || (s->tabs == nullptr && s->tabcount != 0) ||
      (s->tabs && GetHandleSize(s->tabs) < Size(s->tabcount) * Size(sizeof(tabrec))))
    std::abort();
  Check(s);
}

// Input taken so far: units before the read buffer, units taken from it, expansion units.
SInt64 Progress(const sigilo_scanner* s) {
  return SInt64(s->position) + (s->readptr - s->readbuf) + (s->expanding ? s->expptr - s->expansion : 0) +
         SInt64(s->expanding) * 100000 + SInt64(s->xlateactive ? s->xlateptr - s->xlateout : 0);
}

void RunSteps(sigilo_scanner* s) {
  s->curchar = xtdefaultcharrec();
  s->curpara = xtdefaultpararec();
  SInt64 last = -1;
  SInt32 stall = 0, lastobj = -2, laststate = -1;
  // Macro expansions may give many units for few: the steps stop after this many.
  for (SInt32 steps = 0; steps < 200000 && s->outstate != 28; ++steps) {
    sigilo_stepscanner(s);
    CheckStep(s);
    SInt64 now = Progress(s);
    if (now == last && s->objtop == lastobj && s->outstate == laststate) {
      if (++stall > 16) std::abort();  // a step that takes nothing, closes nothing, changes nothing
    } else {
      stall = 0;
    }
    last = now;
    lastobj = s->objtop;
    laststate = s->outstate;
  }
}

}  // namespace

OZ_FUZZ_MAX_LEN(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  // One record for every run (it is large): a first-time initialisation starts it afresh.
  static std::unique_ptr<sigilo_scanner> s(new sigilo_scanner());
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  std::copy(data, data + size, bytes.get());
  const bool steps = data[0] & 0x40;
  sigilo_initstringscanner(s.get(), data[0] & 0x0F, bytes.get() + 1, 0, SInt32(size - 1),
                           steps ? Document() : kXPNoDoc);
  s->declaredencoding = data[0] >> 7;  // Windows Latin or Mac Roman for the 8-bit escapes
  if (steps) {
    sigilo_xtsetup();
    RunSteps(s.get());
    sigilo_finalizescanner(s.get());
    return 0;
  }
  for (SInt32 units = 0; units < kMaxUnits; ++units) {
    SInt32 c = sigilo_getc(s.get());
    if (c < 0) break;
    s->error = 0;
    Fixed f = 10 << 16;
    SInt16 i = 3, overflow = 0;
    SInt32 ok = -1;  // the answer of a reader that reports success
    switch (c % 13) {
      case 0: ok = sigilo_scanfix(s.get(), &f, 0, UInt16(c >> 4) & 0x1F, -(720 << 16), 720 << 16); break;
      case 1: ok = sigilo_scanint(s.get(), &i, 1, UInt16(c >> 4) & 0x1F, -500, 500); break;
      case 2: ok = sigilo_scanstring(s.get(), reinterpret_cast<const UInt8*>("\003def")); break;
      case 3: sigilo_scanto(s.get(), &overflow, ":>\r"); break;
      case 4: ok = List(s.get(), 0, '(', ')', ',', false); break;
      case 5: ok = List(s.get(), 2, '(', ')', ',', true); break;
      case 6: ok = sigilo_scanlist2(s.get(), sigilo_usexlation, nullptr, c & 0x10, '(', ')', ',', 0); break;
      case 7: sigilo_getescapedchar(s.get()); break;
      case 8: ok = List(s.get(), 0, '[', '>', ' ', false); break;
      case 9: {  // a unit given back comes again
        sigilo_ungetc(s.get());
        if (sigilo_getc(s.get()) != c) std::abort();
        break;
      }
      case 10: {
        Fixed m = 0;
        SInt16 mark = 0;
        sigilo_tokenhasmargin(s.get(), &mark, &m, 0, 100 << 16);
        sigilo_token2fix(s.get(), &f, 0, UInt16(c) & 0x1F, INT32_MIN, INT32_MAX);
        break;
      }
      default: break;  // plain text
    }
    if (ok >= 0 && ok != (s->error == 0)) std::abort();
    if (!KnownError(s->error)) std::abort();
    Check(s.get());
  }
  sigilo_finalizescanner(s.get());
  return 0;
}
