/*
 * Reads and changes the styles and local attribute overrides on a strand of a text model. Lookups
 * go through the strand run by run and widen a hit over neighbouring runs with an equal override;
 * changes are sent as commands, and their status becomes the bool result. A strand agent picks up
 * style and overrides at one index and puts them on another range through the same apply methods.
 * Query results carry a reference that the caller has to release.
 */
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzUtils.h"

#include <algorithm>
#include <memory>

#include "indesign/ICommand.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"

namespace {

InterfacePtr<IAttributeStrand> StrandOf(const ITextModel* model, const ClassID& strand) {
  return InterfacePtr<IAttributeStrand>(
      model ? static_cast<IAttributeStrand*>(model->QueryStrand(strand, IAttributeStrand::kDefaultIID)) : nullptr);
}

// Puts each attribute in a list of its own so that the list's IsEqual can do the comparison.
bool SameOverride(const IPMUnknown* a, const IPMUnknown* b) {
  AttributeBossList x, y;
  x.ApplyAttribute(a);
  y.ApplyAttribute(b);
  return x.IsEqual(y);
}

}  // namespace

K2StrandAgent::K2StrandAgent(ITextModel* model, const ClassID& strand)
    : mModel(model, ITextModel::kDefaultIID), mStrand(strand) {}

K2StrandAgent::~K2StrandAgent() = default;

void K2StrandAgent::LoadFrom(int32_t index) {
  auto strand = StrandOf(mModel, mStrand);
  // Without the strand the agent keeps the style and overrides it had before.
  if (!strand) return;
  int32 count = 0;
  SetStyleID(strand->GetStyleUID(index, &count));
  SetOverrideList(strand->GetLocalOverrides(index, &count));
}

// Both calls are made before the results are combined, so a failed style does not keep the
// overrides from being applied.
bool K2StrandAgent::ApplyTo(int32_t start, int32_t length) const {
  bool style = K2StoryAttributeMgr::ApplyStyle(start, length, GetStyleID(), mModel, mStrand);
  bool overrides = K2StoryAttributeMgr::ApplyAttributes(start, length, GrabOverrideList(), mModel, mStrand);
  return style && overrides;
}

// Null has two meanings here, told apart by the run length: above 0, the run exists but lacks the
// attribute and the caller can step past it; 0, there is no run to read and the search must stop.
IPMUnknown* K2StoryAttributeMgr::QueryAttributeRunAt(const IAttributeStrand* strand, const ClassID& attribute,
                                                     const PMIID& iid, int32_t index, int32_t* runStart,
                                                     int32_t* runLength) {
  if (!strand) return nullptr;
  int32 count = 0;
  const AttributeBossList* local = strand->GetLocalOverrides(index, &count);
  if (runStart) *runStart = index + count;  // nothing further when index is beyond the text
  if (runLength) *runLength = 0;
  if (!local || count <= 0) return nullptr;
  int32 start = index, length = count;
  // Replaces the index and the count with the run's own bounds, so the reported start can lie
  // before index.
  strand->GetRun(index, &start, &length);
  if (runStart) *runStart = start;
  if (runLength) *runLength = length;
  return local->QueryByClassID(attribute, iid);
}

// Widens the run in place to both sides while the neighbour holds an equal attribute. With a run
// at 10 of length 5 and an equal one at 4 of length 6, start becomes 4 and length 5 + 6 = 11. The
// attribute is only borrowed.
void K2StoryAttributeMgr::FindAttributeRunExtent(const IAttributeStrand* strand, const ClassID& cls, const PMIID& iid,
                                                 const IPMUnknown* attribute, int32_t* runStart, int32_t* runLength,
                                                 int32_t low, int32_t high) {
  if (!strand || !runStart || !runLength) return;
  int32_t start = *runStart, length = *runLength;
  while (low < start) {
    int32_t s = 0, l = 0;
    InterfacePtr<IPMUnknown> a(QueryAttributeRunAt(strand, cls, iid, start - 1, &s, &l));
    // The length test also guarantees progress: an empty run would leave start where it is and
    // repeat forever.
    if (!a || l <= 0 || !SameOverride(a, attribute)) break;
    length += start - s;
    start = s;
  }
  while (start + length < high) {
    int32_t s = 0, l = 0;
    InterfacePtr<IPMUnknown> a(QueryAttributeRunAt(strand, cls, iid, start + length, &s, &l));
    if (!a || l <= 0 || !SameOverride(a, attribute)) break;
    length = s + l - start;
  }
  // A whole run is taken in even when it begins before low, so the excess is cut here: start 4,
  // length 11 and low 6 give start 6, length 9.
  if (start < low) {
    length -= low - start;
    start = low;
  }
  // If start lies beyond high this goes negative, which the final max turns into 0.
  if (start + length > high) length = high - start;
  *runStart = start;
  *runLength = std::max(length, 0);
}

