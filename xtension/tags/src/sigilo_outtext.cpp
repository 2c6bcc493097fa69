// The writer's text boxes and text: the text-box tag, then the paragraphs and character
// runs of a range of the story with their style sheets, deltas, characters, page numbers,
// anchored boxes, hidden text, index entries and catalog text links.
#include <algorithm>
#include <cstring>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPBoxSpecs.h"
#include "xpress/XPLists.h"
#include "xpress/XPTextStyles.h"
#include "xpress/XPXTensions.h"
#include "xtension/ozdoc.h"
#include "xtension/sigilo_out.h"
#include "xtension/tbxlib.h"

namespace {

constexpr OSType kLinkStart = OzFourCC("AIPD");
constexpr OSType kLinkEnd = OzFourCC("AIP$");
constexpr OSType kIndexOpen = OzFourCC("IND#");
constexpr OSType kIndexClose = OzFourCC("INDc");
constexpr OSType kIndexOne = OzFourCC("INDC");

void Ascii(sigilo_outputter* o, const char* text) {
  for (; *text; ++text) sigilo_putxchar(o->stream, UInt8(*text));
}

// A style sheet with its tabs copied out of the host's handle.
struct Sheet {
  bool ok = false;
  stylesheetrec rec{};
  std::vector<tabrec> tabs;
};

Sheet ParaSheet(XPDocRef doc, SInt16 id) {
  Sheet s;
  if (xtgetparastyle(doc, id, &s.rec) != noErr) return s;
  s.ok = true;
  if (s.rec.tabs && s.rec.tabcount > 0)
    s.tabs.assign(reinterpret_cast<tabrec*>(*s.rec.tabs), reinterpret_cast<tabrec*>(*s.rec.tabs) + s.rec.tabcount);
  s.rec.tabs = nullptr;
  return s;
}

// The character attributes a paragraph sheet gives its text: its character sheet's, or its own.
charrec ParaSheetChars(XPDocRef doc, const Sheet& p) {
  stylesheetrec c{};
  if (p.rec.charstyle != kXPOwnCharAttrs && xtgetcharstyle(doc, p.rec.charstyle, &c) == noErr) return c.chars;
  return p.rec.chars;
}

bool CharSheetChars(XPDocRef doc, SInt16 id, charrec* out) {
  stylesheetrec c{};
  if (xtgetcharstyle(doc, id, &c) != noErr) return false;
  *out = c.chars;
  return true;
}

void SheetName(sigilo_outputter* o, const stylesheetrec& rec) {
  xchar name[65];
  SInt32 n = std::min<SInt32>(rec.namelength, 64);
  std::memcpy(name, rec.name, size_t(n) * 2);
  name[n] = 0;
  sigilo_outxstring(o, name, 0, 1);
}

// The entry the Index XTension reports at a marker, when it does.
bool ReadIndexEntry(sigilo_outputter* o, boxid box, SInt32 offset) {
  if (!sigilo_haveindexxt || !indexfuncs || GetHandleSize(indexfuncs) < Size(2 * sizeof(XPFuncPtr))) return false;
  auto read = reinterpret_cast<XPIndexReadEntry>(reinterpret_cast<XPFuncPtr*>(*indexfuncs)[1]);
  std::memset(&o->indexentry, 0, sizeof o->indexentry);
  return read && read(box, offset, &o->indexentry) > 0;
}

void IndexText(sigilo_outputter* o, const sigilo_indextext& t) {
  xchar text[257];
  SInt32 n = std::clamp<SInt32>(t.length, 0, 256);
  std::memcpy(text, t.units, size_t(n) * 2);
  text[n] = 0;
  sigilo_outxstring(o, text, 1, 1);
}

// "<XO>" opens an entry; "<XC,...>" closes it and "<XI,...>" marks one position, with the
// entry's fields.
void IndexTag(sigilo_outputter* o, const char* name, bool fields) {
  Ascii(o, "<");
  Ascii(o, name);
  if (fields) {
    const sigilo_indexrec& e = o->indexentry;
    for (SInt32 i = 0; i < 4; ++i) {
      Ascii(o, ",");
      IndexText(o, e.level[i]);
      if (e.level[i].length == 0) break;
    }
    Ascii(o, ",");
    IndexText(o, e.sortas);
    Ascii(o, ",");
    stylesheetrec cs{};
    if (e.charstyle > 0 && xtgetcharstyle(o->document, e.charstyle, &cs) == noErr) {
      sigilo_putxchar(o->stream, '"');
      SheetName(o, cs);
      sigilo_putxchar(o->stream, '"');
    } else {
      Ascii(o, "\"\"");
    }
    Ascii(o, ",");
    sigilo_outint(o, e.scope);
    Ascii(o, ",");
    stylesheetrec ps{};
    if (e.scope == 2) {
      sigilo_putxchar(o->stream, '"');
      if (xtgetparastyle(o->document, e.count, &ps) == noErr) SheetName(o, ps);
      sigilo_putxchar(o->stream, '"');
    } else {
      sigilo_outint(o, e.count);
    }
    Ascii(o, ",");
    IndexText(o, e.xref);
  }
  Ascii(o, ">");
}

// What the walk carries from run to run.
struct Walk {
  bool firstPara = true, firstRun = true;
  SInt16 parastyle = 0;
  Sheet para;          // the current paragraph's sheet
  pararec prevPara{};  // the comparison base of the next paragraph
  std::vector<tabrec> prevTabs;
  SInt16 charstyle = 0;  // the character sheet in effect
  charrec prevChar{};    // the comparison base of the next run
  OSType lastMarker = 0;
};

// The box tag of a text box: the common part, then columns, gutter, insets, first baseline,
// vertical alignment and the paragraph spacing limit.
OSErr TextBoxTag(sigilo_outputter* o, boxid box) {
  boxrec rec{};
  if (xtgetboxrec(box, &rec) != noErr) return paramErr;
  boxspec sp{};
  xtgetboxspec(box, &sp);
  sigilo_outputboxprefix(o, box, &rec, "&tb");
  sigilo_nextelement(o);
  if (rec.columns != 1) sigilo_outint(o, rec.columns);
  sigilo_nextelement(o);
  if (rec.columns > 1 && rec.gutter) sigilo_outfix(o, rec.gutter, 100);
  sigilo_nextelement(o);
  const Fixed* in = sp.insets;
  if (in[0] == in[1] && in[1] == in[2] && in[2] == in[3]) {
    if (in[0]) sigilo_outfix(o, in[0], 100);
  } else {
    sigilo_putxchar(o->stream, '(');
    for (int i = 0; i < 4; ++i) {
      if (i) sigilo_putxchar(o->stream, ',');
      if (in[i]) sigilo_outfix(o, in[i], 100);
    }
    sigilo_putxchar(o->stream, ')');
  }
  sigilo_nextelement(o);
  if (sp.firstbaseline) sigilo_outfix(o, sp.firstbaseline, 100);
  sigilo_nextelement(o);
  if ((sp.baselinemin & 3) == 3)
    sigilo_putxchar(o->stream, 'a');
  else if (sp.baselinemin & 1)
    sigilo_putxchar(o->stream, 'c');
  sigilo_nextelement(o);
  if (sp.valign >= 1 && sp.valign <= 3) sigilo_putxchar(o->stream, UInt8("tcbj"[sp.valign]));
  sigilo_nextelement(o);
  if (sp.interparamax) sigilo_outfix(o, sp.interparamax, 100);
  sigilo_outputboxpostfix(o, box);
  return noErr;
}

// A paragraph's style sheet when it changes, then its deltas; at is where it starts in the
// story.
OSErr ParagraphStart(sigilo_outputter* o, boxid box, SInt32 at, Walk& w, const xtpararun& p) {
  const XPDocRef doc = o->document;
  const bool same = w.firstPara && (o->options & kSigiloOutSameParagraph);
  if (w.firstPara) {
    w.para = ParaSheet(doc, p.styleid);
    if (same) {
      w.prevPara = p.rec;
      w.prevTabs = p.tabs;
      w.parastyle = p.styleid;
      w.charstyle = w.para.ok ? w.para.rec.charstyle : 0;
      w.prevChar = w.para.ok ? ParaSheetChars(doc, w.para) : xtdefaultcharrec();
    }
  }
  if (w.firstPara ? !same : (p.styleid != w.parastyle || (o->options & kSigiloOutNoMerge))) {
    if ((o->options & kSigiloOutNoMerge) && !w.firstPara && w.para.ok && w.para.rec.charstyle > 0) {
      charrec base{};
      if (CharSheetChars(doc, w.para.rec.charstyle, &base)) {
        sigilo_starttagmerge(o);
        sigilo_outputchardeltas(o, &base, &w.prevChar, 1);
        sigilo_endtagmerge(o);
        w.prevChar = base;
      }
    }
    w.para = ParaSheet(doc, p.styleid);
    if (p.styleid > 1 && w.para.ok)
      if (OSErr err = sigilo_refusestylename(o, kXPParaStyleList, w.para.rec, box, at); err != noErr) return err;
    sigilo_putxchar(o->stream, '@');
    if (p.styleid == 1)
      sigilo_putxchar(o->stream, '$');
    else if (p.styleid != 0 && w.para.ok)
      SheetName(o, w.para.rec);
    sigilo_putxchar(o->stream, ':');
    w.parastyle = p.styleid;
    if (w.para.ok) {
      w.prevPara = w.para.rec.para;
      w.prevTabs = w.para.tabs;
      w.charstyle = w.para.rec.charstyle;
      w.prevChar = ParaSheetChars(doc, w.para);
    } else {
      w.prevPara = xtdefaultpararec();
      w.prevTabs.clear();
      w.charstyle = 0;
      w.prevChar = xtdefaultcharrec();
    }
  }
  char why[200];
  if (sigilo_unwritableparaformats(&p.rec, SInt32(p.tabs.size()), p.tabs.data(), &w.prevPara,
                                   SInt32(w.prevTabs.size()), w.prevTabs.data(), 1, why, sizeof why))
    return sigilo_refuse(o, kSigiloRefusedFormats, box, at, "%s", why);
  sigilo_starttagmerge(o);
  sigilo_outputparadeltas(o, &p.rec, &w.prevPara, 1);
  sigilo_outputtabdeltas(o, SInt32(p.tabs.size()), p.tabs.data(), SInt32(w.prevTabs.size()), w.prevTabs.data(),
                         1);
  sigilo_endtagmerge(o);
  w.prevPara = p.rec;
  w.prevTabs = p.tabs;
  return noErr;
}

// A run's character sheet when it changes, then its deltas; [at, end) is its part written.
OSErr RunStart(sigilo_outputter* o, boxid box, SInt32 at, SInt32 end, Walk& w, const xtcharrun& r) {
  const XPDocRef doc = o->document;
  const bool same = w.firstRun && (o->options & kSigiloOutSameRun);
  if (same) {
    w.charstyle = r.styleid;
    w.prevChar = r.rec;
  } else if (r.styleid != w.charstyle) {
    const SInt16 own = w.para.ok ? w.para.rec.charstyle : SInt16(0);
    stylesheetrec cs{};
    const bool named = r.styleid > 1 && r.styleid != own && xtgetcharstyle(doc, r.styleid, &cs) == noErr;
    if (named)
      if (OSErr err = sigilo_refusestylename(o, kXPCharStyleList, cs, box, at); err != noErr) return err;
    if ((o->options & kSigiloOutNoMerge) && w.charstyle > 0) {
      charrec base{};
      if (CharSheetChars(doc, w.charstyle, &base)) {
        sigilo_starttagmerge(o);
        sigilo_outputchardeltas(o, &base, &w.prevChar, 1);
        sigilo_endtagmerge(o);
      }
    }
    Ascii(o, "<@");
    // A sheet the reader cannot fetch (none, 0, among them) leaves its attributes as they were.
    charrec base = w.prevChar;
    if (r.styleid == 1) {
      sigilo_putxchar(o->stream, '$');
      CharSheetChars(doc, 1, &base);
    } else if (r.styleid == kXPOwnCharAttrs || (r.styleid == own && r.styleid != 0)) {
      Ascii(o, "$p");
      if (w.para.ok) base = ParaSheetChars(doc, w.para);
    } else if (named) {
      SheetName(o, cs);
      base = cs.chars;
    }
    Ascii(o, ">");
    w.charstyle = r.styleid;
    w.prevChar = base;
  }
  // The no-break face: the escapes of characters with a no-break form carry it for them
  // alone; a run holding other characters needs "N", and the run after it "N0".
  const bool held = (w.prevChar.style & 0x80) != 0;  // as the reader holds it
  bool nobreak = held;
  if (!(r.rec.style & 0x80)) {
    nobreak = false;
  } else if (!held) {
    std::u16string text;
    nobreak = xtgettext(box, at, end, &text) == noErr &&
              !sigilo_nobreakbyescapes(reinterpret_cast<const xchar*>(text.data()), SInt32(text.size()));
  }
  sigilo_starttagmerge(o);
  sigilo_outputchardeltas(o, &r.rec, &w.prevChar, 1);
  if (nobreak != held) {
    sigilo_puttagstart(o, "N");
    sigilo_outint(o, nobreak);
    sigilo_puttagend(o);
  }
  sigilo_endtagmerge(o);
  w.prevChar = r.rec;
  w.prevChar.style = UInt16(nobreak ? w.prevChar.style | 0x80 : w.prevChar.style & ~0x80);
  w.firstRun = false;
  return noErr;
}

// The content of run k, [a, b) of it; rs is where the run starts.
OSErr RunContent(sigilo_outputter* o, boxid box, Walk& w, const std::vector<xtcharrun>& cruns, size_t k, SInt32 a,
                 SInt32 b, SInt32 rs, bool scanning, xchar* pendinghigh) {
  const xtcharrun& r = cruns[k];
  switch (r.kind) {
    case kXPRunText: {
      if (scanning) break;
      const bool special = (r.rec.style & 0x80) != 0;
      for (SInt32 at = a; at < b;) {
        const SInt32 n = std::min<SInt32>(1024, b - at);
        std::u16string piece;
        if (OSErr e = xtgettext(box, at, at + n, &piece); e != noErr) return e;
        sigilo_outtextchars(o, reinterpret_cast<const xchar*>(piece.data()), SInt32(piece.size()), special,
                            pendinghigh);
        at += n;
      }
      if (*pendinghigh) {  // half a character at the end of its run
        sigilo_putxchar(o->stream, '?');
        *pendinghigh = 0;
      }
      break;
    }
    case kXPRunAnchor: {
      boxid anchored = xtgetanchoredbox(box, rs);
      if (anchored != kXPNoBox) return sigilo_outputboxdispatch(o, anchored, 0, 0, scanning);
      break;
    }
    case kXPRunPrevPage:
    case kXPRunCurPage:
    case kXPRunNextPage:
      if (scanning) break;
      for (SInt32 i = a; i < b; ++i)
        Ascii(o, r.kind == kXPRunPrevPage ? "<\\2>" : r.kind == kXPRunCurPage ? "<\\3>" : "<\\4>");
      break;
    case kXPRunHiddenChunk: {
      if (scanning || rs < a) break;  // a chunk cut by the range's start is no whole chunk
      const OSType type = w.lastMarker;
      if (type == kIndexOpen || type == kIndexClose || type == kIndexOne) break;
      std::vector<xthiddenrun> hidden = xtgethidden(box);
      for (const xthiddenrun& h : hidden) {
        if (h.offset + 1 != rs) continue;
        const SInt32 n = std::min<SInt32>(SInt32(h.bytes.size()), 2048);
        std::memcpy(o->hidden, h.bytes.data(), size_t(n));
        if (type == kLinkEnd) {
          if (OSErr err = sigilo_outputtbxlink(o, 0, 0, 1, o->hidden, n); err != noErr) {
            o->refusedbox = box;
            o->refusedat = rs - 1;  // the closing marker
            return err;
          }
        } else
          sigilo_outputhiddentext(o, type, o->hidden, n);
        break;
      }
      break;
    }
    default: {  // a hidden-text marker
      w.lastMarker = OSType(r.kind);
      if (scanning) break;
      const OSType type = OSType(r.kind);
      if (type == kLinkStart) {
        Ascii(o, "<&Cs>");
      } else if (type == kLinkEnd) {
        // its chunk writes the link
      } else if (type == kIndexOpen) {
        if (ReadIndexEntry(o, box, rs)) IndexTag(o, "XO", false);
      } else if (type == kIndexClose) {
        if (ReadIndexEntry(o, box, rs)) IndexTag(o, "XC", true);
      } else if (type == kIndexOne) {
        if (ReadIndexEntry(o, box, rs)) IndexTag(o, "XI", true);
      } else if (k + 1 >= cruns.size() || cruns[k + 1].kind != kXPRunHiddenChunk) {
        for (SInt32 i = a; i < b; ++i) sigilo_outputhiddentext(o, type, nullptr, 0);
      }
      break;
    }
  }
  return noErr;
}

}  // namespace

