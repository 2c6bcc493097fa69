// The document walker: boxes of pages, spreads, groups, one box or a selection, and for
// each link the walk's operation.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/ozlog.h"
#include "engine/tbxd_keys.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_xt.h"
#include "engine/tbxmsg.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPPictures.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPText.h"
#include "xpress/XPTextStyles.h"
#include "xtension/ozcvt.h"
#include "xtension/ozdoc.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "xtension/tbxd.h"
#include "xtension/tbxd_walk.h"
#include "xtension/tbxsettings.h"

namespace {

// Finds the links in a document's boxes and applies one operation to them, with the arguments
// gathered in a Walk. The outer entry points go through Framed, which supplies the work record and
// the undo step, and narrow down to tbxd_walk1box. A link on the box itself goes straight to
// OneLink; otherwise TextLinks pairs the markers in the text, calls OneLink for the runs between
// them, then walks the anchored boxes. OneLink either reads a value and puts it into the box, or
// extracts the box's content and writes it out. A result of 0 stops the walk, 1 goes on.
struct Walk {
  tbxd_opcode opcode;
  SInt32 options;
  ConstStr255Param keyfilter;
  tbxdd_tuple* tuple;
  tbxio_state* source;
  tbxio_state* destination;
  tbxd_util* util;
  ozlog_state* log;
  SInt32* count;
};

// What a link handler changed in the text it was given.
struct TextChange {
  // New text length minus old. TextLinks adds it to its offsets behind the link, so a handler that
  // alters the text must fill it in.
  SInt32 delta = 0;
  bool changed = false;
};

// The descriptor's and map's names, made only for a message.
struct Names {
  // Without a descriptor both names stay empty Pascal strings, which can still be given to a
  // message.
  explicit Names(const tbxdd_tuple* tuple) {
    ddname[0] = map[0] = 0;
    if (!tuple) return;
    strcpy_xcs(ddname, sizeof ddname, reinterpret_cast<const xchar*>(tuple->name));
    tbxdd_getmap(map, tuple);
  }
  Str255 ddname, map;
};

// An unreadable box has kind 0.
SInt16 KindOf(boxid box) {
  boxrec r;
  return xtgetboxrec(box, &r) == noErr ? r.kind : 0;
}
bool IsPicture(SInt16 kind) { return kind == kXPPictBox || kind == kXPEmptyPictBox; }

bool SameDescriptor(const tbx_keyfield& link, const tbxdd_tuple* tuple) {
  if (!tuple) return false;
  // The link names its descriptor in Mac Roman, the descriptor itself in UTF-16: compared
  // byte for unit, any name beyond ASCII would name no descriptor.
  xchar name[257];
  // A name that cannot be converted matches nothing; case is ignored.
  return xcscpy_str(name, 257, link.ddname) == 0 && xcsicmp(reinterpret_cast<const xchar*>(tuple->name), name) == 0;
}

SInt16 FieldIndex(const tbx_keyfield& link, const tbxdd_tuple* tuple) {
  return tuple ? tbxdd_getfieldidxbyname(tuple, link.field) : -1;
}
// The index is tested first because FieldIndex gives -1 for an unknown field or no descriptor.
bool IsGlobal(const tbxdd_tuple* tuple, SInt16 index) {
  return index >= 0 && (tbxdd_fieldat(tuple, index)->flags1 & kTbxddGlobal);
}

// No filter, or an empty one, lets any key through.
bool Passes(const tbx_keyfield& link, ConstStr255Param filter) {
  return !filter || filter[0] == 0 || tbxd_searchkeymatch(filter, link.key);
}

// The document page (1 the first page the window shows) a box or an offset of its text lies on.
SInt16 PageOf(boxid box, SInt32 offset) {
  // Returns 0 when the place cannot be found and -1 for the pasteboard. With 3 masters not shown,
  // host page 5 is page 2, while a box on master page 2 gives -1, which a page range starting at 1
  // leaves out.
  pagepos where{};
  boxid found;
  if (offset >= 0 && KindOf(box) == kXPTextBox) {
    if (ozlib_offset2pnd(&where, box, offset, &found) != noErr) return 0;
  } else if (xtgetpagepos(box, &where) != noErr) {
    return 0;
  }
  if (where.page >= kXPPasteboardPage || where.page < 1) return -1;  // the pasteboard, or no page
  const XPDocRef doc = xtgetboxdoc(box);
  return SInt16(xtshowsmasters(doc) ? where.page : where.page - xtnummasters(doc));
}
// Text may flow on into a linked box, so the spread is that of the box in which the offset was
// found, not of the box passed in.
SInt16 SpreadOf(boxid box, SInt32 offset) {
  pagepos where{};
  boxid found = box;
  if (offset >= 0 && KindOf(box) == kXPTextBox && ozlib_offset2pnd(&where, box, offset, &found) != noErr) return 0;
  if (xtgetpagepos(found, &where) != noErr) return 0;
  return where.spread;
}

// ---- Reading a value

// A value read: its units where the look-up left them, or the field's default value.
struct Value {
  // Points either into the work record's value handle or into `def` below, so it holds only until
  // the next read into that handle, and a copied Value would still point at the first one's text.
  const xchar* units = nullptr;
  SInt32 length = 0;
  std::u16string def;
};

// The read's result as the walk takes it: 1 go on (the value, when found, in *value), 0
// stop. *found is 1 for a value, 2 for the field's default value.
SInt16 Read(const tbx_keyfield& link, boxid box, SInt32 textpos, const Walk& w, Value* value, SInt16* found) {
  *found = 0;
  SInt32 start = 0, length = 0;
  int32_t error = 0;
  Str255 errtext;
  errtext[0] = 0;
  const SInt16 r = tbxio_getfieldwithkey(w.util->value, &start, &length, &error, errtext, link.key, link.field,
                                         link.subfield, w.source, w.tuple);
  if (r == 0) {
    // `start` counts units, as it is added after the cast. The pointer goes stale once the handle
    // is resized.
    value->units = reinterpret_cast<const xchar*>(*w.util->value) + start;
    value->length = length;
    *found = 1;
    return 1;
  }
  const Names n(w.tuple);
  // The result number picks the message: result 3 logs kMsgReadResult + 3.
  const SInt16 msg = SInt16(kMsgReadResult + r);
  switch (r) {
    // These results are logged and passed over: *found stays 0, so OneLink leaves the box as it is
    // and the walk continues.
    case 1:
    case 2:
    case 3:
    case 7:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssd", n.ddname, n.map, link.key, link.field,
                link.subfield);
      return 1;
    // The one result with a fallback. The partial-data option silences the message only; the
    // field's default text is still looked up and used.
    case 6: {
      if (!(w.options & kTbxdWalkPartialData))
        ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssd", n.ddname, n.map, link.key,
                  link.field, link.subfield);
      const SInt16 f = FieldIndex(link, w.tuple);
      Str255 def;
      def[0] = 0;
      if (f >= 0) tbxdd_getdeftext(def, w.tuple, f, kTbxddDefTextNotFound);
      if (def[0] > 0) {
        value->def.clear();
        // Pascal text starts at index 1. The table covers the upper half of Mac Roman, so byte 142
        // reads entry 14.
        for (int i = 1; i <= def[0]; ++i)
          value->def.push_back(def[i] < 128 ? def[i] : ozlib_ufrommmap[def[i] - 128]);
        // Taken after the loop, because adding units can move the string's storage.
        value->units = reinterpret_cast<const xchar*>(value->def.data());
        value->length = SInt32(value->def.size());
        *found = 2;
      }
      return 1;
    }
    // Results 8 and 9 are logged at level 5 and end the walk, while 10 and 11 below are logged at
    // level 4 and let it go on.
    case 8:
    case 9:
      ozlog_log(w.log, kOzLogLevel5, box, textpos, -1, msg, "ssssdds", n.ddname, n.map, link.key, link.field,
                link.subfield, error, errtext);
      return 0;
    case 10:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssdds", n.ddname, n.map, link.key, link.field,
                link.subfield, error, errtext);
      return 1;
    case 11:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssds", n.ddname, n.map, link.key, link.field,
                link.subfield, errtext);
      return 1;
    default: return 1;
  }
}

