// SigiloPutter: the writer of the Sigilo tag language. It writes a header, then style
// definitions, then text with attribute, box, group and link tags, through the base's
// buffer (oz/CTaggedTextPutter.h) to an ITagPutterAgent.
//
// Tags written while merging share one pair of brackets (<Bz12.5>); a list is
// name(element,element,...) with omitted elements left empty between their commas.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "indesign/IDataBase.h"
#include "oz/CTaggedTextPutter.h"
#include "oz/OzRect.h"
#include "oz/OzUnits.h"
#include "oz/tstring.h"

enum : uint32_t {
  kSigiloPutHeaderUnicode = 0x2,   // with 0x8: the header is still written
  kSigiloPutHeaderAlways = 0x4,    // the same
  kSigiloPutNoStyleDefs = 0x8,
  kSigiloPutNoMerge = 0x10,        // every tag in its own brackets
  kSigiloPutOmitDefaults = 0x20,   // values equal to their defaults are left empty
  kSigiloPutParagraphIsBase = 0x80,  // a range's first paragraph gets no paragraph deltas
  kSigiloPutFirstRunIsBase = 0x100,  // the first character run gets no character deltas
  kSigiloPutTagsOnly = 0x800000,     // text, page-number and section-name runs are left out
  kSigiloPutSpreadPositions = 0x10000000,  // box positions in spread coordinates
  kSigiloPutAlternateFontNames = 0x40000000,
};

class OzCharacterAttributeMgr;
class OzParagraphAttributeMgr;
class OzCAttrRun;
class OzColorInfo;
class OzStrokeTypeInfo;
class OzPageItemInfo;
struct tbx_keyfield;

class SigiloPutter : public CTaggedTextPutter {
 public:
  explicit SigiloPutter(int32_t size);  // the export drivers pass -1 (256 units)
  ~SigiloPutter() override;

  int32_t PutStory(OzStory* story, int32_t start, int32_t end, ITagPutterAgent* agent) override;
  int32_t PutItem(const OzPageItem& item, ITagPutterAgent* agent) override;
  int32_t PutItems(IOzPageItemIterator* items, ITagPutterAgent* agent) override;
  int32_t PutCStyleDef(const OzCharacterStyleInfo& style) override;
  int32_t PutPStyleDef(const OzParagraphStyleInfo& style) override;
  int32_t PutStoryRun(const OzStory* story, int32_t start, int32_t end) override;
  int32_t PutTextItem(const OzPageItem& item) override;
  int32_t PutImageItem(const OzPageItem& item) override;
  int32_t PutNoneItem(const OzPageItem& item) override;
  int32_t PutGroupItem(const OzPageItem& item) override;

  // Starts an entry operation: merge and group state reset, the header written unless 0x8
  // without 0x2 or 0x4. The error code.
  int32_t BeginTagOutput(ITagPutterAgent* agent);
  int32_t EndTagOutput(ITagPutterAgent* agent);

  // ---- Output primitives
  void starttagmerge();
  void endtagmerge();
  int32_t puttagstart(const char* name);
  int32_t puttagend();
  int32_t puttag(const char* name);
  int32_t puttagEOL(const char* name);
  // A list: liststart writes name and "(", listelement the "," before every element but
  // the first, listend ")" and the ">" unless merging. Sublists use the inner count.
  int32_t liststart(const char* name);
  int32_t listelement();
  int32_t listend();
  int32_t sublistbegin();
  int32_t sublistelement();
  int32_t sublistend();

  // ---- Value writers; each returns the error of the first failing PutChar.
  int32_t put(const unsigned short* text, uint32_t length, bool quoted, bool escaped);
  int32_t put(const unsigned short* text, bool quoted, bool escaped);
  int32_t put(const tstring& text, bool quoted, bool escaped);
  int32_t put(const unsigned char* pstring, bool quoted, bool escaped);
  int32_t put(const char* cstring, bool quoted, bool escaped);
  int32_t put(double value, OzUnits units);
  int32_t put(int32_t value);
  int32_t putdef(const unsigned short* value, const unsigned short* def, bool quoted, bool escaped);
  int32_t putdef(const tstring& value, const tstring& def, bool quoted, bool escaped);
  int32_t putdef(const unsigned char* value, const unsigned char* def, bool quoted, bool escaped);
  int32_t putdef(const char* value, const char* def, bool quoted, bool escaped);

  // ---- Attribute deltas: the tags of what differs from prev (null: from nothing, with
  // para's values where cur has none).
  void PutCDeltas(const OzCharacterAttributeMgr& cur, const OzCharacterAttributeMgr* prev,
                  const OzParagraphAttributeMgr* para);
  void PutPDeltas(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);

