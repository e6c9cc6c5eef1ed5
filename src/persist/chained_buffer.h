// CChainedBuffer: a list of blocks that reads as one buffer. Adding a block never copies the
// earlier ones; GetBytes flattens the list into the buffer's own block once. Portable.
#pragma once

#include <cstddef>
#include <list>

#include "content/buffer.h"

class CChainedBuffer : public CSmartBuffer {
 public:
  CChainedBuffer() = default;
  CChainedBuffer(const CChainedBuffer&) = delete;
  CChainedBuffer& operator=(const CChainedBuffer&) = delete;
  ~CChainedBuffer() override;

  // The sum of the blocks' sizes (the own block does not count).
  int32_t GetSize() override;
  // Frees the own block, copies every block into a new one in list order and returns it; null when
  // the sum is 0 or the block cannot be allocated.
  unsigned char* GetBytes() override;

  // Appends a copy of n bytes as one block; 0 when memory runs out or the sum would pass 2 GB.
  int AppendBlock(int32_t n, const unsigned char* bytes);
  void Clear();
  size_t BlockCount() const { return blocks_.size(); }

 private:
  std::list<CSmartBuffer> blocks_;
  int32_t total_ = 0;  // the sum of the blocks' sizes, kept so that adding stays constant-time
};
