/*
 * Carries out start-up's desktop work with Win32 calls. The single-instance check creates the
 * named mutex, maps the error, and on a running copy brings that copy's window to the front. The
 * error box loads its strings and also reports the text to diagnostics. The exit link is held in a
 * heap string, so RunExitAction can still read it at process exit.
 */
#include "app/startup_win.h"

#include "base/diagnostics.h"

#include "../../res/resource_ids.h"
#include "framework/resource_strings.h"
#include "framework/shell.h"

namespace {
const char kMainWindowClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";

CSmallStr& ExitLink() {
  static CSmallStr* link = new CSmallStr;  // outlives every static destructor: used from atexit
  return *link;
}

class CSystemDesktop : public IDesktop {
 public:
  InstanceCheck CheckSingleInstance(const char* game_name, HWND own_window) override;
  void ShowErrorBox(HWND owner, unsigned text_id) override;
};
}  // namespace

InstanceCheck CSystemDesktop::CheckSingleInstance(const char* game_name, HWND own_window) {
  CSmallStr name = InstanceMutexName(game_name);
  HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.Text());
  // The error is read straight after creating the mutex, before ReleaseMutex can change it.
  DWORD error = ::GetLastError();
  if (mutex) ::ReleaseMutex(mutex);  // the open handle keeps the name alive until the process ends
  InstanceCheck result = InstanceCheckFromError(error);
  if (result != InstanceCheck::kAlreadyRunning) return result;

  // The other copy is found by the same window class and the same caption, of up to 128
  // characters.
  char caption[129] = {};
  ::GetWindowTextA(own_window, caption, 128);
  HWND other = nullptr;
  while ((other = ::FindWindowExA(nullptr, other, kMainWindowClass, caption)) != nullptr) {
    // The search skips this process's own window and goes on to the next match.
    if (other == own_window) continue;
    ::SetForegroundWindow(other);
    if (::IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
    break;
  }
  return result;
}

void CSystemDesktop::ShowErrorBox(HWND owner, unsigned text_id) {
  CSmallStr text, caption;
  LoadResourceString(text, text_id);
  LoadResourceString(caption, IDS_ERROR_CAPTION);
  if (IDiagnostics* diagnostics = Diagnostics()) diagnostics->OnMessageBox(text.Text());
  ::MessageBoxA(owner, text.Text(), caption.Text(), MB_ICONERROR);
}

IDesktop& SystemDesktop() {
  static CSystemDesktop desktop;
  return desktop;
}

// A null link is stored as empty, so no exit action runs.
void SetExitLink(const char* link) { ExitLink() = link ? link : ""; }

void RunExitAction() {
  const CSmallStr& link = ExitLink();
  if (link.IsEmpty()) return;
  SystemShell().Open(link.Text(), true);
}
