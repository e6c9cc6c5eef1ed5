// Win32 side of start-up and shutdown: the single-instance mutex, the error box, the exit link.
#pragma once

#include <windows.h>

#include "app/startup.h"

// What start-up asks of the desktop: whether this is the only copy of the game, and the error box.
struct IDesktop {
  // Creates the game's mutex (kept open for the life of the process) and, when another copy of
  // the same user runs, brings that copy's main window to the front.
  virtual InstanceCheck CheckSingleInstance(const char* game_name, HWND own_window) = 0;
  // MessageBoxA with the string-table text and caption 130, the error icon, owned by `owner`.
  virtual void ShowErrorBox(HWND owner, unsigned text_id) = 0;

 protected:
  ~IDesktop() = default;
};

// The real desktop (process-wide, stateless).
IDesktop& SystemDesktop();

// The link opened with the shell after the game has closed (GAMEURL). Empty: nothing happens.
void SetExitLink(const char* link);
// Registered with atexit before anything else, so it runs last.
void RunExitAction();
