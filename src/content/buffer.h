// Byte buffers through which all content travels.
#pragma once

#include <cstdint>

// A view of bytes; owns nothing itself.
class CBaseBuffer {
 public:
  CBaseBuffer() = default;
  CBaseBuffer(unsigned char* data, int32_t size) : data_(data), size_(size) {}
  CBaseBuffer(const CBaseBuffer&) = delete;
  CBaseBuffer& operator=(const CBaseBuffer&) = delete;

  virtual unsigned char* GetData() { return data_; }
  // No bounds check.
  virtual unsigned char* GetDataAt(int32_t offset) { return data_ + offset; }
  virtual int32_t GetSize() { return size_; }
  // All bytes as one contiguous block.
  virtual unsigned char* GetBytes() { return data_; }
  virtual ~CBaseBuffer() = default;

 protected:
  unsigned char* data_ = nullptr;
  int32_t size_ = 0;
};

// Owns its block (new[] / delete[]). Operations return 1, or 0 when memory runs out.
class CSmartBuffer : public CBaseBuffer {
 public:
  CSmartBuffer() = default;
  explicit CSmartBuffer(CBaseBuffer& other);
  // A copy owns its own block.
  CSmartBuffer(const CSmartBuffer& other) : CBaseBuffer() { Assign(other.size_, other.data_); }
  CSmartBuffer& operator=(const CSmartBuffer&) = delete;
  ~CSmartBuffer() override { Release(); }

  int Allocate(int32_t n);
  int Resize(int32_t n);
  int Append(int32_t n, const unsigned char* bytes);
  int AppendBuffer(CBaseBuffer& other) { return Append(other.GetSize(), other.GetBytes()); }
  int Assign(int32_t n, const unsigned char* bytes);
  void Release();
  // Hands the block to the caller (who delete[]s it); the buffer becomes empty.
  unsigned char* Detach(int32_t* size);
  // Takes other's block (other becomes empty); the block it had is freed.
  void TakeFrom(CSmartBuffer& other);
};