// ---- Writing a value

SInt16 Write(const tbx_keyfield& link, boxid box, SInt32 textpos, bool text, const Walk& w) {
  // Sends out what the extraction just before left in the work record, so it must directly follow
  // a successful tbxd_extracttext or tbxd_extractpicture. The descriptor must not be null, which
  // SameDescriptor has already ensured in OneLink.
  SInt16 ignored = 0;
  int32_t error = 0;
  Str255 errtext;
  errtext[0] = 0;
  const xchar* data = tbxd_utildata(w.util) + w.util->datastart;
  const SInt16 r = tbxio_setfieldwithkey(&ignored, &error, errtext, data, SInt32(w.util->datalength), link.key,
                                         link.field, link.subfield, w.source, w.destination, w.tuple,
                                         (w.options & kTbxdWalkCreateRecords) ? 1 : 0);
  const SInt16 msg = SInt16(kMsgWriteResult + r);
  switch (r) {
    case 0:
    case 17: {
      // After results 0 and 17 the same record also gets the global fields, and for text boxes the
      // sequence fields; either step can stop the walk.
      if (w.tuple->globalcount > 0 &&
          !tbxd_walkandextractglobalfields(SpreadOf(box, textpos), PageOf(box, textpos), link.key, box, textpos, -1,
                                           w.source, w.destination, w.tuple, &w.util->base, w.log))
        return 0;
      // The sequence number passed on is the running link count, which already includes this link,
      // or 0 when the caller keeps no count.
      if (text && w.tuple->sequencecount > 0)
        return tbxd_extractsequencefields(w.count ? *w.count : 0, link.key, box, textpos, -1, w.source,
                                          w.destination, w.tuple, &w.util->base, w.log);
      return 1;
    }
    case 1:
    case 16: ozlog_log(w.log, kOzLogLevel5, box, textpos, -1, msg, ""); return 0;
    // Results 7 and 8 go on without a message.
    case 7:
    case 8: return 1;
    default: break;
  }
  const Names n(w.tuple);
  switch (r) {
    case 2: {
      Str255 shortened;
      ozlib_abbrevxstr(shortened, 65, data, SInt32(w.util->datalength));
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssds", n.ddname, n.map, link.key,
                link.field, link.subfield, shortened);
      return 1;
    }
    case 12:
    case 13:
      ozlog_log(w.log, kOzLogLevel5, box, textpos, -1, msg, "ssssdds", n.ddname,
                n.map, link.key, link.field, link.subfield, error, errtext);
      return 0;
    case 14:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssdds", n.ddname, n.map, link.key,
                link.field, link.subfield, error, errtext);
      return 1;
    case 15:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssds", n.ddname, n.map, link.key,
                link.field, link.subfield, errtext);
      return 1;
    // Results not named above are logged and do not stop the walk.
    default:
      ozlog_log(w.log, kOzLogLevel4, box, textpos, -1, msg, "ssssd", n.ddname, n.map, link.key, link.field,
                link.subfield);
      return 1;
  }
}

