// The host's tagged-text import filter (class 0x8A01, a provider of service 0x7301): reads
// host tagged text into a new story with its styles and attribute overrides.
//
// Input: UTF-16 (big-endian, little-endian, or with a byte-order mark) or 8-bit text whose
// first tag is an encoding tag (<ASCII-MAC>, <ASCII-WIN>, <ANSI-WIN>, <UNICODE-MAC>, ...).
// Tags: <ParaStyle:path> <pstyle:path> <CharStyle:path> <cstyle:path> (":" separates the
// groups of a path, "\:" after one level of escapes is a colon in a name, empty is no
// style), <attribute:value> and <attribute:> by the attributes' tag names, <0xhhhh>
// characters; header tags (Version, FeatureSet, ColorTable, style definitions) are skipped
// and any other tag is kept as text. A backslash takes the next character literally.
// A style or value the document cannot take is left out; a tag cut by the end of the input
// fails the import (error 1) and makes no story.
#include <map>
#include <string>
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/ICommand.h"
#include "indesign/IDataBase.h"
#include "indesign/IHierarchy.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IPMStream.h"
#include "indesign/IStyles.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {

constexpr char16_t kCR = u'\r';

class TaggedTextImportService : public CServiceProvider {
 public:
  explicit TaggedTextImportService(K2Boss* b) : CServiceProvider(b, kImportProviderService, "Tagged Text") {}
};

std::vector<uint8_t> ReadBytes(IPMStream* s) {
  std::vector<uint8_t> bytes;
  for (;;) {
    uchar b = 0;
    s->XferByte(b);
    if (s->GetStreamState() != IPMStream::kStreamStateGood) break;
    bytes.push_back(b);
  }
  return bytes;
}

// The input as UTF-16, by its first bytes; false when it does not start with a tag.
bool Decode(const std::vector<uint8_t>& b, std::u16string* out) {
  // Tagged text is UTF-16 or 8-bit: a UTF-8 mark starts no tag.
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return false;
  // The encoding tag says how 8-bit bytes read.
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 16));
  bool win = head.rfind("<ASCII-WIN>", 0) == 0 || head.rfind("<ANSI-WIN>", 0) == 0;
  if (!OzDecodeTextBytes(b.data(), b.size(), win ? OzUnmarkedText::kWinLatin1 : OzUnmarkedText::kMacRoman, out,
                         true))
    return false;
  return !out->empty() && (*out)[0] == u'<';
}

// Text with the formatting it takes.
struct Piece {
  std::u16string text;
  UID cstyle;
  AttributeBossList coverrides;
};
struct Paragraph {  // the paragraph formatting in effect where a paragraph ended
  int32 end;  // after its return (or the end of the text)
  UID pstyle;
  AttributeBossList poverrides;
};

class Reader {
 public:
  Reader(IDataBase* db, const std::u16string& in) : fDB(db), fIn(in) {
    for (ClassID cls : GetTextAttributeList()) {
      InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
      if (!io) continue;
      PMString name, abbr;
      io->GetTagName(&name);
      io->GetTagAbbr(&abbr);
      fNames[Units(name)] = cls;  // a later registration wins
      if (!abbr.IsEmpty()) fNames[Units(abbr)] = cls;
    }
  }

  bool Read() {
    while (fPos < fIn.size()) {
      char16_t c = fIn[fPos++];
      if (c == u'<') {
        if (!Tag()) return false;
      } else if (c == u'\\') {
        if (fPos >= fIn.size()) break;
        Put(fIn[fPos++]);
      } else if (c == u'\n') {
        Put(kCR);  // line ends are paragraph returns
      } else {
        Put(c);
      }
      fFirst = false;
    }
    EndParagraph();
    return true;
  }

