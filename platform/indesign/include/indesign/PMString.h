// The host's string: UTF-16 text with a translatable flag. A translatable string holds a
// key that Translate() replaces by the localised text (the host's string tables); strings
// built from user data are marked not translatable so that they are shown as they stand.
#pragma once
#include "indesign/K2Export.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mac/MacTypes.h"

class IPMStream;

class K2_API PMString {
 public:
  PMString() = default;
  PMString(const char* utf8);  // NOLINT: host literals convert implicitly; translatable
  PMString(const UniChar* units, int32_t n);  // not translatable

  // Text.
  void SetUTF16(const UniChar* units, int32_t n);
  void SetUTF8(const char* utf8);
  void Append(const PMString& other);
  void Append(const UniChar* units, int32_t n);
  void AppendUTF32(UTF32Char c);  // one or two units
  void Clear();                   // no text; the translatable flag stays
  bool IsEmpty() const { return fUnits.empty(); }  // "has no text"
  int32_t NumUTF16TextChars() const { return int32_t(fUnits.size()); }
  int32_t CharCount() const;  // characters: a surrogate pair counts once
  // The units, terminated (the terminator is not counted): a copy the string keeps.
  const UniChar* GetUTF16Buffer() const;
  // The units in place, not terminated: valid until the string changes.
  const UniChar* Units() const { return fUnits.data(); }
  std::string GetUTF8() const;

  // At most cap-1 characters as 32-bit code points (pairs joined), terminated; the count.
  // cap 0 writes nothing.
  int32_t GetWChar_tString(wchar_t* buf, int32_t cap) const;

  // Localisation.
  void SetTranslatable(bool on) { fTranslatable = on; }
  bool GetTranslatable() const { return fTranslatable; }
  // A translatable string is replaced by its translation when the host has one; either way
  // it is translated afterwards and so no longer translatable.
  void Translate();

  // -1, 0, 1 by code point; caseless compares lower-cased characters.
  int32_t Compare(bool caseSensitive, const PMString& other) const;
  bool IsEqual(const PMString& other, bool caseSensitive = true) const {
    return Compare(caseSensitive, other) == 0;
  }
  bool operator==(const PMString& other) const { return fUnits == other.fUnits; }

  // Persistent form: the translatable flag (IPMStream::XferBool, 1 byte), then the text
  // (IPMStream::XferUTF16: a 32-bit count of units, then the units).
  void ReadWrite(IPMStream* stream);

 private:
  std::vector<UniChar> fUnits;
  mutable std::vector<UniChar> fTerminated;
  bool fTranslatable = true;
};

// Substitute control: the host's string tables. The translator returns true with the
// localised text for a key it knows. An empty function removes it (no translations).
using OzStringTranslator = std::function<bool(const PMString& key, PMString* out)>;
K2_API void OzSetStringTranslator(OzStringTranslator translator);