// ---- Putting a value into a box

SInt16 PutText(boxid box, boxid text, SInt32 start, SInt32 end, const Value& value, bool isdefault,
               const tbx_keyfield& link, const Walk& w, TextChange* change) {
  // The change is measured on the story, not taken from value.length, since what the injection
  // inserts need not be as long as the value.
  const SInt32 before = xtgettextlength(text);
  const SInt16 r = tbxd_injecttext(box, text, start, end, value.units, value.length, isdefault, &link, w.tuple,
                                   w.util, w.log);
  // Filled in before the result is tested, so the caller's offsets still fit the text if the
  // injection fails partway.
  change->delta = xtgettextlength(text) - before;
  change->changed = true;
  if (!r) return 0;
  // The update-document pair: (0, -) leaves the marks, (1, 0) marks the new text, (1, 1) clears it.
  const tbx_settingsrec* set = tbx_settings();
  // The marked range is the new text: if 4 characters from 10 to 14 became 7, delta is 3 and the
  // marks cover 10 to 17.
  if (set && set->updatedocpair[0])
    return tbxd_setchangemarkstext(box, text, start, end + change->delta, set->updatedocpair[1] ? 0 : 1, w.util,
                                   w.log);
  return 1;
}

// A value into a text box's whole text: the user's selection stays on its characters.
SInt16 PutTextBox(boxid box, const Value& value, bool isdefault, const tbx_keyfield& link, const Walk& w) {
  // The selection calls act on the current box. This box stays current afterwards; Framed brings
  // back the earlier one when the walk ends.
  if (xtgetcurbox() != box) xtsetcurbox(box);
  SInt32 s = 0, e = 0;
  xtgetselection(&s, &e);
  const SInt32 n = xtgettextlength(box);
  xtsetselection(0, 0);
  TextChange change;
  const SInt16 r = PutText(box, box, 0, n, value, isdefault, link, w, &change);
  long ls = s, le = e;
  // The old range is 0 to n and the new one ends at n + delta: a text of 20 with delta -5 now ends
  // at 15, and the saved selection is fitted to that before it is set again.
  tbxd_adjustselection(&ls, &le, 0, n, n + change.delta, n + change.delta);
  ozlib_updatetextflow();
  xtsetselection(SInt32(ls), SInt32(le));
  return r;
}

