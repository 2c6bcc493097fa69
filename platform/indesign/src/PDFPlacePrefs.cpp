// The session's PDF place preferences and the command that sets them.
#include "indesign/IPDFPlacePrefs.h"

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

namespace {

// The object model keys implementations by these ids and refuses an id that is already held with a
// different creator, so each value must stay unique.
constexpr ImplementationID kPDFPlacePrefsImpl{0x1F4E0};
constexpr ImplementationID kPersistPDFPlacePrefsImpl{0x1F4E1};
constexpr ImplementationID kSetPDFPlacePrefsCmdImpl{0x1F4E2};

// Stream form: int32 page, int32 crop.
template <class Base>
class PDFPlacePrefs : public k2::DataPart<Base> {
 public:
  using k2::DataPart<Base>::DataPart;
  int32 GetPageNumber() const override { return fPage; }
  void SetPageNumber(int32 page) override { this->Change(fPage, page); }
  int32 GetCrop() const override { return fCrop; }
  void SetCrop(int32 crop) override { this->Change(fCrop, crop); }
  // A null source leaves the values alone. Announce runs once, ahead of both assignments, where
  // the setters go through Change for a single field.
  void CopyFrom(const IPDFPlacePrefs* other) override {
    if (!other) return;
    this->Announce();
    fPage = other->GetPageNumber();
    fCrop = other->GetCrop();
  }
  void ReadWrite(IPMStream* s, ImplementationID) {
    k2::XferFields(s, fPage, fCrop);
  }

 private:
  int32 fPage = 1;
  int32 fCrop = 0;
};

// The command's own boss carries a second preferences object, which the caller fills in; Do copies
// it over the session's.
class SetPDFPlacePrefsCmd : public CCommand {
 public:
  explicit SetPDFPlacePrefsCmd(K2Boss* boss) : CCommand(boss) {
    SetItemList(UIDList(GetExecutionContextSession()->GetWorkspaceRef()));
  }
  void Do() override {
    InterfacePtr<IPDFPlacePrefs> mine(this, IID_IPDFPLACEPREFS);
    InterfacePtr<IPDFPlacePrefs> session(static_cast<IPDFPlacePrefs*>(QuerySessionPreferences(IID_IPDFPLACEPREFS)));
    // If either side is missing, the global error code is set and the session's values stay
    // untouched.
    if (!mine || !session) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    session->CopyFrom(mine.get());
  }
};

}  // namespace

void k2::RegisterPDFPlacePrefs() {
  using M = K2ObjectModel;
  // One template serves two bases: the plain one holds the command's data, the persistent one
  // lives on the session workspace.
  M::RegisterImpl<PDFPlacePrefs<CPMUnknown<IPDFPlacePrefs>>>(kPDFPlacePrefsImpl);
  M::RegisterImpl<PDFPlacePrefs<CPMPersist<IPDFPlacePrefs>>>(kPersistPDFPlacePrefsImpl);
  M::RegisterAddIn(kSessionWorkspaceBoss, {{IID_IPDFPLACEPREFS, kPersistPDFPlacePrefsImpl}}, PluginID());
  k2::RegisterCommand<SetPDFPlacePrefsCmd>(kSetPDFPlacePrefsCmdBoss, kSetPDFPlacePrefsCmdImpl, {{IID_IPDFPLACEPREFS, kPDFPlacePrefsImpl}});
}
