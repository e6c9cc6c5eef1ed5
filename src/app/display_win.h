// CDisplayController: the main window's display modes and full screen on Win32. It gathers the
// monitors' modes into the pure decisions of display_modes.h and applies what they choose to the
// display and the window. The main frame forwards its display messages and operations here.
#pragma once

#include <windows.h>

#include <vector>

#include "app/display_modes.h"
#include "app/mode_lists_win.h"
#include "base/hresult.h"
#include "base/smallstr.h"
#include "commands/command_roles.h"
#include "framework/message_loop.h"
#include "persist/preferences.h"

// What the controller needs from the player: its window, the configuration record, the display
// preferences kept between runs, the window layout, movie calls and restarting the movie.
struct IDisplayHost {
  virtual HWND Window() = 0;
  virtual display::DisplayConfig& Config() = 0;
  virtual IPreferences& Preferences() = 0;
  virtual void UpdateWindowLayout() = 0;
  virtual void CallMovieMethod(const char* name, const char* text) = 0;
  // The movie start again: stage from the requested size, layout, plug-in window, movie load.
  virtual void StartMovieAgain() = 0;
  // The movie's window placed for the window as it is now (scaled full screen changes where it
  // goes without always changing the window's size).
  virtual void PlaceMovie() = 0;

 protected:
  ~IDisplayHost() = default;
};

// The system's display devices and monitors; a fake stands in for them in tests.
struct IDisplayDevices {
  virtual BOOL EnumDevice(DWORD index, DISPLAY_DEVICEA* device) = 0;
  // index: a mode number or ENUM_CURRENT_SETTINGS; a null device is the primary display.
  virtual BOOL EnumSettings(const char* device, DWORD index, DEVMODEA* mode) = 0;
  virtual LONG ChangeSettingsEx(const char* device, DEVMODEA* mode, DWORD flags) = 0;
  virtual LONG ChangeSettings(DEVMODEA* mode, DWORD flags) = 0;  // the primary display
  virtual HMONITOR MonitorOf(HWND window) = 0;                   // nearest monitor
  virtual BOOL MonitorInfo(HMONITOR monitor, MONITORINFOEXA* info) = 0;
  virtual display::Mode ScreenMode() = 0;  // from the screen device context
  virtual display::Metrics FrameMetrics() = 0;

 protected:
  ~IDisplayDevices() = default;
};

// The real devices (process-wide, stateless).
IDisplayDevices* Win32DisplayDevices();

// The outer size the main window is laid out with.
struct IWindowSize {
  // 0 x 0 means "not computed yet".
  virtual display::Size OuterWindowSize() const = 0;

 protected:
  ~IWindowSize() = default;
};

// The display commands' role, the window's outer size, and the idle work of full screen.
class CDisplayController : public IDisplayCommands, public IWindowSize, public CIdleHandler {
 public:
  explicit CDisplayController(IDisplayHost* host, IDisplayDevices* devices = Win32DisplayDevices());
  ~CDisplayController();
  CDisplayController(const CDisplayController&) = delete;
  CDisplayController& operator=(const CDisplayController&) = delete;

  // --- Creation and closing (WM_CREATE, WM_CLOSE) ---
  void OnCreate();  // records the display modes
  // Starts reading the primary display's modes in the background, for the first layout that needs
  // them. Only with devices that answer from any thread.
  void PrefetchModes() { modeLists_.Prefetch(); }
  void RestorePreferredDevice();
  void RememberDevice();              // on a WM_CLOSE that closes
  void RestoreRegistryModeOnClose();  // on a WM_CLOSE that closes, after RememberDevice

  // --- The display commands ---
  HRESULT SetFullScreen(int flag) override;
  HRESULT GetFullScreen(int* flag) override;
  HRESULT ReportResize() override;
  HRESULT ReportNativeResolution() override;
  HRESULT GetScreenSize(int* width, int* height, int* third) override;  // third is not written
  HRESULT SetRatioPreference(int flag) override;
  HRESULT GetRatioPreference(int* value) override;
  HRESULT SetFavorPreference(int flag) override;
  HRESULT GetFavorPreference(int* value) override;
  HRESULT ReapplyResolution() override;
  HRESULT GetWindowSize(int* width, int* height) override;
  // The player's choice between scaling and switching the mode for full screen: kept in the store,
  // it wins over the maker's FSSCALE; in full screen it takes effect at once.
  HRESULT SetScalePreference(int flag) override;
  // 1 when full screen scales: the player's choice once made, else FSSCALE.
  HRESULT GetScalePreference(int* value) override;
  // The keyboard shortcut: the other choice.
  void ToggleScalePreference();
  // The largest mode of the window's monitor.
  HRESULT GetMaxDisplayMode(int* width, int* height, int* bits);

  // --- What the configuration keys and the movie statement choose ---
  HRESULT ChooseFullScreenMode();  // S_OK or S_FALSE, the last pass's result
  HRESULT ChooseNativeResolution();

