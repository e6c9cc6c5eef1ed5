// CDisplayController on a real window with a fake host (saves, layout, movie calls) and, for most
// tests, fake display devices (a 1280x1024 monitor that accepts or refuses mode changes). The last
// tests change the real display modes that Wine offers and always put them back.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/display_win.h"
#include "display_fakes.h"

using display::DisplayConfig;
using display::Mode;

using namespace display_fakes;

namespace {

// Fixture that runs a controller on a real window with a fake host and fake devices. The fake
// monitor is 1280x1024, and its work area is shortened by kTaskbar.
class DisplayControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.hwnd = SharedWindow();
    if (!host.hwnd) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
    host.devices = &devices;
    host.controller = &ctl;
    host.cfg.resizeCallback = "onResize";
    // A 1024x768 game (POSITION) with the default safe area.
    host.cfg.gameWidth = 1024;
    host.cfg.gameHeight = 768;
    host.cfg.safeWidth = 1024;
    host.cfg.safeHeight = 768;
    host.cfg.requestedWidth = 1024;
    host.cfg.requestedHeight = 768;
    // The size-lock owner is set before OnCreate and cleared on teardown, so no pointer to this
    // fixture's controller outlives it.
    g_sizeLockOwner = &ctl;
    ctl.OnCreate();
  }
  void TearDown() override { g_sizeLockOwner = nullptr; }

  FakeDevices devices;
  FakeHost host;
  CDisplayController ctl{&host, &devices};
};

}  // namespace

TEST_F(DisplayControllerTest, FavourPreferenceLaysOutTheFittedClientCentred) {
  int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  // Without a save store the setter fails, yet the layout still runs. The window is centred on the
  // work area at the fitted 1024x768 client, shown, and given an explicit resolution, and the size
  // report is sent.
  HRESULT hr = ctl.SetFavorPreference(1);
  EXPECT_TRUE(FAILED(hr)) << "the store's failure is the answer";
  RECT client = {}, win = WindowRect(host.hwnd);
  GetClientRect(host.hwnd, &client);
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 768);
  // The outer size is the client plus two dialog frames wide and plus caption and two frames high.
  // Centring uses the 1280 by 1024-kTaskbar work area.
  EXPECT_EQ(ctl.OuterWindowSize(), (display::Size{1024 + 2 * cx, 768 + cap + 2 * cy}));
  EXPECT_EQ(win.left, (1280 - (1024 + 2 * cx)) / 2) << RectText(win);
  EXPECT_EQ(win.top, (1024 - kTaskbar - (768 + cap + 2 * cy)) / 2) << RectText(win);
  EXPECT_TRUE(IsWindowVisible(host.hwnd));
  EXPECT_EQ(host.cfg.explicitRes.flag, 1);
  EXPECT_EQ(host.LastCall("onResize"), "1024 768 1024 768");
  int w = 0, h = 0;
  // GetWindowSize answers the outer window rectangle, frame included.
  EXPECT_EQ(ctl.GetWindowSize(&w, &h), S_OK);
  EXPECT_EQ(w, win.right - win.left);
  EXPECT_EQ(h, win.bottom - win.top);
}

// After a layout the controller replaces cx with the recorded outer width in any position change
// that resizes. A move flagged SWP_NOSIZE keeps its numbers.
TEST_F(DisplayControllerTest, SizeLockForcesTheOuterSize) {
  ctl.SetFavorPreference(0);
  display::Size outer = ctl.OuterWindowSize();
  ASSERT_GT(outer.width, 0);
  struct Case {
    const char* name;
    UINT flags;
    int cx, expected;
  } cases[] = {{"resize is forced", 0, 10, outer.width}, {"no-size move keeps its numbers", SWP_NOSIZE, 10, 10}};
  for (const Case& c : cases) {
    WINDOWPOS pos = {};
    pos.flags = c.flags;
    pos.cx = c.cx;
    EXPECT_TRUE(ctl.OnWindowPosChanging(&pos)) << c.name;
    EXPECT_EQ(pos.cx, c.expected) << c.name;
  }
  // A real resize to 300x200 also ends at the outer width, so the lock reaches the window's own
  // messages.
  SetWindowPos(host.hwnd, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOMOVE);
  RECT r = WindowRect(host.hwnd);
  EXPECT_EQ(r.right - r.left, outer.width);
}

TEST_F(DisplayControllerTest, NoOuterSizeYetLeavesResizesAlone) {
  // Before any layout there is no outer size, and the requested cx passes unchanged.
  WINDOWPOS pos = {};
  pos.cx = 10;
  EXPECT_TRUE(ctl.OnWindowPosChanging(&pos));
  EXPECT_EQ(pos.cx, 10);
}

