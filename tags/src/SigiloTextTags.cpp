// Character tags, paragraph tags with their list handlers, and style sheets: definitions in
// text (@name=...), applications of paragraph styles (@name:) and of character styles (<@name>).
#include <cmath>
#include <cstring>

#include "indesign/IFontMgr.h"
#include "oz/OzApplication.h"
#include "oz/OzFont.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"

namespace {

// A carriage return or the end of the input (-1) cuts a tag short. The tag readers below put the
// carriage return back so that the next read meets it again. At the end of the input nothing goes
// back, because nothing was read.
constexpr int32_t kCR = 13;

// Straight and curly double quotes both count, so a file whose quotes were converted by an editor
// still scans.
bool IsQuote(int32_t c) { return c == '"' || c == 0x201C || c == 0x201D; }

// The face element of a toggle tag, -1 for none.
int32_t FaceOf(int32_t c) {
  // The numbers are the elements that SetFace and ToggleFace take, and ScanFaceTag also tests them
  // directly: 0 and 1 fail silently, 3 and 4 have an error of their own. Renumbering must keep
  // those tests in step. 'P' is absent because ScanCharacterTag handles it before any toggle is
  // tried.
  switch (c) {
    case 'B': return 0;
    case 'I': return 1;
    case 'U': return 2;
    case 'O': return 3;
    case 'S': return 4;
    case '+': return 5;
    case '-': return 6;
    case 'V': return 7;
    case '/': return 8;
    case 'K': return 9;
    case 'H': return 10;
    case 'W': return 11;
    default: return -1;
  }
}

// Bits of the list handlers' reset and apply sets.
enum : uint32_t {
  // Each handler collects bits while the elements of its list arrive and acts on them at the end
  // of the list. Where both sets hold a bit, the reset wins. The families reuse the same bit
  // values, which works because the sets are filled afresh at the start of each list.
  kP_Left = 1 << 0, kP_First = 1 << 1, kP_Right = 1 << 2, kP_Leading = 1 << 3, kP_Before = 1 << 4,
  kP_After = 1 << 5, kP_Grid = 1 << 6, kP_Language = 1 << 7, kP_All = 0xFF,
  kR_On = 1 << 0, kR_Weight = 1 << 1, kR_Style = 1 << 2, kR_Color = 1 << 3, kR_Shade = 1 << 4,
  kR_Left = 1 << 5, kR_Right = 1 << 6, kR_Offset = 1 << 7, kR_Mode = 1 << 8, kR_All = 0x1FF,
  kD_Chars = 1 << 0, kD_Lines = 1 << 1,
  kK_Lines = 1 << 0, kK_All = 1 << 1, kK_First = 1 << 2, kK_Last = 1 << 3,
};

}  // namespace

// The same tag changes the running text or a style being defined, depending on mTagState. Inside a
// paragraph style definition, character tags land in that style's own character attributes.
OzCharacterAttributeMgr* SigiloScanner::CharTarget() {
  switch (mTagState) {
    case kDefParagraphStyle: return &mPStyleInfo;
    case kDefCharacterStyle: return &mCStyleInfo;
    default: return &CMgr();
  }
}

// The result is null inside a character style definition, which has no paragraph half. Callers
// must test it before reading a fallback value from it.
OzParagraphAttributeMgr* SigiloScanner::ParaTarget() {
  switch (mTagState) {
    case kDefParagraphStyle: return &mPStyleInfo.ParagraphAttributes();
    case kDefCharacterStyle: return nullptr;
    default: return &PMgr();
  }
}

// ---- Character tags

void SigiloScanner::ScanFaceTag(int32_t c, bool set) {
  // With `set` false the tag toggles its face; with `set` true, reached through "~", it switches
  // the face on whatever its state was. Both forms write to the target that mTagState selects.
  OzCharacterAttributeMgr* chars = CharTarget();
  OzParagraphAttributeMgr* para = ParaTarget();
  int32_t e = FaceOf(c);
  if (!set) {
    if (e < 0) return (void)SetError(2);
    // A refused bold or italic (elements 0 and 1) is passed over in silence. Elements 3 and 4, 'O'
    // and 'S', give weak error 4, and the rest give 28. The explicit form below follows the same
    // split.
    if (!chars->ToggleFace(e, para) && e >= 2) SetErrorWeak(e == 3 || e == 4 ? 4 : 28);
    return;
  }
  bool ok = true;
  switch (c) {
    case 'B': case 'I': chars->SetFace(e, para); return;
    case 'O': case 'S':
      if (!chars->SetFace(e, para)) SetErrorWeak(4);
      return;
    // Letters that share a setter exclude one another: 'U' and 'W' are two values of the underline
    // mode, 'H' and 'K' of the capital style, and '+', '-' and 'V' of the position. Setting one
    // therefore replaces the other.
    case 'U': ok = chars->SetUnderlineMode(1); break;
    case 'W': ok = chars->SetUnderlineMode(2); break;
    case '/': ok = chars->SetStrikethru(true); break;
    case 'H': ok = chars->SetCapitalStyle(1); break;
    case 'K': ok = chars->SetCapitalStyle(2); break;
    case '+': ok = chars->SetPosition(1); break;
    case '-': ok = chars->SetPosition(2); break;
    case 'V': ok = chars->SetPosition(3); break;
    default:
      SetErrorTokenChar(c);
      return (void)SetError(2);
  }
  if (!ok) SetErrorWeak(28);
}

