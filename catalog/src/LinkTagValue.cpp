// The value text of a link tag in host tagged text: seven items separated by commas,
//   set name , flags , key , key type , field , sub-field , price style
// Strings are escaped with a backslash: a comma and a backslash always; in escape-all mode
// (what goes into a tag stream) every punctuation character but "." and "-" once more, so
// that a reader that removes one level of escapes hands SetTagValue the plain form.
// Key, field and price style are system-encoded bytes, one character per byte.
#include <cctype>
#include <cstring>

#include "CatalogInternal.h"
#include "catalog/ITagData.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"

namespace tabulon {

namespace {

void AppendChar(PMString* out, UTF32Char c, bool punct, bool escapeAll) {
  if (c < 32) return;
  if (c == '\\') {  // one level of escape for the reader, one more in escape-all mode
    for (int n = escapeAll ? 4 : 2; n > 0; n--) out->AppendUTF32('\\');
    return;
  }
  if (escapeAll && punct && c != '.' && c != '-') out->AppendUTF32('\\');
  // The reader takes "\x" as x: a comma of the text needs one of its own.
  if (c == ',') out->AppendUTF32('\\');
  out->AppendUTF32(c);
}

void AppendWide(PMString* out, const UniChar* s, int32_t cap, bool escapeAll) {
  for (int32_t i = 0, width; i < cap && s[i]; i += width) {
    UTF32Char c = OzUniCharAt(s + i, cap - i, &width);  // a pair is one character
    // ASCII symbols such as "<" and ">" are no Unicode punctuation, yet a tag reader stops
    // at a bare ">": they take the escape the byte strings give them.
    const bool punct = OzUnicodeUtils::IsPunctuation(c) || (c < 0x80 && std::ispunct(int(c)) != 0);
    AppendChar(out, c, punct, escapeAll);
  }
}

void AppendBytes(PMString* out, ConstStringPtr s, bool escapeAll) {
  for (int32_t i = 1; i <= s[0]; i++) {
    UTF32Char c = OzUnicodeUtils::SysCharToUTF32Char(s[i]);
    if (c) AppendChar(out, c, std::ispunct(s[i]) != 0, escapeAll);
  }
}

// Reads an escaped string from text[*at] up to an unescaped comma (not consumed) or the
// end into chars; false for a trailing backslash or more than max characters.
bool ReadItem(const std::u32string& text, size_t* at, std::u32string* chars, size_t max) {
  chars->clear();
  size_t i = *at;
  for (; i < text.size() && text[i] != ','; i++) {
    if (text[i] == '\\') {
      if (++i == text.size()) return false;
    }
    if (chars->size() == max) return false;
    chars->push_back(text[i]);
  }
  *at = i;
  return true;
}

// The raw item from *at to the next comma of the text; false when there is none.
bool RawItem(const std::u32string& text, size_t* at, std::u32string* item) {
  size_t comma = text.find(U',', *at);
  if (comma == std::u32string::npos) return false;
  *item = text.substr(*at, comma - *at);
  *at = comma + 1;
  return true;
}

bool ToBytes(const std::u32string& chars, StringPtr out) {
  out[0] = 0;
  for (UTF32Char c : chars) {
    UInt8 b = OzUnicodeUtils::UTF32CharToSysChar(c);
    if (b == 0 && c != 0) return false;  // no byte for it: never a different key
    out[++out[0]] = b;
  }
  return true;
}

}  // namespace

void BuildTagValue(PMString* out, const tbx_keyfield& tag, bool escapeAll) {
  out->Clear();
  out->SetTranslatable(false);
  AppendWide(out, tag.setname, 256, escapeAll);
  out->AppendUTF32(',');
  if (tag.flags & kTbxLinkPrice) out->AppendUTF32('p');
  if (tag.flags & kTbxLinkTagged) {
    out->AppendUTF32('t');
    if (tag.flags & kTbxLinkUnicodeScan) out->AppendUTF32('u');
  }
  out->AppendUTF32(',');
  AppendBytes(out, tag.key, escapeAll);
  out->AppendUTF32(',');
  static const char kLetters[] = "lgbfc";
  out->AppendUTF32(tag.keytype >= 0 && tag.keytype <= 4 ? kLetters[tag.keytype] : 'l');
  out->AppendUTF32(',');
  AppendBytes(out, tag.field, escapeAll);
  out->AppendUTF32(',');
  if (tag.subfield > 0)
    for (char c : std::to_string(tag.subfield)) out->AppendUTF32(UTF32Char(c));
  out->AppendUTF32(',');
  AppendBytes(out, tag.pricestyle, escapeAll);
}

int32 ParseTagValue(const PMString& value, tbx_keyfield* out) {
  std::u32string text(size_t(value.NumUTF16TextChars()), U'\0');
  text.resize(size_t(OzUnicodeUtils::UTF32CharsFromUniChars(reinterpret_cast<UTF32Char*>(text.data()),
                                                             int32_t(text.size()), value.GetUTF16Buffer(),
                                                             value.NumUTF16TextChars())));
  tbx_keyfield k;
  std::memset(&k, 0, sizeof k);
  size_t at = 0;
  std::u32string chars, item;

  // Data-set name: 1 to 255 units.
  if (!ReadItem(text, &at, &chars, 255) || chars.empty()) return 3;
  int32_t units = 0;
  for (UTF32Char c : chars) {
    if (c == 0) return 3;  // the name is a terminated text: it would end there
    UniChar pair[2];
    int32_t n = OzUnicodeUtils::UTF32CharToUniChars(c, pair);
    if (units + n > 255) return 3;
    for (int32_t j = 0; j < n; j++) k.setname[units++] = pair[j];
  }
  // Flags (no escapes).
  if (at == text.size()) return 1;
  at++;  // the name's comma
  if (!RawItem(text, &at, &item)) return 1;
  for (UTF32Char c : item) {
    switch (c) {
      case 'P': case 'p': k.flags |= kTbxLinkPrice; break;
      case 'T': case 't': k.flags |= kTbxLinkTagged; break;
      case 'U': case 'u': k.flags |= kTbxLinkTagged | kTbxLinkUnicodeScan; break;
      default: return 3;
    }
  }
  // Key: 0 to 255 bytes.
  if (!ReadItem(text, &at, &chars, 255) || !ToBytes(chars, k.key)) return 3;
  if (at == text.size()) return 3;  // no comma after the key type
  at++;
  if (!RawItem(text, &at, &item) || item.size() > 1) return 3;
  if (!item.empty()) {
    switch (item[0]) {
      case 'L': case 'l': k.keytype = kTbxKeyOwn; break;
      case 'G': case 'g': k.keytype = kTbxKeyGroup; break;
      case 'B': case 'b': k.keytype = kTbxKeyBefore; break;
      case 'F': case 'f': k.keytype = kTbxKeyFollowing; break;
      case 'C': case 'c': k.keytype = kTbxKeyContent; break;
      default: return 3;
    }
  }
  if (k.keytype == kTbxKeyOwn && k.key[0] == 0) return 3;
  // Field: 1 to 63 bytes.
  if (!ReadItem(text, &at, &chars, 63) || chars.empty() || !ToBytes(chars, k.field)) return 3;
  if (at == text.size()) return 3;
  at++;
  // Sub-field: empty or 1 to 32767.
  if (!RawItem(text, &at, &item)) return 3;
  if (!item.empty()) {
    size_t i = (item[0] == '-' || item[0] == '+') ? 1 : 0;
    if (i == item.size()) return 3;
    int64_t v = 0;
    for (; i < item.size(); i++) {
      if (item[i] < '0' || item[i] > '9') return 3;
      if (v < 100000) v = v * 10 + int64_t(item[i] - '0');
    }
    if (item[0] == '-') v = -v;
    if (v < 1 || v > 32767) return 2;
    k.subfield = int32_t(v);
  }
  // Price style: 0 to 63 bytes; what follows a further comma is ignored.
  if (!ReadItem(text, &at, &chars, 63) || !ToBytes(chars, k.pricestyle)) return 3;
  *out = k;
  return 0;
}

namespace {

// On the link text attribute (and, with the cell names, on the cell link attribute): the
// tag's value text for the host's tagged-text import and export.
class LinkTagImportExport : public CPMUnknown<IAttrImportExport> {
 public:
  using CPMUnknown::CPMUnknown;
  void GetTagName(PMString* name) const override { *name = PMString("cOzDataLink"); }
  void GetTagAbbr(PMString* abbr) const override { *abbr = PMString("cozdl"); }
  void GetTagValue(PMString* value, IDataBase*) const override {
    tbx_keyfield tag;
    if (value && Tag(&tag)) BuildTagValue(value, tag, false);
  }
  int32 SetTagValue(const PMString& value, IDataBase*) override {
    tbx_keyfield tag;
    int32 r = ParseTagValue(value, &tag);
    if (r) return r;
    InterfacePtr<ITagData> data(this, IID_ITAGDATA);
    if (!data) return 1;
    data->Set(&tag);
    return 0;
  }
  PMIID GetDataPMIID() const override { return IID_ITAGDATA; }
  ClassID GetClassID() const override { return kLinkTagTextAttrBoss; }
  void ReadWriteTagValue(IPMStream* s, EncodingType encoding, IDataBase*) override {
    tbx_keyfield tag;
    if (!s || !s->IsWriting() || !Tag(&tag)) return;
    PMString text;
    BuildTagValue(&text, tag, true);
    const UniChar* u = text.GetUTF16Buffer();
    int32 n = text.NumUTF16TextChars();
    if (encoding == kEncodingUTF16) {
      for (int32 i = 0; i < n; i++) {
        int16 v = int16(u[i]);
        s->XferInt16(v);
      }
      return;
    }
    std::string bytes(size_t(n), '\0');
    int32 len = n ? OzUnicodeUtils::UniCharToSysChar(u, n, reinterpret_cast<UInt8*>(bytes.data()), n) : 0;
    if (len > 0) s->XferByte(reinterpret_cast<uchar*>(bytes.data()), len);
  }

 private:
  bool Tag(tbx_keyfield* out) const {
    InterfacePtr<ITagData> data(this, IID_ITAGDATA);
    if (!data || !data->IsValid()) return false;
    data->GetTag(out);
    return true;
  }
};

class CellLinkTagImportExport : public LinkTagImportExport {
 public:
  using LinkTagImportExport::LinkTagImportExport;
  void GetTagName(PMString* name) const override { *name = PMString("tOzCellDataLink"); }
  void GetTagAbbr(PMString* abbr) const override { *abbr = PMString("tozcdl"); }
};

}  // namespace

void RegisterLinkTagValues(PluginID owner) {
  K2ObjectModel::RegisterImpl<LinkTagImportExport>(kTabulonTALinkTagImpExpImpl, owner);
  K2ObjectModel::RegisterImpl<CellLinkTagImportExport>(kTabulonCellLinkTagImpExpImpl, owner);
}

}  // namespace tabulon