TEST_F(DisplayControllerTest, EnterByScoreWithFavourThenLeaveRestoresTheWindow) {
  ctl.SetFavorPreference(1);
  // With no explicit resolution the full-screen score chooses. A 1024x768 request on this monitor
  // gives the 1024x768 mode at 32 bits.
  host.cfg.explicitRes = display::ExplicitResolution{};  // let the score choose
  RECT before = WindowRect(host.hwnd);

  EXPECT_EQ(ctl.SetFullScreen(1), S_OK);
  ASSERT_EQ(devices.changes.size(), 1u);
  EXPECT_EQ(devices.changes[0].dmPelsWidth, 1024u);
  EXPECT_EQ(devices.changes[0].dmPelsHeight, 768u);
  EXPECT_EQ(devices.changes[0].dmBitsPerPel, 32u);
  // The switch is made with CDS_FULLSCREEN and names the fake device.
  EXPECT_EQ(devices.changeFlags[0], static_cast<DWORD>(CDS_FULLSCREEN));
  EXPECT_STREQ(reinterpret_cast<const char*>(devices.changes[0].dmDeviceName), kDevice);
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(ctl.IsModeChanged());
  RECT full = WindowRect(host.hwnd);
  // In full screen the window covers the new mode at 0,0, without caption, and topmost.
  EXPECT_TRUE(SameRect(full, RECT{0, 0, 1024, 768})) << RectText(full);
  EXPECT_FALSE(GetWindowLongA(host.hwnd, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  int flag = 0, w = 0, h = 0;
  ctl.GetFullScreen(&flag);
  EXPECT_EQ(flag, 1);
  ctl.GetWindowSize(&w, &h);
  EXPECT_EQ(w, before.right - before.left) << "in full screen: the saved rectangle";

  // Leaving makes one reset, puts back the caption and the non-topmost style, and returns to the
  // exact saved rectangle.
  EXPECT_EQ(ctl.SetFullScreen(0), S_OK);
  EXPECT_EQ(devices.resets, 1);
  EXPECT_FALSE(ctl.IsFullScreen());
  EXPECT_FALSE(ctl.IsModeChanged());
  EXPECT_TRUE(GetWindowLongA(host.hwnd, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT after = WindowRect(host.hwnd);
  EXPECT_TRUE(SameRect(before, after)) << RectText(before) << " vs " << RectText(after);
}

TEST_F(DisplayControllerTest, ExplicitResolutionWinsWithoutSuchAMode) {
  // 1111x777 is not in the mode list, yet an explicit resolution is still requested. Since no
  // listed mode matches, no rate field is set.
  host.cfg.explicitRes = display::ExplicitResolution{1, 1111, 777, 0};
  ctl.SetFullScreen(1);
  ASSERT_EQ(devices.changes.size(), 1u);
  EXPECT_EQ(devices.changes[0].dmPelsWidth, 1111u);
  EXPECT_EQ(devices.changes[0].dmPelsHeight, 777u);
  EXPECT_FALSE(devices.changes[0].dmFields & DM_DISPLAYFREQUENCY) << "no listed mode: driver's rate";
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1111, 777})) << RectText(WindowRect(host.hwnd));
  ctl.SetFullScreen(0);
}

TEST_F(DisplayControllerTest, RefusedModeChangeLeavesThePlayerWindowed) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 1111, 777, 0};
  // The fake refuses the switch. One attempt is still made, and the window keeps its windowed
  // style and rectangle.
  devices.refuseChange = true;
  RECT before = WindowRect(host.hwnd);
  EXPECT_EQ(ctl.SetFullScreen(1), S_OK);
  EXPECT_EQ(devices.changes.size(), 1u);
  EXPECT_FALSE(ctl.IsFullScreen());
  EXPECT_FALSE(ctl.IsModeChanged());
  EXPECT_TRUE(GetWindowLongA(host.hwnd, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(SameRect(before, WindowRect(host.hwnd)));
  EXPECT_EQ(host.LastCall("onResize"), "640 480 1111 777") << "the size report is still sent";
  // The guard is down again: a display change is recorded.
  devices.current = M(800, 600, 16);
  ctl.OnDisplayChange();
  EXPECT_EQ(ctl.ModeTable().width[0], 800);
}

TEST_F(DisplayControllerTest, CurrentModeThatFitsChangesNothingYetGoesTopmost) {
  // OnCreate runs again so the mode table records 1024x768 as current. Entering then needs no
  // switch, yet counts as a changed mode and makes the window topmost.
  devices.current = M(1024, 768);
  ctl.OnCreate();
  host.cfg.explicitRes = display::ExplicitResolution{1, 1024, 768, 0};
  ctl.SetFullScreen(1);
  EXPECT_TRUE(devices.changes.empty());
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(ctl.IsModeChanged());
  EXPECT_TRUE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1024, 768}));
}

TEST_F(DisplayControllerTest, ListedRateIsRequestedUnlistedIsNot) {
  // These add 75 and 100 Hz to the fake's 1024x768 at 32 bits.
  devices.modes.push_back(M(1024, 768, 32, 75));
  devices.modes.push_back(M(1024, 768, 32, 100));
  struct Case {
    const char* name;
    int explicitRate;
    bool requested;
    DWORD freq;
  } cases[] = {
      {"best listed up to 85", 0, true, 75}, {"explicit listed", 60, true, 60}, {"explicit unlisted", 70, false, 0}};
  for (const Case& c : cases) {
    devices.changes.clear();
    host.cfg.explicitRes = display::ExplicitResolution{c.explicitRate ? 1 : 0, 1024, 768, c.explicitRate};
    // The first case lets the score choose, so the best listed rate not above 85 is sent: 75. The
    // explicit cases ask for 60, which is listed and sent, and 70, which is unlisted and leaves
    // the rate field unset.
    if (!c.explicitRate) {
      ctl.SetFavorPreference(1);
      host.cfg.explicitRes = display::ExplicitResolution{};
      host.cfg.requestedWidth = 1024;
      host.cfg.requestedHeight = 768;
    }
    ctl.SetFullScreen(1);
    ASSERT_EQ(devices.changes.size(), 1u) << c.name;
    EXPECT_EQ((devices.changes[0].dmFields & DM_DISPLAYFREQUENCY) != 0, c.requested) << c.name;
    if (c.requested) {
      EXPECT_EQ(devices.changes[0].dmDisplayFrequency, c.freq) << c.name;
    }
    // Leaving after each case keeps the next switch from starting in full screen.
    ctl.SetFullScreen(0);
  }
}

