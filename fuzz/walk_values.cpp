// Field values come from data sources anyone can fill (snapshots, databases, FileMaker
// files): whatever a value holds, a document walk must put it in as plain text, a price
// (in place or rebuilt from its price style), host tagged text or a picture path, or leave
// the link with a message, and never fault; a text link stays on all that went in (several
// links only where a tagged value names links of its own);
// a picture is only ever placed from inside the descriptor's folder; and the walk that
// reads the document back into the data ends as well.
// Byte 0 picks the link: bits 0-2 the kind (0 plain, 1 price, 2 price with a style,
// 3 tagged text, 4 tagged text scanned as Unicode, 5 a picture, 6 plain with line breaks as
// spaces, 7 a price with thousands), bit 3 the system's decimal comma, bit 4 fuzzy picture
// look-up. The rest are the value's UTF-16 units, little-endian.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "CatalogInternal.h"
#include "catalog/TabulonID.h"
#include "catalog/tbxprefs.h"
#include "engine/XClasses.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/IApplication.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/ISpread.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/TextUtilities.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/tstring.h"

namespace {

constexpr size_t kMaxInput = 65536;  // values of thousands of units, past every 255-byte string
tstring gValue;
size_t gWritten = 0;

SInt16 Get(tstring* value, int32_t*, StringPtr, ConstStr255Param, const tbxio_fieldnames&, tbxio_state*,
           tbxdd_tuple*) {
  *value = gValue;
  return 0;
}
SInt16 Set(int32_t*, StringPtr, const tstring* value, ConstStr255Param, const tbxio_fieldnames&, tbxio_state*,
           tbxdd_tuple*, SInt16, SInt16) {
  if (value) gWritten += value->length();
  return 0;
}
void Close(tbxio_state*, tbxdd_tuple*, ozlog_state*) {}
const tbxio_kindprocs kProcs{Get, Set, Close};

std::string HfsOf(const std::string& posix) {
  FSRef ref;
  if (OzFSRefFromPOSIXPath(posix.c_str(), &ref) != noErr) return "";
  tstring path;
  OzFile(ref).copy(path);
  return std::string(PMString(path.data(), int32(path.length())).GetUTF8());
}

// The plug-in's classes, the engine's texts, a descriptor with a price style and a picture
// beside it in the scratch folder, and a data source that answers every key with the value.
tbxdd_tuple* Ready() {
  static tbxdd_tuple* tuple = [] {
    tabulon::RegisterAll(kTabulonPluginID);
    OzResetSession();
    const char* dir = std::getenv("OZ_RESOURCE_DIR");
    OzOpenResFileAtPath((std::string(dir ? dir : OZ_RESOURCE_DIR) + "/engine.rsrc").c_str(), fsRdPerm);
    std::ofstream(fuzzscratch::PathOf("Walk.dd"), std::ios::binary) << "\t*Code\tName\tNote[B]\tPic\r";
    std::ofstream(fuzzscratch::PathOf("PriceStyles.txt"), std::ios::binary)
        << "Bold\t\t<cTypeface:Bold>^W<cTypeface:>^.^F\r";
    std::ofstream(fuzzscratch::PathOf("shoe.tif"), std::ios::binary) << "II*\0";
    OzFile folder;
    if (folder.set(tstring(PMString(HfsOf(fuzzscratch::Folder()).c_str()))) != noErr) std::abort();
    const UniChar name[] = {'W', 'a', 'l', 'k', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    tbxdd_tuple* t = nullptr;
    if (tbxdd_createtuple(&t, folder, name, nullptr, noMap, 0, nullptr) != 1) std::abort();
    tbxio_setkindprocs(kTbxioFileMakerRuntime, &kProcs);
    tbx_settingsh = NewHandleClear(sizeof(tbxprefs));
    return t;
  }();
  return tuple;
}

UID NewFrame(IDataBase* db, bool text) {
  UID spread = InterfacePtr<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  UID layer = InterfacePtr<IHierarchy>(db, spread)->GetChildUID(0);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  cmd->SetItemList(UIDList(db, layer));
  auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
  p.bounds = PMRect(36, 36, 336, 336);
  p.textFrame = text;
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) std::abort();
  return cmd->GetItemList()->First();
}

// A link tag with a value (an empty one only ends the link in force), or a cell's link.
// NULs are dropped before the value is scanned, so they do not split a tag here either.
bool NamesLinks(const tstring& value) {
  std::string lower;
  for (uint32_t i = 0; i < value.length(); ++i)
    if (value[i] != 0) lower.push_back(value[i] < 0x80 ? char(std::tolower(int(value[i]))) : '?');
  // A tag's name ends at the first character that is no letter or digit, which the scanner
  // takes as the separator (':' as a rule, but any other one as well).
  for (const char* tag : {"cozdatalink", "cozdl"})
    for (size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, at + 1)) {
      const size_t sep = at + std::strlen(tag);
      if (sep + 1 < lower.size() && !std::isalnum(static_cast<unsigned char>(lower[sep])) && lower[sep] != '>' &&
          lower[sep + 1] != '>')
        return true;
    }
  return lower.find("tozc") != std::string::npos;
}

