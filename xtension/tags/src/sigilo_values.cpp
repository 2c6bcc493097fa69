// The value readers of the tag reader: numbers, integers, strings, names up to a stop
// character and parameter lists, and the conversion of the token into numbers.
#include <cstdint>
#include <cstring>

#include "mac/UnicodeUtilities.h"
#include "xpress/XPErrors.h"
#include "xtension/ozcvt.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

constexpr SInt32 kCR = 13;
constexpr Fixed kDivByZero = 32767 * 65536;

bool IsBlank(SInt32 c) { return c == ' ' || c == '\t'; }
bool IsQuote(SInt32 c) { return c == '"' || c == 0x201C || c == 0x201D; }
bool IsDigit(SInt32 c) { return c >= '0' && c <= '9'; }

// A code point: a surrogate pair read as one.
SInt32 GetCP(sigilo_scanner* s) {
  SInt32 c = sigilo_getc(s);
  if (OzUniIsHighSurrogate(UInt32(c))) {
    SInt32 d = sigilo_getc(s);
    if (OzUniIsLowSurrogate(UInt32(d))) return SInt32(OzUniJoinSurrogates(UniChar(c), UniChar(d)));
    if (d >= 0) sigilo_ungetc(s);
  }
  return c;
}

void UngetCP(sigilo_scanner* s, SInt32 c) {
  if (c < 0) return;
  sigilo_ungetc(s);
  if (c > 0xFFFF) sigilo_ungetc(s);
}

// The token being collected: at most 255 units, always terminated; a code point that does
// not fit whole is dropped and remembered as an overflow.
struct Token {
  sigilo_scanner* s;
  SInt32 len = 0;
  bool over = false;
  bool subOver = false;  // a sub-list item was too long (error 40 once the parameter ends)
  explicit Token(sigilo_scanner* scanner) : s(scanner) { s->token[0] = 0; }
  void add(SInt32 c) {
    SInt32 need = c > 0xFFFF ? 2 : 1;
    if (len + need > kSigiloTokenMax) {
      over = true;
      return;
    }
    len += xcsputc(s->token + len, c);
    s->token[len] = 0;
  }
  bool endsBlank() const { return len > 0 && IsBlank(s->token[len - 1]); }
  void dropTrailingBlank() {
    if (endsBlank()) s->token[--len] = 0;
  }
  void clear() {
    len = 0;
    over = false;
    subOver = false;
    s->token[0] = 0;
  }
};

SInt32 SkipBlanks(sigilo_scanner* s) {
  SInt32 c;
  do c = sigilo_getc(s);
  while (IsBlank(c));
  return c;
}

void FailCR(sigilo_scanner* s) {
  sigilo_ungetc(s);
  s->lexstate = kSigiloInText;
  s->error = 13;
}

// Whether c, just read in a value, ends it in failure, the error set: 12 at the end of the
// input, 13 at a return (left unread, for the text), 1 at a tag's '>' where tagEnd counts it.
bool Stops(sigilo_scanner* s, SInt32 c, bool tagEnd = false) {
  if (c < 0) {
    s->error = 12;
    return true;
  }
  if (c == '>' && tagEnd) {
    s->lexstate = kSigiloInText;
    s->error = 1;
    return true;
  }
  if (c != kCR) return false;
  FailCR(s);
  return true;
}

// Quoted text after its open quote, up to the close quote, onto the token (escapes read,
// controls dropped); false when the input ended first, the error set.
bool ReadQuoted(sigilo_scanner* s, Token& tok) {
  for (;;) {
    SInt32 c = GetCP(s);
    if (Stops(s, c)) return false;
    if (IsQuote(c)) return true;
    if (c == '\\') {
      if (SInt32 e = sigilo_getescapedchar(s)) tok.add(e);
    } else if (c >= 32) {
      tok.add(c);
    }
  }
}

// The text of a token as a number of the host's format; false when the host cannot read it.
bool Convert(const xchar* text, SInt16 format, Fixed* out) {
  Fixed v = xcs2fixed(text, format, INT32_MIN, INT32_MAX);
  if (xtgeterror() != 0) return false;  // -1 is a valid result too
  *out = v;
  return true;
}

SInt16 Round(Fixed v) {
  int64_t x = v;
  return SInt16(x >= 0 ? (x + 0x8000) >> 16 : -((-x + 0x8000) >> 16));
}

// The separator or closing character that ended an item, or a failure (error set).
enum class ItemEnd { separator, close, fail };

struct List {
  sigilo_listhandler handler;
  void* object;
  SInt32 tagflags;
  SInt32 open, close, separator;
};