SInt16 PutPicture(boxid box, const Value& given, bool isdefault, const tbx_keyfield& link, const Walk& w) {
  std::u16string value(reinterpret_cast<const char16_t*>(given.units), size_t(given.length));
  // A default value of "-" stands for no picture and takes the empty-path branch below. The same
  // text read as a real value is treated as a path.
  if (isdefault && value == u"-") value.clear();
  const xchar* units = reinterpret_cast<const xchar*>(value.data());
  Str255 shortened, path;
  ozlib_abbrevxstr(shortened, 65, units, SInt32(value.size()));
  std::vector<xchar> z(value.begin(), value.end());
  z.push_back(0);
  // A Pascal string holds at most 255 bytes. A longer path is logged and the box left unchanged.
  if (value.size() > 255 || strcpy_xcs(path, sizeof path, z.data()) != 0) {
    ozlog_log(w.log, kOzLogLevel4, box, -1, -1, kMsgPicturePathTooLong, "ssdsd", link.key, link.field, link.subfield,
              shortened, 255);
    return 1;
  }
  if (path[0] == 0) {
    // No picture: the host's delete-picture command, run without asking.
    const boxid current = xtgetcurbox();
    // The command works on the current box, so the box is switched for it; that and the quiet
    // setting are put back directly afterwards.
    xtsetcurbox(box);
    const SInt16 quiet = xtgetsyssetting(kXPSysQuietCommands);
    xtsetsyssetting(kXPSysQuietCommands, 1);
    xtdocommand(kXPCmdDeletePicture);
    xtsetsyssetting(kXPSysQuietCommands, quiet);
    xtsetcurbox(current);
    return 1;
  }
  const tbx_settingsrec* set = tbx_settings();
  FSSpec ddfolder;
  // The result can be ignored: on failure the folder is zeroed and the picture search skips it.
  tbxd_ddfolder(w.tuple, &ddfolder);
  // Read before the import, while the box still describes the old picture; the values put back
  // below come from here.
  boxrec old{};
  xtgetboxrec(box, &old);
  bool placed = false;
  // Three outcomes: no file found, found but not placed, or placed. The import flag is set on the
  // path record only after the record has been written, and before the import uses it.
  if (!tbxd_picturepath2handle(w.util->picpath, path, &w.util->docfolder, &ddfolder, set && set->fuzzypictures)) {
    ozlog_log(w.log, kOzLogLevel4, box, -1, -1, kMsgPictureNotFound, "ssds", link.key, link.field, link.subfield,
              shortened);
  } else if (tbxd_setpictureimportflag(w.util); const OSErr err = ozlib_getpicture(box, w.util->picpath)) {
    ozlog_log(w.log, kOzLogLevel4, box, -1, -1, kMsgPictureNotPlaced, "ssdsd", link.key, link.field, link.subfield,
              shortened, SInt32(err));
  } else {
    placed = true;
    boxrec now;
    if (xtgetboxrec(box, &now) == noErr && old.haspict) {
      // The old picture's colour and shade go with their flag, when either is not the default.
      const SInt16 color = old.pictstyled ? old.pictcolor : 1;
      if (color != 1 || old.shade != kFixedOne) {
        now.pictstyled = 1;
        now.pictcolor = color;
        now.shade = old.shade;
      }
      // Only placement 0 keeps the old picture's flips, offsets, scales and angles. For other
      // values they stay as the import left them, and ozlib_positionpict does the placing.
      if (link.placement == 0) {
        now.fliph = old.fliph;
        now.flipv = old.flipv;
        now.offseth = old.offseth;
        now.offsetv = old.offsetv;
        now.scaleh = old.scaleh;
        now.scalev = old.scalev;
        now.angle = old.angle;
        now.skew = old.skew;
      }
      xtsetboxrec(box, &now);
    }
    ozlib_positionpict(box, SInt16(link.placement));
  }
  // Both failures end here, and the walk still goes on.
  if (!placed) {
    // The placeholder is named by the path, or by its file name when the path is relative.
    Str255 name;
    // The extra byte copied is the Pascal length byte.
    if (ozlib_ispathnameabsolute(path)) std::memcpy(name, path, size_t(path[0]) + 1);
    else ozlib_filenamefrompath(name, path);
    ozlib_setmissingpict(box, name, ozlib_filename2OSType(name));
  }
  return 1;
}

// ---- One link

