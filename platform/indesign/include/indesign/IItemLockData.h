// Locks of an item; a story carries them for its text. Changed only by the story-lock
// command (kSetStoryLockCmdBoss: item list the story, IBoolData lock or unlock).
//
// Stream form: 4 bytes, the set of locks, one bit per kind (bit k for kind k).
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"

class IItemLockData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IITEMLOCKDATA;
  enum LockKind : int32 { kStoryLock = 1 };  // a story's text and frames stay as they are
  virtual bool16 GetLock(LockKind kind) const = 0;
  virtual void SetLock(LockKind kind, bool16 on) = 0;
};
