// Link markers: the session's marker preferences (drawn or not, in which interface colour),
// the two undoable commands that change them, the text adornment that draws a marker over
// each linked run and the frame adornment that marks a linked frame without drawing.
//
// Stream of the preferences (no version word): showing as the stream's 16-bit boolean, then
// the colour index as an int32.
#include <cmath>

#include "CatalogInternal.h"
#include "catalog/ILinkMarkerPrefs.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/ISubject.h"
#include "indesign/ITextAdornment.h"
#include "indesign/Utils.h"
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

// The session's marker preferences; null when the session has none.
ILinkMarkerPrefs* QuerySessionMarkerPrefs() {
  ISession* session = GetExecutionContextSession();
  if (!session) return nullptr;
  UIDRef ws = session->GetWorkspaceRef();
  IDataBase* db = ws.GetDataBase();
  return db ? static_cast<ILinkMarkerPrefs*>(db->Instantiate(ws.GetUID(), IID_ILINKMARKERPREFS)) : nullptr;
}

// A coloured bar over each linked run, the height of its line; an empty run (the mark of a
// link on no text) gets a bar centred on its position.
class TagTextAdornment : public CPMUnknown<ITextAdornment> {
 public:
  using CPMUnknown::CPMUnknown;
  PMReal GetDrawPriority() override { return Text::kTAPassPriText - 0.99; }
  void GetInkBounds(PMRect*, const IWaxRun*, const ITextAdornmentData*) override {}
  void Draw(GraphicsData* gd, int32 flags, const IWaxRun* run, const IWaxRenderData* render, const IWaxGlyphs* glyphs,
            const ITextAdornmentData*) override {
    if (flags & (kK2DrawPrinting | kK2DrawPreview)) return;
    InterfacePtr<ILinkMarkerPrefs> prefs(QuerySessionMarkerPrefs());
    if (!prefs || !prefs->GetShowing() || !run || !gd || !gd->GetGraphicsPort()) return;
    PMReal width = 0;
    for (int32 n = 0; glyphs && n < glyphs->GetGlyphCount(); n++) width += glyphs->GetGlyphWidth(n);
    DrawHilite(gd, prefs->GetUIColorIndex(), run->GetXPosition(), width, run->GetWaxLine(), render);
  }
  ITextAdornmentData* SplitAt(int32, const ITextAdornmentData*) override { return nullptr; }

 private:
  static void DrawHilite(GraphicsData* gd, int32 color, PMReal x, PMReal width, const IWaxLine* line,
                         const IWaxRenderData* render) {
    PMPoint top, bottom;
    if (line) line->GetLineShape(&top, &bottom);
    if (std::abs(width) < 1e-8) {
      if (render) width = K2GlyphAdvance(render->GetFont(), ' ', render->GetFontSize()) / 2;
      if (!(width > 1e-8)) width = 2.0;
      x -= width / 2;
    }
    PMReal r = 0, g = 0, b = 0;
    if (Utils<IUIColorUtils> colors; colors) colors->GetRGBColorValue(color, &r, &g, &b);
    IGraphicsPort* port = gd->GetGraphicsPort();
    port->newpath();
    port->rectpath(PMRect(x, top.y, x + width, bottom.y));
    port->setrgbcolor(r, g, b);
    port->fill();
  }
};

// Marks a linked frame (SetItemTagCmd keeps it on exactly the frames whose tag is valid);
// it draws nothing.
class TagFrameAdornment : public CPMUnknown<IAdornmentShape> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetDrawOrderBits() override { return 0; }
  void Draw(GraphicsData*, int32, UIDRef) override {}
  void AddToContentInkBounds(PMRect*, UIDRef) override {}
  void Inval(UIDRef) override {}
  PMRect GetPaintedBBox(UIDRef) override { return PMRect(); }
  PMReal GetPriority() override { return 0.0; }
  bool WillPrint() override { return false; }
  bool WillDraw() override { return false; }
};

}  // namespace

void RegisterLinkMarkers(PluginID owner) {
  using M = K2ObjectModel;
  RegisterCommandClass<SetLinkMarkersShowing>(kSetLinkMarkersShowingCmdBoss, kTabulonSetMarkersShowingCmdImpl,
                                              {IBoolData::kDefaultIID, kBoolDataImpl}, owner);
  RegisterCommandClass<SetLinkMarkersUIColor>(kSetLinkMarkersUIColorCmdBoss, kTabulonSetMarkersUIColorCmdImpl,
                                              {IIntData::kDefaultIID, kIntDataImpl}, owner);
  M::RegisterAddIn(kSessionWorkspaceBoss, {K2Impl<LinkMarkerPrefs>(IID_ILINKMARKERPREFS, kTabulonLinkMarkerPrefsImpl)},
                   owner);
  M::RegisterClass(kLinkMarkerTextAdornmentBoss, kInvalidClass,
                   {K2Impl<TagTextAdornment>(ITextAdornment::kDefaultIID, kTabulonLinkTagTextAdornmentImpl)}, owner);
  M::RegisterClass(kLinkMarkerFrameAdornmentBoss, kInvalidClass,
                   {K2Impl<TagFrameAdornment>(IAdornmentShape::kDefaultIID, kTabulonLinkTagFrameAdornmentImpl)}, owner);
}

}  // namespace tabulon
