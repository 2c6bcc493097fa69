// The actions of idhost over the host substitute and the host layers.
#include "idhost/IdHost.h"

#include "Actions.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "indesign/CAlert.h"
#include "mac/Files.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IIdleTask.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "indesign/FileUtils.h"
#include "indesign/PlugIn.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

// The story of the first page's primary text frame (made when missing).
UID IdHostPrimaryStory(IDataBase* db) {
  OzDocument doc(db);
  UID frame = doc.GetPrimaryTextItemUID();
  auto f = Get<IGraphicFrameData>(db, frame);
  // Without a primary frame, or without text columns in it, the result is kInvalidUID; callers
  // have to test the story, or the model they get from it.
  auto mc = f ? Get<IMultiColumnTextFrame>(db, f->GetTextContentUID()) : InterfacePtr<IMultiColumnTextFrame>();
  return mc ? mc->GetTextModelUID() : kInvalidUID;
}

namespace {

const char kUsage[] =
    "usage: idhost [--plugins DIR] [--session FILE] SCRIPT\n"
    "       idhost [--plugins DIR] [--session FILE] -e ACTION [-e ACTION ...]\n"
    "\n"
    "Runs host actions, one a line (# starts a comment), on the InDesign host substitute\n"
    "with the plug-ins of DIR loaded. Words with spaces go in double quotes. With --session,\n"
    "the session's preferences are read from FILE (when it exists) and saved back at the end.\n"
    "\n"
    "actions:\n";

std::string Utf8(const PMString& s) { return s.GetUTF8(); }
std::string Utf8(const std::u16string& s) { return PMString(reinterpret_cast<const UniChar*>(s.data()), int32(s.size())).GetUTF8(); }


std::string Rect(const PMRect& r) {
  return "[" + Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom) + "]";
}

// Null when no document is open. IdHostScript::Run asks anew for each action, since new, open,
// close and front change which document is in front.
IDataBase* FrontDB() {
  IDocument* doc = LayoutUIUtils::GetFrontDocument();
  return doc ? doc->GetDocumentDataBase() : nullptr;
}

// Only these lower-case words count. For any other word the result is false and *v keeps its
// value.
bool ParseYesNo(const std::string& s, bool* v) {
  if (s == "yes" || s == "true" || s == "1") return *v = true, true;
  if (s == "no" || s == "false" || s == "0") return *v = false, true;
  return false;
}

// Text and graphic frames are of one class, so the frame data has to tell them apart. A class that
// has no name here is printed with its number in hex, so no item drops out of the listing.
std::string ClassName(IDataBase* db, UID uid) {
  ClassID c = db->GetClass(uid);
  if (c == kSplineItemBoss) {
    auto f = Get<IGraphicFrameData>(db, uid);
    return f && f->IsTextFrame() ? "text frame" : "graphic frame";
  }
  if (c == kGroupItemBoss) return "group";
  if (c == kMultiColumnItemBoss) return "text columns";
  std::ostringstream o;
  o << "object of class 0x" << std::hex << std::uppercase << c.Get();
  return o.str();
}

// Prints a document from the top down: its totals, the layers, the masters, the spreads with their
// pages and items, and last the stories. Walking the items collects the stories in mStories, so
// these have to come at the end. The collected state is not reset, so one object serves one Run.
class Lister {
 public:
  Lister(std::ostream& out, IDataBase* db) : mOut(out), mDB(db), mRoot(db->GetRootUID()) {}