void SetP(StringPtr p, const char* s) {
  p[0] = UInt8(std::strlen(s));
  std::memcpy(p + 1, s, p[0]);
}

// One link of the input's kind walked both ways in the document, with the input's value.
void Walk(int kind, tbxdd_tuple* tuple, OzDocument* doc, IDataBase* db);

}  // namespace

OZ_FUZZ_MAX_LEN(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  tbxdd_tuple* tuple = Ready();
  const int kind = data[0] & 7;
  if (data[0] & 8)
    OzSetNumberFormat(',', '.');
  else
    OzSetNumberFormat('.', ',');
  reinterpret_cast<tbxprefs*>(*tbx_settingsh)->FuzzyPicLookup = (data[0] & 0x10) ? 1 : 0;
  gValue.clear();
  for (size_t i = 1; i + 1 < size; i += 2) {
    UniChar u = UniChar(data[i] | data[i + 1] << 8);
    gValue.append(&u, 1);
  }

  static const double kMargins[4] = {36, 36, 36, 36};
  OzRef<OzDocument> doc(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01W"), 612, 792,
                                                 kMargins, false, false, 1, 1, 0, true));
  if (!doc) std::abort();
  IDataBase* db = doc->GetDataBase();
  Walk(kind, tuple, doc.get(), db);
  // The document closes, as a user's would: one left open each run holds its memory for the
  // rest of the fuzzing.
  doc.reset();
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, db->GetRootUID()));
  if (CmdUtils::ProcessCommand(close) != kSuccess) std::abort();
  ErrorUtils::PMClearGlobalErrorCode();
  return 0;
}

namespace {

void Walk(int kind, tbxdd_tuple* tuple, OzDocument* doc, IDataBase* db) {
  const bool ownLinks = (kind == 3 || kind == 4) && NamesLinks(gValue);
  const bool picture = kind == 5;
  XPageItem frame(OzPageItem(doc, NewFrame(db, !picture)));
  tbx_keyfield link;
  std::memset(&link, 0, sizeof link);
  const UniChar set[] = {'W', 'a', 'l', 'k', '.', 'd', 'd', 0};
  std::memcpy(link.setname, set, sizeof set);
  SetP(link.key, "A1");
  SetP(link.field, picture ? "Pic" : kind == 6 ? "Note" : "Name");
  static const UInt8 kFlags[8] = {0, kTbxLinkPrice, kTbxLinkPrice, kTbxLinkTagged, kTbxLinkTagged | kTbxLinkUnicodeScan,
                                  0, 0, kTbxLinkPrice | kTbxLinkThousands};
  link.flags = kFlags[kind];
  if (kind == 2) SetP(link.pricestyle, "Bold");
  if (picture) {
    if (tbxd_tagboxset(frame, &link, 0) != 1) std::abort();
  } else {
    const UniChar old[] = {'E', 'U', 'R', ' ', '1', '.', '0', '0'};
    if (!OzRef<XStory>(new XStory(frame))->PutText(0, old, 8)) std::abort();
    if (tbxd_tagtextset(frame, 0, 8, &link) != 1) std::abort();
  }

  tbxio_state* state = tbxio_newstate(kTbxioFileMakerRuntime, kTbxioUnicode);
  OzRef<XDocument> xdoc(new XDocument(db));
  for (tbxd_opcode op : {tbxd_opcode(kTbxdUpdateDocument), tbxd_opcode(kTbxdUpdateData)}) {
    long count = 0;
    const SInt16 r = tbxd_walkdocument(xdoc.get(), 1, 0, 0, nullptr, op, 0, tuple, state, state, nullptr, &count);
    if (r != 0 && r != 1) std::abort();
    // The one link was handled; a value naming links of its own may leave any number of them,
    // none at all when its links name another descriptor.
    if (count != 1 && !ownLinks) std::abort();
    if (op == kTbxdUpdateDocument && picture) {
      // Placed from the descriptor's folder, or not at all.
      tstring placed;
      frame.GetContentsLinkPath(placed);
      const std::string path(PMString(placed.data(), int32(placed.length())).GetUTF8());
      if (!path.empty() && path.rfind(HfsOf(fuzzscratch::Folder()) + ":", 0) != 0) std::abort();
    } else if (op == kTbxdUpdateDocument) {
      // The link is still on the text (on all of it, unless the value names links), and the
      // story holds no NUL.
      OzRef<XStory> story(new XStory(frame));
      tbx_keyfield found;
      long a = 0, b = 0;
      if (!story->FindFirstTag(&found, 0, story->GetLength(), &a, &b) || a >= b) std::abort();
      if (!ownLinks && (a != 0 || b != story->GetLength())) std::abort();
      std::u16string text(size_t(story->GetLength()), u'\0');
      story->GetText(0, story->GetLength(), reinterpret_cast<unsigned short*>(text.data()), text.size());
      if (text.find(u'\0') != std::u16string::npos) std::abort();
    }
  }
  xdoc.reset();  // before the state it walked with
  tbxio_deletestate(&state, tuple, nullptr);
}

}  // namespace
