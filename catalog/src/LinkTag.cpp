// The link tag of page items: the tag objects, their stream and snapshot forms, and the
// command that sets or clears the tag of page items and keeps their marker adornment.
//
// Document stream of a tag (all integers are the host stream's int32):
//   word     0x40000002: no tag, nothing follows. Otherwise 2 (3 when either extra string
//            is set); when reading, the low 24 bits are the version and bit 30 means no tag
//   int32    sub-field number
//   int32    packed word: bits 0-7 placement, 8-15 key type, 16-19 flags p t u o
//   strings  version 1: set name, key, field, price style as system strings (a length byte
//                       and the bytes);
//            version 2: the same four as wide strings (int32 count of units, the units),
//                       key, field and price style converted from the system encoding;
//            version 3: version 2, then the two extra strings as wide strings;
//            version 0 or above 3: none.
// Reading: a wide string is cut to its field (never inside a pair); one for a byte-string
// field whose system text does not fit is left empty; a version-1 field or price style is
// cut to 63 bytes. A stream that ends early is damaged: the item then has no tag.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CatalogInternal.h"
#include "catalog/ITagData.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/ITable.h"
#include "indesign/ITextAdornment.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"

namespace tabulon {

namespace {

constexpr int32 kNoTagWord = 0x40000002;
constexpr int32 kNoTagBit = 0x40000000;

bool Good(IPMStream* s) { return s->GetStreamState() == IPMStream::kStreamStateGood; }

void ReadWide(IPMStream* s, std::u16string& units) { s->XferUTF16(units); }

}  // namespace

void XferWideField(IPMStream* s, UniChar* field, int32_t cap) {
  std::u16string units;
  if (s->IsWriting()) {
    int32_t n = 0;  // a field filled to the brim has no terminator: never read past it
    while (n < cap && field[n]) n++;
    n = OzUniCutLength(field, n, cap - 1);
    units.assign(reinterpret_cast<const char16_t*>(field), size_t(n));
    s->XferUTF16(units);
    return;
  }
  ReadWide(s, units);
  // The field is a terminated text: a unit 0 inside the stream's units ends it there, and
  // nothing after the terminator is kept, so that records compare whole.
  units.resize(std::char_traits<char16_t>::length(units.c_str()));
  int32_t n = OzUniCutLength(reinterpret_cast<const UniChar*>(units.data()), int32_t(units.size()), cap - 1);
  std::memset(field, 0, size_t(cap) * sizeof(UniChar));
  std::memcpy(field, units.data(), size_t(n) * sizeof(UniChar));
}

void XferSysFieldAsWide(IPMStream* s, StringPtr field, int32_t cap, bool cut) {
  std::u16string units;
  if (s->IsWriting()) {
    UniChar buf[256];
    int32_t n = OzUnicodeUtils::SysCharToUniChar(field + 1, field[0], buf, 256);
    units.assign(reinterpret_cast<const char16_t*>(buf), size_t(n));
    s->XferUTF16(units);
    return;
  }
  ReadWide(s, units);
  // Every unit needs at most one byte in the system encoding.
  std::vector<UInt8> bytes(units.size() + 1);
  int32_t len = units.empty() ? 0
                              : OzUnicodeUtils::UniCharToSysChar(reinterpret_cast<const UniChar*>(units.data()),
                                                                 int32_t(units.size()), bytes.data(),
                                                                 int32_t(bytes.size()));
  if (len > cap - 1) len = cut ? cap - 1 : 0;
  field[0] = UInt8(len);
  std::memcpy(field + 1, bytes.data(), size_t(len));
}

bool XferLinkTag(IPMStream* s, bool16* valid, tbx_keyfield2* tag) {
  if (!s || !valid || !tag) return false;
  if (s->IsWriting()) {
    if (!*valid) {
      int32 w = kNoTagWord;
      s->XferInt32(w);
      return true;
    }
    tbx_keyfield& k = tag->tag;
    int32 version = (tag->extra1[0] || tag->extra2[0]) ? 3 : 2;
    s->XferInt32(version);
    s->XferInt32(k.subfield);
    int32 packed = int32(uint32(uint8_t(k.placement)) | (uint32(uint8_t(k.keytype)) << 8) |
                         (uint32(k.flags & kTbxLinkFlagMask) << 16));
    s->XferInt32(packed);
    XferWideField(s, k.setname, 256);
    XferSysFieldAsWide(s, k.key, 256, false);
    XferSysFieldAsWide(s, k.field, 64, false);
    XferSysFieldAsWide(s, k.pricestyle, 64, false);
    if (version == 3) {
      XferWideField(s, tag->extra1, 256);
      XferWideField(s, tag->extra2, 256);
    }
    return true;
  }

  int32 word = 0;
  s->XferInt32(word);
  if (!Good(s) || (word & kNoTagBit)) {
    *valid = 0;
    return Good(s);
  }
  int32 version = word & 0xFFFFFF;
  tbx_keyfield2 r;
  std::memset(&r, 0, sizeof r);
  tbx_keyfield& k = r.tag;
  s->XferInt32(k.subfield);
  int32 packed = 0;
  s->XferInt32(packed);
  k.placement = int16_t(packed & 0xFF);
  k.keytype = tbx_keytype((packed >> 8) & 0xFF);
  k.flags = UInt8((packed >> 16) & kTbxLinkFlagMask);
  if (version == 1) {
    Str255 name;
    name[0] = 0;
    XferSysString(s, name);
    int32_t n = OzUnicodeUtils::SysCharToUniChar(name + 1, name[0], k.setname, 255);
    // As for the wide form: a byte 0 ends the name, and nothing after it stays in the record.
    int32_t end = 0;
    while (end < n && k.setname[end]) end++;
    std::memset(k.setname + end, 0, sizeof k.setname - size_t(end) * sizeof(UniChar));
    XferSysString(s, k.key);
    // The record holds 63 bytes of field and price style; a longer one is cut.
    for (StringPtr short63 : {k.field, k.pricestyle}) {
      Str255 text;
      text[0] = 0;
      XferSysString(s, text);
      if (text[0] > 63) text[0] = 63;
      std::memcpy(short63, text, size_t(text[0]) + 1);
    }
  } else if (version == 2 || version == 3) {
    XferWideField(s, k.setname, 256);
    XferSysFieldAsWide(s, k.key, 256, false);
    XferSysFieldAsWide(s, k.field, 64, false);
    XferSysFieldAsWide(s, k.pricestyle, 64, false);
    if (version == 3) {
      XferWideField(s, r.extra1, 256);
      XferWideField(s, r.extra2, 256);
    }
  }
  if (!Good(s)) {
    *valid = 0;
    return false;
  }
  *tag = r;
  *valid = 1;
  return true;
}

bool SnapshotLinkTag(IPMStream* s, bool16* valid, tbx_keyfield2* tag) {
  if (!s || !valid || !tag) return false;
  bool16 v = *valid;
  s->XferBool(v);
  tbx_keyfield2 r = *tag;
  s->XferByte(reinterpret_cast<uchar*>(&r), int32(sizeof r));
  if (s->IsWriting()) return true;
  if (!Good(s)) return false;
  *valid = v ? 1 : 0;
  *tag = r;
  return true;
}

namespace {

// A link record kept as its bytes without their long runs of zeros: the record is 1,932
// bytes, nearly all of them the unused ends of its strings, and every frame and linked run
// holds one, so a document of many links would be mostly zeros and each tag read would
// copy cache lines of them. The bytes come back exactly as they were given.
class PackedTag {
 public:
  PackedTag() = default;
  PackedTag(const PackedTag&) = delete;
  PackedTag& operator=(const PackedTag&) = delete;