// One parameter of a normal list, or an item of a sub-list inside one, into the token.
ItemEnd ReadItem(sigilo_scanner* s, const List& l, bool sub, SInt32 position, Token& tok) {
  tok.clear();
  s->quoted = 0;
  bool afterQuote = false;
  for (;;) {
    SInt32 c = GetCP(s);
    if (Stops(s, c, l.close != '>')) return ItemEnd::fail;
    if (c == l.close) {
      if (c == '>') sigilo_ungetc(s);  // the dispatcher ends the tag
      return ItemEnd::close;
    }
    if (c == l.separator) return ItemEnd::separator;
    if (!sub && c == l.open) {
      // An item too long is error 40, but the sub-list and its parameter are still read to
      // their ends, as a parameter too long is (error 39): the tag after it is not text.
      Token item(s);
      bool subOver = false;
      for (SInt32 j = 0;; ++j) {
        ItemEnd end = ReadItem(s, l, true, position, item);
        if (end == ItemEnd::fail) return end;
        if (!s->quoted) item.dropTrailingBlank();
        if (item.over) subOver = true;
        if (!subOver && (item.len > 0 || l.close == '>')) l.handler(s, position, j, l.object, l.tagflags);
        if (end == ItemEnd::close) break;
      }
      subOver = subOver || tok.subOver;
      tok.clear();
      tok.subOver = subOver;
      s->quoted = 0;
      afterQuote = false;
      continue;
    }
    if (IsQuote(c) && tok.len == 0 && !afterQuote) {
      s->quoted = 1;
      if (!ReadQuoted(s, tok)) return ItemEnd::fail;
      afterQuote = true;
      continue;
    }
    if (afterQuote) {  // the unit begins the next parameter
      UngetCP(s, c);
      return ItemEnd::separator;
    }
    if (IsBlank(c) && (tok.len == 0 || tok.endsBlank())) continue;
    if (c == '\\') {
      c = sigilo_getescapedchar(s);
      if (!c) continue;
    } else if (c == '\t') {
      c = ' ';
    } else if (c < 32) {
      continue;
    }
    tok.add(c);
  }
}

void PutRaw(sigilo_scanner* s, SInt32 c, bool* over) {
  if (s->hiddenlen >= UInt32(kSigiloHiddenSize)) {
    *over = true;
    return;
  }
  s->hidden[s->hiddenlen++] = sigilo_hiddenbyte(s, c);
}

// One parameter of a raw list into the hidden-text buffer.
ItemEnd ReadRaw(sigilo_scanner* s, const List& l, SInt32 position, bool* over) {
  s->token[0] = 0;
  s->hiddenlen = 0;
  *over = false;
  bool literal = position == l.tagflags, inQuote = false;
  for (;;) {
    SInt32 c = GetCP(s);
    if (Stops(s, c)) return ItemEnd::fail;
    if (!inQuote) {
      if (c == l.close) {
        if (c == '>') sigilo_ungetc(s);
        return ItemEnd::close;
      }
      if (c == l.separator) return ItemEnd::separator;
    }
    if (c == '\\') {
      if (SInt32 e = sigilo_getescapedchar(s)) PutRaw(s, e, over);
    } else if (!literal && IsQuote(c)) {
      inQuote = !inQuote;
    } else {
      PutRaw(s, c, over);
    }
  }
}

}  // namespace

UInt8 sigilo_hiddenbyte(const sigilo_scanner* s, SInt32 c) {
  if (c <= 0x7F) return UInt8(c);
  SInt32 b = s->declaredencoding == 1 ? ozlib_cvtx2win(c) : ozlib_cvtx2mac(c);
  return UInt8(b < 0 ? '?' : b);
}

// ---- Numbers ----