// `c` is the tag letter, already read; whatever belongs to the tag after it is read here. A
// character that turns out not to belong goes back, so that the caller can read it as the next tag
// or as the closing '>'.
void SigiloScanner::ScanCharacterTag(int32_t c) {
  OzCharacterAttributeMgr* chars = CharTarget();
  OzParagraphAttributeMgr* para = ParaTarget();
  auto weak = [&](bool ok) {
    if (!ok) SetErrorWeak(28);
  };
  switch (c) {
    case 'P':
      weak(chars->SetFaceFlags(0, para));
      return;
    case '~': {
      SetErrorToken("~");
      // "~" needs a face letter after it. The end of the input gives error 12, a carriage return
      // 13 and a closing '>' 2; the last two go back, because they end more than this tag.
      int32_t n = sigilo_getchar();
      if (n == kCR || n == -1 || n == '>') {
        if (n != -1) sigilo_ungetchar();
        if (n == -1) mEvent = kEventEnd;
        SetError(n == -1 ? 12 : n == kCR ? 13 : 2);
        return;
      }
      SetErrorTokenChar(n);
      ScanFaceTag(n, true);
      return;
    }
    case '$': {
      // "$$" resets the face flags, while a single "$" copies the flags of the paragraph
      // attributes. Inside a character style definition there is no paragraph to copy from, so a
      // single "$" changes nothing there.
      int32_t n = sigilo_getchar();
      if (n == '$') {
        weak(chars->ResetFaceFlags(para));
        return;
      }
      if (n != -1) sigilo_ungetchar();
      if (para) weak(chars->SetFaceFlags(para->GetFaceFlags(nullptr), para));
      return;
    }
    case 'a': {
      // Only what was read goes back: at the end of the input that is nothing.
      if (int32_t d = sigilo_getchar(); d != '$') {
        if (d != -1) sigilo_ungetchar();
        return (void)SetError(1);
      }
      // "a$$" resets the character attributes, and "a$" takes them from the paragraph attributes.
      // As with the face flags, "a$" has no effect inside a character style definition.
      int32_t n = sigilo_getchar();
      if (n == '$') {
        chars->ResetAttributes();
        return;
      }
      if (n != -1) sigilo_ungetchar();
      if (para) para->CopyCAttributes(*chars);
      return;
    }
    case 'f': {
      // The scan results are used alike in all these tags: above zero is an error code, -1 asks
      // for the attribute to be cleared, and 0 means that a value was read. For the font, clearing
      // is done by setting a null font.
      int32_t r = sigilo_scanstring(false);
      if (r > 0) return (void)SetError(r);
      if (r == -1) return weak(chars->SetFont(nullptr, para));
      unsigned char name[256];
      sigilo_token2string(name, sizeof name);
      // The query hands over a reference, which InterfacePtr releases on every way out. An unknown
      // font gives error 3 and leaves the font in force untouched.
      InterfacePtr<IPMFont> found(OzApplication::QueryFontByName(name));
      if (!found) return (void)SetError(3);
      OzRef<OzFont> font(new OzFont(found.get()));
      weak(chars->SetFont(font.get(), para));
      return;
    }
    case 'c': {
      int32_t r = sigilo_scanstring(false);
      if (r > 0) return (void)SetError(r);
      if (r == -1) return chars->ClearTextColor();
      OzColorInfo color;
      if (!sigilo_getcolorbyname(mToken, &color)) return (void)SetError(5);
      weak(chars->SetTextColor(&color));
      return;
    }
    case 'N': {
      int32_t n = sigilo_getchar();
      if (n == '$') chars->ClearNoBreak();
      else if (n == '0' || n == '1') weak(chars->SetNoBreak(n == '1'));
      else {
        // Only a closing '>' or a carriage return goes back, since both mean that the value is
        // missing. Any other character is taken as the wrong value and consumed with the error.
        if (n == '>' || n == kCR) sigilo_ungetchar();
        SetError(10);
      }
      return;
    }
    default:
      // Value tags are tried first and faces second. The order cannot hide a tag, since the value
      // tags are all lower-case letters and the faces are capitals, '+', '-' and '/'. A letter in
      // neither set ends as error 2 in ScanFaceTag.
      if (!ScanCharacterValueTag(c)) ScanFaceTag(c, false);
      return;
  }
}

// The tags of a number: size, shade, scaling, kerning (or a kerning table's name), tracking
// and baseline shift. Each starts from the value in force, for relative values. False when
// `c` is none of them.
bool SigiloScanner::ScanCharacterValueTag(int32_t c) {
  OzCharacterAttributeMgr* chars = CharTarget();
  OzParagraphAttributeMgr* para = ParaTarget();
  auto weak = [&](bool ok) {
    if (!ok) SetErrorWeak(28);
  };
  switch (c) {
    case 'z': {
      double size = 0;
      // The character's own size comes first, then the paragraph's, then 0. The scan changes
      // `size` in place, so this starting value is what a relative amount is worked out from. The
      // result must lie between 2 and 720.
      if (!chars->GetTypeSize(&size) && !(para && para->GetTypeSize(&size))) size = 0;
      int32_t r = sigilo_scanvalue(&size, kValRelative | kValDollar, 2, 720);
      if (r == -1) chars->ClearTypeSize();
      else if (r) SetError(r);
      else weak(chars->SetTypeSize(size));
      return true;
    }
    case 's': {
      double shade = 1;
      if (!chars->GetTextShade(&shade) && !(para && para->GetTextShade(&shade))) shade = 1;
      // Shade is held as a fraction, so the limits 0 and 1 stand for 0% and 100%.
      int32_t r = sigilo_scanvalue(&shade, kValPercent | kValRelative | kValDollar, 0, 1);
      if (r == -1) chars->ClearTextShade();
      else if (r) SetError(r);
      else weak(chars->SetTextShade(shade));
      return true;
    }
    case 'h':
    case 'y': {
      OzScalingDirection want = c == 'h' ? kOzHorizontalScaling : kOzVerticalScaling, d;
      double v = 1;
      // One direction and one factor are stored together, so a factor for the other direction is
      // no base for this one. With vertical scaling of 1.2 in force, an 'h' tag starts from 1, not
      // from 1.2. The limits 0.25 and 4 are 25% and 400%.
      if (chars->GetTextScaling(&d, &v) || (para && para->GetTextScaling(&d, &v))) {
        if (d != want) v = 1;
      } else {
        v = 1;
      }
      int32_t r = sigilo_scanvalue(&v, kValPercent | kValRelative | kValDollar, 0.25, 4);
      if (r == -1) chars->ClearTextScaling();
      else if (r) SetError(r);
      else weak(chars->SetTextScaling(want, v));
      return true;
    }
    case 'k': {
      // One character of look-ahead tells a quoted table name from a number. It goes back in
      // either case, because both scans expect to read their argument from its first character.
      int32_t n = sigilo_getchar();
      if (n != -1) sigilo_ungetchar();
      if (IsQuote(n)) {
        int32_t r = sigilo_scanstring(false);
        if (r > 0) {
          SetError(r);
        } else if (mToken.length() > 63) {
          SetError(38);
        } else {
          UniChar name[64];
          mToken.copy(name, mToken.length());
          name[mToken.length()] = 0;
          weak(chars->SetTextKerning(name));
        }
        return true;
      }
      double v = 0;
      // A kerning of -10000 is not an amount to add to, so a relative value then starts from 0, as
      // it does when no kerning is set. Unlike the size, kerning and tracking have no fallback to
      // the paragraph.
      if (!chars->GetTextKerning(&v) || v == -10000) v = 0;
      int32_t r = sigilo_scanvalue(&v, kValRelative | kValDollar, -200, 2000);
      if (r == -1) chars->ClearTextKerning();
      else if (r) SetError(r);
      else weak(chars->SetTextKerning(v));
      return true;
    }
    case 't': {
      double v = 0;
      if (!chars->GetTextTracking(&v)) v = 0;
      int32_t r = sigilo_scanvalue(&v, kValRelative | kValDollar, -200, 2000);
      if (r == -1) chars->ClearTracking();
      else if (r) SetError(r);
      else weak(chars->SetTextTracking(v));
      return true;
    }
    case 'b': {
      double size = 0, shift = 0;
      // The type size is needed in both forms: "br" takes the shift as a fraction of it, and the
      // plain form uses it for its limits.
      if (!chars->GetTypeSize(&size) && !(para && para->GetTypeSize(&size))) size = 0;
      if (!chars->GetBaselineShift(&shift) && !(para && para->GetBaselineShift(&shift))) shift = 0;
      int32_t n = sigilo_getchar();
      int32_t r;
      if (n == 'r') {
        SetErrorToken("br");
        // With size 12 and shift 3 in force the fraction starts at 0.25; a result of 0.5 becomes a
        // shift of 6. An unknown size would divide by zero, so it starts from 0 and the shift
        // comes out as 0.
        double v = size != 0 ? shift / size : 0;
        r = sigilo_scanvalue(&v, kValPercent | kValRelative | kValDollar, -3, 3);
        shift = v * size;
      } else {
        if (n != -1) sigilo_ungetchar();
        // Files before version 1 shift the other way.
        bool old = mVersion <= 0;
        // The sign is turned before the scan and back after it, so a relative value is added in
        // the file's own direction. A stored shift of 2 is scanned as -2; adding 1 gives -1, which
        // is stored as 1.
        if (old) shift = -shift;
        // The plain form allows three times the type size either way, which matches the -3 to 3 of
        // "br". Size 12 gives -36 to 36; with an unknown size only 0 is within the limits. Being
        // symmetric, the range holds for both sign conventions.
        double limit = std::fabs(3 * size);
        r = sigilo_scanvalue(&shift, kValRelative | kValDollar, -limit, limit);
        if (old) shift = -shift;
      }
      if (r == -1) chars->ClearBaselineShift();
      else if (r) SetError(r);
      else weak(chars->SetBaselineShift(shift));
      return true;
    }
    default:
      return false;
  }
}

