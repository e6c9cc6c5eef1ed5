// CWindowRole: the main window as the movie's commands and the start script's keys see it:
// closing it and minimising it (Q, MIN), the movie's place in it (FP), its caption, icon and
// caption bar (CAPTION, ICON, SHOWCAPT, REGION).
#pragma once

#include <windows.h>

#include "commands/command_roles.h"
#include "framework/handles.h"

class CConfigKeys;
class CPlayerCore;
struct IFileLoader2;

class CWindowRole : public IWindowCommands {
 public:
  // window: the main window's handle, read when used (null before the window exists).
  CWindowRole(const HWND& window, CPlayerCore& core) : window_(window), core_(core) {}
  CWindowRole(const CWindowRole&) = delete;
  CWindowRole& operator=(const CWindowRole&) = delete;

  // CAPTION, ICON, SHOWCAPT, REGION.
  void AddKeys(CConfigKeys& keys);

  HRESULT CloseGame() override;
  HRESULT Minimize() override;
  HRESULT SetMovieRect(int x, int y, int width, int height) override;

  // CAPTION: the value's UTF-16 text travels to the window as UTF-8 (WM_SETTEXT turns it back).
  static void SetCaption(HWND window, const wchar_t* caption);
  // ICON: an icon file from content (resolved against base, then by its plain name in the
  // packages) becomes the window's big icon; the icon it replaces is destroyed.
  void SetIconFromContent(IFileLoader2& loader, const char* name, const char* base);

 private:
  const HWND& window_;
  CPlayerCore& core_;
  CIconHandle icon_;
};
