// Widgets of dialogs and panels: each is a boss with a control view (frame, enabling,
// visibility, drawing), a place in its panel's widget tree and, by kind, its data (text,
// tri-state, string list with a drop-down selection). Widgets announce changes of their
// data on their own subject under the data's protocol, as the host's widgets do.
//
// Nothing is drawn: a view counts its invalidations and its redraws, and redraws with the
// current QuickDraw port set to its window's port, so a view that draws a picture leaves
// its images in that port's record.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <vector>

#include "indesign/IGenericData.h"
#include "indesign/IPMUnknown.h"
#include "indesign/PMString.h"
#include "mac/QuickDraw.h"

typedef int32 RsrcID;  // a resource number of a plug-in's resource file

class IControlView : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICONTROLVIEW;
  virtual WidgetID GetWidgetID() const = 0;
  virtual void SetWidgetID(WidgetID id) = 0;
  virtual PMRect GetFrame() const = 0;  // in its window
  virtual void SetFrame(const PMRect& frame) = 0;
  virtual void Enable(bool enable = true) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void Show(bool show = true) = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void Invalidate() = 0;
  virtual int32 GetInvalidationCount() const = 0;
  // Draws the view now, into its window's port.
  virtual void ForceRedraw() = 0;
  // The resource a view shows (a picture view's picture) and the plug-in that holds it.
  virtual RsrcID GetRsrcID() const = 0;
  virtual PluginID GetRsrcPluginID() const = 0;
  virtual void SetRsrc(PluginID plugin, RsrcID id) = 0;
  // The port the view draws into (its window's); the screen's while it is in no window.
  virtual CGrafPtr GetPort() const = 0;
  virtual void SetPort(CGrafPtr port) = 0;

 protected:
  // What the view shows; called by ForceRedraw with the port set.
  virtual void Draw() = 0;
};

// The host's control view: every widget kind uses it; a plug-in's view derives from it and
// overrides Draw.
class K2_API CControlView : public CPMUnknown<IControlView> {
 public:
  using CPMUnknown<IControlView>::CPMUnknown;
  WidgetID GetWidgetID() const override { return fID; }
  void SetWidgetID(WidgetID id) override { fID = id; }
  PMRect GetFrame() const override { return fFrame; }
  void SetFrame(const PMRect& frame) override { fFrame = frame; }
  void Enable(bool enable = true) override { fEnabled = enable; }
  bool IsEnabled() const override { return fEnabled; }
  void Show(bool show = true) override { fVisible = show; }
  void Hide() override { fVisible = false; }
  bool IsVisible() const override { return fVisible; }
  void Invalidate() override { fInvalidations++; }
  int32 GetInvalidationCount() const override { return fInvalidations; }
  void ForceRedraw() override;
  RsrcID GetRsrcID() const override { return fRsrcID; }
  PluginID GetRsrcPluginID() const override { return fRsrcPlugin; }
  void SetRsrc(PluginID plugin, RsrcID id) override {
    fRsrcPlugin = plugin;
    fRsrcID = id;
  }
  CGrafPtr GetPort() const override { return fPort; }
  void SetPort(CGrafPtr port) override { fPort = port; }

 protected:
  void Draw() override {}

 private:
  WidgetID fID;
  PMRect fFrame;
  bool fEnabled = true, fVisible = true;
  int32 fInvalidations = 0;
  RsrcID fRsrcID = 0;
  PluginID fRsrcPlugin;
  CGrafPtr fPort = nullptr;
};

// The children of a panel (a dialog's panel, a panel, a cluster).
class IPanelControlData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPANELCONTROLDATA;
  virtual int32 Length() const = 0;
  virtual IControlView* GetWidget(int32 index) const = 0;  // not counted
  // The first widget with the id among the children, then their children down to `depth`
  // levels (-1: unlimited); the panel itself is not searched. Not counted; null.
  virtual IControlView* FindWidget(WidgetID id, int32 depth = -1) const = 0;
  virtual void AddWidget(IControlView* widget) = 0;  // keeps a reference
  virtual void RemoveAll() = 0;
};

// A widget's parent: the panel it lies in, or the widget a dialog was opened from.
class IWidgetParent : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IWIDGETPARENT;
  virtual IPMUnknown* GetParent() const = 0;  // not counted; null for none
  virtual void SetParent(IPMUnknown* parent) = 0;
  // The first boss up the parents (this one included) with the interface (counted); null.
  virtual IPMUnknown* QueryParentFor(PMIID iid) const = 0;
};

// A point value (a dialog panel's last window position; (0, 0) for none).
class IPMPointData : public IValueData<PMPoint> {
 public:
  static constexpr PMIID kDefaultIID = IID_IPMPOINTDATA;
};

// Data of text widgets (edit boxes, static texts). Changes announce kTextChangedMessage.
class ITextControlData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTCONTROLDATA;
  virtual void SetString(const PMString& text, bool invalidate = true, bool notify = true) = 0;
  virtual PMString GetString() const = 0;
  // The selected range of the text (edit boxes).
  virtual void SelectRange(int32 start, int32 end) = 0;
  virtual void GetSelection(int32* start, int32* end) const = 0;
};

// Data of check boxes, radio buttons and buttons. Turning on announces kTrueStateMessage.
class ITriStateControlData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITRISTATECONTROLDATA;
  enum TriState { kUnselected = 0, kSelected = 1, kUnknown = 2 };
  virtual TriState GetState() const = 0;
  virtual void SetState(TriState state, bool invalidate = true, bool notify = true) = 0;
  bool IsSelected() const { return GetState() == kSelected; }
  void Select(bool invalidate = true, bool notify = true) { SetState(kSelected, invalidate, notify); }
  void Deselect(bool invalidate = true, bool notify = true) { SetState(kUnselected, invalidate, notify); }
};

// The entries of a pop-up.
class IStringListControlData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTRINGLISTCONTROLDATA;
  static constexpr int32 kEnd = -1;
  virtual void AddString(const PMString& s, int32 index = kEnd, bool invalidate = true, bool notify = true) = 0;
  virtual void Clear(bool invalidate = true, bool notify = true) = 0;
  virtual int32 Length() const = 0;
  virtual PMString GetString(int32 index) const = 0;
};

// The selection of a pop-up and which of its entries can be chosen.
class IDropDownListController : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDROPDOWNLISTCONTROLLER;
  static constexpr int32 kNoSelection = -1;
  virtual void Select(int32 index, bool invalidate = true, bool notify = true) = 0;
  virtual void Deselect(bool invalidate = true, bool notify = true) = 0;
  virtual int32 GetSelected() const = 0;  // kNoSelection
  virtual void EnableItem(int32 index) = 0;
  virtual void DisableItem(int32 index) = 0;
  virtual bool IsItemEnabled(int32 index) const = 0;
};

// Widgets by their widget id, searched down a panel (counted); null.
K2_API IPMUnknown* QueryWidgetInterface(const IPanelControlData* panel, WidgetID id, PMIID iid);
