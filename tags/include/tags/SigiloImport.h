// An import of Sigilo tag text into a story: the driver sigilo_gettext, which runs one
// SigiloScanner over the stream inside one named command sequence (one undo step), and the
// agent SigiloScannerAgent, which puts what the reader delivers into the story: text with
// its character and paragraph attributes, style definitions and applications, and the
// messages of problems, written into the text where they arose when the settings ask for it.
//
// The agent's calls from the reader (ITagScannerAgent.h) in one run: OnInit binds the
// reader's running attributes to the story's pending ones; PutText inserts at the story's
// insertion point (a paragraph at a time reaches the host); OnNewParagraph redraws the
// views of the main story now and then; AddPStyle and AddCStyle add a style the document
// lacks (a definition never changes an existing style); OnScannerError writes a message, or
// ends the import for a translation table that could not be read; OnCompleted gives a last
// paragraph without its return its attributes. PutPageItem makes a box (anchored at the
// insertion point or placed on a spread, SigiloImportItems.cpp); a text box's text goes into
// its own story until ExitTextItem, up to eight boxes inside each other; GroupItems groups
// items made earlier, which every free box and group enters in a ring of the last 100;
// FindFile finds a named file beside the document's file, then beside the tag file.
#pragma once
#include <cstdint>
#include <vector>

#include "oz/OzRect.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzTextAttributeMgr.h"
#include "tags/SigiloPageItemOptions.h"
#include "tags/SigiloPrefs.h"

class OzPageItem;
class OzTextStream;
class XPageItem;
class SigiloScanner;
class XStory;

// Import result: 0, a Mac OS error, or an alert code of the registered list (one message
// inserted: entry 4; several: entry 5 with ^0 the count; a translation table unread: entry 6
// with ^0 its OS error). -50 for a missing story or stream. A null prefs keeps sigilo_settings.
int16_t sigilo_gettext(XStory* story, OzTextStream* stream, const sigiloprefs* prefs);

// An error text: item 11 of list 20000, the message, then (a token given) item 14 and the
// token, (a number not 0) item 15 and the number, and item 13; each part cut to what fits
// into capacity units (terminator included). message and token are length-prefixed bytes.
void sigilo_formaterror(const unsigned char* message, const unsigned char* token, long number,
                        unsigned short* out, unsigned long capacity);

// After a frame changed size: its left and top from rect, its size kept, moved back onto the
// pasteboard [0, width] x [0, height] when it sticks out; set only when that differs.
void sigilo_recomputeplaceaftershrink(OzPageItem& item, sigilo_placesize& placement, const OzRect& rect,
                                      double pasteboardWidth, double pasteboardHeight);

// One level of the text-box stack.
struct sigilo_flowstate {
  bool active = false;          // the box of this level was made; text for it is dropped otherwise
  bool spaceAfterPending = false;
  double spaceAfter = 0;
  sigilo_placesize placement;   // the box's, saved on entry
  UID box;                      // the text frame
  OzRect rectangle{};           // the box's placed rectangle, saved on entry
  UID lastAnchored;             // the outer story's last anchored item
  OzRef<XStory> outerStory;
  long paragraphStart = -1, linkStart = -1, markStart = -1;
  std::vector<UID> topAligned;  // top-aligned anchored items made inside the box
};

class SigiloScannerAgent : public OzStoryTSAgent {
 public:
  static constexpr int32_t kMaxLevel = 7;  // levels 0..7 are text boxes
  static constexpr int32_t kRingSize = 100;

  SigiloScannerAgent(const SigiloScanner& scanner, XStory* story, bool insertErrors, const OzTextStream* stream);
  ~SigiloScannerAgent() override;

