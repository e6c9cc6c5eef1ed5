// The main window class's large and small icons, loaded on a thread of their own from the moment
// the frame is made (before COM starts): loading them is the process's first use of the window
// system, whose start (the display connection, the fonts) then runs alongside the main thread's
// own start (the frame's members, COM) instead of after it.
#pragma once

#include <windows.h>

class CMainIcons {
 public:
  CMainIcons() = default;
  CMainIcons(HINSTANCE instance, int id) { LoadMeanwhile(instance, id); }
  ~CMainIcons();  // waits for the loading; icons never taken are destroyed
  CMainIcons(const CMainIcons&) = delete;
  CMainIcons& operator=(const CMainIcons&) = delete;

  // Starts loading icon group id of instance (32 x 32 and 16 x 16). Once.
  void LoadMeanwhile(HINSTANCE instance, int id);
  // The icons, now the caller's (null where a size is missing): waits for the loading, or loads
  // them here when it never started.
  void Take(HINSTANCE instance, int id, HICON* large, HICON* small);

 private:
  static DWORD WINAPI Run(void* self);
  void Load();

  HINSTANCE instance_ = nullptr;
  int id_ = 0;
  HANDLE thread_ = nullptr;
  HICON large_ = nullptr;
  HICON small_ = nullptr;
};
