// The idhost actions of the text-thread plug-in: threads, master frames bound to them, the
// page-insertion mode, and a listing of the threads' stories and the pages' overrides. They
// reach the plug-in only through its ids and interfaces: without it they fail.
#include "Actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/ITextFrame.h"
#include "indesign/Utils.h"
#include "threads/IAutoFlowPrefsData.h"
#include "threads/ITextThreadList.h"

namespace {

// Starts with a colon because it is appended to the action's name: "autoflow" becomes "autoflow:
// the text-thread plug-in is not loaded".
const char kNoPlugIn[] = ": the text-thread plug-in is not loaded";

// The thread list and the automatic-page settings are interfaces on the document's workspace, not
// on its root, so the lookups and the commands' item lists below start from here.
UIDRef Workspace(IDataBase* db) { return Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace(); }

// Null when the workspace does not carry the interface, which the callers report as the plug-in
// not being loaded. Check the result before use.
InterfacePtr<ITextThreadList> Threads(IDataBase* db) {
  return InterfacePtr<ITextThreadList>(Workspace(db), ITextThreadList::kDefaultIID);
}

// The thread of that name (the default thread by its name too); kInvalidUID.
UID FindThread(IDataBase* db, const std::string& name) {
  auto list = Threads(db);
  if (!list) return kInvalidUID;
  int32 i = list->GetTextThreadIndex(PMString(name.c_str()));
  if (i >= 0) return list->GetNthTextThreadUID(i);
  // The default thread is looked up apart from the named ones and only after them, so a listed
  // thread with the same name wins. Without a default thread the data pointer stays null and the
  // search ends in kInvalidUID.
  UID def = list->GetDefaultTextThreadUID();
  auto data = def.IsValid() ? Get<ITextThreadData>(db, def) : InterfacePtr<ITextThreadData>();
  return data && data->GetThreadName().GetUTF8() == name ? def : kInvalidUID;
}

std::string NameOf(IDataBase* db, UID thread) {
  auto data = Get<ITextThreadData>(db, thread);
  return data ? data->GetThreadName().GetUTF8() : "?";
}

// The words include the action itself, so two words mean one argument. The name is checked against
// the existing threads first, the default one included, because FindThread, and with it
// master-frame, can only tell threads apart by name.
bool NewThread(IdHostCall& c) {
  if (c.size() != 2 || c.w[1].empty()) return c.Fail("text-thread: give the thread's name");
  if (!Threads(c.db)) return c.Fail(std::string("text-thread") + kNoPlugIn);
  if (FindThread(c.db, c.w[1]).IsValid()) return c.Fail("text-thread: there is a thread \"" + c.w[1] + "\" already");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexNewTextThreadCmdBoss));
  if (!cmd) return c.Fail(std::string("text-thread") + kNoPlugIn);
  cmd->SetItemList(UIDList(Workspace(c.db)));
  PMString name(c.w[1].c_str());
  // The name is the user's own text, so it must not be looked up as a key in the host's string
  // tables.
  name.SetTranslatable(false);
  InterfacePtr<ITextThreadData>(cmd, ITextThreadData::kDefaultIID)->Set(name);
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(false);
  return IdHostProcess(c, cmd, "text-thread");
}

