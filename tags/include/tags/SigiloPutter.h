// SigiloPutter: the writer of the Sigilo tag language. It writes a header, then style
// definitions, then text with attribute, box, group and link tags, through the base's
// buffer (oz/CTaggedTextPutter.h) to an ITagPutterAgent.
//
// Tags written while merging share one pair of brackets (<Bz12.5>); a list is
// name(element,element,...) with omitted elements left empty between their commas.
#pragma once
#include <cstdint>

#include "oz/CTaggedTextPutter.h"
#include "oz/OzUnits.h"
#include "oz/tstring.h"

enum : uint32_t {
  kSigiloPutHeaderUnicode = 0x2,   // with 0x8: the header is still written
  kSigiloPutHeaderAlways = 0x4,    // the same
  kSigiloPutNoStyleDefs = 0x8,
  kSigiloPutNoMerge = 0x10,        // every tag in its own brackets
  kSigiloPutOmitDefaults = 0x20,   // values equal to their defaults are left empty
};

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

  bool IsMerging() const { return mMerging; }
  bool IsTagOpen() const { return mTagOpen; }

 protected:
  int32_t PutEscaped(UTF32Char c, bool quoted, bool escaped);
  bool OmitDefault() const { return (mFlags & kSigiloPutOmitDefaults) != 0; }

  bool mMerging = false;
  bool mTagOpen = false;
  int32_t mElementCount = 0;
  int32_t mInnerElementCount = 0;
  int32_t mGroupOriginState = 0;
  double mOriginX = 0;
  double mOriginY = 0;
  int32_t mGroupMemberCount = 0;
};
