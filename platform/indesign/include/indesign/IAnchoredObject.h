// Objects anchored in text. An inline object sits on an anchor character (U+FFFC) of a
// story and holds the anchored frame as its one child; a table frame is anchored the same
// way, on its table's anchor character. The story keeps its anchored objects in text
// order (IStoryThreadDict), so an anchor's index follows the text as it is edited.
//
//   command                          item list before -> after    data
//   kInlineInsertCmdBoss (0x20A)     page items -> the inlines     IUIDData (the story),
//                                                                  IIntData (text index;
//                                                                  -1 before the final return)
//   kAnchoredObjectSettingsCmdBoss   inline objects                IAnchoredObjectData,
//   (0x2D4)                                                        IIntData (-1: all settings)
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"

#include "indesign/IDataBase.h"
#include "indesign/IGenericData.h"

// The anchor interface (0x282) of an inline object or a table frame.
class IAnchor : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IANCHOR;
  virtual UID GetTextModelUID() const = 0;
  virtual int32 GetAnchorCharCount() const = 0;  // 1 while anchored
  virtual int32 GetAnchorIndex() const = 0;      // in the story; -1 when the anchor is gone
};

// Bounds of an inline object (0x3702): its anchored frame's, in pasteboard coordinates.
class IInlineBounds : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IINLINEBOUNDS;
  virtual PMRect GetInlineBounds() const = 0;
};

// Of an inline object: the story it is anchored in.
class IInlineData : public IValueData<UID> {
 public:
  static constexpr PMIID kDefaultIID = IID_IINLINEDATA;
  UID GetStoryUID() const { return Get(); }
  void SetStoryUID(UID story) { Set(story); }
};

// Of an inline object: the settings of the anchored object, in the host's order; the
// document workspace keeps the defaults of new ones.
class IAnchoredObjectData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IANCHOREDOBJECTDATA;
  struct Settings {
    int32 position = 0;           // 0 inline, 1 above line, 2 custom
    int32 anchoredSide = 0;       // the side of the frame the object is aligned with
    int32 alignment = 0;          // 0 left, 1 centre, 2 right, 3 towards spine
    int32 anchorPoint = 0;        // the point of the object on the anchor
    int32 horizontalRef = 0;      // what horizontal positions are relative to
    int32 verticalRef = 0;
    int32 verticalAlignment = 0;  // inline objects: 0 on the baseline, 1 on the top of the line
    PMPoint offset;               // of the object from its anchor
    PMReal spaceBefore = 0;
    bool keepWithinFrame = false;
    bool preventManualPositioning = false;
    bool relativeToSpine = false;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  virtual const Settings& GetSettings() const = 0;
  virtual void SetSettings(const Settings& s) = 0;
  // True for an object anchored in text (not the workspace's defaults): it moves with its
  // anchor, never on its own.
  virtual bool IsAnchored() const = 0;
};
