// The host's named lists of a document: style sheets (character and paragraph), H&Js,
// dashes and stripes and colours, by id and by position; the host's fonts; the host's
// string comparison.
//
// Asset kinds, as the host numbers its lists: 1 character style sheets, 2 paragraph style
// sheets, 4 dashes and stripes, 5 H&Js. A new document has the style sheets "Normal" (id 1
// in both lists; new ones count on from 2), the H&J "Standard" (id 0), the dashes and stripes "Solid", "Dotted",
// "Dash Dot" and "Thin-Thick" (ids 0 to 3) and the colours White 0, Black 1, Red 2,
// Green 3, Blue 4, Cyan 5, Magenta 6, Yellow 7 and Registration 8.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPText.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

enum : SInt16 { kXPCharStyleList = 1, kXPParaStyleList = 2, kXPDashList = 4, kXPHJList = 5 };
constexpr SInt16 kXPNotFound = -4;  // the host's answer for a name it does not know

// A style sheet as the host hands it out. The tab handle is the host's: a caller that keeps
// it makes its own copy.
struct stylesheetrec {
  SInt16 id;
  SInt16 namelength;  // units in name
  UniChar name[64];
  charrec chars;      // the sheet's character attributes
  pararec para;       // paragraph sheets: the paragraph attributes
  SInt16 charstyle;   // paragraph sheets: the id of their character style sheet
  SInt16 tabcount;
  Handle tabs;        // paragraph sheets: tabcount tabrecs, or null
  SInt16 basedon;     // the sheet it is based on, kXPNoStyle for none
  SInt16 nextstyle;   // paragraph sheets: the next style sheet, kXPNoStyle for none
};
constexpr SInt16 kXPNoStyle = -1;
// Style sheet ids count from 1, Normal's in both lists; 0 in a run means no style sheet.
constexpr SInt16 kXPNormalStyle = 1;
// A paragraph sheet's charstyle when it has character attributes of its own (in chars)
// instead of a character style sheet.
constexpr SInt16 kXPOwnCharAttrs = -2;

struct hjrec {
  SInt16 id;
  SInt16 namelength;
  UniChar name[64];
  UInt8 hyphenate;     // auto hyphenation
  UInt8 breakcaps;
  SInt16 minbefore, minafter, smallestword;
  SInt16 hyphensinrow;
  Fixed zone;          // hyphenation zone
  Fixed minspace, optspace, maxspace;  // word spacing, 1.0 = 100 %
};

// Lists: the number of assets of a kind, the id at a position (0-based), the name of an id.
SInt32 xtgetassetcount(XPDocRef doc, SInt16 kind);  // -1 for no document or kind
OSErr xtgetassetid(XPDocRef doc, SInt16 kind, SInt32 index, SInt16* id);
OSErr xtgetassetname(XPDocRef doc, SInt16 kind, SInt16 id, QXStringRef* name);
OSErr xtgetcharstyle(XPDocRef doc, SInt16 id, stylesheetrec* rec);
OSErr xtgetparastyle(XPDocRef doc, SInt16 id, stylesheetrec* rec);
OSErr xtgethj(XPDocRef doc, SInt16 id, hjrec* rec);
// Colours: the id of a name (kXPNotFound when none); the name of an id.
OSErr xtfindcolorbyname(XPDocRef doc, QXStringRef name, SInt16* id);
OSErr xtgetcolorname(XPDocRef doc, SInt16 id, QXStringRef* name);
// The colour table in the host's order: the number of colours and the id at a position.
SInt32 xtgetcolorcount(XPDocRef doc);  // -1 for no document
OSErr xtgetcolorid(XPDocRef doc, SInt32 index, SInt16* id);
// A colour's two models: the three components of the first (RGB) and the four of the
// second (CMYK), 0..65535 each.
OSErr xtgetcolormodels(XPDocRef doc, SInt16 id, UInt16 first[3], UInt16 second[4]);
// The host's colour query: selector 3 answers whether the colour is one of the host's own
// that a colour list leaves out (Registration); other selectors answer false.
Boolean xtcolorquery(XPDocRef doc, SInt16 id, SInt16 selector);
enum : SInt16 { kXPColorNotListed = 3 };
// Fonts: Times 1, Helvetica 2, Courier 3, Symbol 4, Palatino 5, Zapf Dingbats 6, Helvetica Bold 7.
OSErr xtgetfontid(QXStringRef name, SInt16* id);  // kXPNotFound for an unknown font
OSErr xtgetfontname(SInt16 id, QXStringRef* name);
// A font's name in one of the host's three forms: 0 the menu name, 1 the alternate
// (PostScript) name, 2 the full name; xtgetfontid knows all three. Font 7 is "Helvetica
// Bold", listed in the Helvetica family under the style Bold.
OSErr xtgetfontnameform(SInt16 id, SInt16 form, QXStringRef* name);
SInt16 xtgetdefaultfont();  // the font new text takes
// The family list: a font's family and the style it is listed under (form 2: the style's
// full name). The font group builds the list for a project on request (paramErr for no open
// project); until then, and once that project has closed, the lookup answers fnfErr.
OSErr xtbuildfontfamilies(XPDocRef project);
OSErr xtgetfontfamilystyle(SInt16 id, SInt16 form, QXStringRef* family, QXStringRef* style);
SInt32 OzXPFontFamilyBuilds();  // substitute control: the builds asked for since the host started
// The host's comparison of two strings, without regard to case: 0 when equal.
SInt32 xtcomparestrings(QXStringRef a, QXStringRef b);

// Substitute controls: new style sheets, H&Js and colours; their ids or -1.
SInt16 OzXPAddCharStyle(XPDocRef doc, const std::u16string& name, const charrec& chars);
SInt16 OzXPAddParaStyle(XPDocRef doc, const std::u16string& name, const pararec& para, SInt16 charstyle,
                        const std::vector<tabrec>& tabs);
SInt16 OzXPAddHJ(XPDocRef doc, const std::u16string& name, Boolean hyphenate);
SInt16 OzXPAddColor(XPDocRef doc, const std::u16string& name);
// A style sheet's based-on and next style sheets (kXPNoStyle for none) of a list.
OSErr OzXPSetStyleLinks(XPDocRef doc, SInt16 kind, SInt16 id, SInt16 basedon, SInt16 next);
// A paragraph sheet takes character attributes of its own instead of a character sheet.
OSErr OzXPSetParaStyleOwnChars(XPDocRef doc, SInt16 id, const charrec& chars);
OSErr OzXPSetColorModels(XPDocRef doc, SInt16 id, const UInt16 first[3], const UInt16 second[4]);

OZ_XP_API_END
