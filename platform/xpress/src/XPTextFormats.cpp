// Formatting text at an insertion point, over the text group's own calls.
#include "xpress/XPTextFormats.h"

#include <algorithm>
#include <map>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

// Accepted calls are logged in order, before they are carried out, so a call that fails later is
// listed too.
std::vector<OzXPTextAttrCall> gCalls;
std::vector<SInt32> gParaCalls;

struct Typing {
  charrec rec;
  SInt16 style;
};
// An entry outlives the insertions that use it and lasts until OzXPClearTextAttrCalls empties the
// map.
std::map<boxid, Typing> gTyping;  // boxes whose typing attributes were set by selector

void Apply(charrec* r, SInt16* style, SInt32 selector, SInt32 value) {
  switch (selector) {
    case kXPAttrCharStyle: *style = SInt16(value); break;
    case kXPAttrSpecial: r->specialkind = value; break;
    case kXPAttrFont: r->font = SInt16(value); break;
    // Style bits are toggled, and 0 clears them all: from 1, value 2 gives 3, and 2 again gives 1.
    // Over a range the toggle works on each character's own bits.
    case kXPAttrStyle: r->style = value == 0 ? 0 : UInt16(r->style ^ UInt16(value)); break;
    case kXPAttrSize: r->size = value; break;
    // Both directions share the scale field, and flag bit 0 tells which one it is, so setting one
    // replaces the other.
    case kXPAttrHScale: r->scale = value; r->flags &= UInt8(~1u); break;
    case kXPAttrVScale: r->scale = value; r->flags |= 1u; break;
    case kXPAttrColor: r->color = SInt16(value); break;
    // Only bits 2 to 4 come from the value, which saves the scale direction in bit 0: flags 0x05
    // with value 0x18 give 0x19.
    case kXPAttrFlags: r->flags = UInt8((r->flags & ~0x1Cu) | (UInt32(value) & 0x1Cu)); break;
    case kXPAttrShade: r->shade = value; break;
    case kXPAttrKern: r->kern = value; break;
    case kXPAttrTrack: r->track = value; break;
    case kXPAttrShift: r->baseshift = value; break;
    default: break;
  }
}

// Refuses a selector before it is logged. Apply leaves the record alone for a number it has no
// case for.
bool Known(SInt32 selector) {
  return (selector >= -113 && selector <= -101) || selector == kXPAttrCharStyle;
}

}  // namespace

// With a selection, changes the selected characters; with a bare caret, changes only the typing
// attributes that xtinsertrun picks up later, and the text stays as it is.
OSErr xtsettextattr(boxid text, SInt32 selector, SInt32 value) {
  SInt32 length = xtgettextlength(text);
  if (length < 0 || !Known(selector)) return paramErr;
  gCalls.push_back({text, selector, value});
  SInt32 start = 0, end = 0;
  // Without an open document the caret is taken to be at the end of the text.
  if (xtgetselection(&start, &end) != noErr) start = end = length;
  // The selection belongs to the front document and not to this box, so it is cut to this box's
  // length.
  start = std::clamp(start, SInt32(0), length);
  end = std::clamp(end, start, length);
  if (start == end) {
    auto it = gTyping.find(text);
    if (it == gTyping.end()) {
      // The first change starts from the character before the caret, or the first character at
      // offset 0, so attributes not set by selector match the surrounding text.
      Typing t{xtdefaultcharrec(), 0};
      if (start > 0) xtgetcharattrs(text, start - 1, &t.rec, &t.style);
      else if (length > 0) xtgetcharattrs(text, 0, &t.rec, &t.style);
      it = gTyping.emplace(text, t).first;
    }
    Apply(&it->second.rec, &it->second.style, selector, value);
    return noErr;
  }
  // One unit at a time, because each keeps its other attributes. An error part way leaves the
  // earlier units changed.
  for (SInt32 i = start; i < end; ++i) {
    charrec r;
    SInt16 style;
    if (OSErr err = xtgetcharattrs(text, i, &r, &style)) return err;
    Apply(&r, &style, selector, value);
    if (OSErr err = xtsetcharattrs(text, i, i + 1, &r, style)) return err;
  }
  return noErr;
}

