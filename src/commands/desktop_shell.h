// The shell services the command processor uses (GBD, SW), behind an interface so tests can keep
// the desktop untouched.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

struct IDesktopShell {
  // Full path of the running executable; false when it cannot be read.
  virtual bool GetModulePath(CSmallStr* path) = 0;
  // The user's documents folder, created when missing; false when there is none.
  virtual bool GetDocumentsFolder(CSmallStr* folder) = 0;
  virtual HRESULT SetWallpaper(const char* bitmapPath) = 0;

 protected:
  ~IDesktopShell() = default;
};

// The real shell: GetModuleFileNameA, SHGetSpecialFolderPathA(CSIDL_PERSONAL), SystemParametersInfoA.
IDesktopShell* Win32DesktopShell();