// ---- Paragraph tags

void SigiloScanner::ScanParagraphTag() {
  SetErrorToken("*...");
  bool inCharStyle = mTagState == kDefCharacterStyle;
  // ParaTarget returns null inside a character style definition, yet the setters and list handlers
  // below need a real object. The paragraph style info stands in, so the tag is still read to its
  // end before error 45 is set.
  OzParagraphAttributeMgr* para = inCharStyle ? &mPStyleInfo.ParagraphAttributes() : ParaTarget();
  int32_t c = sigilo_getchar();
  // Ends the tag when a character it needs is missing; true tells the caller to return at once.
  // The terminator goes back, so the paragraph end or the closing '>' is still seen by whoever
  // reads next.
  auto cut = [&](int32_t n) {
    if (n == kCR || n == -1 || n == '>') {
      if (n != -1) sigilo_ungetchar();
      if (n == -1) mEvent = kEventEnd;
      if (n == '>') SetErrorTokenChar('*');
      SetError(n == -1 ? 12 : n == kCR ? 13 : 2);
      return true;
    }
    return false;
  };
  if (cut(c)) return;
  switch (c) {
    case 'L': case 'C': case 'R': case 'J': case 'F': {
      static const char* const kNames[] = {"*L", "*C", "*R", "*J", "*F"};
      // The index serves twice: as the alignment value stored and as the place of the tag's name
      // in kNames. The two orders must stay the same.
      int32_t a = c == 'L' ? 0 : c == 'C' ? 1 : c == 'R' ? 2 : c == 'J' ? 3 : 4;
      SetErrorToken(kNames[a]);
      para->SetAlignment(a);
      break;
    }
    case 'h': {
      SetErrorToken("*h");
      int32_t r = sigilo_scanstring(false);
      if (r > 0) SetError(r);
      break;
    }
    case 'k': {
      SetErrorToken("*k...");
      int32_t n = sigilo_getchar();
      if (cut(n)) return;
      if (n == 'n') {
        SetErrorToken("*kn");
        int32_t lines = 0;
        int32_t r = sigilo_scanint(&lines, 0, 0, 5);
        if (r > 0) SetError(r);
        else para->SetKeepWithNext(lines);
      } else if (n == 't') {
        SetErrorToken("*kt");
        // sigilo_scanlist2 calls the handler with the object passed here. The handlers keep their
        // state in the shared mList... members and in mResetSet and mApplySet, so one list must be
        // finished before another starts.
        sigilo_scanlist2(&SigiloScanner::sigilo_keeptogether, para, 0, '(', ')', ',', false);
      } else {
        SetErrorTokenChar('*');
        SetError(2);
      }
      break;
    }
    case 'p':
      SetErrorToken("*p");
      sigilo_scanlist2(&SigiloScanner::sigilo_paraformats, para, 0, '(', ')', ',', false);
      break;
    case 't':
      SetErrorToken("*t");
      sigilo_scanlist2(&SigiloScanner::sigilo_tabstop, para, 0, '(', ')', ',', false);
      break;
    case 'r': {
      SetErrorToken("*r...");
      int32_t n = sigilo_getchar();
      if (cut(n)) return;
      if (n != 'a' && n != 'b') {
        SetErrorTokenChar('*');
        SetError(2);
        break;
      }
      SetErrorToken(n == 'a' ? "*ra" : "*rb");
      // The last value passed on, 0 for above and 1 for below, is what lets one handler serve both
      // rules.
      sigilo_scanlist2(&SigiloScanner::sigilo_pararule, para, n == 'a' ? 0 : 1, '(', ')', ',', false);
      break;
    }
    case 'd':
      SetErrorToken("*d");
      sigilo_scanlist2(&SigiloScanner::sigilo_dropcap, para, 0, '(', ')', ',', false);
      break;
    default:
      SetErrorTokenChar('*');
      SetError(2);
      return;
  }
  // Inside a character style definition the tag went to the paragraph style info.
  if (inCharStyle) SetErrorWeak(45);
}

void SigiloScanner::ScanCaretTag() {
  SetErrorToken("^...");
  int32_t c = sigilo_getchar();
  if (c == kCR || c == -1 || c == '>') {
    if (c != -1) sigilo_ungetchar();
    if (c == -1) mEvent = kEventEnd;
    if (c == '>') SetErrorTokenChar('^');
    SetError(c == -1 ? 12 : c == kCR ? 13 : 2);
    return;
  }
  if (c == 'm') return ScanMasterTag("^m");
  if (c == 'f') {
    SetErrorToken("^f");
    // The handler writes into mTextItem and needs no paragraph, hence the null target. The pending
    // flag and the event are set only if the list scan succeeds.
    if (sigilo_scanlist2(&SigiloScanner::sigilo_firstbaseline, nullptr, 0, '(', ')', ',', false)) {
      mFirstBaselinePending = true;
      mEvent = kEventFirstBaseline;
    }
    return;
  }
  SetErrorTokenChar('^');
  SetError(2);
}