const std::vector<OzXPTextAttrCall>& OzXPTextAttrCalls() { return gCalls; }
void OzXPClearTextAttrCalls() {
  gCalls.clear();
  gParaCalls.clear();
  gTyping.clear();
}

// Gives the paragraph as [start, end) with its return: offset 1 in "ab", return, "cd" gives 0 to
// 3. An offset past the end is treated as the end.
OSErr xtgetpararange(boxid text, SInt32 offset, SInt32* start, SInt32* end) {
  SInt32 n = xtgettextlength(text);
  if (n < 0 || !start || !end || offset < 0) return paramErr;
  // xtgettext gives one character per unit, so indexes into this copy are story offsets.
  std::u16string all;
  if (OSErr err = xtgettext(text, 0, n, &all)) return err;
  SInt32 a = std::min(offset, n), b = a;
  while (a > 0 && all[size_t(a) - 1] != u'\r') --a;
  while (b < n && all[size_t(b)] != u'\r') ++b;
  if (b < n) ++b;
  *start = a;
  *end = b;
  return noErr;
}

OSErr xtsetparaformat(boxid text, SInt32 start, SInt32 end, SInt32 mode, SInt16 styleid, const pararec* rec,
                      SInt16 tabcount, Handle tabs) {
  std::vector<tabrec> list;
  if (tabs && tabcount > 0) {
    // The handle's size limits the count, so a tabcount of 5 with room for 3 records reads 3. A
    // null handle or a count of 0 leaves the list empty, which removes the stops.
    SInt32 have = SInt32(GetHandleSize(tabs) / Size(sizeof(tabrec)));
    const tabrec* t = reinterpret_cast<const tabrec*>(*tabs);
    list.assign(t, t + std::min<SInt32>(tabcount, have));
  }
  if (tabs) DisposeHandle(tabs);  // the host's now: it keeps its own copy of the stops
  // Tested after the handle is disposed of, so a refused call consumes it as well.
  if (xtgettextlength(text) < 0 || (mode != kXPParaFormatAll && mode != kXPParaFormatTabs) ||
      (mode == kXPParaFormatAll && !rec))
    return paramErr;
  gParaCalls.push_back(mode);
  if (mode == kXPParaFormatAll) return xtsetparaattrs(text, start, end, rec, styleid, &list);
  // In tabs mode rec and styleid are ignored; the record and style of the paragraph at start are
  // written back with the new stops.
  pararec cur;
  SInt16 curstyle;
  if (OSErr err = xtgetparaattrs(text, start, &cur, &curstyle, nullptr)) return err;
  return xtsetparaattrs(text, start, end, &cur, curstyle, &list);
}

const std::vector<SInt32>& OzXPParaFormatCalls() { return gParaCalls; }

// Attributes come from the first source that has them: attrs with styleid, the box's typing
// attributes, the neighbouring character, then the defaults. Without attrs, styleid is not used.
OSErr xtinsertrun(boxid text, SInt32 offset, SInt32 count, const UniChar* units, const charrec* attrs,
                  SInt16 styleid) {
  SInt32 n = xtgettextlength(text);
  if (n < 0 || count < 0 || (count > 0 && !units)) return paramErr;
  // Resolved here, not left to xtinserttext, because the attribute range below needs the real
  // offset.
  if (offset < 0) offset = n;
  if (offset > n) return paramErr;
  charrec rec;
  SInt16 style = styleid;
  if (attrs) {
    rec = *attrs;
  } else if (auto it = gTyping.find(text); it != gTyping.end()) {
    rec = it->second.rec;
    style = it->second.style;
  } else if (offset > 0 || n > 0) {
    xtgetcharattrs(text, offset > 0 ? offset - 1 : 0, &rec, &style);
  } else {
    rec = xtdefaultcharrec();
    style = 0;
  }
  std::u16string add(reinterpret_cast<const char16_t*>(units), size_t(count));
  if (OSErr err = xtinserttext(text, offset, add)) return err;
  // The insertion gave the units their neighbour's attributes, and this replaces them. With count
  // 0 it must be skipped, since in an empty story xtsetcharattrs would rewrite the first record.
  return count > 0 ? xtsetcharattrs(text, offset, offset + count, &rec, style) : OSErr(noErr);
}

