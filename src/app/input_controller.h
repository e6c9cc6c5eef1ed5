// CInputController: what input reaches the movie. It runs the pre-translation chain of every
// message (key repeat, mouse filter with hover and leave emulation, accelerators, the Apps key, the
// character filter, right-to-middle, the holder's own pre-translation), switches input and key
// repeat on and off, and places the cursor: the input commands' role, and the owner of the
// character filter's and the gamepad's configuration keys. It owns the gamepad, whose keys enter
// that chain like the keyboard's.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/gamepad_win.h"
#include "base/hresult.h"
#include "base/smallstr.h"
#include "commands/command_roles.h"

class CConfigKeys;
struct IMovieWindow;

// What the controller needs of the main window.
struct IInputHost {
  virtual HWND MainWindow() = 0;
  virtual IMovieWindow& MovieWindow() = 0;  // a holder that does nothing without a plug-in
  virtual const CSmallStr& MouseEventMethod() = 0;
  virtual void CallMovieMethod(const char* name, const char* text) = 0;
  virtual BOOL TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IInputHost() = default;
};

class CInputController : public IInputCommands, private IGamepadHost {
 public:
  explicit CInputController(IInputHost* host) : host_(host) {}
  CInputController(const CInputController&) = delete;
  CInputController& operator=(const CInputController&) = delete;

  // True when the message was consumed (dropped or handled) and must not be dispatched.
  BOOL PreTranslateMessage(MSG* msg);

  // SINPUT. Turning input on pumps the queue first (the clicks and keys that waited are handled,
  // the mouse moves that were dropped are replaced by one move to where the cursor is now). S_FALSE
  // when the pump met a close of the window or the end of the loop, else S_OK.
  HRESULT EnableInput(int flag) override;
  HRESULT EnableKeyRepeat(int flag) override;
  // SMP: moves the cursor to screen (x, y); answers the position inside the movie's window.
  HRESULT SetMousePos(int* x, int* y) override;
  // GMP: the cursor in screen coordinates.
  HRESULT GetMousePos(int* x, int* y) override;
  // KBDFILTER_LOWER_BOUND and KBDFILTER_UPPER_BOUND: the characters that reach the movie. The
  // bounds take the value's 32-bit payload as it is, whatever its type. GAMEPAD: the gamepad's
  // mapping.
  void AddKeys(CConfigKeys& keys);

  // The gamepad, whose keys take the path of the keyboard's: polled while the window is active.
  void OnActivate(bool active) { gamepad_.OnActivate(active); }
  // True when the timer was the gamepad's.
  bool OnTimer(UINT_PTR id) { return gamepad_.OnTimer(id); }
  void BeginGamepad() { gamepad_.Begin(); }
  void StopGamepad() { gamepad_.Stop(); }
  const CGamepad& Gamepad() const { return gamepad_; }

  bool InputEnabled() const { return inputEnabled_; }
  bool KeyRepeatEnabled() const { return keyRepeatEnabled_; }
  uint32_t CharFilterLow() const { return charLow_; }
  uint32_t CharFilterHigh() const { return charHigh_; }

 private:
  bool FilterMouse(MSG* msg);
  HWND MainWindow() override { return host_->MainWindow(); }
  HWND PlayerWindow() override;
  // The pump of EnableInput; true when it stopped at a close or the end of the loop.
  bool PumpWaitingInput();

  IInputHost* host_;
  bool inputEnabled_ = true;
  bool keyRepeatEnabled_ = true;
  bool pumping_ = false;  // EnableInput's pump dispatches messages that may call it again
  uint32_t charLow_ = 32;
  uint32_t charHigh_ = 126;
  CGamepad gamepad_{this};
};
