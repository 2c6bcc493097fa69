// The strands of a story beside its attribute strands, its text focus and the text
// utilities that copy and replace ranges.
//
// ITextModel::QueryStrand hands out (each a new object, counted, valid while the story lives):
//   class 0x234 text strand        ITextStrand (0x209)       the characters, chunk by chunk
//   class 0x233 paragraph strand   IParagraphStrand          paragraph boundaries
//   class 0x208 owned-item strand  IOwnedItemStrand (0x215)  objects anchored on U+FFFC
//   class 0x228 line (wax) strand  IWaxStrand (0x247)        composed lines of the main thread
// Indexes are text-model indexes.
//
// Commands (classes in HostIDs.h), item list: the story:
//   kReplaceTextCmdBoss      IIntData (position), IIntData under IID_ILENGTHDATA, IStringData
//   kCopyStoryRangeCmdBoss   ICopyStoryRangeCmdData: text and attributes of a source range
//                            put in place of a destination range (one undo step)
//   kDeleteStoryCmdBoss      the story goes, with its frames' text (the text model's
//                            IID_IDELETECMD interface makes it)
#pragma once
#include <string>
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/K2Export.h"

class ICommand;
class ITextModel;

class ITextStrand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTSTRAND;
  // The units from index to the end of the chunk of storage that holds it, in place, without
  // a copy: *count of them, valid until the text changes; null (and 0) at or beyond the end.
  virtual const char16_t* PeekChunk(int32 index, int32* count) const = 0;
};

class IParagraphStrand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPARAGRAPHSTRAND;
  // The paragraph holding index, its return included; false beyond the text.
  virtual bool GetParagraph(int32 index, int32* start, int32* length) const = 0;
};

class IOwnedItemStrand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IOWNEDITEMSTRAND;
  // The inline object (or table model) anchored on the U+FFFC at index; kInvalidUID.
  virtual UID GetOwnedUID(int32 index) const = 0;
  // Anchored objects of [start, end), in text order.
  virtual std::vector<UID> GetOwnedUIDs(int32 start, int32 end) const = 0;
};

// One composed line (TextComposer::LineAt computes it) and its place in the inner
// coordinates of the multi-column item that shows it.
struct K2WaxLine {
  UID frame;          // the multi-column item
  int32 start = 0;    // its first text index
  int32 span = 0;
  PMReal height = 0;  // the composer's line height
  PMPoint origin;     // of its baseline's start
  PMReal top = 0;
  PMReal bottom = 0;  // its lowest point
  PMReal second = 0;  // its baseline (the second position value)
};

class IWaxStrand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IWAXSTRAND;
  // The line that holds index; false when no frame shows it.
  virtual bool GetLineAt(int32 index, K2WaxLine* line) const = 0;
  // Where the character at index sits: on its line's baseline, in the column's inner
  // coordinates.
  virtual bool GetOrigin(int32 index, PMPoint* origin) const = 0;
};

// The point size, ascent and descent in points of the text at index, as the composer draws
// it; false when no font applies there.
K2_API bool K2GetDrawingStyle(const ITextModel* model, int32 index, PMReal* size, PMReal* ascent, PMReal* descent);

// The selected text of a view, as editing sees it.
class ITextFocus : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTFOCUS;
  virtual UIDRef GetTextModel() const = 0;
  virtual int32 GetStart() const = 0;  // text-model indexes
  virtual int32 GetEnd() const = 0;
};

// Edit operations of a text focus (interface 0x116 on the focus).
class ITextFocusEdit : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTFOCUSEDIT;
  // Each one command; kSuccess or the failure (the global error code reset).
  virtual ErrorCode Delete() = 0;
  virtual ErrorCode Cut(IPMUnknown* clipboard) = 0;   // the session's IClipboardController
  virtual ErrorCode Copy(IPMUnknown* clipboard) const = 0;
};

class K2_API TextFocusUtils {
 public:
  // The text selection of the front view as a focus (counted); null without one.
  static ITextFocus* QueryActiveFocus();
  // A focus on [start, end) of a story (counted); null for no story.
  static ITextFocus* NewFocus(const UIDRef& story, int32 start, int32 end);
};

// Maps private-use characters of symbol fonts to real ones (interface 0x421D on the session).
class IUnicodeUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IUNICODEUTILS;
  // The character the glyph at c of the font stands for; c itself when there is none.
  virtual UTF32Char MapPrivateUse(UTF32Char c, const IPMUnknown* font) const = 0;
};
K2_API IUnicodeUtils* QueryUnicodeUtils();  // counted

// The text model's delete interface (0x2C0A): the command that deletes the story.
class IStoryDeleteCmd : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDELETECMD;
  virtual ICommand* CreateDeleteStoryCmd() = 0;  // counted; null
};

class ICopyStoryRangeCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOPYSTORYRANGECMDDATA;
  struct Params {
    UIDRef source;
    int32 sourceStart = 0, sourceEnd = 0;
    UIDRef destination;
    int32 destStart = 0, destEnd = 0;
  };
  virtual Params& GetParams() = 0;
};

class K2_API TextUtils {
 public:
  // A new command (counted) that copies [srcStart, srcEnd) of source, text and attributes,
  // over [dstStart, dstEnd) of destination; null when the ranges are not within the stories.
  static ICommand* BuildCopyStoryRangeCmd(const UIDRef& source, int32 srcStart, int32 srcEnd, const UIDRef& destination,
                                          int32 dstStart, int32 dstEnd);
  // A new replace command (counted); null for a range outside the story.
  static ICommand* BuildReplaceTextCmd(ITextModel* model, int32 start, int32 length, const std::u16string& text);
};