namespace {

const char16_t* const kLanguages[] = {
    u"U.S. English", u"International English", u"German", u"French", u"Italian", u"Spanish",
    u"Dutch", u"Swedish", u"Danish", u"Norwegian", u"Finnish", u"Portuguese",
    u"Swiss German", u"Catalan", u"Greek", u"Icelandic", u"Polish", u"Czech",
    u"Hungarian", u"Russian", u"Turkish", u"Reformed German", u"Brazilian Portuguese", u"Bokmal",
    u"Nynorsk", u"Slovak", u"Slovenian", u"Croatian", u"Estonian", u"Latvian",
    u"Lithuanian", u"Romanian", u"Ukrainian", u"Bulgarian", u"Serbian", u"Japanese",
};

}  // namespace

// Indexes 0 to 108 are accepted but the list has 36 names, so 36 to 108 give noErr with a null
// name; callers must test the name too. The caller destroys the string.
OSErr xtgetlanguagename(SInt16 index, QXStringRef* name) {
  if (!name || index < 0 || index > 108) return paramErr;
  *name = nullptr;
  if (size_t(index) >= sizeof kLanguages / sizeof kLanguages[0]) return noErr;  // no name in this list
  std::u16string s = kLanguages[index];
  return QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(s.data()), SInt32(s.size()), name) ? memFullErr
                                                                                                       : noErr;
}

namespace {

// The features, each one bit of the record's feature set.
constexpr OSType kFeatures[] = {OzFourCC("liga"), OzFourCC("kern"), OzFourCC("smcp"), OzFourCC("onum"),
                                OzFourCC("lnum"), OzFourCC("frac"), OzFourCC("dlig"), OzFourCC("swsh"),
                                OzFourCC("ordn"), OzFourCC("sups"), OzFourCC("subs"), OzFourCC("titl")};
constexpr SInt32 kFeatureCount = SInt32(sizeof kFeatures / sizeof kFeatures[0]);

}  // namespace

// The size to give the codes array for xtgetotfeatures, which writes without knowing its capacity.
SInt32 xtotfeaturecount() { return kFeatureCount; }

OSErr xtgetotfeatures(const charrec* rec, OSType* codes, SInt32* count) {
  if (!rec || !codes || !count) return paramErr;
  *count = 0;
  // A feature's place in kFeatures is its bit number, so reordering the list would change what
  // existing records mean: "frac" at 5 is bit 5 of byte 0, and "ordn" at 8 is bit 0 of byte 1.
  for (SInt32 i = 0; i < kFeatureCount; ++i)
    if (rec->otfeatures[i / 8] & (1u << (i % 8))) codes[(*count)++] = kFeatures[i];
  return noErr;
}

// Adds or removes the named features and leaves the other bits alone. A code that is not in the
// list is passed over without an error.
OSErr xtsetotfeatures(charrec* rec, const OSType* codes, SInt32 count, Boolean remove) {
  if (!rec || (count > 0 && !codes)) return paramErr;
  for (SInt32 k = 0; k < count; ++k)
    for (SInt32 i = 0; i < kFeatureCount; ++i) {
      if (kFeatures[i] != codes[k]) continue;
      UInt8 bit = UInt8(1u << (i % 8));
      rec->otfeatures[i / 8] = UInt8(remove ? (rec->otfeatures[i / 8] & ~bit) : (rec->otfeatures[i / 8] | bit));
    }
  return noErr;
}