  void Run() {
    auto doc = Get<IDocument>(mDB, mRoot);
    PMString name;
    doc->GetName(name);
    auto spreads = Get<ISpreadList>(mDB, mRoot);
    auto masters = Get<IMasterSpreadList>(mDB, mRoot);
    auto pages = Get<IPageList>(mDB, mRoot);
    auto layers = Get<ILayerList>(mDB, mRoot);
    mOut << "document " << FormatQuoted(Utf8(name)) << (mDB->HasSysFile() ? " saved" : " unsaved")
         << (mDB->IsModified() ? ", modified" : "") << ": " << pages->GetPageCount() << " page(s), "
         << spreads->GetSpreadCount() << " spread(s), " << masters->GetMasterSpreadCount() << " master(s), "
         << layers->GetCount() << " layer(s)\n";
    auto setup = Get<IPageSetupPrefs>(mDB, doc->GetDocWorkSpace().GetUID());
    if (setup)
      mOut << "  page size " << Num(setup->GetPageSizePref().Width()) << " x " << Num(setup->GetPageSizePref().Height())
           << ", " << setup->GetPagesPerSpread() << " page(s) per spread\n";
    for (int32 i = 0; i < layers->GetCount(); i++) {
      auto l = Get<IDocumentLayer>(mDB, layers->GetNthLayerUID(i));
      if (!l) continue;  // never from a whole document; listed robustly all the same
      PMString n;
      l->GetName(n);
      mOut << "layer " << i + 1 << " " << FormatQuoted(Utf8(n)) << (l->IsVisible() ? "" : " hidden")
           << (l->IsLocked() ? " locked" : "") << (layers->GetNthLayerUID(i) == layers->GetActiveLayerUID() ? " active" : "")
           << "\n";
    }
    for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++) {
      UID m = masters->GetNthMasterSpreadUID(i);
      auto ms = Get<IMasterSpread>(mDB, m);
      if (!ms) continue;
      PMString n;
      ms->GetName(n);
      mOut << "master " << FormatQuoted(Utf8(n)) << "\n";
      // Set before the master's items are walked, so that Item can mark the frame as primary. It
      // keeps its value while the document's spreads are listed, but a UID names one object, so no
      // copy on a page is marked.
      mPrimary = ms->GetPrimaryTextFrameUID();
      Spread(m, pages);
    }
    for (int32 i = 0; i < spreads->GetSpreadCount(); i++) {
      mOut << "spread " << i + 1 << "\n";
      Spread(spreads->GetNthSpreadUID(i), pages);
    }
    // The map goes by story UID, while the labels follow the order in which the items were met. So
    // story 2 can be printed ahead of story 1; the label is what ties the line to its frames.
    for (auto& [story, label] : mStories) {
      auto t = Get<ITextModel>(mDB, story);
      if (!t) continue;
      // The last character is left out, because the length counts the return that closes a story.
      // A story of length 1 is thus an empty one and prints "0 character(s)" without a text.
      std::u16string text = t->GetText(0, t->TotalLength() - 1);
      mOut << "story " << label << ": " << text.size() << " character(s)";
      if (!text.empty()) mOut << " " << FormatQuoted(Utf8(text));
      mOut << "\n";
    }
  }

 private:
  void Spread(UID spread, const InterfacePtr<IPageList>& pages) {
    auto sp = Get<ISpread>(mDB, spread);
    if (!sp) return;
    for (int32 p = 0; p < sp->GetNumPages(); p++) {
      UID page = sp->GetNthPageUID(p);
      mOut << "  page ";
      int32 idx = pages->GetPageIndex(page);
      // A page of a master spread is not in the document's page list and has no index there. It
      // then prints only its place on the spread, without a page name or an applied master.
      if (idx >= 0) {
        PMString s;
        pages->GetPageString(page, s);
        mOut << idx + 1 << " " << FormatQuoted(Utf8(s));
        auto mp = Get<IMasterPage>(mDB, page);
        auto ms = mp ? Get<IMasterSpread>(mDB, mp->GetMasterSpreadUID()) : InterfacePtr<IMasterSpread>();
        if (ms) {
          PMString mn;
          ms->GetName(mn);
          mOut << " master " << FormatQuoted(Utf8(mn));
        } else {
          mOut << " no master";
        }
      } else {
        mOut << p + 1;
      }
      mOut << " " << Rect(LayoutUtils::GetBoundsInSpread(mDB, page)) << "\n";
    }
    auto h = Get<IHierarchy>(mDB, spread);
    // There are two levels here: the spread's children, and below the spread layers among them the
    // page items. Children without the spread layer interface are passed over. A layer whose
    // document layer cannot be found still lists its items, under an empty name.
    for (UID sl : h ? h->GetChildren() : std::vector<UID>()) {
      auto spreadLayer = Get<ISpreadLayer>(mDB, sl);
      auto slh = Get<IHierarchy>(mDB, sl);
      if (!spreadLayer || !slh) continue;
      auto l = Get<IDocumentLayer>(mDB, spreadLayer->GetDocLayerUID());
      PMString ln;
      if (l) l->GetName(ln);
      for (UID item : slh->GetChildren()) Item(item, Utf8(ln), 2, pages);
    }
  }

  void Item(UID item, const std::string& layer, int indent, const InterfacePtr<IPageList>& pages) {
    mOut << std::string(size_t(indent), ' ') << ClassName(mDB, item) << " " << item.Get();
    UID page = LayoutUtils::GetOwnerPageUID(mDB, item);
    PMRect r = LayoutUtils::GetBoundsInSpread(mDB, item);
    if (page.IsValid()) {
      PMRect pb = LayoutUtils::GetBoundsInSpread(mDB, page);
      // The bounds come in the spread's coordinates and are printed in the page's: an item at left
      // 700 on a page whose left edge is at 612 prints 88. An item on the pasteboard has no page
      // to count from and keeps its spread coordinates.
      r = PMRect(r.left - pb.left, r.top - pb.top, r.right - pb.left, r.bottom - pb.top);
      int32 idx = pages->GetPageIndex(page);
      if (idx >= 0)
        mOut << " on page " << idx + 1;
      else
        if (auto sp = Get<ISpread>(mDB, LayoutUtils::GetSpreadUID(mDB, item)))
          mOut << " on master page " << sp->GetPageIndex(page) + 1;
    } else {
      mOut << " on the pasteboard";
    }
    mOut << " " << Rect(r) << " layer " << FormatQuoted(layer);
    if (item == mPrimary) mOut << " primary";
    if (auto ctl = Get<IControllingPageItem>(mDB, item))
      if (ctl->GetControllingUID().IsValid()) mOut << " overrides " << ctl->GetControllingUID().Get();
    // A text frame ends its line with its columns and story and returns here; the walk into
    // children below is for groups alone.
    if (auto f = Get<IGraphicFrameData>(mDB, item); f && f->IsTextFrame()) {
      UID cols = f->GetTextContentUID();
      auto sizer = Get<ITextColumnSizer>(mDB, cols);
      auto mc = Get<IMultiColumnTextFrame>(mDB, cols);
      UID story = mc ? mc->GetTextModelUID() : kInvalidUID;
      if (sizer) mOut << " columns " << sizer->GetNumberOfColumns();
      if (story.IsValid()) {
        // A story gets its number when it is first met, and frames threaded together share it
        // because they give the same story UID. The right side of the assignment is evaluated
        // before the map makes the new entry, so size() does not count it yet and the first story
        // becomes 1.
        if (!mStories.count(story)) mStories[story] = std::to_string(mStories.size() + 1);
        mOut << " story " << mStories[story];
      }
      mOut << "\n";
      return;
    }
    mOut << "\n";
    // Only groups are opened. The indent also bounds the recursion: starting at 2 and growing by
    // 2, groups at indents 2 to 198 are opened, which is 99 levels, so even a hierarchy that led
    // back to itself would end.
    if (mDB->GetClass(item) == kGroupItemBoss && indent < 200)
      if (auto h = Get<IHierarchy>(mDB, item))
        for (UID child : h->GetChildren()) Item(child, layer, indent + 2, pages);
  }

  std::ostream& mOut;
  IDataBase* mDB;
  UID mRoot;
  // The primary text frame of the master listed last; Item compares each item with it.
  UID mPrimary;
  // From a story's UID to the label printed with its frames. Item fills it and the end of Run
  // reads it.
  std::map<UID, std::string> mStories;
};



