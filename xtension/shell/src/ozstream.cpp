// The XTension's encoded byte stream (xtension/ozstream.h): byte access over the one
// 512-byte buffer, decoding one code point by encoding, the first read's detection of a
// byte-order mark or UTF-16/32 pattern, attaching to handles, strings and files, reading
// (get, unget, lines), writing (put with pending surrogates, the mark, flush), seeking and
// closing. What a reader must know: errors are sticky in the caller's record, and while one
// other than eofErr is set nothing is read or written.
#include "xtension/ozstream.h"

#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/OSUtils.h"
#include "mac/UnicodeUtilities.h"
#include "xtension/ozcvt.h"

namespace {

constexpr SInt32 kCR = 0x0D, kLF = 0x0A;

bool Units16(const ozstream* s) { return s->encoding == kOzEncUTF16LE || s->encoding == kOzEncUTF16BE; }
bool Blocked(const ozstream* s) { return s->error != noErr && s->error != eofErr; }
SInt32 Pos(const ozstream* s) { return s->bufpos + s->getp; }
void EmptyBuffer(ozstream* s) { s->getp = s->gete = s->putp = 0; }

// Moves the read position, keeping the buffered bytes when the position lies among them.
void SetPos(ozstream* s, SInt32 pos) {
  if (pos >= s->bufpos && pos <= s->bufpos + s->gete) {
    s->getp = pos - s->bufpos;
  } else {
    s->bufpos = pos;
    s->getp = s->gete = 0;
  }
}

SInt32 NextByte(ozstream* s) {
  if (s->getp == s->gete && ozstream_underflow(s) < 0) return -1;
  return s->buffer[s->getp++];
}

// The next byte without taking it; the end of input here sets no error.
SInt32 PeekByte(ozstream* s) {
  if (s->getp < s->gete) return s->buffer[s->getp];
  SInt16 err = s->error;
  SInt32 b = ozstream_underflow(s);
  if (b < 0) s->error = err;
  return b;
}

SInt32 ByteAt(ozstream* s, SInt32 pos) {
  SetPos(s, pos);
  return PeekByte(s);
}

void PutByte(ozstream* s, SInt32 b) {
  if (s->gete > 0) {  // switching from reading: the unread bytes are read again later
    s->bufpos += s->getp;
    s->getp = s->gete = 0;
  }
  if (s->putp < s->pute)
    s->buffer[s->putp++] = UInt8(b);
  else
    ozstream_overflow(s, b & 0xFF);
}

SInt32 Malformed(ozstream* s) {
  s->error = kTextMalformedInputErr;
  return -1;
}

SInt32 UnitWidth(SInt32 encoding) {
  return encoding == kOzEncUTF16LE || encoding == kOzEncUTF16BE ? 2
         : encoding == kOzEncUTF32LE || encoding == kOzEncUTF32BE ? 4
                                                                  : 1;
}

// Decodes one code point whose first byte b0 has been taken.
SInt32 Decode(ozstream* s, SInt32 b0) {
  switch (s->encoding) {
    case kOzEncWinLatin:
    case kOzEncMacRoman: {
      if (b0 < 0x80) return b0;
      UInt8 b = UInt8(b0);
      xchar u = 0;
      SInt32 cap = 1;
      ozlib_cvtu2xchars(&b, 1, s->encoding, &u, &cap);
      return cap == 1 && u ? u : '?';
    }
    case kOzEncUTF8: {
      UInt8 seq[4] = {UInt8(b0)};
      SInt32 n = OzUTF8SequenceLength(UInt8(b0));
      if (!n) return Malformed(s);
      for (SInt32 k = 1; k < n; ++k) {
        SInt32 b = NextByte(s);
        if (b < 0) return Malformed(s);
        seq[k] = UInt8(b);
      }
      SInt32 used;
      SInt32 c = ozlib_cvtutf82x(seq, n, &used);
      return c < 0 ? Malformed(s) : c;
    }
    case kOzEncUTF16LE:
    case kOzEncUTF16BE: {
      SInt32 b1 = NextByte(s);
      if (b1 < 0) return Malformed(s);
      return s->encoding == kOzEncUTF16BE ? (b0 << 8) | b1 : (b1 << 8) | b0;
    }
    case kOzEncUTF32LE:
    case kOzEncUTF32BE: {
      UInt32 v = UInt32(b0);
      for (int k = 1; k < 4; ++k) {
        SInt32 b = NextByte(s);
        if (b < 0) return Malformed(s);
        v = s->encoding == kOzEncUTF32BE ? (v << 8) | UInt32(b) : v | (UInt32(b) << (8 * k));
      }
      // A value no code point has would read as a negative result: malformed.
      return v > 0x10FFFF ? Malformed(s) : SInt32(v);
    }
    default:  // ASCII and unknown numbers: the byte
      return b0;
  }
}

SInt32 ReadChar(ozstream* s);

// The first read: a byte-order mark or the zero-byte pattern of UTF-16/32 text. Streams
// over UTF-16 units only skip their own mark: their zero bytes are half units (U+4E00,
// U+3000, ...), not a pattern.
SInt32 Detect(ozstream* s, SInt32 b0) {
  s->detect = 0;
  SInt32 b1 = PeekByte(s);
  if (b1 < 0) return Decode(s, b0);
  auto found = [s](SInt32 encoding) {
    s->encoding = encoding;
    s->detected = 1;
  };
  if (s->units) {
    if (b0 == 0xFF && b1 == 0xFE) {
      NextByte(s);
      s->detected = 1;
      return ReadChar(s);
    }
    return Decode(s, b0);
  }
  if (b0 == 0xFE && b1 == 0xFF) {
    NextByte(s);
    found(kOzEncUTF16BE);
    return ReadChar(s);
  }
  if (b0 == 0xFF && b1 == 0xFE) {
    NextByte(s);
    SInt32 encoding = kOzEncUTF16LE;
    if (PeekByte(s) == 0) {
      NextByte(s);
      if (PeekByte(s) == 0) {
        NextByte(s);
        encoding = kOzEncUTF32LE;
      } else {
        SetPos(s, Pos(s) - 1);
      }
    }
    found(encoding);
    return ReadChar(s);
  }
  if (b0 == 0xEF && b1 == 0xBB) {
    NextByte(s);
    if (PeekByte(s) == 0xBF) {
      NextByte(s);
      found(kOzEncUTF8);
      return ReadChar(s);
    }
    SetPos(s, Pos(s) - 1);  // the BB is given back
    return Decode(s, b0);
  }
  if (b0 == 0 && b1 != 0) {
    NextByte(s);
    found(kOzEncUTF16BE);
    return b1;
  }
  if (b0 == 0 && b1 == 0) {
    NextByte(s);
    found(kOzEncUTF32BE);
    SInt32 b2 = NextByte(s);
    SInt32 b3 = b2 < 0 ? -1 : NextByte(s);
    if (b3 < 0) return Malformed(s);
    if (b2 == 0xFE && b3 == 0xFF) return ReadChar(s);
    return (b2 << 8) | b3;
  }
  if (b0 != 0 && b1 == 0) {
    NextByte(s);
    found(kOzEncUTF16LE);
    return b0;
  }
  return Decode(s, b0);
}

SInt32 ReadChar(ozstream* s) {
  SInt32 b0 = NextByte(s);
  if (b0 < 0) return -1;
  return s->detect ? Detect(s, b0) : Decode(s, b0);
}

// Whether the character of one unit width at pos is c.
bool CharAt(ozstream* s, SInt32 pos, SInt32 c) {
  SInt32 w = UnitWidth(s->encoding);
  bool big = s->encoding == kOzEncUTF16BE || s->encoding == kOzEncUTF32BE;
  SInt32 v = 0;
  for (SInt32 k = 0; k < w; ++k) {
    SInt32 b = ByteAt(s, pos + k);
    if (b < 0) return false;
    v |= b << (8 * (big ? w - 1 - k : k));
  }
  return v == c;
}

// A new target starts clean: nothing of an earlier one (its UTF-16 units, a detected
// encoding, a waiting surrogate, an error) carries over.
void Restart(ozstream* s, SInt32 kind, SInt32 size, SInt32 bufpos) {
  s->kind = kind;
  s->size = size;
  s->detected = 0;
  s->units = 0;
  s->pendinghigh = 0;
  s->lastread = 0;
  s->error = noErr;
  s->bufpos = bufpos;
  EmptyBuffer(s);
}

void Attach(ozstream* s, SInt32 kind, SInt32 size, SInt32 encoding) {
  Restart(s, kind, size, 0);
  s->encoding = encoding;
  s->detect = 1;
}

}  // namespace

