// The smallest Win32 program with a window: what the player's start is measured against. When
// BENCH_SHOWN_EVENT names an event, it is set as the window starts to show, so the harness can
// wait for it rather than look.
#include <windows.h>

namespace {
// The earliest moment the window counts as shown: the system says it will show it, before it has
// mapped and activated it (which the player's first frame never waits for).
void SignalShown() {
  char name[128];
  DWORD n = GetEnvironmentVariableA("BENCH_SHOWN_EVENT", name, sizeof name);
  if (n == 0 || n >= sizeof name) return;
  if (HANDLE shown = OpenEventA(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(shown);
    CloseHandle(shown);
  }
}
}  // namespace

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && wParam) SignalShown();
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = "EmptyBenchWindow";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "EmptyBenchWindow", "empty", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                                instance, nullptr);
  ShowWindow(window, show);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}
