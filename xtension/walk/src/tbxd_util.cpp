// The walk's work record and the small document helpers of the walks.
#include "xtension/tbxd_util.h"


#include <algorithm>
#include <cstring>
#include <new>

#include "engine/ozlog.h"
#include "mac/Aliases.h"
#include "engine/tbxdd.h"
#include "engine/tbxmsg.h"
#include "mac/CFLocale.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "xpress/XPErrors.h"
#include "xpress/XPPictures.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPTextFormats.h"
#include "xpress/XPTextStyles.h"
#include "xtension/ozcvt.h"
#include "xtension/ozlib.h"
#include "xtension/sigilo.h"
#include "xtension/sigilo_out.h"
#include "xtension/tbxsettings.h"

namespace {

// Builds, grows and frees the work record a walk shares, and supplies the walks' helpers for
// auxiliary files, change marks, page names and style runs. tbxd_createutil fills the record and
// runs its scanner once over the descriptor's preamble; tbxd_deleteutil takes the record apart
// again, also when it is only half built. In between, the two expand functions enlarge its
// buffers, and tbxd_setchangemarkstext loads a text's runs into its styleruns handle through
// xtgetxetstuff and xtgetstyleruns. The scanner is given tbxd_findauxfile to locate files named in
// the text.
constexpr SInt32 kScannerEnd = 28;
constexpr UInt32 kPreambleOptions = kSigiloSmartQuotes | kSigiloTagsOn;  // mode 3

// The first unit of a separator of the current locale's currency format, or `fallback`
// when the system makes no formatter: a price is never read or written with character 0.
void LocaleMarks(xchar* decimal, xchar* thousands) {
  *decimal = '.';
  *thousands = ',';
  CFLocaleRef locale = CFLocaleCopyCurrent();
  CFNumberFormatterRef f = CFNumberFormatterCreate(kCFAllocatorDefault, locale, kCFNumberFormatterCurrencyStyle);
  if (f) {
    for (auto [key, out] : {std::pair{kCFNumberFormatterDecimalSeparator, decimal},
                            std::pair{kCFNumberFormatterGroupingSeparator, thousands}}) {
      // The property comes back owned, so it is released on each pass; a missing or empty
      // separator leaves the default '.' or ',' in place.
      auto s = static_cast<CFStringRef>(CFNumberFormatterCopyProperty(f, key));
      if (s && CFStringGetLength(s) > 0) {
        UniChar u;
        CFStringGetCharacters(s, CFRangeMake(0, 1), &u);
        *out = u;
      }
      if (s) CFRelease(s);
    }
    CFRelease(f);
  }
  if (locale) CFRelease(locale);
}

// Capacity rises by whole steps, rounded up: a shortfall of one unit adds one kTbxdGrowStep, a
// shortfall of one step plus one unit adds two.
UInt32 Grown(UInt32 capacity, UInt32 size) {
  if (size <= capacity) return capacity;
  const UInt32 steps = (size - capacity + kTbxdGrowStep - 1) / kTbxdGrowStep;
  return capacity + steps * kTbxdGrowStep;
}

}  // namespace

