// The roles a player core is built from. Each role left out is its null object (the stores: a
// store that keeps nothing): a test or a dry run names only what it needs, the main window every
// role object it owns. The core builds its script engine and command processor from them.
#pragma once

#include <windows.h>

#include "base/hresult.h"

struct IDisplayCommands;
struct IExtensionHost;
struct IFileCommands;
struct IInputCommands;
struct IPlayerPersistence;
struct IScriptPlayer;
struct IScriptTimers;
struct IShell;
struct IVolumeManager;
struct IWindowCommands;

// What the core needs of the window it plays in: the window the movie's child window goes into,
// the layout after a configuration change, and the display choices the movie statement and
// FSMODES make.
struct IPlayerWindow {
  virtual HWND Handle() = 0;
  virtual HRESULT UpdateWindowLayout() = 0;
  // S_OK or S_FALSE, the last pass's result.
  virtual HRESULT ChooseFullScreenMode() = 0;
  virtual HRESULT ChooseNativeResolution() = 0;
  // Where a rectangle of the game's screen lies in the window's client area: where it is, except
  // while full screen shows that screen scaled on the monitor.
  virtual void ToClientRect(int* left, int* top, int* right, int* bottom) {
    (void)left, (void)top, (void)right, (void)bottom;
  }

 protected:
  ~IPlayerWindow() = default;
};

// No window: nothing to lay out or choose.
class CNullPlayerWindow : public IPlayerWindow {
 public:
  HWND Handle() override { return nullptr; }
  HRESULT UpdateWindowLayout() override { return S_OK; }
  HRESULT ChooseFullScreenMode() override { return S_OK; }
  HRESULT ChooseNativeResolution() override { return S_OK; }
};

class CPlayerBuilder {
 public:
  CPlayerBuilder& Window(IPlayerWindow* role) { return Set(&window, role); }
  CPlayerBuilder& Timers(IScriptTimers* role) { return Set(&timers, role); }
  // Who the start script's statements reach; left out: the core itself (a dry run wraps it).
  CPlayerBuilder& ScriptPlayer(IScriptPlayer* role) { return Set(&scriptPlayer, role); }
  CPlayerBuilder& Display(IDisplayCommands* role) { return Set(&display, role); }
  CPlayerBuilder& WindowCommands(IWindowCommands* role) { return Set(&windowCommands, role); }
  CPlayerBuilder& Input(IInputCommands* role) { return Set(&input, role); }
  CPlayerBuilder& Files(IFileCommands* role) { return Set(&files, role); }
  CPlayerBuilder& Stores(IPlayerPersistence* role) { return Set(&stores, role); }
  CPlayerBuilder& Volume(IVolumeManager* role) { return Set(&volume, role); }
  CPlayerBuilder& Extensions(IExtensionHost* role) { return Set(&extensions, role); }
  // Left out: the system's shell.
  CPlayerBuilder& Shell(IShell* role) { return Set(&shell, role); }

  IPlayerWindow* window = nullptr;
  IScriptTimers* timers = nullptr;
  IScriptPlayer* scriptPlayer = nullptr;
  IDisplayCommands* display = nullptr;
  IWindowCommands* windowCommands = nullptr;
  IInputCommands* input = nullptr;
  IFileCommands* files = nullptr;
  IPlayerPersistence* stores = nullptr;
  IVolumeManager* volume = nullptr;
  IExtensionHost* extensions = nullptr;
  IShell* shell = nullptr;

 private:
  template <class T>
  CPlayerBuilder& Set(T** field, T* role) {
    *field = role;
    return *this;
  }
};