SInt16 ozstream_initialize(ozstream* s) {
  std::memset(s, 0, sizeof *s);
  s->refnum = 0;
  s->detect = 1;
  s->encoding = kOzEncMacRoman;
  s->mode = kOzXStreamBinary;
  s->pute = kOzXStreamBufferSize - 1;
  return 0;
}

void ozstream_attach2handle(ozstream* s, Handle h) {
  Attach(s, kOzXStreamHandle, h ? GetHandleSize(h) : 0, kOzEncMacRoman);
  s->handle = h;
}

void ozstream_attach2string(ozstream* s, void* address, SInt32 length) {
  Attach(s, kOzXStreamBuffer, length, kOzEncMacRoman);
  s->address = static_cast<UInt8*>(address);
}

void ozstream_attach2xhandle(ozstream* s, Handle h) {
  Attach(s, kOzXStreamHandle, h ? GetHandleSize(h) : 0, kOzEncUTF16LE);
  s->handle = h;
  s->units = 1;
}

void ozstream_attach2xstring(ozstream* s, xchar* address, SInt32 units) {
  Attach(s, kOzXStreamBuffer, 2 * units, kOzEncUTF16LE);
  s->address = reinterpret_cast<UInt8*>(address);
  s->units = 1;
}

OSErr ozstream_fileopen(ozstream* s, const FSSpec* spec, SInt16 flags, SInt16 retries) {
  bool write = flags & (kOzXOpenWrite | kOzXOpenAppend);
  SInt8 permission = (flags & kOzXOpenRead) && write ? fsRdWrPerm : write ? fsWrPerm : fsRdPerm;
  SInt16 ref = 0;
  OSErr err;
  while ((err = FSpOpenDF(spec, permission, &ref)) == opWrErr || err == permErr) {
    if (retries-- <= 0) break;
    UInt32 ticks;
    Delay(60, &ticks);
  }
  if (err != noErr) {
    s->kind = kOzXStreamNone;
    return err;
  }
  SInt32 size = 0;
  bool atEnd = flags & (kOzXOpenAtEnd | kOzXOpenAppend);
  // Only a write-only open starts the file afresh: a read-write one (the batch control
  // file) is read first.
  if ((flags & kOzXOpenWrite) && !(flags & kOzXOpenRead) && !atEnd)
    err = SetEOF(ref, 0);
  else
    err = GetEOF(ref, &size);
  if (err == noErr) err = SetFPos(ref, fsFromStart, atEnd ? size : 0);
  if (err != noErr) {
    FSClose(ref);
    s->kind = kOzXStreamNone;
    return err;
  }
  // The stream's encoding and detection, set before the open, stay.
  Restart(s, kOzXStreamOwnFile, size, atEnd ? size : 0);
  s->refnum = ref;
  s->mode = (flags & kOzXOpenBinary) ? kOzXStreamBinary : kOzXStreamText;
  return noErr;
}