bool Echo(IdHostCall& c) {
  c.out << c.Rest(1) << "\n";
  return true;
}

bool New(IdHostCall& c) {
  // Lengths are in points: 612 x 792 is 8.5 x 11 inches, and the margin of 36 is half an inch. A
  // spread of 0 means that none was given. The counts are doubles because ParseCount writes
  // doubles here; they are made whole only after their ranges were checked.
  double width = 612, height = 792, pages = 1, columns = 1, gutter = 12, margin = 36, spread = 0;
  bool facing = false, frame = true;
  std::string name;
  for (size_t i = 1; i < c.size(); i++) {
    const std::string& word = c.w[i];
    // The first "=" parts the setting from its value, so a document name may hold further ones.
    size_t eq = word.find('=');
    if (eq == std::string::npos) return c.Fail("new: \"" + word + "\" is no setting (NAME=VALUE)");
    std::string k = word.substr(0, eq), v = word.substr(eq + 1);
    bool ok = true;
    // Each setting that can fail sets this next to ok, because the message below is put together
    // from it. A new setting that can fail has to set it too.
    const char* limits = nullptr;
    if (k == "width" || k == "height") {
      ok = ParseNumber(v, k == "width" ? &width : &height);  // its range is the command's
      limits = "a number of points";
    } else if (k == "pages") {
      ok = ParseCount(v, 1, 9999, &pages);
      limits = "a whole number from 1 to 9999";
    } else if (k == "spread") {
      ok = ParseCount(v, OzApplication::GetMinPagesPerSpread(), OzApplication::GetMaxPagesPerSpread(), &spread);
      limits = "a whole number of pages from 1 to 10";
    } else if (k == "columns") {
      ok = ParseCount(v, 1, 40, &columns);
      limits = "a whole number from 1 to 40";
    } else if (k == "gutter" || k == "margins") {
      // The number is stored first and then tested in the variable it went to, so a negative
      // gutter or margin is refused here and not left to the host.
      ok = ParseNumber(v, k == "gutter" ? &gutter : &margin) && (k == "gutter" ? gutter : margin) >= 0;
      limits = "a number of points, 0 or more";
    } else if (k == "facing" || k == "frame") {
      ok = ParseYesNo(v, k == "facing" ? &facing : &frame);
      limits = "yes or no";
    } else if (k == "name") {
      name = v;
    } else {
      return c.Fail("new: unknown setting \"" + k + "\"");
    }
    if (!ok) return c.Fail("new: bad " + k + " \"" + v + "\" (" + limits + ")");
  }
  // Filled to have the settings checked before anything is made: Problem gives a reason in words,
  // while CreateDoc only comes back empty. The values must match the arguments passed to CreateDoc
  // below, or something else is checked than what is made.
  INewDocCmdData::Params settings;
  settings.pageSize = PMRect(0, 0, width, height);
  for (PMReal& m : settings.margins) m = margin;
  settings.columnCount = int32(columns);
  settings.gutter = gutter;
  settings.pageCount = int32(pages);
  // A given spread wins over facing: spread=3 facing=yes makes 3 pages to a spread, facing=yes
  // alone makes 2, and neither makes 1.
  settings.pagesPerSpread = spread > 0 ? int32(spread) : facing ? 2 : 1;
  if (const char* problem = settings.Problem()) return c.Fail(std::string("new: ") + problem);
  Str255 pname;
  // The host takes the name as a Pascal string, a length byte and up to 255 more, so the size
  // passed is 256. A name that does not fit is refused and not cut short.
  if (!CopyPMToSysString(PMString(name.c_str()), pname, sizeof pname))
    return c.Fail("new: the name needs more than 255 bytes of the system script or has characters it lacks");
  const double margins[4] = {margin, margin, margin, margin};
  OzRef<OzDocument> doc(OzApplication::CreateDoc(pname, width, height, margins, frame, facing, int32(pages),
                                                 int32(columns), gutter, true, int32(spread)));
  return doc ? true : c.Fail("new: the host could not make the document");
}

