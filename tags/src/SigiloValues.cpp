// Parameter lists and values: the list reader, the single-value readers, the converters of
// the token, and the names of colours, stroke types and languages.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "mac/UnicodeUtilities.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"

namespace {

constexpr int32_t kCR = 13;
// Stands in for an unescaped '|' when a string is read with group set. An escaped bar is decoded
// first and stays a plain bar, so the two remain distinct.
constexpr UniChar kGroupSeparator = 0xE00B;

// Straight and curly quotes are interchangeable: text opened with a curly quote may be closed by a
// straight one.
bool IsQuote(int32_t c) { return c == '"' || c == 0x201C || c == 0x201D; }
bool IsBlank(int32_t c) { return c == ' ' || c == '\t'; }

// The first character that is no blank.
int32_t SkipBlanks(SigiloScanner& s) {
  int32_t c;
  // End of input (-1) is no blank, so the loop ends there and the caller has to test for it.
  do c = s.sigilo_getchar();
  while (IsBlank(c));
  return c;
}

// Success is judged by growth in length, so a character that takes two UTF-16 units counts as one
// success.
bool Append(tstring& s, int32_t c) {
  auto before = s.length();
  s.append(UTF32TextChar(c));
  return s.length() > before;
}

}  // namespace

bool SigiloScanner::TokenAppend(int32_t c) { return Append(mToken, c); }

// Tests whether a character ends the value being read. 0 means go on; 12 is end of input, 1 is '>'
// where tagEnd lets it close the tag, and 13 is a paragraph end. Callers pass tagEnd as false
// where '>' may be text or where they handle it themselves.
int32_t SigiloScanner::ValueStop(int32_t c, bool tagEnd) {
  if (c == -1) return 12;
  if (c == '>' && tagEnd) {
    mScanState = kInText;
    return 1;
  }
  if (c != kCR) return 0;
  // The return goes back to the input so that it is read again as text; a '>' by contrast is
  // consumed as part of the tag.
  sigilo_ungetchar();
  mScanState = kInText;
  return 13;
}

// Reads up to the closing quote, the opening one having been consumed already. A '>' in between is
// text. A failed append clears grown but reading goes on, so the scanner still ends up behind the
// closing quote and the caller reports the failure.
int32_t SigiloScanner::ReadQuoted(tstring& text, bool raw, bool& grown) {
  for (;;) {
    int32_t q = sigilo_getchar();
    if (int32_t e = ValueStop(q, false)) return e;
    if (IsQuote(q)) return 0;
    // Decoded after the quote test, so an escaped quote becomes text instead of ending it.
    if (q == '\\') q = sigilo_getescapedchar();
    // Raw text keeps control characters and drops just 0; other text drops everything below 32.
    if (raw ? q != 0 : q >= 32) grown = Append(text, q) && grown;
  }
}

// ---- Lists

bool SigiloScanner::sigilo_scanlist2(ListHandler handler, OzParagraphAttributeMgr* target,
                                     int32_t argument, uint32_t open, uint32_t close,
                                     uint32_t separator, bool raw) {
  // The handler is told what it gets by its first argument: -4 before the value, -1 for a single
  // value without a list, 0 and up for list elements, -3 at the end. The -3 call is made after an
  // error too, so a handler can rely on it to finish what -4 began.
  mTokenQuoted = false;
  mErrorParam = 0;
  (this->*handler)(-4, -1, target, argument);
  int32_t c = SkipBlanks(*this);
  if (int32_t e = ValueStop(c, true)) {
    SetError(e);
  } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    mToken.clear();
    bool ok = true;
    // Takes the whole run of digits, dots and minus signs, even "1-2", without checking that it
    // forms a number. After a failed append the rest is still consumed.
    for (; c == '-' || c == '.' || (c >= '0' && c <= '9'); c = sigilo_getchar()) ok = ok && TokenAppend(c);
    // The character that ended the number belongs to whatever follows. At end of input there is
    // nothing to put back.
    if (c != -1) sigilo_ungetchar();
    if (!ok) SetError(37);
    else (this->*handler)(-1, -1, target, argument);
  } else if (uint32_t(c) == open) {
    ReadList(handler, target, argument, close, separator, raw);
  } else {
    // Without an open character the value is one character, possibly escaped. A control character
    // leaves the token empty, and the handler is called all the same.
    mToken.clear();
    if (c == '\\') c = sigilo_getescapedchar();
    if (c >= 32) TokenAppend(c);
    (this->*handler)(-1, -1, target, argument);
  }
  (this->*handler)(-3, -1, target, argument);
  // mError is not cleared by this method, so an error set before the call also gives false.
  return mError == 0;
}