TEST_F(DisplayControllerTest, RefusedResetKeepsFullScreen) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  // A refused reset leaves the player in full screen with the mode still counted as changed. A
  // second leave after the refusal is lifted succeeds.
  devices.refuseReset = true;
  ctl.SetFullScreen(0);
  EXPECT_EQ(devices.resets, 1);
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(ctl.IsModeChanged());
  devices.refuseReset = false;
  ctl.SetFullScreen(0);
  EXPECT_FALSE(ctl.IsFullScreen());
}

TEST_F(DisplayControllerTest, FsModesPassesOnTheRememberedDevice) {
  // Neither entry fits the current 1280x1024 mode.
  host.cfg.fsModes = display::ParseFsModes("1x1,1600x1200,a,1600x1200;0x0,1920x1080,b,1920x1080");
  struct Case {
    const char* name;
    bool savesWork;
    const char* remembered;
    HRESULT result;
    int monitorReads;  // one per pass
  } cases[] = {{"remembered device: second pass takes the first", true, "\\\\.\\display1", 1, 2},
               {"other device: the first pass takes the first", true, "\\\\.\\DISPLAY2", 1, 1},
               {"no saves yet: the first pass takes the first", false, "", 1, 1}};
  for (const Case& c : cases) {
    host.savesWork = c.savesWork;
    host.saves.clear();
    host.loads.clear();
    if (*c.remembered) host.saves["monitorinfo"] = c.remembered;
    host.cfg.chosen = display::ChosenFsMode{};
    EXPECT_EQ(ctl.ChooseFullScreenMode(), c.result) << c.name;
    EXPECT_EQ(host.loads["monitorinfo"], c.monitorReads) << c.name;
    EXPECT_EQ(host.cfg.chosen.modeWidth, 1600) << c.name;
    EXPECT_EQ(host.cfg.requestedWidth, 1600) << c.name;
  }
}

// On the remembered device "ON" gives preference 2, and the unflagged 1280x1024 entry is skipped.
// "off" gives 1, and 1280x1024 wins as the exact fit for the 1280x1024 mode.
TEST_F(DisplayControllerTest, FsModesRatioPreferenceOnTheRememberedDevice) {
  host.cfg.fsModes = display::ParseFsModes("1x1,800x600,a,800x600;0x0,1280x1024,b,1280x1024");
  host.savesWork = true;
  host.saves["monitorinfo"] = kDevice;
  host.saves["ratioinfo"] = "ON";
  EXPECT_EQ(ctl.ChooseFullScreenMode(), 1);
  EXPECT_EQ(ctl.RatioPreference(), 2);
  EXPECT_EQ(host.cfg.chosen.modeWidth, 800) << "the unflagged entry is skipped";
  host.saves["ratioinfo"] = "off";
  EXPECT_EQ(ctl.ChooseFullScreenMode(), 1);
  EXPECT_EQ(ctl.RatioPreference(), 1);
  EXPECT_EQ(host.cfg.chosen.modeWidth, 1280);
}

TEST_F(DisplayControllerTest, PreferencesThroughTheSaveStore) {
  // v starts at -5 so the failing getters are seen to write their presets: 0 for ratio and 1 for
  // favour.
  int v = -5;
  // Without a save store: failures, with the documented preset values.
  EXPECT_TRUE(FAILED(ctl.GetRatioPreference(&v)));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(FAILED(ctl.GetFavorPreference(&v)));
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(FAILED(ctl.SetRatioPreference(1)));
  // A failed store still leaves the in-memory ratio preference at 2 for this run.
  EXPECT_EQ(ctl.RatioPreference(), 2);

  host.savesWork = true;
  struct Case {
    const char* name;
    int set;
    const char* stored;
    int read;
  } cases[] = {{"on", 1, "ON", 1}, {"off", 0, "OFF", 0}, {"other values are off", 7, "OFF", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ctl.SetRatioPreference(c.set), S_OK) << c.name;
    EXPECT_EQ(host.saves["ratioinfo"], c.stored) << c.name;
    EXPECT_EQ(host.saves["ratioinfo.title"], "ratio") << c.name;
    EXPECT_EQ(ctl.GetRatioPreference(&v), S_OK) << c.name;
    EXPECT_EQ(v, c.read) << c.name;
    EXPECT_EQ(ctl.SetFavorPreference(c.set), S_OK) << c.name;
    EXPECT_EQ(host.saves["favratio"], c.stored) << c.name;
    EXPECT_EQ(host.saves["favratio.title"], "favor") << c.name;
    EXPECT_EQ(ctl.GetFavorPreference(&v), S_OK) << c.name;
    EXPECT_EQ(v, c.read) << c.name;
  }
  // A stored "True" reads as on, and an empty value reads as off.
  host.saves["ratioinfo"] = "True";
  ctl.GetRatioPreference(&v);
  EXPECT_EQ(v, 1);
  host.saves["ratioinfo"] = "";
  ctl.GetRatioPreference(&v);
  EXPECT_EQ(v, 0);
}

