// Drawing. The host draws a page item into a graphics port: the item's own drawing, its
// text run by run with the text adornments the runs' attributes ask for, then the item's
// adornments. Nothing reaches a screen here: the one port is a recording port that keeps
// every call in order, so tests and the host program read back what was drawn.
//
// Coordinates are points: a frame's text in the inner coordinates of its column item (the
// composer's), a page item's adornments in the item's own.
#pragma once
#include "indesign/K2Export.h"
#include <string>
#include <vector>

#include "indesign/IDTypes.h"

class IGraphicsPort {
 public:
  virtual ~IGraphicsPort() = default;
  virtual void newpath() = 0;
  virtual void rectpath(const PMRect& r) = 0;  // adds the rectangle to the current path
  virtual void setrgbcolor(PMReal r, PMReal g, PMReal b) = 0;  // 0 to 1 each
  virtual void fill() = 0;  // fills the current path with the current colour
};

// Keeps every call as a line: "newpath", "rectpath L T R B", "setrgbcolor R G B", "fill",
// numbers rounded to 0.001.
class K2_API K2RecordingPort : public IGraphicsPort {
 public:
  void newpath() override;
  void rectpath(const PMRect& r) override;
  void setrgbcolor(PMReal r, PMReal g, PMReal b) override;
  void fill() override;
  const std::vector<std::string>& Calls() const { return fCalls; }

 private:
  std::vector<std::string> fCalls;
};

// What a drawing hands every drawer: the port (and nothing else here).
class GraphicsData {
 public:
  explicit GraphicsData(IGraphicsPort* port) : fPort(port) {}
  IGraphicsPort* GetGraphicsPort() const { return fPort; }

 private:
  IGraphicsPort* fPort;
};

// Draw flags a drawing carries (the host's; drawers decide what they skip).
enum : int32 {
  kK2DrawPrinting = 0x200,  // drawn for output, not for the screen
  kK2DrawPreview = 0x1000,  // a quick preview (a drag, say)
};

// Draws page item `item` into the port: a text frame's text (each run with its text
// adornments), then the adornments of the item's adornment list that will draw. The number
// of drawers called (adornments asked to draw).
K2_API int32 K2DrawPageItem(IDataBase* db, UID item, GraphicsData* gd, int32 flags);
