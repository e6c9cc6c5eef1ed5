// Owning wrappers for Win32 handles: each frees what it holds exactly once and cannot be copied.
#pragma once

#include <windows.h>

// Traits supplies Invalid(), the value meaning "nothing held", and Free(). Handle kinds differ
// here: most use null, while file and find handles use INVALID_HANDLE_VALUE, matching what their
// creating functions return on failure.
template <class H, class Traits>
class CUniqueHandle {
 public:
  CUniqueHandle() = default;
  explicit CUniqueHandle(H h) : h_(h) {}
  CUniqueHandle(const CUniqueHandle&) = delete;
  CUniqueHandle& operator=(const CUniqueHandle&) = delete;
  // The source is left holding Invalid(), so its destructor frees nothing.
  CUniqueHandle(CUniqueHandle&& o) noexcept : h_(o.Release()) {}
  CUniqueHandle& operator=(CUniqueHandle&& o) noexcept {
    // On a self-move the handle stays where it is.
    if (&o != this) Reset(o.Release());
    return *this;
  }
  ~CUniqueHandle() { Reset(); }

  // The new handle is stored before the old one is freed, and Invalid() is never passed to Free.
  // For example, destroying an empty CFileHandle calls no CloseHandle.
  void Reset(H h = Traits::Invalid()) {
    H old = h_;
    h_ = h;
    if (old != Traits::Invalid()) Traits::Free(old);
  }
  // Gives up ownership without freeing.
  H Release() {
    H h = h_;
    h_ = Traits::Invalid();
    return h;
  }
  H Get() const { return h_; }
  // Compares against the traits' own sentinel. A CFileHandle holding INVALID_HANDLE_VALUE tests
  // false, just as a CKernelHandle holding null does.
  explicit operator bool() const { return h_ != Traits::Invalid(); }

 private:
  H h_ = Traits::Invalid();
};

struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Free(HMODULE h) { ::FreeLibrary(h); }
};
struct IconTraits {
  static HICON Invalid() { return nullptr; }
  static void Free(HICON h) { ::DestroyIcon(h); }
};
struct GdiTraits {
  static HGDIOBJ Invalid() { return nullptr; }
  static void Free(HGDIOBJ h) { ::DeleteObject(h); }
};
struct KernelTraits {
  static HANDLE Invalid() { return nullptr; }
  static void Free(HANDLE h) { ::CloseHandle(h); }
};
struct FileTraits {
  // CreateFile reports failure with INVALID_HANDLE_VALUE rather than null, so that value is the
  // empty state here.
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE h) { ::CloseHandle(h); }
};
struct FindTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE h) { ::FindClose(h); }
};
struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static void Free(HKEY h) { ::RegCloseKey(h); }
};
struct LocalMemoryTraits {
  static HLOCAL Invalid() { return nullptr; }
  static void Free(HLOCAL h) { ::LocalFree(h); }
};
struct MemoryDcTraits {
  static HDC Invalid() { return nullptr; }
  static void Free(HDC h) { ::DeleteDC(h); }
};

using CModuleHandle = CUniqueHandle<HMODULE, ModuleTraits>;     // LoadLibrary
using CIconHandle = CUniqueHandle<HICON, IconTraits>;           // CreateIcon*
using CGdiObject = CUniqueHandle<HGDIOBJ, GdiTraits>;           // pens, brushes, bitmaps, fonts
using CKernelHandle = CUniqueHandle<HANDLE, KernelTraits>;      // events, mutexes, processes
using CFileHandle = CUniqueHandle<HANDLE, FileTraits>;          // CreateFile
using CFindHandle = CUniqueHandle<HANDLE, FindTraits>;          // FindFirstFile
using CRegKeyHandle = CUniqueHandle<HKEY, RegKeyTraits>;        // RegOpenKeyEx, RegCreateKeyEx
using CLocalMemory = CUniqueHandle<HLOCAL, LocalMemoryTraits>;  // what the system allocates for the caller to LocalFree
using CMemoryDc = CUniqueHandle<HDC, MemoryDcTraits>;           // CreateCompatibleDC
