/*
 * Implements the stream over a vector, with one position shared by reads and writes, plus helpers
 * for little-endian counts and length-prefixed texts.
 */
#include "persist/byte_stream.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kMaxStreamSize = 0x7FFFFFFF;

uint32_t PeekU32(const unsigned char* p) {
  // Little-endian, so bytes 01 00 00 00 read as 1; the top byte is cast first so that shifting it
  // by 24 stays unsigned.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CByteStream::CByteStream(const unsigned char* bytes, size_t size) {
  if (bytes && size) bytes_.assign(bytes, bytes + size);
}

HRESULT CByteStream::Read(void* buffer, unsigned long size, unsigned long* done) {
  if (done) *done = 0;
  if (!buffer && size) return E_INVALIDARG;
  // A read past the end copies what remains, and at the end it copies nothing and still succeeds.
  size_t n = size < Remaining() ? size : Remaining();
  if (n) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  if (done) *done = static_cast<unsigned long>(n);
  return S_OK;
}

HRESULT CByteStream::Write(const void* buffer, unsigned long size, unsigned long* done) {
  if (done) *done = 0;
  if (!buffer && size) return E_INVALIDARG;
  // Written as a subtraction so that position plus size cannot wrap; a write ending beyond
  // 0x7FFFFFFF bytes is refused.
  if (size > kMaxStreamSize - position_) return E_OUTOFMEMORY;
  size_t end = position_ + size;
  if (end > bytes_.size()) {
    try {
      bytes_.resize(end);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  if (size) std::memcpy(bytes_.data() + position_, buffer, size);
  position_ = end;
  if (done) *done = size;
  return S_OK;
}

HRESULT ReadCount(CByteStream* stream, uint32_t* count) {
  unsigned char le[4];
  unsigned long got = 0;
  if (FAILED(stream->Read(le, 4, &got)) || got != 4) return E_FAIL;
  *count = PeekU32(le);
  return S_OK;
}

HRESULT WriteCount(CByteStream* stream, uint32_t count) {
  unsigned char le[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                         static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
  return stream->Write(le, 4, nullptr);
}

HRESULT ReadText(CByteStream* stream, CSmallStr* text) {
  size_t left = stream->Remaining();
  if (left < 4) {
    text->Reset();
    return E_FAIL;
  }
  const unsigned char* at = stream->Data() + (stream->Size() - left);
  // Peeks at the 4-byte length without moving the position; for example, with 10 bytes left, a
  // length over 6 fails and the position stays.
  if (PeekU32(at) > left - 4) {
    text->Reset();
    return E_FAIL;
  }
  return text->ReadFrom(stream);
}