// Applies the walk's operation to one link: on the box (text < 0) or on the run [o + 1, c)
// of its text whose data ends at de. 1 go on, 0 stop.
SInt16 OneLink(tbx_keyfield& link, boxid box, SInt32 o, SInt32 c, SInt32 de, const Walk& w, TextChange* change) {
  const bool intext = o >= 0;
  const SInt16 kind = KindOf(box);
  const SInt16 field = FieldIndex(link, w.tuple);
  const bool global = IsGlobal(w.tuple, field);
  const SInt32 textpos = intext ? o : -1;
  switch (w.opcode) {
    case kTbxdUpdateDocument: {
      // Global fields are left out here, as are links whose key is their own content and links the
      // key filter rejects.
      if (!SameDescriptor(link, w.tuple) || global || link.keytype == kTbxdKeyContent || !Passes(link, w.keyfilter))
        return 1;
      // Counted before the read, so the count includes links for which no value turns up.
      if (w.count) ++*w.count;
      Value value;
      SInt16 found = 0;
      if (!Read(link, box, textpos, w, &value, &found)) return 0;
      if (!found) return 1;
      // The run starts at o + 1 and ends before c, so both markers survive the replacement.
      if (intext) return PutText(box, box, o + 1, c, value, found == 2, link, w, change);
      if (kind == kXPTextBox) return PutTextBox(box, value, found == 2, link, w);
      return PutPicture(box, value, found == 2, link, w);
    }
    case kTbxdReplaceKeys: {
      // Only local keys are replaced, whatever descriptor the link names.
      if (link.keytype != kTbxdKeyLocal || global) return 1;
      SInt16 changed = 0;
      const SInt16 r = tbxd_injectkeydata(&link, &changed, 0, w.options & 0xFF, box, intext ? o : -1,
                                          intext ? de : -1, w.tuple, w.source, w.log);
      // Any result but 1 is handed straight back, so 0 stops the walk here. An unchanged key is
      // neither counted nor written.
      if (r != 1) return r;
      if (!changed) return 1;
      if (w.count) ++*w.count;
      if (intext) {
        // The tag is rewritten over the whole link, from the opening marker to the end of the
        // closing marker's data. Key data of another length shifts the text behind it, hence the
        // measured delta.
        SInt32 a = o, b = de;
        const SInt32 before = xtgettextlength(box);
        if (!tbxd_tagselinsert(box, &a, &b, &link)) {
          ozlog_log(w.log, kOzLogLevel5, box, o, -1, kMsgNoStory, "");
          return 0;
        }
        change->delta = xtgettextlength(box) - before;
        change->changed = true;
        return 1;
      }
      if (!tbxd_tagboxset(box, &link, 0)) {
        ozlog_log(w.log, kOzLogLevel5, box, -1, -1, kMsgNoStory, "");
        return 0;
      }
      return 1;
    }
    case kTbxdUpdateData: {
      // Links keyed by their content are taken here, unlike in the document update.
      if (!SameDescriptor(link, w.tuple) || global || !Passes(link, w.keyfilter)) return 1;
      if (w.count) ++*w.count;
      SInt16 ok;
      // The three cases fill the same data buffer in the work record, which Write then reads: the
      // link's run, the whole text, or the picture.
      if (intext) ok = tbxd_extracttext(box, box, o + 1, c, &link, w.tuple, w.util, w.log);
      else if (kind == kXPTextBox) ok = tbxd_extracttext(box, box, 0, xtgettextlength(box), &link, w.tuple, w.util, w.log);
      else ok = tbxd_extractpicture(box, &link, w.tuple, w.util);
      if (!ok) return 0;
      return Write(link, box, textpos, kind == kXPTextBox, w);
    }
    case kTbxdCollectGlobals: {
      // The counterpart of the update: only this descriptor's global fields, with no key filter
      // and no count.
      if (!SameDescriptor(link, w.tuple) || !global) return 1;
      SInt16 ok;
      if (intext) ok = tbxd_extracttext(box, box, o + 1, c, &link, w.tuple, w.util, w.log);
      else if (kind == kXPTextBox) ok = tbxd_extracttext(box, box, 0, xtgettextlength(box), &link, w.tuple, w.util, w.log);
      else ok = tbxd_extractpicture(box, &link, w.tuple, w.util);
      if (!ok) return 0;
      // The extracted value is handed over to the base first, because the next call receives only
      // &util->base.
      tbxd_utilvalue2base(w.util);
      return tbxd_extractdata2globalfield(SpreadOf(box, textpos), PageOf(box, textpos), field, box, w.tuple,
                                          &w.util->base, w.log);
    }
    case kTbxdChangeMarks: {
      // With kTbxdMarksSameDD only links to this descriptor are marked; without it, links to any
      // descriptor are.
      if ((w.options & kTbxdMarksSameDD) && !SameDescriptor(link, w.tuple)) return 1;
      if (kind != kXPTextBox) return 1;
      const SInt16 on = (w.options & kTbxdMarksOn) ? 1 : 0;
      if (xtgetcurbox() != box) xtsetcurbox(box);
      if (intext) return tbxd_setchangemarkstext(box, box, o + 1, c, on, w.util, w.log);
      SInt32 s = 0, e = 0;
      xtgetselection(&s, &e);
      xtsetselection(0, 0);
      const SInt16 r = tbxd_setchangemarkstext(box, box, 0, xtgettextlength(box), on, w.util, w.log);
      ozlib_updatetextflow();
      // Marking changes styles and not the text's length, so the old offsets can be set again as
      // they were.
      xtsetselection(s, e);
      return r;
    }
    default: return 1;
  }
}

