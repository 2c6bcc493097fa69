// Runs idhost in this test program, as its command line would, and checks that the run
// left no object model references behind.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"

namespace idhosttest {

struct HostRun {
  int status;
  std::string out, err;
};

// idhost with these command-line arguments.
inline HostRun HostWithArgs(std::vector<std::string> args) {
  int32 refs = K2ObjectModel::GetLiveReferenceCount();
  args.insert(args.begin(), "idhost");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  int status = IdHostMain(int(argv.size()), argv.data(), out, err);
  EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), refs) << "leaked references";
  return {status, out.str(), err.str()};
}

// idhost running these actions, each given with -e.
inline HostRun Host(const std::vector<std::string>& actions) {
  std::vector<std::string> args;
  for (const auto& a : actions) {
    args.push_back("-e");
    args.push_back(a);
  }
  return HostWithArgs(std::move(args));
}

}  // namespace idhosttest
