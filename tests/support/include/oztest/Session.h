// The session fixture of the tests over the InDesign substitute: each test starts with a
// fresh session, no armed command failure, no global error and no undo history; after it
// the history and the session go, every object reference the test took must have been
// given back (the leak check), and no registration may have been refused.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/K2Registry.h"

namespace oztest {

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    OzResetSession();
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    OzClearUndoHistory();
    mBaseRefs = K2ObjectModel::GetLiveReferenceCount();
  }
  void TearDown() override {
    OzClearUndoHistory();  // its steps hold their commands
    OzResetSession();
    EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), mBaseRefs) << "leaked references";
    // A refused registration leaves a class without what it was meant to have.
    for (const std::string& line : K2ObjectModel::TakeRegistrationProblems()) ADD_FAILURE() << line;
  }

 private:
  int32 mBaseRefs = 0;
};

// A session with a plug-in's classes registered as its module registers them, before the
// session starts, and unregistered after it ends.
class PlugInSessionTest : public SessionTest {
 protected:
  PlugInSessionTest(void (*registerAll)(PluginID), PluginID plugIn) : mRegisterAll(registerAll), mPlugIn(plugIn) {}
  // What the test registers beside the plug-in before the session starts.
  virtual void RegisterMore() {}
  void SetUp() override {
    mRegisterAll(mPlugIn);
    RegisterMore();
    SessionTest::SetUp();
  }
  void TearDown() override {
    SessionTest::TearDown();
    K2ObjectModel::UnregisterPlugIn(mPlugIn);
  }

 private:
  void (*mRegisterAll)(PluginID);
  PluginID mPlugIn;
};

}  // namespace oztest