TEST_F(DisplayControllerTest, ScreenSizeAndMaxModeLeaveTheThirdOutput) {
  // third starts at -77, and GetScreenSize is expected to leave it untouched. The maximum mode is
  // taken column by column from the fake's table: 1280x1024 at 32 bits.
  int w = 0, h = 0, third = -77;
  EXPECT_EQ(ctl.GetScreenSize(&w, &h, &third), S_OK);
  EXPECT_EQ(w, 1280 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
  EXPECT_EQ(h, 1024 - kTaskbar - 2 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(third, -77);
  int bits = 0;
  EXPECT_EQ(ctl.GetMaxDisplayMode(&w, &h, &bits), S_OK);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(bits, 32);
}

TEST_F(DisplayControllerTest, NativeResolutionReport) {
  host.cfg.nativeResCallback = "hasNative";
  struct Case {
    const char* name;
    int gw, gh;
    const char* text;
  } cases[] = {{"game size offered", 1024, 768, "1"}, {"game size not offered", 1000, 700, "0"}};
  for (const Case& c : cases) {
    host.cfg.gameWidth = c.gw;
    host.cfg.gameHeight = c.gh;
    // The report is "1" when the game size is among the monitor's modes and "0" otherwise. With an
    // empty callback name, nothing is called.
    ctl.ReportNativeResolution();
    EXPECT_EQ(host.LastCall("hasNative"), c.text) << c.name;
  }
  host.cfg.nativeResCallback = "";
  host.calls.clear();
  ctl.ReportNativeResolution();
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(DisplayControllerTest, NativeResolutionChoiceSetsExplicitOnlyOnce) {
  host.cfg.requestedWidth = 1600;
  host.cfg.requestedHeight = 1200;
  // With caption on this work area, a 1600x1200 request picks 1152x864, the last mode both within
  // the available area and at least the safe area. The choice is stored both as the requested size
  // and as the explicit resolution.
  ctl.ChooseNativeResolution();
  EXPECT_EQ(host.cfg.requestedWidth, 1152);  // the last mode within the work area
  EXPECT_EQ(host.cfg.explicitRes.flag, 1);
  EXPECT_EQ(host.cfg.explicitRes.width, 1152);
  host.cfg.requestedWidth = 1024;
  host.cfg.requestedHeight = 768;
  // An explicit resolution is already set, so this call changes nothing, including the requested
  // size set just before.
  ctl.ChooseNativeResolution();
  EXPECT_EQ(host.cfg.requestedWidth, 1024);
  EXPECT_EQ(host.cfg.explicitRes.width, 1152) << "an explicit resolution already set stays";
}

TEST_F(DisplayControllerTest, ReapplyChoosesThenStartsTheMovieAgain) {
  host.cfg.fsModes = display::ParseFsModes("1x1,800x600,a,800x600");
  // The single entry's 800x600 size fits the monitor, so it is chosen and the movie is restarted
  // once.
  EXPECT_EQ(ctl.ReapplyResolution(), S_OK);
  EXPECT_EQ(host.cfg.requestedWidth, 800);
  EXPECT_EQ(host.restarts, 1);
}

TEST_F(DisplayControllerTest, DeviceRememberedAndRegistryModeRestoredOnClose) {
  host.savesWork = true;
  // The device name is saved under "monitorinfo" with the title "DEVICE".
  ctl.RememberDevice();
  EXPECT_EQ(host.saves["monitorinfo"], kDevice);
  EXPECT_EQ(host.saves["monitorinfo.title"], "DEVICE");
  // On close the registry mode is restored only after a real mode switch. While windowed nothing
  // is done.
  ctl.RestoreRegistryModeOnClose();
  EXPECT_EQ(devices.plainRestores, 0) << "windowed: nothing to restore";
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ctl.RestoreRegistryModeOnClose();
  EXPECT_EQ(devices.plainRestores, 1);
}

TEST_F(DisplayControllerTest, RestorePreferredDeviceReadsTheStoredName) {
  host.savesWork = true;
  host.saves["monitorinfo"] = kDevice;
  devices.current = M(800, 600, 16);
  // The stored name is read back as the preferred device, and entry 0 of the table is re-recorded
  // from that device's current mode, 800x600 at 16 bits.
  ctl.RestorePreferredDevice();
  EXPECT_EQ(std::string(ctl.PreferredDevice().Text()), kDevice);
  EXPECT_EQ(ctl.ModeTable().width[0], 800);
  EXPECT_EQ(ctl.ModeTable().bits[0], 16);
}

TEST_F(DisplayControllerTest, WatchRestoresTheDesktopWhenMinimised) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ASSERT_TRUE(ctl.IsModeChanged());
  // In switched full screen, losing activation returns true and arms the watch.
  EXPECT_TRUE(ctl.OnActivate(MAKEWPARAM(WA_INACTIVE, 0))) << "focus lost is sent";
  EXPECT_TRUE(ctl.IsWatchPending());
  ShowWindow(host.hwnd, SW_MINIMIZE);
  // The timer finds the window minimised. It resets the desktop mode and clears the changed flag,
  // but keeps full screen set so the player can come back to it.
  ctl.OnWatchTimer();
  EXPECT_FALSE(ctl.IsWatchPending());
  EXPECT_EQ(devices.resets, 1);
  EXPECT_FALSE(ctl.IsModeChanged());
  EXPECT_TRUE(ctl.IsFullScreen()) << "full screen stays set to come back";

  // Coming back: the window in front re-enters the mode.
  ShowWindow(host.hwnd, SW_RESTORE);
  SetForegroundWindow(host.hwnd);
  // Coming back needs the window in the foreground. Where the display cannot give that, the rest
  // is skipped.
  if (GetForegroundWindow() != host.hwnd) GTEST_SKIP() << "no foreground window on this display";
  size_t changes = devices.changes.size();
  ctl.OnWatchTimer();
  EXPECT_EQ(devices.changes.size(), changes + 1);
  EXPECT_TRUE(ctl.IsModeChanged());
  ctl.SetFullScreen(0);
}

TEST_F(DisplayControllerTest, WatchStartsOnlyInFullScreen) {
  // While windowed, neither deactivation arms the watch.
  EXPECT_FALSE(ctl.OnActivate(MAKEWPARAM(WA_INACTIVE, 0)));
  EXPECT_EQ(ctl.OnActivateApp(FALSE), 0);
  EXPECT_FALSE(ctl.IsWatchPending());
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  // An activation whose high word marks the window as minimised does not arm the watch.
  // OnActivateApp(TRUE) does.
  EXPECT_FALSE(ctl.OnActivate(MAKEWPARAM(WA_ACTIVE, 1)));
  EXPECT_FALSE(ctl.IsWatchPending()) << "activation of a minimised window";
  ctl.OnActivateApp(TRUE);
  EXPECT_TRUE(ctl.IsWatchPending());
  ctl.SetFullScreen(0);
}

TEST_F(DisplayControllerTest, SuspendLeavesAndTheNextActivationReturns) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  // A suspend query leaves full screen, and resuming marks a return as pending. The next app
  // activation consumes the mark and re-enters full screen.
  ctl.OnPowerBroadcast(PBT_APMQUERYSUSPEND);
  EXPECT_FALSE(ctl.IsFullScreen());
  EXPECT_FALSE(ctl.IsReturnPending());
  ctl.OnPowerBroadcast(PBT_APMRESUMESUSPEND);
  EXPECT_TRUE(ctl.IsReturnPending());
  EXPECT_EQ(ctl.OnActivateApp(TRUE), 0);
  EXPECT_FALSE(ctl.IsReturnPending());
  EXPECT_TRUE(ctl.IsFullScreen());
  ctl.SetFullScreen(0);

  // A suspend while windowed does not ask to return.
  ctl.OnPowerBroadcast(PBT_APMQUERYSUSPEND);
  // The player was windowed at the suspend, so resuming marks nothing.
  ctl.OnPowerBroadcast(PBT_APMRESUMEAUTOMATIC);
  EXPECT_FALSE(ctl.IsReturnPending());
}

TEST_F(DisplayControllerTest, IdlePinsTheWindowToTheMonitorCorner) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  // After the window is moved away, idle puts it back at the monitor's 0,0 corner at the mode's
  // size.
  SetWindowPos(host.hwnd, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ctl.OnIdle();
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 800, 600})) << RectText(WindowRect(host.hwnd));
  ctl.SetFullScreen(0);
}