SInt16 ozstream_attach2file(ozstream* s, SInt16 refnum, SInt32 mode) {
  SInt32 pos = 0, size = 0;
  OSErr err = GetFPos(refnum, &pos);
  if (err == noErr) err = GetEOF(refnum, &size);
  Attach(s, kOzXStreamCallerFile, size, kOzEncMacRoman);
  s->refnum = refnum;
  s->bufpos = pos;
  s->mode = mode;
  s->error = err;
  return err != noErr && err != eofErr ? -1 : 0;
}

void ozstream_setmode(ozstream* s, SInt32 mode) { s->mode = mode; }

void ozstream_setencoding(ozstream* s, SInt32 encoding, Boolean detect) {
  if ((s->kind == kOzXStreamHandle || s->kind == kOzXStreamBuffer) && s->encoding >= kOzEncUTF16LE) return;
  s->encoding = encoding;
  s->detect = detect ? 1 : 0;
  if (detect) s->detected = 0;
}

SInt16 ozstream_isencodable(const ozstream* s, SInt32 c) {
  if (c < 1 || c > 0xFFFF) return 0;
  if (!OzUniIsScalar(UInt32(c)) && !Units16(s)) return 0;  // half a character
  if (c < 128) return 1;
  switch (s->encoding) {
    case kOzEncASCII:
      return 0;
    case kOzEncWinLatin:
      return ozlib_cvtx2win(c) >= 0;
    case kOzEncMacRoman:
      return ozlib_cvtx2mac(c) >= 0;
    default:
      return s->encoding >= kOzEncUTF8 && s->encoding <= kOzEncUTF32BE;
  }
}

