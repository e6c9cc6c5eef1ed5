// A read-only view of a whole file, mapped rather than read: packages of any size cost only the
// pages that are touched.
#pragma once

#include "content/buffer.h"
#include "base/hresult.h"

class CMappedFileBuffer : public CBaseBuffer {
 public:
  CMappedFileBuffer() = default;
  ~CMappedFileBuffer() override { Close(); }
  // S_OK, or E_FAIL when the file is missing, empty, over 2 GB or cannot be mapped.
  HRESULT Open(const char* path);
  void Close();

 private:
#ifdef _WIN32
  void* file_ = reinterpret_cast<void*>(-1);  // INVALID_HANDLE_VALUE
  void* mapping_ = nullptr;
#else
  int fd_ = -1;
#endif
};
