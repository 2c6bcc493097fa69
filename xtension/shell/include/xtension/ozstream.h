// ozstream: the XTension's buffered byte stream with a text encoding.
//
// Reads and writes code points in one of the eight encoding numbers (xtension/ozcvt.h)
// over a file, a memory handle or a caller's buffer. The first read after attaching (or
// after enabling detection) looks for a byte-order mark or the byte pattern of UTF-16 and
// UTF-32 text. In text mode CR LF and a lone LF read as CR, and CR is written as CR LF in
// Windows Latin. The record is the caller's and holds no heap memory of its own; one
// 512-byte buffer serves both directions, and the target is touched only every 512 bytes.
//
// Errors are kept in the record and are sticky: while `error` is set to anything but
// eofErr (-39), reading and writing do nothing. A malformed or cut-off sequence is
// kTextMalformedInputErr (-8739). A caller's buffer that cannot take a flush keeps dskFulErr,
// so that nothing later lands over the earlier output. A high surrogate put waits for the
// low one of the next put (a lone one is written as '?'), except in UTF-16.
#pragma once
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xtension/xcs.h"

enum : SInt32 {
  kOzXStreamNone = 0,
  kOzXStreamOwnFile = 1,     // opened by ozstream_fileopen, closed by ozstream_fileclose
  kOzXStreamCallerFile = 2,  // opened by the caller, left open
  kOzXStreamHandle = 3,
  kOzXStreamBuffer = 4,
};

enum : SInt32 { kOzXStreamBinary = 0, kOzXStreamText = 1 };

// Open flags of ozstream_fileopen.
enum : SInt16 {
  kOzXOpenRead = 1,
  kOzXOpenWrite = 2,
  kOzXOpenAtEnd = 16,
  kOzXOpenAppend = 32,
  kOzXOpenBinary = 128,
};

constexpr SInt32 kOzXStreamBufferSize = 512;

struct ozstream {
  SInt32 kind;          // kOzXStream... target kind
  SInt16 refnum;        // the file (kinds 1, 2)
  Handle handle;        // the handle (kind 3)
  UInt8* address;       // the caller's bytes (kind 4)
  SInt32 size;          // bytes in the target
  SInt32 lastread;      // 1 after ozstream_get; units stored (+1 for the delimiter) after getline
  SInt16 error;         // last Mac OS error, sticky unless eofErr
  UInt8 detect;         // examine the next first read for a mark or pattern
  UInt8 detected;       // the first read recognised an encoding
  UInt8 units;          // over UTF-16 units (attach2x...): detection only skips their mark
  UInt16 pendinghigh;   // a high surrogate put, waiting for its low one (0 none)
  SInt32 encoding;      // 1..8
  SInt32 mode;          // kOzXStreamBinary or kOzXStreamText
  UInt8 buffer[kOzXStreamBufferSize];
  SInt32 getp, gete;    // unread bytes: buffer[getp..gete)
  SInt32 putp, pute;    // pending output: buffer[0..putp); pute is the buffer's last byte
  SInt32 bufpos;        // stream offset of buffer[0]
};

SInt16 ozstream_initialize(ozstream* s);
void ozstream_attach2handle(ozstream* s, Handle h);
void ozstream_attach2string(ozstream* s, void* address, SInt32 length);
void ozstream_attach2xhandle(ozstream* s, Handle h);  // UTF-16 units, encoding 5
void ozstream_attach2xstring(ozstream* s, xchar* address, SInt32 units);
// Opens the data fork, retrying busy files (-49, -54) once a second `retries` times.
OSErr ozstream_fileopen(ozstream* s, const FSSpec* spec, SInt16 flags, SInt16 retries);
SInt16 ozstream_attach2file(ozstream* s, SInt16 refnum, SInt32 mode);
void ozstream_setmode(ozstream* s, SInt32 mode);
void ozstream_setencoding(ozstream* s, SInt32 encoding, Boolean detect);
SInt16 ozstream_isencodable(const ozstream* s, SInt32 codePoint);

SInt32 ozstream_get(ozstream* s);  // a code point (a UTF-16 unit in 5 and 6), -1 at the end
void ozstream_unget(ozstream* s);
// Reads up to `delimiter` (taken, not stored) into a terminated UTF-16 buffer; a code
// point that does not fit is left unread. Returns the units stored.
SInt32 ozstream_getline(ozstream* s, xchar* buffer, SInt32 capacity, SInt32 delimiter);

void ozstream_put(ozstream* s, SInt32 codePoint);
void ozstream_putBOM(ozstream* s);
SInt32 ozstream_flush(ozstream* s);  // 0, or -1 when the output was not taken
void ozstream_seek(ozstream* s, SInt32 offset, SInt16 origin);  // 0 start, 1 current, 2 end
SInt32 ozstream_tell(ozstream* s);
OSErr ozstream_fileclose(ozstream* s);  // the stream's error (eofErr aside) or the close's
OSErr ozstream_finalize(ozstream* s);
SInt16 ozstream_getfsspec(const ozstream* s, FSSpec* spec);  // 1 on success, else 0

// Internal steps, shared by the reader and writer above.
SInt32 ozstream_underflow(ozstream* s);           // refill; the first new byte or -1
SInt32 ozstream_overflow(ozstream* s, SInt32 byte);  // flush after storing byte (>= 0); byte or -1
SInt32 ozstream_pbackfail(ozstream* s);           // one byte back across the buffer's start
