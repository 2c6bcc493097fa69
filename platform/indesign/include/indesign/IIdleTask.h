// Idle tasks: work the host runs when the user does nothing. A task installed with an
// interval runs when that many milliseconds of host time have passed; its RunTask answers
// the milliseconds until its next call (a negative answer: at the next idle pass). The
// host's idle loop (OzRunIdle) also runs the scheduled commands.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"

class IdleTimer;  // the host's time budget of one pass (not used here)

class IIdleTask : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IIDLETASK;
  // flags: 0, or kUserActive while user events are pending.
  enum { kUserActive = 1 };
  virtual int32 RunTask(uint32 flags, IdleTimer* timer) = 0;
  virtual void InstallTask(uint32 firstCallMs) = 0;
  virtual void UninstallTask() = 0;
  virtual const char* TaskName() = 0;
};

// Base of idle tasks; installing keeps the task alive until it is uninstalled.
class K2_API CIdleTask : public CPMUnknown<IIdleTask> {
 public:
  using CPMUnknown<IIdleTask>::CPMUnknown;
  void InstallTask(uint32 firstCallMs) override;
  void UninstallTask() override;
  const char* TaskName() override { return "idle task"; }
};

// One idle pass after `elapsedMs` of host time (the tick clock advances with it): every
// due task runs once, in the order installed, then the scheduled commands. The number of
// tasks run.
K2_API int32 OzRunIdle(uint32 elapsedMs, uint32 flags = 0);
K2_API int32 OzInstalledIdleTaskCount();
