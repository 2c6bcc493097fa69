// OzStory: a counted wrapper of one story thread of a document: the main text of a story,
// or the text of one table cell. It holds a counted reference to its document.
//
// So far it answers what a page item's story is and where its thread lies; reading and
// editing the text come with the rest of the story.
#pragma once
#include <algorithm>
#include <cstdint>

#include "indesign/IDataBase.h"
#include "indesign/ITextFrame.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzRefCountedObject.h"

class OzBaseStory : public OzRefCountedObject {};

class OzStory : public OzBaseStory {
 public:
  // The story of a text frame or a table cell; an item without text gives an empty story
  // (no text model).
  explicit OzStory(const OzPageItem& item) : mDocument(item.GetDocument()) {
    if (mDocument) mDocument->AddRef();
    InterfacePtr<IStoryThread> thread(item.QueryStoryThread());
    if (!thread) return;
    mTextModel = thread->GetTextModelUID();
    mThreadStart = thread->GetTextStart();
    mThreadLength = std::max(thread->GetTextSpan() - 1, 0);
  }
  ~OzStory() override {
    if (mDocument) mDocument->Release();
  }

  OzDocument* GetDocument() const { return mDocument; }
  UID GetTextModelUID() const { return mTextModel; }
  int32_t GetThreadStart() const { return mThreadStart; }
  int32_t GetThreadLength() const { return mThreadLength; }  // its closing return excluded

 private:
  OzDocument* mDocument;
  UID mTextModel;
  int32_t mThreadStart = 0;
  int32_t mThreadLength = 0;
};
