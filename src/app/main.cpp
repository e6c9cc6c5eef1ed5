// Entry point: COM, the window framework, the main window and its message loop; then teardown and,
// last of all, the exit link.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <memory>

#include "../../res/resource_ids.h"
#include "app/main_frame.h"
#include "app/startup_win.h"
#include "base/text.h"
#include "crash/crash_handler.h"
#include "framework/ax_host.h"
#include "framework/callback_faults.h"
#include "framework/message_loop.h"
#include "framework/module.h"
#include "framework/resource_strings.h"

#ifdef PLAYER_DIAGNOSTICS
#include <cstdio>
#include <cwchar>

#include "base/build_id.h"
#include "diag/diagnostics_log.h"
#endif

namespace {
int Run(std::unique_ptr<CMainFrame> made) {
  CMessageLoop loop;
  AppModule().AddMessageLoop(&loop);
  CMainFrame& frame = *made;
  // Crash reports go to the data folder the game's identity names, as the start script sets it.
  FollowGameIdentity(&frame.Core().Identity());
  int result = 0;
  if (frame.CreateMainWindow()) {
    ::ShowWindow(frame.m_hWnd, SW_SHOW);  // whatever show command the process was given
    result = loop.Run();
  }
  // Also when creation failed.
  AppModule().RemoveMessageLoop();
  if (frame.m_hWnd && ::IsWindow(frame.m_hWnd)) ::DestroyWindow(frame.m_hWnd);
  SetExitLink(frame.ExitLink().Text());  // the frame goes with this function; the link stays
  FollowGameIdentity(nullptr);
  made.reset();  // before the loop, as when the frame was a local made after it
  return result;
}

CSmallStrW ResourceText(unsigned id) {
  CSmallStr text;
  return LoadResourceString(text, id) ? AnsiToWide(text.Text()) : CSmallStrW();
}

// Whatever ends the process unplanned from here on leaves a report in the game's crash folder.
void InstallPlayerCrashHandler() {
  CrashHandlerSettings settings;
#ifdef PLAYER_DIAGNOSTICS
  settings.executableName = "player-diag.exe";
#else
  settings.executableName = "player.exe";
#endif
  const CSmallStrW caption = ResourceText(IDS_ERROR_CAPTION);
  const CSmallStrW reported = ResourceText(IDS_CRASH_REPORTED);
  const CSmallStrW unreported = ResourceText(IDS_CRASH_UNREPORTED);
  settings.caption = caption.Text();
  settings.reportedText = reported.Text();
  settings.unreportedText = unreported.Text();
  InstallCrashHandler(settings);
}
}  // namespace

#ifdef PLAYER_DIAGNOSTICS
namespace {
// player-diag.log beside the executable, started afresh at every run.
std::FILE* OpenLogBesideExecutable(CSmallStrW* exe) {
  wchar_t path[32768] = {};
  DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  if (n == 0 || n >= 32768) return nullptr;
  *exe = path;
  wchar_t* slash = std::wcsrchr(path, L'\\');
  if (!slash) return nullptr;
  CSmallStrW log(path, static_cast<int>(slash - path) + 1);
  log.Append(L"player-diag.log");
  return _wfopen(log.Text(), L"wb");
}
}  // namespace
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  std::atexit(RunExitAction);
  // A fault in a plug-in or extension called from a window callback must end the process (through
  // the crash handler), not be dropped by the system and leave a half-started player.
  KeepCallbackFaults();
  InstallPlayerCrashHandler();
  // The crash report's trail of recent commands and requests, kept always; the log after it.
  CCrashTrail& trail = CrashTrail();
#ifdef PLAYER_DIAGNOSTICS
  CSmallStrW exe;
  CDiagnosticsLog log(OpenLogBesideExecutable(&exe));
  log.Start(WideToUtf8(exe.Text()).Text(), LoadedImageBuildId(instance).c_str());
  trail.SetNext(&log);
#endif
  SetDiagnostics(&trail);
  // Made before COM starts: the work it starts on threads of its own (the window class's icons,
  // the plug-in's copy, the display's modes) then runs while COM and the window system start.
  auto frame = std::make_unique<CMainFrame>();
  ::CoInitialize(nullptr);
  AppModule().Init(instance);
  RegisterActiveXHostClasses();
  Run(std::move(frame));
#ifdef PLAYER_DIAGNOSTICS
  trail.SetNext(nullptr);
  log.Finish();
#endif
  AppModule().Term();
  ::CoUninitialize();
  return 0;  // always, whatever happened
}
