/*
 * Registers two process-wide window classes that run only the default window procedure, and
 * registers two window message names. Every registration result is discarded, so a repeated call
 * changes nothing visible.
 */
#include "framework/ax_host.h"

#include <windows.h>

#include <initializer_list>

void RegisterActiveXHostClasses() {
  for (const char* name : {"AtlAxWin100", "AtlAxWinLic100"}) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    // CS_GLOBALCLASS lets any module in the process create windows of these classes by name.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    ::RegisterClassExA(&wc);
  }
  ::RegisterWindowMessageA("WM_ATLGETHOST");
  ::RegisterWindowMessageA("WM_ATLGETCONTROL");
}
