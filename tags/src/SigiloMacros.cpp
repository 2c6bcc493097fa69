// Macros (definitions, calls and their argument references), the attribute stack, hidden
// text, catalog links, embedded host tagged text and the markup switch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "mac/UnicodeUtilities.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"

namespace {

constexpr int32_t kCR = 13;

bool IsQuote(int32_t c) { return c == '"' || c == 0x201C || c == 0x201D; }

// The characters of a token (pairs joined).
std::vector<uint32_t> Chars(const tstring& t) {
  // Each entry is one whole character, since the index moves on by the width OzUniCharAt reports.
  // Macro argument ranges such as "characters 3 to 5" therefore count characters, not UTF-16
  // units, and cannot split a pair.
  std::vector<uint32_t> out;
  for (tstring::size_type k = 0; k < t.length();) {
    int32_t width = 1;
    out.push_back(OzUniCharAt(t.data() + k, int64_t(t.length() - k), &width));
    k += tstring::size_type(width);
  }
  return out;
}

// Where a one-letter token stands in `letters` (upper case; either case matches); -1 for
// any other token. Only ASCII letters are looked up, so no other character stands for one.
int32_t LetterIndex(const tstring& token, const char* letters) {
  // The zero test matters because strchr also finds the terminating zero and would return the
  // length of `letters` as a valid index. Callers store the result as an enum value or a placement
  // number, so the order of the letters is part of the format: "G" in "LGBFC" gives 1.
  if (token.length() != 1) return -1;
  UTF32Char c = OzUnicodeUtils::ToUpper(token[0]);
  if (c == 0 || c > 0x7F) return -1;
  const char* at = std::strchr(letters, int(c));
  return at ? int32_t(at - letters) : -1;
}

}  // namespace

// ---- Macros

bool SigiloScanner::sigilo_macrodefine(const UniChar* name, int32_t nameLength, const UniChar* body,
                                       int32_t bodyLength, uint32_t separator) {
  MacroRecord r;
  r.name.assign(reinterpret_cast<const char16_t*>(name), size_t(nameLength));
  tstring b(body, tstring::size_type(bodyLength));
  r.body = Chars(b);
  r.separator = separator;
  mMacros.insert(mMacros.begin(), std::move(r));  // a newer definition hides the older one
  return true;
}

// Loads the body of the newest macro with this name into mStage and returns 0; 32 means no such
// name, 33 a body larger than the expansion buffer. The search stops at the first match, so an
// older definition is not tried when the newest is too large. `separator` is written only on
// success.
int32_t SigiloScanner::sigilo_macrolookup(const tstring& name, uint32_t* separator) {
  std::u16string n(reinterpret_cast<const char16_t*>(name.data()), name.length());
  for (const MacroRecord& r : mMacros) {
    if (r.name != n) continue;
    if (r.body.size() > size_t(kMacroBufferChars)) return 33;
    mStage = r.body;
    // mStageFlags runs parallel to mStage, one flag per character. 1 marks the macro's own text,
    // where "!" starts a reference; 0 marks inserted text, where it is plain. Any edit must change
    // both vectors alike.
    mStageFlags.assign(mStage.size(), 1);
    if (separator) *separator = r.separator;
    return 0;
  }
  return 32;
}

// List callback: -4 resets the definition, -1 reports a bad list, -3 stores the result, and 0
// upwards are the elements. Element 0 is the name; with `second` set, element 1 gives the argument
// separator; the remaining elements are joined in order into the body.
void SigiloScanner::sigilo_macrodefinition(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t second) {
  switch (i) {
    case -4:
      mDefName.clear();
      mDefBody.clear();
      mDefSeparator = ',';
      return;
    case -1:
      SetError(1);
      return;
    case -3:
      // An earlier error keeps its own code; an empty name without one becomes error 1. Either way
      // nothing is stored, so an existing macro of that name stays in force.
      if (mError || mDefName.empty()) {
        if (!mError) SetError(1);
        return;
      }
      if (!sigilo_macrodefine(reinterpret_cast<const UniChar*>(mDefName.data()), int32_t(mDefName.size()),
                              reinterpret_cast<const UniChar*>(mDefBody.data()), int32_t(mDefBody.size()), mDefSeparator))
        SetError(34);
      return;
    default:
      if (i == 0) {
        if (mToken.length() > 255) return (void)SetError(38);
        mDefName.assign(reinterpret_cast<const char16_t*>(mToken.data()), mToken.length());
        return;
      }
      if (i == 1 && second) {
        // An empty element leaves the comma that -4 set.
        if (!mToken.empty()) mDefSeparator = mToken.GetUTF32Char(0);
        return;
      }
      // The size is tested before appending, so mDefBody does not grow past kMaxMacroBody. Lengths
      // here are UTF-16 units, while the check in sigilo_macrolookup counts joined characters.
      if (mDefBody.size() + mToken.length() > size_t(kMaxMacroBody)) return (void)SetError(33);
      mDefBody.append(reinterpret_cast<const char16_t*>(mToken.data()), mToken.length());
      return;
  }
}

