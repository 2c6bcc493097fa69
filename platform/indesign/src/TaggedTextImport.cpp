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
// Tables: <TableStart:R,C:H:F<tRowHeight:P>>, then R rows <RowStart:> ... <RowEnd:> of C cells
// <CellStart:1,1<attr:value>...> text <CellEnd:> each, then <TableEnd:>; the table is
// anchored where its start tag stands, each cell takes its text (one paragraph) and the
// cell attributes of its start tag. A table out of shape fails the import.
// A style or value the document cannot take is left out; a tag cut by the end of the input
// fails the import (error 1) and makes no story.
#include <cstdlib>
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
#include "indesign/ITable.h"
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
// The text of the story or of a cell, with its formatting.
struct Flow {
  std::vector<Piece> pieces;
  std::vector<Paragraph> paragraphs;
  int32 length = 0;
};
struct TableCell {
  Flow flow;
  AttributeBossList overrides;
};
struct Table {
  int32 anchor = 0;  // the anchor character's index in the story
  int32 rows = 0, columns = 0, header = 0, footer = 0;
  PMReal rowHeight = 20;
  std::vector<TableCell> cells;  // row by row
};

bool IsTableTag(const std::u16string& name) {
  return name == u"TableStart" || name == u"TableEnd" || name == u"RowStart" || name == u"RowEnd" ||
         name == u"CellStart" || name == u"CellEnd";
}

// Whole numbers apart by the separators given, between least and most of them.
bool Numbers(const std::u16string& s, const char16_t* separators, int32* out, size_t least, size_t most) {
  size_t n = 0, from = 0;
  for (;;) {
    size_t at = n + 1 < most ? s.find(separators[n], from) : std::u16string::npos;
    std::u16string part = s.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from);
    if (part.empty() || part.size() > 9) return false;
    int32 v = 0;
    for (char16_t c : part) {
      if (c < u'0' || c > u'9') return false;
      v = v * 10 + int32(c - u'0');
    }
    out[n++] = v;
    if (at == std::u16string::npos) break;
    from = at + 1;
  }
  return n >= least;
}

class Reader {
 public:
  Reader(IDataBase* db, const std::u16string& in) : fDB(db), fIn(in) {
    for (ClassID cls : GetTextAttributeList()) {
      PMString name, abbr;
      if (!k2::TagNamesOf(cls, &name, &abbr)) continue;
      fNames[k2::UnitsOf(name)] = cls;  // a later registration wins
      if (!abbr.IsEmpty()) fNames[k2::UnitsOf(abbr)] = cls;
    }
  }