// Checks its input first and only then starts changing the document. Frame, binding and lock run
// as three commands in one sequence, so a failure in a later one takes back the earlier ones and
// no unbound or unlocked frame stays on the master.
bool MasterFrame(IdHostCall& c) {
  if (c.size() != 8) return c.Fail("master-frame: give the master, its page, four coordinates and the thread");
  IDataBase* db = c.db;
  auto masters = Get<IMasterSpreadList>(db, db->GetRootUID());
  UID master;
  // The loop does not stop at a match, so of two masters with the same name the later one is
  // taken.
  for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++) {
    PMString name;
    Get<IMasterSpread>(db, masters->GetNthMasterSpreadUID(i))->GetName(name);
    if (name.GetUTF8() == c.w[1]) master = masters->GetNthMasterSpreadUID(i);
  }
  if (!master.IsValid()) return c.Fail("master-frame: no master \"" + c.w[1] + "\"");
  auto spread = Get<ISpread>(db, master);
  double v[5];
  // Number accepts fractions, so the floor comparison turns away a page such as 1.5. The upper
  // bound is the page count of this master's spread, which keeps the index below within range.
  if (!c.Number(2, "the master's page", 1, spread->GetNumPages(), &v[0]) || v[0] != std::floor(v[0]))
    return c.Fail("master-frame: the master has no page " + c.w[2]);
  // Words 3 to 6 go to v[1] to v[4] as left, top, right and bottom; v[0] already holds the page.
  // With "A-Master 1 36 40 200 300 Body", v[1] is 36 and v[4] is 300.
  for (size_t i = 3; i < 7; i++)
    if (!c.Number(i, "the coordinate", -kIdHostMaxLength, kIdHostMaxLength, &v[i - 2])) return false;
  // Right must lie beyond left and bottom beyond top. Equal values are refused too, since they
  // would give a frame without area.
  if (v[3] <= v[1] || v[4] <= v[2]) return c.Fail("master-frame: the rectangle is empty");
  // FindThread also returns kInvalidUID when there is no thread list, so without the plug-in the
  // action already ends here, with the message about a missing thread.
  UID thread = FindThread(db, c.w[7]);
  if (!thread.IsValid()) return c.Fail("master-frame: no thread \"" + c.w[7] + "\"");

  // Pages count from 1 in the script and from 0 in the spread.
  UID page = spread->GetNthPageUID(int32(v[0]) - 1);
  UID layer = Get<ILayerList>(db, db->GetRootUID())->GetActiveLayerUID();
  // The coordinates are given from the page's top left corner, but the frame is made in spread
  // coordinates. On a page whose left edge is at 612, a left of 36 becomes 648.
  PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
  InterfacePtr<ICommand> frame(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  // The new frame's parent is the master spread's own part of the active layer, not the document
  // layer itself.
  frame->SetItemList(UIDList(db, spread->QueryLayerUID(layer)));
  auto& p = InterfacePtr<INewFrameCmdData>(frame, INewFrameCmdData::kDefaultIID)->GetParams();
  p.bounds = PMRect(pb.left + v[1], pb.top + v[2], pb.left + v[3], pb.top + v[4]);
  p.textFrame = true;
  PMString stepName("master-frame");
  CmdUtils::SequenceContext seq(&stepName);
  // Marking the sequence failed before leaving is what undoes it; a plain return would not set
  // that state. The same pattern follows each step below.
  if (!IdHostProcess(c, frame, "master-frame")) return seq.SetState(kFailure), false;
  // The command puts the frame it made into its item list, so this can be read only after the
  // command has run.
  UID item = frame->GetItemList()->First();
  // The thread is bound to the frame list, not to the page item. The way there goes from the
  // graphic frame to its text content and from that to the frame list, which also leads to the
  // text model locked below.
  UID columns = Get<IGraphicFrameData>(db, item)->GetTextContentUID();
  UID list = Get<IMultiColumnTextFrame>(db, columns)->GetFrameListUID();
  // Bound to the thread, its story locked as a threaded master story is.
  InterfacePtr<ICommand> bind(CmdUtils::CreateCommand(kStrandexSetTextThreadUIDCmdBoss));
  // The frame already exists at this point, so a missing command has to fail the sequence as well
  // as report the error.
  if (!bind) return seq.SetState(kFailure), c.Fail(std::string("master-frame") + kNoPlugIn);
  bind->SetItemList(UIDList(db, list));
  InterfacePtr<IUIDData>(bind, IUIDData::kDefaultIID)->Set(db, thread);
  InterfacePtr<IBoolData>(bind, IBoolData::kDefaultIID)->Set(false);
  if (!IdHostProcess(c, bind, "master-frame")) return seq.SetState(kFailure), false;
  InterfacePtr<ICommand> lock(CmdUtils::CreateCommand(kSetStoryLockCmdBoss));
  lock->SetItemList(UIDList(db, Get<IFrameList>(db, list)->GetTextModelUID()));
  InterfacePtr<IBoolData>(lock, IBoolData::kDefaultIID)->Set(true);
  if (!IdHostProcess(c, lock, "master-frame")) return seq.SetState(kFailure), false;
  c.out << "master frame " << FormatWhole(long(item.Get())) << " on " << c.w[1] << " page " << c.w[2] << " in thread \""
        << c.w[7] << "\"\n";
  return true;
}

