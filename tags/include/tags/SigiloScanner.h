// SigiloScanner: the reader of the Sigilo tag language. It reads an OzTextStream and turns it
// into calls on an ITagScannerAgent (oz/ITagScannerAgent.h): runs of text, paragraph ends,
// special characters and the events of the tags.
//
// One run: Run(stream, agent) loops { report a pending error; do what the last step left
// (the event); take one step }. A step reads text up to the next point where text must be
// delivered (a tag, a paragraph end, a full cache) or one element of a tag. Characters come
// from a 4096-character look-ahead buffer that character-translation tables rewrite as it
// fills (sources are matched only at a fresh buffer start, longest first), pushed back one
// at a time when a reader has looked one too far. Plain text goes from the buffer into the
// output cache in one pass that also finds where sources match.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "indesign/IDTypes.h"
#include "mac/MacTypes.h"
#include "oz/CTaggedTextScanner.h"
#include "oz/OzColorInfo.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextEncoding.h"
#include "oz/tstring.h"
#include "engine/tbxkeyfield.h"
#include "tags/SigiloPageItemOptions.h"

class OzDocument;
class OzFile;
class OzTextStream;

// One translation entry as it is built and as it lies in the table block (32-bit words).
struct xentry {
  int32_t next;     // offset of the next entry in the block, -1 at the end
  int32_t srclen;   // source characters
  int32_t replen;   // replacement characters
  uint32_t chars[1];  // the source, then the replacement
};

class SigiloScanner : public CTaggedTextScanner {
 public:
  // Events a step leaves for Run.
  enum Event : int32_t {
    kEventNone = 0, kEventError = 1, kEventInit = 2, kEventText = 3,
    kEventPStyleDefined = 4, kEventPStyleMissing = 5, kEventCStyleDefined = 6, kEventCStyleMissing = 7,
    kEventColorDefined = 8, kEventHJDefined = 9, kEventFirstBaseline = 15, kEventHiddenText = 21,
    kEventLinkStart = 22, kEventLink = 23, kEventIDTaggedText = 27, kEventTextBox = 10, kEventTextBoxEnd = 11,
    kEventPageItem = 12, kEventGroup = 13, kEventMaster = 14,
    kEventPageNumberPrevious = 16, kEventPageNumberCurrent = 17, kEventPageNumberNext = 18,
    kEventNextColumn = 19, kEventNextFrame = 20, kEventEnd = 28,
  };
  enum ScanState : int32_t { kInTag = 0, kAfterAt = 1, kInText = 2 };
  // Where attribute tags go; 5 after a `v` or `e` tag, whose line is not text.
  enum DefinitionStateType : int32_t {
    kDefNormal = 0, kDefParagraphStyle = 1, kDefCharacterStyle = 2, kDefColor = 3, kDefHJ = 4,
    kDefHeader = 5,
  };
  // Value flags of the value readers.
  enum : uint16_t {
    kValPercent = 1, kValRelative = 2, kValPlain = 4, kValRangeError = 8, kValDollar = 16,
  };
  // The form of a box tag: bit 0 "u" (free-standing), bit 1 "2" (the long form).
  enum : int32_t { kBoxFree = 1, kBoxExtended = 2 };
  static constexpr int32_t kBufferChars = 4096;
  static constexpr int32_t kMaxSource = 4096;
  static constexpr int32_t kMaxReplacement = 16384;
  static constexpr int32_t kMacroBufferChars = 8192;
  static constexpr int32_t kMaxMacroBody = 4096;
  static constexpr uint32_t kHashHiddenKind = 0x416D411A;  // "#" hidden text

  // A list handler: (element, sub-element, target, argument); -4 start, -1 a bare value,
  // -3 end (always, even after an error).
  typedef void (SigiloScanner::*ListHandler)(int32_t i, int32_t j, OzParagraphAttributeMgr* target,
                                              int32_t argument);

  explicit SigiloScanner(OzDocument* doc);
  ~SigiloScanner() override;

  // The result of the run: 0 when the whole input was read, -36 when the stream failed,
  // 50 without an output cache, or the first non-zero result of the agent.
  int32_t Run(OzTextStream& stream, ITagScannerAgent* agent) override;
  // Between two runs of one scanner: version, character set and macros survive.
  int32_t Reset() override;
  void ClearError();
  int32_t SetErrorWeak(int32_t code);
  void SetCurrentStyleAttributes(const OzTextAttributeMgr& attributes);

