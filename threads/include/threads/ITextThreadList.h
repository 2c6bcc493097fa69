// The thread model: a thread's name, the document's threads with its default thread, and
// the thread link a frame list carries. Operations are in slot order after IPMUnknown's.
//
// Where they live: a thread is an object of class kStrandexTextThreadBoss in the document's
// database (ITextThreadData, a subject); the document's workspace carries ITextThreadList;
// every frame list carries ITextThreadUID and, under IID_ITHREADORPHANED, an IBoolData that
// says it is an orphan of its thread (bound, but out of automatic flow).
#pragma once
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"
#include "threads/StrandexID.h"

class ITextThreadData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTTHREADDATA;
  // Stores a copy of the name, then translates the copy: a string key of the plug-in's
  // table becomes its text.
  virtual void Set(const PMString& name) = 0;
  virtual const PMString& GetThreadName() const = 0;
};

class ITextThreadList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTTHREADLIST;
  // The threads other than the default one, in the order they were added.
  virtual int32 GetTextThreadCount() const = 0;
  virtual int32 GetTextThreadIndex(const UID& thread) const = 0;  // -1
  // Caseless; the last matching position wins; -1 for "" (the default is never found).
  virtual int32 GetTextThreadIndex(const PMString& name) const = 0;
  virtual UID GetNthTextThreadUID(int32 n) const = 0;              // kInvalidUID
  virtual ITextThreadData* QueryNthTextThread(int32 n) const = 0;  // counted; nil
  // Each of these three changes (and marks) the list only when it really changes.
  virtual void AddTextThread(const UID& thread) = 0;
  virtual void RemoveTextThread(const UID& thread) = 0;
  virtual void SetDefaultTextThread(const UID& thread) = 0;
  virtual UID GetDefaultTextThreadUID() const = 0;  // kInvalidUID when none was ever made
};

// The thread a frame list is bound to (kInvalidUID: unbound).
class ITextThreadUID : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTTHREADUID;
  virtual void SetUID(const UID& thread) = 0;
  virtual UID GetUID() const = 0;
};
