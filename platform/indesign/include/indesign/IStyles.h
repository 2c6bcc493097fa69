// Paragraph and character styles in style groups.
//
// The document workspace holds one style-group manager per kind (0xCA0C paragraph styles,
// 0xCA0D character styles). Each has a root group and a root style, the style that stands
// for no style ("[No Paragraph Style]", "[None]"); every other style is based, directly or
// through others, on the root style, which carries the document's default attributes.
// Groups and styles are nodes of one tree: kind 3 the root group, 1 a group, 2 a style.
// A full style path joins the group names and the style name with U+E00B.
#pragma once
#include "indesign/K2Export.h"
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/ITextAttributes.h"

constexpr UniChar kStylePathSeparator = 0xE00B;

// A style: name, based-on style, next style, for a paragraph style its character style,
// and its own attributes.
class IStyleInfo : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTYLEINFO;
  virtual const PMString& GetName() const = 0;
  virtual void SetName(const PMString& name) = 0;
  virtual UID GetBasedOn() const = 0;
  virtual void SetBasedOn(UID style) = 0;
  virtual UID GetNextStyle() const = 0;
  virtual void SetNextStyle(UID style) = 0;
  virtual UID GetCharStyle() const = 0;  // paragraph styles; kInvalidUID for none
  virtual void SetCharStyle(UID style) = 0;
  virtual bool IsParagraphStyle() const = 0;
  virtual void SetIsParagraphStyle(bool on) = 0;
  virtual const AttributeBossList& GetAttributes() const = 0;  // its own, not the based-on ones
  virtual void SetAttributes(const AttributeBossList& list) = 0;
};

// A node of a style-group tree (groups and styles).
class IStyleGroupHierarchy : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTYLEGROUPHIERARCHY;
  enum NodeKind : int32 { kGroupNode = 1, kStyleNode = 2, kRootNode = 3 };
  virtual int32 GetNodeKind() const = 0;
  virtual void SetNodeKind(int32 kind) = 0;
  virtual PMString GetName() const = 0;  // a style's name is its IStyleInfo's
  virtual void SetName(const PMString& name) = 0;
  virtual UID GetParentUID() const = 0;
  virtual void SetParentUID(UID parent) = 0;
  virtual int32 GetChildCount() const = 0;
  virtual UID GetChildUID(int32 n) const = 0;
  virtual void AddChild(UID child, int32 at) = 0;  // at -1: at the end
};

// The style-group manager of one kind (interface 0xCA0C or 0xCA0D of the document workspace).
class IStyleGroupManager : public IPMUnknown {
 public:
  virtual UID GetRootHierarchy() const = 0;  // the root group
  virtual UID GetRootStyleUID() const = 0;   // the style for no style
  virtual void SetRoot(UID group, UID rootStyle) = 0;
  // The node at the full path (group names and a last name, separated by U+E00B), from the
  // root; kInvalidUID when a part is missing.
  virtual UID FindByPath(const PMString& path) const = 0;
  // The child of group named name (without regard to case), kInvalidUID.
  virtual UID FindChildByName(UID group, const PMString& name) const = 0;
};
class IParaStyleGroupManager : public IStyleGroupManager {
 public:
  static constexpr PMIID kDefaultIID = IID_IPARASTYLEGROUPMANAGER;
};
class ICharStyleGroupManager : public IStyleGroupManager {
 public:
  static constexpr PMIID kDefaultIID = IID_ICHARSTYLEGROUPMANAGER;
};

// The data of the create-style commands (kCreateParaStyleCmdBoss, kCreateCharStyleCmdBoss):
// item list the document workspace -> the new style.
class ICreateStyleCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICREATESTYLECMDDATA;
  struct Params {
    UID parentGroup;  // kInvalidUID: the root group
    PMString name;
    UID basedOn;      // kInvalidUID: the root style
    UID nextStyle;
    UID charStyle;
    AttributeBossList attributes;
  };
  virtual Params& GetParams() = 0;
};

// The data of the new-style-group command (kNewStyleGroupCmdBoss): item list the document
// workspace -> the new group.
class INewStyleGroupCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_INEWSTYLEGROUPCMDDATA;
  struct Params {
    UID parent;       // kInvalidUID: the root group
    PMString name;
    bool paragraph = true;
  };
  virtual Params& GetParams() = 0;
};

// The style utility.
class K2_API StyleUtils {
 public:
  // A new list (caller deletes) of every attribute the style gives: its own over those of
  // its based-on chain, the root style's last. Null when uid is no style.
  static AttributeBossList* NewStyleAttributes(IDataBase* db, UID style);
  // The style-group manager of the document's workspace, counted; null.
  static IStyleGroupManager* QueryStyleGroupManager(IDataBase* db, bool paragraph);
  // Every style of the tree in depth-first order of the groups' children.
  static std::vector<UID> GetStylesInOrder(IDataBase* db, bool paragraph);
  // The group path and name of a style (groups joined by U+E00B); empty when it is no style.
  static PMString GetFullPath(IDataBase* db, UID style);
};
