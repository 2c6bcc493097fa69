// The facade's imports: settings from the import flags, the story target, streams over
// files and strings, and the plug-in's resources made current for the messages.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>

#include "indesign/HostIDs.h"
#include "indesign/K2Registry.h"
#include "mac/Files.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oz/OzFile.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/OzUtils.h"
#include "oz/tstring.h"
#include "tags/ISigiloFacade.h"
#include "tags/SigiloExport.h"
#include "tags/SigiloImport.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

namespace {

// Implements the tagged-text import and export calls that other plug-ins reach through the
// utilities boss. An import wraps a file, the clipboard or a string in a text stream and passes it
// to DoImportFromStream, which finds the story, builds the settings from the flags and runs
// sigilo_gettext. An export hands a small writer function to ToFile, ToBytes or ToUnits, which own
// the stream and deliver the result only on success, except that a file append writes straight to
// its file. Results pass through ErrorCode on the way out.
constexpr ImplementationID kSigiloFacadeImpl{0xA8D13};
// Stays -1 until SetResourceFile is called; until then PlugInResources leaves the current resource
// file alone.
SInt16 gResFile = -1;

// The plug-in's resource file is the current one for as long as the object lives.
class PlugInResources {
 public:
  PlugInResources() : fSaved(CurResFile()) {
    if (gResFile >= 0) UseResFile(gResFile);
  }
  ~PlugInResources() { UseResFile(fSaved); }
  PlugInResources(const PlugInResources&) = delete;
  PlugInResources& operator=(const PlugInResources&) = delete;

 private:
  SInt16 fSaved;
};

// A value outside the listed cases falls back to the 7-bit encoding instead of failing.
OzTextEncoding Map(ISigiloFacade::TextEncoding e) {
  switch (e) {
    case ISigiloFacade::kWinLatin1: return kOzTextEncodingWinLatin1;
    case ISigiloFacade::kMacRoman: return kOzTextEncodingMacRoman;
    case ISigiloFacade::kUTF8: return kOzTextEncodingUTF8;
    case ISigiloFacade::kUTF16BE: return kOzTextEncodingUTF16BE;
    case ISigiloFacade::kUTF16LE: return kOzTextEncodingUTF16LE;
    default: return kOzTextEncoding7Bit;
  }
}

int32 ErrorCode(int32 err) { return OzAlert::OSErrToErrorCode(err, kSigiloPluginID.Get()); }

class SigiloFacade : public CPMUnknown<ISigiloFacade2> {
 public:
  using CPMUnknown::CPMUnknown;

  // The low five flag bits replace the low five of flags0, and bit 0x20 is inverted: set means no
  // undo is kept. With flags 0x23 and a stored flags0 of 0xE4, flags0 becomes 0xE3 and
  // kSigiloKeepUndo is cleared. The top three bits hold the export options and stay untouched.
  static void InitializeSettingsFromImportFlags(sigiloprefs& s, uint32 flags) {
    sigilo_getprefs(&s);
    // Bit 0x8000 makes the 16-bit value negative and means "use the stored preferences"; the other
    // bits are then ignored.
    if (int16(flags) < 0) return;
    s.flags0 = uint8_t((s.flags0 & ~0x1Fu) | (flags & 0x1F));
    if (flags & 0x20)
      s.flags1 = uint8_t(s.flags1 & ~kSigiloKeepUndo);
    else
      s.flags1 = uint8_t(s.flags1 | kSigiloKeepUndo);
  }

  uint32 GetImportFlagsFromPreferences() const override {
    sigiloprefs s = sigilo_settings;
    sigilo_getprefs(&s);
    // The inverse of InitializeSettingsFromImportFlags: a flags0 of 0xE3 without kSigiloKeepUndo
    // gives 0x23, which can be passed straight back to an import.
    return (s.flags0 & 0x1F) | ((s.flags1 & kSigiloKeepUndo) ? 0 : 0x20);
  }
  uint32 GetExportFlagsFromPreferences() const override {
    sigiloprefs s = sigilo_settings;
    sigilo_getprefs(&s);
    // Export options sit in the top three bits of flags0 and travel as bits 0 to 2: a flags0 of
    // 0xA0 gives 5.
    return uint32(s.flags0 >> 5) & 0x7;
  }