  double GetVersion() const { return mVersion; }
  int32_t GetCharacterSet() const { return mCharSet; }
  bool HasTranslationTable() const { return mXFirst != -1; }
  // The OS error of the last translation table that could not be read (error 16).
  OSErr GetXlationLoadError() const { return mXLoadError; }

  // ---- Run loop
  void sigilo_stepscanner();
  void sigilo_scaninterptag();
  bool sigilo_outputifneeded();
  void sigilo_initscanner(bool keep);
  void sigilo_finalizescanner();

  // ---- Input
  int32_t sigilo_getchar() {  // the next character, -1 at the end
    if (mMainRemain > 0) {
      --mMainRemain;
      return int32_t(mMainBuf[mMainPos++]);
    }
    return sigilo_fillbuf();
  }
  int32_t sigilo_fillbuf();
  void sigilo_ungetchar();
  void sigilo_forcefillbuf() { mMainRemain = 0; }
  void SetEncoding(OzTextEncoding encoding);
  int32_t sigilo_getescapedchar();
  int32_t sigilo_getescapedcharnumeric();
  OzTextEncoding sigilo_getescapedcharencoding() const;
  int32_t sigilo_ascii2xpress(uint32_t c);  // -1 dropped; events 19, 20 for 11, 12 are left to callers
  bool sigilo_ispreopen(uint32_t previous, uint32_t quote) const;
  void SetOneShotNoBreak();
  void ResetOneShotNoBreak();

  // ---- Translation tables
  bool sigilo_initxlationtable();
  bool sigilo_xlationenter(xentry* entry);
  bool sigilo_xlationlookup();
  // One entry as the text path looks it up by its first character: the first kXKey
  // characters of its source compared at once, and a replacement that plain text takes
  // whole (at most kXCopy units) copied at once.
  static constexpr int32_t kXKey = 8;
  static constexpr int32_t kXCopy = 16;
  struct XCandidate {
    uint32_t key[kXKey];   // the source's first characters, 0 after its end
    uint32_t mask[kXKey];  // all bits for each character of the source among them
    int32_t offset;        // of the entry in the table block
    int32_t srclen;
    bool copied;           // units holds the whole replacement
    int32_t replen;
    UniChar units[kXCopy];
  };
  // The entry whose source matches the main buffer at pos (the longest, the first entered of
  // equal ones), null for none.
  const XCandidate* FindTranslation(int32_t pos) const;
  const XCandidate* FindWideTranslation(int32_t pos) const;
  int32_t PlainRun(int32_t pos, int32_t need);
  // Plain text from the read position of the main buffer into the output cache, each
  // position checked for a source as it is taken: a match puts its replacement (what of it
  // is plain and fits; the rest is read from the translation output) and reading goes on
  // after the source. Stops before the first character the text path must look at, which
  // is left checked for the next read, or when the cache is full. The units put.
  int32_t TakePlainText();
  bool StopsPlain(uint32_t c, uint32_t next) const;
  int32_t PlainSpan(const uint32_t* from, UniChar* out, int32_t n) const;
  bool TakeReplacement(const XCandidate* x, int32_t room, int32_t* put, int32_t* p);
  int32_t StopAt(int32_t p, int32_t need, int32_t put);
  bool sigilo_beginsxlation(uint32_t c) const;
  void sigilo_usexlationtable(const tstring& name, bool escapes, bool quiet);
  void sigilo_usexlation(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);

  // ---- Parameter lists and values
  bool sigilo_scanlist2(ListHandler handler, OzParagraphAttributeMgr* target, int32_t argument,
                        uint32_t open, uint32_t close, uint32_t separator, bool raw);
  int32_t sigilo_scanvalue(double* value, uint16_t flags, double min, double max);
  int32_t sigilo_scanint(int32_t* value, uint16_t flags, int32_t min, int32_t max);
  int32_t sigilo_scanstring(bool group);
  int32_t sigilo_scanto(const char* stops, bool group);
  int32_t sigilo_token2value(double* value, uint16_t flags, double min, double max);
  int32_t sigilo_token2int(int32_t* value, uint16_t flags, int32_t min, int32_t max);
  int32_t sigilo_token2string(unsigned short* buffer, uint32_t size);
  int32_t sigilo_token2string(unsigned char* buffer, uint32_t size);  // length-prefixed, system bytes
  bool sigilo_tokenis(uint32_t c, bool ignoreCase) const;
  bool sigilo_tokenis(const unsigned char* name, bool ignoreCase) const;
  bool sigilo_tokenhasmargin(bool* fit, double* margin, double min, double max);
  bool sigilo_tokenhasrelplacement();
  bool sigilo_getcolorbyname(const tstring& name, OzColorInfo* info);
  bool sigilo_getstroketypebyname(const tstring& name, OzStrokeTypeInfo* info);
  bool sigilo_getlanguagebyname(const tstring& name, UID* id);