// ---- The text links of a text box

SInt16 TextLinks(boxid box, SInt32 start, SInt32 end, const Walk& w) {
  const SInt32 n = xtgettextlength(box);
  // A negative start asks for the whole text. Otherwise both ends are clamped to it, and an end
  // before the start gives an empty range.
  if (start < 0) {
    start = 0;
    end = n;
  }
  start = std::clamp(start, SInt32(0), n);
  end = std::clamp(end, start, n);
  const boxid current = xtgetcurbox();
  SInt32 selS = 0, selE = 0;
  bool madeCurrent = false, changed = false;
  SInt16 result = 1;
  SInt32 pos = start;
  // A link whose closing marker lies in the range and whose opening lies before it.
  SInt32 firstClose = xtfindhidden(box, start, kTbxCloseMarker, true);
  SInt32 early = -1;
  // With a range starting at 50, an opening at 40 and a closing at 60, the link is taken up from
  // 40, provided no other opening lies between 50 and 60. It goes through the loop first, before
  // the forward search.
  if (firstClose >= 0 && firstClose < end) {
    const SInt32 o = xtfindhidden(box, firstClose, kTbxOpenMarker, false);
    const SInt32 o2 = xtfindhidden(box, start, kTbxOpenMarker, true);
    if (o >= 0 && o < start && (o2 < 0 || o2 > firstClose)) early = o;
  }
  // The guard ends the loop after 16,777,216 passes, whatever the marker search returns.
  for (SInt32 guard = 0; result && guard < (1 << 24); ++guard) {
    SInt32 o, c;
    if (early >= 0) {
      o = early;
      c = firstClose;
      early = -1;
    } else {
      o = xtfindhidden(box, pos, kTbxOpenMarker, true);
      c = xtfindhidden(box, pos, kTbxCloseMarker, true);
      if (c >= 0 && c < end && (o < 0 || c < o)) {  // a closing marker without its opening
        ozlog_log(w.log, kOzLogLevel4, box, c, -1, kMsgLoneMarker, "");
        // Skips the marker with its data, and at least one character, so the search moves on.
        pos = std::max(xthiddendataend(box, c), c + 1);
        continue;
      }
      if (o < 0 || o >= end) break;
      c = xtfindhidden(box, o + 1, kTbxCloseMarker, true);
      const SInt32 o2 = xtfindhidden(box, o + 1, kTbxOpenMarker, true);
      // An opening with no closing, or with another opening before the closing, is logged as lone.
      // The search resumes one character later, so the inner opening can still form a link.
      if (c < 0 || (o2 >= 0 && o2 < c)) {
        ozlog_log(w.log, kOzLogLevel4, box, o, -1, kMsgLoneMarker, "");
        pos = o + 1;
        continue;
      }
    }
    // The link's description is the hidden data behind the closing marker, from c + 1 to de.
    const SInt32 de = xthiddendataend(box, c);
    tbx_keyfield link;
    if (!tbxd_tagselparse(&link, box, c + 1, de)) {
      ozlog_log(w.log, kOzLogLevel4, box, o, -1, kMsgBadLink, "");
      pos = de;
      continue;
    }
    const bool wantsKey = w.opcode == kTbxdUpdateDocument || w.opcode == kTbxdUpdateData;
    // Only these two operations look a record up by key, so only they need the key found and its
    // global prefix added. A link whose prefix cannot be added is passed over.
    if (wantsKey) {
      tbxd_tagkeyfind(&link, box, 1, 0, o, de);
      if (!tbxd_addglobalkeyprefix(&link, w.tuple)) {
        pos = de;
        continue;
      }
    }
    // Done once, before the first link that may alter the text, so the saved selection is the one
    // the user had in this box.
    if (!madeCurrent && (w.opcode == kTbxdUpdateDocument || w.opcode == kTbxdReplaceKeys)) {
      if (xtgetcurbox() != box) xtsetcurbox(box);
      xtgetselection(&selS, &selE);
      madeCurrent = true;
    }
    TextChange change;
    result = OneLink(link, box, o, c, de, w, &change);
    if (change.changed) {
      changed = true;
      // Selection ends at or behind the closing marker move with the text: with c at 25 and delta
      // 3, an end at 30 becomes 33. Ends before c stay.
      if (selS >= c) selS += change.delta;
      if (selE >= c) selE += change.delta;
    }
    // The range's end and the next search position move by the same amount, so later links are
    // neither missed nor taken twice.
    end += change.delta;
    pos = de + change.delta;
  }
  // The selection must be set while this box is still current; only then is the earlier box
  // brought back.
  if (changed) {
    ozlib_updatetextflow();
    xtsetselection(selS, selE);
  }
  if (madeCurrent && current != box) xtsetcurbox(current);
  // Boxes anchored in the range.
  for (SInt32 a = xtfindhidden(box, start, kXPHiddenAnchorType, true); result && a >= 0 && a < end;
       a = xtfindhidden(box, a + 3, kXPHiddenAnchorType, true)) {
    const boxid anchored = xtgetanchoredbox(box, a);
    if (anchored == kXPNoBox) continue;
    if (KindOf(anchored) == kXPGroupBox)
      result = tbxd_walk1group(anchored, w.opcode, w.options, w.tuple, w.source, w.destination, w.util, w.log, w.count);
    else
      result = tbxd_walk1box(anchored, -1, -1, w.keyfilter, w.opcode, w.options, 0, w.tuple, w.source,
                             w.destination, w.util, w.log, w.count);
  }
  return result;
}

