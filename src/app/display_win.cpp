/*
 * Switches the main window between windowed and full-screen presentation on Win32, either by
 * changing the monitor's display mode or by scaling the game's screen into the monitor at its
 * present mode. CDisplayController reaches devices and monitors only through IDisplayDevices,
 * hands the gathered modes to the display:: decision functions, and applies their answers to the
 * window with style changes and SetWindowPos. modeChanged_ and scaledShown_ record what entering
 * full screen put in place, and outer_ drives the size lock in OnWindowPosChanging. changeGuard_
 * keeps WM_DISPLAYCHANGE from re-recording during the controller's own switches. A thread timer,
 * reached through g_watchOwner, checks activation afterwards and restores the desktop mode or
 * enters full screen again.
 */
#include "app/display_win.h"

#include <cstring>

#include "framework/callback_faults.h"

using display::Mode;
using display::Size;

namespace {

// The controller whose activation watch runs (thread timers carry no context).
CDisplayController* g_watchOwner = nullptr;

// Holds the change guard for one of our own mode switches and lets it go however the switch
// ends, so that later display changes are recorded again.
class ChangeGuardScope {
 public:
  explicit ChangeGuardScope(bool& guard) : guard_(guard) { guard_ = true; }
  // Clears rather than restoring a saved value, so an inner scope ending would release an outer
  // scope's guard early.
  ~ChangeGuardScope() { guard_ = false; }
  ChangeGuardScope(const ChangeGuardScope&) = delete;
  ChangeGuardScope& operator=(const ChangeGuardScope&) = delete;

 private:
  bool& guard_;
};

// Forwards each call straight to the ANSI Win32 API and keeps no state, so the one static instance
// can serve every controller.
class Win32Devices : public IDisplayDevices {
 public:
  BOOL EnumDevice(DWORD index, DISPLAY_DEVICEA* device) override {
    return ::EnumDisplayDevicesA(nullptr, index, device, 0);
  }
  BOOL EnumSettings(const char* device, DWORD index, DEVMODEA* mode) override {
    return ::EnumDisplaySettingsExA(device, index, mode, 0);
  }
  LONG ChangeSettingsEx(const char* device, DEVMODEA* mode, DWORD flags) override {
    return ::ChangeDisplaySettingsExA(device, mode, nullptr, flags, nullptr);
  }
  LONG ChangeSettings(DEVMODEA* mode, DWORD flags) override { return ::ChangeDisplaySettingsA(mode, flags); }
  HMONITOR MonitorOf(HWND window) override { return ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST); }
  BOOL MonitorInfo(HMONITOR monitor, MONITORINFOEXA* info) override {
    // The cast works because MONITORINFOEXA starts with the MONITORINFO fields; the device name is
    // filled only when cbSize carries the EX size, as ReadMonitor sets it.
    return ::GetMonitorInfoA(monitor, reinterpret_cast<MONITORINFO*>(info));
  }
  Mode ScreenMode() override {
    Mode m;
    HDC dc = ::GetDC(nullptr);
    // Without a screen device context the default-constructed Mode is returned.
    if (!dc) return m;
    m.width = ::GetDeviceCaps(dc, HORZRES);
    m.height = ::GetDeviceCaps(dc, VERTRES);
    m.bits = ::GetDeviceCaps(dc, BITSPIXEL);
    ::ReleaseDC(nullptr, dc);
    return m;
  }
  display::Metrics FrameMetrics() override {
    display::Metrics m;
    m.cxDlgFrame = ::GetSystemMetrics(SM_CXDLGFRAME);
    m.cyDlgFrame = ::GetSystemMetrics(SM_CYDLGFRAME);
    m.cyCaption = ::GetSystemMetrics(SM_CYCAPTION);
    m.cxFrame = ::GetSystemMetrics(SM_CXFRAME);
    m.cyFrame = ::GetSystemMetrics(SM_CYFRAME);
    return m;
  }
};

display::Rect ToRect(const RECT& r) { return display::Rect{r.left, r.top, r.right, r.bottom}; }

void BringToFront(HWND w) {
  ::SetForegroundWindow(w);
  ::SetActiveWindow(w);
}

RECT ClientRect(HWND w) {
  // A null window yields an all-zero rectangle, so the size comparisons in ScaledViewChanged still
  // have numbers to compare.
  RECT r = {0, 0, 0, 0};
  if (w) ::GetClientRect(w, &r);
  return r;
}

}  // namespace

