// CInputController: what input reaches the movie. It runs the pre-translation chain of every
// message (key repeat, mouse filter with hover and leave emulation, accelerators, the Apps key, the
// character filter, right-to-middle, the holder's own pre-translation), switches input and key
// repeat on and off, and places the cursor.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/hresult.h"
#include "base/smallstr.h"

struct IFlashHolder;

// What the controller needs of the main window.
struct IInputHost {
  virtual HWND MainWindow() = 0;
  virtual IFlashHolder* Holder() = 0;  // null without a plug-in
  virtual const CSmallStr& MouseEventMethod() = 0;
  virtual void CallMovieMethod(const char* name, const char* text) = 0;
  virtual BOOL TranslateAccelerator(MSG* msg) = 0;

 protected:
  ~IInputHost() = default;
};

class CInputController {
 public:
  explicit CInputController(IInputHost* host) : host_(host) {}
  CInputController(const CInputController&) = delete;
  CInputController& operator=(const CInputController&) = delete;

  // True when the message was consumed (dropped or handled) and must not be dispatched.
  BOOL PreTranslateMessage(MSG* msg);

  // SINPUT. Turning input on pumps the queue first (the clicks and keys that waited are handled,
  // the mouse moves that were dropped are replaced by one move to where the cursor is now). S_FALSE
  // when the pump met a close of the window or the end of the loop, else S_OK.
  HRESULT EnableInput(int flag);
  HRESULT EnableKeyRepeat(int flag);
  // SMP: moves the cursor to screen (x, y); answers the position inside the movie's window.
  HRESULT SetMousePos(int* x, int* y);
  // GMP: the cursor in screen coordinates.
  HRESULT GetMousePos(int* x, int* y);
  // KBDFILTER_LOWER_BOUND / KBDFILTER_UPPER_BOUND.
  void SetCharFilterLow(uint32_t low) { charLow_ = low; }
  void SetCharFilterHigh(uint32_t high) { charHigh_ = high; }

  bool InputEnabled() const { return inputEnabled_; }
  bool KeyRepeatEnabled() const { return keyRepeatEnabled_; }
  uint32_t CharFilterLow() const { return charLow_; }
  uint32_t CharFilterHigh() const { return charHigh_; }

 private:
  bool FilterMouse(MSG* msg);
  HWND PlayerWindow();
  // The pump of EnableInput; true when it stopped at a close or the end of the loop.
  bool PumpWaitingInput();

  IInputHost* host_;
  bool inputEnabled_ = true;
  bool keyRepeatEnabled_ = true;
  bool pumping_ = false;  // EnableInput's pump dispatches messages that may call it again
  uint32_t charLow_ = 32;
  uint32_t charHigh_ = 126;
};