SInt32 ozstream_get(ozstream* s) {
  if (Blocked(s)) return -1;
  if (s->putp > 0) ozstream_overflow(s, -1);
  SInt32 c = ReadChar(s);
  if (c < 0) return -1;
  if (s->mode == kOzXStreamText) {
    if (c == kLF) {
      c = kCR;
    } else if (c == kCR) {
      SInt32 pos = Pos(s);
      SInt16 err = s->error;
      if (ReadChar(s) != kLF) {  // not a CR LF: the look-ahead is given back
        SetPos(s, pos);
        s->error = err;
      }
    }
  }
  s->lastread = 1;
  return c;
}

void ozstream_unget(ozstream* s) {
  if (Blocked(s)) return;
  if (s->putp > 0) ozstream_overflow(s, -1);
  if (Pos(s) <= 0) return;
  if (s->getp > 0)
    --s->getp;
  else if (ozstream_pbackfail(s) < 0)
    return;
  SInt32 p = Pos(s);
  SInt32 w = UnitWidth(s->encoding);
  if (s->encoding == kOzEncUTF8) {
    while (p > 0 && (ByteAt(s, p) & 0xC0) == 0x80) --p;
  } else {
    p -= w - 1;
  }
  if (p < 0) p = 0;
  // A CR LF that ozstream_get returned as one CR is given back whole.
  if (s->mode == kOzXStreamText && p >= w && CharAt(s, p, kLF) && CharAt(s, p - w, kCR)) p -= w;
  SetPos(s, p);
}

SInt32 ozstream_getline(ozstream* s, xchar* buffer, SInt32 capacity, SInt32 delimiter) {
  s->lastread = 0;
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (Blocked(s)) return 0;
  SInt32 n = 0;
  bool found = false;
  for (;;) {
    SInt32 c = ozstream_get(s);
    if (c < 0) break;
    if (c == delimiter) {
      found = true;
      break;
    }
    if ((c >= 0x10000 ? 2 : 1) >= capacity - n) {
      ozstream_unget(s);  // no room: left for the next read
      break;
    }
    n += xcsputc(buffer + n, c);
  }
  buffer[n] = 0;
  s->lastread = n + (found ? 1 : 0);
  return n;
}

namespace {

void PutCode(ozstream* s, SInt32 c);

// A high surrogate waits for the low one of the next call; alone it is written as '?'.
void PutPending(ozstream* s) {
  if (!s->pendinghigh) return;
  s->pendinghigh = 0;
  PutCode(s, '?');
}

}  // namespace