bool Open(IdHostCall& c) {
  if (c.size() != 2) return c.Fail("open: give one path");
  struct stat st;
  // A missing file and a folder are told apart before the command runs, so each gets its own
  // message, and a failure of the command itself can be put down to the file's content.
  if (stat(c.w[1].c_str(), &st) != 0) return c.Fail("open: there is no file \"" + c.w[1] + "\"");
  if (S_ISDIR(st.st_mode)) return c.Fail("open: \"" + c.w[1] + "\" is a folder");
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(c.w[1].c_str()));
  if (!IdHostProcess(c, open, "open"))
    return c.Fail("open: \"" + c.w[1] + "\" is damaged or no document of this host; nothing was opened");
  // Opening the file and opening its window are two commands. The second gets the item list of the
  // first, which names the document after it has run, so the order is fixed.
  InterfacePtr<ICommand> layout(CmdUtils::CreateCommand(kOpenLayoutCmdBoss));
  layout->SetItemList(*open->GetItemList());
  return IdHostProcess(c, layout, "open: the layout window");
}

// Why a file could not be written, in words.
std::string Reason(int16_t err) {
  // Several codes share a wording. Nothing is lost by that, as both callers print the number
  // behind the words; a code without a wording gives its number here.
  switch (err) {
    case dskFulErr: return "the disk is full";
    case wPrErr: return "the disk is write-protected";
    case fLckdErr: return "the file is locked";
    case permErr: case wrPermErr: return "the file may not be written";
    case fBsyErr: case opWrErr: return "the file is in use";
    case dirNFErr: case fnfErr: return "there is no such folder";
    case notAFileErr: return "it is a folder";
    case bdNamErr: return "the name is not allowed";
    case memFullErr: return "there is not enough memory";
    case ioErr: return "the disk could not be read or written";
    default: return "error " + Num(err);
  }
}

