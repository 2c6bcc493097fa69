// OzStreamingStory: a story for bulk import. Text put at the selection is collected in a
// buffer and its character formatting in an attribute cache (K2AttrCache); both go into the
// host in one insert command and as few attribute commands as the text needs when a
// paragraph ends, when a caller needs to see the text (TextSelection, UpdateNow,
// SetSelection) or when the story goes. Paragraph formatting is the pending paragraph
// attributes at the moment the cache is written, for the whole cached range.
//
// The firewall: a temporary paragraph return put after the insertion point before the
// first text, so that the paragraph attributes of imported text never reach the paragraph
// that followed the insertion point. UpdateNow below 20 (and SetSelection, and the end)
// takes it out again; the next PutText puts it back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "oz/OzStory.h"

// The character formatting of a story range [start, start + length): a run sequence of
// character styles and one of override lists, each covering the whole range. Neighbouring
// runs of equal formatting are merged when they are appended.
class K2AttrCache {
 public:
  explicit K2AttrCache(long start) { reset(start); }
  void reset(long start);

  long GetStart() const { return mStart; }
  long GetLength() const { return mLength; }
  long GetEnd() const { return mStart + mLength; }

  // count units formatted as the manager's style and overrides.
  void Append(const OzCharacterAttributeMgr& attributes, long count);
  // Keeps only the part inside range (an empty cache at range start when none is).
  void Intersect(const OzTextRange& range);
  // Puts the attribute (one of its class replaced) on the cached part of [start, start +
  // length); the length of that part. The caller keeps its reference.
  long Apply(long start, long length, const IPMUnknown* attribute);

  size_t CountStyleRuns() const { return mStyles.size(); }
  UID StyleUID(long i) const { return mStyles[size_t(i)]; }
  long StyleRunLength(long i) const { return mStyleLengths[size_t(i)]; }
  size_t CountOverrideRuns() const { return mOverrides.size(); }
  const AttributeBossList& OverrideList(long i) const { return mOverrides[size_t(i)]; }
  long OverrideRunLength(long i) const { return mOverrideLengths[size_t(i)]; }

 private:
  int32_t mStart = 0;
  int32_t mLength = 0;
  std::vector<int32_t> mStyleLengths;
  std::vector<UID> mStyles;
  std::vector<int32_t> mOverrideLengths;
  std::vector<AttributeBossList> mOverrides;
};

class OzStreamingStory : public OzStory {
 public:
  OzStreamingStory(OzDocument* doc, UID story, const RangeData* range);
  OzStreamingStory(OzDocument* doc, ITextModel* model, const RangeData* range);
  // Wants the firewall.
  explicit OzStreamingStory(const OzPageItem& textFrame);
  ~OzStreamingStory() override;

  const OzTextRange* TextSelection() const override;
  void SetSelection(long start, long end, bool show) override;
  // Replaces the selection, like a plain story's put. Text up to its last return is
  // written at once; false when that write failed (the text and its formatting are
  // dropped, the host shows no error).
  bool PutText(const unsigned short* text, unsigned long count) override;
  using OzStory::PutText;
  // 20 and above writes the cached text, 11 to 19 also takes the firewall out, below 11
  // writes the formatting too, then the story composes as OzStory does.
  void UpdateNow(long level) const override;
  void OnSelectionChange(bool reload) override;

  void AddToCache(const unsigned short* text, unsigned long count);
  // False when the cached text could not be inserted: it is dropped together with its
  // formatting, and the host's global error code is reset.
  bool WriteCache(bool textOnly, bool resetCache);
  // The cached part goes into the cache, the rest straight onto the text. The caller keeps
  // its reference on the attribute. False when a direct application failed.
  bool ApplyTextAttribute(long start, long length, const IPMUnknown* attribute);

  void InsertFirewall();
  void RemoveFirewall() const;
  void SetFirewallWanted(bool wanted) { mFirewallWanted = wanted; }
  bool IsFirewallWanted() const { return mFirewallWanted; }
  bool IsFirewallPresent() const { return mFirewallPresent; }

  const K2AttrCache* GetAttrCache() const { return mAttrCache; }
  unsigned long GetCachedTextLength() const { return static_cast<unsigned long>(mCachedText.size()); }

 private:
  void BeforePositionalEdit() override { WriteCache(false, true); }
  void CreateCache();
  OzStreamingStory* Self() const { return const_cast<OzStreamingStory*>(this); }

  bool mFirewallWanted = false;
  mutable bool mFirewallPresent = false;
  std::u16string mCachedText;
  K2AttrCache* mAttrCache = nullptr;
};