void ozstream_put(ozstream* s, SInt32 c) {
  if (Blocked(s) || c < 0 || c > 0x10FFFF) return;
  if (!Units16(s)) {
    if (OzUniIsHighSurrogate(UInt32(c))) {
      PutPending(s);
      s->pendinghigh = UInt16(c);
      return;
    }
    if (OzUniIsLowSurrogate(UInt32(c))) {
      if (!s->pendinghigh) {
        PutCode(s, '?');
        return;
      }
      c = SInt32(OzUniJoinSurrogates(s->pendinghigh, UniChar(c)));
      s->pendinghigh = 0;
    } else {
      PutPending(s);
    }
  }
  PutCode(s, c);
}

namespace {

void PutCode(ozstream* s, SInt32 c) {
  if (s->mode == kOzXStreamText && c == kCR && s->encoding == kOzEncWinLatin) {
    PutByte(s, kCR);
    PutByte(s, kLF);
    return;
  }
  switch (s->encoding) {
    case kOzEncWinLatin:
    case kOzEncMacRoman: {
      SInt16 b = s->encoding == kOzEncWinLatin ? ozlib_cvtx2win(c) : ozlib_cvtx2mac(c);
      PutByte(s, b < 0 ? '?' : b);
      break;
    }
    case kOzEncUTF8: {
      UInt8 bytes[4];
      SInt32 n = ozlib_cvtx2utf8(c, bytes, 4);
      for (SInt32 k = 0; k < n; ++k) PutByte(s, bytes[k]);
      break;
    }
    case kOzEncUTF16LE:
    case kOzEncUTF16BE: {
      xchar units[2];
      SInt16 n = xcsputc(units, c);  // a whole code point is not cut to 16 bits
      for (SInt16 k = 0; k < n; ++k) {
        SInt32 hi = units[k] >> 8, lo = units[k] & 0xFF;
        PutByte(s, s->encoding == kOzEncUTF16LE ? lo : hi);
        PutByte(s, s->encoding == kOzEncUTF16LE ? hi : lo);
      }
      break;
    }
    case kOzEncUTF32LE:
      for (int k = 0; k < 4; ++k) PutByte(s, (c >> (8 * k)) & 0xFF);
      break;
    case kOzEncUTF32BE:
      for (int k = 3; k >= 0; --k) PutByte(s, (c >> (8 * k)) & 0xFF);
      break;
    default:  // ASCII
      PutByte(s, c < 128 ? c : '?');
      break;
  }
}

}  // namespace

void ozstream_putBOM(ozstream* s) {
  if (s->encoding >= kOzEncUTF8) ozstream_put(s, 0xFEFF);
}

SInt32 ozstream_flush(ozstream* s) {
  PutPending(s);
  if (Blocked(s)) return -1;  // output was lost earlier: the caller must hear of it
  return ozstream_overflow(s, -1) < 0 ? -1 : 0;
}

void ozstream_seek(ozstream* s, SInt32 offset, SInt16 origin) {
  if (s->putp > 0) ozstream_overflow(s, -1);
  SInt64 base = origin == 1 ? Pos(s) : origin == 2 ? s->size : 0;
  SInt64 pos = base + offset;
  if (pos < 0 || pos > s->size) return;
  if (s->kind == kOzXStreamOwnFile || s->kind == kOzXStreamCallerFile) {
    OSErr err = SetFPos(s->refnum, fsFromStart, SInt32(pos));
    if (err != noErr) {
      s->error = err;
      return;
    }
  }
  s->bufpos = SInt32(pos);
  EmptyBuffer(s);
}

SInt32 ozstream_tell(ozstream* s) {
  if (s->putp > 0) ozstream_overflow(s, -1);
  return Pos(s);
}

OSErr ozstream_fileclose(ozstream* s) {
  PutPending(s);
  if (s->putp > 0) ozstream_overflow(s, -1);
  // A write that failed earlier is reported here too, so that closing never hides it.
  OSErr err = Blocked(s) ? s->error : OSErr(noErr);
  if (s->kind == kOzXStreamOwnFile) {
    OSErr closeErr = FSClose(s->refnum);
    if (err == noErr) err = closeErr;
  }
  s->kind = kOzXStreamNone;
  EmptyBuffer(s);
  return err;
}