bool Save(IdHostCall& c) {
  if (c.size() > 2) return c.Fail("save: give at most one path");
  // Saving again is the same as saving to a path: the document's own file takes the place of the
  // missing word. An empty path here means that the document never had a file.
  std::string path = c.size() > 1 ? c.w[1] : c.db->GetSysFilePath();
  if (path.empty()) return c.Fail("save: the document has no file yet; give a path");
  int16_t why = noErr;
  if (DocumentSaveAs(c.db, path, &why) != kSuccess)
    return c.Fail("save: could not write \"" + path + "\": " + Reason(why) + " (" + Num(why) + ")");
  return true;
}

bool Close(IdHostCall& c) {
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  // The command learns which document to close from the database and its root object. Nothing
  // after this may use c.db on success, since the document behind it is closed.
  close->SetItemList(UIDList(c.db, c.db->GetRootUID()));
  return IdHostProcess(c, close, "close");
}

bool Front(IdHostCall& c) {
  double k;
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app->QueryDocumentList());
  // The count of open documents is the upper bound, so with none open every number is refused.
  // "front 1" takes document 0 of the host's list.
  if (c.size() != 2 || !ParseCount(c.w[1], 1, docs->GetDocCount(), &k))
    return c.Fail("front: give the number of an open document (1 to " + Num(docs->GetDocCount()) + ")");
  LayoutUIUtils::SetFrontDocument(docs->GetNthDoc(int32(k) - 1)->GetDocumentDataBase());
  return true;
}

bool List(IdHostCall& c) {
  Lister(c.out, c.db).Run();
  return true;
}

bool Layer(IdHostCall& c) {
  if (c.size() != 2) return c.Fail("layer: give one name");
  OzDocument doc(c.db);
  if (!doc.CreateLayer(tstring(PMString(c.w[1].c_str()))).IsValid()) return c.Fail("layer: the host could not add it");
  return true;
}

bool Frame(IdHostCall& c) {
  IDataBase* db = c.db;
  double v[5];
  if (c.size() < 6) return c.Fail("frame: give the page and four coordinates");
  for (int i = 0; i < 5; i++)
    if (!ParseNumber(c.w[size_t(i) + 1], &v[i])) return c.Fail("frame: \"" + c.w[size_t(i) + 1] + "\" is no number");
  // Words 2 to 5 are the coordinates, and word i fills v[i - 1]. The page in word 1 is left out of
  // this range check, as it is tested against the document's page count below.
  for (size_t i = 2; i < 6; i++)
    if (!c.Number(i, "the coordinate", -kIdHostMaxLength, kIdHostMaxLength, &v[i - 1])) return false;
  bool text = false;
  std::string layerName;
  for (size_t i = 6; i < c.size(); i++) {
    if (c.w[i] == "text") text = true;
    else if (c.w[i].rfind("layer=", 0) == 0) layerName = c.w[i].substr(6);
    else return c.Fail("frame: unknown word \"" + c.w[i] + "\"");
  }
  auto pages = Get<IPageList>(db, db->GetRootUID());
  // Checked before it is made whole: a page number beyond int32 would not convert.
  const bool onPage = v[0] == std::floor(v[0]) && v[0] >= 1 && v[0] <= pages->GetPageCount();
  UID page = onPage ? pages->GetNthPageUID(int32(v[0]) - 1) : kInvalidUID;
  if (!page.IsValid()) return c.Fail("frame: no such page");
  if (v[3] <= v[1] || v[4] <= v[2]) return c.Fail("frame: the rectangle is empty");
  OzDocument doc(db);
  // Without layer= the frame goes to the active layer. A named layer must exist already: an
  // unknown name fails the line and does not add a layer.
  UID layer = layerName.empty() ? doc.ActiveLayerID() : doc.FindLayerIDByName(tstring(PMString(layerName.c_str())));
  if (!layer.IsValid()) return c.Fail("frame: no layer \"" + layerName + "\"");
  // The page's parent in the hierarchy is its spread. From the spread comes the part that belongs
  // to the chosen document layer, and the command puts the new frame into that.
  UID spread = Get<IHierarchy>(db, page)->GetParentUID();
  UID sl = Get<ISpread>(db, spread)->QueryLayerUID(layer);
  PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  cmd->SetItemList(UIDList(db, sl));
  auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
  // The page's left top corner is added to get from page to spread coordinates, the reverse of
  // what the listing does: L = 10 on a page that starts at 612 becomes 622.
  p.bounds = PMRect(pb.left + v[1], pb.top + v[2], pb.left + v[3], pb.top + v[4]);
  p.textFrame = text;
  return IdHostProcess(c, cmd, "frame");
}

