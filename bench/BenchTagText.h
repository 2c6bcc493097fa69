// The text of the tag readers' benchmarks: paragraphs of 40 to 200 characters of words
// with a tag every 30 characters or so, in UTF-8 or Mac Roman, the same bytes for the same
// random sequence.
#pragma once
#include <cstdint>
#include <random>
#include <string>

namespace bench {

// The word in Mac Roman: its two-byte letters (e acute, i diaeresis, e grave) as their bytes.
inline std::string MacRomanWord(const std::string& utf8) {
  std::string m;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (uint8_t(utf8[i]) == 0xC3 && i + 1 < utf8.size()) {
      const uint8_t b = uint8_t(utf8[++i]);
      m += char(b == 0xA9 ? 0x8E : b == 0xAF ? 0x95 : 0x8F);
    } else {
      m += utf8[i];
    }
  }
  return m;
}

// Appends paragraphs, each closed by CR, until `s` holds `bytes` bytes; `before` runs
// before each paragraph (it may add a tag of its own). The words are UTF-8.
template <size_t kWords, size_t kTags, class Before>
void AppendTagParagraphs(std::string* s, size_t bytes, std::mt19937& rng, const char* const (&words)[kWords],
                         const char* const (&tags)[kTags], bool utf8, Before before) {
  while (s->size() < bytes) {
    before();
    size_t len = 40 + rng() % 161, para = 0, sinceTag = 0;
    while (para < len) {
      std::string w = words[rng() % kWords];
      if (!utf8) w = MacRomanWord(w);
      *s += w;
      para += w.size();
      sinceTag += w.size();
      if (sinceTag >= 30) {
        *s += tags[rng() % kTags];
        sinceTag = 0;
      } else {
        *s += ' ';
      }
    }
    *s += '\r';
  }
}

}  // namespace bench