OSErr ozstream_finalize(ozstream* s) { return ozstream_fileclose(s); }

SInt16 ozstream_getfsspec(const ozstream* s, FSSpec* spec) {
  if ((s->kind != kOzXStreamOwnFile && s->kind != kOzXStreamCallerFile) || !spec) return 0;
  FSRef ref;
  if (FSGetForkCBInfo(s->refnum, 0, nullptr, nullptr, nullptr, &ref, nullptr) != noErr) return 0;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr) == noErr;
}

SInt32 ozstream_underflow(ozstream* s) {
  s->bufpos += s->getp;
  s->getp = s->gete = 0;
  SInt32 n = 0;
  switch (s->kind) {
    case kOzXStreamOwnFile:
    case kOzXStreamCallerFile: {
      OSErr err = SetFPos(s->refnum, fsFromStart, s->bufpos);
      n = kOzXStreamBufferSize;
      if (err == noErr) err = FSRead(s->refnum, &n, s->buffer);
      if (err != noErr && err != eofErr) {
        s->error = err;
        return -1;
      }
      break;
    }
    case kOzXStreamHandle:
    case kOzXStreamBuffer: {
      const UInt8* base = s->kind == kOzXStreamHandle ? (s->handle ? reinterpret_cast<UInt8*>(*s->handle) : nullptr)
                                                     : s->address;
      n = base ? s->size - s->bufpos : 0;
      if (n > kOzXStreamBufferSize) n = kOzXStreamBufferSize;
      if (n > 0) std::memcpy(s->buffer, base + s->bufpos, size_t(n));
      break;
    }
    default:
      return -1;
  }
  if (n <= 0) {
    s->error = eofErr;
    return -1;
  }
  s->gete = n;
  return s->buffer[0];
}

SInt32 ozstream_overflow(ozstream* s, SInt32 byte) {
  if (byte >= 0) s->buffer[s->putp++] = UInt8(byte);
  SInt32 n = s->putp;
  SInt32 ok = byte >= 0 ? byte : 0;
  if (n == 0) return ok;
  s->putp = 0;
  switch (s->kind) {
    case kOzXStreamOwnFile:
    case kOzXStreamCallerFile: {
      SInt32 written = n;
      OSErr err = SetFPos(s->refnum, fsFromStart, s->bufpos);
      if (err == noErr) err = FSWrite(s->refnum, &written, s->buffer);
      else written = 0;
      if (s->bufpos + written > s->size) s->size = s->bufpos + written;
      if (err == noErr && written < n) err = ioErr;
      if (err != noErr) {
        s->error = err;
        return -1;
      }
      break;
    }
    case kOzXStreamHandle: {
      SInt32 need = s->bufpos + n;
      if (!s->handle) return -1;
      if (GetHandleSize(s->handle) < need) {
        SetHandleSize(s->handle, need);
        if (MemError() != noErr) {
          s->error = MemError();
          return -1;
        }
      }
      std::memcpy(*s->handle + s->bufpos, s->buffer, size_t(n));
      if (need > s->size) s->size = need;
      break;
    }
    case kOzXStreamBuffer:
      // The caller's buffer keeps room for a terminator: at most its length minus one.
      // Refused output is an error the stream keeps: later output would otherwise land
      // where the refused bytes belonged.
      if (!s->address || s->bufpos + n >= s->size) {
        s->error = dskFulErr;
        return -1;
      }
      std::memcpy(s->address + s->bufpos, s->buffer, size_t(n));
      break;
    default:
      break;
  }
  s->bufpos += n;
  return ok;
}

SInt32 ozstream_pbackfail(ozstream* s) {
  if (s->putp > 0) ozstream_overflow(s, -1);
  SInt32 pos = Pos(s);
  if (pos <= 0) return -1;
  s->bufpos = pos - 1;
  s->getp = s->gete = 0;
  SInt16 err = s->error;
  SInt32 b = ozstream_underflow(s);
  if (b < 0) s->error = err;
  return b;
}