// In all list handlers `i` is the element's index or a stage: -4 before the first element, -1 for
// a single token in place of a list, and -3 at the end. Values are gathered in between and written
// to `target` only at -3, so an error in one element leaves the paragraph as it was.
void SigiloScanner::sigilo_paraformats(int32_t i, int32_t, OzParagraphAttributeMgr* target, int32_t) {
  const double maxWidth = OzApplication::GetMaxPageWidth();
  double* v = mListValues;
  const OzParagraphAttributeMgr& style = mCurrentStyle.PHalf();
  // Reads one number. A '$' marks the attribute for reset and puts the style's own value in the
  // slot, because the check at the end of the list compares the two indents that will really be in
  // force.
  auto element = [&](int32_t bit, double* value, double lo, double hi, double (*own)(const OzParagraphAttributeMgr&)) {
    int32_t r = sigilo_token2value(value, kValRelative | kValDollar, lo, hi);
    if (r == -1) {
      mResetSet |= uint32_t(bit);
      *value = own(style);
    } else if (r) {
      SetError(r);
    } else {
      mApplySet |= uint32_t(bit);
    }
  };
  switch (i) {
    case -4:
      mResetSet = mApplySet = 0;
      mListFlag = false;
      for (double& x : mListValues) x = 0;
      // Both indents are loaded before any element arrives, since the check at the end needs the
      // pair even when the list gives just one of them. The other slots are read when their
      // element comes.
      if (!target->GetLeftIndent(&v[0])) v[0] = 0;
      if (!target->GetFirstLineIndent(&v[1])) v[1] = 0;
      return;
    case -1:
      // A lone '$' resets all eight attributes; any other single token is only a weak error,
      // because this list has no short form.
      if (mToken.length() == 1 && mToken[0] == '$') mResetSet = kP_All;
      else SetErrorWeak(1);
      return;
    case -3: {
      if (mError) return;
      // The first line never starts left of the frame's edge.
      if (v[1] < -v[0]) {
        v[1] = -v[0];
        if (!(mResetSet & kP_First)) mApplySet |= kP_First;
      }
      // Clears or sets one attribute according to its bit. An attribute with neither bit, such as
      // an element left out of the list, is not touched.
      auto put = [&](uint32_t bit, auto clear, auto set) {
        if (mResetSet & bit) clear();
        else if (mApplySet & bit) set();
      };
      put(kP_Left, [&] { target->ClearLeftIndent(); }, [&] { target->SetLeftIndent(v[0]); });
      put(kP_First, [&] { target->ClearFirstLineIndent(); }, [&] { target->SetFirstLineIndent(v[1]); });
      put(kP_Right, [&] { target->ClearRightIndent(); }, [&] { target->SetRightIndent(v[2]); });
      put(kP_Leading, [&] { target->ClearParagraphLeading(); }, [&] { target->SetParagraphLeading(v[3], mListFlag); });
      put(kP_Before, [&] { target->ClearSpaceBefore(); }, [&] { target->SetSpaceBefore(v[4]); });
      put(kP_After, [&] { target->ClearSpaceAfter(); }, [&] { target->SetSpaceAfter(v[5]); });
      put(kP_Grid, [&] { target->ClearGridAlignment(); }, [&] { target->SetGridAlignment(int32_t(v[6])); });
      put(kP_Language, [&] { target->ClearParagraphLanguageID(); },
          [&] { target->SetParagraphLanguageID(mListLanguage); });
      return;
    }
    case 0:
      element(kP_Left, &v[0], 0, maxWidth, [](const OzParagraphAttributeMgr& s) {
        double x = 0;
        return s.GetLeftIndent(&x) ? x : 0.0;
      });
      return;
    case 1:
      element(kP_First, &v[1], -maxWidth, maxWidth, [](const OzParagraphAttributeMgr& s) {
        double x = 0;
        return s.GetFirstLineIndent(&x) ? x : 0.0;
      });
      return;
    case 2:
      if (!target->GetRightIndent(&v[2])) v[2] = 0;
      element(kP_Right, &v[2], 0, maxWidth, [](const OzParagraphAttributeMgr& s) {
        double x = 0;
        return s.GetRightIndent(&x) ? x : 0.0;
      });
      return;
    case 3: {
      bool relative = false;
      if (!target->GetParagraphLeading(&v[3], &relative)) v[3] = 0;
      // A sign makes the leading an increment: "+2" is stored as 2 and "-2" as -2, with mListFlag
      // telling SetParagraphLeading so. Only the plus is stripped; the minus is part of the
      // number.
      if (!mToken.empty() && (mToken[0] == '+' || mToken[0] == '-')) {
        // An incremental leading: a plain amount, no relative forms.
        if (mToken[0] == '+') mToken.assign(tstring(mToken, 1));
        int32_t r = sigilo_token2value(&v[3], 0, -1080, 1080);
        if (r) return (void)SetError(r);
        mListFlag = true;
        mApplySet |= kP_Leading;
        return;
      }
      // An increment in force is no base for an absolute leading, so the value starts from 0.
      if (relative) v[3] = 0;
      int32_t r = sigilo_token2value(&v[3], kValRelative | kValDollar, 0, 1080);
      if (r == -1) mResetSet |= kP_Leading;
      else if (r) SetError(r);
      else {
        mListFlag = false;
        mApplySet |= kP_Leading;
      }
      return;
    }
    case 4:
    case 5: {
      double* value = &v[i];
      bool got = i == 4 ? target->GetSpaceBefore(value) : target->GetSpaceAfter(value);
      if (!got) *value = 0;
      // The plus before each lambda turns it into a plain function pointer. Without it the two
      // branches would have different closure types and the conditional would not compile.
      element(i == 4 ? kP_Before : kP_After, value, 0, 1080,
              i == 4 ? +[](const OzParagraphAttributeMgr& s) {
                double x = 0;
                return s.GetSpaceBefore(&x) ? x : 0.0;
              }
                     : +[](const OzParagraphAttributeMgr& s) {
                         double x = 0;
                         return s.GetSpaceAfter(&x) ? x : 0.0;
                       });
      return;
    }
    case 6:
      if (mToken.length() == 1 && mToken[0] == '$') {
        mResetSet |= kP_Grid;
        return;
      }
      // Every token but 'G' and '$' switches grid alignment off.
      v[6] = sigilo_tokenis('G', false) ? 1 : 0;
      mApplySet |= kP_Grid;
      return;
    case 7:
      if (mToken.length() == 1 && mToken[0] == '$') {
        mResetSet |= kP_Language;
        return;
      }
      if (!sigilo_getlanguagebyname(mToken, &mListLanguage)) return (void)SetErrorWeak(47);
      mApplySet |= kP_Language;
      return;
    default:
      return;
  }
}

