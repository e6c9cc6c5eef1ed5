/*
 * Manages the owning buffer's block. Each method either frees the old block first or swaps in the
 * new block only once it exists, so size_ stays matched to data_. Failures report 0 and leave
 * either no block or the old one.
 */
#include "content/buffer.h"

#include <cstring>
#include <new>

// An empty or null source gives an empty buffer with no block.
CSmartBuffer::CSmartBuffer(CBaseBuffer& other) { Assign(other.GetSize(), other.GetBytes()); }

int CSmartBuffer::Allocate(int32_t n) {
  Release();
  // A negative size fails after the old block has already been freed.
  if (n < 0) return 0;
  // new[] of 0 still gives a distinct block, so an allocated empty buffer is not "no buffer".
  data_ = new (std::nothrow) unsigned char[n > 0 ? n : 1];
  if (!data_) return 0;
  size_ = n;
  return 1;
}

int CSmartBuffer::Resize(int32_t n) {
  if (!data_) return Allocate(n);
  if (n < 0) return 0;
  if (n == size_) return 1;  // same bytes either way; spare the copy
  unsigned char* block = new (std::nothrow) unsigned char[n > 0 ? n : 1];
  if (!block) return 0;
  // Copies the shorter of the old and new lengths. Resizing 10 bytes to 4 keeps the first 4;
  // growing leaves the new tail uninitialized.
  std::memcpy(block, data_, static_cast<size_t>(n < size_ ? n : size_));
  delete[] data_;
  data_ = block;
  size_ = n;
  return 1;
}

int CSmartBuffer::Append(int32_t n, const unsigned char* bytes) {
  // The last test rejects a total past INT32_MAX before old + n is computed; size_ 2147483000 plus
  // n 1000 fails here.
  if (n < 0 || (n > 0 && !bytes) || size_ > INT32_MAX - n) return 0;
  int32_t old = size_;
  if (!Resize(old + n)) return 0;
  if (n) std::memcpy(data_ + old, bytes, static_cast<size_t>(n));
  return 1;
}

int CSmartBuffer::Assign(int32_t n, const unsigned char* bytes) {
  Release();
  // A null or empty source leaves no block at all, unlike Allocate(0), and still counts as
  // success.
  if (!bytes || n <= 0) return 1;
  if (!Allocate(n)) return 0;
  std::memcpy(data_, bytes, static_cast<size_t>(n));
  return 1;
}

void CSmartBuffer::Release() {
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

void CSmartBuffer::TakeFrom(CSmartBuffer& other) {
  if (&other == this) return;
  Release();
  // Detach writes other's size straight into size_ and leaves other empty.
  data_ = other.Detach(&size_);
}

unsigned char* CSmartBuffer::Detach(int32_t* size) {
  unsigned char* block = data_;
  if (size) *size = size_;
  data_ = nullptr;
  size_ = 0;
  return block;
}
