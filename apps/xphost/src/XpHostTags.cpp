// xphost's tag actions: a tag file read into a text box's story through the XTension's tag
// reader, and a story listed run by run.
#include "Actions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPText.h"
#include "xpress/XPTextFormats.h"
#include "xtension/ozcvt.h"
#include "xtension/ozlib.h"
#include "xtension/sigilo.h"
#include "xtension/sigilo_out.h"

namespace {

// UTF-8 of UTF-16 units (pairs joined, a half alone as U+FFFD), returns as \r.
std::string Text(const std::u16string& s) {
  // Walks the units by code point: OzUniCharAt sets w to the units it used, so a surrogate pair
  // moves i on by two and is never split. Quotes and backslashes are escaped because callers print
  // the result between double quotes.
  std::string out;
  const UniChar* units = reinterpret_cast<const UniChar*>(s.data());
  for (size_t i = 0, width = 1; i < s.size(); i += width) {
    int32_t w;
    UInt32 c = OzUniCharAt(units + i, int64_t(s.size() - i), &w);
    width = size_t(w);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 32) {
      char b[8];
      // A tab, for instance, comes out as \x09; four characters and the end byte fit the buffer of
      // eight.
      std::snprintf(b, sizeof b, "\\x%02X", unsigned(c));
      out += b;
    } else {
      // Converts the original w units rather than c, so a joined pair goes in whole.
      out += OzUTF16ToUTF8(units + i, w);
    }
  }
  return out;
}

std::string QX(QXStringRef s) { return Text(TakeQX(s)); }

// Bit i of the style word stands for kNames[i], so 5 (bits 0 and 2) gives "bold+underline". Bits
// from 13 up are not looked at, and a word with only those set reads as "plain".
std::string Style(UInt16 bits) {
  static const char* const kNames[] = {"bold",      "italic", "underline", "outline",   "shadow",
                                       "superscript", "subscript", "no-break", "superior", "strike",
                                       "all-caps",  "small-caps", "word-underline"};
  std::string out;
  for (int i = 0; i < 13; ++i)
    if (bits & (1u << i)) out += std::string(out.empty() ? "" : "+") + kNames[i];
  return out.empty() ? "plain" : out;
}

// The box of a number in the document's list (1 = first made), or its first text box.
bool TextBox(XPDocRef doc, const std::string& word, boxid* box, const std::string& action, std::string* error) {
  // A negative text length marks a box that holds no text. That test rejects a numbered box and,
  // without a number, passes over boxes until one has a story, which may be empty.
  std::vector<boxid> all = xtgetboxes(doc, 0);
  if (!word.empty()) {
    char* end = nullptr;
    long k = std::strtol(word.c_str(), &end, 10);
    // The *end test refuses "3x" as well as "abc", where strtol stops at the first letter.
    // Checking k < 1 first keeps a negative number from turning into a huge size_t.
    if (!end || *end || k < 1 || size_t(k) > all.size()) return ScriptFail(error, action + ": no box " + word);
    *box = all[size_t(k) - 1];
    if (xtgettextlength(*box) < 0) return ScriptFail(error, action + ": box " + word + " is no text box");
    return true;
  }
  for (boxid b : all)
    if (xtgettextlength(b) >= 0) {
      *box = b;
      return true;
    }
  return ScriptFail(error, action + ": the document has no text box");
}

// The inverse of the numbering TextBox accepts, so a printed number can be typed back. A box that
// is not in the list gives one more than the count: 5 for a list of four.
size_t NumberOf(XPDocRef doc, boxid box) {
  std::vector<boxid> all = xtgetboxes(doc, 0);
  return size_t(std::find(all.begin(), all.end(), box) - all.begin()) + 1;
}