// The elements of a list whose open character has been read. 0, or the error that ended it.
int32_t SigiloScanner::ReadList(ListHandler handler, OzParagraphAttributeMgr* target,
                                int32_t argument, uint32_t close, uint32_t separator, bool raw) {
  for (int32_t i = 0;; ++i) {
    // Counts from 1, and stands still once an error is set, so it keeps pointing at the element
    // where the first error occurred.
    if (!mError) mErrorParam = i + 1;
    mToken.clear();
    mRawString.clear();
    tstring& text = raw ? mRawString : mToken;
    bool last = false, grown = true, afterQuote = false, quoteEndsBlank = false;
    for (;;) {
      int32_t c = sigilo_getchar();
      // In a raw list '>' is ordinary text; otherwise it ends the tag in mid-list, which is error
      // 1.
      if (int32_t e = ValueStop(c, !raw)) return SetError(e), e;
      if (uint32_t(c) == close) {
        last = true;
        break;
      }
      if (uint32_t(c) == separator) break;
      if (raw && i == argument) {
        // The literal element: everything up to the separator or the close character.
        if (c == '\\') c = sigilo_getescapedchar();
        // Quotes get no special treatment in this element and are kept. The argument thus serves
        // both as the handler's parameter and as the index of the literal element.
        if (c) grown = Append(mRawString, c) && grown;
        continue;
      }
      if (!raw && afterQuote) {
        if (IsBlank(c) && quoteEndsBlank) continue;
        // Anything after quoted text, a blank included, begins the next element.
        sigilo_ungetchar();
        break;
      }
      if (!raw && uint32_t(c) == '(' && '(' != close) {
        // A sub-list: the characters before it are dropped.
        for (int32_t j = 0;; ++j) {
          // Starts each sub-element afresh and, on the first pass, discards the text in front of
          // the parenthesis.
          mToken.clear();
          bool subLast = false, subGrown = true;
          for (;;) {
            int32_t d = sigilo_getchar();
            if (int32_t e = ValueStop(d, true)) return SetError(e), e;
            if (d == ')') {
              subLast = true;
              break;
            }
            // Sub-elements are split by the same separator as the outer list.
            if (uint32_t(d) == separator) break;
            if (IsQuote(d) && mToken.empty()) {
              if (int32_t e = ReadQuoted(mToken, false, subGrown)) return SetError(e), e;
              mTokenQuoted = true;
              continue;
            }
            // Leading blanks are dropped and a run of blanks shrinks to its first one.
            if (IsBlank(d) && (mToken.empty() || IsBlank(mToken[mToken.length() - 1]))) continue;
            if (d == '\\') d = sigilo_getescapedchar();
            if (d >= 32) subGrown = TokenAppend(d) && subGrown;
          }
          // The blank left by a run is removed at the end, unless quoted text was read, whose
          // blanks are meant.
          if (!mToken.empty() && IsBlank(mToken[mToken.length() - 1]) && !mTokenQuoted) mToken.resize(mToken.length() - 1);
          if (!subGrown) return SetError(40), 40;
          // An empty sub-element is not reported but still counts: "(1,,3)" gives calls with j = 0
          // and j = 2.
          if (!mToken.empty()) (this->*handler)(i, j, target, argument);
          mTokenQuoted = false;
          if (subLast) break;
        }
        mToken.clear();
        // The element is not finished yet: reading goes on to its separator or close character.
        // Since the token is now empty, no call with -1 follows unless more text comes.
        continue;
      }
      // A quote opens quoted text at the start of an element. Later in an element that is not raw,
      // it is an ordinary character.
      if (IsQuote(c) && text.empty()) {
        if (int32_t e = ReadQuoted(text, raw, grown)) return SetError(e), e;
        mTokenQuoted = true;
        if (!raw) {
          afterQuote = true;
          // Remembers whether the quoted text itself ended in a blank; if so, blanks after the
          // closing quote are skipped instead of ending the element.
          quoteEndsBlank = !mToken.empty() && IsBlank(mToken[mToken.length() - 1]);
        }
        continue;
      }
      if (raw && IsQuote(c)) {
        // A further quoted part of a raw element: appended without its quotes.
        if (int32_t e = ReadQuoted(text, true, grown)) return SetError(e), e;
        mTokenQuoted = true;
        continue;
      }
      // "  a   b" is read as "a b": leading blanks go, inner runs keep one.
      if (!raw && IsBlank(c) && (mToken.empty() || IsBlank(mToken[mToken.length() - 1]))) continue;
      if (c == '\\') c = sigilo_getescapedchar();
      if (raw) {
        if (c) grown = Append(text, c) && grown;
      } else if (c >= 32) {
        grown = Append(text, c) && grown;
      }
    }
    // Drops the blank a trailing run left behind. Quoted text is exempt, so "a " in quotes keeps
    // its blank.
    if (!raw && !afterQuote && !mToken.empty() && IsBlank(mToken[mToken.length() - 1]))
      mToken.resize(mToken.length() - 1);
    if (!grown) return SetError(39), 39;
    // Raw elements are reported even when empty. Other empty ones are skipped, yet i still
    // advances, so later elements keep their positions.
    if (raw || !mToken.empty()) (this->*handler)(i, -1, target, argument);
    mTokenQuoted = false;
    if (last) return 0;
  }
}

