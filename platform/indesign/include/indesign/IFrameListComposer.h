// Composition of a frame list (on every frame list), and the recompose command.
//
// Both bring the composer up to date (TextComposer::Recompose) through the frame asked for; what
// was asked is kept as well, for tests and the host program, through OzTakeRecomposeRequests.
//
// Composing tells the document: each frame whose range of the story changed since it was last
// composed is announced on the document's subject (change kTextFrameComposedMessage, 554,
// protocol IFrameList, the frame's subject named), inside the command that composed or, when
// the host is idle, outside any command. Undo does not announce it again: the next composition
// does.
#pragma once
#include <vector>

#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

class IFrameListComposer : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFRAMELISTCOMPOSER;
  // Composes the frames up to frame n of the list; -1: through the last.
  virtual void RecomposeThruNthFrame(int32 n) = 0;
};

// What was asked to be recomposed, oldest first; the list is emptied.
struct OzRecomposeRequest {
  IDataBase* db = nullptr;
  UID frameList;  // the frame list composed (IFrameListComposer), or of the frame (command)
  UID frame;      // the frame recomposed through (command); kInvalidUID from the composer
  int32 index = -1;  // the composer's frame index
  int32 undoability = 0;  // the command's (ICommand::Undoability)
};
K2_API std::vector<OzRecomposeRequest> OzTakeRecomposeRequests();
// Composes every frame list of the open documents, as the host's idle loop does first
// (OzRunIdle); the number of frames announced.
K2_API int32 OzComposeDocuments();
