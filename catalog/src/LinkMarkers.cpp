// Link markers: the session's marker preferences (drawn or not, in which interface colour)
// and the two undoable commands that change them.
//
// Stream of the preferences (no version word): showing as the stream's 16-bit boolean, then
// the colour index as an int32.
#include "CatalogInternal.h"
#include "catalog/ILinkMarkerPrefs.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "oz/OzUtils.h"

namespace tabulon {

namespace {

// Document workspaces hear of both commands under this one change.
constexpr PMIID kDocWorkspaceProtocol{580};

class LinkMarkerPrefs : public CPMPersist<ILinkMarkerPrefs> {
 public:
  using CPMPersist::CPMPersist;
  int16 GetShowing() const override { return fShowing; }
  void SetShowing(int16 showing) override {
    PreDirty(kTabulonLinkMarkerPrefsImpl);
    fShowing = showing;
  }
  int32 GetUIColorIndex() const override { return fColor; }
  void SetUIColorIndex(int32 index) override {
    PreDirty(kTabulonLinkMarkerPrefsImpl);
    fColor = index;
  }
  void ReadWrite(IPMStream* s, ImplementationID) {
    bool16 showing = fShowing;
    int32 color = fColor;
    s->XferBool(showing);
    s->XferInt32(color);
    if (s->IsReading() && s->GetStreamState() == IPMStream::kStreamStateGood) {
      fShowing = showing ? 1 : 0;
      fColor = color;
    }
  }

 private:
  int16 fShowing = 1;
  int32 fColor = 26;
};

// Both commands: keep the target's value, set the command's; undo sets the kept one back.
template <class Value, uint32 kClass>
class SetLinkMarkersCmd : public CCommand {
 public:
  explicit SetLinkMarkersCmd(K2Boss* boss) : CCommand(boss) {
    SetItemList(UIDList(GetExecutionContextSession()->GetWorkspaceRef()));
  }
  PMString* CreateName() override {
    return new PMString(kClass == kSetLinkMarkersShowingCmdBoss.Get() ? "43A1cSetLMShowing" : "43A1cSetLMColor");
  }
  void Do() override {
    InterfacePtr<ILinkMarkerPrefs> prefs(Target());
    InterfacePtr<Value> value(this, Value::kDefaultIID);
    if (!prefs || !value) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    fKept = Get(prefs);
    Put(prefs, value->Get());
  }
  void Undo() override {
    if (InterfacePtr<ILinkMarkerPrefs> prefs{Target()}) Put(prefs, fKept);
  }
  void Redo() override {
    InterfacePtr<ILinkMarkerPrefs> prefs(Target());
    InterfacePtr<Value> value(this, Value::kDefaultIID);
    if (prefs && value) Put(prefs, value->Get());
  }
  void DoNotify() override {
    InterfacePtr<ILinkMarkerPrefs> prefs(Target());
    InterfacePtr<ISubject> subject(prefs, ISubject::kDefaultIID);
    if (subject) subject->ModelChange(ClassID(kClass), IID_ILINKMARKERPREFS, static_cast<ICommand*>(this));
    K2Utils::NotifyAllDocWorkspaceObservers(kTabulonLinkMarkersChangedMessage, kDocWorkspaceProtocol,
                                            static_cast<ICommand*>(this));
  }

 private:
  ILinkMarkerPrefs* Target() const {
    const UIDList* items = GetItemList();
    IDataBase* db = items->GetDataBase();
    return db ? static_cast<ILinkMarkerPrefs*>(db->Instantiate(items->First(), IID_ILINKMARKERPREFS)) : nullptr;
  }
  static int32 Get(ILinkMarkerPrefs* p) {
    return kClass == kSetLinkMarkersShowingCmdBoss.Get() ? p->GetShowing() : p->GetUIColorIndex();
  }
  static void Put(ILinkMarkerPrefs* p, int32 v) {
    if (kClass == kSetLinkMarkersShowingCmdBoss.Get())
      p->SetShowing(v ? 1 : 0);
    else
      p->SetUIColorIndex(v);
  }
  int32 fKept = 0;
};
using SetLinkMarkersShowing = SetLinkMarkersCmd<IBoolData, kSetLinkMarkersShowingCmdBoss.Get()>;
using SetLinkMarkersUIColor = SetLinkMarkersCmd<IIntData, kSetLinkMarkersUIColorCmdBoss.Get()>;

}  // namespace

void RegisterLinkMarkers(PluginID owner) {
  using M = K2ObjectModel;
  M::RegisterImpl<LinkMarkerPrefs>(kTabulonLinkMarkerPrefsImpl, owner);
  M::RegisterImpl<SetLinkMarkersShowing>(kTabulonSetMarkersShowingCmdImpl, owner);
  M::RegisterImpl<SetLinkMarkersUIColor>(kTabulonSetMarkersUIColorCmdImpl, owner);
  M::RegisterClass(kSetLinkMarkersShowingCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kTabulonSetMarkersShowingCmdImpl}, {IBoolData::kDefaultIID, kBoolDataImpl}},
                   owner);
  M::RegisterClass(kSetLinkMarkersUIColorCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kTabulonSetMarkersUIColorCmdImpl}, {IIntData::kDefaultIID, kIntDataImpl}},
                   owner);
  M::RegisterAddIn(kSessionWorkspaceBoss, {{IID_ILINKMARKERPREFS, kTabulonLinkMarkerPrefsImpl}}, owner);
}

}  // namespace tabulon