// The list is flat, three elements to a tab: position, alignment, leader. Element 7 is 7 / 3 = 2
// and 7 % 3 = 1, the alignment of the third tab. mTab holds the tab being read and joins the table
// when the next position arrives or the list ends.
void SigiloScanner::sigilo_tabstop(int32_t i, int32_t, OzParagraphAttributeMgr* target, int32_t) {
  if (i == -4) {
    mResetSet = mApplySet = 0;
    mListFlag2 = false;
    mListElements = 0;
    mTabs = OzTabStopTable();
    // The table is emptied explicitly because its size is compared with the tab index below and
    // must start at 0.
    mTabs.stops.clear();
    mTab = OzTabStop();
    return;
  }
  if (i == -1) {
    // '$' goes back to the style's tabs by clearing the table, whereas '0' sets an empty table,
    // which means no tabs at all. With '0' no element is counted, so nothing is added at the end.
    if (mToken.length() == 1 && mToken[0] == '$') mListFlag2 = true;
    else if (!sigilo_tokenis('0', false)) SetError(10);
    return;
  }
  if (i == -3) {
    if (mListFlag2) {
      if (!mError) target->ClearTabStopTable();
      return;
    }
    // The last tab has no following position to push it, so it is added here.
    if (mListElements > 0) mTabs.stops.push_back(mTab);
    if (!mError) target->SetTabStopTable(&mTabs);
    return;
  }
  ++mListElements;
  int32_t k = i / 3;
  switch (i % 3) {
    case 0: {
      // A new position completes the tab before it. At element 3, k is 1 and the table still holds
      // 0 stops, so the first tab goes in before mTab starts afresh.
      if (k > 0 && int32_t(mTabs.stops.size()) < k) mTabs.stops.push_back(mTab);
      mTab = OzTabStop();
      double pos = 0;
      int32_t r = sigilo_token2value(&pos, 0, 0, OzApplication::GetMaxPageWidth());
      // A reset makes no sense for one field of a tab, so -1 becomes error 30.
      if (r) return (void)SetError(r == -1 ? 30 : r);
      mTab.position = pos;
      return;
    }
    case 1: {
      if (mTokenQuoted && !mToken.empty() && mToken[0] >= 32) {
        uint32_t ch = mToken.GetUTF32Char(0);
        // Up to version 1.5 a quoted period or comma stands for the alignments 4 and 5. In later
        // versions it is an ordinary character to align on, like any other quoted one.
        if (mVersion <= 1.5 && (ch == '.' || ch == ',')) {
          mTab.SetAlignment(ch == '.' ? 4 : 5);
        } else {
          mTab.alignment = TabStop::kTabAlignChar;
          mTab.alignChar = ch;
        }
        return;
      }
      int32_t a = 0;
      int32_t r = sigilo_token2int(&a, kValRangeError, 0, 5);
      if (r) return (void)SetError(r == -1 ? 30 : r);
      // The value 3 is within the accepted range but is stored as alignment 0.
      mTab.SetAlignment(a == 3 ? 0 : a);
      return;
    }
    default: {
      // One character is the leader itself. With more, the first is a count: "1." gives a period,
      // and "2.-" gives a period and a hyphen. In a three-character token that starts with '1',
      // the third is ignored. The lengths are in whole characters, so a surrogate pair counts as
      // one.
      int32_t n = int32_t(mToken.NumUTF32Chars());
      int32_t c0 = mToken.GetUTF32Char(0), c1 = mToken.GetUTF32Char(1), c2 = mToken.GetUTF32Char(2);
      if (n == 1) mTab.SetLeader(uint32_t(c0), 0);
      else if ((n == 2 || n == 3) && c0 == '1') mTab.SetLeader(uint32_t(c1), 0);
      else if (n == 3 && c0 == '2') mTab.SetLeader(uint32_t(c1), uint32_t(c2));
      else SetErrorWeak(23);
      return;
    }
  }
}

