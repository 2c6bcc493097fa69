// The data-snapshot tests' fixture: a snapshot file in a scratch folder, its descriptor,
// opening, closing and field access by key.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../btree/tests/BTreeTestSupport.h"
#include "EngineTestSupport.h"
#include "engine/BTree.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"

namespace snaptest {

using oztest::A;
using oztest::PStr;
using oztest::T;

// The B-tree tests' file helpers: whole files by POSIX path, OzFiles in a folder.
using btreetest::Exists;
inline std::string ReadFile(const std::string& path) { return btreetest::ReadAll(path); }
inline OzFile FileAt(const std::string& dir, const std::string& name) {
  return btreetest::FileAt(dir + "/" + name);
}

struct Dates {
  UInt32 created = 0, modified = 0;
  bool operator==(const Dates& o) const { return created == o.created && modified == o.modified; }
};

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    options.mFieldDelimiter = '\t';
    options.mRepeatSeparator = ';';
    options.mRecordDelimiter = '\r';
    options.mQuoteChar = -1;
    Descriptor("\t*Code\tName\tPrice\r");
    // Temporary index files go to a folder of their own, apart from the logs' files.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, temp.path().c_str());
  }
  void TearDown() override {
    Close();
    dd.reset();  // session logs' files are forks in the XTension's build
    log.End();
    EXPECT_EQ(0, OzFileOpenForkCount());
    OzFileResetFaults();
    OzMemResetFailure();
  }

  void Descriptor(const std::string& text) { dd = std::make_unique<oztest::Loaded>(text); }
  tbxdd_tuple* tuple() { return dd->tuple; }

  std::string Path(const std::string& name = "data.tsv") { return dir.path() + "/" + name; }
  OzFile File(const std::string& name = "data.tsv") { return FileAt(dir.path(), name); }
  void Write(const std::string& bytes, const std::string& name = "data.tsv") {
    dir.Write(name, bytes);
  }
  Dates DatesOf(const std::string& name) {
    Dates d;
    EXPECT_EQ(noErr, File(name).GetFileTimes(&d.created, &d.modified));
    return d;
  }

  SInt16 Open(bool writable = false, bool writeback = true, const std::string& name = "data.tsv") {
    Close();
    return tbxio_createstatesnap(&state, File(name), nullptr, writable, writeback, options,
                                 charset, tuple(), log.log());
  }
  void Close() {
    if (state) tbxio_deletestate(&state, tuple(), log.log());
  }

  // The field's value, or "#<result>" when reading fails.
  std::string Get(const std::string& key, const std::string& field = "Name") {
    tstring value;
    int32_t error = 0;
    Str255 text;
    SInt16 r = tbxio_getfieldwithkey(&value, &error, text, PStr(key), PStr(field), -1, state, tuple());
    return r ? "#" + std::to_string(r) : A(value);
  }
  SInt16 Set(const std::string& key, const std::string& field, const tstring& value, bool create = false) {
    int32_t error = 0;
    Str255 text;
    return tbxio_setfieldwithkey(nullptr, &error, text, &value, PStr(key), PStr(field), 0, nullptr,
                                 state, tuple(), create);
  }

  oztest::LogCapture log;
  oztest::TempFolder dir, temp;
  OzDataImportOptions options;
  tbxio_charset charset = kTbxioMacRoman;
  std::unique_ptr<oztest::Loaded> dd;
  tbxio_state* state = nullptr;
};

inline const char kThree[] = "A1\tAnvil\t10\rB2\tBolt\t2\rC3\tCrank\t7\r";

}  // namespace snaptest
