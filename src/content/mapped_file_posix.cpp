// The native build's mapping (package tool, benchmarks, fuzzing).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content/mapped_file.h"

HRESULT CMappedFileBuffer::Open(const char* path) {
  Close();
  if (!path) return E_FAIL;
  fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return E_FAIL;
  struct stat st;
  // Only regular files of 1 to 2^31-1 bytes are mapped: an empty file cannot be mmapped, and a
  // larger one would not fit size_.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
    Close();
    return E_FAIL;
  }
  // A read-only private view; the descriptor stays open until Close.
  void* view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) {
    Close();
    return E_FAIL;
  }
  data_ = static_cast<unsigned char*>(view);
  size_ = static_cast<int32_t>(st.st_size);
  return S_OK;
}

void CMappedFileBuffer::Close() {
  // munmap needs the mapped length, which size_ still holds here.
  if (data_) ::munmap(data_, static_cast<size_t>(size_));
  data_ = nullptr;
  size_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
