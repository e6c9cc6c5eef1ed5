// The Windows shell as the player uses it: opening links and files, the executable's path, the
// documents folder and the desktop wallpaper. Behind an interface so tests keep the desktop as it
// is and open nothing.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

struct IShell {
  // Runs the shell's default action on target (a link or a file). wait: the process is about to
  // end, so give the launched program time to take over before returning. False when the shell
  // refused.
  virtual bool Open(const char* target, bool wait) = 0;
  // Full path of the running executable; false when it cannot be read.
  virtual bool GetModulePath(CSmallStr* path) = 0;
  // The user's documents folder, created when missing; false when there is none.
  virtual bool GetDocumentsFolder(CSmallStr* folder) = 0;
  virtual HRESULT SetWallpaper(const char* bitmapPath) = 0;

 protected:
  ~IShell() = default;
};

// The real shell (process-wide, stateless).
IShell& SystemShell();