// The message of a reader error: the XTension's own text of the code, with the tag and
// parameter that failed and the character where it did.
std::string ReaderError(const sigilo_scanner& s, const std::string& file) {
  // Pascal strings: byte 0 holds the length and the characters start at 1. GetIndString leaves an
  // empty string when there is no such entry, and the message then falls back to "error".
  Str255 text;
  GetIndString(text, 29610, SInt16(s.error));
  std::string why(reinterpret_cast<const char*>(text + 1), text[0]);
  std::string name(reinterpret_cast<const char*>(s.tagname + 1), s.tagname[0]);
  std::ostringstream o;
  // The place is s.position plus how far the read pointer stands into the buffer: position 4096
  // with the pointer 10 in gives 4106.
  o << "import-tags: " << file << ": character " << s.position + (s.readptr - s.readbuf) << ": ";
  if (!name.empty()) o << "tag <" << name << ">";
  // When errarg is set the parameter number is left out, and the number of the failed check is
  // given at the end instead.
  if (s.parampos > 0 && !s.errarg) o << " parameter " << s.parampos;
  if (!name.empty()) o << ": ";
  o << (why.empty() ? "error" : why) << " (error " << s.error << ")";
  if (s.errarg) {
    // The box checks: 1 and 3 the width, 2 and 4 the height (anchored, free).
    o << ", check " << s.errarg;
    if (s.errarg == 1 || s.errarg == 3) o << ": the box is too narrow for its frame, insets, gutters and columns";
    if (s.errarg == 2 || s.errarg == 4) o << ": the box is too short for its frame and insets";
  }
  return o.str();
}

// The message of a file whose bytes stop making text before its end: the reader then met an
// end that is not there, so what it says (a tag cut off, say) is not what went wrong.
std::string StreamError(const sigilo_scanner& s, const std::string& file) {
  std::ostringstream o;
  o << "import-tags: " << file << ": ";
  if (s.stream.error == kTextMalformedInputErr) {
    static const char* const kNames[] = {"",      "ASCII",    "Windows Latin", "Mac Roman", "UTF-8",
                                         "UTF-16", "UTF-16", "UTF-32",        "UTF-32"};
    // The encoding constant is the index into kNames, so the table has to keep their order and
    // reach kOzEncUTF32BE. Zero or anything outside the range prints "valid" instead.
    const SInt32 e = s.stream.encoding;
    o << "character " << s.position + (s.readptr - s.readbuf) << ": the bytes there are not "
      << (e > 0 && e <= kOzEncUTF32BE ? kNames[e] : "valid") << " text";
  } else {
    o << "the file cannot be read to its end";
  }
  o << " (error " << s.stream.error << ")";
  return o.str();
}