// ---- Single values

int32_t SigiloScanner::sigilo_scanvalue(double* value, uint16_t flags, double min, double max) {
  mToken.clear();
  int32_t c = SkipBlanks(*this);
  if (int32_t e = ValueStop(c, false)) return e;
  if (c == '>') {
    // A tag closed without a value leaves the token empty, which sigilo_token2value reads as 0 and
    // then fits to the range.
    mScanState = kInText;
  } else if (c == '$') {
    TokenAppend('$');
  } else if (c == '(') {
    // Parentheses admit text the plain form can't hold, such as the relative ".+2". A '>' inside
    // them is text too, while end of input or a return gives an error.
    for (c = SkipBlanks(*this); c != ')'; c = sigilo_getchar()) {
      if (int32_t e = ValueStop(c, false)) return e;
      if (!TokenAppend(c)) return 37;
    }
    if (!mToken.empty() && IsBlank(mToken[mToken.length() - 1])) mToken.resize(mToken.length() - 1);
  } else {
    // A minus sign counts just in first place, so "1-2" yields 1 and leaves "-2" unread.
    for (bool first = true; (c >= '0' && c <= '9') || c == '.' || (c == '-' && first); first = false) {
      if (!TokenAppend(c)) return 37;
      c = sigilo_getchar();
    }
    // If nothing numeric was found, the character is put back and the empty token gives 0.
    if (c != -1) sigilo_ungetchar();
  }
  return sigilo_token2value(value, flags, min, max);
}

// Starts from the present value so that relative input has a base. kValRangeError is not passed
// on, so a number out of range is clamped.
int32_t SigiloScanner::sigilo_scanint(int32_t* value, uint16_t flags, int32_t min, int32_t max) {
  double v = value ? *value : 0;
  uint16_t f = uint16_t((flags & (kValRelative | kValDollar)) | kValPlain);
  int32_t r = sigilo_scanvalue(&v, f, min, max);
  // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. With '$' (-1) or an error the old value
  // stays.
  if (r == 0 && value) *value = int32_t(std::trunc(v));
  return r;
}

// Converts mToken without reading input. Returns 0 on success, -1 for an accepted '$', 30 for a
// '$' not allowed here, 9 for no usable number and 10 for one out of range under kValRangeError.
// *value changes only on 0.
int32_t SigiloScanner::sigilo_token2value(double* value, uint16_t flags, double min, double max) {
  OzUnits kind = (flags & kValPercent) ? kOzUnitsPercent : kOzUnitsPoints;
  double current = value ? *value : 0;
  double v = 0;
  const UniChar* t = mToken.data();
  int32_t n = int32_t(mToken.length());
  if (n == 1 && t[0] == '$') {
    if (!(flags & kValDollar)) return 30;
    return -1;
  }
  if (n == 0) {
    v = 0;
  } else if ((flags & kValRelative) && t[0] == '.' &&
             (n == 1 || (n > 2 && (t[1] == '+' || t[1] == '-' || t[1] == '*' || t[1] == '/')))) {
    // Leaves before the range test, so a present value outside min and max is kept as well.
    if (n == 1) return 0;  // "." keeps the value as it is
    double operand;
    // With a present value of 10, ".+2" gives 12 and ".*1.5" gives 15. ".5" has no operator after
    // the dot and is converted as a plain number below.
    bool factor = t[1] == '*' || t[1] == '/';
    if (!OzStringUtils::UniCharsToValue(&operand, t + 2, n - 2, factor ? kOzUnitsPoints : kind)) return 9;
    if (factor && (flags & kValPercent)) {
      // A factor is a plain number even in a percent value.
    }
    switch (t[1]) {
      case '+': v = current + operand; break;
      case '-': v = current - operand; break;
      case '*': v = current * operand; break;
      default:
        // A division by zero is no number: no infinity or NaN ever reaches an attribute.
        if (operand == 0) return 9;
        v = current / operand;
        break;
    }
  } else if (!OzStringUtils::UniCharsToValue(&v, t, n, kind)) {
    return 9;
  }
  // Has to precede the range test: NaN compares false with both limits and would pass it.
  if (!std::isfinite(v)) return 9;
  if (v < min || v > max) {
    if (flags & kValRangeError) return 10;
    v = v < min ? min : max;
  }
  if (value) *value = v;
  return 0;
}