IDisplayDevices* Win32DisplayDevices() {
  // Built on the first call and shared by every later caller.
  static Win32Devices devices;
  return &devices;
}

CDisplayController::CDisplayController(IDisplayHost* host, IDisplayDevices* devices)
    : host_(host), devices_(devices), modeLists_(devices), current_(EmptyMode()) {}

CDisplayController::~CDisplayController() {
  KillWatch();
  // Cleared only when this controller owns the watch, so a newer controller's ownership survives
  // this one's destruction.
  if (g_watchOwner == this) g_watchOwner = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Modes and monitors

bool CDisplayController::ReadMonitor(HMONITOR* monitor, MONITORINFOEXA* info) {
  *monitor = devices_->MonitorOf(host_->Window());
  std::memset(info, 0, sizeof *info);
  // GetMonitorInfoA needs cbSize before the call; the memset also leaves a zeroed record when the
  // lookup fails.
  info->cbSize = sizeof *info;
  // Short-circuits so MonitorInfo is never asked about a null monitor.
  return *monitor && devices_->MonitorInfo(*monitor, info);
}

std::vector<Mode> CDisplayController::DeviceModes(const char* device) { return modeLists_.Modes(device); }

// Each device whose current settings can be read adds one entry; the window monitor's mode goes to
// RecordModeTable separately as entry0.
void CDisplayController::RecordModes() {
  std::vector<Mode> devices;
  DISPLAY_DEVICEA dd;
  // Runs until EnumDevice rejects an index; devices without readable settings are skipped and do
  // not count towards the limit.
  for (DWORD i = 0;; ++i) {
    std::memset(&dd, 0, sizeof dd);
    dd.cb = sizeof dd;
    if (!devices_->EnumDevice(i, &dd)) break;
    DEVMODEA dm = EmptyMode();
    if (devices_->EnumSettings(dd.DeviceName, ENUM_CURRENT_SETTINGS, &dm)) {
      devices.push_back(ToMode(dm));
      // Stops at kModeTableSize - 1 device entries, leaving room for entry0 in the table.
      if (devices.size() >= display::kModeTableSize - 1) break;
    }
  }
  Mode entry0;
  bool haveEntry0 = false;
  if (host_->Window()) {
    HMONITOR mon;
    MONITORINFOEXA mi;
    if (ReadMonitor(&mon, &mi)) {
      DEVMODEA dm = EmptyMode();
      if (devices_->EnumSettings(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) {
        current_ = dm;
        entry0 = ToMode(dm);
        haveEntry0 = true;
      }
      // Updated whenever the monitor is read, even when its current settings cannot be.
      largestClient_ = display::LargestWindowedClient(ToRect(mi.rcWork), devices_->FrameMetrics());
    }
  }
  // With no window, no monitor or no settings, entry0 falls back to the screen device context's
  // size and depth.
  if (!haveEntry0) entry0 = devices_->ScreenMode();
  table_ = display::RecordModeTable(entry0, devices);
}

void CDisplayController::LayOutWindow(display::Size outer, POINT origin) {
  HWND w = host_->Window();
  if (!w) return;
  display::DisplayConfig& cfg = host_->Config();
  LONG style = ::GetWindowLongA(w, GWL_STYLE);
  ::SetWindowLongA(w, GWL_STYLE, cfg.captionShown ? (style | WS_CAPTION) : (style & ~WS_CAPTION));
  MONITORINFOEXA mi = {};
  mi.cbSize = sizeof mi;
  // The result is not checked; if the lookup fails, mi.rcWork stays all zeros and the layout is
  // computed against an empty work area.
  devices_->MonitorInfo(devices_->MonitorOf(w), &mi);
  display::Rect work{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
  int x = 0, y = 0;
  display::LayoutOrigin(work, outer, cfg.center, cfg.posX, cfg.posY, origin.x, origin.y, &x, &y);
  ::SetWindowPos(w, nullptr, x, y, outer.width, outer.height, SWP_NOZORDER | SWP_FRAMECHANGED);
}

void CDisplayController::OnCreate() { RecordModes(); }

void CDisplayController::RestorePreferredDevice() {
  CSmallStr name;
  // preferredDevice_ keeps its earlier value when the preference cannot be read.
  if (SUCCEEDED(host_->Preferences().ReadPreference(prefs::kDisplayDevice, &name))) preferredDevice_ = name;
  DEVMODEA dm = EmptyMode();
  bool read =
      !preferredDevice_.IsEmpty() && devices_->EnumSettings(preferredDevice_.Text(), ENUM_CURRENT_SETTINGS, &dm);
  // An empty preference, or a device whose settings cannot be read, falls back to the primary
  // display (a null device).
  if (!read) {
    dm = EmptyMode();
    read = devices_->EnumSettings(nullptr, ENUM_CURRENT_SETTINGS, &dm);
  }
  if (read) {
    current_ = dm;
    display::SetModeTableEntry0(&table_, ToMode(dm));
  }
  // The host lays out again whether or not a mode was read.
  host_->UpdateWindowLayout();
}

void CDisplayController::RememberDevice() {
  HMONITOR mon;
  MONITORINFOEXA mi;
  if (ReadMonitor(&mon, &mi)) host_->Preferences().WritePreference(prefs::kDisplayDevice, mi.szDevice);
}

void CDisplayController::RestoreRegistryModeOnClose() {
  // A null mode with no flags returns the display to its registry settings; a scaled session
  // changed no mode, so nothing is undone.
  if (fullScreen_ && !scaling_) devices_->ChangeSettings(nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Full screen

bool CDisplayController::EnterMode(bool mayKeepRect) {
  HWND w = host_->Window();
  display::DisplayConfig& cfg = host_->Config();
  // Held until EnterMode returns on any path, so the WM_DISPLAYCHANGE raised by ChangeSettingsEx
  // records nothing and cannot re-enter EnterMode.
  ChangeGuardScope guard(changeGuard_);
  // Refreshes table_, which the mode comparison below checks against entry 0.
  RecordModes();
  // The windowed rectangle is saved only on a first entry from a normal window, so re-entries
  // after the watch or a pending return keep the rectangle SetFullScreen(0) restores.
  if (mayKeepRect && !::IsIconic(w) && !fullScreen_ && !returnToFullScreen_) ::GetWindowRect(w, &savedRect_);

  HMONITOR mon;
  MONITORINFOEXA mi;
  DEVMODEA cur = EmptyMode();
  // Fails before anything about the window changes when the monitor or its current settings cannot
  // be read.
  if (!ReadMonitor(&mon, &mi) || !devices_->EnumSettings(mi.szDevice, ENUM_CURRENT_SETTINGS, &cur)) return false;
  current_ = cur;

  std::vector<Mode> modes = DeviceModes(mi.szDevice);
  int width, height;
  if (cfg.explicitRes.flag) {
    width = cfg.explicitRes.width;
    height = cfg.explicitRes.height;
  } else {
    // Scored first with the favor preference, then once more without it; only when both passes
    // find nothing does entering fail.
    display::ScoredMode s = display::ScoreFullScreenMode(modes, favor_ != 0, cfg.requestedWidth, cfg.requestedHeight);
    if (!s.ok) s = display::ScoreFullScreenMode(modes, false, cfg.requestedWidth, cfg.requestedHeight);
    if (!s.ok) return false;
    width = s.mode.width;
    height = s.mode.height;
  }

  // The colour depth stays the monitor's current one; only the size is chosen.
  const int bits = static_cast<int>(current_.dmBitsPerPel);
  // The switch is skipped when scaling or when the chosen size and depth already equal table entry
  // 0: current 1920x1080x32 with 1920x1080 chosen calls no ChangeSettingsEx.
  if (!scaling_ && (width != table_.width[0] || height != table_.height[0] || bits != table_.bits[0])) {
    // Starts from the current record so its other fields carry over; the device name is
    // zero-filled and copied with room for a terminating zero.
    DEVMODEA dm = current_;
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    std::memcpy(dm.dmDeviceName, mi.szDevice, strnlen(mi.szDevice, sizeof dm.dmDeviceName - 1));
    dm.dmPelsWidth = width;
    dm.dmPelsHeight = height;
    dm.dmBitsPerPel = bits;
    // Only the fields named in dmFields are applied, plus the frequency when it is added below.
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // Ask for a rate only when the device lists that exact mode; otherwise the driver chooses.
    int rate = cfg.explicitRes.flag ? cfg.explicitRes.rate : display::BestRefreshRate(modes, width, height, bits);
    if (rate > 0 && display::HasExactMode(modes, width, height, bits, rate)) {
      dm.dmDisplayFrequency = rate;
      dm.dmFields |= DM_DISPLAYFREQUENCY;
    }
    // CDS_FULLSCREEN makes the change temporary, not stored in the registry; on failure the window
    // is left as it was.
    if (devices_->ChangeSettingsEx(mi.szDevice, &dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
  }

  // Read again because the monitor rectangle follows the new mode.
  ReadMonitor(&mon, &mi);
  const int left = mi.rcMonitor.left, top = mi.rcMonitor.top;
  // Taken before any move so ScaledViewChanged can tell whether the client size changed.
  const RECT clientBefore = ClientRect(w);
  if (scaling_) {
    // The window covers the monitor at its mode; the screen of the size chosen above is scaled
    // into it. The view is in place before the window moves, so its WM_SIZE places the movie.
    view_ = display::ScaleScreenToMonitor(ToRect(mi.rcMonitor), Size{width, height});
    scaledShown_ = true;
    // When scaling, the window takes the view's window size, not the screen size chosen above.
    width = view_.window.Width();
    height = view_.window.Height();
  }
  // Set before the placement calls below, so OnWindowPosChanging already forces these sizes onto
  // them.
  outer_ = Size{width, height};  // engages the size lock at the full-screen size

  if (cfg.captionShown) {
    ::SetWindowLongA(w, GWL_STYLE, ::GetWindowLongA(w, GWL_STYLE) & ~WS_CAPTION);
    ::SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }

  // Repeats the placement until the window rectangle equals the monitor origin plus the size; with
  // 20 tries and 100 ms between failures, at most 19 sleeps, about 1.9 s.
  for (int attempt = 0; attempt < kPlacementTries; ++attempt) {
    ::SetWindowPos(w, HWND_TOPMOST, left, top, width, height, SWP_FRAMECHANGED);
    ::MoveWindow(w, left, top, width, height, TRUE);
    ::SetWindowPos(w, HWND_TOPMOST, left, top, width, height, SWP_FRAMECHANGED);
    RECT r;
    ::GetWindowRect(w, &r);
    if (r.left == left && r.top == top && r.right == left + width && r.bottom == top + height) break;
    if (attempt + 1 < kPlacementTries) ::Sleep(kPlacementDelay);
  }
  if (scaling_) ScaledViewChanged(clientBefore);

  // Also set for a scaled session, where no mode changed: it marks the full-screen geometry as in
  // place.
  modeChanged_ = true;
  return true;
}

void CDisplayController::ScaledViewChanged(const RECT& before) {
  HWND w = host_->Window();
  if (!w) return;
  ::InvalidateRect(w, nullptr, TRUE);  // the bars come or go
  RECT now = ClientRect(w);
  // Only widths and heights are compared; a client that moved but kept its size still gets
  // PlaceMovie here.
  if (now.right - now.left == before.right - before.left && now.bottom - now.top == before.bottom - before.top)
    host_->PlaceMovie();
}

bool CDisplayController::ScaledView(display::ScaledScreen* view) const {
  if (!scaledShown_) return false;
  // A null view only asks whether the scaled view is shown.
  if (view) *view = view_;
  return true;
}

HRESULT CDisplayController::SetFullScreen(int flag) {
  HWND w = host_->Window();
  if (flag) {
    if (fullScreen_) return S_OK;
    // Restored first so EnterMode sees a normal window and saves its rectangle for the return.
    if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
    fullScreen_ = false;
    // When the geometry is still in place, the session's scaling choice and mode are kept and only
    // the flag turns on.
    if (!modeChanged_) scaling_ = WantsScaling();
    bool ok = modeChanged_ ? true : EnterMode(true);
    fullScreen_ = ok;
    // Reports and returns S_OK even when entering failed; fullScreen_, read by GetFullScreen,
    // tells the outcome.
    ReportResize();
    return S_OK;
  }

  if (!fullScreen_) return S_OK;
  // The watch already brought the desktop mode back, so only the flag and the report remain.
  if (!modeChanged_) {
    fullScreen_ = false;
    ReportResize();
    BringToFront(w);
    return S_OK;
  }
  {
    ChangeGuardScope guard(changeGuard_);
    // Scaling changed no mode: there is none to restore.
    if (!scaling_ && devices_->ChangeSettings(nullptr, CDS_RESET) != DISP_CHANGE_SUCCESSFUL)
      return S_OK;         // stays in full screen
    modeChanged_ = false;  // the desktop mode is back, whatever the geometry below does
    // Captured before clearing, since ScaledViewChanged needs to know after the geometry changed.
    const bool wasScaled = scaledShown_;
    scaledShown_ = false;
    const RECT clientBefore = ClientRect(w);
    if (host_->Config().captionShown) {
      ::SetWindowLongA(w, GWL_STYLE, ::GetWindowLongA(w, GWL_STYLE) | WS_CAPTION);
      ::SetWindowLongA(w, GWL_EXSTYLE, 0);
    }
    // The rectangle EnterMode saved on the first entry; HWND_NOTOPMOST undoes the topmost
    // placement of full screen.
    const RECT& r = savedRect_;
    ::SetWindowPos(w, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
    ::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    // Sets outer_, the size the lock in OnWindowPosChanging enforces, to the windowed size and has
    // the host lay the window out.
    RunWindowedGeometry();
    if (wasScaled) ScaledViewChanged(clientBefore);
  }
  fullScreen_ = false;
  ReportResize();
  BringToFront(w);
  return S_OK;
}

HRESULT CDisplayController::GetFullScreen(int* flag) {
  if (!flag) return E_INVALIDARG;
  *flag = fullScreen_ ? 1 : 0;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Windowed geometry and choices

void CDisplayController::RunWindowedGeometry() {
  display::DisplayConfig& cfg = host_->Config();
  HMONITOR mon;
  MONITORINFOEXA mi;
  // Without a readable monitor outer_ keeps its previous size.
  if (!ReadMonitor(&mon, &mi)) return;
  const display::Metrics m = devices_->FrameMetrics();
  const display::Rect work = ToRect(mi.rcWork);
  const Size limit{work.Width(), work.Height()};
  Examined& e = examined_;
  // Re-examined also when the inputs changed, so a later POSITION or caption change is not ignored.
  if (e.monitor != mon || e.gameW != cfg.gameWidth || e.gameH != cfg.gameHeight || e.safeW != cfg.safeWidth ||
      e.safeH != cfg.safeHeight || e.caption != cfg.captionShown || !(e.limit == limit)) {
    // The candidates are reused while the monitor and inputs match, so repeated calls skip
    // DeviceModes and ExamineCandidates.
    e.monitor = mon;
    e.gameW = cfg.gameWidth;
    e.gameH = cfg.gameHeight;
    e.safeW = cfg.safeWidth;
    e.safeH = cfg.safeHeight;
    e.caption = cfg.captionShown;
    e.limit = limit;
    e.candidates = display::ExamineCandidates(DeviceModes(mi.szDevice), cfg.gameWidth, cfg.gameHeight, cfg.safeWidth,
                                              cfg.safeHeight, limit, m, cfg.captionShown);
  }
  // favor_ is applied on every call rather than cached, so a new favor preference takes effect
  // with the cached candidates; cfg may be written here.
  outer_ = display::ApplyWindowedGeometry(e.candidates, favor_, &cfg);
  host_->UpdateWindowLayout();
  ReportResize();
}

HRESULT CDisplayController::ChooseNativeResolution() {
  display::DisplayConfig& cfg = host_->Config();
  HMONITOR mon;
  MONITORINFOEXA mi;
  // An unreadable monitor leaves the configuration unchanged and still answers S_OK.
  if (!ReadMonitor(&mon, &mi)) return S_OK;
  std::vector<Mode> modes = DeviceModes(mi.szDevice);
  int i = display::ChooseNativeResolutionIndex(modes, ToRect(mi.rcWork), devices_->FrameMetrics(), cfg.captionShown,
                                               cfg.safeWidth, cfg.safeHeight, cfg.requestedWidth, cfg.requestedHeight);
  // An index below zero means no mode was chosen; an explicit resolution already set keeps its own
  // size and rate.
  if (i >= 0) {
    cfg.requestedWidth = modes[i].width;
    cfg.requestedHeight = modes[i].height;
    if (!cfg.explicitRes.flag) {
      cfg.explicitRes.flag = 1;
      cfg.explicitRes.width = modes[i].width;
      cfg.explicitRes.height = modes[i].height;
    }
  }
  return S_OK;
}

int CDisplayController::ChooseFsModePass(bool firstPass) {
  display::DisplayConfig& cfg = host_->Config();
  // Stays kRatioNotRead when the stored ratio preference cannot be read.
  ratioPreference_ = display::kRatioNotRead;
  CSmallStr name;
  if (SUCCEEDED(host_->Preferences().ReadPreference(prefs::kDisplayDevice, &name))) preferredDevice_ = name;
  int ratio = 0;
  if (SUCCEEDED(GetRatioPreference(&ratio))) ratioPreference_ = ratio == 1 ? display::kRatioOn : display::kRatioOff;

  HMONITOR mon;
  MONITORINFOEXA mi;
  DEVMODEA dm = EmptyMode();
  if (!ReadMonitor(&mon, &mi) || !devices_->EnumSettings(mi.szDevice, ENUM_CURRENT_SETTINGS, &dm)) return 0;
  current_ = dm;
  // Compared without case; an empty preferred device never matches.
  const bool same = !preferredDevice_.IsEmpty() && preferredDevice_.CompareNoCase(mi.szDevice) == 0;
  int winner = -1;
  int result = display::ChooseFsModePass(cfg.fsModes, static_cast<int>(dm.dmPelsWidth),
                                         static_cast<int>(dm.dmPelsHeight), same, firstPass, ratioPreference_, &winner);
  // The choice is applied only when the pass reports success with a valid index.
  if (result && winner >= 0) display::ApplyFsModeChoice(cfg.fsModes[winner], &cfg);
  return result;
}

HRESULT CDisplayController::ChooseFullScreenMode() {
  int chosen = ChooseFsModePass(true);
  if (chosen == 0) chosen = ChooseFsModePass(false);
  // A first pass of 1 gives S_FALSE without a second pass; both passes at 0 give S_OK.
  return chosen ? S_FALSE : S_OK;  // the last pass's answer: 1 chosen (or nothing to choose), 0 nothing fits
}

// ---------------------------------------------------------------------------------------------
// Reports and preferences

HRESULT CDisplayController::ReportResize() {
  const display::DisplayConfig& cfg = host_->Config();
  CSmallStr text = display::SizeReportText(cfg, fullScreen_);
  // The text is built even when no callback is set; the report always answers S_OK.
  if (!cfg.resizeCallback.IsEmpty()) host_->CallMovieMethod(cfg.resizeCallback.Text(), text.Text());
  return S_OK;
}

HRESULT CDisplayController::ReportNativeResolution() {
  const display::DisplayConfig& cfg = host_->Config();
  if (cfg.nativeResCallback.IsEmpty()) return S_OK;
  HMONITOR mon;
  MONITORINFOEXA mi;
  // "0" also when the monitor cannot be read; "1" needs a mode of exactly gameWidth x gameHeight.
  bool has = ReadMonitor(&mon, &mi) && display::HasModeOfSize(DeviceModes(mi.szDevice), cfg.gameWidth, cfg.gameHeight);
  host_->CallMovieMethod(cfg.nativeResCallback.Text(), has ? "1" : "0");
  return S_OK;
}

HRESULT CDisplayController::GetMaxDisplayMode(int* width, int* height, int* bits) {
  if (!width || !height || !bits) return E_INVALIDARG;
  // Taken from table_ as of the last RecordModes, not from a fresh enumeration.
  display::MaxDisplayMode(table_, width, height, bits);
  return S_OK;
}

HRESULT CDisplayController::GetScreenSize(int* width, int* height, int* third) {
  if (!width || !height) return E_INVALIDARG;
  *width = largestClient_.width;
  *height = largestClient_.height;
  (void)third;  // deliberately left as the caller set it
  return S_OK;
}

HRESULT CDisplayController::SetRatioPreference(int flag) {
  // Any flag other than 1 counts as off.
  ratioPreference_ = flag == 1 ? display::kRatioOn : display::kRatioOff;
  return host_->Preferences().WritePreference(prefs::kRatio, flag == 1 ? "ON" : "OFF");
}

HRESULT CDisplayController::GetRatioPreference(int* value) {
  if (!value) return E_INVALIDARG;
  *value = 0;
  CSmallStr text;
  HRESULT hr = host_->Preferences().ReadPreference(prefs::kRatio, &text);
  if (SUCCEEDED(hr)) *value = text.IsTrueText() ? 1 : 0;
  return hr;
}

HRESULT CDisplayController::SetFavorPreference(int flag) {
  favor_ = flag;
  // The geometry follows the new choice before storing, so the window changes even if the write
  // fails.
  RunWindowedGeometry();
  return host_->Preferences().WritePreference(prefs::kFavor, flag == 1 ? "ON" : "OFF");
}

HRESULT CDisplayController::GetFavorPreference(int* value) {
  if (!value) return E_INVALIDARG;
  *value = 1;
  CSmallStr text;
  HRESULT hr = host_->Preferences().ReadPreference(prefs::kFavor, &text);
  if (SUCCEEDED(hr)) *value = text.IsTrueText() ? 1 : 0;
  return hr;
}

bool CDisplayController::WantsScaling() {
  int value = 0;
  // The HRESULT is ignored; value always holds an answer here since its pointer is not null.
  GetScalePreference(&value);
  return value != 0;
}

HRESULT CDisplayController::SetScalePreference(int flag) {
  const bool want = flag == 1;
  scaleChoice_ = want ? 1 : 0;
  HRESULT hr = host_->Preferences().WritePreference(prefs::kScale, want ? "ON" : "OFF");
  // Acts only in full screen and only when the choice differs from the session's way.
  if (fullScreen_ && want != scaling_) {
    if (modeChanged_) {
      // Out of the present way and into the other: every step is the usual leave and entry.
      SetFullScreen(0);
      // Enters again only if leaving succeeded; a failed reset leaves full screen in the old way.
      if (!fullScreen_) SetFullScreen(1);
    } else {
      scaling_ = want;  // away from the game (Alt+Tab): the return uses the new way
    }
  }
  return hr;
}

HRESULT CDisplayController::GetScalePreference(int* value) {
  if (!value) return E_INVALIDARG;
  *value = host_->Config().scaleFullScreen ? 1 : 0;
  // Precedence: this run's choice, then a non-empty stored preference, then the configuration's
  // scaleFullScreen.
  if (scaleChoice_ >= 0) {
    *value = scaleChoice_;
    return S_OK;
  }
  CSmallStr text;
  if (SUCCEEDED(host_->Preferences().ReadPreference(prefs::kScale, &text)) && !text.IsEmpty())
    *value = text.IsTrueText() ? 1 : 0;
  return S_OK;
}

void CDisplayController::ToggleScalePreference() {
  int value = 0;
  GetScalePreference(&value);
  SetScalePreference(value ? 0 : 1);
}

HRESULT CDisplayController::ReapplyResolution() {
  ChooseFullScreenMode();
  // The result of the mode choice is not checked; the movie starts again either way.
  host_->StartMovieAgain();
  return S_OK;
}

HRESULT CDisplayController::GetWindowSize(int* width, int* height) {
  if (!width || !height) return E_INVALIDARG;
  RECT r = savedRect_;
  // In full screen the saved windowed rectangle is reported instead of the full-screen window.
  if (!fullScreen_ && !::GetWindowRect(host_->Window(), &r)) return E_FAIL;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Messages

bool CDisplayController::OnWindowPosChanging(WINDOWPOS* pos) {
  // The lock holds only once both outer_ dimensions are non-zero; calls with SWP_NOSIZE pass
  // unchanged. With outer_ 1280x720, a request for 800x600 becomes 1280x720.
  if (pos && outer_.width && outer_.height && !(pos->flags & SWP_NOSIZE)) {
    pos->cx = outer_.width;
    pos->cy = outer_.height;
  }
  return true;
}

bool CDisplayController::OnActivate(WPARAM wParam) {
  if (!fullScreen_) return false;
  const bool inactive = LOWORD(wParam) == WA_INACTIVE;
  const bool minimised = HIWORD(wParam) != 0;
  // Activation while minimised starts nothing; deactivation or a normal activation starts the
  // watch.
  if (inactive || !minimised) StartWatch();
  return inactive;
}

LRESULT CDisplayController::OnActivateApp(BOOL active) {
  // A return set by a resume is consumed by the next WM_ACTIVATEAPP.
  if (returnToFullScreen_) {
    returnToFullScreen_ = false;
    SetFullScreen(1);
  } else if (fullScreen_) {
    StartWatch();
  }
  return 0;
}

void CDisplayController::OnPowerBroadcast(WPARAM event) {
  switch (event) {
    case PBT_APMQUERYSUSPEND:
    case PBT_APMQUERYSTANDBY:
      // Cleared on every query, so a resume only returns to full screen that this query left.
      leftForPower_ = false;
      if (!::IsIconic(host_->Window()) && fullScreen_) {
        returnToFullScreen_ = false;
        leftForPower_ = true;
        SetFullScreen(0);
      }
      break;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
      if (leftForPower_) returnToFullScreen_ = true;
      break;
    default: break;
  }
}

void CDisplayController::OnDisplayChange() {
  // Also after our own switch: a device may have come or gone meanwhile.
  modeLists_.Forget();
  // During the controller's own switch the modes are not recorded again.
  if (changeGuard_) return;
  RecordModes();
  // The monitor's mode changed under the scaled view (another program, the user): cover the
  // monitor again at its new size.
  if (fullScreen_ && scaledShown_) EnterMode(false);
}

BOOL CDisplayController::OnIdle() {
  HWND w = host_->Window();
  if (!fullScreen_ || !w) return FALSE;
  // Asked on each idle call in full screen, unless minimised, so the system and display stay
  // awake.
  if (!::IsIconic(w)) ::SetThreadExecutionState(ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
  if (!modeChanged_) return FALSE;
  HMONITOR mon;
  MONITORINFOEXA mi;
  RECT r;
  if (!ReadMonitor(&mon, &mi) || !::GetWindowRect(w, &r)) return FALSE;
  // Only the position is pinned to the monitor's corner; the size lock handles the size.
  if (r.left != mi.rcMonitor.left || r.top != mi.rcMonitor.top)
    ::SetWindowPos(w, nullptr, mi.rcMonitor.left, mi.rcMonitor.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Activation watch

void CDisplayController::StartWatch() {
  // One timer at a time; a second start while one is pending does nothing.
  if (watchTimer_) return;
  g_watchOwner = this;
  // With a null window SetTimer ignores kWatchTimerId and returns a new id, which WatchProc
  // matches against watchTimer_.
  watchTimer_ = ::SetTimer(nullptr, kWatchTimerId, kWatchInterval, &CDisplayController::WatchProc);
}

void CDisplayController::KillWatch() {
  if (watchTimer_) ::KillTimer(nullptr, watchTimer_);
  // Zeroed even without a timer, so IsWatchPending reads false afterwards.
  watchTimer_ = 0;
}

// Called by the system's message dispatch: no exception may unwind into it. A watch whose work
// raised one (a failed size report, out of memory) simply ends; the next activation starts another.
// A fault in the movie it calls ends the process: the dispatch would drop it.
void CALLBACK CDisplayController::WatchProc(HWND, UINT, UINT_PTR id, DWORD) {
  try {
    CCallbackFaultFrame lastChance;
    if (g_watchOwner && g_watchOwner->watchTimer_ == id) {
      g_watchOwner->OnWatchTimer();
    } else {
      ::KillTimer(nullptr, id);  // a stray timer of a controller that is gone
    }
  } catch (...) {
  }
}

bool CDisplayController::RestoreDesktopMode() {
  // Leaves fullScreen_, the caption and the saved rectangle alone; the next SetFullScreen(0) then
  // takes its short branch.
  if (!modeChanged_) return false;
  ChangeGuardScope guard(changeGuard_);
  if (!scaling_ && devices_->ChangeSettings(nullptr, CDS_RESET) != DISP_CHANGE_SUCCESSFUL) return false;
  modeChanged_ = false;  // the desktop mode is back, whatever the geometry below does
  const bool wasScaled = scaledShown_;
  scaledShown_ = false;
  const RECT clientBefore = ClientRect(host_->Window());
  RunWindowedGeometry();
  if (wasScaled) ScaledViewChanged(clientBefore);
  return true;
}

void CDisplayController::OnWatchTimer() {
  // One-shot: only the last branch below starts another, polling while the foreground is elsewhere
  // or absent.
  KillWatch();
  if (!fullScreen_) return;
  HWND w = host_->Window();
  HWND front = ::GetForegroundWindow();
  // Minimised comes first: a minimised window can still be the foreground window when nothing
  // else took the activation, and restoring it then would undo the user's minimise.
  if (::IsIconic(w)) {
    RestoreDesktopMode();
  } else if (front == w) {
    ::ShowWindow(w, SW_RESTORE);
    // EnterMode(false) keeps the rectangle saved on the first entry.
    if (!modeChanged_) EnterMode(false);
  } else if (front && devices_->MonitorOf(front) == devices_->MonitorOf(w)) {
    RestoreDesktopMode();
    // Minimised even when the mode was already back: a topmost window would cover the other one.
    ::ShowWindow(w, SW_MINIMIZE);
  } else {
    StartWatch();
  }
}