// --- Full screen by scaling ---------------------------------------------------------------------

namespace {

// What the movie is told, in order: the size reports only.
std::vector<std::string> Reports(const FakeHost& host) {
  // Keeps only the "onResize" calls, in order, so the two ways of entering full screen can be
  // compared.
  std::vector<std::string> r;
  for (const auto& c : host.calls)
    if (c.first == "onResize") r.push_back(c.second);
  return r;
}

}  // namespace

TEST_F(DisplayControllerTest, ScaledEntryCoversTheMonitorAtItsModeAndLeavingRestoresTheWindow) {
  ctl.SetFavorPreference(1);
  RECT before = WindowRect(host.hwnd);
  LONG style = GetWindowLongA(host.hwnd, GWL_STYLE);
  // Scaling covers the monitor at its current 1280x1024 without any mode switch.
  host.cfg.scaleFullScreen = true;
  host.calls.clear();

  EXPECT_EQ(ctl.SetFullScreen(1), S_OK);
  EXPECT_TRUE(devices.changes.empty()) << "no display mode is switched";
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(ctl.IsScaling());
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1280, 1024})) << RectText(WindowRect(host.hwnd));
  EXPECT_FALSE(GetWindowLongA(host.hwnd, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  display::ScaledScreen view;
  ASSERT_TRUE(ctl.ScaledView(&view));
  // The view maps the 1024x768 screen that a switch would have set onto the monitor: width 1280,
  // with 32-row bands above and below as in the 5:4 layout case.
  EXPECT_EQ(view.from, (display::Size{1024, 768})) << "the screen a mode switch would have set";
  EXPECT_EQ(view.to.top, 32);
  EXPECT_EQ(view.to.Width(), 1280);
  EXPECT_EQ(host.LastCall("onResize"), "1024 768 1024 768") << "reported as after a mode switch";
  int w = 0, h = 0;
  ctl.GetWindowSize(&w, &h);
  EXPECT_EQ(w, before.right - before.left) << "in full screen: the saved rectangle";

  ctl.OnIdle();  // the pin keeps the window where it is
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1280, 1024}));

  // Leaving scaling makes no reset, puts back the exact window style and rectangle, and leaves
  // nothing for close to restore.
  EXPECT_EQ(ctl.SetFullScreen(0), S_OK);
  EXPECT_EQ(devices.resets, 0) << "no mode to restore";
  EXPECT_FALSE(ctl.IsFullScreen());
  EXPECT_FALSE(ctl.ScaledView(nullptr));
  EXPECT_TRUE(SameRect(before, WindowRect(host.hwnd))) << RectText(before) << " vs " << RectText(WindowRect(host.hwnd));
  EXPECT_EQ(GetWindowLongA(host.hwnd, GWL_STYLE), style);
  EXPECT_FALSE(GetWindowLongA(host.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ctl.RestoreRegistryModeOnClose();
  EXPECT_EQ(devices.plainRestores, 0);
}

TEST_F(DisplayControllerTest, ScaledAndSwitchedFullScreenTellTheMovieTheSameInTheSameOrder) {
  // Entry, Alt+Tab away and back, suspend and resume, leave: the size reports of both ways.
  auto run = [&](bool scale) {
    ctl.SetFavorPreference(1);
    host.cfg.scaleFullScreen = scale;
    host.calls.clear();
    ctl.SetFullScreen(1);
    ShowWindow(host.hwnd, SW_MINIMIZE);
    ctl.OnWatchTimer();  // away: minimised
    ShowWindow(host.hwnd, SW_RESTORE);
    ctl.OnWatchTimer();  // back (when this display lets the window come to the front)
    ctl.OnPowerBroadcast(PBT_APMQUERYSUSPEND);
    ctl.OnPowerBroadcast(PBT_APMRESUMESUSPEND);
    ctl.OnActivateApp(TRUE);
    ctl.SetFullScreen(0);
    return Reports(host);
  };
  std::vector<std::string> switched = run(false);
  // The switched run must have reset at least once. The scaled run must add none.
  int resets = devices.resets;
  ASSERT_GT(resets, 0);
  // The window is restored between runs in case the first run left it minimised.
  ShowWindow(host.hwnd, SW_RESTORE);
  std::vector<std::string> scaled = run(true);
  EXPECT_EQ(devices.resets, resets) << "scaling restores no mode";
  EXPECT_EQ(switched, scaled);
  EXPECT_GE(scaled.size(), 4u);
}

TEST_F(DisplayControllerTest, ScaledFullScreenAwayAndBackChangesNoMode) {
  host.cfg.scaleFullScreen = true;
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ShowWindow(host.hwnd, SW_MINIMIZE);
  ctl.OnWatchTimer();
  // Away from scaled full screen, the changed flag is clear and there is no view. Full screen
  // itself stays set.
  EXPECT_FALSE(ctl.IsModeChanged());
  EXPECT_FALSE(ctl.ScaledView(nullptr)) << "away: no view";
  EXPECT_TRUE(ctl.IsFullScreen());
  ShowWindow(host.hwnd, SW_RESTORE);
  SetForegroundWindow(host.hwnd);
  if (GetForegroundWindow() != host.hwnd) GTEST_SKIP() << "no foreground window on this display";
  // Back in front, the view is rebuilt and the window covers the monitor again, with no switch and
  // no reset at any point.
  ctl.OnWatchTimer();
  EXPECT_TRUE(ctl.IsModeChanged());
  EXPECT_TRUE(ctl.ScaledView(nullptr));
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1280, 1024})) << RectText(WindowRect(host.hwnd));
  EXPECT_TRUE(devices.changes.empty());
  EXPECT_EQ(devices.resets, 0);
  ctl.SetFullScreen(0);
}