  int32_t OnInit(OzTextAttributeMgr& attributes) override;
  int32_t OnNewParagraph(OzTextAttributeMgr& attributes) override;
  int32_t OnScannerError(int32_t code, const unsigned char* token, int32_t number) override;
  void OnCompleted(OzTextAttributeMgr& attributes) override;
  int32_t PutText(unsigned short* units, uint32_t count) override;
  int32_t PutIDTaggedText(const unsigned short* units, uint32_t count) override;
  int32_t AddCStyle(OzCharacterStyleInfo& style, bool applied) override;
  int32_t AddPStyle(OzParagraphStyleInfo& style, bool applied) override;
  int32_t PutPageItem(const OzPageItemInfo& info, TSPageItemOptions& options) override;
  int32_t ExitTextItem(TSPageItemOptions& options) override;
  int32_t GroupItems(const int32_t* backs, uint32_t count) override;
  // Marks, mark references and sub-story names over the run from the last start kind.
  int32_t PutHiddenText(uint32_t kind, const unsigned short* text, uint32_t length) override;
  // Null: a link run starts; index -1: it ends with the link; 0..100: the link goes on the
  // last anchored item or the ring entry that many back.
  int32_t ApplyTag(tbx_keyfield* link, int32_t index) override;
  // At the main story only; a thread frame list missing on the page ends the import (alert 7).
  int32_t ApplyMaster(int32_t master, bool pageOnly, bool unlessSame) override;
  // 0 and the file, or -43 when nothing (or a folder) is found there.
  int32_t FindFile(OzFile* file, const tstring& path) override;

  // Anchored items lined up with the top of their line's ascent once it is composed.
  void ProcessTopAlignedAnchoredItems();
  void AddTopAlignedAnchoredItem(const OzPageItem& item);
  void KeepAnchoredPosition(const OzPageItem& item, const OzPageItemInfo& info);
  void PutOnAnchor(XPageItem& item);
  // The ring entry made `back` box or group operations ago (1..100); 0 outside.
  UID RingEntry(int32_t back) const;

  void SetStory(XStory* story);  // the current target (counted); the reader's attributes follow it
  // The scanner's current token as the error token (at most 15 characters).
  void SetErrorTag();
  void SetErrorTag(const char* token);
  void InsertError(int16_t list, int32_t code, const unsigned char* token, long number);
  void InsertNativeError(int32_t code, const unsigned char* token, long number);

  int32_t GetErrorCount() const { return mErrorCount; }
  int16_t GetLevel() const { return mLevel; }
  XStory* GetStory() const;

 protected:
  // Text can go to the current story: the main story, or an active text box.
  bool HasValidTarget() const;
  // Ends an operation: its error (when insert-errors is on) as a message, then cleared.
  void FinishOperation();
  long InsertionPoint() const;
  void PutMessage(const unsigned char* message, const unsigned char* token, long number);
  void RingPut(UID item);
  void PlaceFreeItem(XPageItem& item, const sigilo_placesize& place, const TSPageItemOptions& options);
  void PlaceByReference(OzRect& r, const OzPageItem& reference, const sigilo_placesize& place, bool text);
  void OpenTextBox(XPageItem& item, const sigilo_placesize& place);
  void PlacePicture(XPageItem& item, const OzPageItemInfo& info, const TSPageItemOptions& options, const OzFile* file);
  void TakeParagraphSpacing(const OzPageItem& item, const sigilo_placesize& place);

  const SigiloScanner& mScanner;
  const OzTextStream* mStream;
  OzTextAttributeMgr* mAttributes = nullptr;  // the reader's running attributes, from OnInit
  int16_t mLevel = -1;
  sigilo_flowstate mFlow[kMaxLevel + 1];
  std::vector<UID> mTopAligned;
  int32_t mError = 0;
  unsigned char mErrorToken[16] = {};
  bool mInsertErrors;
  long mParagraphStart = -1;
  long mLinkStart = -1;
  long mMarkStart = -1;
  int32_t mErrorCount = 0;
  OzCharacterAttributeMgr::OzCAttributeSet mErrorAttributes;
  OzRect mPlacement{};
  bool mLeadingPending = false;
  double mLeading = 0;
  bool mSpaceAfterPending = false;
  double mSpaceAfter = 0;
  OzRect mPasteboard{};
  uint32_t mRedrawTick = 0;
  UID mLastAnchored;
  UID mRing[kRingSize];
  int32_t mRingIndex = 0;
};