void SigiloScanner::sigilo_pararule(int32_t i, int32_t, OzParagraphAttributeMgr* target, int32_t below) {
  double* v = mListValues;  // weight, shade, left, right, offset
  // A '$' for a single element refers to the style's rule, so it is an error when the style has
  // none. The apply bit, set for every element at the start, is taken away here.
  auto dollar = [&](uint32_t bit) {
    if (!mStyleHasRule) return (void)SetError(30);
    mResetSet |= bit;
    mApplySet &= ~bit;
  };
  auto value = [&](uint32_t bit, double* out, uint16_t flags, double lo, double hi) {
    int32_t r = sigilo_token2value(out, uint16_t(flags | kValDollar), lo, hi);
    if (r == -1) dollar(bit);
    else if (r) SetError(r);
    else mApplySet |= bit;
  };
  const double maxWidth = OzApplication::GetMaxPageWidth();
  switch (i) {
    case -4: {
      // Unlike the paragraph formats, a rule starts from fixed defaults with every apply bit set.
      // An element left out therefore gets its default, not the value in force. mListElements
      // serves here as the on switch, not as a count.
      mListElements = 1;  // the rule is on
      mResetSet = 0;
      mApplySet = kR_All;
      v[0] = 1, v[1] = 1, v[2] = 0, v[3] = 0, v[4] = 0;
      mListStroke = OzStrokeTypeInfo();
      mListStroke.Set(OzStdStrokeType(0));
      mListColor = OzColorInfo();
      mListColor.Set(kOzStdColorBlack);
      mListFlag = false;   // offset in points
      mListFlag2 = false;  // column width
      bool on = false;
      const OzParagraphAttributeMgr& style = mCurrentStyle.PHalf();
      mStyleHasRule = (below ? style.GetRuleBelowOn(&on) : style.GetRuleAboveOn(&on)) && on;
      return;
    }
    case -1:
      if (mToken.length() == 1 && mToken[0] == '$') {
        mResetSet = kR_All;
        mApplySet = 0;
      } else if (sigilo_tokenis('0', false)) {
        mListElements = 0;
      } else {
        SetError(10);
      }
      return;
    case -3: {
      if (mError) return;
      // A '0' writes only the on flag; the rule's weight, colour and other settings stay as they
      // were.
      if (mListElements == 0) {
        below ? target->SetRuleBelowOn(false) : target->SetRuleAboveOn(false);
        return;
      }
      // An offset in points may not go below minus half the weight: a weight of 4 allows -2 but
      // not -3. The test waits until here because weight and offset are separate elements.
      // Percentages skip it, as their range starts at 0.
      if (!mListFlag && v[4] < -v[0] / 2) return (void)SetError(10);
      auto put = [&](uint32_t bit, auto clear, auto set) {
        if (mResetSet & bit) clear();
        else if (mApplySet & bit) set();
      };
      if (below) {
        put(kR_On, [&] { target->ClearRuleBelowOn(); }, [&] { target->SetRuleBelowOn(true); });
        put(kR_Weight, [&] { target->ClearRuleBelowWeight(); }, [&] { target->SetRuleBelowWeight(v[0]); });
        put(kR_Style, [&] { target->ClearRuleBelowStrokeType(); }, [&] { target->SetRuleBelowStrokeType(&mListStroke); });
        put(kR_Color, [&] { target->ClearRuleBelowColor(); }, [&] { target->SetRuleBelowColor(&mListColor); });
        put(kR_Shade, [&] { target->ClearRuleBelowTint(); }, [&] { target->SetRuleBelowTint(v[1]); });
        put(kR_Left, [&] { target->ClearRuleBelowLeftIndent(); }, [&] { target->SetRuleBelowLeftIndent(v[2]); });
        put(kR_Right, [&] { target->ClearRuleBelowRightIndent(); }, [&] { target->SetRuleBelowRightIndent(v[3]); });
        put(kR_Offset, [&] { target->ClearRuleBelowOffset(); }, [&] { target->SetRuleBelowOffset(v[4]); });
        put(kR_Mode, [&] { target->ClearRuleBelowMode(); }, [&] { target->SetRuleBelowMode(mListFlag2 ? 1 : 0); });
      } else {
        put(kR_On, [&] { target->ClearRuleAboveOn(); }, [&] { target->SetRuleAboveOn(true); });
        put(kR_Weight, [&] { target->ClearRuleAboveWeight(); }, [&] { target->SetRuleAboveWeight(v[0]); });
        put(kR_Style, [&] { target->ClearRuleAboveStrokeType(); }, [&] { target->SetRuleAboveStrokeType(&mListStroke); });
        put(kR_Color, [&] { target->ClearRuleAboveColor(); }, [&] { target->SetRuleAboveColor(&mListColor); });
        put(kR_Shade, [&] { target->ClearRuleAboveTint(); }, [&] { target->SetRuleAboveTint(v[1]); });
        put(kR_Left, [&] { target->ClearRuleAboveLeftIndent(); }, [&] { target->SetRuleAboveLeftIndent(v[2]); });
        put(kR_Right, [&] { target->ClearRuleAboveRightIndent(); }, [&] { target->SetRuleAboveRightIndent(v[3]); });
        put(kR_Offset, [&] { target->ClearRuleAboveOffset(); }, [&] { target->SetRuleAboveOffset(v[4]); });
        put(kR_Mode, [&] { target->ClearRuleAboveMode(); }, [&] { target->SetRuleAboveMode(mListFlag2 ? 1 : 0); });
      }
      return;
    }
    case 0:
      value(kR_Weight, &v[0], 0, 0, 1080);
      return;
    case 1: {
      if (mToken.length() == 1 && mToken[0] == '$') return dollar(kR_Style);
      if (mTokenQuoted) {
        if (!sigilo_getstroketypebyname(mToken, &mListStroke)) SetErrorWeak(24);
        return;
      }
      int32_t n = 0;
      int32_t r = sigilo_token2int(&n, kValRangeError, 0, 255);
      if (r) return (void)SetError(r == -1 ? 30 : r);
      // The codes 128 to 133 are mapped to the stroke types 5 to 10, so 128 gives 5 and 133 gives
      // 10. Other numbers pass unchanged, and Set decides whether they exist.
      if (n >= 128 && n <= 133) n -= 123;
      if (!mListStroke.Set(OzStdStrokeType(n))) SetErrorWeak(24);
      return;
    }
    case 2:
      if (mToken.length() == 1 && mToken[0] == '$') return dollar(kR_Color);
      if (sigilo_tokenis('T', true)) {
        mListColor.Set(kOzStdColorUID0);
        return;
      }
      if (!sigilo_getcolorbyname(mToken, &mListColor)) SetError(5);
      return;
    case 3:
      value(kR_Shade, &v[1], kValPercent, 0, 1);
      return;
    case 4:
      // The left indent also carries the rule's mode: a leading 'T' selects mode 1 and is stripped
      // so that the rest reads as a number. A '$' for this element resets the indent only; the
      // mode is still written.
      if (!mToken.empty() && (mToken[0] == 'T' || mToken[0] == 't')) {
        mListFlag2 = true;
        mToken.assign(tstring(mToken, 1));
      } else {
        mListFlag2 = false;
      }
      value(kR_Left, &v[2], 0, -maxWidth, maxWidth);
      return;
    case 5:
      value(kR_Right, &v[3], 0, -maxWidth, maxWidth);
      return;
    case 6:
      // The percent sign decides the kind of offset and its limits: 0 to 1 as a fraction with it,
      // -540 to 1080 in points without it. mListFlag carries the choice to the check at the end of
      // the list.
      if (!mToken.empty() && mToken[mToken.length() - 1] == '%') {
        mToken.resize(mToken.length() - 1);
        mListFlag = true;
        value(kR_Offset, &v[4], kValPercent, 0, 1);
      } else {
        mListFlag = false;
        value(kR_Offset, &v[4], 0, -540, 1080);
      }
      return;
    default:
      return;
  }
}

void SigiloScanner::sigilo_dropcap(int32_t i, int32_t, OzParagraphAttributeMgr* target, int32_t) {
  double* v = mListValues;  // characters, lines
  switch (i) {
    case -4:
      v[0] = 1, v[1] = 1;
      mResetSet = 0;
      mApplySet = kD_Chars | kD_Lines;
      return;
    case -1: {
      if (mToken.length() == 1 && mToken[0] == '$') {
        mResetSet = kD_Chars | kD_Lines;
        return;
      }
      // A single number gives the lines and implies one character: 3 means one character three
      // lines deep. 0 sets both to 0, which switches the drop cap off.
      int32_t n = 0;
      int32_t r = sigilo_token2int(&n, 0, 0, 25);
      if (r) return (void)SetError(r);
      v[1] = n;
      v[0] = n == 0 ? 0 : 1;
      return;
    }
    case -3:
      if (mError) return;
      if (mResetSet & kD_Lines) target->ClearDropCapLines();
      else target->SetDropCapLines(long(v[1]));
      if (mResetSet & kD_Chars) target->ClearDropCapCharacters();
      else target->SetDropCapCharacters(long(v[0]));
      return;
    case 0:
    case 1: {
      // The element index picks the slot and the bit: 0 for characters, 1 to 150, and 1 for lines,
      // 0 to 25. An element left out keeps the 1 set at the start.
      int32_t n = int32_t(v[i]);
      int32_t r = sigilo_token2int(&n, kValDollar, i == 0 ? 1 : 0, i == 0 ? 150 : 25);
      if (r == -1) mResetSet |= i == 0 ? kD_Chars : kD_Lines;
      else if (r) SetError(r);
      else v[i] = n;
      return;
    }
    default:
      return;
  }
}