// A walk's outer frame: the current box noted and restored, the work record, one undo step.
template <typename F>
SInt16 Framed(XPDocRef doc, tbxdd_tuple* tuple, ozlog_state* log, F body) {
  // Without a work record the walk fails before an undo step is opened. Once opened, the step is
  // closed whatever the body returns.
  const boxid current = xtgetcurbox();
  tbxd_util* util = nullptr;
  if (!tbxd_createutil(&util, tuple, doc)) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNoWorkRecord, "");
    return 0;
  }
  xtbeginundo(doc, kXPNoUndoType);
  const SInt16 r = body(util);
  xtendundo(doc);
  tbxd_deleteutil(&util);
  if (xtgetcurbox() != current) xtsetcurbox(current);
  return r;
}

}  // namespace

SInt16 tbxd_walk1box(boxid box, SInt32 start, SInt32 end, ConstStr255Param keyfilter, tbxd_opcode opcode,
                     SInt32 options, SInt16 isexplicit, tbxdd_tuple* tuple, tbxio_state* source,
                     tbxio_state* destination, tbxd_util* util, ozlog_state* log, SInt32* count) {
  boxrec rec;
  // A box that cannot be read, or is neither text nor picture, is passed over without stopping the
  // walk.
  if (xtgetboxrec(box, &rec) != noErr) return 1;
  const SInt16 kind = rec.kind;
  if (kind != kXPTextBox && !IsPicture(kind)) return 1;
  if (!isexplicit) {
    // The slug's presence is what counts, not its contents; the handle is owned here and must be
    // disposed of.
    Handle skip = getslug(box, 1, kTbxSkipSlug);
    if (skip) {
      DisposeHandle(skip);
      return 1;
    }
  }
  const tbx_settingsrec* set = tbx_settings();
  // A box the user named outright overrides the skip slug and this setting, but not the hidden and
  // locked tests that follow.
  if (IsPicture(kind) && !isexplicit && set && set->ignorepictures) return 1;
  Boolean visible = true, locked = false;
  xtgetboxlayerstate(box, &visible, &locked);
  if (set && set->ignorehiddenlayers && (!visible || rec.hidden)) return 1;
  // A locked layer holds back these two operations, while the ones that collect data can still
  // read its boxes.
  if ((opcode == kTbxdUpdateDocument || opcode == kTbxdReplaceKeys) && locked) return 1;
  const Walk w{opcode, options, keyfilter, tuple, source, destination, util, log, count};
  tbx_keyfield link;
  SInt16 found = 0;
  // A link on the box takes precedence: links inside its text are then not walked. The -1 offsets
  // tell OneLink to work on the whole box.
  if (tbxd_tagboxget(&link, &found, 0, box, opcode == kTbxdReplaceKeys ? 1 : 0)) {
    if (!tbxd_addglobalkeyprefix(&link, tuple)) return 1;
    TextChange change;
    return OneLink(link, box, -1, -1, -1, w, &change);
  }
  if (IsPicture(kind)) return 1;
  if (!isexplicit && xtgetprevlinkedbox(box) != kXPNoBox) return 1;  // walked with its chain's first box
  return TextLinks(box, start, end, w);
}