bool Primary(IdHostCall& c) {
  // Asking is the whole action: the call makes the page's own copy of the frame when it is
  // missing, so the test alone does the work. On a page that already has it nothing more happens.
  if (!OzDocument(c.db).GetPrimaryTextItemUID().IsValid())
    return c.Fail("primary: the first page's master has no primary text frame");
  return true;
}

bool Type(IdHostCall& c) {
  UID story = IdHostPrimaryStory(c.db);
  auto model = Get<ITextModel>(c.db, story);
  if (!model) return c.Fail("type: the first page has no primary text frame");
  PMString s(c.Rest(1).c_str());
  // The text is changed in UTF-16, the form the command's string is made from again below. Every
  // "|" becomes a return, so "one|two" gives two paragraphs; a bar itself cannot be typed this
  // way.
  std::u16string u(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
  for (auto& ch : u)
    if (ch == u'|') ch = u'\r';  // a paragraph break
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  InterfacePtr<IIntData> at(cmd, IIntData::kDefaultIID);
  InterfacePtr<IStringData> str(cmd, IStringData::kDefaultIID);
  // One test covers the command and both of its interfaces, ahead of their first use.
  if (!cmd || !at || !str) return c.Fail("type: the host cannot insert text");
  cmd->SetItemList(UIDList(c.db, story));
  at->Set(-1);
  str->Set(PMString(reinterpret_cast<const UniChar*>(u.data()), int32(u.size())));
  return IdHostProcess(c, cmd, "type");
}

bool Master(IdHostCall& c) {
  double page;
  // Only wholeness is tested here. The range follows once the document is at hand, and before the
  // number is converted, so a page number beyond int32 is refused and never cast.
  if (c.size() < 3 || c.size() > 4 || !ParseNumber(c.w[1], &page) || page != std::floor(page))
    return c.Fail("master: give the page and the master's name");
  bool pageOnly = c.size() == 4 && c.w[3] == "page-only";
  if (c.size() == 4 && !pageOnly) return c.Fail("master: unknown word \"" + c.w[3] + "\"");
  OzDocument doc(c.db);
  int32 m = doc.GetMasterSpreadIndex(tstring(PMString(c.w[2].c_str())));
  if (m < 0) return c.Fail("master: no master \"" + c.w[2] + "\"");
  if (page < 1 || page > doc.GetPageCount())
    return c.Fail("master: no page " + c.w[1] + " (the document has " + Num(doc.GetPageCount()) + ")");
  // The page number is made 0-based for the call, which returns 0 for success.
  if (doc.ApplyMasterToPage(int32(page) - 1, m, pageOnly, false, nullptr) != 0) return c.Fail("master failed");
  return true;
}

// Serves both actions and tells them apart by the word that called it, which also words the
// messages.
bool UndoRedo(IdHostCall& c) {
  bool undo = c.w[0] == "undo";
  if (c.size() != 1) return c.Fail(c.w[0] + ": takes no words");
  if (!(undo ? OzUndo() : OzRedo())) return c.Fail(c.w[0] + ": nothing to " + c.w[0]);
  return true;
}

bool Idle(IdHostCall& c) {
  double k = 1;
  // Without a count k stays 1, and "idle 0" is allowed and does nothing. The upper bound keeps the
  // conversion to int in range.
  if (c.size() > 2 || (c.size() == 2 && !ParseCount(c.w[1], 0, 100000, &k)))
    return c.Fail("idle: give a count from 0 to 100000");
  for (int i = 0; i < int(k); i++) OzRunIdle(1000);
  return true;
}

bool Alerts(IdHostCall& c) {
  for (auto& r : OzRecordedAlerts()) c.out << "alert (" << r.kind << "): " << r.text << "\n";
  // Cleared after printing, because IdHostMain prints what is still recorded at the end of the
  // run; otherwise each alert would show twice.
  OzClearRecordedAlerts();
  return true;
}

bool Load(IdHostCall& c) {
  if (c.size() != 2) return c.Fail("load: give the module's path");
  std::string problem;
  return K2PlugInManager::LoadPlugIn(c.w[1], &problem) ? true : c.Fail("load: " + problem);
}

bool PlugIns(IdHostCall& c) {
  for (PlugIn* p : K2PlugInManager::GetLoadedPlugIns()) {
    // Room enough: "0x", at most eight hex digits and the closing zero take 11 of the 16 bytes.
    char id[16];
    std::snprintf(id, sizeof id, "0x%X", p->GetPluginID().Get());
    c.out << "plug-in " << id << "\n";
  }
  return true;
}

// The rows marked kAnyTime can run without an open document, so their functions must not use c.db;
// New, Open, Front, UndoRedo, Idle, Alerts and Echo do not touch it.
const IdHostAction kDocumentActions[] = {
    {"new", "[width=W] [height=H] [pages=N] [facing=yes|no] [spread=N] [frame=yes|no]\n[columns=N] [gutter=G] [margins=M] [name=NAME]",
     "a new front document (points; spread: pages to a spread,\nfacing ones two)", kAnyTime, New},
    {"open", "PATH", "opens a saved document as the front document", kAnyTime, Open},
    {"save", "[PATH]", "saves the front document (again to its file without PATH)", kNeedsDocument, Save},
    {"close", "", "closes the front document", kNeedsDocument, Close},
    {"front", "N", "makes the N-th open document (1 = first opened) the front one", kAnyTime, Front},
    {"list", "", "prints the front document's structure", kNeedsDocument, List},
    {"layer", "NAME", "adds a layer", kNeedsDocument, Layer},
    {"frame", "PAGE L T R B [text] [layer=NAME]", "a frame on page PAGE (1 = first), in page coordinates",
     kNeedsDocument, Frame},
    {"primary", "", "overrides the primary text frame of the first page's master", kNeedsDocument, Primary},
    {"type", "TEXT", "appends TEXT to the story of the first page's primary frame\n(| breaks a paragraph)",
     kNeedsDocument, Type},
    {"master", "PAGE NAME [page-only]", "applies master NAME (\"A-Master\") to the page's spread", kNeedsDocument,
     Master},
    {"undo", "", "undoes the last step", kAnyTime, UndoRedo},
    {"redo", "", "redoes the last step undone", kAnyTime, UndoRedo},
    {"idle", "[N]", "N idle passes of a second each (default 1): idle tasks\nand scheduled commands run", kAnyTime,
     Idle},
    {"alerts", "", "prints and forgets what was alerted", kAnyTime, Alerts},
    {"echo", "TEXT", "prints TEXT", kAnyTime, Echo},
};

const IdHostAction kPlugInActions[] = {
    {"load", "PATH", "loads one more plug-in module (its services do not start)", kAnyTime, Load},
    {"plugins", "", "lists the loaded plug-ins by id", kAnyTime, PlugIns},
};

}  // namespace

