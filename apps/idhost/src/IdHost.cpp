// The actions of idhost over the host substitute and the host layers.
#include "idhost/IdHost.h"

#include "CatalogActions.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "indesign/CAlert.h"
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
#include "indesign/PlugIn.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/tstring.h"

namespace {

const char kHelp[] =
    "usage: idhost [--plugins DIR] [--session FILE] SCRIPT\n"
    "       idhost [--plugins DIR] [--session FILE] -e ACTION [-e ACTION ...]\n"
    "\n"
    "Runs host actions, one a line (# starts a comment), on the InDesign host substitute\n"
    "with the plug-ins of DIR loaded. Words with spaces go in double quotes. With --session,\n"
    "the session's preferences are read from FILE (when it exists) and saved back at the end.\n"
    "\n"
    "actions:\n"
    "  new [width=W] [height=H] [pages=N] [facing=yes|no] [frame=yes|no]\n"
    "      [columns=N] [gutter=G] [margins=M] [name=NAME]   a new front document (points)\n"
    "  open PATH                 opens a saved document as the front document\n"
    "  save [PATH]               saves the front document (again to its file without PATH)\n"
    "  close                     closes the front document\n"
    "  front N                   makes the N-th open document (1 = first opened) the front one\n"
    "  list                      prints the front document's structure\n"
    "  layer NAME                adds a layer\n"
    "  frame PAGE L T R B [text] [layer=NAME]\n"
    "                            a frame on page PAGE (1 = first), in page coordinates\n"
    "  primary                   overrides the primary text frame of the first page's master\n"
    "  type TEXT                 appends TEXT to the story of the first page's primary frame\n"
    "  master PAGE NAME [page-only]  applies master NAME (\"A-Master\") to the page's spread\n"
    "  undo / redo               undoes or redoes the last step\n"
    "  idle [N]                  N idle passes of a second each (default 1): idle tasks\n"
    "                            and scheduled commands run\n"
    "  alerts                    prints and forgets what was alerted\n"
    "  echo TEXT                 prints TEXT\n";

std::string Utf8(const PMString& s) { return s.GetUTF8(); }
std::string Utf8(const std::u16string& s) { return PMString(reinterpret_cast<const UniChar*>(s.data()), int32(s.size())).GetUTF8(); }

std::string Num(double v) {
  std::ostringstream o;
  o << std::setprecision(10) << (std::fabs(v) < 5e-7 ? 0.0 : v);
  return o.str();
}

std::string Rect(const PMRect& r) {
  return "[" + Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom) + "]";
}

IDataBase* FrontDB() {
  IDocument* doc = LayoutUIUtils::GetFrontDocument();
  return doc ? doc->GetDocumentDataBase() : nullptr;
}

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

bool ParseNumber(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(*v);
}

bool ParseYesNo(const std::string& s, bool* v) {
  if (s == "yes" || s == "true" || s == "1") return *v = true, true;
  if (s == "no" || s == "false" || s == "0") return *v = false, true;
  return false;
}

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

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '\r' ? std::string("\\r") : c == '"' ? std::string("\\\"") : std::string(1, c);
  return q + "\"";
}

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
    mOut << "document " << Quote(Utf8(name)) << (mDB->HasSysFile() ? " saved" : " unsaved")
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
      mOut << "layer " << i + 1 << " " << Quote(Utf8(n)) << (l->IsVisible() ? "" : " hidden")
           << (l->IsLocked() ? " locked" : "") << (layers->GetNthLayerUID(i) == layers->GetActiveLayerUID() ? " active" : "")
           << "\n";
    }
    for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++) {
      UID m = masters->GetNthMasterSpreadUID(i);
      auto ms = Get<IMasterSpread>(mDB, m);
      if (!ms) continue;
      PMString n;
      ms->GetName(n);
      mOut << "master " << Quote(Utf8(n)) << "\n";
      mPrimary = ms->GetPrimaryTextFrameUID();
      Spread(m, pages);
    }
    for (int32 i = 0; i < spreads->GetSpreadCount(); i++) {
      mOut << "spread " << i + 1 << "\n";
      Spread(spreads->GetNthSpreadUID(i), pages);
    }
    for (auto& [story, label] : mStories) {
      auto t = Get<ITextModel>(mDB, story);
      if (!t) continue;
      std::u16string text = t->GetText(0, t->TotalLength() - 1);
      mOut << "story " << label << ": " << text.size() << " character(s)";
      if (!text.empty()) mOut << " " << Quote(Utf8(text));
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
      if (idx >= 0) {
        PMString s;
        pages->GetPageString(page, s);
        mOut << idx + 1 << " " << Quote(Utf8(s));
        auto mp = Get<IMasterPage>(mDB, page);
        auto ms = mp ? Get<IMasterSpread>(mDB, mp->GetMasterSpreadUID()) : InterfacePtr<IMasterSpread>();
        if (ms) {
          PMString mn;
          ms->GetName(mn);
          mOut << " master " << Quote(Utf8(mn));
        } else {
          mOut << " no master";
        }
      } else {
        mOut << p + 1;
      }
      mOut << " " << Rect(LayoutUtils::GetBoundsInSpread(mDB, page)) << "\n";
    }
    auto h = Get<IHierarchy>(mDB, spread);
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
    mOut << " " << Rect(r) << " layer " << Quote(layer);
    if (item == mPrimary) mOut << " primary";
    if (auto ctl = Get<IControllingPageItem>(mDB, item))
      if (ctl->GetControllingUID().IsValid()) mOut << " overrides " << ctl->GetControllingUID().Get();
    if (auto f = Get<IGraphicFrameData>(mDB, item); f && f->IsTextFrame()) {
      UID cols = f->GetTextContentUID();
      auto sizer = Get<ITextColumnSizer>(mDB, cols);
      auto mc = Get<IMultiColumnTextFrame>(mDB, cols);
      UID story = mc ? mc->GetTextModelUID() : kInvalidUID;
      if (sizer) mOut << " columns " << sizer->GetNumberOfColumns();
      if (story.IsValid()) {
        if (!mStories.count(story)) mStories[story] = std::to_string(mStories.size() + 1);
        mOut << " story " << mStories[story];
      }
      mOut << "\n";
      return;
    }
    mOut << "\n";
    if (mDB->GetClass(item) == kGroupItemBoss && indent < 200)
      if (auto h = Get<IHierarchy>(mDB, item))
        for (UID child : h->GetChildren()) Item(child, layer, indent + 2, pages);
  }

  std::ostream& mOut;
  IDataBase* mDB;
  UID mRoot;
  UID mPrimary;
  std::map<UID, std::string> mStories;
};

