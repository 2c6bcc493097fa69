// What the snapshot benchmarks share: the descriptor of their three-field tab-delimited
// snapshots (key "Code", then "Name" and "Price") and the import options that read them.
#pragma once
#include <cstdlib>
#include <cstring>

#include "engine/tbxdd.h"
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