SInt16 sigilo_token2fix(sigilo_scanner* s, Fixed* value, Fixed def, UInt16 flags, Fixed minimum, Fixed maximum) {
  SInt16 format = (flags & kSigiloPercent) ? 101 : (flags & kSigiloPlain) ? 100 : 4;
  const xchar* t = s->token;
  if (t[0] == '$' && t[1] == 0) {
    if (flags & kSigiloDollar) {
      *value = def;
      return 1;
    }
    s->error = 30;
    return 0;
  }
  int64_t v;
  Fixed n;
  if ((flags & kSigiloRelative) && t[0] == '.') {
    if (t[1] == 0) return 1;
    SInt32 op = t[1];
    if (xcslen(t) >= 3 && (op == '+' || op == '-' || op == '*' || op == '/')) {
      if (!Convert(t + 2, op == '*' || op == '/' ? 100 : format, &n)) {
        s->error = 9;
        return 0;
      }
      // Worked out wide: the range rule below decides what an overflow becomes.
      int64_t cur = *value;
      switch (op) {
        case '+': v = cur + n; break;
        case '-': v = cur - n; break;
        case '*': v = cur * n / 65536; break;
        default: v = n == 0 ? int64_t(kDivByZero) : cur * 65536 / n; break;
      }
    } else {
      if (!Convert(t, 100, &n)) {
        s->error = 9;
        return 0;
      }
      v = n;
    }
  } else {
    static const xchar kZero[] = {'0', '.', '0', 0};
    if (!Convert(t[0] ? t : kZero, format, &n)) {
      s->error = 9;
      return 0;
    }
    v = n;
  }
  if (v < minimum || v > maximum) {
    if (flags & kSigiloStrict) {
      s->error = 10;
      return 0;
    }
    v = v < minimum ? minimum : maximum;
  }
  *value = Fixed(v);
  return 1;
}

SInt16 sigilo_token2int(sigilo_scanner* s, SInt16* value, SInt16 def, UInt16 flags, SInt16 minimum, SInt16 maximum) {
  Fixed v = Fixed(*value) * 65536;
  UInt16 f = kSigiloPlain | (flags & (kSigiloRelative | kSigiloStrict | kSigiloDollar));
  if (!sigilo_token2fix(s, &v, Fixed(def) * 65536, f, Fixed(minimum) * 65536, Fixed(maximum) * 65536)) return 0;
  *value = Round(v);
  return 1;
}

SInt16 sigilo_scanfix(sigilo_scanner* s, Fixed* value, Fixed def, UInt16 flags, Fixed minimum, Fixed maximum) {
  Token tok(s);
  SInt32 c = SkipBlanks(s);
  if (Stops(s, c)) return 0;
  if (c == '>') {
    s->lexstate = kSigiloInText;  // the tag is closed: an empty value
  } else if (c == '$') {
    tok.add('$');
  } else if (c == '(') {
    for (bool lastBlank = true;;) {
      c = sigilo_getc(s);
      if (Stops(s, c)) return 0;
      if (c == ')') break;
      bool blank = IsBlank(c);
      if (!(blank && lastBlank)) tok.add(c);
      lastBlank = blank;
    }
    tok.dropTrailingBlank();
  } else {
    while ((c == '-' && tok.len == 0 && !tok.over) || c == '.' || IsDigit(c)) {
      tok.add(c);
      c = sigilo_getc(s);
    }
    if (c >= 0) sigilo_ungetc(s);
  }
  if (tok.over) {
    s->error = 37;
    return 0;
  }
  return sigilo_token2fix(s, value, def, flags, minimum, maximum);
}

SInt16 sigilo_scanint(sigilo_scanner* s, SInt16* value, SInt16 def, UInt16 flags, SInt16 minimum, SInt16 maximum) {
  Fixed v = Fixed(*value) * 65536;
  UInt16 f = kSigiloPlain | (flags & (kSigiloRelative | kSigiloDollar));
  if (!sigilo_scanfix(s, &v, Fixed(def) * 65536, f, Fixed(minimum) * 65536, Fixed(maximum) * 65536)) return 0;
  *value = Round(v);
  return 1;
}

// ---- Strings and names ----

SInt16 sigilo_scanstring(sigilo_scanner* s, ConstStr255Param def) {
  Token tok(s);
  SInt32 c = SkipBlanks(s);
  if (Stops(s, c)) return 0;
  if (IsQuote(c)) {
    if (!ReadQuoted(s, tok)) return 0;
    if (tok.over) {
      s->error = 38;
      return 0;
    }
  } else if (c == '$') {
    if (def) xcscpy_str(s->token, kSigiloTokenSize, def);
  } else if (c == '>') {
    s->lexstate = kSigiloInText;
  } else if (c == '\\') {
    if (SInt32 e = sigilo_getescapedchar(s)) tok.add(e);
  } else {
    sigilo_ungetc(s);
    c = GetCP(s);
    if (c >= 32) tok.add(c);
  }
  return 1;
}

SInt32 sigilo_scanto(sigilo_scanner* s, SInt16* overflow, const char* stops) {
  Token tok(s);
  if (overflow) *overflow = 0;
  for (;;) {
    SInt32 c = GetCP(s);
    if (c < 0) return -1;
    if (c == '\\') {
      if (SInt32 e = sigilo_getescapedchar(s)) tok.add(e);
    } else if (c > 0 && c < 128 && std::strchr(stops, char(c))) {
      return c;
    } else if (c >= 32) {
      tok.add(c);
    }
    if (tok.over && overflow) *overflow = 1;
  }
}