  // ---- Styles and the small shared writers
  int32_t putstylename(const unsigned short* name, bool quoted);
  void PutPStyleApply(const OzParagraphAttributeMgr& para);
  void PutCStyleApply(const OzParagraphAttributeMgr& para, const OzCharacterAttributeMgr& chars);
  // Whether PutCStyleApply writes <@>, the none style, after which a reader holds the look
  // of the style it left as overrides: for a run in the none style where the paragraph's
  // style gives another; where it gives none too, <@$p> names it without that look.
  static bool AppliesNoCharacterStyle(const OzParagraphAttributeMgr& para, const OzCharacterAttributeMgr& chars);
  int32_t putcolor(const OzColorInfo& color, bool letters);
  int32_t putstroke(const OzStrokeTypeInfo& stroke);
  int32_t putlanguage(UID language, const OzDocument* doc);

  // ---- Story runs
  void PutTextRun(const OzCAttrRun& run, int32_t offset, int32_t count);
  void PutPageNumberRun(const OzCAttrRun& run, int32_t offset, int32_t count);
  void PutSectionNameRun(const OzCAttrRun& run, int32_t offset, int32_t count);
  void PutCatalogLinkOpenTag();
  void PutCatalogLinkCloseTag(const tbx_keyfield& tag, bool isItem, bool isInline, bool isText);
  bool IsScanning() const { return mScanning; }

  // ---- Page items
  void PutPageItemPrefix(const OzPageItem& item, const OzPageItemInfo& info, bool isInline, const char* name);
  void PutPageItemPostfix(const OzPageItem& item, bool isInline);
  void AdjustGroupOriginForItem(const OzPageItem& item);

  // A character the output's encoding lacks, as the reader takes it inside names and
  // strings: `\#U` and six hex digits (the reader stops at the sixth).
  static void AppendNumericEscape(std::u32string& out, UTF32Char c);

  // Stops the export: what the reader would refuse or read back otherwise is not written.
  // The error text names where (the place being written) and why; the error code is the
  // alert "could not be exported", and nothing more reaches the agent.
  int32_t Refuse(const std::string& why);
  // Where the writer is, for a refusal: "the text at character N", a style.
  void SetPlace(std::string place) { mPlace = std::move(place); }
  // A number as put(double) writes it (three decimals, half up on the absolute value), and
  // its text.
  static double AsWritten(double value);
  static std::string NumberText(double value);

  bool IsMerging() const { return mMerging; }
  bool IsTagOpen() const { return mTagOpen; }

 protected:
  int32_t PutEscaped(UTF32Char c, bool quoted, bool escaped);
  int32_t PutHexDigits(UTF32Char c, int32_t digits);
  static void AppendHexDigits(std::u32string& out, UTF32Char c, int32_t digits);
  void PutTextChar(UTF32Char c, int32_t breakMode);
  void PutFaceDeltas(uint32_t cur, uint32_t prev, bool havePrev);
  // The steps of the paragraph deltas, in the order they write.
  void PutPDeltaKeeps(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);
  void PutPDeltaRules(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);
  void PutPDeltaDropCap(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);
  void PutPDeltaFormats(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);
  void PutPDeltaTabs(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev);
  // The steps of a box tag's opening, in the order they write.
  void PutGroupOriginTag();
  void PutBoxPosition(const OzPageItem& item, const OzRect& bounds);
  void PutBoxTurnAndLetters(const OzPageItemInfo& info);
  void PutAnchorElement(const OzPageItemInfo& info);
  void PutShapeElement(const OzPageItemInfo& info);
  void PutBoxColours(const OzPageItem& item, const OzPageItemInfo& info);
  void PutWrapOffsets(const OzPageItemInfo& info, bool always);
  // The wrap element of a box tag (free or extended items).
  void PutWrapElement(const OzPageItemInfo& info);
  // A value element omitted (with 0x20) when it equals its default.
  void PutNumberElement(double value, double def, double scale = 1);
  void PutNumberSubelement(double value, double def, double scale = 1);
  bool OmitDefault() const { return (mFlags & kSigiloPutOmitDefaults) != 0; }

  bool mMerging = false;
  bool mTagOpen = false;
  int32_t mElementCount = 0;
  int32_t mInnerElementCount = 0;
  int32_t mGroupOriginState = 0;
  double mOriginX = 0;
  double mOriginY = 0;
  int32_t mGroupMemberCount = 0;
  // The stories of text frames written so far, by pass (index: scanning): the frames of a
  // threaded story after the first write no text, so that reading it back gives it once.
  std::vector<UIDRef> mStoriesPut[2];
  // The paragraph style markers written so far in this entry operation.
  struct StyleMarker {
    const OzDocument* doc;
    UID style;
    std::u32string text;
  };
  std::vector<StyleMarker> mStyleMarkers;
  std::string mPlace;
};