IdHostActionGroup DocumentActions() { return {"", kDocumentActions}; }
IdHostActionGroup PlugInActions() { return {"", kPlugInActions}; }

const char* IdHostScript::Help() {
  // Built on the first call and kept to the end of the program, so the pointer returned stays
  // valid for the caller, which may store it as IdHostMain does in its ScriptProgram.
  static const std::string help = std::string(kUsage) + IdHostActionsHelp();
  return help.c_str();
}

std::vector<std::string> IdHostScript::Split(const std::string& line) {
  std::vector<std::string> words;
  std::string error;
  // The error text is dropped, so a caller that needs to know why a line cannot be split has to
  // use Run.
  ScriptSplit(line, &words, &error);
  return words;
}

bool IdHostScript::Run(const std::string& line, std::string* error) {
  // RunScriptLine picks the action and calls the lambda to get the call for it. The front document
  // is looked up in there and not kept from one line to the next, since the line before may have
  // opened or closed one.
  return RunScriptLine(IdHostActionGroups(), "idhost", line, error, [&](const std::vector<std::string>& w, std::string* e) {
    return IdHostCall{{w, mOut, e}, FrontDB()};
  });
}

namespace {

// Lets the session and the plug-ins go, as the end of a run does.
void EndSession() {
  // The session goes first, while the code of the plug-ins is still loaded: objects that they
  // implement have to be freed by that code.
  OzResetSession();
  K2PlugInManager::UnloadAll();
  OzResetSession();  // unloading asked the session's registry again: let that go too
}

}  // namespace

int IdHostMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string plugins = OZ_DEFAULT_PLUGIN_DIR;
  std::string session, appFolder;
  ScriptProgram program{"idhost", IdHostScript::Help(),
                        {{"--plugins", "a folder", &plugins},
                         {"--session", "a file", &session},
                         {"--app-folder", "a folder", &appFolder}}};
  ScriptSource source;
  // Any status but kScriptGoOn ends the program here with that status. Nothing is loaded yet, so
  // there is no session to let go.
  if (int status = ReadScriptCommandLine(program, argc, argv, out, err, &source); status != kScriptGoOn) return status;
  // The host application's folder (the batch folder lives in it): idhost's own by default.
  if (!appFolder.empty()) OzSetAppInstallationFolder(appFolder.c_str());
  std::vector<std::string> problems;
  K2PlugInManager::LoadPlugIns(plugins, &problems);
  // A missing default folder is passed over in silence, as the user did not ask for it; one named
  // with --plugins is reported. These problems are only printed, and the run goes on with the
  // plug-ins that did load.
  for (auto& p : problems)
    if (p.find("no such plug-ins folder") == std::string::npos || plugins != OZ_DEFAULT_PLUGIN_DIR)
      err << "idhost: " << p << "\n";

  struct stat st;
  // A session file that does not exist is no error: the run starts with the preferences it has,
  // and the file is written at the end.
  if (!session.empty() && stat(session.c_str(), &st) == 0) {
    // The services start again over the session's saved preferences, as a host's start
    // finds them.
    K2PlugInManager::StopServices();
    if (OzLoadSessionPreferences(session) != kSuccess) {
      err << "idhost: \"" << session << "\" holds no session preferences\n";
      // Returns without saving, so a file that is not a session file is left as it was and not
      // written over.
      EndSession();
      return 2;
    }
    K2PlugInManager::StartServices();
  }
  IdHostScript run(out);
  // A line that succeeded still fails when a dialog it opened found no answer. Because of the &&
  // the dialog errors are asked for only after success, so they do not replace an action's own
  // message.
  int status = RunScriptLines(source, err, [&](const std::string& line, std::string* error) {
    return run.Run(line, error) && TakeDialogErrors(error);
  });
  for (auto& r : OzRecordedAlerts()) out << "alert (" << r.kind << "): " << r.text << "\n";
  K2PlugInManager::StopServices();  // services save what they keep in the preferences
  // Reached after a failed script as well, so the preferences are saved either way. A failure to
  // save turns the status into 1, also when every line of the script succeeded.
  if (int16_t why = noErr; !session.empty() && OzSaveSessionPreferences(session, &why) != kSuccess) {
    err << "idhost: could not save the session preferences to \"" << session << "\": " << Reason(why) << " (" << why
        << ")\n";
    status = 1;
  }
  // Last, because the services and the saved preferences above both need the session.
  EndSession();
  return status;
}
