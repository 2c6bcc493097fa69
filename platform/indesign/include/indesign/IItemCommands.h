// The host's add-to-hierarchy and resize-items commands and their data.
//
//   command                        item list                    data
//   kAddToHierarchyCmdBoss         items                        IAddToHierarchyCmdData (the
//                                                               parent, the index; -1 the end)
//   kResizeItemsCmdBoss            frames                       IResizeItemsCmdData (the size)
// An added item keeps its transform: its place is read in its new parent's coordinates. A
// resized frame keeps its inner top left, so its place and its content stay.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"

constexpr ClassID kAddToHierarchyCmdBoss{0x2C19};        // 11289
constexpr ClassID kResizeItemsCmdBoss{0x2C28};           // 11304
constexpr PMIID IID_IADDTOHIERARCHYCMDDATA{0x2C12};      // 11282
constexpr PMIID IID_IRESIZEITEMSCMDDATA{0x1F4F4};

class IAddToHierarchyCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IADDTOHIERARCHYCMDDATA;
  virtual void Set(UID parent, int32 index) = 0;  // index -1: after the last child (front)
  virtual UID GetParent() const = 0;
  virtual int32 GetIndex() const = 0;
};

class IResizeItemsCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IRESIZEITEMSCMDDATA;
  virtual void Set(double width, double height) = 0;
  virtual double GetWidth() const = 0;
  virtual double GetHeight() const = 0;
};
