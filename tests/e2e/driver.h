// Drives a player process from the outside: start it in a game folder, find its main window or
// message box, read them, send it input, and wait for it to end.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct WindowInfo {
  bool found = false;
  std::string caption;
  std::string class_name;
  bool visible = false;
  int client_width = 0, client_height = 0;
  RECT rect = {};
};

struct MessageBoxInfo {
  bool found = false;
  std::string caption;
  std::string text;
};

class GameProcess {
 public:
  GameProcess() = default;
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess();  // a process still running is ended

  // Starts `exe` with `folder` as its current directory; `env` adds or replaces variables.
  bool Start(const std::string& exe, const std::string& folder, const std::map<std::string, std::string>& env = {});
  // The player's main window once it exists (and, when asked, is visible); null after the timeout.
  HWND WaitMainWindow(DWORD timeout_ms, bool must_be_visible = true);
  // The first message box of the process; reads it and presses its OK button.
  MessageBoxInfo WaitMessageBox(DWORD timeout_ms, bool press_ok = true);
  // True when the process ended within the time; its exit code goes to `code`.
  bool WaitExit(DWORD timeout_ms, DWORD* code);
  bool Running() const;
  DWORD Id() const { return pid_; }
  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Caption, class, visibility and client size of a window.
WindowInfo DescribeWindow(HWND window);
// Top-level windows of a process with a given class ("" for any), first found.
HWND FindProcessWindow(DWORD pid, const char* class_name, bool must_be_visible);
// Files in the temporary folder named like the plug-in file a player extracts ("ulm*"): their full
// paths, and how many there are.
std::vector<std::string> TempPluginFiles();
int CountTempPluginFiles();
// Names of the files (not folders) in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// A file's bytes; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// Waits until `predicate` holds or the time runs out, pumping this thread's messages meanwhile and
// looking again every `step_ms`.
template <class P>
bool WaitFor(P predicate, DWORD timeout_ms, DWORD step_ms = 20) {
  DWORD start = ::GetTickCount();
  for (;;) {
    if (predicate()) return true;
    if (::GetTickCount() - start > timeout_ms) return false;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(step_ms);
  }
}
