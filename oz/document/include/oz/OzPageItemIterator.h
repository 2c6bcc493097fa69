// Iterators over page items (IOzIterator.h's protocol): the children of a hierarchy node
// (group members) and a fixed list of items (a spread's or a page's frames, a story's
// frames). The item FirstObject and NextObject return is the iterator's own, overwritten
// by the next call; a caller that keeps one copies it. Each iterator counts its document.
#pragma once
#include <cstdint>

#include "oz/OzRefCountedObject.h"
#include "indesign/IPMUnknown.h"
#include "indesign/IDataBase.h"
#include "oz/IOzIterator.h"
#include "oz/OzPageItem.h"

class IHierarchy;
class OzDocument;

class IOzPageItemIterator : public IOzIterator<OzPageItem> {
 public:
  virtual OzDocument* GetDocument() = 0;  // not counted for the caller
};

class K2BasePageItemIterator : public IOzPageItemIterator {
 public:
  explicit K2BasePageItemIterator(OzDocument* doc);
  // Wraps the database in a document of its own, which dies with the iterator.
  explicit K2BasePageItemIterator(IDataBase* db);
  K2BasePageItemIterator(const K2BasePageItemIterator&) = delete;
  K2BasePageItemIterator& operator=(const K2BasePageItemIterator&) = delete;
  ~K2BasePageItemIterator() override;
  OzPageItem* FirstObject() override;  // index 0, then NextObject
  OzPageItem* NextObject() override { return nullptr; }
  OzDocument* GetDocument() override { return mCurrent.GetDocument(); }

 protected:
  int32_t mIndex = 0;
  OzPageItem mCurrent;

 private:
  OzRef<OzDocument> mOwnDocument;
};

// The children of a node, by index (a node whose children change is walked by index).
class K2ChildItemIterator : public K2BasePageItemIterator {
 public:
  K2ChildItemIterator(OzDocument* doc, IHierarchy* node);  // null: yields nothing
  ~K2ChildItemIterator() override;
  OzPageItem* NextObject() override;

 private:
  InterfacePtr<IHierarchy> mHierarchy;
};

class K2PageItemListIterator : public K2BasePageItemIterator {
 public:
  explicit K2PageItemListIterator(const UIDList& items);
  K2PageItemListIterator(OzDocument* doc, const UIDList& items);
  OzPageItem* NextObject() override;

 private:
  UIDList mItems;
};

// Appends the text frames among node and its descendants with graphic-frame data, taken
// from the last of the host's descendant order to the first.
void extracttextitems(UIDList& out, const UIDRef& node);
