// The scanner's steps: the lexer's text, tag and style sheet line states, how text becomes
// runs, the style sheet lines after "@", and the output state machine with its follow-up
// states that closes open objects innermost first.
#include <cstring>

#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xtension/ozdoc.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

constexpr SInt32 kCR = 13;
// Bits of a table level's first flag byte. Bit 0 comes from pendingtablebit when the level opens,
// and state 24 turns these two on as a cell begins.
constexpr UInt8 kLevelInCell = 0x02, kLevelText = 0x04;

// Nulls the handle after freeing it, so a second call on the same field does nothing.
void DisposeH(Handle* h) {
  if (*h) DisposeHandle(*h);
  *h = nullptr;
}

// Outside a table text passes. Inside one it passes only while the innermost level has kLevelText,
// which state 24 sets for a box whose content is 3.
bool TextAllowed(const sigilo_scanner* s) {
  return s->tablelevel < 0 || (s->tableflags[s->tablelevel][0] & kLevelText) != 0;
}

using sigilo_scan::SetName;

// Appends a code point to the run; true when the run is then to be delivered.
bool Append(sigilo_scanner* s, SInt32 c) {
  s->runlen = SInt16(s->runlen + xcsputc(s->run + s->runlen, c));
  // 254 units is the most a run holds without being delivered. A surrogate pair added at exactly
  // 254 takes it to 256, so the run buffer must have room for that. A paragraph-ending character,
  // a kern or a special kind also ends the run, because such attributes belong to a single
  // character.
  return s->runlen > 254 || c == 11 || c == 12 || c == kCR || s->curchar.kern != 0 || s->curchar.specialkind != 0;
}

// Falls back on prevchar when the run is empty, so a quotation mark at the start of a run is still
// judged by what came before it.
SInt32 PreviousChar(const sigilo_scanner* s) { return s->runlen > 0 ? s->run[s->runlen - 1] : s->prevchar; }

// A style sheet name of the line into a definition record's name: 63 units at most, with
// error 41 for a longer one.
void StoreName(sigilo_scanner* s, xchar* name, SInt32* namelen, const xchar* from, bool overflow) {
  SInt32 n = xcslen(from);
  if (n >= kSigiloNameSize || overflow) {
    // A 70-unit name is cut to 63 units, or to 62 if unit 62 (counting from 0) is a high
    // surrogate. An overflowed token raises the error even when its kept part would fit.
    n = n >= kSigiloNameSize ? kSigiloNameSize - 1 : n;
    if (n > 0 && OzUniIsHighSurrogate(from[n - 1])) --n;  // a pair is never cut in two
    if (!s->error) s->error = 41;
  }
  ucscpyn(name, kSigiloNameSize, from, n);
  *namelen = n;
}

// The document's first paragraph (and its character) style sheet into the scratch records,
// when a style sheet cannot be fetched.
void FirstStyles(sigilo_scanner* s) {
  stylesheetrec rec{};
  if (ozlib_getparastylebyindex(&rec, 0, s->document)) {
    s->parascratch.paraattrs = rec.para;
    s->parascratch.charattrs = rec.chars;
    s->parascratch.charstyle = rec.charstyle;
    // The scratch record takes over the fetched tabs handle, so its old one is freed first. No
    // tabs means a count of 0, whatever the record says.
    DisposeH(&s->parascratch.tabs);
    s->parascratch.tabs = rec.tabs;
    s->parascratch.tabcount = rec.tabs ? rec.tabcount : 0;
  }
  stylesheetrec crec{};
  if (ozlib_getcharstylebyindex(&crec, 0, s->document)) s->charscratch.charattrs = crec.chars;
}

