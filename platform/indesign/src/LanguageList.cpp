/*
 * Holds a fixed table of the host's languages with the quotation marks of each, and finds an entry
 * by position or by UID. UIDs are consecutive from kHostLanguageUIDBase, so a UID is turned into a
 * table index by subtraction, without a search.
 */
#include "indesign/ILanguageList.h"

namespace {

constexpr UID L(uint32 i) { return UID(kHostLanguageUIDBase + i); }

// Entry i must carry L(i), since the UID look-up relies on position alone; L(3) is found at index
// 3.
const HostLanguageInfo kLanguages[] = {
    {L(0), "[No Language]", {0x2018, 0x2019, 0x201C, 0x201D}},
    {L(1), "English: USA", {0x2018, 0x2019, 0x201C, 0x201D}},
    {L(2), "English: UK", {0x2018, 0x2019, 0x201C, 0x201D}},
    {L(3), "German: Traditional", {0x201A, 0x2018, 0x201E, 0x201C}},
    {L(4), "German: Reformed", {0x201A, 0x2018, 0x201E, 0x201C}},
    {L(5), "German: Swiss", {0x2039, 0x203A, 0x00AB, 0x00BB}},
    {L(6), "French", {0x2039, 0x203A, 0x00AB, 0x00BB}},
    {L(7), "Italian", {0x2018, 0x2019, 0x00AB, 0x00BB}},
    {L(8), "Spanish: Castilian", {0x2018, 0x2019, 0x00AB, 0x00BB}},
    {L(9), "Dutch", {0x2018, 0x2019, 0x201C, 0x201D}},
    {L(10), "Swedish", {0x2019, 0x2019, 0x201D, 0x201D}},
    {L(11), "Danish", {0x203A, 0x2039, 0x00BB, 0x00AB}},
    {L(12), "Norwegian: Bokmal", {0x2018, 0x2019, 0x00AB, 0x00BB}},
};
constexpr int32 kCount = int32(sizeof(kLanguages) / sizeof(kLanguages[0]));

}  // namespace

int32 HostLanguageCount() { return kCount; }

const HostLanguageInfo* HostLanguageAt(int32 index) {
  return index >= 0 && index < kCount ? &kLanguages[index] : nullptr;
}

const HostLanguageInfo* HostLanguageByUID(UID uid) {
  uint32 v = uid.Get();
  // The values are unsigned, so a UID below the base would wrap round to a huge number when
  // subtracted. UIDs beyond the table are caught by the range test in HostLanguageAt.
  if (v < kHostLanguageUIDBase) return nullptr;
  return HostLanguageAt(int32(v - kHostLanguageUIDBase));
}
