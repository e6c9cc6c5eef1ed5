// An in-memory byte stream with the sequential-stream shape (Read/Write with a count of bytes
// done), so CSmallStrT::WriteTo/ReadFrom and the store records can use it. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "base/hresult.h"
#include "base/smallstr.h"

class CByteStream {
 public:
  CByteStream() = default;
  // A stream positioned at the start of a copy of bytes.
  CByteStream(const unsigned char* bytes, size_t size);

  // Reads up to size bytes from the position; *done (optional) gets the count. S_OK even when
  // fewer bytes remain (as a sequential stream answers); E_INVALIDARG for a null buffer.
  HRESULT Read(void* buffer, unsigned long size, unsigned long* done);
  // Writes at the position, growing the stream; E_OUTOFMEMORY when it cannot grow (nor past 2 GB,
  // which no archive entry could hold).
  HRESULT Write(const void* buffer, unsigned long size, unsigned long* done);
  void Rewind() { position_ = 0; }

  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - position_; }
  const unsigned char* Data() const { return bytes_.data(); }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  size_t position_ = 0;
};

// A 32-bit little-endian count; E_FAIL when the stream has fewer than 4 bytes left.
HRESULT ReadCount(CByteStream* stream, uint32_t* count);
HRESULT WriteCount(CByteStream* stream, uint32_t count);
// CSmallStrT::ReadFrom after checking that the stream holds the whole text, so a damaged length
// fails (E_FAIL) before anything is allocated for it.
HRESULT ReadText(CByteStream* stream, CSmallStr* text);