// Applies paragraph style sheet `id` as a line of "@name:" does.
void ApplyParaStyle(sigilo_scanner* s, SInt32 id) {
  s->parastyle = id;
  DisposeH(&s->tabs);
  s->tabcount = 0;
  if (sigilo_fetchparastyle(s, id)) {
    s->charstyle = s->parascratch.charstyle;
    if (sigilo_fetchcharstyle(s, s->charstyle)) s->parastylechars = s->charscratch.charattrs;
    // The character attributes come from the linked character style sheet if it can be fetched. If
    // not, parastylechars keeps its earlier value and that is used here.
    s->curchar = s->parastylechars;
    s->curpara = s->parascratch.paraattrs;
    Handle h = s->parascratch.tabs;
    // The tabs are duplicated because the scratch record keeps its own handle, and sharing one
    // would free it twice. If the copy fails, the paragraph is left with no tabs and a count of 0.
    if (h && HandToHand(&h) == noErr) {
      s->tabs = h;
      s->tabcount = s->parascratch.tabcount;
    }
  } else {
    FirstStyles(s);
    s->charstyle = 0;
  }
  // A special kind copied in with the attributes would make Append deliver a run after each
  // character.
  s->curchar.specialkind = 0;
}

// "@name:" — the name is the token.
void ApplyLine(sigilo_scanner* s, bool overflow) {
  const xchar* name = s->token;
  // An empty name, "@:", stands for style sheet 0, and "@$:" for style sheet 1. Neither is looked
  // up by name.
  if (name[0] == 0) {
    ApplyParaStyle(s, 0);
    return;
  }
  if (name[0] == '$' && name[1] == 0) {
    ApplyParaStyle(s, 1);
    return;
  }
  SInt16 id = 0;
  if (sigilo_getparastylebyname(nullptr, &id, name, s->document)) {
    ApplyParaStyle(s, id);
    return;
  }
  // An unknown name is handed to the caller as state 5. The next step enters state 0, which looks
  // the name up again and applies the style sheet if it exists by then.
  StoreName(s, s->paradef.name, &s->paradef.namelen, name, overflow);
  sigilo_setstate(s, 5);
}

// A quoted parameter of "[S": 1 when one was read (the token holds it), 0 when the list
// ended, -1 on a failure (error 20).
SInt32 DefinitionParameter(sigilo_scanner* s, bool first) {
  SInt32 c;
  do c = sigilo_getc(s);
  while (c == ' ' || c == '\t');
  // The character that ends the list is put back, because DefineLine checks for the "]" itself
  // once the parameters are done.
  if (c == ']' || c < 0 || c == kCR) {
    sigilo_ungetc(s);
    return 0;
  }
  // Only parameters after the first need a comma before them. Anything else there ends the list
  // without an error, and the caller's check for "]" then reports it.
  if (!first) {
    if (c != ',') {
      sigilo_ungetc(s);
      return 0;
    }
  } else {
    sigilo_ungetc(s);
  }
  // The error is set aside while the string is read and restored afterwards, so the first error of
  // the line is the one reported and the string reader's own code becomes 20.
  SInt32 keep = s->error;
  s->error = 0;
  if (!sigilo_scanstring(s, nullptr)) {
    s->error = keep ? keep : 20;
    return -1;
  }
  s->error = keep;
  return 1;
}

// The base of a definition: paragraph style sheet `id` into the definition record.
bool DefineFromPara(sigilo_scanner* s, SInt32 id, bool byIndex) {
  stylesheetrec rec{};
  bool ok = byIndex ? ozlib_getparastylebyindex(&rec, SInt16(id), s->document)
                    : ozlib_getparastylebyid(&rec, SInt16(id), s->document);
  if (!ok) return false;
  s->paradef.paraattrs = rec.para;
  DisposeH(&s->paradef.tabs);
  // Ownership of the fetched tabs passes to the definition record, whose old handle was freed just
  // above.
  s->paradef.tabs = rec.tabs;
  s->paradef.tabcount = rec.tabs ? rec.tabcount : 0;
  stylesheetrec crec{};
  // The linked character style sheet wins over the character attributes stored in the paragraph
  // style sheet, which serve only when the link cannot be resolved.
  if (ozlib_getcharstylebyid(&crec, rec.charstyle, s->document))
    s->paradef.charattrs = crec.chars;
  else
    s->paradef.charattrs = rec.chars;
  return true;
}