  // Builds the story in the model: text, then the character runs, then the paragraphs.
  void Apply(ITextModel* model) {
    std::u16string all;
    for (const auto& p : fPieces) all += p.text;
    if (all.empty()) return;
    model->Insert(0, all);
    InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    InterfacePtr<IAttributeStrand> paras(static_cast<IAttributeStrand*>(model->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    int32 at = 0;
    for (const auto& p : fPieces) {
      int32 n = int32(p.text.size());
      if (chars && n > 0) {
        if (p.cstyle != kInvalidUID) chars->ApplyStyle(at, n, p.cstyle);
        if (p.coverrides.CountBosses() > 0) chars->ApplyOverrides(at, n, p.coverrides);
      }
      at += n;
    }
    int32 start = 0;
    for (const auto& p : fParagraphs) {
      if (paras && p.end > start) {
        if (p.pstyle != kInvalidUID) paras->ApplyStyle(start, p.end - start, p.pstyle);
        if (p.poverrides.CountBosses() > 0) paras->ApplyOverrides(start, p.end - start, p.poverrides);
      }
      start = p.end;
    }
  }

 private:
  static std::u16string Units(const PMString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
  }

  void Put(char16_t c) {
    if (fPieces.empty() || fPieces.back().cstyle != fCStyle || !fPieces.back().coverrides.IsEqual(fCOverrides, fDB)) {
      fPieces.push_back(Piece{std::u16string(), fCStyle, fCOverrides});
    }
    fPieces.back().text.push_back(c);
    fLength++;
    if (c == kCR) EndParagraph();
  }
  void EndParagraph() {
    if (!fParagraphs.empty() && fParagraphs.back().end == fLength) return;
    fParagraphs.push_back(Paragraph{fLength, fPStyle, fPOverrides});
  }

  // After "<": false when the input ends inside the tag.
  bool Tag() {
    size_t nameStart = fPos;
    while (fPos < fIn.size() && ((fIn[fPos] >= u'a' && fIn[fPos] <= u'z') || (fIn[fPos] >= u'A' && fIn[fPos] <= u'Z') ||
                                 (fIn[fPos] >= u'0' && fIn[fPos] <= u'9')))
      fPos++;
    if (fPos >= fIn.size()) return false;
    std::u16string name = fIn.substr(nameStart, fPos - nameStart);
    if (fIn[fPos] == u'>') {  // <0xhhhh>, or a closed tag kept as text
      fPos++;
      if (name.size() > 2 && name.size() <= 10 && name[0] == u'0' && name[1] == u'x') {
        uint32_t v = 0;
        bool ok = true;
        for (size_t i = 2; i < name.size(); i++) {
          char16_t d = name[i];
          int h = d >= u'0' && d <= u'9' ? d - u'0' : d >= u'a' && d <= u'f' ? d - u'a' + 10 : d >= u'A' && d <= u'F' ? d - u'A' + 10 : -1;
          if (h < 0) ok = false;
          v = v << 4 | uint32_t(h & 0xF);
        }
        if (ok && v <= 0x10FFFF) {
          UniChar units[2];
          for (int32_t k = 0, n = OzUniToUTF16(v, units); k < n; k++) Put(char16_t(units[k]));
          return true;
        }
      }
      Put(u'<');
      for (char16_t c : name) Put(c);
      Put(u'>');
      return true;
    }
    fPos++;  // the character that ended the name
    std::u16string value;
    bool escaped = false;
    for (;;) {
      if (fPos >= fIn.size()) return false;
      char16_t c = fIn[fPos++];
      if (escaped) {
        value.push_back(c);
        escaped = false;
      } else if (c == u'\\') {
        value.push_back(c);  // kept for the style paths; dropped below for values
        escaped = true;
      } else if (c == u'>') {
        break;
      } else {
        value.push_back(c);
      }
    }
    DoTag(name, value);
    return true;
  }

  static std::u16string Unescape(const std::u16string& v) {
    std::u16string out;
    for (size_t i = 0; i < v.size(); i++) {
      if (v[i] == u'\\' && i + 1 < v.size()) i++;
      out.push_back(v[i]);
    }
    return out;
  }

  // A style path: one level of escapes goes, then "\:" is a colon and ":" a group.
  static PMString StylePath(const std::u16string& raw) {
    std::u16string once = Unescape(raw), path;
    for (size_t i = 0; i < once.size(); i++) {
      if (once[i] == u'\\' && i + 1 < once.size() && once[i + 1] == u':') {
        path.push_back(u':');
        i++;
      } else {
        path.push_back(once[i] == u':' ? char16_t(kStylePathSeparator) : once[i]);
      }
    }
    PMString s(reinterpret_cast<const UniChar*>(path.data()), int32(path.size()));
    return s;
  }

  void DoTag(const std::u16string& name, const std::u16string& value) {
    static const char16_t* kSkipped[] = {u"ASCII", u"ANSI", u"UNICODE", u"BIG5", u"SJIS", u"Version", u"vsn",
                                         u"FeatureSet", u"fset", u"ColorTable", u"ctable", u"DefineParaStyle",
                                         u"dps", u"DefineCharStyle", u"dcs", u"BasedOn", u"Nextstyle"};
    for (const char16_t* s : kSkipped)
      if (name == s) {
        SkipLineEnd();
        return;
      }
    bool para = name == u"ParaStyle" || name == u"pstyle";
    if (para || name == u"CharStyle" || name == u"cstyle") {
      InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(fDB, para));
      UID style = kInvalidUID;
      if (mgr) style = value.empty() ? mgr->GetRootStyleUID() : mgr->FindByPath(StylePath(value));
      if (style == kInvalidUID) return;  // a style the document lacks is left out
      if (para) {
        fPStyle = style;
        fPOverrides.ClearAllOverrides();
      } else {
        fCStyle = style;
        fCOverrides.ClearAllOverrides();
      }
      return;
    }
    auto it = fNames.find(name);
    if (it == fNames.end()) {
      Put(u'<');
      for (char16_t c : name) Put(c);
      Put(u'>');  // an unknown tag is kept, its value not
      return;
    }
    ClassID cls = it->second;
    const TextAttrClassInfo* info = GetTextAttrClassInfo(cls);
    InterfacePtr<IAttrReport> report(static_cast<IAttrReport*>(CreateObject(cls, IAttrReport::kDefaultIID)));
    bool paragraph = info ? info->paragraph : (report && report->IsParagraphAttribute());
    AttributeBossList& list = paragraph ? fPOverrides : fCOverrides;
    if (value.empty()) {
      list.ClearOverride(cls);
      return;
    }
    InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
    if (!io) return;
    std::u16string v = Unescape(value);
    PMString text(reinterpret_cast<const UniChar*>(v.data()), int32(v.size()));
    if (io->SetTagValue(text, fDB) == 0) list.ApplyAttribute(io.get());
  }

  void SkipLineEnd() {
    if (!fFirst) return;
    while (fPos < fIn.size() && (fIn[fPos] == u'\r' || fIn[fPos] == u'\n')) fPos++;
  }

  IDataBase* fDB;
  const std::u16string& fIn;
  size_t fPos = 0;
  bool fFirst = true;  // still in the header
  int32 fLength = 0;
  std::map<std::u16string, ClassID> fNames;
  UID fPStyle = kInvalidUID, fCStyle = kInvalidUID;
  AttributeBossList fPOverrides, fCOverrides;
  std::vector<Piece> fPieces;
  std::vector<Paragraph> fParagraphs;
};

class TaggedTextImportProvider : public CPMUnknown<IImportProvider> {
 public:
  using CPMUnknown::CPMUnknown;
  bool HandlesFileType(OSType type) override { return type == OzFourCC("TEXT"); }
  ImportAbility CanImportThisStream(IPMStream* s) override {
    if (!s || !s->IsReading()) return kImportCannot;
    std::vector<uint8_t> head;
    for (int i = 0; i < 32; i++) {
      uchar b = 0;
      s->XferByte(b);
      if (s->GetStreamState() != IPMStream::kStreamStateGood) break;
      head.push_back(b);
    }
    std::u16string text;
    if (!Decode(head, &text)) return kImportCannot;
    for (const char16_t* tag : {u"<ASCII-", u"<ANSI-", u"<UNICODE-", u"<BIG5-", u"<SJIS-"})
      if (text.rfind(tag, 0) == 0) return kImportFully;
    return kImportCannot;
  }
  void ImportThis(IDataBase* db, IPMStream* s, UID* story) override {
    *story = kInvalidUID;
    std::u16string text;
    if (!db || !s || !Decode(ReadBytes(s), &text)) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
    Reader reader(db, text);
    if (!reader.Read()) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
    UID uid = db->NewUID(kTextStoryBoss);
    InterfacePtr<ITextModel> model(db, uid, ITextModel::kDefaultIID);
    if (!model) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
    reader.Apply(model.get());
    *story = uid;
  }
};

}  // namespace

void k2::RegisterTaggedTextImport() {
  using M = K2ObjectModel;
  M::RegisterImpl<TaggedTextImportService>(kTaggedTextImportServiceImpl);
  M::RegisterImpl<TaggedTextImportProvider>(kTaggedTextImportProviderImpl);
  M::RegisterClass(kTaggedTextImportFilterBoss, kInvalidClass,
                   {{IK2ServiceProvider::kDefaultIID, kTaggedTextImportServiceImpl},
                    {IImportProvider::kDefaultIID, kTaggedTextImportProviderImpl}});
}