SInt16 tbxd_walk1group(boxid group, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                       tbxio_state* destination, tbxd_util* util, ozlog_state* log, SInt32* count) {
  for (boxid m : xtgetgroupmembers(group)) {
    // Groups inside groups are walked in turn, and the first 0 ends the whole group walk. Members
    // get no key filter.
    const SInt16 r = KindOf(m) == kXPGroupBox
                         ? tbxd_walk1group(m, opcode, options, tuple, source, destination, util, log, count)
                         : tbxd_walk1box(m, -1, -1, nullptr, opcode, options, 0, tuple, source, destination, util,
                                         log, count);
    if (!r) return 0;
  }
  return 1;
}

SInt16 tbxd_walkdocument(XPDocRef document, SInt16 byspreads, SInt16 first, SInt16 last, ConstStr255Param keyfilter,
                         tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                         tbxio_state* destination, ozlog_state* log, SInt32* count) {
  return Framed(document, tuple, log, [&](tbxd_util* util) -> SInt16 {
    SInt16 s0 = first, s1 = last;
    if (!byspreads) {
      pagepos a{}, b{};
      // If either end of the page range has no spread, nothing is walked and the result is still
      // 1.
      if (xtseq2page(first, 0, &a) != noErr || xtseq2page(last, 0, &b) != noErr) return 1;
      s0 = a.spread;
      s1 = b.spread;
    }
    // A spread can hold pages outside the range: asked for page 3 alone, the walk visits the
    // spread of pages 2 and 3 and drops the boxes on 2. Pasteboard boxes, at -1, are dropped too,
    // but kept when walking by spreads.
    auto onPages = [&](boxid b) {
      if (byspreads) return true;
      const SInt16 p = PageOf(b, -1);
      return p >= first && p <= last;
    };
    SInt16 r = 1;
    // Global values are collected over the whole range first, because Write adds them to the
    // records in the main pass. This pass uses no filter, options or count, so it does not affect
    // the caller's total.
    if (opcode == kTbxdUpdateData && tuple && tuple->globalcount > 0) {
      for (SInt16 s = s0; s <= s1; ++s) {
        r = tbxd_extractpagenums2global(s, tuple, util, log);
        for (boxid b = firstbox(s, kXPStackingOrder); r && b != kXPNoBox; b = nextbox(b, kXPStackingOrder))
          if (onPages(b))
            r = tbxd_walk1box(b, -1, -1, nullptr, kTbxdCollectGlobals, 0, 0, tuple, source, destination, util, log,
                              nullptr);
      }
    }
    for (SInt16 s = s0; r && s <= s1; ++s)
      for (boxid b = firstbox(s, kXPStackingOrder); r && b != kXPNoBox; b = nextbox(b, kXPStackingOrder))
        if (onPages(b))
          r = tbxd_walk1box(b, -1, -1, keyfilter, opcode, options, 0, tuple, source, destination, util, log, count);
    return r;
  });
}

SInt16 tbxd_walkspread(XPDocRef document, SInt16 spread, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, ozlog_state* log, SInt32* count) {
  // The same spread as first and last, walked by spreads, so its pasteboard boxes are included.
  return tbxd_walkdocument(document, 1, spread, spread, nullptr, opcode, options, tuple, source, destination, log,
                           count);
}

SInt16 tbxd_walkgroup(boxid group, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                      tbxio_state* destination, ozlog_state* log, SInt32* count) {
  return Framed(xtgetboxdoc(group), tuple, log, [&](tbxd_util* util) {
    return tbxd_walk1group(group, opcode, options, tuple, source, destination, util, log, count);
  });
}

SInt16 tbxd_walkbox(boxid box, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                    tbxio_state* destination, ozlog_state* log, SInt32* count) {
  return Framed(xtgetboxdoc(box), tuple, log, [&](tbxd_util* util) {
    // Walked as explicit, so a box that is not the first of its chain is walked as well.
    return tbxd_walk1box(box, -1, -1, nullptr, opcode, options, 1, tuple, source, destination, util, log, count);
  });
}

SInt16 tbxd_walkselection(boxid box, SInt32 start, SInt32 end, tbxd_opcode opcode, SInt32 options,
                          tbxdd_tuple* tuple, tbxio_state* source, tbxio_state* destination, ozlog_state* log,
                          SInt32* count) {
  return Framed(xtgetboxdoc(box), tuple, log, [&](tbxd_util* util) {
    // The ends may come in either order: 40 and 25 walk 25 to 40. If the box itself carries a
    // link, that link is handled and the range is not used.
    return tbxd_walk1box(box, std::min(start, end), std::max(start, end), nullptr, opcode, options, 1, tuple, source,
                         destination, util, log, count);
  });
}
