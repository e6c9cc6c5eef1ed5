// CScriptTimers: the start script's timeout and interval statements as window timers of the main
// window. Each timer's text is evaluated in the engine's global scope when it fires.
#pragma once

#include <windows.h>

#include "app/frame_logic.h"
#include "base/hresult.h"
#include "script/script_player.h"

class CScriptEngine;

class CScriptTimers : public IScriptTimers {
 public:
  // window: the main window's handle, read when used (null before the window exists).
  explicit CScriptTimers(const HWND& window) : window_(window) {}
  CScriptTimers(const CScriptTimers&) = delete;
  CScriptTimers& operator=(const CScriptTimers&) = delete;

  // E_FAIL without a window.
  HRESULT SetTimeout(int delay, const char* text) override { return Start(false, delay, text); }
  HRESULT SetInterval(int delay, const char* text) override { return Start(true, delay, text); }
  // WM_TIMER: runs the timer's text; a once-timer is gone afterwards. False for other timers.
  bool OnTimer(unsigned id, CScriptEngine& engine);
  void KillAll();

  const frame::ScriptTimerTable& Table() const { return table_; }

 private:
  HRESULT Start(bool repeat, int delay, const char* text);

  const HWND& window_;
  frame::ScriptTimerTable table_;
};
