// Host internals shared by the page-item content sources (text frames, pictures, tables,
// anchored objects, graphic attributes) and the page items' own commands.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"
#include "K2Internal.h"

namespace k2 {

// Geometry a command is given holds numbers only: no infinity, no NaN.
inline bool Finite(const PMRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}
inline bool Finite(const PMMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// Counts read from a stream: never more than the bytes left could hold.
inline int32 ReadCount(IPMStream* s, int32 n, int32 limit = 1 << 20) {
  if (s->GetStreamState() != IPMStream::kStreamStateGood || n < 0 || n > limit) return 0;
  return n;
}

template <class Data>
bool AnyData(const Data*) {
  return true;
}
// A command that gives every item of its list, through the item's interface Target, what its
// own data interface Data holds (kSet); kValid refuses data before any item changes. No
// database, no data, refused data or an item without Target fails the command.
template <class Data, class Target, void (*kSet)(Target*, const Data*), bool (*kValid)(const Data*) = AnyData<Data>>
class SetOnItemsCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<Data> data(this, Data::kDefaultIID);
    if (!db || !data || !kValid(data.get())) return Fail();
    for (UID u : GetItemList()->UIDs()) {
      auto target = Get<Target>(db, u);
      if (!target) return Fail();
      kSet(target.get(), data.get());
    }
  }
};

// The nearest object, item itself first, that has iid; kInvalidUID.
UID FindSelfOrParentWith(IDataBase* db, UID item, PMIID iid);

// The range the frame shows in its frame list, as composed now.
TextComposer::FrameRange ComposedRange(IDataBase* db, UID frameList, UID frame);
// The list's frames from the first that may show another range than when this was last
// asked, as composed now.
std::vector<TextComposer::FrameRange> ComposedSinceAnnounced(IDataBase* db, UID frameList);

void RegisterTextFrameClasses();  // before the tables: they use its anchor
void RegisterPictureClasses();
void RegisterTableClasses();
void RegisterTableCellClasses();  // cell overrides and their commands
void RegisterGraphicAttributeClasses();
}  // namespace k2
