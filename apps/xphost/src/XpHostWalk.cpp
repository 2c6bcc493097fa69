// xphost's walk actions: links on runs of text, edits of a story, and the XTension's walks
// over the front document: updating it from a data snapshot or an ODBC data source, and
// writing its linked content back, each ending with the session's summary.
#include <cstring>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "Actions.h"
#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_odbc.h"
#include "engine/tbxio_xt.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPTextStyles.h"
#include "xpress/XPText.h"
#include "xpress/XPTextFormats.h"
#include "xtension/tbxd_walk.h"

namespace {

// The story's plain characters and where each one stands.
struct Visible {
  // The two members run in parallel: at[i] is the story position of text[i]. With four plain
  // characters at 0 to 3, a hidden run up to 20 and more text after it, text[4] stands at 20.
  std::u16string text;
  std::vector<SInt32> at;
};
// Joins the plain style runs and leaves out the others, so words split by a hidden marker become
// adjacent and can be matched as one. If the runs can't be read the result is empty, and Find then
// reports no match.
Visible VisibleOf(boxid box) {
  Visible v;
  std::vector<xtstylerun> runs;
  if (xtgetstyleruns(box, &runs) != noErr) return v;
  for (const xtstylerun& r : runs) {
    if (r.kind != kXPStyleRunPlain) continue;
    std::u16string piece;
    xtgettext(box, r.start, r.start + r.length, &piece);
    for (SInt32 i = 0; i < r.length; ++i) {
      v.text.push_back(piece[size_t(i)]);
      v.at.push_back(r.start + i);
    }
  }
  return v;
}

// The story range of the first plain occurrence of `what`.
bool Find(boxid box, const std::string& what, SInt32* start, SInt32* end) {
  const Visible v = VisibleOf(box);
  const std::u16string w = Utf16(what);
  // An empty search text would match at index 0 and make w.size() - 1 wrap round, so it is turned
  // into "not found" here.
  const size_t i = w.empty() ? std::u16string::npos : v.text.find(w);
  // The end comes from the last matched character, not from start plus length, because hidden runs
  // may lie inside the match. Two characters standing at 4 and 9 give the range 4..10.
  if (i == std::u16string::npos) return false;
  *start = v.at[i];
  *end = v.at[i + w.size() - 1] + 1;
  return true;
}

bool TextLink(XpHostCall& c) {
  boxid box;
  if (c.size() < 3) return c.Fail("textlink: give a text box, its text to link and the link's options");
  if (!BoxAt(c, 1, &box)) return false;
  // A negative length is how a box without text shows itself; Edit and Show test for it the same
  // way.
  if (xtgettextlength(box) < 0) return c.Fail("textlink: box " + c.w[1] + " is no text box");
  tbx_keyfield k{};
  if (!LinkOptions(c, 3, false, &k)) return false;
  SInt32 start, end;
  if (!Find(box, c.w[2], &start, &end)) return c.Fail("textlink: box " + c.w[1] + " shows no \"" + c.w[2] + "\"");
  if (!tbxd_tagselinsert(box, &start, &end, &k)) return c.Fail("textlink: the link could not be put in");
  return true;
}

bool Edit(XpHostCall& c) {
  boxid box;
  if (c.size() != 4) return c.Fail("edit: give a text box, the text there and the text to put instead");
  if (!BoxAt(c, 1, &box)) return false;
  SInt32 start, end;
  // The length test comes first, so Find is not called for a box that holds no text. Both cases
  // give the same message.
  if (xtgettextlength(box) < 0 || !Find(box, c.w[2], &start, &end))
    return c.Fail("edit: box " + c.w[1] + " shows no \"" + c.w[2] + "\"");
  const std::u16string with = Utf16(c.w[3]);
  charrec attrs;
  SInt16 style;
  // The attributes are read from the first character to be replaced, before the story changes, so
  // the new text takes on the look of the old text's start.
  xtgetcharattrs(box, start, &attrs, &style);
  // The new text goes in ahead of the old, which moves the old range up by the length inserted.
  // Replacing 10..14 with seven characters inserts at 10 and then deletes 17..21. If the insertion
  // fails, the deletion is not tried.
  if (xtinsertrun(box, start, SInt32(with.size()), reinterpret_cast<const UniChar*>(with.data()), &attrs, style) ||
      xtdeletetext(box, start + SInt32(with.size()), end + SInt32(with.size())))
    return c.Fail("edit: the story did not take the text");
  return true;
}

// The story with each text link written [KEY/FIELD: text] and anchored boxes as @.
bool Show(XpHostCall& c) {
  boxid box;
  if (c.size() != 2) return c.Fail("show: give a text box");
  if (!BoxAt(c, 1, &box)) return false;
  const SInt32 n = xtgettextlength(box);
  if (n < 0) return c.Fail("show: box " + c.w[1] + " is no text box");
  std::u16string all;
  xtgettext(box, 0, n, &all);
  std::u16string out;
  // The loop has no step of its own: each branch must move i past what it handled, which is a
  // hidden run, an anchored box or one character.
  for (SInt32 i = 0; i < n;) {
    OSType type;
    std::string bytes;
    if (xtgethiddenrun(box, i, &type, &bytes) == noErr) {
      // Only the bracket is written here. The key and field are parsed at the close marker and put
      // in afterwards. Hidden runs of other types print nothing.
      if (type == kTbxOpenMarker) {
        out += u"[";
      } else if (type == kTbxCloseMarker) {
        tbx_keyfield k;
        const SInt32 de = xthiddendataend(box, i);
        // The question mark stays as the head when the marker's data can't be parsed as a link.
        std::string head = "?";
        if (tbxd_tagselparse(&k, box, i + 1, de))
          head = P(k.key) + "/" + P(k.field);
        // The key and field go in front of the run they link.
        const size_t open = out.rfind(u'[');
        // With "[Lamp" written so far, key K7 and field Name, the text becomes "[K7/Name: Lamp"
        // before the closing bracket is added.
        if (open != std::u16string::npos) out.insert(open + 1, Utf16(head + ": "));
        out += u"]";
      }
      i = xthiddendataend(box, i);
      continue;
    }
    if (xtgetanchoredbox(box, i) != kXPNoBox) {
      out += u"@";
      // An anchored box takes up three positions in the story but prints as one sign.
      i += 3;
      continue;
    }
    // A paragraph end prints as '|', which keeps the whole story on one line of output.
    out += all[size_t(i)] == 13 ? u'|' : all[size_t(i)];
    ++i;
  }
  c.out << "box " << c.w[1] << ": " << Utf8(out) << "\n";
  return true;
}

// ---- Walks

// The engine's texts and the log, once for the run.
void OpenTexts() {
  // Function-local statics run once, in this order, so a second walk in the same script neither
  // reopens the resource file nor initialises the log again.
  static SInt16 engine = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
  static bool initialised = ozlog_initialize(29600, 29620, 29590, 1) != 0;
  (void)engine;
  (void)initialised;
}

struct Session {
  ozlog_state log{};
  tbxdd_tuple* tuple = nullptr;
  tbxio_state* state = nullptr;
  // The state goes before the tuple, because deleting it needs the tuple. Walk and Summary may
  // have closed the state already; the test here relies on tbxio_deletestate clearing the pointer
  // it is given.
  ~Session() {
    if (state) tbxio_deletestate(&state, tuple, &log);
    tbxdd_deletetuple(&tuple);
  }
};

// Opens the descriptor and the data source: a snapshot file, or "odbc" for the
// descriptor's ODBC data source.
bool Open(XpHostCall& c, Session* s, const std::string& dd, const std::string& source, bool writable) {
  FSRef folderRef;
  HFSUniStr255 leaf;
  std::string why;
  if (!FolderAndName(dd, &folderRef, &leaf, &why)) return c.Fail(c.w[0] + ": the data descriptor: " + why);
  // The leaf name is counted and has no terminator, so it is copied and given a closing zero for
  // the engine.
  std::vector<UniChar> name(leaf.unicode, leaf.unicode + leaf.length);
  name.push_back(0);
  const unsigned char noMap[1] = {0};
  if (!tbxdd_createtuple(&s->tuple, OzFile(folderRef), name.data(), nullptr, noMap, 0, &s->log))
    return c.Fail(c.w[0] + ": the data descriptor " + dd + " could not be read");
  // The comparison is exact, so a snapshot file that is itself called odbc has to be given with a
  // path, such as ./odbc.
  if (source == "odbc") {
    Str255 library;
    tbxio_getodbclibname(s->tuple, library);
    if (!tbxio_createstateodbc(&s->state, library, &s->log, s->tuple->odbcsource, s->tuple->odbcuser,
                               s->tuple->odbcpassword, s->tuple))
      return c.Fail(c.w[0] + ": no connection to the descriptor's ODBC data source");
    return true;
  }
  // An FSRef can only name an existing file, so the snapshot must be there beforehand, even for an
  // extract.
  FSRef ref;
  FSSpec spec;
  if (OzFSRefFromPOSIXPath(source.c_str(), &ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr) != noErr)
    return c.Fail(c.w[0] + ": no data snapshot " + source);
  // The defaults must be filled in first; the two assignments after them then replace single
  // settings.
  di_settings dis;
  tbxio_setdefaultdis(&dis);
  dis.repeatsep = ';';
  dis.quote = -1;
  if (!tbxio_createstatesnap(&s->state, &spec, nullptr, writable, writable, &dis, 0, s->tuple, &s->log))
    return c.Fail(c.w[0] + ": the data snapshot " + source + " could not be opened");
  return true;
}

// Ends the session quietly and prints its summary ("no problems" when nothing was logged,
// unless `sayClean` is false).
void Summary(XpHostCall& c, Session* s, bool sayClean = true) {
  // The state is closed before the log session ends, so that messages logged while closing still
  // reach the summary.
  if (s->state) tbxio_deletestate(&s->state, s->tuple, &s->log);
  Handle h = nullptr;
  ozlog_endsession(&s->log, 1, &h);
  if (!h) {
    if (sayClean) c.out << "  no problems\n";
    return;
  }
  // The handle holds UTF-16, so its size in bytes is halved: 24 bytes are 12 characters. The text
  // is copied before the handle is disposed of.
  std::u16string text(reinterpret_cast<const char16_t*>(*h), size_t(GetHandleSize(h)) / 2);
  DisposeHandle(h);
  for (char16_t& u : text)
    if (u == 13) u = '\n';
  c.out << "  " << Utf8(text) << "\n";
}

bool Walk(XpHostCall& c, tbxd_opcode opcode) {
  if (c.size() != 3) return c.Fail(c.w[0] + ": give the data descriptor and the snapshot file, or odbc");
  OpenTexts();
  Session s;
  // The log session starts before the data is opened, so that a failure to open is in the summary
  // too.
  ozlog_startsession(&s.log, opcode == kTbxdUpdateData ? 3 : 2, 0, kOzLogLevel0, OzFourCC("XPR3"));
  if (!Open(c, &s, c.w[1], c.w[2], opcode == kTbxdUpdateData)) {
    Summary(c, &s, false);  // why the engine could not open it
    return false;
  }
  SInt32 count = 0;
  // Errors logged while opening are subtracted later. With one before the walk and three after it,
  // two count against the links.
  const int32_t errorsBefore = s.log.counters[kOzLogLevel4] + s.log.counters[kOzLogLevel5];
  const SInt16 pages = xtnumpages(c.doc);
  const SInt16 r = tbxd_walkdocument(c.doc, 0, 1, pages, nullptr, opcode, 0, s.tuple, s.state,
                                     opcode == kTbxdUpdateData ? s.state : nullptr, &s.log, &count);
  // This is printed before the walk's result is tested, so a walk that stopped early still tells
  // how many links it handled.
  c.out << c.w[0] << ": " << count << " link(s) " << (opcode == kTbxdUpdateData ? "written" : "updated")
        << (r ? "" : ", then stopped") << "\n";
  // A snapshot is written back as it closes: a failure then is logged as fatal.
  const int32_t fatal = s.log.counters[kOzLogLevel5];
  const int32_t errors = s.log.counters[kOzLogLevel4] + fatal - errorsBefore;
  // Closing here, not in Summary, lets the fatal count be compared before and after; a rise means
  // that the close itself failed.
  if (s.state) tbxio_deletestate(&s.state, s.tuple, &s.log);
  const bool closed = s.log.counters[kOzLogLevel5] == fatal;
  Summary(c, &s);
  // The checks run from the gravest down and the first that applies gives the message. A failed
  // close makes the action fail only for an extract to a snapshot file.
  if (!r) return c.Fail(c.w[0] + ": the walk stopped (see the summary)");
  // The walk logs a link it could not write and goes on: the data then lacks that edit.
  if (opcode == kTbxdUpdateData && errors)
    return c.Fail(c.w[0] + ": " + std::to_string(errors) + " error(s) kept links from being written (see the summary)");
  if (!closed && opcode == kTbxdUpdateData && c.w[2] != "odbc")
    return c.Fail(c.w[0] + ": the data snapshot " + c.w[2] + " was not written back (see the summary)");
  return true;
}

bool Update(XpHostCall& c) { return Walk(c, kTbxdUpdateDocument); }
bool Extract(XpHostCall& c) { return Walk(c, kTbxdUpdateData); }
bool Undo(XpHostCall& c) {
  if (xtundo(c.doc) != noErr) return c.Fail("undo: there is nothing to undo");
  return true;
}

// The handlers use the document without testing for one, so an action that needs it must carry
// kNeedsDocument.
const XpHostAction kActions[] = {
    {"textlink", "BOX TEXT [key=K] [field=F] [dd=D] [flags=PTUO] [sub=N] [keytype=N] [price=S]",
     "links the first run of the story that reads TEXT (hidden markers around it)", kNeedsDocument, TextLink},
    {"edit", "BOX OLD NEW", "puts NEW in place of the first run of the story that reads OLD", kNeedsDocument, Edit},
    {"show", "BOX", "prints a text box's story with its links as [KEY/FIELD: text]", kNeedsDocument, Show},
    {"update", "DESCRIPTOR SNAPSHOT|odbc",
     "updates the document's links from the data source and prints the session's summary", kNeedsDocument, Update},
    {"extract", "DESCRIPTOR SNAPSHOT|odbc",
     "writes the content of the document's links back to the data source and prints the summary", kNeedsDocument,
     Extract},
    {"undo", "", "undoes the document's last walk", kNeedsDocument, Undo},
};

}  // namespace

// The table has static storage, so the group may go on referring to it after the return.
XpHostActionGroup WalkActions() { return {"walks:", kActions}; }
