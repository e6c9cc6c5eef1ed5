#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "framework/shell.h"

namespace {

// How long a launch started as the process ends gets before the process goes.
const DWORD kSettleMs = 3000;

class CSystemShell : public IShell {
 public:
  bool Open(const char* target, bool wait) override {
    if (!target || !*target) return false;
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;  // 60 bytes on 32-bit
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ::GetDesktopWindow();
    info.lpFile = target;
    info.nShow = SW_SHOWNORMAL;
    bool ok = ::ShellExecuteExA(&info) != FALSE;
    if (info.hProcess) ::CloseHandle(info.hProcess);  // not used; not leaked either
    if (wait) ::Sleep(kSettleMs);
    return ok;
  }
  bool GetModulePath(CSmallStr* path) override {
    // Grow the buffer while the name does not fit, up to 64 KiB.
    for (DWORD size = 1024; size <= 65536; size *= 2) {
      std::vector<char> buffer(size);
      DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), size);
      if (n > 0 && n < size) {
        path->Assign(buffer.data(), static_cast<int>(n));
        return true;
      }
    }
    return false;
  }
  bool GetDocumentsFolder(CSmallStr* folder) override {
    char buffer[MAX_PATH] = {};
    if (!::SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PERSONAL, TRUE)) return false;
    *folder = buffer;
    return true;
  }
  HRESULT SetWallpaper(const char* bitmapPath) override {
    return ::SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(bitmapPath),
                                   SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
               ? S_OK
               : E_FAIL;
  }
};

}  // namespace

IShell& SystemShell() {
  // Never destroyed: the exit link opens after every static object has gone.
  static CSystemShell* shell = new CSystemShell;
  return *shell;
}
