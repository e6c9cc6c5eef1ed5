// A program that installs the player's crash handler, records a few commands in the trail and
// then fails in the way its first argument names; the handler tests run it as a child process.
//   crash_child MODE FOLDER [box]
// The reports go to FOLDER\crashes (game "Child"); with "box" the handler shows its message box.
// MODE: fault, abort, terminate, throw, thread, overflow, handled, handler-fault (the handler's own
// work faults), abort-handler-fault, ucrt-abort (the abort of a C runtime loaded as a library after
// the handler was installed, as Visual C++ libraries bring it), exit (ends normally with code 7).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "crash/crash_handler.h"

namespace {

int* volatile g_nowhere = nullptr;
volatile bool g_bottomless = true;

void FaultInTheHandler() { *g_nowhere = 2; }

__attribute__((noipa)) int Recurse(volatile int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (!g_bottomless) return 0;
  return Recurse(depth + 1) + pad[0];
}

DWORD WINAPI FaultingThread(void*);

}  // namespace

namespace crashchild {
// Neither inlined nor specialised for its argument, so the fault lies inside it.
__attribute__((noipa)) void WriteNowhere(int value) {
  *g_nowhere = value;  // the fault
}
}  // namespace crashchild

namespace {
DWORD WINAPI FaultingThread(void*) {
  crashchild::WriteNowhere(3);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const bool box = argc > 3 && std::strcmp(argv[3], "box") == 0;
  CrashHandlerSettings settings;
  settings.executableName = "crash_child.exe";
  settings.caption = L"Crash child";
  if (box) {
    settings.reportedText = L"Stopped in %1; the report is in %2.";
    settings.unreportedText = L"Stopped in %1; no report.";
  }
  if (mode == "handler-fault" || mode == "abort-handler-fault") settings.beforeReport = &FaultInTheHandler;
  using AbortFunc = void(__cdecl*)();
  auto loadUcrtAbort = [] {
    HMODULE ucrt = LoadLibraryW(L"ucrtbase.dll");
    return reinterpret_cast<AbortFunc>(reinterpret_cast<void*>(GetProcAddress(ucrt, "abort")));
  };
  AbortFunc ucrtAbort = nullptr;
  // Loaded before the handler: only the handler's look at what is loaded can cover it.
  if (mode == "ucrt-abort-early" && !(ucrtAbort = loadUcrtAbort())) return 4;
  InstallCrashHandler(settings);
  SetCrashGame("Child", argv[2]);
  CCrashTrail& trail = CrashTrail();
  SetDiagnostics(&trail);
  if (mode == "ucrt-abort" && !(ucrtAbort = loadUcrtAbort())) return 4;
  trail.OnContentRequest("http://game.example.invalid/data.pak/end_of_story/intro.mov?save=secret", "package", 10, 0);
  trail.OnCommandStarting(L"SAVEGAME");
  trail.OnCommand(L"SAVEGAME|slot", L"secret data", true, 0);
  trail.OnCommandStarting(L"PLUGIN_METHOD");

  if (mode == "fault" || mode == "handler-fault") crashchild::WriteNowhere(1);
  if (mode == "abort" || mode == "abort-handler-fault") std::abort();
  if (mode == "ucrt-abort" || mode == "ucrt-abort-early") ucrtAbort();
  if (mode == "terminate") std::terminate();
  if (mode == "throw") throw std::runtime_error("nobody catches this");
  if (mode == "thread") {
    HANDLE thread = CreateThread(nullptr, 0, &FaultingThread, nullptr, 0, nullptr);
    if (thread) WaitForSingleObject(thread, INFINITE);
  }
  if (mode == "overflow") return Recurse(0);
  if (mode == "handled") {
    try {
      throw std::runtime_error("caught below");
    } catch (const std::exception&) {
    }
    if (!IsBadReadPtr(nullptr, 4)) return 3;
    return 0;
  }
  if (mode == "exit") return 7;
  return 2;
}