void SigiloScanner::sigilo_keeptogether(int32_t i, int32_t, OzParagraphAttributeMgr* target, int32_t) {
  double* v = mListValues;  // lines on, all lines, first, last
  switch (i) {
    case -4:
      // The defaults keep lines together with two at the start and two at the end, so a list that
      // gives only the first count still writes 2 for the last.
      v[0] = 1, v[1] = 0, v[2] = 2, v[3] = 2;
      mResetSet = 0;
      mApplySet = kK_Lines | kK_All | kK_First | kK_Last;
      return;
    case -1:
      // 'A' keeps all the lines together, and '0' turns the keeping off. In both cases the two
      // line counts are still written with their defaults.
      if (mToken.length() == 1 && mToken[0] == '$') mResetSet = kK_Lines | kK_All | kK_First | kK_Last;
      else if (sigilo_tokenis('A', true)) v[1] = 1;
      else if (sigilo_tokenis('0', false)) v[0] = 0;
      else SetError(10);
      return;
    case -3:
      if (mError) return;
      if (mResetSet & kK_Lines) target->ClearKeepLinesTogether();
      else target->SetKeepLinesTogether(v[0] != 0);
      if (mResetSet & kK_All) target->ClearKeepAllLinesTogether();
      else target->SetKeepAllLinesTogether(v[1] != 0);
      if (mResetSet & kK_First) target->ClearKeepFirstNLines();
      else target->SetKeepFirstNLines(long(v[2]));
      if (mResetSet & kK_Last) target->ClearKeepLastNLines();
      else target->SetKeepLastNLines(long(v[3]));
      return;
    case 0:
      if (mToken.length() == 1 && mToken[0] == '$') {
        // A '$' as the first element covers the switches as well as the first count. The last
        // count has its own element and is reset only by a '$' there.
        mResetSet |= kK_Lines | kK_All | kK_First;
        return;
      }
      if (sigilo_tokenis('A', true)) {
        v[1] = 1;
        return;
      }
      // A first element that is neither '$' nor 'A' is a count and is read like the second one,
      // which is why the code below chooses its slot by `i`.
      [[fallthrough]];
    case 1: {
      int32_t n = int32_t(v[i == 0 ? 2 : 3]);
      int32_t r = sigilo_token2int(&n, kValDollar, 1, 50);
      if (r == -1) mResetSet |= i == 0 ? kK_First : kK_Last;
      else if (r) SetError(r);
      else v[i == 0 ? 2 : 3] = n;
      return;
    }
    default:
      return;
  }
}

void SigiloScanner::sigilo_firstbaseline(int32_t i, int32_t, OzParagraphAttributeMgr*, int32_t) {
  switch (i) {
    case -4:
      // This handler writes straight into mTextItem instead of waiting for the end of the list.
      // Clearing both fields first keeps an earlier tag's offset from lasting into a list that
      // leaves it out.
      mTextItem.mFirstBaseline = 0;
      mTextItem.mFirstBaselineOffset = 0;
      return;
    case -1:
      // A single token is refused: the tag needs its list in parentheses.
      SetError(1);
      return;
    case 0:
      if (sigilo_tokenis('c', true)) mTextItem.mFirstBaseline = 1;
      else if (sigilo_tokenis('a', true)) mTextItem.mFirstBaseline = 2;
      else SetError(1);
      return;
    case 1: {
      double offset = 0;
      int32_t r = sigilo_token2value(&offset, 0, 0, 648);
      if (r) SetError(r == -1 ? 30 : r);
      else mTextItem.mFirstBaselineOffset = offset;
      return;
    }
    default:
      return;
  }
}

// ---- Style sheets

void SigiloScanner::TokenToStyleName(UniChar* name) {
  // `name` must have room for 256 characters: 255 and the terminating zero. A longer name is
  // reported as error 41 and cut, and the scan goes on with the shortened name.
  constexpr uint32_t kMax = 255;
  uint32_t n = uint32_t(mToken.length());
  if (n > kMax) {
    SetError(41);
    n = kMax;
  }
  mToken.copy(name, n);
  name[n] = 0;
}

// `stop` is the character that ended a scan. At a carriage return the scanner goes back to the
// text and reads it again as the end of the paragraph; at the end of the input only the end event
// is left. True means that the caller must give up.
bool SigiloScanner::TagCutShort(int32_t stop) {
  if (stop == kCR) {
    sigilo_ungetchar();
    mScanState = kInText;
    SetError(13);
    return true;
  }
  if (stop == -1) {
    SetError(12);
    mEvent = kEventEnd;
    return true;
  }
  return false;
}

void SigiloScanner::ScanStyleSheet() {
  SetErrorToken("@");
  mScanState = kInText;
  int32_t stop = sigilo_scanto(":=\r", true);
  if (TagCutShort(stop)) return;
  // The name is in mToken by now, and both branches copy what they need from it before they scan
  // further.
  if (stop == ':') return ScanStyleSheetUse();
  ScanStyleSheetDefinition();
}

// "@name:" (a paragraph style applied; "@$:" Normal, "@:" none), the name in mToken.
void SigiloScanner::ScanStyleSheetUse() {
  UniChar name[256];
  SetErrorToken("@...:");
  if (mToken.empty()) {
    mAttributes.SetNoneParagraphStyle();
    SetCurrentStyleAttributes(mAttributes);
    NotifyAgent(&ITagScannerAgent::OnPStyleApplied);
    return;
  }
  bool ok;
  if (mToken.length() == 1 && mToken[0] == '$') {
    static const UniChar kNormal[] = {'N', 'o', 'r', 'm', 'a', 'l', 0};
    // The name is spelled out because the branch for a missing style stores it in mPStyleInfo,
    // where '$' would be no usable name.
    std::memcpy(name, kNormal, sizeof kNormal);
    ok = mAttributes.SetNormalParagraphStyle();
  } else {
    TokenToStyleName(name);
    // A name that cannot be resolved is only a weak error; the style is still asked for, and its
    // absence is handled below.
    if (!PMgr().CanResolveStyle(name)) SetErrorWeak(51);
    ok = mAttributes.SetParagraphStyle(name);
  }
  if (!ok) {
    // The step stops here and leaves the name and the event behind, so that the style can be made.
    // CompletePendingStyle then looks the name up again and finishes the application.
    mPStyleInfo.Reset();
    mPStyleInfo.SetName(name);
    mEvent = kEventPStyleMissing;
    return;
  }
  SetCurrentStyleAttributes(mAttributes);
  NotifyAgent(&ITagScannerAgent::OnPStyleApplied);
}

