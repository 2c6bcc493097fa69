// A story's attribute strands as the layers use them: the pending attributes (a strand
// agent per strand, loaded from the text and applied to ranges) and the strand-level
// operations of the story, the streaming story and the engine's story adapter. Indexes are
// text-model indexes; every change is a host command on the text model.
#pragma once
#include "oz/OzTextAttributeMgr.h"

class IAttributeStrand;
class IPMFont;

// The pending attributes of one strand (0x236 paragraph, 0x235 character attributes).
class K2StrandAgent : public K2AttributeSet {
 public:
  K2StrandAgent(ITextModel* model, const ClassID& strand);
  ~K2StrandAgent() override;
  K2StrandAgent(const K2StrandAgent&) = delete;
  K2StrandAgent& operator=(const K2StrandAgent&) = delete;
  ClassID GetStrand() const { return mStrand; }
  // Style and local overrides of the run at index.
  void LoadFrom(int32_t index);
  // The range carries this style and exactly these overrides; false when a step failed.
  bool ApplyTo(int32_t start, int32_t length) const;

 private:
  InterfacePtr<ITextModel> mModel;
  ClassID mStrand;
};

class K2StoryAttributeMgr : public OzTextAttributeMgr {
 public:
  K2StoryAttributeMgr(OzDocument* doc, IK2AttributeAgent* para, IK2AttributeAgent* chars)
      : OzTextAttributeMgr(doc, para, chars) {}

  // The attribute of the run at index (counted; null when the run does not override it),
  // with the run's start and full length.
  static IPMUnknown* QueryAttributeRunAt(const IAttributeStrand* strand, const ClassID& attribute, const PMIID& iid,
                                         int32_t index, int32_t* runStart, int32_t* runLength);
  // Widens the run across neighbours with an equal override of the class, within [low, high).
  static void FindAttributeRunExtent(const IAttributeStrand* strand, const ClassID& cls, const PMIID& iid,
                                     const IPMUnknown* attribute, int32_t* runStart, int32_t* runLength, int32_t low,
                                     int32_t high);
  static IPMUnknown* QueryAttributeRunBackwardsFrom(const ITextModel* model, const ClassID& strand,
                                                    const ClassID& attribute, const PMIID& iid, int32_t index,
                                                    int32_t low, int32_t* runStart, int32_t* runLength);
  static IPMUnknown* QueryAttributeRunIn(const ITextModel* model, const ClassID& strand, const ClassID& attribute,
                                         const PMIID& iid, int32_t from, int32_t to, int32_t* runStart,
                                         int32_t* runLength);
  // One command each; the apply consumes one reference on the attribute. A command that
  // cannot be made or fails gives false, with the host's global error code reset.
  static bool ApplyAttribute(ITextModel* model, const ClassID& strand, int32_t start, int32_t length,
                             const IPMUnknown* attribute);
  static bool ClearAttribute(ITextModel* model, const ClassID& strand, int32_t start, int32_t length,
                             const ClassID& attribute);
  // Every run of the range carries exactly these overrides (null or empty: none); commands
  // only for runs that differ. False when a command could not be made or failed.
  static bool ApplyAttributes(int32_t start, int32_t length, const AttributeBossList* overrides, ITextModel* model,
                              const ClassID& strand);
  static bool ApplyStyle(int32_t start, int32_t length, const UID& style, ITextModel* model, const ClassID& strand);
  // The host font in force at index (counted; null); *runLength: units until it may change.
  static IPMFont* QueryFontAt(const ITextModel* model, int32_t index, int32_t* runLength);
};