OSErr sigilo_outputtextbox(sigilo_outputter* o, boxid box, SInt32 start, SInt32 end, Boolean textOnly,
                           Boolean scanning) {
  if (!textOnly) {
    if (scanning) {
      sigilo_scanfororigin(o, box);
    } else {
      if (OSErr e = TextBoxTag(o, box); e != noErr) return e;
    }
  }
  std::vector<xtcharrun> cruns;
  std::vector<xtpararun> pruns;
  OSErr err = xtgetcharruns(box, &cruns);
  if (err == noErr) err = xtgetpararuns(box, &pruns);
  if (err != noErr) return err == memFullErr ? OSErr(-108) : err;
  SInt32 length = 0;
  for (const xtcharrun& r : cruns) length += r.length;
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;

  Walk w;
  SInt32 pstart = 0;
  size_t ci = 0;
  SInt32 cstart = 0;
  xchar pendinghigh = 0;
  for (size_t pi = 0; pi < pruns.size() && err == noErr; pstart += pruns[pi].length, ++pi) {
    const xtpararun& p = pruns[pi];
    const SInt32 pend = pstart + p.length;
    if (pend <= start) continue;
    if (pstart >= end) break;
    if (scanning) {
      sigilo_markparastyle(o, p.styleid);
    } else {
      err = ParagraphStart(o, box, std::max(start, pstart), w, p);
      if (err != noErr) break;
    }
    w.firstPara = false;

    // The character runs of this paragraph inside the range.
    const SInt32 from = std::max(start, pstart), to = std::min(end, pend);
    while (ci < cruns.size() && cstart + cruns[ci].length <= from) cstart += cruns[ci++].length;
    SInt32 rs = cstart;
    for (size_t k = ci; k < cruns.size() && err == noErr; rs += cruns[k].length, ++k) {
      if (rs >= to) break;
      const xtcharrun& r = cruns[k];
      const SInt32 a = std::max(rs, from), b = std::min(rs + r.length, to);
      if (a >= b) continue;
      if (scanning) {
        if (r.styleid > 0) sigilo_markcharstyle(o, r.styleid);  // -2: the paragraph sheet marks its own
      } else if (r.kind == kXPRunText || (r.kind >= kXPRunPrevPage && r.kind <= kXPRunNextPage)) {
        err = RunStart(o, box, a, b, w, r);
        if (err != noErr) break;
      }
      // The run's content.
      err = RunContent(o, box, w, cruns, k, a, b, rs, scanning, &pendinghigh);
    }
  }
  if (err != noErr) return err;
  if (o->refused != kSigiloRefusedNothing) {  // a colour of its text
    if (o->refusedbox == kXPNoBox) o->refusedbox = box;
    return paramErr;
  }
  if (!textOnly && !scanning) Ascii(o, "<&te>");
  return noErr;
}