  void Pack(const tbx_keyfield2& tag) {
    // Runs: a 16-bit count of zeros left out, a 16-bit count of bytes kept, those bytes.
    const auto* b = reinterpret_cast<const uint8_t*>(&tag);
    constexpr size_t n = sizeof tag;
    uint8_t buf[n + n / 2];  // at worst one header per 5 bytes kept
    size_t used = 0, i = 0;
    while (i < n) {
      size_t zeros = 0;
      while (i + zeros < n && b[i + zeros] == 0) zeros++;
      if (i + zeros == n) break;  // the trailing zeros are the record's own
      const size_t from = i + zeros;
      size_t end = from;
      // A run of kept bytes ends at four zeros in a row: fewer cost less kept than a header.
      while (end < n && !(b[end] == 0 && end + 4 <= n && !(b[end + 1] | b[end + 2] | b[end + 3]))) end++;
      const uint16_t skip = uint16_t(zeros), count = uint16_t(end - from);
      std::memcpy(buf + used, &skip, 2);
      std::memcpy(buf + used + 2, &count, 2);
      std::memcpy(buf + used + 4, b + from, count);
      used += 4 + count;
      i = end;
    }
    fHeap.clear();
    if (used > sizeof fInline) fHeap.assign(buf, buf + used);
    else std::memcpy(fInline, buf, used);
    fSize = uint16_t(used);
  }
  // The first `size` bytes of the record (the link alone or the whole extended record).
  void Unpack(void* out, size_t size) const {
    auto* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, size);
    const uint8_t* p = Data();
    size_t at = 0;
    for (size_t k = 0; k + 4 <= fSize;) {
      uint16_t skip, count;
      std::memcpy(&skip, p + k, 2);
      std::memcpy(&count, p + k + 2, 2);
      at += skip;
      if (at >= size) return;
      std::memcpy(o + at, p + k + 4, std::min<size_t>(count, size - at));
      at += count;
      k += 4 + size_t(count);
    }
  }
  bool operator==(const PackedTag& o) const { return fSize == o.fSize && std::memcmp(Data(), o.Data(), fSize) == 0; }

