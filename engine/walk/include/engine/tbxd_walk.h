// The document walker with field injection and data extraction: visiting the links of a
// document, a spread, a group, a frame, a text selection or a table, and for each link
// reading its record's field into the document (update document), replacing its key from
// data (replace keys), or writing the document's content into its record (update data).
//
// Every entry point returns 1 to go on and 0 when a fatal error stopped the walk; it runs
// inside the caller's log session and command sequence (one undo step), saves and
// restores the selection and owns the walk's work record. `count` (may be null, except
// for update data, where it also numbers the sequence fields) gets one more for every link
// handled.
#pragma once
#include <cstdint>

#include "engine/XClasses.h"
#include "engine/tbxd_util.h"
#include "engine/tbxdd.h"
#include "engine/tbxkeyfield.h"
#include "oz/OzFile.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/ITagPutterAgent.h"
#include "oz/tstring.h"

class InDesignTagScanner;
class InDesignTagPutter;
class OzTextRun;
struct ozlog_state;
struct tbxio_state;
struct tbxprefs;

// The work record of one walk.
// The user's text selection as the walk's entry point found it, in its story's own
// positions; it follows the walk's edits of that story and is put back so at the end.
struct tbxd_keptselection {
  UIDRef story;  // invalid when the selection is not in text
  long start = 0, end = 0;
  bool moved = false;
};

struct tbxd_util : tbxd_utilbase {
  InDesignTagScanner* scanner;  // reads tagged text into the walked document's stories
  InDesignTagPutter* putter;    // writes story ranges as tagged text
  OzFile documentfolder;        // folder of the document's file: base of relative picture paths
  bool hasdocumentfolder;       // false for a document never saved
  OzFile resultfile;            // the picture file found for the current link
  tbxd_keptselection kept;
};

// 1 with *util made (separators, scanner and putter on the document, the descriptor's
// tagged-text preamble run once); 0 with *util null.
SInt16 tbxd_createutil(tbxd_util** util, tbxdd_tuple* tuple, XDocument* document, tbxio_state* destination);
void tbxd_deleteutil(tbxd_util** util);  // null allowed; clears the pointer

// The engine's working copy of the settings: a handle of one tbxprefs that the front fills
// from the session preferences, or null while none is loaded.
extern Handle tbx_settingsh;
// The settings a walk follows: tbx_settingsh's, else the session preferences as they stand.
const tbxprefs& tbxd_settings();

// ---- Entry points
SInt16 tbxd_walkdocument(XDocument* document, SInt16 byspread, long first, long last, ConstStr255Param searchkey,
                         tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple, tbxio_state* source,
                         tbxio_state* destination, ozlog_state* log, long* count);
SInt16 tbxd_walkspread(XDocument* document, long spread, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count);
SInt16 tbxd_walkgroup(const XPageItem& group, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                      tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count);
SInt16 tbxd_walkbox(const XPageItem& item, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                    tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count);
SInt16 tbxd_walkselection(const XPageItem& item, long start, long end, tbxd_opcode opcode, UInt16 flags,
                          tbxdd_tuple* tuple, tbxio_state* source, tbxio_state* destination, ozlog_state* log,
                          long* count);
SInt16 tbxd_walktable(const XTableItem& table, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                      tbxio_state* source, tbxio_state* destination, ozlog_state* log, long* count);

// ---- Workers
SInt16 tbxd_walk1group(const XPageItem& group, tbxd_opcode opcode, UInt16 flags, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, tbxd_util* util, ozlog_state* log,
                       long* count);
// One item: start -1 = the whole story; single: the item was named alone (prototype
// stories and ignored pictures are walked then, and a threaded frame walks its story).
SInt16 tbxd_walk1box(const XPageItem& item, long start, long end, ConstStr255Param searchkey, tbxd_opcode opcode,
                     UInt16 flags, SInt16 single, tbxdd_tuple* tuple, tbxio_state* source,
                     tbxio_state* destination, tbxd_util* util, ozlog_state* log, long* count);