// Looks at the positions before index, nearest first and not below low. The limits steer only the
// search: the run found is widened over the whole story, so it may start before low or reach past
// index.
IPMUnknown* K2StoryAttributeMgr::QueryAttributeRunBackwardsFrom(const ITextModel* model, const ClassID& strandClass,
                                                                const ClassID& attribute, const PMIID& iid,
                                                                int32_t index, int32_t low, int32_t* runStart,
                                                                int32_t* runLength) {
  auto strand = StrandOf(model, strandClass);
  if (!strand) return nullptr;
  int32_t last = model->TotalLength() - 1;  // the story is one thread
  for (int32_t pos = index - 1; pos >= low;) {
    int32_t s = 0, l = 0;
    IPMUnknown* a = QueryAttributeRunAt(strand, attribute, iid, pos, &s, &l);
    if (a) {
      FindAttributeRunExtent(strand, attribute, iid, a, &s, &l, 0, last);
      if (runStart) *runStart = s;
      if (runLength) *runLength = l;
      return a;
    }
    if (l <= 0) break;
    // Continues with the character just before the run that lacked the attribute.
    pos = s - 1;
  }
  return nullptr;
}

IPMUnknown* K2StoryAttributeMgr::QueryAttributeRunIn(const ITextModel* model, const ClassID& strandClass,
                                                     const ClassID& attribute, const PMIID& iid, int32_t from,
                                                     int32_t to, int32_t* runStart, int32_t* runLength) {
  auto strand = StrandOf(model, strandClass);
  if (!strand) return nullptr;
  int32_t last = model->TotalLength() - 1;
  // The story's last position is left out of the search, so a start there finds nothing.
  if (from >= last) return nullptr;
  int32_t end = std::min(to, last);
  for (int32_t pos = from; pos < end;) {
    int32_t s = 0, l = 0;
    IPMUnknown* a = QueryAttributeRunAt(strand, attribute, iid, pos, &s, &l);
    if (a) {
      // Only a run reaching back to from can have an equal neighbour before it, because later hits
      // follow a run just seen without the attribute. With from 10, a hit starting at 8 is widened
      // down to 0, one starting at 13 stays at 13. The upper bound is the story, not to.
      FindAttributeRunExtent(strand, attribute, iid, a, &s, &l, s <= from ? 0 : s, last);
      if (runStart) *runStart = s;
      if (runLength) *runLength = l;
      return a;
    }
    if (l <= 0) break;
    pos = s + l;
  }
  return nullptr;
}

bool K2StoryAttributeMgr::ApplyAttribute(ITextModel* model, const ClassID& strand, int32_t start, int32_t length,
                                         const IPMUnknown* attribute) {
  // Takes over the caller's reference and releases it on return, on failure too. A caller that
  // goes on using the attribute needs a reference of its own.
  InterfacePtr<IPMUnknown> adopted(const_cast<IPMUnknown*>(attribute));
  if (!adopted) return false;
  ICommand* cmd = TextAttrUtils::BuildApplyTextAttrCmd(model, start, length, adopted, strand);
  return OzProcessCommand(InterfacePtr<ICommand>(cmd)) == kSuccess;
}

bool K2StoryAttributeMgr::ClearAttribute(ITextModel* model, const ClassID& strand, int32_t start, int32_t length,
                                         const ClassID& attribute) {
  InterfacePtr<ICommand> cmd(TextAttrUtils::BuildClearTextAttrCmd(model, start, length, attribute, strand));
  return OzProcessCommand(cmd) == kSuccess;
}