 private:
  const uint8_t* Data() const { return fHeap.empty() ? fInline : fHeap.data(); }
  uint16_t fSize = 0;  // an empty record: all zeros
  uint8_t fInline[86];
  std::vector<uint8_t> fHeap;  // a record that does not fit inline
};

// LinkTagData and, with kPersist, PersistLinkTagData: the latter is saved with the item and
// announces every change before it is made.
// Both are also the value of the link text attribute (only the memory form serves there).
template <bool kPersist>
class LinkTagDataT : public std::conditional_t<kPersist, CPMPersist<ITagData2>, CPMUnknown<ITagData2>>,
                     public TextAttrValue {
  using Base = std::conditional_t<kPersist, CPMPersist<ITagData2>, CPMUnknown<ITagData2>>;

 public:
  explicit LinkTagDataT(K2Boss* boss) : Base(boss) {}

  bool16 IsValid() const override { return fValid; }
  void Set(const tbx_keyfield* tag) override {
    Dirty();
    if (!tag) {
      fValid = 0;
      return;
    }
    tbx_keyfield2 whole;
    std::memset(&whole, 0, sizeof whole);
    std::memcpy(&whole.tag, tag, sizeof *tag);
    fTag.Pack(whole);
    fValid = 1;
  }
  void GetTag(tbx_keyfield* out) const override {
    if (out) fTag.Unpack(out, sizeof *out);
  }
  void Set(const tbx_keyfield2* tag) override {
    Dirty();
    if (!tag) {
      fValid = 0;
      return;
    }
    fTag.Pack(*tag);
    fValid = 1;
  }
  void GetTag(tbx_keyfield2* out) const override {
    if (out) fTag.Unpack(out, sizeof *out);
  }

  void ReadWrite(IPMStream* s, ImplementationID) {
    if constexpr (kPersist) Xfer(s, XferLinkTag);
  }
  void SnapshotReadWrite(IPMStream* s, ImplementationID) { Xfer(s, SnapshotLinkTag); }

  // As an attribute value: the document form of the tag.
  void XferValue(IPMStream* s) override { Xfer(s, XferLinkTag); }
  bool IsSound() const override { return true; }
  bool SameValue(const TextAttrValue& other) const override {
    auto* o = dynamic_cast<const LinkTagDataT*>(&other);
    return o && o->fValid == fValid && (!fValid || o->fTag == fTag);
  }

 private:
  void Dirty() {
    if constexpr (kPersist) this->PreDirty(kTabulonPersistLinkTagDataImpl);
  }
  // Streams the record through its whole form.
  void Xfer(IPMStream* s, bool (*xfer)(IPMStream*, bool16*, tbx_keyfield2*)) {
    tbx_keyfield2 whole;
    fTag.Unpack(&whole, sizeof whole);
    xfer(s, &fValid, &whole);
    if (!s->IsWriting()) fTag.Pack(whole);
  }
  bool16 fValid = 0;
  PackedTag fTag;
};
using LinkTagData = LinkTagDataT<false>;
using PersistLinkTagData = LinkTagDataT<true>;

// Sets the command's tag on every item of its item list (or clears theirs when the
// command's tag is not valid), then adds or removes the items' link-marker adornment.
class SetItemTagCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("43A1cSetTag"); }
  void Do() override {
    InterfacePtr<ITagData> mine(this, IID_ITAGDATA);
    if (!mine) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    bool16 valid = mine->IsValid();
    tbx_keyfield tag;
    std::memset(&tag, 0, sizeof tag);
    if (valid) mine->GetTag(&tag);
    const UIDList* items = GetItemList();
    for (int32 i = 0; i < items->Length(); i++) {
      InterfacePtr<ITagData> item(items->GetDataBase(), (*items)[i], IID_ITAGDATA);
      if (item) item->Set(valid ? &tag : nullptr);
    }
    ErrorCode e = SetAdornments(valid != 0);
    if (e != kSuccess && ErrorUtils::PMGetGlobalErrorCode() == kSuccess) ErrorUtils::PMSetGlobalErrorCode(e);
  }
  void DoNotify() override { NotifyTarget(kTabulonLinkChangedMessage, IID_ITAGDATA); }

  // One adornment command for the items whose marker is not as asked; 0 when none needs it.
  ErrorCode SetAdornments(bool add) {
    const UIDList* items = GetItemList();
    UIDList change(items->GetDataBase());
    for (int32 i = 0; i < items->Length(); i++) {
      InterfacePtr<IPageItemAdornmentList> list(items->GetDataBase(), (*items)[i], IPageItemAdornmentList::kDefaultIID);
      bool present = false;
      if (list)
        for (ClassID c : list->GetAdornments(IPageItemAdornmentList::kAfterShape))
          if (c == kLinkMarkerFrameAdornmentBoss) present = true;
      if (present != add) change.Append((*items)[i]);
    }
    if (change.IsEmpty()) return kSuccess;
    InterfacePtr<ICommand> cmd(
        CmdUtils::CreateCommand(add ? kAddPageItemAdornmentCmdBoss : kRemovePageItemAdornmentCmdBoss));
    InterfacePtr<IClassIDData> cls(cmd, IClassIDData::kDefaultIID);
    if (!cmd || !cls) return kFailure;
    cmd->SetItemList(change);
    cls->Set(kLinkMarkerFrameAdornmentBoss);
    return CmdUtils::ProcessCommand(cmd);
  }
};