SInt16 tbxd_createutil(tbxd_util** out, tbxdd_tuple* tuple, XPDocRef document) {
  if (!out) return 0;
  *out = nullptr;
  // The block is zeroed, so a part not yet made is null and tbxd_deleteutil can tell what there is
  // to free when a later allocation fails.
  auto* u = reinterpret_cast<tbxd_util*>(NewPtrClear(sizeof(tbxd_util)));
  if (!u) return 0;
  // NewPtrClear runs no constructor, so the base is built in place here, and tbxd_deleteutil has
  // to call its destructor by hand.
  new (&u->base) tbxd_utilbase();
  tbxd_initutilbase(&u->base);
  u->document = document;
  LocaleMarks(&u->decimalsep, &u->thousandssep);
  u->centsmark = 0x00A2;
  // The base needs its own copy of the marks, since helpers such as tbxd_extractsequencefields are
  // handed only &util->base.
  u->base.decimalsep = SInt16(u->decimalsep);
  u->base.thousandssep = SInt16(u->thousandssep);
  u->base.centsmark = SInt16(u->centsmark);
  FSSpec file;
  // Without a project file there is no document folder: the spec is zeroed, and the picture search
  // takes its empty name to mean that.
  if (xtgetprojectfsspec(document, &file) != noErr ||
      FSMakeFSSpec(file.vRefNum, file.parID, reinterpret_cast<ConstStr255Param>("\0"), &u->docfolder) != noErr)
    std::memset(&u->docfolder, 0, sizeof u->docfolder);
  u->picpath = NewHandleClear(kTbxdPicPathStart);
  u->runbuf = reinterpret_cast<xchar*>(NewPtr(Size(kTbxdRunBufStart * sizeof(xchar))));
  // Capacities count xchar units, not bytes, and stay 0 when the allocation failed.
  if (u->runbuf) u->runbufcapacity = kTbxdRunBufStart;
  u->scanner = reinterpret_cast<sigilo_scanner*>(NewPtrClear(sizeof(sigilo_scanner)));
  u->writer = reinterpret_cast<sigilo_outputter*>(NewPtrClear(sizeof(sigilo_outputter)));
  u->styleruns = NewHandle(0);
  u->data = NewHandle(Size(kTbxdDataStart * sizeof(xchar)));
  if (u->data) u->datacapacity = kTbxdDataStart;
  u->value = NewHandle(0);
  if (!u->value || !u->picpath || !u->runbuf || !u->scanner || !u->writer || !u->styleruns || !u->data) {
    tbxd_deleteutil(&u);
    return 0;
  }
  // The scanner lives as long as the record; with a descriptor its preamble's definitions
  // (macros, translations, style sheets) are read once here.
  static xchar empty[1] = {0};
  // The empty text is static so that it outlives this call, as the scanner does.
  xchar* preamble = tuple && tuple->preamble ? reinterpret_cast<xchar*>(tuple->preamble) : empty;
  sigilo_initxstringscanner(u->scanner, kPreambleOptions, preamble, 0, xcslen(preamble), document);
  sigilo_setauxfilefinder(u->scanner, tbxd_findauxfile);
  if (tuple)
    for (SInt32 steps = 0; u->scanner->outstate != kScannerEnd && steps < (1 << 24); ++steps)
      sigilo_stepscanner(u->scanner);
  *out = u;
  return 1;
}

// Takes the address of the caller's pointer and nulls it, so a second call does nothing.
void tbxd_deleteutil(tbxd_util** util) {
  if (!util || !*util) return;
  tbxd_util* u = *util;
  if (u->scanner) {
    sigilo_finalizescanner(u->scanner);
    DisposePtr(reinterpret_cast<Ptr>(u->scanner));
  }
  if (u->writer) DisposePtr(reinterpret_cast<Ptr>(u->writer));
  if (u->runbuf) DisposePtr(reinterpret_cast<Ptr>(u->runbuf));
  // The base's contents go first, then the base itself, and last the block that holds both.
  tbxd_freeutilbase(&u->base);
  u->base.~tbxd_utilbase();
  for (Handle h : {u->picpath, u->styleruns, u->data, u->value})
    if (h) DisposeHandle(h);
  DisposePtr(reinterpret_cast<Ptr>(u));
  *util = nullptr;
}

// Makes room for `size` units but does not keep the old contents: the buffer is disposed before
// the new one is made. After a failure runbuf is null and the capacity 0, so a later call can try
// again.
SInt16 tbxd_expandutilrunbufsize2(tbxd_util* u, UInt32 size) {
  if (!u) return 0;
  if (u->runbuf && size <= u->runbufcapacity) return 1;
  const UInt32 want = Grown(u->runbufcapacity, size);
  if (u->runbuf) DisposePtr(reinterpret_cast<Ptr>(u->runbuf));
  // At two bytes a unit, 0x3FFFFFFF units come to 0x7FFFFFFE bytes, the most that still fits a
  // signed 32-bit size.
  u->runbuf = want <= 0x3FFFFFFF ? reinterpret_cast<xchar*>(NewPtr(Size(want) * Size(sizeof(xchar)))) : nullptr;
  u->runbufcapacity = u->runbuf ? want : 0;
  return u->runbuf ? 1 : 0;
}

// Unlike the run buffer, the data keeps its contents, and a failure leaves the old size and
// capacity standing. The block may move, so a pointer got from tbxd_utildata before must be
// fetched again.
SInt16 tbxd_expandutildatasize2(tbxd_util* u, UInt32 size) {
  if (!u || !u->data) return 0;
  if (size <= u->datacapacity) return 1;
  const UInt32 want = Grown(u->datacapacity, size);
  if (want > 0x3FFFFFFF) return 0;
  SetHandleSize(u->data, Size(want) * Size(sizeof(xchar)));
  if (MemError() != noErr) return 0;
  u->datacapacity = want;
  return 1;
}