void SigiloScanner::ScanMacroDefinition() {
  SetErrorToken("&!");
  int32_t c = sigilo_getchar();
  bool second = c == '2';
  // Anything but "2" belongs to the list, normally its "(", and must go back before
  // sigilo_scanlist2 looks for it.
  if (!second && c != -1) sigilo_ungetchar();
  sigilo_scanlist2(&SigiloScanner::sigilo_macrodefinition, nullptr, second ? 1 : 0, '(', ')', ',', false);
}

namespace {

// An argument reference found in the staging expansion at [at, end).
struct ArgRef {
  // Half-open range in mStage covering the whole reference, from its "!" to just past its last
  // character.
  int32_t at = -1, end = -1;
  int32_t arg = 0;       // 0: an escape "!c"
  uint32_t escaped = 0;  // the character of an escape
  // True when the full argument is wanted; start, last and open then play no part.
  bool whole = true;
  // One-based and inclusive. Values of 0 or less count back from the argument's end: 0 is the last
  // character, -1 the one before it.
  int32_t start = 1, last = 0;
  bool open = false;     // "s:" without an end
};

// Reads a decimal number at *k, skipping blanks on both sides, and leaves *k on the next other
// character. Returns false when there is no digit; *k may have moved by then and *v is untouched.
// A minus is accepted only when `sign` is set.
bool ReadNumber(const std::vector<uint32_t>& b, size_t* k, size_t end, int32_t* v, bool sign) {
  while (*k < end && (b[*k] == ' ' || b[*k] == '\t')) ++*k;
  bool negative = false;
  if (sign && *k < end && b[*k] == '-') {
    negative = true;
    ++*k;
  }
  size_t from = *k;
  int64_t n = 0;
  while (*k < end && b[*k] >= '0' && b[*k] <= '9') {
    n = n * 10 + (b[*k] - '0');
    // Clamping at every digit keeps a long run of digits from overflowing; the result stays within
    // -100000 to 100000.
    if (n > 100000) n = 100000;
    ++*k;
  }
  if (*k == from) return false;
  while (*k < end && (b[*k] == ' ' || b[*k] == '\t')) ++*k;
  *v = int32_t(negative ? -n : n);
  return true;
}

// The next reference at or after `from`: false when there is none; *bad for a malformed one.
bool FindArgRef(const std::vector<uint32_t>& b, const std::vector<uint8_t>& flags, size_t from, ArgRef* r, bool* bad) {
  *bad = false;
  for (size_t k = from; k < b.size(); ++k) {
    // A "!" that came in with an argument has flag 0 and is passed over as ordinary text.
    if (b[k] != '!' || !flags[k]) continue;
    r->at = int32_t(k);
    if (k + 1 >= b.size()) {
      *bad = true;
      return true;
    }
    uint32_t c = b[k + 1];
    // The short form takes exactly one digit: "!12" is argument 1 followed by the text "2".
    // Argument 12 needs "!(12)".
    if (c >= '0' && c <= '9') {
      *r = ArgRef{int32_t(k), int32_t(k + 2), int32_t(c - '0')};
      return true;
    }
    // Any other character after "!" is an escape, so "!!" stands for a single "!".
    if (c != '(') {
      *r = ArgRef{int32_t(k), int32_t(k + 2), 0, c};
      return true;
    }
    size_t close = k + 2;
    while (close < b.size() && b[close] != ')') ++close;
    if (close >= b.size()) {
      *bad = true;
      return true;
    }
    // Long form: "!(2)" is all of argument 2, "!(2 3)" its character 3, "!(2 3:5)" characters 3 to
    // 5, and "!(2 3:)" character 3 to the end.
    size_t p = k + 2;
    ArgRef ref{int32_t(k), int32_t(close + 1)};
    if (!ReadNumber(b, &p, close, &ref.arg, false) || ref.arg <= 0) {
      *bad = true;
      return true;
    }
    if (p < close) {
      ref.whole = false;
      if (!ReadNumber(b, &p, close, &ref.start, true)) {
        *bad = true;
        return true;
      }
      // Without a ":" the range is the single character at start.
      ref.last = ref.start;
      if (p < close && b[p] == ':') {
        ++p;
        if (p < close && !(b[p] == ' ' || b[p] == '\t') && (b[p] == '-' || (b[p] >= '0' && b[p] <= '9'))) {
          if (!ReadNumber(b, &p, close, &ref.last, true)) {
            *bad = true;
            return true;
          }
        } else {
          while (p < close && (b[p] == ' ' || b[p] == '\t')) ++p;
          if (p < close && (b[p] == '-' || (b[p] >= '0' && b[p] <= '9'))) {
            if (!ReadNumber(b, &p, close, &ref.last, true)) {
              *bad = true;
              return true;
            }
          } else {
            ref.open = true;
          }
        }
      }
      // Anything left before the ")" makes the whole reference malformed.
      if (p != close) {
        *bad = true;
        return true;
      }
    }
    *r = ref;
    return true;
  }
  return false;
}

}  // namespace