TEST_F(DisplayControllerTest, ScaledViewFollowsADisplayChange) {
  host.cfg.scaleFullScreen = true;
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  // Another program sets the monitor to 1024x768: the window covers it again, scaled anew.
  devices.current = M(1024, 768);
  // A display change while scaling makes the window cover the new 1024x768 monitor, rebuilds the
  // view for it, and records the mode in entry 0.
  ctl.OnDisplayChange();
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1024, 768})) << RectText(WindowRect(host.hwnd));
  display::ScaledScreen view;
  ASSERT_TRUE(ctl.ScaledView(&view));
  EXPECT_EQ(view.to.right, 1024);
  EXPECT_EQ(view.to.bottom, 768);
  EXPECT_EQ(ctl.ModeTable().width[0], 1024) << "recorded as before";
  // The same mode once more: the window keeps its size, so no WM_SIZE places the movie.
  int placements = host.placements;
  ctl.OnDisplayChange();
  // One more placement is expected: with the size unchanged the controller places the movie
  // itself.
  EXPECT_EQ(host.placements, placements + 1);
  EXPECT_TRUE(devices.changes.empty());
  ctl.SetFullScreen(0);
}

TEST_F(DisplayControllerTest, ScaleChoicePlayerBeforeMakerAndKeptInTheStore) {
  struct Case {
    const char* name;
    bool key;            // FSSCALE
    const char* stored;  // the player's choice in the store (null: none)
    int expected;
  } cases[] = {
      {"nothing set: the mode switch", false, nullptr, 0},
      {"the maker's key", true, nullptr, 1},
      {"the player's off wins", true, "OFF", 0},
      {"the player's on wins", false, "ON", 1},
      {"an empty choice is none", true, "", 1},
  };
  // Each case builds a fresh controller on its own host, so only that case's key and stored value
  // decide the preference. A stored value wins over the key, and an empty stored value counts as
  // none.
  host.savesWork = true;
  for (const Case& c : cases) {
    FakeHost h;
    h.hwnd = host.hwnd;
    h.savesWork = true;
    h.cfg.scaleFullScreen = c.key;
    if (c.stored) h.saves["fsscale"] = c.stored;
    CDisplayController fresh(&h, &devices);
    h.controller = &fresh;
    int v = -1;
    EXPECT_EQ(fresh.GetScalePreference(&v), S_OK) << c.name;
    EXPECT_EQ(v, c.expected) << c.name;
  }

  EXPECT_EQ(ctl.SetScalePreference(1), S_OK);
  EXPECT_EQ(host.saves["fsscale"], "ON");
  EXPECT_EQ(host.saves["fsscale.title"], "scale");
  // The toggle flips the stored "ON" to "OFF". Setting the key afterwards does not override the
  // stored choice.
  ctl.ToggleScalePreference();
  EXPECT_EQ(host.saves["fsscale"], "OFF");
  host.cfg.scaleFullScreen = true;
  int v = -1;
  ctl.GetScalePreference(&v);
  EXPECT_EQ(v, 0) << "the player's choice stays over the key";

  // Without a store the choice still holds for this run.
  FakeHost h;
  h.hwnd = host.hwnd;
  CDisplayController fresh(&h, &devices);
  h.controller = &fresh;
  // Without a store the setter fails, yet the choice holds in memory for this controller.
  EXPECT_TRUE(FAILED(fresh.SetScalePreference(1)));
  fresh.GetScalePreference(&v);
  EXPECT_EQ(v, 1);
}

