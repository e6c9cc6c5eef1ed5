// CGamepad: game controllers as keyboard and mouse. While the main window is active it reads the
// pads through XInput (loaded at run time by name; a system without it simply has no gamepads),
// about 60 times a second while a pad is connected and every two seconds while none is, and posts
// what the mapping makes of them as the keyboard's own messages to the window with the focus, so
// they take the path of real keys through the pre-translation chain. Losing the activation, a pad
// going away and a new mapping release every key a pad held.
#pragma once

#include <windows.h>

#include "app/gamepad_events.h"

class CConfigKeys;

// What the gamepad needs of the main window.
struct IGamepadHost {
  virtual HWND MainWindow() = 0;
  virtual HWND PlayerWindow() = 0;  // the plug-in's window; null without one

 protected:
  ~IGamepadHost() = default;
};

class CGamepad {
 public:
  static constexpr UINT_PTR kTimerId = 112;  // on the main window, beside the hover timer (111)
  static constexpr UINT kPollMs = 16;
  static constexpr UINT kRescanMs = 2000;

  explicit CGamepad(IGamepadHost* host) : host_(host) {}
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  // GAMEPAD: the mapping's text form (gamepad_mapping.h); a text that does not read changes nothing.
  void AddKeys(CConfigKeys& keys);
  // The message loop with its pre-translation is in place and the start script has run: polling
  // may begin (keys posted earlier would miss the input filters).
  void Begin();
  // WM_ACTIVATE: active starts polling (a minimised window's poll holds nothing), inactive stops it
  // and releases every key.
  void OnActivate(bool active);
  // WM_TIMER; true when the timer was the gamepad's.
  bool OnTimer(UINT_PTR id);
  // The window is going away: no more polling, nothing posted.
  void Stop();

  const gamepad::Mapping& CurrentMapping() const { return input_.GetMapping(); }

 private:
  // XInputGetState's signature, with the state as our own structure of the same layout.
  struct PadReport {
    DWORD packet;
    WORD buttons;
    BYTE leftTrigger, rightTrigger;
    SHORT leftX, leftY, rightX, rightY;
  };
  using GetStateFn = DWORD(WINAPI*)(DWORD, PadReport*);

  bool LoadXInput();
  void StartPolling();
  void StopPolling();
  void Poll();
  void Deliver(const gamepad::Output& out);
  void SetPollTimer(UINT ms);
  HWND KeyTarget();

  IGamepadHost* host_;
  gamepad::CPadInput input_;
  bool loadTried_ = false;
  GetStateFn getState_ = nullptr;
  bool active_ = false;
  bool begun_ = false;
  bool stopped_ = false;
  bool rescanNow_ = true;
  bool connected_[gamepad::kMaxPads] = {};
  DWORD lastScan_ = 0;
  UINT timerMs_ = 0;  // the poll timer's period; 0 while it is not running
};