// Runs one pass over mStage. With n of 1 or more it replaces the references to argument n and
// leaves the others. With n of -1, the closing pass, it turns escapes into their characters and
// removes references that are still there. Returns 0, 35 for a malformed reference or 36 when the
// result would not fit; edits made before an error remain in mStage.
int32_t SigiloScanner::sigilo_macroexpand1arg(int32_t n, const tstring& text) {
  std::vector<uint32_t> arg = Chars(text);
  const int32_t length = int32_t(arg.size());
  size_t from = 0;
  for (;;) {
    ArgRef r;
    bool bad = false;
    if (!FindArgRef(mStage, mStageFlags, from, &r, &bad)) return 0;
    if (bad) return 35;
    std::vector<uint32_t> with;
    if (r.arg == 0) {
      if (n != -1) {
        // The escape is stepped over whole, so in "!!1" the second "!" is not mistaken for the
        // start of "!1".
        from = size_t(r.end);
        continue;
      }
      with.push_back(r.escaped);
    } else if (r.arg == n || n == -1) {
      if (n != -1 && r.arg == n) {
        int32_t s = 1, e = length;
        if (!r.whole) {
          // For the argument "abcde", "!(1 -1:0)" gives s = -1 + 5 = 4 and e = 0 + 5 = 5, which
          // inserts "de".
          s = r.start <= 0 ? r.start + length : r.start;
          e = r.open ? length : (r.last <= 0 ? r.last + length : r.last);
          // A start still at or below 0 (counted back past the argument's start) is its start.
          if (s < 1) s = 1;
          if (e > length) e = length;
        }
        // A range that is reversed or starts past the end inserts nothing, as does an empty
        // argument, where e is 0. The test also keeps the iterators inside `arg`.
        if (s <= e && s <= length) with.assign(arg.begin() + (s - 1), arg.begin() + e);
      }
    } else {
      from = size_t(r.end);
      continue;
    }
    // Tests the size the stage would have after the swap, before either vector is touched.
    if (mStage.size() - size_t(r.end - r.at) + with.size() > size_t(kMacroBufferChars)) return 36;
    mStage.erase(mStage.begin() + r.at, mStage.begin() + r.end);
    mStageFlags.erase(mStageFlags.begin() + r.at, mStageFlags.begin() + r.end);
    mStage.insert(mStage.begin() + r.at, with.begin(), with.end());
    // Text from an argument is never read as a reference.
    mStageFlags.insert(mStageFlags.begin() + r.at, with.size(), 0);
    // Resumes behind the inserted text.
    from = size_t(r.at) + with.size();
  }
}