// "@name=" — the name is the token.
void DefineLine(sigilo_scanner* s, bool overflow) {
  xchar name[kSigiloTokenSize];
  // The name is copied out first, since reading the bracket's parameters overwrites the token.
  xcscpy(name, kSigiloTokenSize, s->token);
  xchar stored[kSigiloNameSize];
  SInt32 storedlen = 0;
  StoreName(s, stored, &storedlen, name, overflow);
  SInt32 c = sigilo_getc(s);
  if (c != '[') {
    if (c >= 0) sigilo_ungetc(s);
    // The major version sits in the high 16 bits, so this tests for version 2 or later. From there
    // on, a definition without "[" is a character style sheet; before that it is a paragraph style
    // sheet based on the first one.
    if (s->version >= (2 << 16)) {
      stylesheetrec crec{};
      if (ozlib_getcharstylebyindex(&crec, 0, s->document)) s->chardef.charattrs = crec.chars;
      xcscpy(s->chardef.name, kSigiloNameSize, stored);
      s->chardef.namelen = storedlen;
      s->defmode = 2;
    } else {
      DefineFromPara(s, 0, true);
      stylesheetrec crec{};
      if (ozlib_getcharstylebyindex(&crec, 0, s->document)) s->paradef.charattrs = crec.chars;
      s->paradef.charstyle = -2;
      xcscpy(s->paradef.name, kSigiloNameSize, stored);
      s->paradef.namelen = storedlen;
      s->defmode = 1;
    }
    return;
  }
  c = sigilo_getc(s);
  switch (c) {
    // Modes 3 and 4 only mark the definition as open. The step loop reads over its tags, and the
    // paragraph's end closes it with state 8 or 9.
    case 'C': case 'c': s->defmode = 3; return;
    case 'H': case 'h': s->defmode = 4; return;
    case 'S': case 's': break;
    default:
      if (c == kCR) sigilo_ungetc(s);  // the line's end stays for the text
      s->error = 20;
      return;
  }
  SetName(s, "@...=[S]");
  // 1. Based on.
  SInt32 got = DefinitionParameter(s, true);
  if (got < 0) return;
  s->parampos = 1;
  bool based = false;
  if (got > 0 && s->token[0]) {
    SInt16 id = 0;
    if (sigilo_getparastylebyname(nullptr, &id, s->token, s->document) && DefineFromPara(s, id, false))
      based = true;
    else if (!s->error)
      s->error = 21;
  }
  // With no base named, or one that cannot be found, the definition starts from the document's
  // first paragraph style sheet, so paradef does not carry over attributes from an earlier
  // definition.
  if (!based) DefineFromPara(s, 0, true);
  // 2. The definition itself.
  s->paradef.charstyle = -2;
  s->paradef.nextstyle = -1;
  xcscpy(s->paradef.name, kSigiloNameSize, stored);
  s->paradef.namelen = storedlen;
  s->defmode = 1;
  // 3. Next style.
  if (got > 0 && (got = DefinitionParameter(s, false)) > 0) {
    s->parampos = 2;
    // A style sheet that names itself as the next one is not looked up, as it may not exist yet;
    // nextstyle then stays -1. An empty name gives 0, and an unknown one leaves -1 with error 29.
    if (xcsicmp(s->token, stored) != 0) {
      SInt16 id = 0;
      if (s->token[0] == 0)
        s->paradef.nextstyle = 0;
      else if (sigilo_getparastylebyname(nullptr, &id, s->token, s->document))
        s->paradef.nextstyle = id;
      else if (!s->error)
        s->error = 29;
    }
  }
  if (got < 0) return;
  // 4. Character style sheet, 5. a character style sheet definition's base.
  if (got > 0 && s->version >= (2 << 16)) {
    if ((got = DefinitionParameter(s, false)) > 0) {
      s->parampos = 3;
      SInt16 id = 0;
      if (s->token[0] && sigilo_getcharstylebyname(nullptr, &id, s->token, s->document))
        s->paradef.charstyle = id;
      else if (s->token[0] && !s->error)
        s->error = 6;
      // A fourth parameter turns the line into a character style sheet definition: defmode goes
      // from 1 to 2, so the tags that follow change chardef and the paragraph's end gives state 6
      // instead of 4.
      if ((got = DefinitionParameter(s, false)) > 0) {
        s->parampos = 4;
        stylesheetrec crec{};
        if (sigilo_getcharstylebyname(&crec, &id, s->token, s->document)) {
          s->chardef.charattrs = crec.chars;
          // chardef keeps only the character attributes, so the record's tabs handle has to be
          // freed here.
          DisposeH(&crec.tabs);
        } else if (!s->error) {
          s->error = 6;
        }
        xcscpy(s->chardef.name, kSigiloNameSize, stored);
        s->chardef.namelen = storedlen;
        s->defmode = 2;
      }
    }
    if (got < 0) return;
  }
  c = sigilo_getc(s);
  // A missing "]" is reported, but the mode already set stays, so the rest of the line is still
  // taken as the definition's.
  if (c != ']') {
    if (c >= 0) sigilo_ungetc(s);
    if (!s->error) s->error = 20;
  }
}

