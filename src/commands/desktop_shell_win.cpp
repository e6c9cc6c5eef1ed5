/*
 * Implements IDesktopShell with Win32 calls: the executable's path, the documents folder and the
 * desktop wallpaper. Win32DesktopShell hands out one shared instance.
 */
#include <windows.h>
#include <shlobj.h>

#include "commands/desktop_shell.h"

namespace {

class CWin32DesktopShell : public IDesktopShell {
 public:
  bool GetModulePath(CSmallStr* path) override {
    // Grow the buffer while the name does not fit, up to 64 KiB.
    for (DWORD size = 1024; size <= 65536; size *= 2) {
      char* buffer = new char[size];
      DWORD n = GetModuleFileNameA(nullptr, buffer, size);
      if (n > 0 && n < size) {
        path->Assign(buffer, static_cast<int>(n));
        delete[] buffer;
        return true;
      }
      delete[] buffer;
    }
    return false;
  }
  bool GetDocumentsFolder(CSmallStr* folder) override {
    char buffer[MAX_PATH] = {};
    // With its last argument TRUE, the call creates the documents folder when it does not exist.
    if (!SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, TRUE)) return false;
    *folder = buffer;
    return true;
  }
  HRESULT SetWallpaper(const char* bitmapPath) override {
    // The flags write the setting to the user profile and broadcast the change. A FALSE result
    // becomes E_FAIL.
    return SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(bitmapPath),
                                 SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
               ? S_OK
               : E_FAIL;
  }
};

}  // namespace

IDesktopShell* Win32DesktopShell() {
  // A function-local static is built on the first call, and every call returns the same pointer.
  static CWin32DesktopShell shell;
  return &shell;
}
