// The character layer over OzStream: reads and writes characters (32-bit values) in one
// of the OzTextEncoding encodings, recognises the encoding of input from a byte-order mark
// or from zero bytes at its very start, and in text mode folds every line end to one CR
// on input (CR is written as CR LF only in Windows Latin-1).
//
// Characters above U+FFFF may be written either whole or as a UTF-16 surrogate pair one
// unit at a time (what string writers do): outside the UTF-16 encodings the pair is joined
// before it is encoded, and a surrogate without its partner is written as "?", also a high
// surrogate still waiting when the stream seeks or goes away.
#pragma once
#include <cstdint>

#include "oz/OzStream.h"

class OzTextStream : public OzStream {
 public:
  // The agent's encoding (Mac Roman without an agent); a mark at the start is recognised.
  OzTextStream(OzStreamAgent* agent, OzStreamIOMode mode);
  OzTextStream(OzStreamAgent* agent, OzTextEncoding encoding, OzStreamIOMode mode);
  ~OzTextStream();  // a high surrogate still waiting goes out as "?"

  // Takes the encoding when the agent supports it; setting detection forgets a detected one.
  void SetEncoding(OzTextEncoding encoding, bool detect);
  OzTextEncoding GetEncoding() const { return mEncoding; }
  bool IsDetecting() const { return mDetect != 0; }
  bool WasDetected() const { return mDetected != 0; }

  // One character, or -1 at the end (end and failure) or on bad input (failure). Input that
  // ends inside a character is both: end and failure, with CutShort() telling it apart from
  // a clean end, so that a reader looping to the end stops and still learns of the loss.
  int32_t get();
  bool CutShort() const { return mCut != 0; }
  // A run of the characters below U+0080 whose bits `plain` sets (bit c of plain[c / 64]),
  // never CR or LF, from the bytes the agent has read in, as units into `units` (at most
  // `size`): what get() would give one by one, without a call per character. Their count;
  // 0 where such a character is not one byte (UTF-16, UTF-32, a mark still looked for).
  int32_t getplain(UniChar* units, int32_t size, const uint64_t plain[2]);
  void unget();   // steps back over the last character
  // Characters up to `delimiter` (taken, not stored; -1 reads to the end) into `size` units,
  // a character above U+FFFF as a surrogate pair, always terminated when size > 0.
  void getline(UniChar* units, int32_t size, int32_t delimiter);
  void put(int32_t value);
  // What get() returns for what put() writes of the character `ch` (a surrogate alone): `ch`,
  // the character an 8-bit encoding maps it to and back, or "?" where the encoding has none.
  UTF32Char ReadBack(UTF32Char ch) const;
  // Units below U+0080, never CR or LF, each what put() would write: one byte apiece where
  // the encoding makes them one (put() for each in UTF-16 and UTF-32), without a call per unit.
  void putplain(const UniChar* units, int32_t n);
  void putBOM();  // U+FEFF in the Unicode encodings, nothing in the 8-bit and 7-bit ones
  int32_t seekg(int32_t offset, uint16_t origin);  // a waiting high surrogate goes out first

 private:
  int32_t Decode(int32_t c);      // the character whose first byte is c
  bool TakeLF();                  // takes the next character when it is LF
  int32_t StepBackUnit();         // steps back over one unit and returns its value
  void PutEncoded(UTF32Char ch);  // one character in the current encoding
  bool PutByte(int32_t b);
  void SetCutShort();
  void PutPendingHigh();

  OzTextEncoding mEncoding;
  uint8_t mDetect = 1;    // the next get looks for a mark first
  uint8_t mDetected = 0;  // the encoding came from the input's first bytes
  uint8_t mCut = 0;       // the last get met the end inside a character
  UniChar mPendingHigh = 0;  // a high surrogate waiting for its low half
};
