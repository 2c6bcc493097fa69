// idhost's actions of the tagged-text plug-in: a Sigilo tag file imported into a text frame's
// story, and a story or the selection exported as one, through the plug-in's facade,
// reached by its interface number on the host's utilities (without the plug-in loaded
// there is none).

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "Actions.h"
#include "indesign/ICommand.h"
#include "indesign/IDFile.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITransform.h"
#include "indesign/Utils.h"
#include "oz/HostSelectionMgr.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzSelection.h"
#include "oz/OzStory.h"
#include "tags/ISigiloFacade.h"

namespace {


// An action's first word as the file (IDFile::FromPOSIXPath), and its flags word at `at` when it has one
// (else `flags` keeps the preferences'); false with the action's error.
bool FileAndFlags(IdHostCall& c, size_t at, uint32 most, IDFile* file, uint32* flags) {
  if (c.size() > at) {
    double v = 0;
    if (!c.Count(at, "the flags", 0, most, &v)) return false;
    *flags = uint32(v);
  }
  if (!IDFile::FromPOSIXPath(c.w[1], file)) return c.Fail(c.w[0] + ": cannot name the file \"" + c.w[1] + "\"");
  std::error_code ec;
  if (std::filesystem::is_directory(c.w[1], ec)) return c.Fail(c.w[0] + ": \"" + c.w[1] + "\" is a folder, not a file");
  return true;
}

// The text of a result of the plug-in's facade.
std::string ErrorText(int32 result) {
  PMString text = ErrorUtils::PMGetErrorString(ErrorCode(result));
  return text.GetUTF8().empty() ? "error " + FormatWhole(result) : text.GetUTF8();
}

bool IsFrameOrGroup(IDataBase* db, UID uid) {
  ClassID cls = db->GetClass(uid);
  return cls == kSplineItemBoss || cls == kGroupItemBoss;
}

// The frames and groups of the document.
std::set<UID> Items(IDataBase* db) {
  std::set<UID> items;
  for (UID u : db->GetUIDs())
    if (IsFrameOrGroup(db, u)) items.insert(u);
  return items;
}

// The frames and groups an import made, groups with their members below them.
void ListMade(IdHostCall& c, OzDocument& doc, const std::set<UID>& before) {
  std::vector<UID> made;
  for (UID u : Items(c.db)) {
    if (before.count(u)) continue;
    auto h = Get<IHierarchy>(c.db, u);
    if (h && c.db->GetClass(h->GetParentUID()) == kGroupItemBoss) continue;  // listed with its group
    if (h && h->GetParentUID().IsValid()) made.push_back(u);
  }
  c.out << "made " << made.size() << " item(s)\n";
  for (UID u : made) IdHostListItem(c.out, doc, OzPageItem(&doc, u), 2);
}

// Without a frame the story is the first page's primary text frame's, or that of a frame
// made for it inside the first page's margins.
UID StoryFrame(IdHostCall& c, OzDocument& doc) {
  UID primary = doc.GetPrimaryTextItemUID();
  if (primary.IsValid()) return primary;
  InterfacePtr<ISpread> spread(doc.QueryNthSpread(0));
  auto pages = Get<IPageList>(c.db, c.db->GetRootUID());
  if (!spread || !pages || pages->GetPageCount() == 0) return kInvalidUID;
  UID page = pages->GetNthPageUID(0);
  auto margins = Get<IMargins>(c.db, page);
  auto geometry = Get<IGeometry>(c.db, page);
  if (!geometry) return kInvalidUID;
  PMRect box = geometry->GetStrokeBoundingBox();
  PMReal left = 0, top = 0, right = 0, bottom = 0;
  if (margins) margins->GetMargins(&left, &top, &right, &bottom);
  box = PMRect(box.left + left, box.top + top, box.right - right, box.bottom - bottom);
  box = TransformUtils::TransformRect(geometry->GetInnerToParentMatrix(), box);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  InterfacePtr<INewFrameCmdData> data(cmd, INewFrameCmdData::kDefaultIID);
  if (!data) return kInvalidUID;
  data->GetParams().bounds = box;
  data->GetParams().textFrame = true;
  cmd->SetItemList(UIDList(c.db, spread->QueryLayerUID(doc.DefaultLayerID())));
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
    ErrorUtils::PMClearGlobalErrorCode();
    return kInvalidUID;
  }
  return cmd->GetItemList()->First();
}