  // --- Window messages ---
  // WM_WINDOWPOSCHANGING: the size lock. Always handled (answer 0, no default procedure).
  bool OnWindowPosChanging(WINDOWPOS* pos);
  // WM_ACTIVATE: starts the activation watch in full screen. True when the frame should send its
  // focus-lost notification (WA_INACTIVE in full screen).
  bool OnActivate(WPARAM wParam);
  // WM_ACTIVATEAPP: handled, answer 0.
  LRESULT OnActivateApp(BOOL active);
  // WM_POWERBROADCAST: the frame lets the default procedure answer afterwards.
  void OnPowerBroadcast(WPARAM event);
  void OnDisplayChange();  // WM_DISPLAYCHANGE
  // Keeps the machine awake and pins the window in full screen; asks for no more idle calls.
  BOOL OnIdle() override;
  // The activation watch's timer fired (public for the thread timer's callback and tests).
  void OnWatchTimer();

  // The window's layout: the caption style as configured, then the outer size placed on the
  // monitor's work area (centred, or at POSITION relative to origin, the recorded mode's corner).
  void LayOutWindow(display::Size outer, POINT origin);

  // True while full screen shows the game's screen scaled on the monitor; then *view says where.
  bool ScaledView(display::ScaledScreen* view) const;

  // --- State for the frame's layout and tests ---
  display::Size OuterWindowSize() const override { return outer_; }
  // Top-left of the monitor whose mode was recorded last: POSITION is relative to it.
  POINT CurrentModePosition() const { return POINT{current_.dmPosition.x, current_.dmPosition.y}; }
  bool IsFullScreen() const { return fullScreen_; }
  // The full-screen geometry is in place: after a mode change, or scaled at the monitor's mode.
  bool IsModeChanged() const { return modeChanged_; }
  // This full-screen session scales instead of switching the mode.
  bool IsScaling() const { return scaling_; }
  bool IsWatchPending() const { return watchTimer_ != 0; }
  bool IsReturnPending() const { return returnToFullScreen_; }
  int FavorPreference() const { return favor_; }
  display::RatioPreference RatioPreference() const { return ratioPreference_; }
  const CSmallStr& PreferredDevice() const { return preferredDevice_; }
  const display::ModeTable& ModeTable() const { return table_; }
  RECT SavedRect() const { return savedRect_; }

  static constexpr UINT_PTR kWatchTimerId = 256;
  static constexpr UINT kWatchInterval = 200;
  static constexpr int kPlacementTries = 20;  // then the window stays where it is
  static constexpr DWORD kPlacementDelay = 100;

 private:
  void RecordModes();
  bool ReadMonitor(HMONITOR* monitor, MONITORINFOEXA* info);
  std::vector<display::Mode> DeviceModes(const char* device);
  bool EnterMode(bool mayKeepRect);  // entering full screen, steps 3-11
  bool RestoreDesktopMode();         // for the watch: CDS_RESET and the windowed geometry
  bool WantsScaling();
  // After the scaled view came or went: the bars repainted, and the movie placed again when the
  // client kept its size (no WM_SIZE did it).
  void ScaledViewChanged(const RECT& clientBefore);
  void RunWindowedGeometry();
  int ChooseFsModePass(bool firstPass);
  void StartWatch();
  void KillWatch();
  static void CALLBACK WatchProc(HWND, UINT, UINT_PTR, DWORD);

  IDisplayHost* host_;
  IDisplayDevices* devices_;
  CModeLists modeLists_;

  bool fullScreen_ = false;
  bool modeChanged_ = false;
  bool changeGuard_ = false;  // our own mode change is under way: WM_DISPLAYCHANGE records nothing
  bool returnToFullScreen_ = false;
  bool leftForPower_ = false;  // full screen was left for a suspend; the resume asks to return
  bool scaling_ = false;       // this full-screen session scales: no display mode is ever changed
  bool scaledShown_ = false;   // the scaled view is in place (view_ says where)
  display::ScaledScreen view_;
  int scaleChoice_ = -1;  // the player's choice this run (-1 none): kept even when the store is not
  RECT savedRect_ = {0, 0, 0, 0};
  DEVMODEA current_;  // current mode record of the window's monitor
  display::ModeTable table_;
  display::Size largestClient_;
  display::Size outer_;
  CSmallStr preferredDevice_;
  display::RatioPreference ratioPreference_ = display::kRatioNotRead;
  int favor_ = 0;
  UINT_PTR watchTimer_ = 0;

  // Candidates for the last monitor examined, and the inputs they were computed from.
  struct Examined {
    HMONITOR monitor = nullptr;
    int gameW = 0, gameH = 0, safeW = 0, safeH = 0;
    bool caption = false;
    display::Size limit;
    display::Candidates candidates;
  } examined_;
};