// "@name=" and what follows it: a paragraph style, a character style (from version 2) or the
// definition of a colour or H&J, the name in mToken.
void SigiloScanner::ScanStyleSheetDefinition() {
  UniChar name[256];
  // A definition: "@name=".
  SetErrorToken("@...=");
  // The name is saved first because every later string of the definition overwrites mToken.
  TokenToStyleName(name);
  OzParagraphAttributeMgr& pinfo = mPStyleInfo.ParagraphAttributes();
  int32_t c = sigilo_getchar();
  // Ends the bracket on good and bad paths alike. Anything but ']' is error 20 and goes back to
  // the input.
  auto closing = [&] {
    int32_t e = sigilo_getchar();
    if (e != ']') {
      if (e != -1) sigilo_ungetchar();
      SetError(20);
    }
  };
  auto readName = [&](int32_t element) -> bool {
    // The element's number is noted before the scan so that an error can say which string of the
    // bracket was at fault.
    mErrorParam = element;
    int32_t r = sigilo_scanstring(true);
    if (r != 0) {
      SetError(20);
      return false;
    }
    return true;
  };
  if (c != '[') {
    if (c != -1) sigilo_ungetchar();
    // Without a bracket the version decides: before 2.0 the definition is a paragraph style, from
    // 2.0 on a character style. Either one starts from the Normal style but is based on none. The
    // character just put back is the first of the definition's own tags.
    if (mVersion < 2.0) {
      mPStyleInfo.Set(pinfo.GetNormalStyleID());
      mPStyleInfo.SetName(name);
      mPStyleInfo.SetBaseStyle(pinfo.GetNoneStyleID());
      mPStyleInfo.SetNextStyle(pinfo.GetNoneStyleID());
      mPStyleInfo.SetCharacterStyle(kInvalidUID);
      mTagState = kDefParagraphStyle;
    } else {
      mCStyleInfo.Set(mCStyleInfo.GetNormalStyleID());
      mCStyleInfo.SetName(name);
      mCStyleInfo.SetBaseStyle(mCStyleInfo.GetNoneStyleID());
      mCStyleInfo.SetNextStyle(mCStyleInfo.GetNoneStyleID());
      mTagState = kDefCharacterStyle;
    }
    return;
  }
  mPStyleInfo.Reset();
  c = sigilo_getchar();
  switch (c) {
    case 'C': case 'c':
      mTagState = kDefColor;
      closing();
      return;
    case 'H': case 'h':
      mTagState = kDefHJ;
      closing();
      return;
    case 'S': case 's':
      break;
    default:
      if (c != -1) sigilo_ungetchar();
      SetError(20);
      closing();
      return;
  }
  SetErrorToken("@...=[S]");
  c = sigilo_getchar();
  // The base name is optional, so its opening quote is only looked at here and left for readName.
  if (c != -1) sigilo_ungetchar();
  bool based = false;
  if (IsQuote(c)) {
    if (!readName(1)) return closing();
    UniChar base[256];
    TokenToStyleName(base);
    // An empty base name is allowed and means no base. A name that is not found gives error 21,
    // but the definition goes on from Normal, just as if no base had been given.
    based = base[0] && mPStyleInfo.SetBaseStyle(base);
    if (!based && base[0]) SetError(21);
  }
  if (!based) {
    mPStyleInfo.Set(pinfo.GetNormalStyleID());
    mPStyleInfo.SetBaseStyle(pinfo.GetNoneStyleID());
  }
  mPStyleInfo.SetCharacterStyle(kInvalidUID);
  mPStyleInfo.SetNextStyle(kInvalidUID);
  mPStyleInfo.SetName(name);
  // From here on CharTarget and ParaTarget lead to mPStyleInfo, so the tags after the bracket fill
  // the style. An error in a later string does not undo this.
  mTagState = kDefParagraphStyle;
  auto comma = [&] {
    int32_t n = sigilo_getchar();
    if (n == ',') return true;
    if (n != -1) sigilo_ungetchar();
    return false;
  };
  if (comma()) {
    if (!readName(2)) return closing();
    UniChar next[256];
    TokenToStyleName(next);
    // A style that names itself as the next one keeps the invalid ID set above and is not looked
    // up. The comparison ignores case. An empty name means the None style.
    if (mToken.icompare(name) != 0) {
      if (!next[0]) mPStyleInfo.SetNextStyle(pinfo.GetNoneStyleID());
      else if (!mPStyleInfo.SetNextStyle(next)) SetError(29);
    }
    // The version is tested first so that in older files the comma is not consumed; closing() then
    // reports it as error 20.
    if (mVersion >= 2.0 && comma()) {
      if (!readName(3)) return closing();
      UniChar cs[256];
      TokenToStyleName(cs);
      if (cs[0] && !mPStyleInfo.SetCharacterStyle(cs)) SetError(6);
      // A fourth string turns the definition into that of a character style: it names the base,
      // and the tag state set above for a paragraph style is replaced.
      if (comma()) {
        if (!readName(4)) return closing();
        UniChar cbase[256];
        TokenToStyleName(cbase);
        // A character style of its own: nothing of an earlier definition stays.
        mCStyleInfo.Reset();
        if (cbase[0] && !mCStyleInfo.SetBaseStyle(cbase)) SetError(6);
        mCStyleInfo.SetName(name);
        mTagState = kDefCharacterStyle;
      }
    }
  }
  closing();
}

void SigiloScanner::ScanCharacterStyleTag() {
  SetErrorToken("@");
  int32_t stop = sigilo_scanto(":>\r", true);
  UniChar name[256];
  TokenToStyleName(name);
  if (stop == ':') {
    // Whatever stands between ':' and '>' is read only to reach the end of the tag. The second
    // scan overwrites mToken, so the style name is kept and put back.
    tstring kept = mToken;
    stop = sigilo_scanto(">\r", false);
    mToken = kept;
  }
  if (TagCutShort(stop)) return;
  mScanState = kInText;
  OzCharacterAttributeMgr& chars = CMgr();
  bool ok;
  if (!name[0]) {
    ok = chars.SetNoneStyle();
  } else if (name[0] == '$' && !name[1]) {
    static const UniChar kNormal[] = {'N', 'o', 'r', 'm', 'a', 'l', 0};
    std::memcpy(name, kNormal, sizeof kNormal);
    ok = chars.SetNormalStyle();
  } else if (name[0] == '$' && (name[1] == 'P' || name[1] == 'p') && !name[2]) {
    // The writer writes "$p": either case means the paragraph style's character style.
    ok = chars.SetStyleID(PMgr().GetCharacterStyleID());
  } else {
    if (!chars.CanResolveStyle(name)) SetErrorWeak(51);
    ok = chars.SetStyle(name);
  }
  if (!ok) {
    // As with paragraph styles, the name and the event are left for CompletePendingStyle. The
    // closing '>' has been consumed, so the tag is not read a second time.
    mCStyleInfo.Reset();
    mCStyleInfo.SetName(name);
    mEvent = kEventCStyleMissing;
    return;
  }
  SetCurrentStyleAttributes(mAttributes);
  NotifyAgent(&ITagScannerAgent::OnCStyleApplied);
}

// Inside a colour or H&J definition a tag is skipped whole.
void SigiloScanner::SkipDefinitionTag() {
  // Only '>' or the end of the input stops the loop. A carriage return does not, so a tag in such
  // a definition may run over several lines.
  for (;;) {
    int32_t c = sigilo_getchar();
    if (c == '>') break;
    if (c == -1) {
      mEvent = kEventEnd;
      break;
    }
  }
  mScanState = kInText;
}

// The step after an application of a missing style: the agent has made it.
void SigiloScanner::CompletePendingStyle() {
  // mEvent must still hold the event of the missing style, as it chooses between the two cases and
  // any other value does nothing. The style is looked up by name again; if it still cannot be
  // found, None is applied so that the text has a definite style. The agent then gets the same
  // notice as for a style found at once.
  if (mEvent == kEventPStyleMissing) {
    UID id = PMgr().FindStyleID(mPStyleInfo.GetName());
    PMgr().SetStyleID(id.IsValid() ? id : PMgr().GetNoneStyleID());
    SetCurrentStyleAttributes(mAttributes);
    NotifyAgent(&ITagScannerAgent::OnPStyleApplied);
  } else if (mEvent == kEventCStyleMissing) {
    UID id = CMgr().FindStyleID(mCStyleInfo.GetName());
    CMgr().SetStyleID(id.IsValid() ? id : CMgr().GetNoneStyleID());
    SetCurrentStyleAttributes(mAttributes);
    NotifyAgent(&ITagScannerAgent::OnCStyleApplied);
  }
}