// Works on a token already read. Unlike sigilo_scanint it passes kValRangeError on, so the caller
// can have 10 returned instead of a clamped value.
int32_t SigiloScanner::sigilo_token2int(int32_t* value, uint16_t flags, int32_t min, int32_t max) {
  double v = value ? *value : 0;
  uint16_t f = uint16_t((flags & (kValRelative | kValRangeError | kValDollar)) | kValPlain);
  int32_t r = sigilo_token2value(&v, f, min, max);
  if (r == 0 && value) *value = int32_t(std::trunc(v));
  return r;
}

// ---- Strings

int32_t SigiloScanner::sigilo_scanstring(bool group) {
  int32_t c = SkipBlanks(*this);
  if (int32_t e = ValueStop(c, false)) return e;
  if (c == '>') {
    mScanState = kInText;
    mToken.clear();
    return 0;
  }
  // Returns before the token is cleared, so mToken still holds the previous text when the result
  // is -1.
  if (c == '$') return -1;
  mToken.clear();
  if (IsQuote(c)) {
    for (;;) {
      c = sigilo_getchar();
      if (int32_t e = ValueStop(c, false)) return e;
      if (IsQuote(c)) return 0;
      if (c == '\\') c = sigilo_getescapedchar();
      else if (group && c == '|') c = kGroupSeparator;
      // Control characters are skipped without an error; 38 means the token could not grow.
      if (c >= 32 && !TokenAppend(c)) return 38;
    }
  }
  if (c == '\\') c = sigilo_getescapedchar();
  // Without quotes the string is a single character, and what follows stays in the input.
  if (c >= 32) TokenAppend(c);
  return 0;
}

// Returns the stop character, which is consumed, or -1 at end of input. A return is no stop of its
// own: unless listed in stops it is dropped like other control characters.
int32_t SigiloScanner::sigilo_scanto(const char* stops, bool group) {
  mToken.clear();
  for (;;) {
    int32_t c = sigilo_getchar();
    if (c == -1) return -1;
    // The test for 0 is needed because strchr would find the terminator of stops. Escapes are
    // decoded further down, so an escaped stop character is text.
    if (c > 0 && c < 256 && std::strchr(stops, c)) return c;
    if (c == '\\') {
      c = sigilo_getescapedchar();
      if (c) TokenAppend(c);
      continue;
    }
    if (group && c == '|') c = kGroupSeparator;
    if (c >= 32) TokenAppend(c);
  }
}

// size counts UTF-16 units including the closing zero. A token that is too long gives 38, but the
// buffer then still holds the shortened, terminated text.
int32_t SigiloScanner::sigilo_token2string(unsigned short* buffer, uint32_t size) {
  if (!buffer || size == 0) return 38;
  // A pair is never cut in half.
  uint32_t n = mToken.length() < size ? mToken.length()
                                      : uint32_t(OzUniCutLength(mToken.data(), int32_t(size), int32_t(size - 1)));
  mToken.copy(buffer, n);
  buffer[n] = 0;
  return mToken.length() >= size ? 38 : 0;
}

int32_t SigiloScanner::sigilo_token2string(unsigned char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 38;
  // Byte 0 holds the length, so the text can have 255 bytes at most, and one less than the
  // buffer's size.
  uint32_t cap = size - 1 < 255 ? size - 1 : 255;
  uint32_t n = uint32_t(OzUnicodeUtils::UniCharToSysChar(mToken.data(), int32_t(mToken.length()), buffer + 1, int32_t(cap)));
  buffer[0] = UInt8(n);
  return mToken.length() > cap ? 38 : 0;
}

