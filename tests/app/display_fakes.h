// Fakes for display tests: a 1280x1024 monitor that accepts or refuses mode changes, a host with
// an in-memory save store and the main frame's layout, and one shared real window.
#pragma once

#include <windows.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "app/display_win.h"
#include "base/status.h"

namespace display_fakes {

using display::DisplayConfig;
using display::Mode;

inline const char kDevice[] = "\\\\.\\DISPLAY1";
inline const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<UINT_PTR>(0x1234));
inline const int kTaskbar = 40;

inline Mode M(int w, int h, int bits = 32, int freq = 60) { return Mode{w, h, bits, freq}; }

struct FakeDevices : IDisplayDevices {
  std::vector<Mode> modes = {M(640, 480), M(800, 600), M(1024, 768), M(1152, 864), M(1280, 960), M(1280, 1024)};
  Mode registry = M(1280, 1024);
  Mode current = M(1280, 1024);
  bool refuseChange = false;
  bool refuseReset = false;
  std::vector<DEVMODEA> changes;  // accepted or refused ChangeSettingsEx requests
  std::vector<DWORD> changeFlags;
  int resets = 0;         // ChangeSettings(NULL, CDS_RESET)
  int plainRestores = 0;  // ChangeSettings(NULL, 0)

  BOOL EnumDevice(DWORD index, DISPLAY_DEVICEA* d) override {
    if (index != 0) return FALSE;
    lstrcpyA(d->DeviceName, kDevice);
    d->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
    return TRUE;
  }
  BOOL EnumSettings(const char* device, DWORD index, DEVMODEA* dm) override {
    if (device && lstrcmpiA(device, kDevice) != 0) return FALSE;
    Mode m;
    if (index == ENUM_CURRENT_SETTINGS) {
      m = current;
    } else if (index < modes.size()) {
      m = modes[index];
    } else {
      return FALSE;
    }
    dm->dmPelsWidth = m.width;
    dm->dmPelsHeight = m.height;
    dm->dmBitsPerPel = m.bits;
    dm->dmDisplayFrequency = m.freq;
    dm->dmPosition.x = 0;
    dm->dmPosition.y = 0;
    dm->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY | DM_POSITION;
    return TRUE;
  }
  LONG ChangeSettingsEx(const char* device, DEVMODEA* dm, DWORD flags) override {
    changes.push_back(*dm);
    changeFlags.push_back(flags);
    if (refuseChange) return DISP_CHANGE_BADMODE;
    current = M(dm->dmPelsWidth, dm->dmPelsHeight, dm->dmBitsPerPel);
    return DISP_CHANGE_SUCCESSFUL;
  }
  LONG ChangeSettings(DEVMODEA* dm, DWORD flags) override {
    if (flags == CDS_RESET) {
      ++resets;
      if (refuseReset) return DISP_CHANGE_FAILED;
    } else {
      ++plainRestores;
    }
    current = registry;
    return DISP_CHANGE_SUCCESSFUL;
  }
  HMONITOR MonitorOf(HWND) override { return kMonitor; }
  BOOL MonitorInfo(HMONITOR, MONITORINFOEXA* mi) override {
    SetRect(&mi->rcMonitor, 0, 0, current.width, current.height);
    SetRect(&mi->rcWork, 0, 0, current.width, current.height - kTaskbar);
    lstrcpyA(mi->szDevice, kDevice);
    return TRUE;
  }
  Mode ScreenMode() override { return current; }
  // The real metrics, so the real window's client matches the computed one.
  display::Metrics FrameMetrics() override { return Win32DisplayDevices()->FrameMetrics(); }
};

struct FakeHost : IDisplayHost {
  HWND hwnd = nullptr;
  DisplayConfig cfg;
  IDisplayDevices* devices = nullptr;
  CDisplayController* controller = nullptr;
  bool savesWork = false;  // the saved-game store answers failure until it exists
  std::map<std::string, std::string> saves;
  std::map<std::string, int> loads;
  std::vector<std::pair<std::string, std::string>> calls;
  int restarts = 0;

  HWND Window() override { return hwnd; }
  DisplayConfig& Config() override { return cfg; }
  // The saved-game store the preferences are kept in, so the tests see the sets and titles.
  struct Saves : ISavedGames {
    explicit Saves(FakeHost& h) : host(h) {}
    FakeHost& host;
    HRESULT GetSaveList(const char*, CSmallStr*) override { return E_NOTIMPL; }
    HRESULT LoadSave(const char* set, int slot, CSmallStr* out) override {
      ++host.loads[set];
      if (!host.savesWork) return E_FAIL;
      if (slot != 0) return kStoreNotFound;
      auto it = host.saves.find(set);
      if (it == host.saves.end()) return kStoreNotFound;
      *out = it->second.c_str();
      return S_OK;
    }
    HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) override {
      if (!host.savesWork || slot != 0) return E_FAIL;
      host.saves[set] = data;
      host.saves[std::string(set) + ".title"] = title;
      return S_OK;
    }
    HRESULT RemoveSave(const char*, int) override { return E_NOTIMPL; }
  } store{*this};
  CSaveSetPreferences preferences{store};

  FakeHost() = default;
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  IPreferences& Preferences() override { return preferences; }
  // The main frame's layout, as the frame runs it.
  void UpdateWindowLayout() override {
    controller->LayOutWindow(controller->OuterWindowSize(), controller->CurrentModePosition());
  }
  bool callsFail = false;   // a movie call raises what the player's own would out of memory
  bool callsFault = false;  // a movie call faults inside the movie
  void CallMovieMethod(const char* name, const char* text) override {
    if (callsFail) throw std::bad_alloc();
    if (callsFault) *static_cast<volatile int*>(nullptr) = 1;
    calls.emplace_back(name, text);
  }
  void StartMovieAgain() override { ++restarts; }
  int placements = 0;  // the movie placed without a WM_SIZE
  void PlaceMovie() override { ++placements; }
  std::string LastCall(const char* name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->first == name) return it->second;
    return "<none>";
  }
};

inline CDisplayController* g_sizeLockOwner = nullptr;

inline LRESULT CALLBACK TestWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_WINDOWPOSCHANGING && g_sizeLockOwner) {
    g_sizeLockOwner->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lp));
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// One window for all tests: under X without a window manager every hide or destroy of a mapped
// window waits two seconds. Each test gets it back windowed, with the frame's style, at 100,100.
inline HWND SharedWindow() {
  static HWND h = nullptr;
  if (!h) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DisplayTestFrame";
    RegisterClassA(&wc);
    // The main frame's style: popup with caption, system menu and minimise box.
    h = CreateWindowExA(0, "DisplayTestFrame", "display test", 0x86CA0000, 100, 100, 640, 480, nullptr, nullptr,
                        GetModuleHandleA(nullptr), nullptr);
    if (!h) return nullptr;
  }
  g_sizeLockOwner = nullptr;
  if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
  SetWindowLongA(h, GWL_STYLE, 0x86CA0000 | WS_VISIBLE);
  SetWindowLongA(h, GWL_EXSTYLE, 0);
  SetWindowPos(h, HWND_NOTOPMOST, 100, 100, 640, 480, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  return h;
}

inline RECT WindowRect(HWND h) {
  RECT r = {};
  GetWindowRect(h, &r);
  return r;
}

inline bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace display_fakes
