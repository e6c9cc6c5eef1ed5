/*
 * Builds the system folder's path followed by name in a fixed stack buffer and loads that exact
 * file.
 */
#include "framework/system_library.h"

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!name) return nullptr;
  wchar_t path[MAX_PATH + 64];
  UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  path[n++] = L'\\';
  for (size_t i = 0; name[i]; ++i, ++n) {
    // Keeps a slot for the terminating zero.
    if (n + 1 >= sizeof path / sizeof path[0]) return nullptr;
    path[n] = name[i];
  }
  path[n] = 0;
  return ::LoadLibraryW(path);
}
