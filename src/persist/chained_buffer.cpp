/*
 * Appended copies stay separate blocks with a running total; only GetBytes copies them end to end
 * into the inherited block, and Clear or the destructor drops both.
 */
#include "persist/chained_buffer.h"

#include <cstring>
#include <new>

CChainedBuffer::~CChainedBuffer() { Clear(); }

int32_t CChainedBuffer::GetSize() { return total_; }

unsigned char* CChainedBuffer::GetBytes() {
  Release();
  int32_t total = GetSize();
  if (total <= 0 || !Allocate(total)) {
    Release();
    return nullptr;
  }
  unsigned char* at = data_;
  for (CSmartBuffer& b : blocks_) {
    if (b.GetSize() > 0) std::memcpy(at, b.GetData(), static_cast<size_t>(b.GetSize()));
    at += b.GetSize();
  }
  return data_;
}

int CChainedBuffer::AppendBlock(int32_t n, const unsigned char* bytes) {
  // Written as total_ > INT32_MAX - n so that the test itself cannot overflow.
  if (n < 0 || (n > 0 && !bytes) || total_ > INT32_MAX - n) return 0;
  try {
    blocks_.emplace_back();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A failed copy removes the empty block again, so total_ stays equal to the blocks' sum.
  if (!blocks_.back().Assign(n, bytes)) {
    blocks_.pop_back();
    return 0;
  }
  total_ += n;
  return 1;
}

void CChainedBuffer::Clear() {
  blocks_.clear();
  total_ = 0;
  Release();
}