  // ---- Macros, the attribute stack, hidden text, catalog links, embedded host tagged text
  void sigilo_macrodefinition(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_macroinvocation(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_hidden(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_tbxlink(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_debug(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_ignore(int32_t, int32_t, OzParagraphAttributeMgr*, int32_t) {}
  // ---- Boxes, groups, origin and masters
  // Slots 0-15 of every box (the list position translated by the box's form), -4 and -3.
  void sigilo_boxformats(int32_t slot, int32_t j, int32_t form);
  void BoxLength(double* v, double lo, double hi);
  void BoxPercent(double* v);
  void BoxOriginFormat(int32_t j);
  void BoxSizeFormat(bool w, int32_t j);
  void BoxWrapFormat(int32_t j);
  void sigilo_textbox(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t form);
  void sigilo_picbox(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t form);
  void sigilo_nonebox(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t form);
  // The description of the last box tag (an OzTextItemInfo or OzImageItemInfo by its kind)
  // and its options, as PutPageItem receives them.
  const OzPageItemInfo& GetPageItemInfo() const { return *mItem; }
  const TSPageItemOptions& GetPageItemOptions() const { return mItemOptions; }
  void sigilo_groupboxes(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_origin(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  const std::vector<int32_t>& GetGroupList() const { return mGroup; }
  bool IsOriginActive() const { return mOriginActive; }
  double GetOriginX() const { return mOriginX; }
  double GetOriginY() const { return mOriginY; }
  int32_t GetMasterIndex() const { return mMasterIndex; }
  // Adds a macro (newest first); false when it cannot be stored.
  bool sigilo_macrodefine(const UniChar* name, int32_t nameLength, const UniChar* body, int32_t bodyLength,
                          uint32_t separator);
  // The newest macro of that name into the staging expansion: 0, 32 unknown, 33 too long.
  int32_t sigilo_macrolookup(const tstring& name, uint32_t* separator);
  // Replaces the references to argument n (every remaining one and the escapes for -1).
  int32_t sigilo_macroexpand1arg(int32_t n, const tstring& text);
  void sigilo_pushmacroasinput();
  void sigilo_pushattribstate();
  bool sigilo_popattribstate(bool restoreTagState);
  bool IsMacroInputOn() const { return mMacroOn; }
  size_t GetAttributeStackDepth() const { return mAttrStack.size(); }
  uint32_t GetHiddenKind() const { return mHiddenKind; }
  const tstring& GetHiddenText() const { return mHiddenText; }
  const tbx_keyfield& GetLink() const { return mLink; }
  bool IsLinkOpen() const { return mLinkOpen; }

  // ---- Character and paragraph tags, style sheets
  // Where attribute tags go: the running halves, or the style info being defined (a
  // character style definition has no paragraph target).
  OzCharacterAttributeMgr* CharTarget();
  OzParagraphAttributeMgr* ParaTarget();
  void sigilo_paraformats(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_tabstop(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_pararule(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_dropcap(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_keeptogether(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  void sigilo_firstbaseline(int32_t i, int32_t j, OzParagraphAttributeMgr* target, int32_t argument);
  OzParagraphStyleInfo& GetParagraphStyleInfo() { return mPStyleInfo; }
  OzCharacterStyleInfo& GetCharacterStyleInfo() { return mCStyleInfo; }
  // The first-baseline settings the next text box takes.
  const OzTextItemInfo& GetTextItemInfo() const { return mTextItem; }
  int32_t GetTagState() const { return mTagState; }

  const tstring& GetToken() const { return mToken; }
  const tstring& GetRawString() const { return mRawString; }
  bool TokenIsQuoted() const { return mTokenQuoted; }
  int32_t GetErrorParameter() const { return mErrorParam; }
  int32_t GetError() const { return mError; }  // the error of the current tag, 0 none
  const unsigned char* GetErrorToken() const { return mErrorToken; }
  int32_t GetRelPlacementCorner() const { return mRelCorner; }
  int32_t GetRelPlacementDigit() const { return mRelDigit; }

 protected:
  void SetError(int32_t code) { mError = code; }
  void SetErrorToken(const char* name) {  // inline: a literal's length is known here
    size_t n = std::min<size_t>(std::strlen(name), 15);
    mErrorToken[0] = UInt8(n);
    std::memcpy(mErrorToken + 1, name, n);
  }
  void SetErrorTokenChar(int32_t c);
  void PutTextChar(int32_t c);  // into the cache, delivering a full one first
  bool TokenAppend(int32_t c);  // false when the token cannot grow
  // What c, just read in a value or list, says of its end: 12 the end of the input, 13 a return
  // (left unread, for the text), 1 a tag's '>' where tagEnd counts it; 0 anything else.
  int32_t ValueStop(int32_t c, bool tagEnd);
  // Whether a tag's scan to its stops was cut short by a return (13: the return is left
  // unread and text goes on) or by the end of the input (12: the scan ends), the error set.
  bool TagCutShort(int32_t stop);
  // Quoted text after its open quote, up to the close quote, onto text (raw: every character but 0;
  // else from 32 up); grown turns false when text could not grow. 0, or ValueStop's 12 or 13.
  int32_t ReadQuoted(tstring& text, bool raw, bool& grown);
  void ScanTextChar(int32_t c);
  void ScanFamily(int32_t family);
  void ScanEscape();
  void ScanComment();
  void ScanTranslationTag();
  void ScanVersion();
  void ScanEncodingTag();
  void PutSpecial(int32_t c, bool noBreakForm);
  void ScanCharacterTag(int32_t c);
  bool ScanCharacterValueTag(int32_t c);
  void ScanMacroDefinition();
  void ScanMacroCall();
  void ScanHiddenTag();
  void ScanHashTag();
  void ScanLinkTag();
  void ScanIDTaggedText();
  void ScanDebugTag();
  void ScanMasterTag(const char* family);
  void ScanBoxTag(int32_t letter);
  void ScanTextBoxEnd();
  int32_t BoxElementSlot(int32_t i, int32_t form);
  void ScanFaceTag(int32_t c, bool set);
  void ScanParagraphTag();
  void ScanCaretTag();
  void ScanStyleSheet();
  void ScanStyleSheetUse();
  void ScanStyleSheetDefinition();
  void ScanCharacterStyleTag();
  void SkipDefinitionTag();
  void CompletePendingStyle();
  // The token cut to a style name (41 when longer than 255 units), zero-terminated.
  void TokenToStyleName(UniChar* name);
  int32_t ReadList(ListHandler handler, OzParagraphAttributeMgr* target, int32_t argument,
                   uint32_t close, uint32_t separator, bool raw);
  void ReleaseTranslationTable();
  void TopUp(int32_t need);  // the buffer holds `need` characters from the read position, or the rest
  int32_t LongestSource() const;
  void SetStops(uint32_t c);  // mXStops[c] from mXSeconds[c]
  bool StartScratchEntry();
  bool StreamFailed() const;
  int32_t EndRun(int32_t result);

  OzTextStream* mStream = nullptr;
  double mVersion = 2.0;
  int32_t mCharSet = 0;
  int32_t mEvent = kEventInit;
  int32_t mScanState = kInText;
  int32_t mTagState = kDefNormal;
  unsigned char mErrorToken[16] = {};
  int32_t mErrorParam = 0;
  bool mOneShotNoBreak = false;
  bool mInputFailed = false;  // the stream failed without reaching its end
  OzTextAttributeMgr mCurrentStyle;

  // Main buffer: characters [mMainPos, mMainPos + mMainRemain) may be delivered before the
  // next translation check; the rest up to mMainEnd are held. mMainStart is where the last
  // fill started; mConsumed counts the stream characters before mMainBuf[0].
  std::unique_ptr<uint32_t[]> mMainBuf;
  int32_t mMainPos = 0;
  int32_t mMainRemain = 0;
  int32_t mMainEnd = 0;
  int32_t mMainStart = 0;
  int32_t mConsumed = 0;
  bool mStreamEnded = false;

  // Translation output: the replacement of the last match.
  std::unique_ptr<uint32_t[]> mXOut;
  int32_t mXOutPos = 0;
  int32_t mXOutLen = 0;
  bool mXOutOn = false;

  // Translation table: entries in one block addressed by offsets, longest source first.
  Handle mXTable = nullptr;
  int32_t mXFirst = -1;
  int32_t mXUsed = 0;
  int32_t mXFree = 0;
  bool mXFlags[256] = {};
  uint64_t mXSeconds[256] = {};  // by first character: bit (c & 63) for each second character c
  // mXSeconds, or every bit for a character below U+0100 that the text path does not take as
  // plain: one test tells that plain text may go on. The last stands for the characters from
  // U+0100, which are looked at one by one.
  uint64_t mXStops[257] = {};
  bool mXWideStarts = false;  // some source starts at U+0100 or above
  // The entries whose source starts with a character, in table order: below U+0100 by the
  // character, above it in a map, so no check walks the whole table.
  std::vector<XCandidate> mXByFirst[256];
  std::unordered_map<uint32_t, std::vector<XCandidate>> mXByWideFirst;
  xentry* mXScratch = nullptr;
  // The entry the look-ahead found matching at a stream position (mConsumed-based), -1 none.
  int32_t mXFoundAt = -1;
  int32_t mXFoundEntry = -1;
  OSErr mXLoadError = 0;

  // Macros: records newest first; the expansion being read (a flag per character: from the
  // body, where "!" may start an argument reference) and the one being built by a call.
  struct MacroRecord {
    std::u16string name;
    std::vector<uint32_t> body;
    uint32_t separator;
  };
  std::vector<MacroRecord> mMacros;
  std::vector<uint32_t> mMacroBuf;
  std::vector<uint8_t> mMacroFlags;
  int32_t mMacroPos = 0;
  bool mMacroOn = false;
  int32_t mMacroSavedRemain = 0;
  std::vector<uint32_t> mStage;
  std::vector<uint8_t> mStageFlags;
  std::u16string mDefName, mDefBody;
  uint32_t mDefSeparator = ',';
  bool mCallFound = false;
  // The attribute stack.
  struct sigilo_attrelement {
    OzTextAttributeMgr::OzTextAttributeSet attributes;
    int32_t tagState;
  };
  std::deque<sigilo_attrelement> mAttrStack;
  // Hidden text, the catalog link, the embedded host tagged text.
  uint32_t mHiddenKind = 0;
  tstring mHiddenText;
  bool mLinkOpen = false;
  bool mLinkEnd = false;
  int32_t mLinkIndex = 1;
  tbx_keyfield mLink{};
  tstring mIDTaggedText;
  // The box tags: one description of each kind, the one the last tag filled, its options
  // and size, and the short string picture boxes read and do not use.
  OzPageItemInfo mNoneItem;
  OzImageItemInfo mImageItem;
  OzPageItemInfo* mItem = &mNoneItem;
  TSPageItemOptions mItemOptions;
  double mBoxWidth = 72, mBoxHeight = 72;
  tstring mPictureNote;
  bool mFirstBaselinePending = false;  // ^f gave the next text box's first baseline
  // Groups, the origin of free boxes, the master to apply.
  std::vector<int32_t> mGroup;
  bool mOriginActive = false, mOriginSticky = false, mOriginReset = false;
  double mOriginX = 0, mOriginY = 0, mOriginTagX = 0, mOriginTagY = 0;
  bool mOriginTagSticky = false;
  int32_t mMasterIndex = -1;
  bool mMasterP = false, mMasterF = false;

  // Style definitions and the text item the first-baseline tag fills.
  OzParagraphStyleInfo mPStyleInfo;
  OzCharacterStyleInfo mCStyleInfo;
  OzTextItemInfo mTextItem;

  // Scratch of the paragraph list handlers: what -3 resets (to the style) or sets.
  uint32_t mResetSet = 0;
  uint32_t mApplySet = 0;
  bool mListFlag = false;      // *p: incremental leading; *ra: percent offset
  bool mListFlag2 = false;     // *ra: text width; *t: reset to the style
  bool mStyleHasRule = false;  // *ra: the style has this rule on
  int32_t mListElements = 0;
  double mListValues[8] = {};
  UID mListLanguage;
  OzColorInfo mListColor;
  OzStrokeTypeInfo mListStroke;
  OzTabStopTable mTabs;
  OzTabStop mTab;

  // Values.
  tstring mToken;
  tstring mRawString;
  bool mTokenQuoted = false;
  int32_t mRelCorner = -1;
  int32_t mRelDigit = -1;
};

// The table file of that name: the application folder, then the Preferences folders of
// the user, local and network domains, each in its "Sigilo" folder. 0 or the last error.
OSErr sigilo_findxlationtable(OzFile* file, const tstring& name);
// In `file`'s folder: Sigilo:<name>, aliases resolved; notAFileErr for a folder, bdNamErr
// for a name that is not a plain file name.
OSErr sigilo_resolvexlationtablefile(OzFile* file, const tstring& name);