// Makes the finished expansion the current input. mMacroSavedRemain holds a single value, so a
// push during another expansion would lose the main text's count; sigilo_macroinvocation tests
// mMacroOn first for that reason.
void SigiloScanner::sigilo_pushmacroasinput() {
  mMacroBuf = mStage;
  mMacroFlags = mStageFlags;
  mMacroPos = 0;
  mMacroOn = true;
  mMacroSavedRemain = mMainRemain;
  mMainRemain = 0;
}

void SigiloScanner::sigilo_macroinvocation(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  if (!mCallFound) return;  // an unknown macro or a call inside an expansion: its list is only read
  if (i == -4) {
    mStageFlags.assign(mStage.size(), 1);
    return;
  }
  if (mError) return;
  if (i == -1) return (void)SetError(1);
  if (i == -3) {
    // With the body "a!1!2!!" and the one argument "x", the first element leaves "ax!2!!". This
    // closing pass drops the unfilled "!2" and resolves the escape, giving "ax!".
    if (int32_t r = sigilo_macroexpand1arg(-1, tstring())) return (void)SetError(r);
    if (mMacroOn) return (void)SetError(31);
    sigilo_pushmacroasinput();
    return;
  }
  // Elements count from 0, argument references from 1. Each argument is put in as soon as it is
  // read, so no list of arguments is kept.
  if (int32_t r = sigilo_macroexpand1arg(i + 1, mToken)) SetError(r);
}

void SigiloScanner::ScanMacroCall() {
  SetErrorToken("!");
  int32_t stop = sigilo_scanto("(\r", false);
  if (TagCutShort(stop)) return;
  tstring name = mToken;
  uint32_t separator = ',';
  mCallFound = false;
  // A call while an expansion is read would overwrite the expansion being read: its list
  // is read and dropped, and what is left of the outer expansion is read on.
  if (mMacroOn) {
    SetError(31);
  } else if (int32_t r = sigilo_macrolookup(name, &separator)) {
    SetError(r);
  } else {
    // Set only once sigilo_macrolookup has loaded mStage; without it the callback ignores the
    // list.
    mCallFound = true;
  }
  sigilo_ungetchar();  // the "(" opens the argument list
  // The list is split at the separator chosen in the macro's definition, or at a comma when the
  // lookup failed.
  sigilo_scanlist2(&SigiloScanner::sigilo_macroinvocation, nullptr, 0, '(', ')', separator, false);
  mCallFound = false;
}

// ---- The attribute stack

void SigiloScanner::sigilo_pushattribstate() {
  mAttrStack.push_back(sigilo_attrelement{OzTextAttributeMgr::OzTextAttributeSet(mAttributes), mTagState});
}

// Goes back to the last pushed attributes; an empty stack gives error 25 and changes nothing else.
// With restoreTagState false the saved tag state is thrown away and the current one stays.
bool SigiloScanner::sigilo_popattribstate(bool restoreTagState) {
  if (mAttrStack.empty()) {
    SetError(25);
    return false;
  }
  mAttributes.SetAttributes(mAttrStack.back().attributes);
  if (restoreTagState) mTagState = mAttrStack.back().tagState;
  SetCurrentStyleAttributes(mAttributes);
  // The entry is removed last, because the lines above still read from it.
  mAttrStack.pop_back();
  return true;
}

// ---- Hidden text

void SigiloScanner::sigilo_hidden(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  switch (i) {
    case -4:
      mHiddenKind = 0;
      mHiddenText.clear();
      return;
    case -1:
      SetError(1);
      return;
    case -3:
      if (mScanState != kInTag) return;  // the list ended with the tag
      // Zero, set at -4, means that no kind was given.
      if (!mError && mHiddenKind == 0) SetError(1);
      // The bracket follows whether the list was good or not.
      if (int32_t b = sigilo_getchar(); b != '[') {
        if (b != -1) sigilo_ungetchar();
        return (void)SetErrorWeak(1);
      }
      {
        // The text from the list is kept aside and put back after the scan; what stands between
        // the brackets is only read past.
        tstring text = mHiddenText;
        int32_t stop = sigilo_scanto("]\r", false);
        mHiddenText = text;
        if (stop != ']') {
          // The line end is not part of the tag and goes back to be read again.
          if (stop == kCR) sigilo_ungetchar();
          SetErrorWeak(stop == -1 ? 12 : 1);
        }
      }
      return;
    case 0:
      return;
    case 1: {
      const tstring& k = mRawString;
      if (k.length() != 4) return (void)SetError(1);
      // Packs the four characters with the first in the highest byte: "ABCD" becomes 0x41424344.
      // Only the low byte of each character counts.
      mHiddenKind = (uint32_t(k[0] & 0xFF) << 24) | (uint32_t(k[1] & 0xFF) << 16) | (uint32_t(k[2] & 0xFF) << 8) |
                    uint32_t(k[3] & 0xFF);
      return;
    }
    default:
      // Each further element overwrites the text, so the last one is kept.
      mHiddenText = mRawString;
      return;
  }
}