  int32 Import(const UIDRef& story, uint32 flags, const IDFile* file) override {
    // A null file means the clipboard. Position -1 lets DoImportFromStream fall back to the
    // selected story when the reference is null.
    if (!file) {
      std::unique_ptr<OzStreamAgent> agent(
          OzUtils::CreateClipboardStreamAgent(reinterpret_cast<const unsigned char*>("\x09" "Clipboard")));
      if (!agent) return ErrorCode(-108);
      OzTextStream in(agent.get(), kOzStreamText);
      return ErrorCode(DoImportFromStream(story, -1, flags, &in, nullptr));
    }
    return FromFile(story, -1, flags, *file, nullptr);
  }
  int32 Import(const UIDRef& story, uint32 flags, const PMString& text) override {
    OzMemoryStreamAgent agent(text.GetUTF16Buffer(), text.NumUTF16TextChars());
    OzTextStream in(&agent, kOzTextEncodingUTF16Native, kOzStreamText);
    return ErrorCode(DoImportFromStream(story, -1, flags, &in, nullptr));
  }
  int32 ImportFromFile(const UIDRef& story, int32 position, uint32 flags, const IDFile& file,
                       TextEncoding encoding) const override {
    OzTextEncoding e = Map(encoding);
    // A negative position becomes 0 here, so this call does not reach the selected-story fallback:
    // a null reference ends in -50.
    return FromFile(story, position < 0 ? 0 : position, flags, file, &e);
  }
  int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const char* text, uint32 length,
                         TextEncoding encoding) const override {
    if (!text) return ErrorCode(-50);
    // A length of all one bits says the text is zero-terminated and has to be measured; any other
    // length is taken as given, so the text then needs no terminator.
    if (length == uint32(-1)) length = uint32(std::strlen(text));
    OzTextEncoding e = Map(encoding);
    OzMemoryStreamAgent agent(text, int32_t(length), 0, e);
    OzTextStream in(&agent, e, kOzStreamText);
    return ErrorCode(DoImportFromStream(story, position < 0 ? 0 : position, flags, &in, nullptr));
  }
  int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const wchar_t* text,
                         uint32 length) const override {
    if (!text) return ErrorCode(-50);
    if (length == uint32(-1)) length = uint32(std::wcslen(text));
    OzMemoryStreamAgent agent(text, int32_t(length));
    OzTextStream in(&agent, kOzStreamText);
    return ErrorCode(DoImportFromStream(story, position < 0 ? 0 : position, flags, &in, nullptr));
  }
  int32 ImportFromString(const UIDRef& story, int32 position, uint32 flags, const unsigned short* text,
                         uint32 length) const override {
    if (!text) return ErrorCode(-50);
    // The length is counted in 16-bit units, not characters, so a surrogate pair adds 2.
    if (length == uint32(-1)) {
      length = 0;
      while (text[length]) ++length;
    }
    OzMemoryStreamAgent agent(text, int32_t(length));
    OzTextStream in(&agent, kOzTextEncodingUTF16Native, kOzStreamText);
    return ErrorCode(DoImportFromStream(story, position < 0 ? 0 : position, flags, &in, nullptr));
  }
  int32 ExportToFile(const UIDRef& story, const RangeData& range, uint32 flags, const IDFile& file,
                     TextEncoding encoding) const override {
    // The lambda runs inside ToFile, between opening and closing the stream, so capturing the
    // arguments by reference is enough.
    return ToFile(flags, file, encoding, [&](OzTextStream* out) { return DoExportStoryToStream(story, range, flags, out); });
  }
  int32 ExportToFile(const UIDList& items, uint32 flags, const IDFile& file, TextEncoding encoding) const override {
    return ToFile(flags, file, encoding, [&](OzTextStream* out) { return DoExportItemsToStream(items, flags, out); });
  }
  int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags, std::string& out,
                       TextEncoding encoding) const override {
    return ToBytes(flags, out, encoding, [&](OzTextStream* s) { return DoExportStoryToStream(story, range, flags, s); });
  }
  int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags, std::wstring& out) const override {
    return ToUnits(flags, out, [&](OzTextStream* s) { return DoExportStoryToStream(story, range, flags, s); });
  }
  int32 ExportToString(const UIDRef& story, const RangeData& range, uint32 flags, WideString& out) const override {
    return ToUnits(flags, out, [&](OzTextStream* s) { return DoExportStoryToStream(story, range, flags, s); });
  }
  int32 ExportToString(const UIDList& items, uint32 flags, std::string& out, TextEncoding encoding) const override {
    return ToBytes(flags, out, encoding, [&](OzTextStream* s) { return DoExportItemsToStream(items, flags, s); });
  }
  int32 ExportToString(const UIDList& items, uint32 flags, std::wstring& out) const override {
    return ToUnits(flags, out, [&](OzTextStream* s) { return DoExportItemsToStream(items, flags, s); });
  }
  int32 ExportToString(const UIDList& items, uint32 flags, WideString& out) const override {
    return ToUnits(flags, out, [&](OzTextStream* s) { return DoExportItemsToStream(items, flags, s); });
  }

 private:
  static void InitializeSettingsFromExportFlags(sigiloprefs& s, uint32 flags) {
    sigilo_getprefs(&s);
    if (int16(flags) < 0) return;
    // Bits 0 to 2 move to the top of flags0 and the import bits below stay: flags 0x5 over a
    // stored 0x03 gives 0xA3. The append bit 0x08 is not stored here; Appending reads it from the
    // flags themselves.
    s.flags0 = uint8_t((s.flags0 & 0x1F) | ((flags & 0x7) << 5));
  }

  static int16 DoExportStoryToStream(const UIDRef& story, const RangeData& range, uint32 flags, OzTextStream* out) {
    if (!story.GetDataBase() || !story.GetUID().IsValid()) return -50;
    OzDocument doc(story.GetDataBase());
    OzStory target(&doc, story.GetUID(), nullptr);
    // The reference can name a database and a UID and still not lead to a story, so the built
    // object is checked before its length is used by sigilo_savetext.
    if (!target.IsValid()) return -50;
    sigiloprefs s = sigilo_settings;
    InitializeSettingsFromExportFlags(s, flags);
    return sigilo_savetext(out, &target, range.Start(), range.End(), &s);
  }

  static int16 DoExportItemsToStream(const UIDList& items, uint32 flags, OzTextStream* out) {
    // An empty list is an error, not an empty export, so no output is delivered for it.
    if (items.Length() == 0 || !items.GetDataBase()) return -50;
    K2PageItemListIterator iterator(items);
    sigiloprefs s = sigilo_settings;
    InitializeSettingsFromExportFlags(s, flags);
    return sigilo_saveitems(out, &iterator, &s);
  }

  // A file written whole or not at all: the export goes into "<name>.part" beside the file,
  // which takes the file's place by one rename when every byte was written, so a failed
  // export or a full disk leaves an earlier file as it was. An append writes onto the file
  // itself, and what the file held stays.
  template <class Write>
  static int32 ToFile(uint32 flags, const IDFile& file, TextEncoding encoding, Write write) {
    OzFile f;
    f.set(file);
    const bool append = Appending(flags);
    // Only a replacement needs the earlier file's information; an append keeps the file and with
    // it its type and permissions.
    const bool earlier = !append && f.exists();
    constexpr FSCatalogInfoBitmap kKept = kFSCatInfoFinderInfo | kFSCatInfoPermissions;
    FSCatalogInfo kept{};
    if (earlier) {
      FSRef ref;
      OSErr err = f.MakeFSRef(&ref);
      // Read before anything is written, so that a file whose information can't be had stops the
      // export with nothing changed on disk.
      if (!err) err = FSGetCatalogInfo(&ref, kKept, &kept, nullptr, nullptr, nullptr);
      SInt16 fork = 0;  // a file another holds open for writing is not replaced under it
      if (!err) err = f.OpenDF(fsWrPerm, fork);
      if (err) return ErrorCode(err);
      FSCloseFork(fork);
    }
    // From here on target holds the real name, while f becomes the part file unless this is an
    // append. Each f.Delete() below relies on that: in a replacement it removes the part file, not
    // the earlier one.
    OzFile target = f;
    if (!append) {
      tstring name;
      f.GetFileName(name);
      name = tstring(name, 0, 250);  // the name with its ".part" stays within 255 units
      name.append(".part", 5);
      f.SetFileName(name);
    }
    OSErr made = f.Create(0x58505233, kSigiloTextType, 0);
    // An existing file is no error: an append usually finds one, and a part file left by an
    // earlier export is written again.
    if (made != noErr && made != dupFNErr) return ErrorCode(made);
    const OzTextEncoding e = Map(encoding);
    OzFileStreamAgent agent(e);
    const bool opened = append ? agent.fileopen(f, kOzOpenWrite | kOzOpenAppend, 0) != nullptr
                               : agent.open(f, kOzPermWrite, 0) != nullptr;
    if (!opened || !agent.IsOpen()) {
      // An append to a file that was already there must not delete it. Only a file created by this
      // call, or a part file, is removed.
      if (made == noErr || !append) f.Delete();
      return ErrorCode(agent.GetLastError() ? int32(agent.GetLastError()) : int32(ioErr));
    }
    int32 r;
    {
      // The inner block ends the stream before the agent it writes through is closed.
      OzTextStream out(&agent, e, kOzStreamText);
      // The mark belongs at the start of a file; in an append it would end up in the middle of the
      // text.
      if (!append) out.putBOM();
      r = write(&out);
      // Both -36 and the 2 of SigiloPutterAgent::PutText only say that writing failed, so the
      // agent's own error replaces them when it has one. A result of 0 with a failed stream is
      // turned into an error too, or a cut-off file would be taken for a whole one.
      if (r == -36 || r == 2 || (r == 0 && out.fail())) r = agent.GetLastError() ? int32(agent.GetLastError()) : -36;
    }
    OSErr closed = agent.close();
    // Closing can still bring a write error, such as a full disk. It counts only when nothing
    // failed earlier, so the first error is the one reported.
    if (r == 0 && closed) r = closed;
    // Must follow the close, so that the file is complete before it takes the target's name. When
    // the rename fails, the next line removes the part file.
    if (r == 0 && !append) r = PutInPlace(f, target, earlier ? &kept : nullptr);
    if (r != 0 && (made == noErr || !append)) f.Delete();
    return ErrorCode(r);
  }

  // The written file `part` renamed over `target`, with the earlier file's type, creator and
  // permissions when there was one.
  static OSErr PutInPlace(const OzFile& part, const OzFile& target, const FSCatalogInfo* kept) {
    FSRef ref;
    OSErr err = part.MakeFSRef(&ref);
    if (err) return err;
    // Set on the part file before the rename, so the new file never stands under the target's name
    // with the wrong type or permissions.
    if (kept && (err = FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo | kFSCatInfoPermissions, kept))) return err;
    const std::string from = OzFSRefPOSIXPath(&ref);
    std::string to;
    FSRef folder;
    // The part file lies beside its target, so its parent folder is the target's as well. A failed
    // lookup leaves the path empty, which gives ioErr below.
    if (FSGetCatalogInfo(&ref, 0, nullptr, nullptr, nullptr, &folder) == noErr) {
      tstring n;
      target.GetFileName(n);
      to = OzChildPOSIXPath(&folder, UniCharCount(n.length()), n.data());
    }
    // POSIX rename replaces an existing file in one step, so there is no moment without a file of
    // that name.
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) return ioErr;
    return noErr;
  }

  // The append bit counts only while 0x8000 is clear: 0x0008 appends, 0x8008 does not.
  static bool Appending(uint32 flags) { return int16(flags) >= 0 && (flags & 0x08); }

  // The export goes into a string of its own, and the target takes it only when the export
  // succeeded: a failed one leaves the target as it was.
  template <class Write>
  static int32 ToBytes(uint32 flags, std::string& target, TextEncoding encoding, Write write) {
    const OzTextEncoding e = Map(encoding);
    oz_basic_string<char> bytes;
    int32 r;
    {
      // Stream and agent end with this block, before bytes is read below.
      OzStringStreamAgent<oz_basic_string<char>> agent(bytes);
      OzTextStream out(&agent, e, kOzStreamText);
      // No mark when appending, as it would stand between the old text and the new.
      if (!Appending(flags)) out.putBOM();
      r = write(&out);
      // The writer may return 0 although the stream failed; with a string as the destination this
      // is reported as lack of memory.
      if (r == 0 && out.fail()) r = memFullErr;
    }
    if (r != 0) return ErrorCode(r);
    if (!Appending(flags)) target.clear();
    // An empty result may have no buffer, and the literal stands in for the null pointer.
    target.append(bytes.data() ? bytes.data() : "", bytes.length());
    return 0;
  }

  // Wide strings: UTF-16 units for a WideString, characters for a wide-character string.
  template <class Target, class Write>
  static int32 ToUnits(uint32 flags, Target& target, Write write) {
    tstring units;
    int32 r;
    {
      OzStringStreamAgent<tstring> agent(units);
      // The units are in native byte order and go to the caller in memory, so no byte order mark
      // is put, unlike in ToBytes.
      OzTextStream out(&agent, kOzTextEncodingUTF16Native, kOzStreamText);
      r = write(&out);
      if (r == 0 && out.fail()) r = memFullErr;
    }
    if (r != 0) return ErrorCode(r);
    if constexpr (std::is_same_v<Target, WideString>) {
      if (!Appending(flags)) target.Clear();
      target.Append(units.data(), int32(units.length()));
    } else {
      std::wstring chars(units.length(), L'\0');
      // The unit count is only an upper bound for the characters. The string is cut to the number
      // that copy returns: a letter and a surrogate pair are 3 units but 2 characters.
      chars.resize(units.copy(chars.data(), tstring::size_type(chars.size())));
      if (!Appending(flags)) target.clear();
      target += chars;
    }
    return 0;
  }

  // position -1: the story start, or the selected frame's story for a null reference.
  static int16 DoImportFromStream(const UIDRef& story, int32 position, uint32 flags, OzTextStream* stream,
                                  bool* deleteFile) {
    OzRef<XStory> target;
    if (story.GetDataBase() && story.GetUID().IsValid())
      target.reset(XApplication::QueryStoryFrom(story, position < 0 ? 0 : position));
    else if (position < 0)
      target.reset(XSelectionMgr::QuerySelectedStory());
    // Reached with a null reference and position 0 or above, or when the query found no story.
    if (!target) return -50;
    // An empty selection at the position is where the text goes in. With position -1 no selection
    // is set here.
    if (position >= 0) target->SetSelection(position, position, false);
    // Has to come before the import, which reads its messages by list and index from the current
    // resource file.
    PlugInResources resources;
    sigiloprefs s = sigilo_settings;
    InitializeSettingsFromImportFlags(s, flags);
    // Only reports the wish to delete. FromFile acts on it once the import and the close have both
    // succeeded.
    if (deleteFile) *deleteFile = (s.flags0 & kSigiloDeleteFile) != 0;
    int16 r = sigilo_gettext(target.get(), stream, &s);
    // A stream that failed without a read error of its agent met bytes its encoding has no
    // character for: the text could not be imported, which is no disk error.
    if (r == -36 && stream->fail() && !stream->bad()) r = OzAlert::MapError(kSigiloImportFailedAlert);
    target.reset();  // before the resources close: the story writes what it still holds
    return r;
  }

  static int32 FromFile(const UIDRef& story, int32 position, uint32 flags, const IDFile& file,
                        const OzTextEncoding* encoding) {
    OzFile f;
    f.set(file);
    // Without an encoding the 7-bit value serves the agent only; the stream below is then built
    // without naming one.
    OzFileStreamAgent agent(encoding ? *encoding : kOzTextEncoding7Bit);
    if (!agent.open(f, kOzPermRead, 0) || !agent.IsOpen())
      return ErrorCode(agent.GetLastError() ? int32(agent.GetLastError()) : int32(fnfErr));
    std::unique_ptr<OzTextStream> in(encoding ? new OzTextStream(&agent, *encoding, kOzStreamText)
                                              : new OzTextStream(&agent, kOzStreamText));
    bool remove = false;
    int32 r = DoImportFromStream(story, position, flags, in.get(), &remove);
    // A stream that failed short of its end counts as a read error even when the import returned
    // 0. The agent's own error is preferred to the general -36.
    if (r == -36 || (r == 0 && in->fail() && !in->eof())) r = agent.GetLastError() ? agent.GetLastError() : -36;
    // The stream reads through the agent, so it goes before the agent is closed.
    in.reset();
    OSErr closed = agent.close();
    if (r == 0 && closed) r = closed;
    // The source file is deleted last, so a failed import or close leaves it in place.
    if (r == 0 && remove) f.Delete();
    return ErrorCode(r);
  }
};

}  // namespace

namespace sigilo {
void SetResourceFile(SInt16 refNum) { gResFile = refNum; }
// Attaches the interface to kUtilsBoss, where callers query for it by IID_ISIGILOFACADE.
void RegisterFacade(PluginID owner) {
  K2ObjectModel::RegisterAddIn(kUtilsBoss, {K2Impl<SigiloFacade>(IID_ISIGILOFACADE, kSigiloFacadeImpl)}, owner);
}
}  // namespace sigilo