// The story of the first page's primary text frame.
UID PrimaryStory(IDataBase* db) {
  OzDocument doc(db);
  UID frame = doc.GetPrimaryTextItemUID();
  auto f = Get<IGraphicFrameData>(db, frame);
  auto mc = f ? Get<IMultiColumnTextFrame>(db, f->GetTextContentUID()) : InterfacePtr<IMultiColumnTextFrame>();
  return mc ? mc->GetTextModelUID() : kInvalidUID;
}

bool Process(ICommand* cmd, std::string* error, const char* what) {
  if (CmdUtils::ProcessCommand(cmd) == kSuccess) return true;
  ErrorUtils::PMClearGlobalErrorCode();
  return Fail(error, std::string(what) + " failed");
}

}  // namespace

const char* IdHostScript::Help() {
  static const std::string help = std::string(kHelp) + CatalogActionsHelp();
  return help.c_str();
}

std::vector<std::string> IdHostScript::Split(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(w);
      w.clear();
      any = false;
    } else if (!quoted && c == '#' && !any) {
      break;
    } else {
      w += c;
      any = true;
    }
  }
  if (any) words.push_back(w);
  return words;
}

bool IdHostScript::Run(const std::string& line, std::string* error) {
  std::vector<std::string> w = Split(line);
  if (w.empty()) return true;
  const std::string& a = w[0];
  size_t n = w.size();
  IDataBase* db = FrontDB();
  auto needDoc = [&]() { return db ? true : Fail(error, "no document is open"); };

  if (a == "echo") {
    for (size_t i = 1; i < n; i++) mOut << (i > 1 ? " " : "") << w[i];
    mOut << "\n";
    return true;
  }
  if (a == "new") {
    double width = 612, height = 792, pages = 1, columns = 1, gutter = 12, margin = 36;
    bool facing = false, frame = true;
    std::string name;
    for (size_t i = 1; i < n; i++) {
      size_t eq = w[i].find('=');
      std::string k = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      bool ok = eq != std::string::npos;
      if (k == "width") ok = ok && ParseNumber(v, &width);
      else if (k == "height") ok = ok && ParseNumber(v, &height);
      else if (k == "pages") ok = ok && ParseNumber(v, &pages) && pages >= 1 && pages <= 9999 && pages == std::floor(pages);
      else if (k == "columns") ok = ok && ParseNumber(v, &columns) && columns >= 1 && columns <= 40 && columns == std::floor(columns);
      else if (k == "gutter") ok = ok && ParseNumber(v, &gutter) && gutter >= 0;
      else if (k == "margins") ok = ok && ParseNumber(v, &margin) && margin >= 0;
      else if (k == "facing") ok = ok && ParseYesNo(v, &facing);
      else if (k == "frame") ok = ok && ParseYesNo(v, &frame);
      else if (k == "name") name = v;
      else ok = false;
      if (!ok) return Fail(error, "new: bad setting \"" + w[i] + "\"");
    }
    if (name.size() > 255) return Fail(error, "new: the name is longer than 255 bytes");
    Str255 pname;
    pname[0] = uint8_t(name.size());
    std::memcpy(pname + 1, name.data(), name.size());
    const double margins[4] = {margin, margin, margin, margin};
    OzDocument* doc = OzApplication::CreateDoc(pname, width, height, margins, frame, facing, int32(pages),
                                               int32(columns), gutter, true);
    if (!doc) return Fail(error, "new: the host could not make the document");
    doc->Release();
    return true;
  }
  if (a == "open") {
    if (n != 2) return Fail(error, "open: give one path");
    InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
    InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(w[1].c_str()));
    if (!Process(open, error, "open")) return Fail(error, "open: \"" + w[1] + "\" is no document");
    InterfacePtr<ICommand> layout(CmdUtils::CreateCommand(kOpenLayoutCmdBoss));
    layout->SetItemList(*open->GetItemList());
    return Process(layout, error, "open: the layout window");
  }
  if (a == "save") {
    if (!needDoc()) return false;
    std::string path = n > 1 ? w[1] : db->GetSysFilePath();
    if (n > 2) return Fail(error, "save: give at most one path");
    if (path.empty()) return Fail(error, "save: the document has no file yet; give a path");
    if (DocumentSaveAs(db, path) != kSuccess) return Fail(error, "save: could not write \"" + path + "\"");
    return true;
  }
  if (a == "close") {
    if (!needDoc()) return false;
    InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
    close->SetItemList(UIDList(db, db->GetRootUID()));
    return Process(close, error, "close");
  }
  if (a == "front") {
    double k;
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDocumentList> docs(app->QueryDocumentList());
    if (n != 2 || !ParseNumber(w[1], &k) || k < 1 || k > docs->GetDocCount() || k != std::floor(k))
      return Fail(error, "front: give the number of an open document");
    LayoutUIUtils::SetFrontDocument(docs->GetNthDoc(int32(k) - 1)->GetDocumentDataBase());
    return true;
  }
  if (a == "list") {
    if (!needDoc()) return false;
    Lister(mOut, db).Run();
    return true;
  }
  if (a == "layer") {
    if (!needDoc()) return false;
    if (n != 2) return Fail(error, "layer: give one name");
    OzDocument doc(db);
    if (!doc.CreateLayer(tstring(PMString(w[1].c_str()))).IsValid()) return Fail(error, "layer: the host could not add it");
    return true;
  }
  if (a == "frame") {
    if (!needDoc()) return false;
    double v[5];
    if (n < 6) return Fail(error, "frame: give the page and four coordinates");
    for (int i = 0; i < 5; i++)
      if (!ParseNumber(w[size_t(i) + 1], &v[i])) return Fail(error, "frame: \"" + w[size_t(i) + 1] + "\" is no number");
    bool text = false;
    std::string layerName;
    for (size_t i = 6; i < n; i++) {
      if (w[i] == "text") text = true;
      else if (w[i].rfind("layer=", 0) == 0) layerName = w[i].substr(6);
      else return Fail(error, "frame: unknown word \"" + w[i] + "\"");
    }
    auto pages = Get<IPageList>(db, db->GetRootUID());
    UID page = v[0] == std::floor(v[0]) ? pages->GetNthPageUID(int32(v[0]) - 1) : kInvalidUID;
    if (!page.IsValid()) return Fail(error, "frame: no such page");
    if (v[3] <= v[1] || v[4] <= v[2]) return Fail(error, "frame: the rectangle is empty");
    OzDocument doc(db);
    UID layer = layerName.empty() ? doc.ActiveLayerID() : doc.FindLayerIDByName(tstring(PMString(layerName.c_str())));
    if (!layer.IsValid()) return Fail(error, "frame: no layer \"" + layerName + "\"");
    UID spread = Get<IHierarchy>(db, page)->GetParentUID();
    UID sl = Get<ISpread>(db, spread)->QueryLayerUID(layer);
    PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    cmd->SetItemList(UIDList(db, sl));
    auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
    p.bounds = PMRect(pb.left + v[1], pb.top + v[2], pb.left + v[3], pb.top + v[4]);
    p.textFrame = text;
    return Process(cmd, error, "frame");
  }
  if (a == "primary") {
    if (!needDoc()) return false;
    if (!OzDocument(db).GetPrimaryTextItemUID().IsValid())
      return Fail(error, "primary: the first page's master has no primary text frame");
    return true;
  }
  if (a == "type") {
    if (!needDoc()) return false;
    UID story = PrimaryStory(db);
    auto model = Get<ITextModel>(db, story);
    if (!model) return Fail(error, "type: the first page has no primary text frame");
    std::string text;
    for (size_t i = 1; i < n; i++) text += (i > 1 ? " " : "") + w[i];
    PMString s(text.c_str());
    std::u16string u(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
    for (auto& c : u)
      if (c == u'|') c = u'\r';  // a paragraph break
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
    InterfacePtr<IIntData> at(cmd, IIntData::kDefaultIID);
    InterfacePtr<IStringData> str(cmd, IStringData::kDefaultIID);
    if (!cmd || !at || !str) return Fail(error, "type: the host cannot insert text");
    cmd->SetItemList(UIDList(db, story));
    at->Set(-1);
    str->Set(PMString(reinterpret_cast<const UniChar*>(u.data()), int32(u.size())));
    return Process(cmd, error, "type");
  }
  if (a == "master") {
    if (!needDoc()) return false;
    double page;
    if (n < 3 || n > 4 || !ParseNumber(w[1], &page) || page != std::floor(page))
      return Fail(error, "master: give the page and the master's name");
    bool pageOnly = n == 4 && w[3] == "page-only";
    if (n == 4 && !pageOnly) return Fail(error, "master: unknown word \"" + w[3] + "\"");
    OzDocument doc(db);
    int32 m = doc.GetMasterSpreadIndex(tstring(PMString(w[2].c_str())));
    if (m < 0) return Fail(error, "master: no master \"" + w[2] + "\"");
    if (page < 1 || page > doc.GetPageCount()) return Fail(error, "master: no such page");
    if (doc.ApplyMasterToPage(int32(page) - 1, m, pageOnly, false, nullptr) != 0) return Fail(error, "master failed");
    return true;
  }
  if (a == "undo" || a == "redo") {
    if (!(a == "undo" ? OzUndo() : OzRedo())) return Fail(error, a + ": nothing to " + a);
    return true;
  }
  if (a == "idle") {
    double k = 1;
    if (n > 2 || (n == 2 && (!ParseNumber(w[1], &k) || k < 0 || k > 100000))) return Fail(error, "idle: give a count");
    for (int i = 0; i < int(k); i++) OzRunIdle(1000);
    return true;
  }
  if (a == "alerts") {
    for (auto& r : OzRecordedAlerts()) mOut << "alert (" << r.kind << "): " << r.text << "\n";
    OzClearRecordedAlerts();
    return true;
  }
  bool handled = false;
  bool ok = RunCatalogAction(w, mOut, error, &handled);
  if (handled) return ok;
  return Fail(error, "unknown action \"" + a + "\" (idhost --help lists them)");
}

int IdHostMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string plugins = OZ_DEFAULT_PLUGIN_DIR;
  std::vector<std::string> actions;
  std::string script, session;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << IdHostScript::Help();
      return 0;
    }
    if ((arg == "--plugins" || arg == "--session" || arg == "-e") && i + 1 < argc) {
      (arg == "-e" ? actions.emplace_back() : arg == "--session" ? session : plugins) = argv[++i];
      continue;
    }
    if (arg.rfind("-", 0) == 0 || !script.empty()) {
      err << "idhost: unexpected argument \"" << arg << "\"\n" << IdHostScript::Help();
      return 2;
    }
    script = arg;
  }
  if (script.empty() == actions.empty()) {
    err << IdHostScript::Help();
    return 2;
  }
  std::vector<std::string> lines = actions;
  std::string where = "-e";
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      err << "idhost: cannot read \"" << script << "\"\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    where = script;
  }
  std::vector<std::string> problems;
  K2PlugInManager::LoadPlugIns(plugins, &problems);
  for (auto& p : problems)
    if (p.find("no such plug-ins folder") == std::string::npos || plugins != OZ_DEFAULT_PLUGIN_DIR)
      err << "idhost: " << p << "\n";

  struct stat st;
  if (!session.empty() && stat(session.c_str(), &st) == 0 && OzLoadSessionPreferences(session) != kSuccess) {
    err << "idhost: \"" << session << "\" holds no session preferences\n";
    K2PlugInManager::StopServices();
    OzResetSession();
    K2PlugInManager::UnloadAll();
    OzResetSession();  // unloading asked the session's registry again: let that go too
    return 2;
  }
  IdHostScript run(out);
  int status = 0;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string error;
    if (!run.Run(lines[i], &error)) {
      err << where << ":" << i + 1 << ": " << error << "\n";
      status = 1;
      break;
    }
  }
  for (auto& r : OzRecordedAlerts()) out << "alert (" << r.kind << "): " << r.text << "\n";
  K2PlugInManager::StopServices();  // services save what they keep in the preferences
  if (!session.empty() && OzSaveSessionPreferences(session) != kSuccess) {
    err << "idhost: could not save the session preferences to \"" << session << "\"\n";
    status = 1;
  }
  OzResetSession();
  K2PlugInManager::UnloadAll();
  OzResetSession();  // unloading asked the session's registry again: let that go too
  return status;
}
