// What the snapshot benchmarks share: the descriptor of their three-field tab-delimited
// snapshots (key "Code", then "Name" and "Price"), the import options that read them and the
// host file of a path in the scratch folder.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/tbxdd.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"

inline tbxdd_tuple* Descriptor() {
  static tbxdd_tuple* tuple = [] {
    const char text[] = "\t*Code\tName\tPrice\r";
    Handle h = NewHandle(Size(sizeof text - 1));
    std::memcpy(*h, text, sizeof text - 1);
    const UniChar name[] = {'B', 'e', 'n', 'c', 'h', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    tbxdd_tuple* t = nullptr;
    if (!tbxdd_createtuple(&t, OzFile(), name, h, noMap, 0, nullptr)) std::abort();
    DisposeHandle(h);
    return t;
  }();
  return tuple;
}

inline OzDataImportOptions TabOptions() {
  OzDataImportOptions o;
  o.mFieldDelimiter = '\t';
  o.mRepeatSeparator = ';';
  o.mRecordDelimiter = '\r';
  o.mQuoteChar = -1;
  return o;
}

// The file at a POSIX path whose name is plain ASCII (the benchmarks' own files).
inline OzFile FileAt(const std::string& posixPath) {
  const size_t slash = posixPath.rfind('/');
  FSRef parent;
  if (OzFSRefFromPOSIXPath(posixPath.substr(0, slash).c_str(), &parent) != noErr) std::abort();
  const std::string name = posixPath.substr(slash + 1);
  HFSUniStr255 uname{};
  uname.length = UInt16(name.size());
  for (size_t i = 0; i < name.size(); ++i) uname.unicode[i] = UniChar(UInt8(name[i]));
  return OzFile(parent, &uname);
}