// The line after "@": an application or a definition.
void StyleLine(sigilo_scanner* s) {
  // The lexer goes back to text before anything can fail, so whatever follows the name is read as
  // text and tags.
  s->lexstate = kSigiloInText;
  SetName(s, "@");
  SInt16 overflow = 0;
  SInt32 stop = sigilo_scanto(s, &overflow, ":=\r");
  if (stop == kCR) {
    // The return is put back so that it still ends the paragraph when read as text.
    sigilo_ungetc(s);
    s->error = 13;
  } else if (stop < 0) {
    if (!sigilo_outputifneeded(s)) sigilo_setstate(s, 28);
    s->error = 12;
  } else if (stop == ':') {
    SetName(s, "@...:");
    ApplyLine(s, overflow != 0);
  } else {
    SetName(s, "@...=");
    DefineLine(s, overflow != 0);
  }
}

// The targets of attribute tags by the definition mode.
sigilo_target Targets(sigilo_scanner* s) {
  switch (s->defmode) {
    case 1: return {&s->paradef.charattrs, &s->paradef.paraattrs, &s->paradef.tabcount, &s->paradef.tabs};
    // A character style sheet has no paragraph attributes or tabs, so those targets are null and
    // the tag reader must allow for that.
    case 2: return {&s->chardef.charattrs, nullptr, nullptr, nullptr};
    default: return {&s->curchar, &s->curpara, &s->tabcount, &s->tabs};
  }
}

// A state that closes an object of a kind: the object of that kind is the top one.
SInt32 EndStateOfTop(const sigilo_scanner* s) {
  // An object's kind is the number of the state that closes it: 11 for a box, 21 for a table, 25
  // for a cell. The result can therefore go straight to sigilo_setstate, with 0 meaning that
  // nothing is open.
  if (s->objtop < 0 || !s->objstack) return 0;
  return reinterpret_cast<const sigilo_objelement*>(*s->objstack)[s->objtop].kind;
}

bool KindIsOpen(const sigilo_scanner* s, SInt32 kind) {
  for (SInt32 i = 0; i <= s->objtop && s->objstack; ++i)
    if (reinterpret_cast<const sigilo_objelement*>(*s->objstack)[i].kind == kind) return true;
  return false;
}

// An open catalog hidden-text block is closed by a box or table beginning or ending in it.
void CloseCatalogBlock(sigilo_scanner* s) {
  if (!s->incataloghidden) return;
  s->incataloghidden = 0;
  s->error = 43;
}

}  // namespace

// ---- Output state machine ----