bool ImportSigilo(IdHostCall& c) {
  if (c.size() < 2 || c.size() > 4) return c.Fail("import-sigilo: give a file, maybe a text frame and import flags");
  Utils<ISigiloFacade2> facade;
  if (!facade) return c.Fail("import-sigilo: the tagged-text plug-in is not loaded");
  OzDocument doc(c.db);
  const bool listMade = c.size() == 2;
  UID item;
  if (c.size() == 2) item = StoryFrame(c, doc);
  else if (c.w[2] == "primary") item = doc.GetPrimaryTextItemUID();
  else if (!IdHostParseItem(c.db, c.w[2], &item)) return c.Fail("import-sigilo: no item \"" + c.w[2] + "\"");
  OzPageItem frame(&doc, item);
  if (c.size() == 2 && !item.IsValid()) return c.Fail("import-sigilo: the document has no page for a text frame");
  if (!item.IsValid() || !frame.IsTextItem()) return c.Fail("import-sigilo: \"" + c.w[2] + "\" is no text frame");
  const std::set<UID> itemsBefore = Items(c.db);  // the story's frame is no item the import made
  uint32 flags = facade->GetImportFlagsFromPreferences();
  IDFile file;
  if (!FileAndFlags(c, 3, 0x3F, &file, &flags)) return false;
  OzStory story(frame);
  if (!story.IsValid()) return c.Fail("import-sigilo: the frame has no story");
  int32 before = story.GetLength();
  int32 result = facade->ImportFromFile(story.GetTextModelUIDRef(), before, flags, file, ISigiloFacade::kDefault);
  int32 added = story.GetLength() - before;
  if (result == 0) {
    c.out << "imported " << added << " character(s)\n";
    if (listMade) ListMade(c, doc, itemsBefore);
    return true;
  }
  // Messages written into the text are a result worth reading, not a failure; an import that
  // stopped early is one, though what it read stays (one undo takes it back).
  c.out << "imported " << added << " character(s): " << ErrorText(result) << "\n";
  if (listMade) ListMade(c, doc, itemsBefore);
  if (result == kSigiloImportOneMessage || result == kSigiloImportMessages) return true;
  if (added > 0 || Items(c.db).size() > itemsBefore.size())
    return c.Fail("import-sigilo: the import of \"" + c.w[1] + "\" stopped early: " + ErrorText(result));
  return c.Fail("import-sigilo: nothing was imported from \"" + c.w[1] + "\": " + ErrorText(result));
}

// The encodings an export is asked for by name.
struct NamedEncoding {
  const char* name;
  ISigiloFacade::TextEncoding encoding;
};
constexpr NamedEncoding kEncodings[] = {{"macroman", ISigiloFacade::kMacRoman}, {"windows", ISigiloFacade::kWinLatin1},
                                        {"utf8", ISigiloFacade::kUTF8},         {"utf16", ISigiloFacade::kUTF16BE},
                                        {"utf16le", ISigiloFacade::kUTF16LE}};