// ---- Parameter lists ----

namespace {
void ReadParameters(sigilo_scanner* s, const List& l, bool raw);
}  // namespace

SInt16 sigilo_scanlist2(sigilo_scanner* s, sigilo_listhandler handler, void* object, SInt32 tagflags, SInt32 open,
                        SInt32 close, SInt32 separator, Boolean raw) {
  const List l{handler, object, tagflags, open, close, separator};
  s->token[0] = 0;
  s->quoted = 0;
  s->parampos = 0;
  handler(s, kSigiloListBegin, -1, object, tagflags);
  SInt32 c = SkipBlanks(s);
  if (Stops(s, c)) {  // the error is set
  } else if (c == '>') {
    sigilo_ungetc(s);
    s->token[0] = 0;
    handler(s, kSigiloListClosed, -1, object, tagflags);
  } else if (c == '-' || c == '.' || IsDigit(c)) {
    Token tok(s);
    while (c == '-' || c == '.' || IsDigit(c)) {
      tok.add(c);
      c = sigilo_getc(s);
    }
    if (c >= 0) sigilo_ungetc(s);
    if (tok.over)
      s->error = 37;
    else
      handler(s, kSigiloListBare, -1, object, tagflags);
  } else if (c != open) {
    Token tok(s);
    sigilo_ungetc(s);
    c = GetCP(s);
    if (c == '\\') c = sigilo_getescapedchar(s);
    if (c > 0) tok.add(c);
    handler(s, kSigiloListBare, -1, object, tagflags);
  } else {
    ReadParameters(s, l, raw);
  }
  handler(s, kSigiloListEnd, -1, object, tagflags);
  return s->error == 0;
}

SInt16 sigilo_scanparams(sigilo_scanner* s, sigilo_listhandler handler, void* object, SInt32 tagflags, SInt32 open,
                         SInt32 close, SInt32 separator) {
  const List l{handler, object, tagflags, open, close, separator};
  s->token[0] = 0;
  s->quoted = 0;
  s->parampos = 0;
  handler(s, kSigiloListBegin, -1, object, tagflags);
  ReadParameters(s, l, false);
  handler(s, kSigiloListEnd, -1, object, tagflags);
  return s->error == 0;
}

namespace {

void ReadParameters(sigilo_scanner* s, const List& l, bool raw) {
  {
    const SInt32 close = l.close;
    sigilo_listhandler handler = l.handler;
    void* object = l.object;
    SInt32 tagflags = l.tagflags;
    Token tok(s);
    for (SInt32 p = 0;; ++p) {
      if (!s->error) s->parampos = SInt16(p < 32766 ? p + 1 : 32767);
      bool over = false;
      ItemEnd end;
      if (raw) {
        end = ReadRaw(s, l, p, &over);
      } else {
        end = ReadItem(s, l, false, p, tok);
        if (end != ItemEnd::fail && !s->quoted) tok.dropTrailingBlank();
        over = tok.over;
      }
      if (end == ItemEnd::fail) break;
      if (!raw && tok.subOver) {
        s->error = 40;
        break;
      }
      if (over) {
        s->error = 39;
        break;
      }
      if (raw || close == '>' || s->token[0]) handler(s, p, -1, object, tagflags);
      if (end == ItemEnd::close) break;
    }
  }
}

}  // namespace

// ---- Token tests ----

SInt16 sigilo_tokenis(sigilo_scanner* s, SInt32 codePoint, Boolean ignoreCase) {
  SInt32 n = xcslen(s->token);
  if (n == 0) return 0;
  SInt32 w;
  SInt32 c = SInt32(OzUniCharAt(s->token, n, &w));
  if (w != n) return 0;
  return ignoreCase ? toxlower(c) == toxlower(codePoint) : c == codePoint;
}

SInt16 sigilo_tokenhasmargin(sigilo_scanner* s, SInt16* mark, Fixed* value, Fixed minimum, Fixed maximum) {
  SInt32 i = 0;
  while (s->token[i] && s->token[i] != '?' && s->token[i] != '!') ++i;
  if (!s->token[i]) return 0;
  if (mark) *mark = SInt16(s->token[i]);
  xchar before[kSigiloTokenSize];
  ucscpyn(before, kSigiloTokenSize, s->token, i);
  std::memmove(s->token, s->token + i + 1, size_t(xcslen(s->token + i + 1) + 1) * 2);
  SInt16 ok = sigilo_token2fix(s, value, 0, 0, minimum, maximum);
  xcscpy(s->token, kSigiloTokenSize, before);
  return ok;
}