bool SigiloScanner::sigilo_tokenis(uint32_t c, bool ignoreCase) const {
  // Counts code points, so a character stored as a surrogate pair also qualifies as one.
  if (mToken.NumUTF32Chars() != 1) return false;
  uint32_t t = mToken.GetUTF32Char(0);
  if (ignoreCase) return OzUnicodeUtils::ToUpper(t) == OzUnicodeUtils::ToUpper(c);
  return t == c;
}

bool SigiloScanner::sigilo_tokenis(const unsigned char* name, bool ignoreCase) const {
  if (!name) return false;
  return (ignoreCase ? mToken.icompare(name) : mToken.compare(name)) == 0;
}

// Splits the token at its first '?' or '!'. "12!3" sets fit, gives margin 3 and leaves "12" in the
// token; with "12?" the margin text is empty and counts as 0 before clamping. If the margin is no
// number the result is false, though fit is set and the token already cut.
bool SigiloScanner::sigilo_tokenhasmargin(bool* fit, double* margin, double min, double max) {
  tstring::size_type at = tstring::npos;
  for (tstring::size_type k = 0; k < mToken.length(); ++k)
    if (mToken[k] == '?' || mToken[k] == '!') {
      at = k;
      break;
    }
  if (at == tstring::npos) return false;
  if (fit) *fit = mToken[at] == '!';
  tstring before(mToken, 0, at);
  // sigilo_token2value reads nothing but mToken, so the margin text takes its place for the call.
  // The part in front must be copied beforehand, and the swap puts it back.
  mToken.assign(tstring(mToken, at + 1));
  int32_t r = sigilo_token2value(margin, 0, min, max);
  mToken.swap(before);
  return r == 0;
}

// Looks for a suffix of T or B, L or R, and a digit, in either case. "4tr2" gives corner 2, digit
// 2 and the token "4". Without such a suffix the token and both members stay as they were.
bool SigiloScanner::sigilo_tokenhasrelplacement() {
  tstring::size_type n = mToken.length();
  if (n < 3) return false;
  UniChar v = mToken[n - 3], h = mToken[n - 2], d = mToken[n - 1];
  v = UniChar(OzUnicodeUtils::ToUpper(v));
  h = UniChar(OzUnicodeUtils::ToUpper(h));
  if ((v != 'T' && v != 'B') || (h != 'L' && h != 'R') || d < '0' || d > '9') return false;
  // TL is 0, BL 1, TR 2 and BR 3.
  mRelCorner = (h == 'R' ? 2 : 0) + (v == 'B' ? 1 : 0);
  mRelDigit = d - '0';
  mToken.resize(n - 3);
  return true;
}

// ---- Names

namespace {

struct NamedStd {
  const char16_t* name;
  int32_t value;
};

bool EqualsIgnoringCase(const tstring& a, const char16_t* b) {
  return a.icompare(reinterpret_cast<const UniChar*>(b)) == 0;
}

// Searches from the end, so the English rows are compared first and a later row would win over an
// earlier one of the same name. Returns null if no row matches.
template <size_t N>
const NamedStd* FindLastToFirst(const NamedStd (&table)[N], const tstring& name) {
  for (size_t i = N; i-- > 0;)
    if (EqualsIgnoringCase(name, table[i].name)) return &table[i];
  return nullptr;
}

// The numbers are cast to OzStdColorType and must agree with that enum. Translations share a
// number: Bleu, Blau and Blue are all 9.
const NamedStd kColors[] = {
    {u"Bleu", 9}, {u"Jaune", 6}, {u"Repérage", 3}, {u"Rouge", 7}, {u"Vert", 8}, {u"Blau", 9},
    {u"Gelb", 6}, {u"Passkreuze", 3}, {u"Rot", 7}, {u"Grün", 8}, {u"Registration", 3},
    {u"Cyan", 4}, {u"Magenta", 5}, {u"Yellow", 6}, {u"Red", 7}, {u"Green", 8}, {u"Blue", 9},
};

// The numbers are cast to OzStdStrokeType, so they have to follow that enum.
const NamedStd kStrokeTypes[] = {
    {u"continu", 0}, {u"en tirets", 1}, {u"en tirets 2", 2}, {u"tiret-point", 3},
    {u"tout pointillé", 4}, {u"fin-epais", 6}, {u"epais-fin", 7}, {u"fin-epais-fin", 8},
    {u"epais-fin-epais", 9},
    {u"normal", 0}, {u"gepunktet", 1}, {u"gepunktet 2", 2}, {u"strich-punkt", 3},
    {u"alle punkte", 4}, {u"doppel", 5}, {u"dünn-dick", 6}, {u"dick-dünn", 7},
    {u"dünn-dick-dünn", 8}, {u"dick-dünn-dick", 9}, {u"dreifach", 10},
    {u"solid", 0}, {u"dotted", 1}, {u"dotted 2", 2}, {u"dash dot", 3}, {u"all dots", 4},
    {u"double", 5}, {u"thin-thick", 6}, {u"thick-thin", 7}, {u"thin-thick-thin", 8},
    {u"thick-thin-thick", 9}, {u"triple", 10},
};

// Host language names, then the French, German and English names that stand for them.
const char16_t* const kLanguageNames[][4] = {
    {u"Danish", u"Danois", u"Dänisch", u"Danish"},
    {u"Dutch", u"Néerlandais", u"Holländisch", u"Dutch"},
    {u"French", u"Français", u"Französisch", u"French"},
    {u"German: Traditional", u"Allemand", u"Deutsch", u"German"},
    {u"German: Reformed", u"Allemand (nouvelle orthographe)", u"Deutsch (neue Rechtschreibung)", u"German (Reformed)"},
    {u"English: UK", u"Anglais international", u"Internationales Englisch", u"International English"},
    {u"Italian", u"Italien", u"Italienisch", u"Italian"},
    {u"Norwegian: Bokmal", u"Norvégien", u"Norwegisch", u"Norwegian"},
    {u"Spanish: Castilian", u"Espagnol", u"Spanisch", u"Spanish"},
    {u"Swedish", u"Suédois", u"Schwedisch", u"Swedish"},
    {u"German: Swiss", u"Suisse allemand", u"Schweizerdeutsch", u"Swiss German"},
    {u"English: USA", u"Anglais U.S.", u"US-Englisch", u"U.S. English"},
};

tstring FromU16(const char16_t* s) { return tstring(reinterpret_cast<const UniChar*>(s)); }

}  // namespace

