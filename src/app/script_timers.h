// CScriptTimers: the start script's timeout and interval statements as window timers of the main
// window. Each timer's text is evaluated in the engine's global scope when it fires.
#pragma once

#include <windows.h>

#include "app/frame_logic.h"
#include "base/hresult.h"

class CScriptEngine;

class CScriptTimers {
 public:
  CScriptTimers() = default;
  CScriptTimers(const CScriptTimers&) = delete;
  CScriptTimers& operator=(const CScriptTimers&) = delete;

  // E_FAIL without a window.
  HRESULT Start(HWND window, bool repeat, int delay, const char* text);
  // WM_TIMER: runs the timer's text; a once-timer is gone afterwards. False for other timers.
  bool OnTimer(HWND window, unsigned id, CScriptEngine& engine);
  void KillAll(HWND window);

  const frame::ScriptTimerTable& Table() const { return table_; }

 private:
  frame::ScriptTimerTable table_;
};