void SigiloScanner::ScanHiddenTag() {
  SetErrorToken("A");
  if (sigilo_scanlist2(&SigiloScanner::sigilo_hidden, nullptr, 2, '(', ')', ',', true) && !mError)
    mEvent = kEventHiddenText;
}

void SigiloScanner::ScanHashTag() {
  SetErrorToken("#");
  mHiddenText.clear();
  for (;;) {
    int32_t c = sigilo_getchar();
    // Input that ends before the ">" still produces the event, with the text read so far.
    if (c == -1) break;
    if (c == '>') {
      sigilo_ungetchar();
      break;
    }
    // Control characters, line ends among them, are dropped, so the text may run over several
    // lines without containing the breaks.
    if (c >= 32) mHiddenText.append(UTF32TextChar(c));
  }
  mHiddenKind = kHashHiddenKind;
  mEvent = kEventHiddenText;
}

// ---- Catalog links

void SigiloScanner::sigilo_tbxlink(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t closing) {
  if (i == -4) {
    // Zeroing gives elements that are left out a defined value: empty strings, no flags, and the
    // first key type and placement.
    std::memset(static_cast<void*>(&mLink), 0, sizeof mLink);
    mLinkIndex = 1;
    return;
  }
  if (i == -3 || mError) return;
  if (i == -1) return (void)SetError(1);
  // The closing list has no index in front. Adding 1 sends its element 0 to the set name, and
  // mLinkIndex keeps the 1 set at -4.
  switch (closing ? i + 1 : i) {
    case 0: {
      int32_t n = 1;
      if (int32_t r = sigilo_token2int(&n, kValRangeError, 0, 100)) return (void)SetError(r == -1 ? 30 : r);
      mLinkIndex = n;
      return;
    }
    case 1:
      // At most 255 characters, so the terminating zero lands at index 255 at the latest.
      if (mToken.length() > 255) return (void)SetError(38);
      mToken.copy(mLink.setname, mToken.length());
      mLink.setname[mToken.length()] = 0;
      return;
    case 2:
      // Letters combine in either case: "PT" sets the price and tagged flags. "U" implies tagged,
      // so it needs no "T".
      for (tstring::size_type k = 0; k < mToken.length(); ++k) {
        switch (OzUnicodeUtils::ToUpper(mToken[k])) {
          case 'P': mLink.flags |= kTbxLinkPrice; break;
          case 'T': mLink.flags |= kTbxLinkTagged; break;
          case 'U': mLink.flags |= kTbxLinkTagged | kTbxLinkUnicodeScan; break;
          default: return (void)SetError(1);
        }
      }
      return;
    case 3:
      if (int32_t r = sigilo_token2string(mLink.key, sizeof mLink.key)) SetError(r);
      return;
    case 4: {
      int32_t type = LetterIndex(mToken, "LGBFC");
      if (type < 0) return (void)SetError(1);
      // The position in the letter list is the enum value, so the two orders must agree.
      mLink.keytype = tbx_keytype(type);
      return;
    }
    case 5:
      if (int32_t r = sigilo_token2string(mLink.field, sizeof mLink.field)) SetError(r);
      return;
    case 6: {
      int32_t n = 1;
      if (int32_t r = sigilo_token2int(&n, kValRangeError, 1, 32767)) return (void)SetError(r == -1 ? 30 : r);
      mLink.subfield = n;
      return;
    }
    case 7: {
      int32_t placement = LetterIndex(mToken, "SMCFAL");
      if (placement < 0) return (void)SetError(1);
      mLink.placement = int16_t(placement);
      return;
    }
    case 8:
      if (int32_t r = sigilo_token2string(mLink.pricestyle, sizeof mLink.pricestyle)) SetError(r);
      return;
    default:
      return;
  }
}

