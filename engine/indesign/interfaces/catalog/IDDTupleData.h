// IDDTupleData: the current data-descriptor reference kept on the session workspace: the
// folder holding the descriptor (its name is the data set's name), the descriptor's file
// name and the chosen map. Changed only through SetDDTupleCmd.
#pragma once
#include "catalog/TabulonID.h"
#include "indesign/IPMUnknown.h"
#include "mac/MacTypes.h"

class OzFile;

class IDDTupleData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IDDTUPLEDATA;
  // Replaces all three (the name cut to 255 units, the map name to 63 bytes). The
  // persistent form keeps its old values and returns false when the folder cannot be
  // aliased.
  virtual bool Set(const OzFile& ddSet, const UniChar* ddName, const unsigned char* mapName) = 0;
  virtual const OzFile& GrabDDSet() const = 0;       // an empty name: no reference
  virtual const UniChar* GrabDDName() const = 0;     // terminated
  virtual const unsigned char* GrabDDMapName() const = 0;  // length-prefixed, system encoding
};
