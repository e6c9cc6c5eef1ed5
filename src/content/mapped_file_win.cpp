/*
 * Maps a whole file read-only on Windows by opening it, creating a mapping object and mapping a
 * view of it. Each failure path calls Close, which releases only the handles already set, in
 * reverse order.
 */
#include <windows.h>

#include "content/mapped_file.h"

HRESULT CMappedFileBuffer::Open(const char* path) {
  Close();
  // FILE_SHARE_READ lets others read the file while it is open, but not write to it.
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  file_ = file;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  // Sizes are 32-bit signed here; a larger file is refused rather than seen truncated.
  if (low == INVALID_FILE_SIZE || high != 0 || low > 0x7FFFFFFFu) {
    Close();
    return E_FAIL;
  }
  // Sizes of 0 map the whole file. An empty file makes CreateFileMapping fail, and that is how
  // empty files are refused.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    Close();
    return E_FAIL;
  }
  mapping_ = mapping;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, low);
  if (!view) {
    Close();
    return E_FAIL;
  }
  data_ = static_cast<unsigned char*>(view);
  size_ = static_cast<int32_t>(low);
  return S_OK;
}

void CMappedFileBuffer::Close() {
  // The view is unmapped before the mapping and file handles are closed.
  if (data_) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}