TEST_F(DisplayControllerTest, ChangingTheChoiceInFullScreenTakesEffectAtOnce) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ASSERT_EQ(devices.changes.size(), 1u);
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 800, 600}));

  // Turning scaling on in switched full screen resets the mode once and covers the monitor scaled,
  // without leaving full screen.
  ctl.SetScalePreference(1);
  EXPECT_EQ(devices.resets, 1) << "the switched mode is restored";
  EXPECT_EQ(devices.changes.size(), 1u);
  EXPECT_TRUE(ctl.IsFullScreen());
  EXPECT_TRUE(ctl.IsScaling());
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd), RECT{0, 0, 1280, 1024})) << RectText(WindowRect(host.hwnd));

  // Turning scaling off has no mode to reset. It makes a second switch, at the explicit width the
  // rerun windowed geometry chose, and the window covers that mode.
  ctl.SetScalePreference(0);
  EXPECT_EQ(devices.resets, 1) << "scaling had no mode to restore";
  EXPECT_EQ(devices.changes.size(), 2u);
  EXPECT_FALSE(ctl.IsScaling());
  // Leaving ran the windowed geometry, which chose the explicit resolution anew.
  const DEVMODEA& mode = devices.changes[1];
  EXPECT_EQ(mode.dmPelsWidth, static_cast<DWORD>(host.cfg.explicitRes.width));
  EXPECT_TRUE(SameRect(WindowRect(host.hwnd),
                       RECT{0, 0, static_cast<LONG>(mode.dmPelsWidth), static_cast<LONG>(mode.dmPelsHeight)}))
      << RectText(WindowRect(host.hwnd));
  ctl.SetFullScreen(0);
  EXPECT_FALSE(ctl.IsFullScreen());
}

// --- Real display modes under Wine ------------------------------------------------------------

namespace {

struct RealHost : FakeHost {};

// Walks the default display's modes by index until enumeration fails, and compares size only.
bool RealModeOffered(int w, int h) {
  DEVMODEA dm = {};
  dm.dmSize = sizeof dm;
  for (DWORD i = 0; EnumDisplaySettingsExA(nullptr, i, &dm, 0); ++i)
    if (dm.dmPelsWidth == static_cast<DWORD>(w) && dm.dmPelsHeight == static_cast<DWORD>(h)) return true;
  return false;
}

// dmSize must be set before the call for the structure to be read as DEVMODEA.
DEVMODEA RealCurrent() {
  DEVMODEA dm = {};
  dm.dmSize = sizeof dm;
  EnumDisplaySettingsExA(nullptr, ENUM_CURRENT_SETTINGS, &dm, 0);
  return dm;
}

}  // namespace

TEST(DisplayControllerReal, EnterAndLeaveChangeAndRestoreTheRealMode) {
  DEVMODEA start = RealCurrent();
  // The test is skipped when 800x600 is not offered or is already current, since entering would
  // then show no change.
  if (!RealModeOffered(800, 600) || start.dmPelsWidth == 800)
    GTEST_SKIP() << "this display offers no mode change to 800x600 (current " << start.dmPelsWidth << "x"
                 << start.dmPelsHeight << ")";
  RealHost host;
  host.devices = Win32DisplayDevices();
  host.hwnd = SharedWindow();
  if (!host.hwnd) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
  // This controller is built without fake devices, and the host's devices are the real Win32 ones.
  CDisplayController ctl(&host);
  host.controller = &ctl;
  g_sizeLockOwner = &ctl;
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.OnCreate();

  ctl.SetFullScreen(1);
  DEVMODEA during = RealCurrent();
  bool entered = ctl.IsFullScreen();
  RECT full = WindowRect(host.hwnd);
  ctl.SetFullScreen(0);
  DEVMODEA after = RealCurrent();
  // Every value is captured, and the desktop mode reset, before any ASSERT can return early. That
  // way a failed check never leaves the display at 800x600.
  ChangeDisplaySettingsA(nullptr, CDS_RESET);  // whatever happened, the desktop mode comes back
  g_sizeLockOwner = nullptr;

  ASSERT_TRUE(entered);
  EXPECT_EQ(during.dmPelsWidth, 800u);
  EXPECT_EQ(during.dmPelsHeight, 600u);
  EXPECT_EQ(full.right - full.left, 800);
  EXPECT_EQ(full.bottom - full.top, 600);
  EXPECT_EQ(after.dmPelsWidth, start.dmPelsWidth);
  EXPECT_EQ(after.dmPelsHeight, start.dmPelsHeight);
  EXPECT_FALSE(ctl.IsFullScreen());
}