SInt16 sigilo_outputifneeded(sigilo_scanner* s) {
  // Returns 1 when a run is ready for the caller as state 3. A return of 0 does not mean nothing
  // happened: inside a definition the text is dropped, and a paragraph end may have set state 4,
  // 6, 8 or 9. Callers therefore test outstate as well.
  if (s->runlen <= 0) return 0;
  xchar last = s->run[s->runlen - 1];
  s->runendspara = (last == 11 || last == 12 || last == kCR) ? 1 : 0;
  if (s->defmode == 0) {
    s->prevchar = last;
    s->outstate = 3;
    return 1;
  }
  // A definition's or the header line's text is no text of the story.
  s->runlen = 0;
  if (s->runendspara) {
    switch (s->defmode) {
      case 1: sigilo_setstate(s, 4); break;
      case 2: sigilo_setstate(s, 6); break;
      case 3: sigilo_setstate(s, 8); break;
      case 4: sigilo_setstate(s, 9); break;
      default: s->defmode = 0; break;
    }
  }
  return 0;
}

// Returns 1 when state n itself is entered. It returns 0 when n is refused, or when an inner
// object has to be closed first; n then waits in followstate. Each step closes one object, and the
// caller sees its state before the next one is closed.
SInt16 sigilo_setstate(sigilo_scanner* s, SInt32 n) {
  switch (n) {
    // Each step begins here, finishing what the last delivered state left to do. Objects are
    // popped now and not when their end state was set, so the caller still finds them on the stack
    // while handling it.
    case 0: {
      switch (s->outstate) {
        case 5: {
          SInt16 id = 0;
          if (sigilo_getparastylebyname(nullptr, &id, s->paradef.name, s->document))
            ApplyParaStyle(s, id);
          else
            s->parastyle = 0;
          break;
        }
        case 7: {
          SInt16 id = 0;
          if (sigilo_getcharstylebyname(nullptr, &id, s->chardef.name, s->document) &&
              sigilo_fetchcharstyle(s, id)) {
            s->charstyle = id;
            s->curchar = s->charscratch.charattrs;
          } else {
            s->charstyle = 0;
          }
          break;
        }
        case 11:
        case 25: sigilo_popobject(s); break;
        case 21:
          sigilo_popobject(s);
          if (s->tablelevel >= 0) --s->tablelevel;
          break;
        case 28: return 0;
        default: break;
      }
      // For a table end with a box open inside a cell, the stack is 21, 25, 11. State 11 is
      // delivered first with 21 waiting; the next step pops the box, tries 21 again and delivers
      // 25; the one after pops the cell and delivers 21 itself. The field is cleared before the
      // call because that call may set it again.
      if (s->followstate) {
        SInt32 f = s->followstate;
        s->followstate = 0;
        sigilo_setstate(s, f);
        return 0;
      }
      s->outstate = 0;
      return 1;
    }
    case 2:
      s->followstate = 0;
      s->defmode = 0;
      s->outstate = 2;
      return 1;
    case 4: case 6: case 8: case 9:
      s->defmode = 0;
      s->outstate = n;
      return 1;
    case 10:
    case 20:
      if (n == 20) {
        // tablelevel is an index, with -1 for no table, so the check must come before the
        // increment that indexes tableflags.
        if (s->tablelevel + 1 >= kSigiloTableLevels) {
          s->error = 1;
          return 0;
        }
        ++s->tablelevel;
        // Only bit 0 is taken, which leaves the cell and text bits clear: text directly inside a
        // table is skipped until a cell allows it.
        s->tableflags[s->tablelevel][0] = UInt8(s->pendingtablebit & 1);
      }
      if (s->placesize.anchored) CloseCatalogBlock(s);
      // The closing state's number is pushed as the kind, 11 for state 10 and 21 for state 20.
      sigilo_pushobject(s, n == 10 ? 11 : 21);
      s->outstate = n;
      return 1;
    case 11:
    case 25: {
      if (n == 25 && s->tablelevel >= 0) s->tableflags[s->tablelevel][0] &= UInt8(~(kLevelInCell | kLevelText));
      SInt32 top = EndStateOfTop(s);
      if (top == n) {
        CloseCatalogBlock(s);
        // A waiting state means the box is being closed by something outside it and not by its own
        // end. The end of the text, 28, closes it without this error.
        if (n == 11 && s->followstate && s->followstate != 28) s->error = 47;
        s->outstate = n;
        return 1;
      }
      // An end with no object of its kind open closes nothing and waits for nothing.
      if (top == 0 || !KindIsOpen(s, n)) {
        s->error = 25;
        return 0;
      }
      s->followstate = n;
      sigilo_setstate(s, top);
      return 0;
    }
    case 21:
      if (s->followstate && s->followstate != 28) s->error = 48;
      [[fallthrough]];
    case 22:
    case 23:
    case 24: {
      if (s->tablelevel >= 0) {
        UInt8& f = s->tableflags[s->tablelevel][0];
        // These flags are set even if an open cell must be closed first. State 25 then clears
        // them, and they are set again when the waiting state is retried, so pendingbox must stay
        // unchanged until then.
        f = UInt8(n == 24 ? (f | kLevelInCell) : (f & ~kLevelInCell));
        f = UInt8(n == 24 && s->pendingbox.content == 3 ? (f | kLevelText) : (f & ~kLevelText));
      }
      SInt32 top = EndStateOfTop(s);
      if (top == 21 || s->tablelevel < 0 || top == 0) {
        if (n == 21 && top != 21) {  // no table open: nothing to close
          s->error = 25;
          return 0;
        }
        s->outstate = n;
        // The cell goes on the stack as kind 25, so the next cell or the table's end finds it on
        // top and closes it first.
        if (n == 24) sigilo_pushobject(s, 25);
        return 1;
      }
      s->followstate = n;
      sigilo_setstate(s, top);
      return 0;
    }
    case 28: {
      SInt32 top = EndStateOfTop(s);
      // The end of the text waits until the stack is empty, one object per step. Once state 28 is
      // set, the step function returns at once.
      if (top != 0) {
        s->followstate = 28;
        sigilo_setstate(s, top);
        return 0;
      }
      s->outstate = 28;
      return 1;
    }
    default:
      s->outstate = n;
      return 1;
  }
}

