/*
 * Keeps the start script's timers in a table whose ids are also the main window's timer ids. On
 * WM_TIMER, OnTimer evaluates the matching entry's text in the global scope.
 */
#include "app/script_timers.h"

#include "script/script_engine.h"

HRESULT CScriptTimers::Start(bool repeat, int delay, const char* text) {
  // The handle is read through the reference now, so a timer started before the window exists
  // fails.
  HWND window = window_;
  if (!window) return E_FAIL;
  unsigned id = table_.Add(repeat, text);
  ::SetTimer(window, id, static_cast<UINT>(delay), nullptr);
  return S_OK;
}

bool CScriptTimers::OnTimer(unsigned id, CScriptEngine& engine) {
  frame::ScriptTimerTable::Entry* entry = table_.Find(id);
  if (!entry) return false;
  Value ignored;
  if (entry->repeat) {
    // A repeating timer runs from a copy, so the entry may change or go away while the script
    // runs.
    CSmallStr copy(entry->text.Text());
    engine.Evaluate(copy, engine.GlobalScope(), &ignored);
    return true;
  }
  // Taken out first: the script may pump messages and meet this timer again, or start new timers.
  CSmallStr text = entry->text;
  entry->text = CSmallStr();
  if (!text.IsEmpty()) engine.Evaluate(text, engine.GlobalScope(), &ignored);
  // The window timer and the table entry go only after the text has run.
  if (window_) ::KillTimer(window_, id);
  table_.Remove(id);
  return true;
}

void CScriptTimers::KillAll() {
  // The table is cleared even when there is no window.
  for (unsigned id : table_.Ids())
    if (window_) ::KillTimer(window_, id);
  table_.Clear();
}