// Makes the local overrides of the range match the list in two steps: each run first loses the
// classes the list lacks, then the list is applied once to the whole range if some run differed.
// For a list {A, B}, a run with equal A and B needs nothing; a run with A and C has C cleared and
// triggers the apply. An empty list clears everything and applies nothing.
bool K2StoryAttributeMgr::ApplyAttributes(int32_t start, int32_t length, const AttributeBossList* overrides,
                                          ITextModel* model, const ClassID& strandClass) {
  bool hasList = overrides && overrides->CountBosses() > 0;
  auto strand = StrandOf(model, strandClass);
  InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kDefaultIID);
  if (!strand || !cmds) return false;
  bool changed = false, ok = true;
  for (int32_t index = start; index < start + length;) {
    int32 count = 0;
    const AttributeBossList* local = strand->GetLocalOverrides(index, &count);
    if (!local || count <= 0) break;
    // The last run may reach past the range; only the part inside is touched.
    int32_t n = std::min(count, start + length - index);
    AttributeBossList clear;
    for (int32 i = 0; i < local->CountBosses(); i++)
      if (!overrides || !overrides->ContainsClass(local->GetClassN(i))) {
        InterfacePtr<IPMUnknown> a(local->QueryBossN(i, IAttrReport::kDefaultIID));
        clear.ApplyAttribute(a);
      }
    // One differing run is enough to require the apply, so later runs skip the comparison.
    if (!changed && hasList) {
      if (clear.CountBosses() > 0) {
        // The run still holds classes that are about to be cleared, so only its share of the
        // list's attributes is compared. Otherwise those extras would always force an apply.
        std::unique_ptr<AttributeBossList> mine(local->CopyTheseAttributes(*overrides));
        changed = !mine->IsEqual(*overrides);
      } else {
        changed = !local->IsEqual(*overrides);
      }
    }
    // Without a list every run is cleared, with one only what it holds beyond the list.
    if (!overrides || clear.CountBosses() > 0) {
      InterfacePtr<ICommand> cmd(cmds->ClearOverridesCmd(index, n, overrides ? &clear : nullptr, strandClass));
      // The command stands before ok, so it is still processed after an earlier failure, while
      // that failure stays in the result.
      ok = OzProcessCommand(cmd) == kSuccess && ok;
    }
    index += n;
  }
  if (changed) {
    InterfacePtr<ICommand> apply(cmds->ApplyCmd(start, length, *overrides, strandClass));
    ok = OzProcessCommand(apply) == kSuccess && ok;
  }
  return ok;
}

bool K2StoryAttributeMgr::ApplyStyle(int32_t start, int32_t length, const UID& style, ITextModel* model,
                                     const ClassID& strandClass) {
  auto strand = StrandOf(model, strandClass);
  if (!strand) return false;
  int32 count = 0;
  // No command is issued when one run of this style covers the range: with length 10, a count of
  // 12 is enough, a count of 6 is not.
  if (strand->GetStyleUID(start, &count) == style && count >= length) return true;
  InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kDefaultIID);
  if (!cmds) return false;
  InterfacePtr<ICommand> cmd(cmds->ApplyStyleCmd(start, length, style, strandClass));
  return OzProcessCommand(cmd) == kSuccess;
}

IPMFont* K2StoryAttributeMgr::QueryFontAt(const ITextModel* model, int32_t index, int32_t* runLength) {
  InterfacePtr<IComposeScanner> scanner(model, IComposeScanner::kDefaultIID);
  if (!scanner) return nullptr;
  int32 faceRun = 0, familyRun = 0;
  InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(
      scanner->QueryAttributeAt(index, kOzFaceNameAttr, ITextAttrString::kDefaultIID, &faceRun)));
  InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(
      scanner->QueryAttributeAt(index, kOzFontFamilyAttr, ITextAttrUID::kDefaultIID, &familyRun)));
  // Both attributes hold only as far as the shorter run: 8 and 20 give 8. It is set even when no
  // font results, but left untouched without a scanner.
  if (runLength) *runLength = std::min(faceRun, familyRun);
  if (!face || !family) return nullptr;
  auto fam = Get<IFontFamily>(::GetDataBase(model), family->Get());
  return fam ? fam->QueryFace(face->Get(), 0, 0.7) : nullptr;
}
