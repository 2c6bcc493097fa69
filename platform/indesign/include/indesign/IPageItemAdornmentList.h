// Page-item adornments: the classes of the extra drawing a page item carries (a frame's
// marker, say), each at a draw order, kept with the item in the document. Plug-ins add and
// remove them through the two adornment commands, whose IClassIDData names the adornment's
// class and whose item list names the page items.
#pragma once
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"

class IPageItemAdornmentList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPAGEITEMADORNMENTLIST;
  // Draw orders; an adornment drawn after the frame's own drawing uses kAfterShape.
  enum : int32 { kBeforeShape = 1, kAfterShape = 256 };
  // The adornments of one draw order, in the order they were added.
  virtual std::vector<ClassID> GetAdornments(int32 drawOrder) const = 0;
  virtual bool HasAdornment(ClassID adornment) const = 0;  // at any draw order
  // Adding one the item has already, or removing one it lacks, changes nothing.
  virtual void AddAdornment(ClassID adornment, int32 drawOrder) = 0;
  virtual void RemoveAdornment(ClassID adornment) = 0;
};

// The class id a command works with (the adornment commands: the adornment's class).
class IClassIDData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICLASSIDDATA;
  virtual void Set(ClassID cls) = 0;
  virtual ClassID GetClassID() const = 0;
};

// kAddPageItemAdornmentCmdBoss and kRemovePageItemAdornmentCmdBoss (HostIDs.h) add the
// IClassIDData's adornment (draw order kAfterShape) to every item of the item list, or
// remove it; items without an adornment list are passed over.