// On failure the folder is zeroed as well as 0 returned; PutPicture ignores the result and relies
// on the empty name.
SInt16 tbxd_ddfolder(const tbxdd_tuple* tuple, FSSpec* folder) {
  if (!folder) return 0;
  std::memset(folder, 0, sizeof *folder);
  FSRef ref;
  if (!tuple || !tuple->folder || tuple->folder->MakeFSRef(&ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, folder, nullptr) != noErr) {
    std::memset(folder, 0, sizeof *folder);
    return 0;
  }
  return 1;
}

xchar* tbxd_utildata(tbxd_util* u) { return u && u->data ? reinterpret_cast<xchar*>(*u->data) : nullptr; }

OSErr tbxd_findauxfile(FSSpec* file, const xchar* name, sigilo_scanner* scanner) {
  if (!file || !name) return paramErr;
  Str255 path;
  if (strcpy_xcs(path, sizeof path, name) != 0 || path[0] == 0) return bdNamErr;
  OSErr err;
  if (ozlib_ispathnameabsolute(path)) {
    err = ozlib_makefsspec(0, 0, path, file);
  } else {
    FSSpec docfile, folder;
    XPDocRef doc = scanner ? scanner->document : kXPNoDoc;
    // Starting from "not found" lets the second folder be tried even when the project has no file
    // yet.
    err = fnfErr;
    if (xtgetprojectfsspec(doc, &docfile) == noErr &&
        FSMakeFSSpec(docfile.vRefNum, docfile.parID, reinterpret_cast<ConstStr255Param>("\0"), &folder) == noErr)
      err = ozlib_makefsspecinfolder(&folder, path, file);
    FSSpec readfile;
    // Second try: the folder of the file the scanner is reading. Errors other than a missing file
    // or folder end the search at once.
    if ((err == fnfErr || err == dirNFErr) && scanner && scanner->input &&
        ozstream_getfsspec(scanner->input, &readfile) &&
        FSMakeFSSpec(readfile.vRefNum, readfile.parID, reinterpret_cast<ConstStr255Param>("\0"), &folder) == noErr)
      err = ozlib_makefsspecinfolder(&folder, path, file);
  }
  if (err != noErr) return err;
  FSRef ref;
  Boolean isFolder = false, wasAlias = false;
  if ((err = FSpMakeFSRef(file, &ref)) != noErr) return err;
  // With false, an alias that points to another alias is followed one step only. The caller gets
  // the target's spec, not the alias's.
  if ((err = FSResolveAliasFile(&ref, false, &isFolder, &wasAlias)) != noErr) return err;
  if (isFolder) return bdNamErr;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, file, nullptr);
}

// Style 4 stands in when there are no settings or the setting is 0.
UInt16 tbxd_changemarkstyle() {
  const tbx_settingsrec* s = tbx_settings();
  return s && s->changemark ? UInt16(s->changemark) : UInt16(4);
}

void tbxd_setpictureimportflag(tbxd_util* util) {
  const tbx_settingsrec* s = tbx_settings();
  if (util) ozlib_setpathhflags(util->picpath, s && s->updatedocoption ? 0 : kXPImportPlain);
}

// Sets or clears the change mark on the plain runs that meet [start, end). The selection calls
// name no box, so the text's box must already be the current one.
SInt16 tbxd_setchangemarkstext(boxid box, boxid text, SInt32 start, SInt32 end, SInt16 on, tbxd_util* util,
                               ozlog_state* log) {
  SInt32 count = 0;
  if (!util || xtgetxetstuff(text, &count, util->styleruns) != noErr) {
    ozlog_log(log, kOzLogLevel5, box, start, -1, kMsgChangeMarks, "");
    return 0;
  }
  const UInt16 bits = tbxd_changemarkstyle();
  SInt32 selStart = 0, selEnd = 0;
  xtgetselection(&selStart, &selEnd);
  // Runs are copied first: the style call may cut the story's runs anew.
  std::vector<xtstylerun> runs(reinterpret_cast<xtstylerun*>(*util->styleruns),
                               reinterpret_cast<xtstylerun*>(*util->styleruns) + count);
  for (const xtstylerun& r : runs) {
    if (r.kind != kXPStyleRunPlain) continue;
    const SInt32 rend = r.start + r.length;
    // For the range 10 to 20, a run from 5 to 12 meets it and one starting at 20 does not. A run
    // that meets it is restyled whole, also outside the range.
    const bool meets = (r.start >= start && r.start < end) || (r.start <= start && rend > start);
    if (!meets) continue;
    const bool has = (r.attrs.style & bits) != 0;
    if ((on && !has) || (!on && has)) {
      xtsetselection(r.start, rend);
      // Only the bits that must change are passed: with mark 4, a run of style 1 gets 4 when
      // marking, and a run of style 5 gets 4 when clearing.
      xtsettextattr(text, kXPAttrStyle, on ? bits & ~r.attrs.style : r.attrs.style & bits);
    }
  }
  xtsetselection(selStart, selEnd);
  return 1;
}

