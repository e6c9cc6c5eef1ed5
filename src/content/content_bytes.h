// The bytes of one loaded file, read-only. Either a block of their own (an inflated entry, a file
// read from disk) or a view into a package's bytes (a stored entry, no copy): a view holds the
// package's bytes, so they stay mapped for as long as any copy of it lives, whatever the loader's
// cache does meanwhile. Copies share the bytes; nothing writes through them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "base/smallstr.h"
#include "content/buffer.h"

class CContentBytes {
 public:
  CContentBytes() = default;

  // Takes block's bytes (block becomes empty). When memory for the record runs out, the result has
  // no bytes and block keeps its own.
  static CContentBytes Own(CSmartBuffer& block);
  // A block of its own holding a copy of size bytes; no bytes when memory runs out.
  static CContentBytes Copy(const unsigned char* bytes, int32_t size);
  // size bytes at at, inside source's bytes; holds source.
  static CContentBytes View(std::shared_ptr<CBaseBuffer> source, const unsigned char* at, int32_t size);

  // Null when there are no bytes at all (a failed load); an empty file has a block of 0 bytes.
  const unsigned char* Data() const { return data_; }
  int32_t Size() const { return size_; }
  bool IsView() const { return view_; }

  // The bytes in a block of the caller's own (a copy of a view): 0 when memory runs out.
  int CopyTo(CSmartBuffer* out) const { return out->Assign(size_, data_); }
  void Reset() { *this = CContentBytes(); }

 private:
  std::shared_ptr<CBaseBuffer> keep_;  // whose bytes these are
  const unsigned char* data_ = nullptr;
  int32_t size_ = 0;
  bool view_ = false;
};

// A compressed package entry not inflated yet: its bytes as stored (scrambled deflate data, a view
// that holds the package's bytes) and what inflating it needs. CInflateReader inflates it a piece
// at a time, so the whole entry never has to be in memory at once.
struct PackedContent {
  CContentBytes stored;
  uint32_t unpackedSize = 0;  // what the package's directory says; a hint, never trusted
  CSmallStr key;              // the scrambling key
  bool Present() const { return stored.Data() != nullptr; }
};

inline CContentBytes CContentBytes::Own(CSmartBuffer& block) {
  CContentBytes b;
  std::shared_ptr<CSmartBuffer> owner;
  try {
    owner = std::make_shared<CSmartBuffer>();
  } catch (const std::bad_alloc&) {
    return b;
  }
  owner->TakeFrom(block);
  b.data_ = owner->GetData();
  b.size_ = owner->GetSize();
  b.keep_ = std::move(owner);
  return b;
}

inline CContentBytes CContentBytes::Copy(const unsigned char* bytes, int32_t size) {
  CSmartBuffer block;
  if (size > 0 ? !block.Assign(size, bytes) : !block.Allocate(0)) return CContentBytes();
  return Own(block);
}

inline CContentBytes CContentBytes::View(std::shared_ptr<CBaseBuffer> source, const unsigned char* at, int32_t size) {
  CContentBytes b;
  b.keep_ = std::move(source);
  b.data_ = at;
  b.size_ = size;
  b.view_ = true;
  return b;
}