bool AutoFlow(IdHostCall& c) {
  static const char* const kModes[] = {"off", "story", "section", "document"};
  int32 mode = -1;
  // The word count is tested in the loop condition, so a missing or surplus argument leaves mode
  // at -1 and gets the same message as an unknown word.
  for (int32 i = 0; c.size() == 2 && i < 4; i++)
    if (c.w[1] == kModes[i]) mode = i;
  if (mode < 0) return c.Fail("autoflow: give off, story, section or document");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexSetAutoFlowPrefsCmdBoss));
  InterfacePtr<IAutoFlowPrefsData> now(Workspace(c.db), IAutoFlowPrefsData::kDefaultIID);
  if (!cmd || !now) return c.Fail(std::string("autoflow") + kNoPlugIn);
  cmd->SetItemList(UIDList(Workspace(c.db)));
  InterfacePtr<IAutoFlowPrefsData> prefs(cmd, IAutoFlowPrefsData::kDefaultIID);
  // The command carries both settings, so the present value of the other one is copied over and
  // only the page mode changes.
  prefs->SetMasterDefaultAutoTextFrameOn(now->GetMasterDefaultAutoTextFrameOn());
  // The position in kModes is cast straight to the enumeration, so the words must stay in the
  // order of AutoPageType. ListThreads has the same table for the way back.
  prefs->SetAutoPage(IAutoFlowPrefsData::AutoPageType(mode));
  return IdHostProcess(c, cmd, "autoflow");
}

// The pages of each open document at its last listing, to name the pages added since.
std::map<IDataBase*, std::vector<UID>>& ListedPages() {
  // Allocated once and never freed, so no destructor runs on it while the program ends.
  static auto* listed = new std::map<IDataBase*, std::vector<UID>>;
  return *listed;
}

// "pages added: 2 3", the pages that were not there at the document's last listing; none at
// its first listing after it was made or opened.
void ListPagesAdded(std::ostream& out, IDataBase* db, IPageList* pages) {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> docs(app ? app->QueryDocumentList() : nullptr);
  // Documents that are no longer open are dropped before the lookup, so their old page lists do
  // not pile up or stand in for a later document. If the document list cannot be had, the whole
  // record is cleared and this counts as a first listing.
  std::erase_if(ListedPages(), [&](const auto& e) { return !docs || docs->GetDocIndex(e.first) < 0; });
  std::vector<UID> now;
  for (int32 i = 0; i < pages->GetPageCount(); i++) now.push_back(pages->GetNthPageUID(i));
  // Inserts the present pages only if the document has no entry yet. In that case first is true
  // and the loop below runs over an empty list, which prints "none"; otherwise before still holds
  // the older pages.
  auto [before, first] = ListedPages().try_emplace(db, now);
  std::string added;
  for (UID page : first ? std::vector<UID>() : now) {
    // Pages are compared by UID, not by name or position. Inserting a page in front of page 2
    // therefore reports the new page 2 and not the old one that is now page 3. Removed pages are
    // not reported.
    if (std::find(before->second.begin(), before->second.end(), page) != before->second.end()) continue;
    PMString name;
    pages->GetPageString(page, name);
    added += " " + name.GetUTF8();
  }
  out << "pages added:" << (added.empty() ? " none" : added) << "\n";
  // Each listing becomes the base of the next, so running threads twice with no change between
  // prints "none" the second time.
  before->second = std::move(now);
}

