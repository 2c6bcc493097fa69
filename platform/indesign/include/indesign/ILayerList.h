// Document layers and the spread layers that hold each layer's items on every spread.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class ILayerList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYERLIST;
  virtual int32 GetCount() const = 0;
  virtual UID GetNthLayerUID(int32 n) const = 0;
  virtual void AddLayer(UID layer, int32 at) = 0;  // at -1: at the end (in front)
  virtual UID GetActiveLayerUID() const = 0;
  virtual void SetActiveLayerUID(UID layer) = 0;
};

class IDocumentLayer : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDOCUMENTLAYER;
  virtual void GetName(PMString& name) const = 0;
  virtual void SetName(const PMString& name) = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsLocked() const = 0;
  virtual void SetVisible(bool on) = 0;
  virtual void SetLocked(bool on) = 0;
};

class ISpreadLayer : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISPREADLAYER;
  virtual UID GetDocLayerUID() const = 0;
  virtual void SetDocLayerUID(UID layer) = 0;
  // A spread layer follows its document layer.
  virtual bool IsVisible() const = 0;
  virtual bool IsLocked() const = 0;
};