bool ExportSigilo(IdHostCall& c) {
  if (c.size() < 3 || c.size() > 5)
    return c.Fail("export-sigilo: give a file, a text frame or \"selection\", maybe an encoding and export flags");
  Utils<ISigiloFacade2> facade;
  if (!facade) return c.Fail("export-sigilo: the tagged-text plug-in is not loaded");
  ISigiloFacade::TextEncoding encoding = ISigiloFacade::kMacRoman;
  std::string encodingName = kEncodings[0].name;
  if (c.size() >= 4) {
    const NamedEncoding* found = nullptr;
    for (const NamedEncoding& e : kEncodings)
      if (c.w[3] == e.name) found = &e;
    if (!found) return c.Fail("export-sigilo: no encoding \"" + c.w[3] + "\" (macroman, windows, utf8, utf16, utf16le)");
    encoding = found->encoding;
    encodingName = found->name;
  }
  uint32 flags = facade->GetExportFlagsFromPreferences();
  IDFile file;
  if (!FileAndFlags(c, 4, 0xF, &file, &flags)) return false;
  OzDocument doc(c.db);
  int32 result;
  std::string what;
  if (c.w[2] == "selection") {
    HostSelectionMgr mgr;
    OzSelection s;
    mgr.GetSelection(&s);
    if (s.GetCount() == 0) return c.Fail("export-sigilo: nothing is selected");
    if (auto* t = dynamic_cast<const OzTextSelection*>(s.GetNth(0)); t && s.GetCount() == 1) {
      OzStory story(t->GetItem());
      if (!story.IsValid()) return c.Fail("export-sigilo: the selected text has no story");
      const long start = t->GetRange().GetStart(), end = t->GetRange().GetEnd();
      // A bare insertion point exports nothing rather than the whole story.
      if (start == end) return c.Fail("export-sigilo: the selection is an insertion point");
      result = facade->ExportToFile(story.GetTextModelUIDRef(), RangeData(int32(start), int32(end)), flags, file, encoding);
      what = "text " + FormatWhole(start) + "-" + FormatWhole(end);
    } else {
      UIDList items(c.db);
      for (int32 i = 0; i < s.GetCount(); ++i)
        if (!s.GetNth(i)->IsContentSelection()) items.Append(s.GetNth(i)->GetItem().GetUID());
      if (items.Length() == 0) return c.Fail("export-sigilo: no frames are selected");
      result = facade->ExportToFile(items, flags, file, encoding);
      what = FormatWhole(items.Length()) + " item(s)";
    }
  } else {
    UID item;
    if (c.w[2] == "primary") item = doc.GetPrimaryTextItemUID();
    else if (!IdHostParseItem(c.db, c.w[2], &item)) return c.Fail("export-sigilo: no item \"" + c.w[2] + "\"");
    OzPageItem frame(&doc, item);
    if (!item.IsValid() || !frame.IsTextItem()) return c.Fail("export-sigilo: \"" + c.w[2] + "\" is no text frame");
    OzStory story(frame);
    if (!story.IsValid()) return c.Fail("export-sigilo: the frame has no story");
    result = facade->ExportToFile(story.GetTextModelUIDRef(), RangeData(), flags, file, encoding);
    what = "the story of item " + FormatWhole(long(item.Get()));
  }
  if (result != 0) return c.Fail("export-sigilo: \"" + c.w[1] + "\" was not written: " + ErrorText(result));
  c.out << "exported " << what << " (" << encodingName << ")\n";
  return true;
}

const IdHostAction kActions[] = {
    {"import-sigilo", "FILE [FRAME [FLAGS]]",
     "reads a Sigilo tag file into the story of FRAME (an item number, last or\nprimary) at its end; FLAGS: 1 quotes, 2 tags, 4 messages, 8 freeze, 32 undo off\n(default: the plug-in's preferences); without FRAME into the primary text frame\n(made inside the first page's margins when missing), listing the items it made",
     kNeedsDocument, ImportSigilo},
    {"export-sigilo", "FILE FRAME|selection [ENCODING] [FLAGS]",
     "writes the story of FRAME (an item number, last or primary), or the selected\ntext or frames, as a Sigilo tag file; ENCODING: macroman (default), windows,\nutf8, utf16 (big-endian) or utf16le; FLAGS: 1 no header and style\ndefinitions, 2 no tag merging, 4 no default values, 8 append (default: the\nplug-in's preferences)",
     kNeedsDocument, ExportSigilo},
};

}  // namespace

IdHostActionGroup SigiloActions() { return {"tagged-text plug-in:", kActions}; }
