// ITabulonUpdate: one update of a document from a data source, or of the data from the
// document, for host programs that drive the plug-in without its menus (on the session
// workspace). The data descriptor, the data source and the log session are the update's
// own: it reads the descriptor, opens the source, walks inside one command sequence (one
// undo step), closes the source (a changed snapshot is written back) and reports the log's
// summary.
#pragma once
#include <cstdint>
#include <string>

#include "catalog/TabulonID.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMUnknown.h"

class IDataBase;

struct TabulonUpdateRequest {
  int16_t opcode = 0;     // 0 update document, 1 replace keys, 2 update data
  int32_t kind = 0;       // 0 snapshot, 1 ODBC, 2 FileMaker
  std::string descriptor; // POSIX path of the data descriptor (its folder is the data set)
  std::string data;       // snapshot: POSIX path of the data file
  std::string map;        // the descriptor's map; empty: its default map
  uint16_t flags = 0;     // walk flags: 4 the data is partial, 8 create missing records
  int32_t spread = -1;    // >= 0: that spread only
  UID item;               // valid: that frame only (a group: its members)
  long start = -1, end = -1;  // with item: that text range of its story
};

struct TabulonUpdateResult {
  int16_t walked = 0;     // 1 the walk ran to its end, 0 it stopped (see the summary)
  long count = 0;         // links handled
  int16_t closed = 1;     // 0 a snapshot was not written back as it closed (see the summary)
  int32_t errors = 0;     // errors and fatal errors the walk logged (links it did not do)
  std::string summary;    // the log's summary (UTF-8); empty when nothing was logged
  std::string error;      // why no walk ran; empty when one did
};

class ITabulonUpdate : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABULONUPDATE;
  virtual TabulonUpdateResult Update(IDataBase* document, const TabulonUpdateRequest& request) = 0;
};
