// Entry point: COM, the window framework, the main window and its message loop; then teardown and,
// last of all, the exit link.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>

#include "app/main_frame.h"
#include "app/startup_win.h"
#include "framework/ax_host.h"
#include "framework/message_loop.h"
#include "framework/module.h"

namespace {
int Run() {
  CMessageLoop loop;
  AppModule().AddMessageLoop(&loop);
  CMainFrame frame;
  int result = 0;
  if (frame.CreateMainWindow()) {
    ::ShowWindow(frame.m_hWnd, SW_SHOW);  // whatever show command the process was given
    result = loop.Run();
  }
  // Also when creation failed.
  AppModule().RemoveMessageLoop();
  if (frame.m_hWnd && ::IsWindow(frame.m_hWnd)) ::DestroyWindow(frame.m_hWnd);
  SetExitLink(frame.ExitLink().Text());  // the frame goes with this function; the link stays
  return result;
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  std::atexit(RunExitAction);
  ::CoInitialize(nullptr);
  AppModule().Init(instance);
  RegisterActiveXHostClasses();
  Run();
  AppModule().Term();
  ::CoUninitialize();
  return 0;  // always, whatever happened
}