void SigiloScanner::ScanLinkTag() {
  SetErrorToken("&C...");
  int32_t c = sigilo_getchar();
  if (c == kCR || c == -1 || c == '>') {
    // The character goes back so that the line end or the ">" can still be handled as such after
    // the error.
    if (c != -1) sigilo_ungetchar();
    if (c == -1) mEvent = kEventEnd;
    if (c == '>') SetErrorTokenChar('&');
    return (void)SetError(c == -1 ? 12 : c == kCR ? 13 : 2);
  }
  switch (c) {
    case 's':
      SetErrorToken("&Cs");
      // Links do not nest: a second start before the end is error 43 and leaves the open link as
      // it was.
      if (mLinkOpen) return (void)SetError(43);
      mLinkOpen = true;
      mEvent = kEventLinkStart;
      return;
    case 'e':
      SetErrorToken("&Ce");
      if (!mLinkOpen) {
        // Out of order: the link's list is read and dropped.
        SetError(43);
        sigilo_scanlist2(&SigiloScanner::sigilo_ignore, nullptr, 0, '(', ')', ',', false);
        return;
      }
      // Cleared before the list is read, so a link counts as closed even if its list turns out
      // bad.
      mLinkOpen = false;
      mLinkEnd = true;
      break;
    case 'b':
      SetErrorToken("&Cb");
      mLinkEnd = false;
      break;
    default:
      SetErrorTokenChar('&');
      return (void)SetError(2);
  }
  if (sigilo_scanlist2(&SigiloScanner::sigilo_tbxlink, nullptr, mLinkEnd ? 1 : 0, '(', ')', ',', false) && !mError)
    mEvent = kEventLink;
}

// ---- Embedded host tagged text

void SigiloScanner::ScanIDTaggedText() {
  SetErrorToken("&it");
  if (int32_t t = sigilo_getchar(); t != 't') {
    if (t != -1) sigilo_ungetchar();
    SetErrorTokenChar('&');
    return (void)SetError(2);
  }
  for (int k = 0; k < 3; ++k) {
    int32_t q = sigilo_getchar();
    // Straight and curly quotes are equal here and may be mixed, both in the opening and in the
    // closing run.
    if (!IsQuote(q)) {
      if (q != -1) sigilo_ungetchar();
      return (void)SetError(1);
    }
  }
  mIDTaggedText.clear();
  // Characters read ahead at a quote and given back go first.
  std::deque<int32_t> ahead;
  auto next = [&]() {
    if (!ahead.empty()) {
      int32_t c = ahead.front();
      ahead.pop_front();
      return c;
    }
    return sigilo_getchar();
  };
  for (;;) {
    int32_t c = next();
    if (c == -1) {
      SetError(12);
      mEvent = kEventEnd;
      return;
    }
    if (IsQuote(c)) {
      // Reading stops at the first -1, so nothing is requested after the end of input.
      int32_t a = next(), b = a == -1 ? -1 : next(), d = b == -1 ? -1 : next();
      if (IsQuote(a) && IsQuote(b) && d == '>') {
        // The ">" goes back, with what was read after it.
        for (size_t k = 0; k <= ahead.size(); ++k) sigilo_ungetchar();
        mEvent = kEventIDTaggedText;
        return;
      }
      // Pushed to the front in reverse, so `a` comes out first again. With four quotes before the
      // ">", the first is kept as text and the next round finds the closing three.
      for (int32_t x : {d, b, a})
        if (x != -1) ahead.push_front(x);
    }
    mIDTaggedText.append(UTF32TextChar(c));
  }
}

// ---- The markup switch

void SigiloScanner::sigilo_debug(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  // Only the first element counts; the other elements and the list's own signals are ignored.
  if (i != 0) return;
  int32_t n = 0;
  if (int32_t r = sigilo_token2int(&n, kValRangeError, 0, 1)) return (void)SetError(r == -1 ? 10 : r);
  // 1 turns kOzScanTags on and 0 turns it off; a value that fails the conversion leaves mFlags as
  // it was.
  if (n) mFlags |= kOzScanTags;
  else mFlags &= ~uint32_t(kOzScanTags);
}

void SigiloScanner::ScanDebugTag() {
  SetErrorToken("&d");
  sigilo_scanlist2(&SigiloScanner::sigilo_debug, nullptr, 0, '(', ')', ',', false);
}