// ---- Field injection
// Puts value into [start, end) of the story for the link: a price (digits replaced in
// place, or rebuilt from its price style), tagged text or plain text. 1 done (also when a
// problem was only logged), 0 fatal (message 94).
SInt16 tbxd_injecttext(const XPageItem& item, XStory* story, long start, long end, tstring* value,
                       SInt16 defaultdata, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util,
                       ozlog_state* log);
// Places the picture file the value names into the frame, or empties it. Always 1.
SInt16 tbxd_injectpicture(const XPageItem& item, const tstring* value, SInt16 defaultdata, const tbx_keyfield* link,
                          tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log);
// A picture path found: absolute as it is; relative in the document's folder, then in each
// folder of the descriptor's folder (fuzzy: by the shortest file name holding it). True for
// an existing file that is not a folder.
bool tbxd_picturepath2file(OzFile& file, const tstring& path, const OzFile* documentfolder,
                           const OzFile* descriptorfolder, bool fuzzy);
// Among the files directly in the folder, the shortest name that holds `name` (case
// ignored; the first of equally short ones): 0, or -43.
OSErr tbxd_makefilefuzzy(const OzFile& folder, const tstring& name, OzFile& file);
// 1 with the field's default text of that type (non-empty), else 0.
SInt16 tbxd_getfielddefdata(tstring* text, tbxdd_defdatatype type, long field, const tbxdd_tuple* tuple);
// Replace keys: the link's key from its record's new-key field (messages 81 to 93).
SInt16 tbxd_injectkeydata(tbx_keyfield* link, SInt16* changed, tbxd_opcode opcode, UInt16 flags,
                          const XPageItem& item, long start, long end, tbxdd_tuple* tuple, tbxio_state* source,
                          ozlog_state* log);

// The scanner agent of injected tagged text: inserts at the story's insertion point and
// keeps the captured link on the text when a style tag replaced the running attributes.
class InjectionTSAgent : public OzStoryTSAgent {
 public:
  InjectionTSAgent(XStory* story, bool linebreaksasspaces);
  int32_t OnInit(OzTextAttributeMgr& attributes) override;
  int32_t OnNewParagraph(OzTextAttributeMgr& attributes) override;
  int32_t OnPStyleApplied(OzTextAttributeMgr& attributes) override;
  int32_t OnCStyleApplied(OzTextAttributeMgr& attributes) override;
  void OnCompleted(OzTextAttributeMgr& attributes) override;
  int32_t PutText(unsigned short* units, uint32_t count) override;
  void ApplyTagOverrideIfNeeded(OzTextAttributeMgr& attributes);

 private:
  XStory* mXStory;
  OzTextAttributeMgr* mAttributes = nullptr;  // the reader's running attributes, from OnInit
  long mParagraphStart;
  bool mStyleApplied = false;
  bool mLineBreaksAsSpaces;
  bool mLinkCaptured = false;
  tbx_keyfield mLink;
};

// ---- Data extraction (into util->extracted)
SInt16 tbxd_extracttext(const XPageItem& item, XStory* story, long start, long end, const tbx_keyfield* link,
                        tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log);
SInt16 tbxd_extractpicture(const XPageItem& item, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util,
                           ozlog_state* log);
// The text of a run: its characters, page names for page-number characters, section
// markers for section-marker characters, nothing for other kinds. 0 when unreadable.
SInt16 tbxd_gettextrun2text(tstring* text, const OzTextRun* run);
// The names of the spread's pages as the values of the page-number global fields.
SInt16 tbxd_extractpagenums2global(XDocument* document, long spread, tbxdd_tuple* tuple, tbxd_util* util,
                                   ozlog_state* log);

// The putter agent of extracted tagged text: appends to the target and leaves links out.
class ExtractionTPAgent : public CTagPutterAgent {
 public:
  explicit ExtractionTPAgent(tstring* target) : mTarget(target) {}
  int32_t OnNewPAttrRun(OzParagraphAttributeMgr& run) override;
  int32_t OnNewCAttrRun(OzCharacterAttributeMgr& run) override;
  int32_t PutText(unsigned short* units, uint32_t count) override;

 private:
  tstring* mTarget;
};