SInt16 tbxd_setchangemarkspicture() { return 1; }

// Writes the page's display name into `name`, which must hold 256 bytes. Returns 4 for no
// document, window or page name, 5 for a page below 1 or an empty name, 6 for a null `name`.
OSErr getdisppagenum(SInt16 page, StringPtr name) {
  xtseterror(0);
  const XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return 4;
  if (page < 1) return 5;
  if (!name) return 6;
  if (xtgetdocwindow(doc) == 0) return 4;
  SInt32 host = page;
  // The host counts master pages first: with 3 masters not shown, page 2 is host page 5. The sum
  // is kept in 32 bits so it can be checked before it is narrowed.
  if (!xtshowsmasters(doc)) host += xtnummasters(doc);
  QXStringRef s = nullptr;
  OSErr err = host > 0x7FFF ? OSErr(paramErr) : xtgetpagedisplayname(doc, SInt16(host), &s);
  if (err != noErr || !s) {
    if (s) QXStringDestroy(s);
    xtseterror(4);
    return 4;
  }
  if (QXStringGetLength(s) == 0) {
    QXStringDestroy(s);
    xtseterror(5);
    return 5;
  }
  name[0] = 0;
  strcpy_qxstring(name, 256, s);
  QXStringDestroy(s);
  return xtgeterror();
}

OSErr xtseq2page(SInt16 page, SInt16 flags, pagepos* place) {
  (void)flags;
  if (!place) return paramErr;
  SInt16 spread = 0, host = 0;
  OSErr err = xtpage2spread(xtgetfrontdoc(), page, &spread, &host);
  if (err != noErr) return err;
  place->page = host;
  place->spread = spread;
  place->h = place->v = 0;
  return noErr;
}

boxid firstbox(SInt16 spread, SInt16 order) { return xtfirstbox(xtgetfrontdoc(), spread, order); }
boxid nextbox(boxid box, SInt16 order) { return xtnextbox(box, order); }

void verydirty() { xtsetdocchanged(xtgetfrontdoc()); }

// Turns the host's runs into runs with offsets, each starting where the one before ended. A text
// run of 10, a marker of 3 and its chunk of 8 give a plain run at 0 and one hidden run of 11 at
// 10; the next starts at 21. A second marker starts a new hidden run.
OSErr xtgetstyleruns(boxid text, std::vector<xtstylerun>* runs) {
  if (!runs) return paramErr;
  std::vector<xtcharrun> host;
  if (OSErr err = xtgetcharruns(text, &host)) return err;
  try {
    runs->clear();
    SInt32 at = 0;
    for (const xtcharrun& r : host) {
      SInt32 kind = kXPStyleRunHidden;  // a marker's type, or the bytes after it
      if (r.kind == kXPRunText) kind = kXPStyleRunPlain;
      else if (r.kind == kXPRunAnchor) kind = kXPStyleRunAnchor;
      else if (r.kind >= kXPRunPrevPage && r.kind <= kXPRunNextPage) kind = r.kind;
      // A hidden run's marker and data are one run here.
      if (kind == kXPStyleRunHidden && !runs->empty() && runs->back().kind == kXPStyleRunHidden &&
          r.kind == kXPRunHiddenChunk)
        runs->back().length += r.length;
      else
        runs->push_back(xtstylerun{at, r.length, kind, r.rec, r.styleid});
      at += r.length;
    }
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSErr xtgetxetstuff(boxid box, SInt32* count, Handle runs) {
  if (!runs) return paramErr;
  std::vector<xtstylerun> v;
  OSErr err = xtgetstyleruns(box, &v);
  if (err == paramErr) return -50;
  if (err != noErr) return err;
  // The handle is sized exactly to the runs and dereferenced only afterwards, since resizing may
  // move it. `count` is set on success alone.
  SetHandleSize(runs, Size(v.size() * sizeof(xtstylerun)));
  if (MemError() != noErr) return memFullErr;
  if (!v.empty()) std::memcpy(*runs, v.data(), v.size() * sizeof(xtstylerun));
  if (count) *count = SInt32(v.size());
  return noErr;
}
