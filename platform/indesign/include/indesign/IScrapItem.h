// Copying and deleting page items.
//
//   command             item list before -> after     data
//   kDuplicateCmdBoss   items -> their copies          IUIDData (the parent of the copies);
//                                                      after: ICopyCmdData (the originals)
//   kDeleteCmdBoss      items                          -
// A copy takes every persistent part of the item and of its children; a copied text frame
// gets a story of its own with the text of the original's; the document hears the copy
// (change kItemsCopiedMessage, protocol ISpreadList, the command as changedBy). Deleting removes the item and
// its children; a story whose last frame goes is deleted with it.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

class ICommand;

class IScrapItem : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISCRAPITEM;
  // New commands (counted) for this item; null when the item cannot be copied or deleted.
  virtual ICommand* GetDuplicateCmd(IDataBase* db, UID parent) = 0;
  virtual ICommand* GetDeleteCmd() = 0;
};

// Of the duplicate command: the items copied, the n-th the original of the n-th copy.
class ICopyCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOPYCMDDATA;
  virtual const UIDList& GetItemList() const = 0;
  virtual void SetItemList(const UIDList& originals) = 0;
};