TEST(DisplayControllerReal, RecordsTheRealModeTable) {
  RealHost host;
  host.devices = Win32DisplayDevices();
  host.hwnd = SharedWindow();
  if (!host.hwnd) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
  CDisplayController ctl(&host);
  host.controller = &ctl;
  ctl.OnCreate();
  DEVMODEA cur = RealCurrent();
  // Entry 0 must match the real current mode, and the column-wise maximum can be no smaller than
  // its width.
  EXPECT_EQ(ctl.ModeTable().width[0], static_cast<int>(cur.dmPelsWidth));
  EXPECT_EQ(ctl.ModeTable().height[0], static_cast<int>(cur.dmPelsHeight));
  int w = 0, h = 0, b = 0;
  ctl.GetMaxDisplayMode(&w, &h, &b);
  EXPECT_GE(w, static_cast<int>(cur.dmPelsWidth));
}

TEST(DisplayControllerReal, CurrentModeFullScreenCoversTheMonitorAndComesBack) {
  RealHost host;
  host.devices = Win32DisplayDevices();
  host.hwnd = SharedWindow();
  if (!host.hwnd) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
  CDisplayController ctl(&host);
  host.controller = &ctl;
  g_sizeLockOwner = &ctl;
  DEVMODEA cur = RealCurrent();
  // The game size is the real current mode, and the safe area is small, so favour picks the
  // current mode as the explicit resolution. Entering then needs no switch yet covers the monitor,
  // topmost.
  host.cfg.gameWidth = host.cfg.requestedWidth = static_cast<int>(cur.dmPelsWidth);
  host.cfg.gameHeight = host.cfg.requestedHeight = static_cast<int>(cur.dmPelsHeight);
  host.cfg.safeWidth = 640;
  host.cfg.safeHeight = 480;
  ctl.OnCreate();
  ctl.SetFavorPreference(1);  // the game-size mode, which is the current one
  ASSERT_EQ(host.cfg.explicitRes.width, static_cast<int>(cur.dmPelsWidth));
  RECT before = WindowRect(host.hwnd);

  ctl.SetFullScreen(1);
  RECT full = WindowRect(host.hwnd);
  bool entered = ctl.IsFullScreen() && ctl.IsModeChanged();
  LONG exStyle = GetWindowLongA(host.hwnd, GWL_EXSTYLE);
  ctl.SetFullScreen(0);
  RECT after = WindowRect(host.hwnd);
  DEVMODEA end = RealCurrent();
  g_sizeLockOwner = nullptr;

  EXPECT_TRUE(entered);
  EXPECT_TRUE(SameRect(full, RECT{0, 0, static_cast<LONG>(cur.dmPelsWidth), static_cast<LONG>(cur.dmPelsHeight)}))
      << RectText(full);
  EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(SameRect(before, after)) << RectText(before) << " vs " << RectText(after);
  EXPECT_EQ(end.dmPelsWidth, cur.dmPelsWidth);
}

TEST_F(DisplayControllerTest, WatchTimerFiresFromTheMessageLoop) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ShowWindow(host.hwnd, SW_MINIMIZE);
  ctl.OnActivateApp(FALSE);
  ASSERT_TRUE(ctl.IsWatchPending());
  // Pump until the thread timer has fired (bounded, so a lost timer fails instead of hanging).
  for (DWORD start = GetTickCount(); ctl.IsWatchPending() && GetTickCount() - start < 5000;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  EXPECT_FALSE(ctl.IsWatchPending());
  EXPECT_EQ(devices.resets, 1) << "minimised in full screen: the desktop mode comes back";
  EXPECT_TRUE(ctl.IsFullScreen());
}

// Guards against an exception leaving the watch's thread-timer callback into the system's
// dispatch: the callback ends quietly, and the change guard does not stay set.
TEST_F(DisplayControllerTest, AFailingWatchEndsInsideItsCallback) {
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  ctl.SetFullScreen(1);
  ShowWindow(host.hwnd, SW_MINIMIZE);
  ctl.OnActivateApp(FALSE);
  ASSERT_TRUE(ctl.IsWatchPending());
  // Making the host's calls fail hits the size report sent after the desktop mode comes back. The
  // watch must still finish, with the mode restored and the guard cleared.
  host.callsFail = true;  // the size report after the desktop mode comes back
  for (DWORD start = GetTickCount(); ctl.IsWatchPending() && GetTickCount() - start < 5000;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  host.callsFail = false;
  EXPECT_FALSE(ctl.IsWatchPending());
  EXPECT_EQ(devices.resets, 1);
  EXPECT_FALSE(ctl.IsModeChanged()) << "the desktop mode is back";
  // A later display change is recorded, so the guard did not stay up after the failure.
  devices.current = M(1024, 768, 16);
  ctl.OnDisplayChange();
  EXPECT_EQ(ctl.ModeTable().bits[0], 16) << "a later display change is recorded again";
  ShowWindow(host.hwnd, SW_RESTORE);
  ctl.SetFullScreen(0);
}

// Guards against a fault in the movie, called from the watch's thread-timer callback, being dropped
// by the system's timer dispatch: the process ends instead of going on half-switched.
TEST_F(DisplayControllerTest, AFaultInTheWatchEndsTheProcess) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  host.cfg.explicitRes = display::ExplicitResolution{1, 800, 600, 0};
  EXPECT_EXIT(
      {
        ctl.SetFullScreen(1);
        ShowWindow(host.hwnd, SW_MINIMIZE);
        ctl.OnActivateApp(FALSE);
        host.callsFault = true;
        for (DWORD start = GetTickCount(); ctl.IsWatchPending() && GetTickCount() - start < 5000;) {
          MSG msg;
          while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
          Sleep(10);
        }
        ::ExitProcess(0);  // the fault was dropped
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
}
