// The host application: documents, limits, fonts and web pages.
#include "oz/OzApplication.h"

#include <cwchar>
#include <string>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFontMgr.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/PMString.h"
#include "mac/LaunchServices.h"
#include "mac/TextEncodingConverter.h"
#include "oz/OzDocument.h"
#include "oz/OzUnicodeUtils.h"

// Gives the layers access to the host application: its front document and new documents, its page
// limits, its fonts and the opening of web addresses. The methods share no state and can be called
// in any order. Document and font lookups hand the caller an object to give up, or null when there
// is none. Creating a document runs several host commands as one sequence, and finding a font
// tries the host's own lookups before walking its families.
OzDocument* OzApplication::QueryCurDoc() {
  IDocument* doc = LayoutUIUtils::GetFrontDocument();
  return doc ? new OzDocument(doc) : nullptr;
}

OzDocument* OzApplication::QueryDoc(IDataBase* db) { return db ? new OzDocument(db) : nullptr; }

OzDocument* OzApplication::CreateDoc(const unsigned char* name, double width, double height,
                                     const double margins[4], bool masterTextFrame, bool facingPages,
                                     int32_t pageCount, int32_t columnCount, double gutter, bool columnsFlag,
                                     int32_t pagesPerSpread) {
  // The commands below form one sequence, so a failure in any of them abandons the whole creation.
  // Each failing step breaks out of the do block to the single abort below, with ok still false.
  IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
  IDataBase* db = nullptr;
  bool ok = false;
  do {
    InterfacePtr<ICommand> newDoc(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(newDoc, INewDocCmdData::kDefaultIID);
    if (!data) break;
    INewDocCmdData::Params& p = data->GetParams();
    p.openOptionA = false;
    p.openOptionB = false;
    // Null margins mean four zero margins.
    for (int i = 0; i < 4; i++) p.margins[i] = margins ? margins[i] : 0;
    p.columnCount = columnCount;
    p.gutter = gutter;
    p.columnsFlag = columnsFlag;
    p.masterTextFrame = masterTextFrame;
    p.pageSize = PMRect(0, 0, width, height);
    p.pageCount = pageCount;
    // A positive pagesPerSpread wins over facingPages: 3 with facing pages gives 3, while 0 gives
    // 2 with facing pages and 1 without.
    p.pagesPerSpread = pagesPerSpread > 0 ? pagesPerSpread : facingPages ? 2 : 1;
    if (CmdUtils::ProcessCommand(newDoc) != kSuccess) break;
    // The database exists only once the command has been processed; the layout and name commands
    // both act on its root item.
    db = data->GetNewDocument().GetDataBase();
    if (!db) break;
    UIDList docList(db, db->GetRootUID());
    InterfacePtr<ICommand> layout(CmdUtils::CreateCommand(kOpenLayoutCmdBoss));
    if (!layout) break;
    layout->SetItemList(docList);
    if (CmdUtils::ProcessCommand(layout) != kSuccess) break;
    // The name is length-prefixed, so a zero first byte is an empty name; like null, it skips the
    // naming command.
    if (name && name[0]) {
      InterfacePtr<ICommand> setName(CmdUtils::CreateCommand(kSetDocNameCmdBoss));
      InterfacePtr<IStringData> nameData(setName, IStringData::kDefaultIID);
      if (!nameData) break;
      PMString s;
      CopySysToPMString(name, s);  // not translatable
      nameData->Set(s);
      setName->SetItemList(docList);
      if (CmdUtils::ProcessCommand(setName) != kSuccess) break;
    }
    ok = true;
  } while (false);
  if (!ok) {
    CmdUtils::AbortCommandSequence(seq);
    // Cleared so that the failure doesn't stay pending for later commands; the caller learns of it
    // from the null alone.
    ErrorUtils::PMClearGlobalErrorCode();
    return nullptr;
  }
  CmdUtils::EndCommandSequence(seq);
  return new OzDocument(db);
}

// The limits are asked of the host on each call and not kept here.
int32_t OzApplication::GetMinPagesPerSpread() { return LayoutUtils::GetMinPagesPerSpread(); }
int32_t OzApplication::GetMaxPagesPerSpread() { return LayoutUtils::GetMaxPagesPerSpread(); }
double OzApplication::GetMinPageWidth() { return LayoutUtils::GetMinPageWidth(); }
double OzApplication::GetMaxPageWidth() { return LayoutUtils::GetMaxPageWidth(); }
double OzApplication::GetMinPageHeight() { return LayoutUtils::GetMinPageHeight(); }
double OzApplication::GetMaxPageHeight() { return LayoutUtils::GetMaxPageHeight(); }

namespace {

// The style part of a full name when the family name is its beginning (case counts):
// the rest, with one leading space or hyphen removed.
bool FamilyFits(const PMString& family, const std::u16string& name, std::u16string* style) {
  std::u16string f(reinterpret_cast<const char16_t*>(family.GetUTF16Buffer()), size_t(family.NumUTF16TextChars()));
  // An empty family name would begin every name, so it is refused. When the family doesn't fit,
  // style is left as it was.
  if (f.empty() || f.size() > name.size() || name.compare(0, f.size(), f) != 0) return false;
  *style = name.substr(f.size());
  // Family "Sans" turns "Sans-Bold" into "Bold". The match need not end at a word: "Sans Mono
  // Bold" leaves "Mono Bold", which the caller then has to find among the faces.
  if (!style->empty() && ((*style)[0] == u' ' || (*style)[0] == u'-')) style->erase(0, 1);
  return true;
}

std::u16string Units(const PMString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
}

// A face without a weight or slant word in its style name.
bool IsPlainStyle(const PMString& style) {
  wchar_t buf[64];
  style.GetWChar_tString(buf, 64);
  // A face without a style name counts as plain.
  if (!buf[0]) return true;
  // The search is for substrings and case counts, so "Semibold" needs its own entry beside "Bold",
  // while "Ita" also covers "Italic". A style such as "Book" passes as plain.
  for (const wchar_t* word : {L"Bold", L"Semibold", L"Heavy", L"Black", L"Bld", L"Ita", L"Itl", L"Oblique", L"Obl",
                              L"Slanted", L"Narrow", L"Condensed", L"Light", L"Thin"})
    if (std::wcsstr(buf, word)) return false;
  return true;
}

// Takes over the reference it is given: an installed font goes on to the caller with it, any other
// is released and gives null. Null is accepted.
IPMFont* Installed(IPMFont* font) {
  InterfacePtr<IPMFont> adopted(font);
  return adopted && adopted->GetFontStatus() == IPMFont::kFontInstalled ? adopted.forget() : nullptr;
}

}  // namespace

IPMFont* OzApplication::QueryFontByName(const unsigned char* name) {
  if (!name || !name[0]) return nullptr;
  InterfacePtr<IFontMgr> mgr(QueryFontMgr());
  if (!mgr) return nullptr;
  PMString full;
  CopySysToPMString(name, full);
  std::u16string units = Units(full);
  // Only a name without a space is tried here; the platform lookup that follows takes every name.
  // A font that either finds but that isn't installed doesn't end the search.
  if (units.find(u' ') == std::u16string::npos)
    if (IPMFont* f = Installed(mgr->QueryFont(full))) return f;
  if (IPMFont* f = Installed(mgr->QueryFontPlatformByName(full))) return f;

  for (int32 i = 0; i < mgr->GetNumFamilies(); i++) {
    InterfacePtr<IFontFamily> fam(mgr->QueryFamily(i));
    if (!fam) continue;
    PMString first, second;
    fam->GetFamilyName(first);
    fam->GetDisplayFamilyName(second);
    std::u16string style;
    // The display name is tried only when the first name doesn't fit, so style comes from
    // whichever fitted.
    if (!FamilyFits(first, units, &style) && !FamilyFits(second, units, &style)) continue;
    int32 faces = fam->GetNumFaces();
    if (!style.empty()) {
      for (int32 k = faces - 1; k >= 0; k--) {
        PMString s1, s2;
        fam->GetFaceStyleName(k, s1);
        fam->GetFaceDisplayStyleName(k, s2);
        // The rest must equal one of the face's two style names exactly.
        if (Units(s1) == style || Units(s2) == style) return fam->QueryFace(k);
      }
      // A longer family name may still fit: "Sans Mono Bold" finds no face "Mono Bold" in "Sans",
      // but "Bold" in "Sans Mono".
      continue;
    }
    // From here the name was the family name alone, so a single face is taken whatever its style.
    if (faces == 1) return fam->QueryFace(0);
    int32 candidate = -1;
    // A face the host calls regular ends the search at once. Otherwise candidate is overwritten on
    // the way down, so the plain face with the lowest index remains: of "Book", "Medium" and
    // "Bold", with none regular to the host, "Book" is used. If none is plain, the next family is
    // tried.
    for (int32 k = faces - 1; k >= 0; k--) {
      PMString s1, s2;
      fam->GetFaceStyleName(k, s1);
      fam->GetFaceDisplayStyleName(k, s2);
      if (mgr->IsRegularStyleName(s1) || mgr->IsRegularStyleName(s2)) return fam->QueryFace(k);
      if (IsPlainStyle(s1)) candidate = k;
    }
    if (candidate >= 0) return fam->QueryFace(candidate);
  }
  return nullptr;
}

bool OzApplication::IsFontAvailable(const unsigned char* name) {
  // Does the full search and releases the font it found on return.
  InterfacePtr<IPMFont> f(QueryFontByName(name));
  return f != nullptr;
}

void OzApplication::OpenURL(const char* url) {
  if (!url) return;
  PMString s;
  // The cast keeps bytes above 127 positive where char is signed: 0x8E is passed as 142, not -114.
  for (const char* p = url; *p; p++) s.AppendUTF32(OzMacRomanToUnicode(UInt8(*p)));
  OzLSOpenURL(s.GetUTF8());
}
