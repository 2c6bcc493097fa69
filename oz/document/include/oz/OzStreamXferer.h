// Adapters between the layers' byte streams and the host's: the host's raw transfer over
// an OzStream (so host importers can read the layers' sources), and a stream agent over
// the text of a host text model.
#pragma once
#include "indesign/IXferBytes.h"
#include "indesign/WideString.h"
#include "oz/OzStream.h"
#include "oz/tstring.h"

class ITextModel;

// Reading only; the stream is not owned and must outlive the adapter.
class OzStreamXferer : public IXferBytes {
 public:
  explicit OzStreamXferer(OzStream* stream) : mStream(stream) {}
  uint32 Read(void* buffer, uint32 n) override;   // bytes the stream delivered
  uint32 Write(void* buffer, uint32 n) override;  // nothing: 0
  // Clears the stream's state first; origin 1 from the start, 2 from the current
  // position, any other from the end. The new position.
  uint32 Seek(int32 offset, SeekFromWhere from) override;
  void Flush() override {}
  // 0 clear, 1 end of stream, 2 failure.
  int32 GetStreamState() override;
  void SetEndOfStream() override {}

 private:
  OzStream* mStream;
};

// A copy of a text model's text (its final character left out), read as UTF-16
// little-endian; the model may change afterwards without affecting it.
class TextModelStreamAgent : public OzMemoryStreamAgent {
 public:
  TextModelStreamAgent(ITextModel* model, const unsigned char* name);
  void GetStreamName(tstring& name) const override { name = mName; }

 private:
  WideString mText;
  tstring mName;
};
