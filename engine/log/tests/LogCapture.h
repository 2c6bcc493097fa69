// Test support: a session log over the engine's texts and the test message list, whose
// temporary file lives in a folder of the test's own, so that tests can read back what
// was logged.
#pragma once
#include <filesystem>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "mac/Folders.h"
#include "mac/Resources.h"
#include "oztest/ScratchFolder.h"

namespace oztest {

// A scratch folder with the names of its files, removed with them at the end.
class TempFolder {
 public:
  const std::string& path() const { return mFolder.path(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path().c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    mFolder.Write(name, bytes);
  }

 private:
  ScratchFolder mFolder{"oztest"};
};

// The engine's texts with the test message list over them ("#N|#N ^1 / ^2 / ...").
// Open for the whole test program; closed at its exit, which frees the loaded texts.
inline void OpenEngineTexts() {
  struct Texts {
    SInt16 engine = -1, messages = -1;
    void Open() {
      engine = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
      messages = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine_testmessages.rsrc", fsRdPerm);
    }
    Texts() { Open(); }
    ~Texts() {
      if (messages != -1) CloseResFile(messages);
      if (engine != -1) CloseResFile(engine);
    }
  };
  static Texts texts;
  // A module that a test loaded opened the same file (and got its number) and closed it
  // when it was unloaded: both are opened again, in their order.
  const SInt16 current = CurResFile();
  UseResFile(texts.engine);
  const bool open = ResError() == noErr;
  UseResFile(current);
  if (!open) {
    if (texts.messages != -1) CloseResFile(texts.messages);
    texts.Open();
  }
  ozlog_initialize(29600, 30250, 29590, 1);
}

class LogCapture {
 public:
  explicit LogCapture(ozlog_level minlevel = kOzLogLevel0) {
    OpenEngineTexts();
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, mTemp.path().c_str());
    ozlog_startsession(&mState, 2, 0, minlevel, OzFourCC("OZTQ"));
  }
  ~LogCapture() {
    ozlog_endsession(&mState, 1, nullptr);
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
  }
  // Ends the session early (its file goes); the destructor's end then does nothing more.
  void End() { ozlog_endsession(&mState, 1, nullptr); }
  ozlog_state* log() { return &mState; }
  ozlog_state& state() { return mState; }
  const TempFolder& folder() const { return mTemp; }

  // The log file's bytes so far.
  std::string Bytes() {
    ozlog_fileflush(&mState);
    std::vector<std::string> files = mTemp.Files();
    if (files.size() != 1) return "";
    std::ifstream in(mTemp.path() + "/" + files[0], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Lines after the start label, without bullets.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string all = Bytes();
    size_t start = all.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // the XTension's file: UTF-8 with a mark
    bool first = true;
    while (start < all.size()) {
      size_t end = all.find('\r', start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      start = end + 1;
      if (first) {
        first = false;
        continue;
      }
      size_t b = 0;  // bullets: Mac Roman, or UTF-8 in the XTension's file
      while (b < line.size())
        if (static_cast<unsigned char>(line[b]) == 0xA5)
          ++b;
        else if (line.compare(b, 3, "\xE2\x80\xA2") == 0)
          b += 3;
        else
          break;
      lines.push_back(line.substr(b));
    }
    return lines;
  }
  // Numbers of the test messages logged, in order.
  std::vector<int> Messages() {
    std::vector<int> numbers;
    for (const std::string& line : Lines()) {
      size_t hash = line.find('#');
      if (hash != std::string::npos) numbers.push_back(std::atoi(line.c_str() + hash + 1));
    }
    return numbers;
  }
  // The line of the first message with that number, or empty.
  std::string Line(int message) {
    std::string tag = "#" + std::to_string(message) + " ";
    for (const std::string& line : Lines())
      if (line.find(tag) != std::string::npos) return line;
    return "";
  }
  bool Logged(int message) { return !Line(message).empty(); }
  // How many times the message was logged.
  long Count(int message) {
    std::vector<int> m = Messages();
    return long(std::count(m.begin(), m.end(), message));
  }

 private:
  TempFolder mTemp;
  ozlog_state mState{};
};

}  // namespace oztest