// The pages added since the last listing, each thread with the stories bound to it (their
// frames by page, length and whether they fit), then each page with the master items
// overridden onto it.
bool ListThreads(IdHostCall& c) {
  IDataBase* db = c.db;
  auto list = Threads(db);
  if (!list) return c.Fail(std::string("threads") + kNoPlugIn);
  auto pages = Get<IPageList>(db, db->GetRootUID());
  std::vector<UID> threads;
  // The default thread goes first; the named ones follow in list order.
  if (list->GetDefaultTextThreadUID().IsValid()) threads.push_back(list->GetDefaultTextThreadUID());
  for (int32 i = 0; i < list->GetTextThreadCount(); i++) threads.push_back(list->GetNthTextThreadUID(i));
  Utils<ILayoutUtils> layout;
  Utils<ITextUtils> text;
  static const char* const kModes[] = {"off", "story", "section", "document"};
  InterfacePtr<IAutoFlowPrefsData> prefs(Workspace(db), IAutoFlowPrefsData::kDefaultIID);
  // A workspace without the settings is shown as "off", and a value outside the table as "?"
  // instead of being used as an index.
  int32 mode = prefs ? int32(prefs->GetAutoPage()) : 0;
  c.out << "pages: " << pages->GetPageCount() << ", automatic pages: " << (mode >= 0 && mode < 4 ? kModes[mode] : "?")
        << "\n";
  ListPagesAdded(c.out, db, pages);
  for (UID thread : threads) {
    c.out << "thread \"" << NameOf(db, thread) << "\""
          << (thread == list->GetDefaultTextThreadUID() ? " (default)" : "") << "\n";
    // The thread is looked up from the story's side: the whole database is scanned once per thread
    // for live frame lists whose link names it. Frame lists without a frame are passed over.
    for (UID u : db->GetUIDs()) {
      if (db->GetClass(u) != kFrameListBoss || db->IsRetired(u)) continue;
      InterfacePtr<ITextThreadUID> link(db, u, ITextThreadUID::kDefaultIID);
      auto frames = Get<IFrameList>(db, u);
      if (!link || link->GetUID() != thread || !frames || frames->GetFrameCount() < 1) continue;
      InterfacePtr<IBoolData> orphaned(db, u, IID_ITHREADORPHANED);
      InterfacePtr<IStoryThread> story(db, u, IStoryThread::kDefaultIID);
      c.out << "  story of " << frames->GetFrameCount() << " frame(s), " << (story ? story->GetTextSpan() : 0)
            << " character(s), " << (TextComposer::IsOverset(db, u) ? "overset" : "fits")
            << (orphaned && orphaned->GetBool() ? ", orphaned" : "") << "; frames on page(s)";
      for (int32 i = 0; i < frames->GetFrameCount(); i++) {
        UID frame = frames->GetNthFrameUID(i);
        UIDRef item = text ? text->GetFramePageItem(UIDRef(db, frame)) : UIDRef();
        UID page = layout ? layout->GetOwnerPageUID(item) : kInvalidUID;
        int32 index = pages->GetPageIndex(page);
        // A negative index means the frame is on none of the document's own pages. It is then on a
        // master if its spread has the master interface, and on the pasteboard otherwise.
        if (index >= 0) {
          PMString name;
          pages->GetPageString(page, name);
          c.out << " " << name.GetUTF8();
        } else {
          c.out << (LayoutUtils::GetSpreadUID(db, item.GetUID()).IsValid() &&
                            Get<IMasterSpread>(db, LayoutUtils::GetSpreadUID(db, item.GetUID()))
                        ? " master"
                        : " pasteboard");
        }
      }
      c.out << "\n";
    }
  }
  for (int32 i = 0; i < pages->GetPageCount(); i++) {
    UID page = pages->GetNthPageUID(i);
    PMString name;
    pages->GetPageString(page, name);
    InterfacePtr<IMasterOverrideList> overrides(db, page, IMasterOverrideList::kDefaultIID);
    auto mp = Get<IMasterPage>(db, page);
    PMString masterName;
    // A page without master data or without a master leaves the name empty, which prints as "no
    // master".
    if (auto ms = mp ? Get<IMasterSpread>(db, mp->GetMasterSpreadUID()) : InterfacePtr<IMasterSpread>())
      ms->GetName(masterName);
    c.out << "page " << name.GetUTF8() << " (" << (masterName.IsEmpty() ? "no master" : masterName.GetUTF8())
          << "): " << (overrides ? overrides->GetOverrideCount() : 0) << " master item(s) overridden\n";
  }
  return true;
}

// The words, help text, needs and function of each action. A changed argument list must be changed
// both here and in the word count its function checks.
const IdHostAction kActions[] = {
    {"text-thread", "NAME", "a new named text thread in the front document", kNeedsDocument, NewThread},
    {"master-frame", "MASTER PAGE L T R B THREAD",
     "a text frame on page PAGE (1 = first) of master MASTER (\"A-Master\"), in its\npage's coordinates, bound to "
     "THREAD: pages that take the master get it, and\nits story flows on through new pages",
     kNeedsDocument, MasterFrame},
    {"autoflow", "off|story|section|document",
     "where pages go when a threaded story overflows: none, after the page of\nits last frame, at the end of that "
     "page's section, or at the document's end",
     kNeedsDocument, AutoFlow},
    {"threads", "",
     "lists the pages added since the last listing, the threads with their\nstories' frames by page, and each page's "
     "overridden master items",
     kNeedsDocument, ListThreads},
};

}  // namespace

IdHostActionGroup ThreadActions() { return {"text threads:", kActions}; }
