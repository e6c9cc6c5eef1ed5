/*
 * Win32 helpers for end-to-end tests: GameProcess starts the player with extra environment
 * variables, waits for its main window or a message box and ends it, while free functions find a
 * process's top-level windows, read window texts as UTF-8 and list files. Windows are found by
 * enumerating top-level windows and matching process id, visibility and class name. GameProcess
 * holds the process handle from Start until its destructor, which kills a still-running process
 * before closing the handle, and both window waits also end once the process has exited.
 */
#include "driver.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Class name of the player's main window, matched exactly.
const char kMainClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";

struct FindArgs {
  DWORD pid;
  const char* class_name;
  bool visible;
  HWND found;
};

// Callback for EnumWindows: returning TRUE skips a window, and FALSE stops at the first match,
// leaving it in found. An empty or null class name matches any class.
BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp) {
  FindArgs* a = reinterpret_cast<FindArgs*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid != a->pid) return TRUE;
  if (a->visible && !::IsWindowVisible(hwnd)) return TRUE;
  if (a->class_name && *a->class_name) {
    char cls[256] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpA(cls, a->class_name) != 0) return TRUE;
  }
  a->found = hwnd;
  return FALSE;
}

// Reads the caption as UTF-16 and converts it; WideCharToMultiByte with length -1 counts the
// terminator, so the string gets k - 1 characters, and an empty caption yields an empty string.
std::string Text(HWND hwnd) {
  int n = ::GetWindowTextLengthW(hwnd);
  std::vector<wchar_t> w(n + 1);
  ::GetWindowTextW(hwnd, w.data(), n + 1);
  int k = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(k > 0 ? k - 1 : 0, '\0');
  if (k > 1) ::WideCharToMultiByte(CP_UTF8, 0, w.data(), -1, &s[0], k, nullptr, nullptr);
  return s;
}
}  // namespace

HWND FindProcessWindow(DWORD pid, const char* class_name, bool must_be_visible) {
  FindArgs a = {pid, class_name, must_be_visible, nullptr};
  ::EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
  return a.found;
}

// GetTempPathA ends its path with a backslash, so the ulm* pattern and the file names append
// directly; full paths come back, or none when nothing matches.
std::vector<std::string> TempPluginFiles() {
  char tmp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, tmp);
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((std::string(tmp) + "ulm*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(std::string(tmp) + fd.cFileName);
  while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return names;
}

int CountTempPluginFiles() { return static_cast<int>(TempPluginFiles().size()); }

// Returns only file names, with directories skipped, sorted so tests can compare lists in order.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

WindowInfo DescribeWindow(HWND hwnd) {
  WindowInfo info;
  // A null or destroyed window gives the default info, with found false.
  if (!hwnd || !::IsWindow(hwnd)) return info;
  info.found = true;
  info.caption = Text(hwnd);  // UTF-8
  char cls[256] = {};
  ::GetClassNameA(hwnd, cls, sizeof cls);
  info.class_name = cls;
  info.visible = ::IsWindowVisible(hwnd) != FALSE;
  RECT rc = {};
  ::GetClientRect(hwnd, &rc);
  info.client_width = rc.right - rc.left;
  info.client_height = rc.bottom - rc.top;
  ::GetWindowRect(hwnd, &info.rect);
  return info;
}

GameProcess::~GameProcess() {
  if (Running()) Kill();
  if (process_) ::CloseHandle(process_);
}

bool GameProcess::Start(const std::string& exe, const std::string& folder,
                        const std::map<std::string, std::string>& env) {
  // Environment block: the current one with `env` laid over it.
  std::map<std::string, std::string> vars;
  // The search for = starts at index 1, so an entry whose name begins with = keeps that sign in
  // its name.
  if (char* block = ::GetEnvironmentStringsA()) {
    for (char* p = block; *p; p += lstrlenA(p) + 1) {
      std::string kv(p);
      size_t eq = kv.find('=', 1);
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    ::FreeEnvironmentStringsA(block);
  }
  // Given variables replace inherited ones of the same name, and the map orders the block by name.
  for (auto& kv : env) vars[kv.first] = kv.second;
  std::string block;
  for (auto& kv : vars) block += kv.first + "=" + kv.second + '\0';
  // The block ends with one extra zero after the last entry's own terminator.
  block += '\0';

  // The command line is the quoted path held in a writable string, since CreateProcessA takes a
  // mutable buffer.
  std::string cmd = "\"" + exe + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!::CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, &block[0], folder.c_str(), &si, &pi))
    return false;
  ::CloseHandle(pi.hThread);
  // The thread handle is closed at once; only the process handle is kept, for the waits and Kill.
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
  return true;
}

HWND GameProcess::WaitMainWindow(DWORD timeout_ms, bool must_be_visible) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindProcessWindow(pid_, kMainClass, must_be_visible)) != nullptr || !Running(); },
          timeout_ms);
  return found;
}

MessageBoxInfo GameProcess::WaitMessageBox(DWORD timeout_ms, bool press_ok) {
  MessageBoxInfo info;
  HWND box = nullptr;
  // Looks for a visible window of class #32770, the system dialog class that message boxes use.
  WaitFor([&] { return (box = FindProcessWindow(pid_, "#32770", true)) != nullptr || !Running(); }, timeout_ms);
  if (!box) return info;
  info.found = true;
  info.caption = Text(box);
  info.text = Text(::GetDlgItem(box, 0xFFFF));
  // The click is posted without waiting, so the box closes after this returns.
  if (press_ok) ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return info;
}

// A zero-timeout wait returns WAIT_TIMEOUT only while the process is still alive.
bool GameProcess::Running() const { return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool GameProcess::WaitExit(DWORD timeout_ms, DWORD* code) {
  if (!process_) return false;
  // Returns false on timeout and leaves code untouched.
  if (::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return false;
  if (code) ::GetExitCodeProcess(process_, code);
  return true;
}

// Ends the process with exit code 99 and waits up to five seconds for it to go.
void GameProcess::Kill() {
  if (process_) {
    ::TerminateProcess(process_, 99);
    ::WaitForSingleObject(process_, 5000);
  }
}