// ---- One step ----

SInt16 sigilo_stepscanner(sigilo_scanner* s) {
  if (s->outstate == 28) return 0;
  s->curchar.specialkind = 0;
  // The 0x80 style bit lasts for one step only and is taken off before more text is read.
  if (s->oneshotnobreak) {
    s->curchar.style &= UInt16(~0x80u);
    s->oneshotnobreak = 0;
  }
  s->runlen = 0;
  s->runendspara = 0;
  s->stepword = 0;
  s->error = 0;
  s->tagname[0] = 0;
  s->parampos = 0;
  // A result of 0 means a waiting state has been dealt with, and the caller must see it before
  // more input is read.
  if (!sigilo_setstate(s, 0)) return 0;
  for (;;) {
    if (s->lexstate == kSigiloInText) {
      for (;;) {
        // Plain text straight from the read window: the units that need no rule of their own.
        if (s->window > 0 && s->curchar.kern == 0 && s->curchar.specialkind == 0 && TextAllowed(s)) {
          const bool smart = s->smartquotes != 0;
          // With 250 units in the run and 40 in the window, 5 are taken; the run reaches 255 and
          // is delivered. The limit also keeps the copy inside the run.
          SInt32 room = 255 - s->runlen, take = s->window < room ? s->window : room, i = 0;
          const xchar* from = s->readptr;
          for (; i < take; ++i) {
            xchar u = from[i];
            if (u < 32 || u == '<' || u == '@' || (u >= 0xD800 && u < 0xE000) ||
                (smart && (u == '-' || u == '\'' || u == '"')))
              break;
          }
          if (i > 0) {
            std::memcpy(s->run + s->runlen, from, size_t(i) * 2);
            s->runlen = SInt16(s->runlen + i);
            s->readptr += i;
            s->window -= i;
            if (s->runlen > 254) {
              sigilo_outputifneeded(s);
              return 0;
            }
          }
        }
        SInt32 c = sigilo_getc(s);
        if (c < 0) {
          // Pending text goes out first. The end state is left for the next step, which reaches
          // this point with an empty run.
          if (!sigilo_outputifneeded(s) && s->outstate == 0) sigilo_setstate(s, 28);
          return 0;
        }
        // Tags are recognised even where text is not allowed, since the tag that begins the next
        // cell or ends the table has to be seen there.
        if (c == '<' && s->tagson) {
          s->lexstate = kSigiloInTag;
          break;
        }
        if (!TextAllowed(s)) continue;
        if (c == '@' && s->tagson) {
          s->lexstate = kSigiloAfterAt;
          break;
        }
        if (OzUniIsHighSurrogate(UInt32(c))) {  // a pair goes into the run whole
          SInt32 d = sigilo_getc(s);
          if (OzUniIsLowSurrogate(UInt32(d))) {
            c = SInt32(OzUniJoinSurrogates(UniChar(c), UniChar(d)));
          } else {
            if (d >= 0) sigilo_ungetc(s);
            c = '?';  // half a character alone is no character
          }
        } else if (OzUniIsLowSurrogate(UInt32(c))) {
          c = '?';
        }
        if (c >= 32) {
          if (s->smartquotes) {
            if (c == '-') {
              // Two hyphens become one em dash. After a single hyphen the character read ahead is
              // put back.
              SInt32 d = sigilo_getc(s);
              if (d == '-')
                c = 0x2014;
              else if (d >= 0)
                sigilo_ungetc(s);
            } else if (c == '\'') {
              c = sigilo_ispreopen(PreviousChar(s), 39) ? 0x2018 : 0x2019;
            } else if (c == '"') {
              c = sigilo_ispreopen(PreviousChar(s), 34) ? s->openquote : s->closequote;
            }
          }
        } else if (!s->rawcontrols) {
          switch (c) {
            case 7: case 9: case 11: case 12: case 13: case 15: case 17: case 18: case 19: case 20: case 29: case 30:
              break;
            case 16: c = 0x2008; break;
            case 31: c = 0xAD; break;
            // Other control characters are dropped. A line feed (10) is one of them, so a return
            // and line feed pair ends just one paragraph.
            default: c = -1; break;
          }
          if (c < 0) continue;
        }
        // In a definition the full run is discarded and no state is set, so the loop simply reads
        // on.
        if (Append(s, c) && (sigilo_outputifneeded(s) || s->outstate != 0)) return 0;
        if (s->outstate != 0) return 0;  // a definition ended with its paragraph
        if (s->error) {
          s->outstate = 1;
          return 0;
        }
      }
      // Text before a "<" or "@" is delivered first. lexstate has already changed, so the next
      // step goes straight to the tag or style line.
      if (sigilo_outputifneeded(s) || s->outstate != 0) return 0;
      continue;
    }
    if (s->lexstate == kSigiloInTag) {
      if (s->defmode == 3 || s->defmode == 4 || s->defmode > 5) {
        // A colour's or an H&J's definition: its tags are read over.
        SInt32 c;
        do c = sigilo_getc(s);
        while (c >= 0 && c != '>');
        s->lexstate = kSigiloInText;
        continue;
      }
      sigilo_target target = Targets(s);
      s->error = 0;
      s->tagname[0] = 0;
      s->parampos = 0;
      sigilo_readtag(s, target);
      // After a box, table or other object state the previous character counts as a space, so a
      // quotation mark that follows is not judged by text before the object.
      if (s->outstate == 7 || (s->outstate >= 10 && s->outstate <= 28)) {
        s->prevchar = ' ';
        return 0;
      }
      if (sigilo_outputifneeded(s) || s->outstate != 0) return 0;
      if (s->error) {
        s->outstate = 1;
        return 0;
      }
      // A tag that only changed attributes gives the caller nothing, so reading goes on in the
      // same step.
      continue;
    }
    StyleLine(s);
    if (s->error) {
      s->outstate = 1;
      return 0;
    }
    if (s->outstate != 0) return 0;
  }
}