// The link text attribute's report: a character attribute that styles never carry, that
// lasts through style changes and continues into typed text.
class TextAttrTagReport : public CPMUnknown<IAttrReport> {
 public:
  using CPMUnknown::CPMUnknown;
  bool IsParagraphAttribute() const override { return false; }
  bool IsStyleAttribute() const override { return CanBeInStyle(); }
  bool LastsThroughStyleChange() const { return true; }
  bool AutomaticContinuation() const { return true; }
  bool CanBeInStyle() const { return false; }
  bool RequiresRecomposition() const { return false; }
  // A valid link asks for the link marker over its runs.
  void TellComposition(ICompositionStyle*, IDrawingStyle* drawing) const override {
    InterfacePtr<ITagData> tag(this, IID_ITAGDATA);
    if (drawing && tag && tag->IsValid()) drawing->AddTextAdornment(kLinkMarkerTextAdornmentBoss, kLinkTagTextAttrBoss, nullptr);
  }
  void AppendDescription(PMString* out, IDataBase* db, const AttributeBossList*) const override {
    if (!out) return;
    InterfacePtr<IAttrImportExport> io(this, IAttrImportExport::kDefaultIID);
    if (io) {
      PMString value;
      io->GetTagValue(&value, db);
      out->Append(PMString("+ Tabulon Tag: "));
      out->Append(value);
    }
    out->SetTranslatable(false);
  }
};

// The cell link attribute's report.
class LinkTagTableAttrReport : public CPMUnknown<ITableAttrReport> {
 public:
  using CPMUnknown::CPMUnknown;
  void AppendDescription(PMString& out, IDataBase*) const override {
    out.Append(PMString("Tabulon Link"));
    out.SetTranslatable(false);
  }
  int32 GetType() const override { return 2; }
  int32 GetDamageNotification() const override { return 0; }
};

// A link attribute class: the link's data, its report and its tagged-text form, registered
// as an attribute class.
void RegisterLinkAttr(ClassID boss, K2ImplUse report, ImplementationID impExp, PluginID owner) {
  K2ObjectModel::RegisterClass(
      boss, kInvalidClass,
      {{IID_ITAGDATA, kTabulonLinkTagDataImpl}, report, {IAttrImportExport::kDefaultIID, impExp}}, owner);
  RegisterTextAttrClass({boss, IID_ITAGDATA, false, false, 0, 0, false});
}

}  // namespace

void RegisterLinkTags(PluginID owner) {
  using M = K2ObjectModel;
  RegisterCommandClass<SetItemTagCmd>(kSetItemTagCmdBoss, kTabulonSetItemLinkTagCmdImpl,
                                      K2Impl<LinkTagData>(IID_ITAGDATA, kTabulonLinkTagDataImpl), owner);
  // The link text attribute: a character attribute of its own, written in tagged text.
  RegisterLinkAttr(kLinkTagTextAttrBoss, K2Impl<TextAttrTagReport>(IAttrReport::kDefaultIID, kTabulonTALinkTagReportImpl),
                   kTabulonTALinkTagImpExpImpl, owner);
  AddToTextAttributeList(kLinkTagTextAttrBoss);
  // The cell link attribute: a cell override of the table model, kept with the document.
  RegisterLinkAttr(kLinkTagCellAttrBoss,
                   K2Impl<LinkTagTableAttrReport>(ITableAttrReport::kDefaultIID, kTabulonLinkTagTableAttrReportImpl),
                   kTabulonCellLinkTagImpExpImpl, owner);
  AddToCellAttributeList(kLinkTagCellAttrBoss);  // written in tagged text with its cell
  // Frames and groups keep their tag with the document.
  for (ClassID item : {kSplineItemBoss, kGroupItemBoss})
    M::RegisterAddIn(item, {K2Impl<PersistLinkTagData>(IID_ITAGDATA, kTabulonPersistLinkTagDataImpl)}, owner);
}

}  // namespace tabulon