bool SigiloScanner::sigilo_getcolorbyname(const tstring& name, OzColorInfo* info) {
  if (!info) return false;
  // The one-letter names are settled before the document is asked, so a swatch called "C" is not
  // reached. Another single letter goes on as an ordinary name.
  if (name.length() == 1) {
    switch (OzUnicodeUtils::ToUpper(name[0])) {
      case 'C': return info->Set(kOzStdColorCyan);
      case 'K': return info->Set(kOzStdColorBlack);
      case 'M': return info->Set(kOzStdColorMagenta);
      case 'W': return info->Set(kOzStdColorPaper);
      case 'Y': return info->Set(kOzStdColorYellow);
      default: break;
    }
  }
  // A swatch of the document comes before the table, so a document's own "Rot" is that swatch.
  info->Set(name);
  if (mDocument && mDocument->FindColorID(name).IsValid()) return true;
  // Replaces the name stored in info. If no row matches, info keeps the name although the result
  // is false.
  if (const NamedStd* row = FindLastToFirst(kColors, name)) return info->Set(OzStdColorType(row->value));
  return false;
}

bool SigiloScanner::sigilo_getstroketypebyname(const tstring& name, OzStrokeTypeInfo* info) {
  if (!info) return false;
  // The order is the reverse of that for colours: a built-in name such as "solid" wins over a
  // stroke type of the document.
  if (const NamedStd* row = FindLastToFirst(kStrokeTypes, name)) return info->Set(OzStdStrokeType(row->value));
  info->Set(name);
  return mDocument && mDocument->FindStrokeTypeID(name).IsSet();
}

// Translates a known French, German or English name to the host's, then asks the document for its
// ID. "Deutsch" becomes "German: Traditional". A name not found in those columns is looked up
// unchanged, which lets host names through.
bool SigiloScanner::sigilo_getlanguagebyname(const tstring& name, UID* id) {
  tstring host = name;
  bool mapped = false;
  for (int32_t col = 3; col >= 1 && !mapped; --col)
    for (size_t row = sizeof kLanguageNames / sizeof kLanguageNames[0]; row-- > 0;)
      if (EqualsIgnoringCase(name, kLanguageNames[row][col])) {
        host = FromU16(kLanguageNames[row][0]);
        // The break leaves just the row loop; this flag ends the column loop.
        mapped = true;
        break;
      }
  UID found = mDocument ? mDocument->FindLanguageID(host) : kInvalidUID;
  // Written on failure too, so the caller's ID becomes kInvalidUID, as it does without a document.
  if (id) *id = found;
  return found != kInvalidUID;
}
