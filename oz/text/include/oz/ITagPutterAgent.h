// ITagPutterAgent: how every tag writer (CTaggedTextPutter) hands its output to a client.
//
// Order of calls in one entry operation (PutStory, PutItem, PutItems):
//   OnNewPAttrRun, OnNewCAttrRun   as the output pass meets paragraph and character runs
//   OnPageItemEnter ... OnPageItemExit   around each page item written
//   HandleSpecialRun               a run the writer does not write itself
//   PutText                        each full buffer, and the rest at the end of the output pass;
//                                  a UTF-16 surrogate pair never spans two calls
// A non-zero result becomes the writer's error: from then on nothing more reaches the agent
// and every entry operation returns it. OnInit and OnCompletion belong to the drivers.
#pragma once
#include <cstdint>

#include "oz/tstring.h"

class OzParagraphAttributeMgr;
class OzCharacterAttributeMgr;
class OzPageItem;
class OzCAttrRun;

class ITagPutterAgent {
 public:
  virtual ~ITagPutterAgent() = default;
  virtual int32_t OnInit() = 0;
  virtual int32_t OnNewPAttrRun(OzParagraphAttributeMgr& run) = 0;
  virtual int32_t OnNewCAttrRun(OzCharacterAttributeMgr& run) = 0;
  virtual int32_t OnPageItemEnter(const OzPageItem& item) = 0;
  virtual int32_t OnPageItemExit(const OzPageItem& item) = 0;
  virtual void OnCompletion() = 0;
  virtual int32_t HandleSpecialRun(const OzCAttrRun& run) = 0;
  virtual int32_t PutText(unsigned short* units, uint32_t count) = 0;
};

class CTagPutterAgent : public ITagPutterAgent {
 public:
  int32_t OnInit() override { return 0; }
  int32_t OnNewPAttrRun(OzParagraphAttributeMgr&) override { return 0; }
  int32_t OnNewCAttrRun(OzCharacterAttributeMgr&) override { return 0; }
  int32_t OnPageItemEnter(const OzPageItem&) override { return 0; }
  int32_t OnPageItemExit(const OzPageItem&) override { return 0; }
  void OnCompletion() override {}
  int32_t HandleSpecialRun(const OzCAttrRun&) override { return 0; }
  int32_t PutText(unsigned short*, uint32_t) override { return 0; }
};

// Appends what is written to a string it does not own.
class IDTagPutterAgent : public CTagPutterAgent {
 public:
  explicit IDTagPutterAgent(tstring& out) : mOut(out) {}
  int32_t PutText(unsigned short* units, uint32_t count) override {
    mOut.append(units, count);
    return 0;
  }

 private:
  tstring& mOut;
};
