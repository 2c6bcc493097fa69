// The tagged-text plug-in's public entry for imports, on the host's utilities (kUtilsBoss)
// under interface 0xA8D02: other code imports tag text from a file or a string into a story
// without streams, settings or agents. It names host types only, so a host program or
// another plug-in includes this header alone and reaches the plug-in by the number.
//
// Import flags (read as a signed 16-bit number; negative: the preferences unchanged):
//   0x01 typographer's quotes, 0x02 interpret tags, 0x04 insert error messages,
//   0x08 freeze views, 0x10 delete the tag file after a successful import, 0x20 undo off.
// Results are plug-in error codes: 0, or a code of 0xA8D00..0xA8DFF (its text through the
// host's error strings).
//
// Export flags (the same reading): 0x01 no header and no style definitions, 0x02 no tag
// merging, 0x04 omit default values, 0x08 append (no byte-order mark; the file is not
// emptied). A file is written whole or not at all: an earlier file stays as it was when an
// export fails (an append keeps what the file held).
#pragma once
#include <string>

#include "indesign/IDFile.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMUnknown.h"
#include "indesign/PMString.h"
#include "indesign/ISelectionManager.h"
#include "indesign/WideString.h"

constexpr PMIID IID_ISIGILOFACADE{0xA8D02};

// The results of an import that read its text to the end and wrote one or several error
// messages into it; any other code but 0 is an import that failed or stopped early.
constexpr int32 kSigiloImportOneMessage = 0xA8DEB;
constexpr int32 kSigiloImportMessages = 0xA8DEA;

class ISigiloFacade : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISIGILOFACADE;
  // 0 default (the file's own), 1 Windows Latin-1, 2 Mac Roman, 3 UTF-8, 4 UTF-16 big-endian,
  // 5 UTF-16 little-endian.
  enum TextEncoding : int32 { kDefault = 0, kWinLatin1 = 1, kMacRoman = 2, kUTF8 = 3, kUTF16BE = 4, kUTF16LE = 5 };

  // The file (the clipboard for null) into the story at position 0; a null story reference
  // means the selected text frame's story.
  virtual int32 Import(const UIDRef& story, uint32 flags, const IDFile* file) = 0;
  virtual int32 Import(const UIDRef& story, uint32 flags, const PMString& text) = 0;
};

class ISigiloFacade2 : public ISigiloFacade {
 public:
  virtual uint32 GetImportFlagsFromPreferences() const = 0;
  virtual uint32 GetExportFlagsFromPreferences() const = 0;
  // At position of the story (clipped); a null reference is the code of -50.
  virtual int32 ImportFromFile(const UIDRef& story, int32 position, uint32 flags, const IDFile& file,
                               TextEncoding encoding) const = 0;
  // length -1: up to the first zero.
  virtual int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const char* text, uint32 length,
                                 TextEncoding encoding) const = 0;
  virtual int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const wchar_t* text,
                                 uint32 length) const = 0;
  virtual int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const unsigned short* text,
                                 uint32 length) const = 0;
  // A range of the story (story positions; an empty range: the whole story), or page items,
  // as tag text into a file (made when missing) or a string. A byte string gets the bytes of
  // the encoding, with a byte-order mark for the Unicode ones unless appending; wide strings
  // get the characters. A failed export leaves the string as it was.
  virtual int32 ExportToFile(const UIDRef& story, const RangeData& range, uint32 flags, const IDFile& file,
                             TextEncoding encoding) const = 0;
  virtual int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags, std::string& out,
                               TextEncoding encoding) const = 0;
  virtual int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags,
                               std::wstring& out) const = 0;
  virtual int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags, WideString& out) const = 0;
  virtual int32 ExportToFile(const UIDList& items, uint32 flags, const IDFile& file, TextEncoding encoding) const = 0;
  virtual int32 ExportToString(const UIDList& items, uint32 flags, std::string& out, TextEncoding encoding) const = 0;
  virtual int32 ExportToString(const UIDList& items, uint32 flags, std::wstring& out) const = 0;
  virtual int32 ExportToString(const UIDList& items, uint32 flags, WideString& out) const = 0;
};