  bool Read() {
    while (fPos < fIn.size() && !fFailed) {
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
    if (fFailed || fTableState != kNoTable) return false;
    EndParagraph();
    return true;
  }

  // Builds the story in the model: its text and formatting, then its tables with their
  // cells' texts and attributes. False when a table could not be made.
  bool Apply(ITextModel* model) {
    ApplyFlow(model, fMain, 0);
    for (const Table& t : fTables) {
      InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTableCmdBoss));
      InterfacePtr<INewTableCmdData> data(cmd, INewTableCmdData::kDefaultIID);
      if (!cmd || !data) return false;
      auto& p = data->GetParams();
      p.position = t.anchor;
      p.bodyRows = t.rows - t.header - t.footer;
      p.headerRows = t.header;
      p.footerRows = t.footer;
      p.columns = t.columns;
      p.rowHeight = t.rowHeight;
      cmd->SetItemList(UIDList(fDB, ::GetUID(model)));
      if (CmdUtils::ProcessCommand(cmd) != kSuccess || cmd->GetItemList()->Length() != 1) return false;
      InterfacePtr<ITableModel> table(fDB, cmd->GetItemList()->First(), ITableModel::kDefaultIID);
      InterfacePtr<ITableCommands> commands(table, ITableCommands::kDefaultIID);
      InterfacePtr<ITextModel> cells(table ? InterfacePtr<ITextModel>(fDB, table->GetCellStoryUID(), ITextModel::kDefaultIID)
                                           : InterfacePtr<ITextModel>());
      if (!table || !commands || !cells) return false;
      for (size_t k = 0; k < t.cells.size(); k++) {
        GridAddress a(int32(k) / t.columns, int32(k) % t.columns);
        int32 start = 0, span = 0;
        if (!table->GetCellThread(table->GetGridID(a), &start, &span)) return false;
        ApplyFlow(cells.get(), t.cells[k].flow, start);
        if (t.cells[k].overrides.CountBosses() > 0 &&
            commands->ApplyCellOverrides(GridArea(a.row, a.col, a.row + 1, a.col + 1), t.cells[k].overrides) != kSuccess)
          return false;
      }
    }
    return true;
  }

 private:
  // The flow's text at `at` of the model, then its character runs and its paragraphs.
  static void ApplyFlow(ITextModel* model, const Flow& flow, int32 at) {
    std::u16string all;
    for (const auto& p : flow.pieces) all += p.text;
    if (all.empty()) return;
    model->Insert(at, all);
    InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    InterfacePtr<IAttributeStrand> paras(static_cast<IAttributeStrand*>(model->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    int32 from = at;
    for (const auto& p : flow.pieces) {
      int32 n = int32(p.text.size());
      if (chars && n > 0) {
        if (p.cstyle != kInvalidUID) chars->ApplyStyle(from, n, p.cstyle);
        if (p.coverrides.CountBosses() > 0) chars->ApplyOverrides(from, n, p.coverrides);
      }
      from += n;
    }
    int32 start = 0;
    for (const auto& p : flow.paragraphs) {
      if (paras && p.end > start) {
        if (p.pstyle != kInvalidUID) paras->ApplyStyle(at + start, p.end - start, p.pstyle);
        if (p.poverrides.CountBosses() > 0) paras->ApplyOverrides(at + start, p.end - start, p.poverrides);
      }
      start = p.end;
    }
  }

  void Put(char16_t c) {
    if (fTableState == kBetweenRows || fTableState == kBetweenCells) {
      // Line ends between a table's tags lay the file out; other text has no place there.
      if (c != kCR && c != u'\n') fFailed = true;
      return;
    }
    if (fTableState == kInCell && c == kCR) {
      fFailed = true;  // a cell's text is one paragraph
      return;
    }
    Flow& f = *fFlow;
    if (f.pieces.empty() || f.pieces.back().cstyle != fCStyle || !f.pieces.back().coverrides.IsEqual(fCOverrides, fDB)) {
      f.pieces.push_back(Piece{std::u16string(), fCStyle, fCOverrides});
    }
    f.pieces.back().text.push_back(c);
    f.length++;
    if (c == kCR) EndParagraph();
  }
  void EndParagraph() {
    Flow& f = *fFlow;
    if (!f.paragraphs.empty() && f.paragraphs.back().end == f.length) return;
    f.paragraphs.push_back(Paragraph{f.length, fPStyle, fPOverrides});
  }

  // A cell attribute of the cell-attribute list by its tag name, taken into the list.
  void CellAttribute(const std::u16string& name, const std::u16string& value, AttributeBossList* list) {
    const ClassID cls = FindCellAttributeClass(PMString(reinterpret_cast<const UniChar*>(name.data()), int32(name.size())));
    InterfacePtr<IAttrImportExport> io(
        cls == kInvalidClass ? nullptr : static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
    if (!io) return;
    std::u16string v = Unescape(value);
    PMString text(reinterpret_cast<const UniChar*>(v.data()), int32(v.size()));
    if (!v.empty() && io->SetTagValue(text, fDB) == 0) list->ApplyAttribute(io.get());
  }

  // The text of a table tag's value outside its nested tags; each nested <name:value> to
  // the list as a cell attribute when list is given, the rows' height to rowHeight when
  // that is. False for a value out of shape.
  bool TableValue(const std::u16string& value, std::u16string* text, AttributeBossList* list,
                  PMReal* rowHeight = nullptr) {
    for (size_t i = 0; i < value.size();) {
      char16_t c = value[i++];
      if (c == u'\\' && i < value.size()) {
        text->push_back(value[i++]);
      } else if (c == u'<') {
        size_t colon = i;
        while (colon < value.size() && value[colon] != u':' && value[colon] != u'>') colon++;
        std::u16string name = value.substr(i, colon - i), v;
        i = colon < value.size() && value[colon] == u':' ? colon + 1 : colon;
        for (bool escaped = false; i < value.size(); i++) {
          if (!escaped && value[i] == u'>') break;
          escaped = !escaped && value[i] == u'\\';
          v.push_back(value[i]);
        }
        if (i >= value.size()) return false;
        i++;
        if (list) CellAttribute(name, v, list);
        if (rowHeight && name == u"tRowHeight" && !RowHeight(Unescape(v), rowHeight)) return false;
      } else {
        text->push_back(c);
      }
    }
    return true;
  }

  // Points: digits with a point, at most 6 places; false for another form or out of range.
  static bool RowHeight(const std::u16string& v, PMReal* out) {
    std::string ascii;
    for (char16_t c : v) {
      if ((c < u'0' || c > u'9') && c != u'.') return false;
      ascii.push_back(char(c));
    }
    if (ascii.empty() || ascii.size() > 24) return false;
    char* end = nullptr;
    const double h = std::strtod(ascii.c_str(), &end);
    if (!end || *end || !(h >= kMinTaggedRowHeight && h <= kMaxTaggedRowHeight)) return false;
    *out = h;
    return true;
  }

  // False for a table tag out of its place or shape.
  bool TableTag(const std::u16string& name, const std::u16string& value) {
    std::u16string text;
    if (name == u"TableStart") {
      int32 n[4] = {0, 0, 0, 0};
      PMReal height = 20;
      if (fTableState != kNoTable || !TableValue(value, &text, nullptr, &height) || !Numbers(text, u",::", n, 2, 4) ||
          n[0] < 1 || n[1] < 1 || int64_t(n[2]) + n[3] > n[0] || int64_t(n[0]) * n[1] > kMaxTableCells)
        return false;
      Put(char16_t(0xFFFC));  // the anchor, formatted as the text there
      Table t;
      t.anchor = fMain.length - 1;
      t.rows = n[0];
      t.columns = n[1];
      t.header = n[2];
      t.footer = n[3];
      t.rowHeight = height;
      t.cells.reserve(size_t(n[0]) * size_t(n[1]));
      fTables.push_back(std::move(t));
      fSaved = {fPStyle, fCStyle, fPOverrides, fCOverrides};
      fTableState = kBetweenRows;
      fRow = 0;
      return true;
    }
    Table* t = fTables.empty() ? nullptr : &fTables.back();
    if (name == u"RowStart") {
      if (fTableState != kBetweenRows || fRow >= t->rows || !TableValue(value, &text, nullptr) || !text.empty())
        return false;
      fTableState = kBetweenCells;
      fColumn = 0;
    } else if (name == u"CellStart") {
      TableCell cell;
      int32 span[2] = {1, 1};
      if (fTableState != kBetweenCells || fColumn >= t->columns || !TableValue(value, &text, &cell.overrides) ||
          (!text.empty() && !Numbers(text, u",", span, 2, 2)) || span[0] != 1 || span[1] != 1)
        return false;
      t->cells.push_back(std::move(cell));
      fFlow = &t->cells.back().flow;
      // A cell's text starts with no formatting of the text around the table.
      fPStyle = fCStyle = kInvalidUID;
      fPOverrides.ClearAllOverrides();
      fCOverrides.ClearAllOverrides();
      fTableState = kInCell;
    } else if (name == u"CellEnd") {
      if (fTableState != kInCell) return false;
      EndParagraph();
      fFlow = &fMain;
      fTableState = kBetweenCells;
      fColumn++;
    } else if (name == u"RowEnd") {
      if (fTableState != kBetweenCells || fColumn != t->columns) return false;
      fTableState = kBetweenRows;
      fRow++;
    } else {  // TableEnd
      if (fTableState != kBetweenRows || fRow != t->rows) return false;
      fPStyle = fSaved.pstyle;
      fCStyle = fSaved.cstyle;
      fPOverrides = fSaved.poverrides;
      fCOverrides = fSaved.coverrides;
      fTableState = kNoTable;
    }
    return true;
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
    // A table tag's value holds nested tags (a cell's attributes).
    const bool nests = IsTableTag(name);
    int32 depth = 0;
    for (;;) {
      if (fPos >= fIn.size()) return false;
      char16_t c = fIn[fPos++];
      if (escaped) {
        value.push_back(c);
        escaped = false;
      } else if (c == u'\\') {
        value.push_back(c);  // kept for the style paths; dropped below for values
        escaped = true;
      } else if (nests && c == u'<') {
        value.push_back(c);
        depth++;
      } else if (c == u'>' && depth > 0) {
        value.push_back(c);
        depth--;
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
    if (IsTableTag(name)) {
      if (!TableTag(name, value)) fFailed = true;
      return;
    }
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
  std::map<std::u16string, ClassID> fNames;
  UID fPStyle = kInvalidUID, fCStyle = kInvalidUID;
  AttributeBossList fPOverrides, fCOverrides;
  Flow fMain;
  Flow* fFlow = &fMain;  // where text goes: the story, or the cell being read
  std::vector<Table> fTables;
  enum : int32 { kNoTable, kBetweenRows, kBetweenCells, kInCell } fTableState = kNoTable;
  int32 fRow = 0, fColumn = 0;
  struct {
    UID pstyle, cstyle;
    AttributeBossList poverrides, coverrides;
  } fSaved;  // the formatting the table interrupted
  bool fFailed = false;
};

class TaggedTextImportProvider : public CPMUnknown<IImportProvider> {
 public:
  using CPMUnknown::CPMUnknown;
  bool HandlesFileType(OSType type) override { return type == OzFourCC("TEXT"); }
  ImportAbility CanImportThisStream(IPMStream* s) override {
    if (!s || !s->IsReading()) return kImportCannot;
    const std::vector<uint8_t> head = k2::ReadStreamBytes(s, 32);
    std::u16string text;
    if (!Decode(head, &text)) return kImportCannot;
    for (const char16_t* tag : {u"<ASCII-", u"<ANSI-", u"<UNICODE-", u"<BIG5-", u"<SJIS-"})
      if (text.rfind(tag, 0) == 0) return kImportFully;
    return kImportCannot;
  }
  void ImportThis(IDataBase* db, IPMStream* s, UID* story) override {
    *story = kInvalidUID;
    std::u16string text;
    if (!db || !s || !Decode(k2::ReadStreamBytes(s), &text)) {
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
    if (!reader.Apply(model.get())) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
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