// Appends to the story: the scanner is primed with the attributes at the story's end, then
// stepped, and each outstate it reports is turned into a call that inserts at pos. A failure
// inside the loop breaks out instead of returning, so that the clean-up below is reached on every
// path once the file is open.
bool ImportTags(const std::vector<std::string>& w, std::ostream& out, std::string* error) {
  XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return ScriptFail(error, "import-tags: no document is open");
  if (w.size() < 2 || w.size() > 3) return ScriptFail(error, "import-tags: give the tag file and, if you like, a text box");
  boxid box;
  if (!TextBox(doc, w.size() == 3 ? w[2] : "", &box, "import-tags", error)) return false;
  const std::string& file = w[1];
  FSRef ref;
  FSSpec spec;
  SInt16 refnum = 0;
  // The path becomes an FSRef, then an FSSpec, then an open data fork. Each step needs the one
  // before, and the || stops at the first that fails, with nothing yet open to close.
  if (OzFSRefFromPOSIXPath(file.c_str(), &ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr ||
      FSpOpenDF(&spec, fsRdPerm, &refnum) != noErr)
    return ScriptFail(error, "import-tags: cannot open \"" + file + "\"");

  // Both the insertion point and the mark to roll back to: what this import adds lies between
  // start and pos.
  const SInt32 start = xtgettextlength(box);
  auto s = std::make_unique<sigilo_scanner>();
  sigilo_initfilescanner(s.get(), kSigiloTagsOn, refnum, 0, 0, doc);
  ozstream_setencoding(&s->stream, kOzEncMacRoman, 1);  // Mac Roman unless a mark or pattern says otherwise
  sigilo_xtsetup();
  // The current attributes are those at the insertion point.
  SInt16 style = 0;
  // The last character stands for the insertion point: a story of 12 positions is read at 11, an
  // empty one at 0.
  xtgetcharattrs(box, start > 0 ? start - 1 : 0, &s->curchar, &style);
  xtgetparaattrs(box, start > 0 ? start - 1 : 0, &s->curpara, nullptr, nullptr);
  // If the story ends in a page number character, its kind must not carry over to the ordinary
  // text that follows.
  s->curchar.specialkind = 0;
  // The style sheets there give the "$" values.
  SInt16 parastyle = 0;
  xtgetparaattrs(box, start > 0 ? start - 1 : 0, nullptr, &parastyle, nullptr);
  s->parastyle = parastyle;
  s->charstyle = style;
  // The paragraph style's own character style is looked up through parascratch, and its attributes
  // are copied out of charscratch at once, because the next fetch of a character style uses the
  // same scratch record.
  if (sigilo_fetchparastyle(s.get(), parastyle) && sigilo_fetchcharstyle(s.get(), s->parascratch.charstyle))
    s->parastylechars = s->charscratch.charattrs;
  sigilo_fetchcharstyle(s.get(), style);
  sigilo_invalpropcaches(s.get(), 1, 1);

  SInt32 pos = start;
  std::string failure;
  bool ended = false;
  bool boxended = false;  // the text ended with its text box, whose formats were applied then
  for (SInt32 steps = 0; !ended; ++steps) {
    sigilo_stepscanner(s.get());
    if (s->error) {
      // A stream error outranks the scanner's own, except eofErr, which is just the ordinary end
      // of the file.
      failure = s->stream.error != noErr && s->stream.error != eofErr ? StreamError(*s, file) : ReaderError(*s, file);
      break;
    }
    OSErr err = noErr;
    switch (s->outstate) {
      case 3:
        // New text opens another paragraph whose formats are still to be applied, so an earlier
        // box end no longer counts.
        err = sigilo_putchars(s.get(), box, s->runendspara, 0, &pos, s->runlen, s->run);
        boxended = false;
        break;
      case 16: err = sigilo_puthiddenchars(s.get(), box, &pos, s->hiddentype, SInt32(s->hiddenlen), s->hidden); break;
      // Opening an index entry gets pos by value and cannot move it; closing one gets its address,
      // as the calls that insert do.
      case 17: sigilo_indexopen(s.get(), pos); break;
      case 18: sigilo_indexclose(s.get(), box, &pos); break;
      case 19: sigilo_indexchar(s.get(), box, &pos); break;
      case 11:  // a text box ends: its last paragraph takes its formats before they go
        if (pos > start) {
          xtsetcurbox(box);
          // sigilo_updateparaprops is given no position, so the box is made current and the
          // insertion point put at the end of the new text first.
          xtsetselection(pos, pos);
          sigilo_updateparaprops(s.get(), box);
        }
        boxended = true;
        break;
      case 28: ended = true; break;
      default: break;  // definitions, boxes, groups and masters make nothing in a story
    }
    // Tested after the switch because a break inside a case leaves only the switch; this one ends
    // the loop.
    if (err != noErr) {
      failure = "import-tags: the story of box " + std::to_string(NumberOf(doc, box)) + " did not take the text (" +
                std::to_string(err) + ")";
      break;
    }
  }
  // The scanner can reach its end without an error of its own although the stream broke off, so
  // the stream is asked once more before the import counts as good.
  if (failure.empty() && s->stream.error != noErr && s->stream.error != eofErr) failure = StreamError(*s, file);
  // Skipped when no text came in, so the paragraph already there keeps its formats, and when
  // outstate 11 has done this work already.
  if (failure.empty() && pos > start && !boxended) {
    // The last paragraph's formats, when its text did not end with a return.
    xtsetcurbox(box);
    xtsetselection(pos, pos);
    sigilo_updateparaprops(s.get(), box);
  }
  // The scanner reads through refnum, so it is finished before the fork is closed.
  sigilo_finalizescanner(s.get());
  FSClose(refnum);
  if (!failure.empty()) {
    // Nothing of a failed import stays in the story.
    if (pos > start) xtdeletetext(box, start, pos);
    return ScriptFail(error, failure);
  }
  xtsetdocchanged(doc);
  out << "imported " << (pos - start) << " character(s) into box " << NumberOf(doc, box) << "\n";
  return true;
}

// Walks the story with i at the start of the next run and para at the position where the next
// paragraph line is due; both start at 0, so the first paragraph is announced before its runs.
bool Runs(const std::vector<std::string>& w, std::ostream& out, std::string* error) {
  XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return ScriptFail(error, "runs: no document is open");
  if (w.size() > 2) return ScriptFail(error, "runs: give at most a text box");
  boxid box;
  if (!TextBox(doc, w.size() == 2 ? w[1] : "", &box, "runs", error)) return false;
  const SInt32 n = xtgettextlength(box);
  std::u16string text;
  xtgettext(box, 0, n, &text);
  std::vector<xthiddenrun> hidden = xtgethidden(box);
  out << "story of box " << NumberOf(doc, box) << ": " << n << " position(s)\n";
  SInt32 para = 0;
  for (SInt32 i = 0; i < n;) {
    // A paragraph, then its runs.
    if (i == para) {
      SInt32 a = i, b = i;
      xtgetpararange(box, i, &a, &b);
      pararec p;
      SInt16 ps = 0;
      std::vector<tabrec> tabs;
      xtgetparaattrs(box, i, &p, &ps, &tabs);
      static const char* const kAlign[] = {"left", "centre", "right", "justified", "forced"};
      // The remainder keeps the index inside the five names: an align of 7 would print as "right".
      out << "paragraph " << a << ".." << b << ": style " << ps << ", " << kAlign[p.align % 5] << ", indents "
          << Num(p.leftindent) << " " << Num(p.firstindent) << " " << Num(p.rightindent) << ", leading "
          << (p.flags & 4 ? "+" : "") << Num(p.leading);
      if (p.flags & 0x20) out << ", rule above " << Num(p.above.weight);
      if (p.flags & 0x40) out << ", rule below " << Num(p.below.weight);
      if (p.dropchars) out << ", drop cap " << int(p.dropchars) << "x" << int(p.droplines);
      if (!tabs.empty()) {
        out << ", tabs";
        for (const tabrec& t : tabs) out << " " << Num(t.position) << "/" << t.type;
      }
      out << "\n";
      // A range that does not reach past i would stop the paragraph line from ever matching again;
      // taking n instead treats the rest of the story as one paragraph.
      para = b > i ? b : n;
    }
    auto h = std::find_if(hidden.begin(), hidden.end(), [&](const xthiddenrun& r) { return r.offset == i; });
    if (h != hidden.end()) {
      std::string bytes;
      for (char c : h->bytes) bytes += (UInt8(c) >= 32 && UInt8(c) < 127) ? c : '.';
      // The type is a four-character code, high byte first: 0x54455354 prints as TEST.
      char type[5] = {char(h->type >> 24), char(h->type >> 16), char(h->type >> 8), char(h->type), 0};
      out << "  hidden " << i << ": '" << type << "' \"" << bytes << "\"\n";
      // A hidden run takes one position more than it has bytes: four bytes at position 10 lead on
      // to 15.
      i += SInt32(h->bytes.size()) + 1;
      continue;
    }
    charrec c;
    SInt16 cs = 0;
    xtgetcharattrs(box, i, &c, &cs);
    // j starts at i + 1, so a run covers at least one position and the outer loop always moves
    // forward.
    SInt32 j = i + 1;
    for (; j < n && j < para; ++j) {
      if (std::any_of(hidden.begin(), hidden.end(), [&](const xthiddenrun& r) { return r.offset == j; })) break;
      charrec d;
      SInt16 ds = 0;
      xtgetcharattrs(box, j, &d, &ds);
      // The records are compared as bytes, so a difference in a field that is not printed also
      // starts a new run.
      if (ds != cs || std::memcmp(&c, &d, sizeof c) != 0) break;
    }
    QXStringRef font = nullptr;
    xtgetfontname(c.font, &font);
    out << "  run " << i << ".." << j << ": \"" << Text(text.substr(size_t(i), size_t(j - i))) << "\" " << QX(font)
        << " " << Num(c.size) << " pt " << Style(c.style);
    // From here on only values that differ from the usual ones are printed. Shade and scale are
    // fractions with 65536 as the whole, hence the factor of 100: 32768 is shown as 50.
    if (cs != kXPNormalStyle) out << ", style sheet " << cs;
    if (c.color != 1) out << ", colour " << c.color;
    if (c.shade != 65536) out << ", shade " << Num(c.shade * 100);
    if (c.scale != 65536) out << ", " << (c.flags & 1 ? "vertical" : "horizontal") << " scale " << Num(c.scale * 100);
    if (c.track) out << ", tracking " << Num(c.track);
    if (c.kern) out << ", kerning " << Num(c.kern);
    if (c.baseshift) out << ", shift " << Num(c.baseshift * 100) << "%";
    if (c.specialkind) out << ", page number " << c.specialkind;
    out << "\n";
    i = j;
  }
  return true;
}

// "export-tags FILE [BOX|boxes] [ENCODING]": a text box's story (the first text box's without
// BOX), or every box of the document, as tag text with its header and definitions; the file
// is written aside and renamed over the old one only when the whole text was written.
bool ExportTags(const std::vector<std::string>& w, std::ostream& out, std::string* error) {
  XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return ScriptFail(error, "export-tags: no document is open");
  if (w.size() < 2 || w.size() > 4)
    return ScriptFail(error, "export-tags: give the tag file and, if you like, a text box or \"boxes\" and an encoding");
  static const std::pair<const char*, SInt32> kEncodings[] = {
      {"utf8", kOzEncUTF8}, {"macroman", kOzEncMacRoman}, {"winlatin", kOzEncWinLatin}, {"utf16", kOzEncUTF16LE}};
  SInt32 encoding = kOzEncUTF8;
  std::string what;
  // Box and encoding may come in either order. A word that is an encoding name is taken as such,
  // the last one winning; the first other word is the box, and a second one is reported as an
  // unknown encoding.
  for (size_t i = 2; i < w.size(); ++i) {
    auto e = std::find_if(std::begin(kEncodings), std::end(kEncodings), [&](const auto& k) { return w[i] == k.first; });
    if (e != std::end(kEncodings))
      encoding = e->second;
    else if (what.empty())
      what = w[i];
    else
      return ScriptFail(error, "export-tags: unknown encoding \"" + w[i] + "\" (utf8, macroman, winlatin or utf16)");
  }
  const bool boxes = what == "boxes";
  boxid box = kXPNoBox;
  if (!boxes && !TextBox(doc, what, &box, "export-tags", error)) return false;
  std::vector<boxid> all;
  if (boxes) {
    for (boxid b : xtgetboxes(doc, 0)) {
      boxrec rec{};
      if (xtgetboxrec(b, &rec) == noErr && !rec.anchored && rec.kind != kXPGroupBox) all.push_back(b);  // groups come with their members
    }
    if (all.empty()) return ScriptFail(error, "export-tags: the document has no boxes");
  }
  Handle h = NewHandle(0);
  if (!h) return ScriptFail(error, "export-tags: out of memory");
  ozstream stream;
  ozstream_initialize(&stream);
  // The stream writes into the handle in memory, and no file is touched until the text is
  // complete. It must be attached and have its encoding before the outputter is given it.
  ozstream_attach2handle(&stream, h);
  ozstream_setencoding(&stream, encoding, 0);
  sigilo_outputter o;
  sigilo_initoutputter(&o, kSigiloOutColors, &stream, doc);  // the header, colours and style sheets
  // Put in ahead of both branches below, since a byte order mark only counts at the very start of
  // the text.
  if (encoding == kOzEncUTF16LE) ozstream_put(&stream, 0xFEFF);  // the mark tells a reader the encoding
  OSErr err = noErr;
  if (boxes) {
    sigilo_outputheader(&o);
    // Each step runs only if the one before succeeded, so err keeps the first failure. The same
    // boxes go through twice, with the definitions written between the two passes.
    err = sigilo_preparemarks(&o);
    if (err == noErr) err = sigilo_outputselection(&o, all.data(), SInt32(all.size()), 1);
    if (err == noErr) err = sigilo_outputdefinitions(&o);
    if (err == noErr) err = sigilo_outputselection(&o, all.data(), SInt32(all.size()), 0);
  } else {
    err = sigilo_outputbox(&o, box, 1, 0, 0);
  }
  sigilo_finalizeoutputter(&o);
  // A write that failed inside the stream shows only here, so it is read before the stream is
  // finalized; an error from the outputter takes precedence.
  if (err == noErr && stream.error != noErr) err = OSErr(stream.error);
  ozstream_finalize(&stream);
  // The bytes are copied out before the handle that owns them is disposed of.
  std::string bytes(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  if (err != noErr && o.refused != kSigiloRefusedNothing) {
    // What the reader would refuse: the whole file would not read back.
    boxrec rec{};
    const bool group = xtgetboxrec(o.refusedbox, &rec) == noErr && rec.kind == kXPGroupBox;
    const std::string n = std::to_string(NumberOf(doc, o.refusedbox));
    // A refused style or colour without a box comes from a definition, so no box number is given.
    // The last two arms cover the other refusals, told apart by the kind of the refused box.
    const std::string what = o.refused == kSigiloRefusedStyle      ? (o.refusedbox != kXPNoBox ? "a style sheet in box " + n
                                                                                                 : "a style sheet definition")
                           : o.refused == kSigiloRefusedColour     ? (o.refusedbox != kXPNoBox ? "a colour of box " + n
                                                                                                 : "a colour in a style sheet definition")
                           : o.refused == kSigiloRefusedFormats    ? "the paragraph at " + std::to_string(o.refusedat) +
                                                                         " in box " + n
                           : o.refused == kSigiloRefusedBoxLink    ? "the link of box " + n
                           : o.refused == kSigiloRefusedTextLink   ? "the text link ending at " + std::to_string(o.refusedat) +
                                                                         " in box " + n
                           : group                                 ? "group " + n
                                                                   : "box " + n;
    return ScriptFail(error, "export-tags: " + what + " cannot be written as tag text (" + o.refusal +
                                 "); nothing was written");
  }
  if (err != noErr) return ScriptFail(error, "export-tags: the tag text could not be written (" + std::to_string(err) + ")");
  const std::string& file = w[1];
  if (OSErr werr = OzWriteFileAside(file, bytes.data(), bytes.size()))
    return ScriptFail(error, "export-tags: cannot write \"" + file + "\" (error " + std::to_string(werr) + ")");
  out << "exported " << (boxes ? std::to_string(all.size()) + " box(es)" : "the story of box " + std::to_string(NumberOf(doc, box)))
      << " to " << file << "\n";
  return true;
}

// These three unpack the call for the table below. c.w still has the action's name at index 0,
// which is why the arguments are read from w[1] on.
bool ImportTagsAction(XpHostCall& c) { return ImportTags(c.w, c.out, c.error); }
bool RunsAction(XpHostCall& c) { return Runs(c.w, c.out, c.error); }
bool ExportTagsAction(XpHostCall& c) { return ExportTags(c.w, c.out, c.error); }

// The argument patterns here are help text only; the functions check the word counts themselves,
// so a change to one needs the same change in the other.
const XpHostAction kActions[] = {
    {"import-tags", "FILE [BOX]",
     "reads a tag file into a text box's story (the first text box without BOX); a file that fails leaves the story "
     "as it was",
     kNeedsDocument, ImportTagsAction},
    {"export-tags", "FILE [BOX|boxes] [utf8|macroman|winlatin|utf16]",
     "writes a text box's story (the first text box's without BOX), or every box of the document, as tag text",
     kNeedsDocument, ExportTagsAction},
    {"runs", "[BOX]", "prints a text box's story by paragraphs and attribute runs", kNeedsDocument, RunsAction},
};

}  // namespace

// The way in to these actions from outside, as everything above has internal linkage.
XpHostActionGroup TagActions() { return {"tagged text:", kActions}; }
