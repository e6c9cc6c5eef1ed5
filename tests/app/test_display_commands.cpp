// The display commands end to end inside the player's parts: the real command processor calls
// CDisplayController as its display role, on a real window with fake devices.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "../commands/recorders.h"
#include "app/display_win.h"
#include "commands/fscommand_processor.h"
#include "display_fakes.h"

using namespace display_fakes;

namespace {

// Fixture that sends command text through a real CFSCommandProcessor. Its display role is the
// controller under test and its results role records answers into a CallLog, so each test reads
// back exactly what one command answered.
class DisplayCommandsTest : public ::testing::Test {
 protected:
  // Game, requested and safe sizes are all 1024x768, so every size report below reads "1024 768
  // 1024 768". The size-lock owner is set before OnCreate and cleared in TearDown, so no pointer
  // to this fixture's controller outlives it.
  void SetUp() override {
    host.hwnd = SharedWindow();
    if (!host.hwnd) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
    host.devices = &devices;
    host.controller = &ctl;
    host.cfg.resizeCallback = "onResize";
    host.cfg.nativeResCallback = "hasNative";
    host.cfg.gameWidth = host.cfg.requestedWidth = 1024;
    host.cfg.gameHeight = host.cfg.requestedHeight = 768;
    host.cfg.safeWidth = 1024;
    host.cfg.safeHeight = 768;
    g_sizeLockOwner = &ctl;
    ctl.OnCreate();
  }
  void TearDown() override {
    // A test that ends in full screen is taken out of it here, so the window style and display
    // mode do not carry into the next test.
    if (ctl.IsFullScreen()) ctl.SetFullScreen(0);
    g_sizeLockOwner = nullptr;
  }
  std::string Run(const wchar_t* command, const wchar_t* argument) {
    // Clearing first means the joined text holds only this command's answers. A command that
    // answers nothing gives an empty string.
    results.Clear();
    processor.OnFSCommand(command, argument);
    return results.Joined();
  }

  // Members are built in declaration order. The controller needs host and devices, the holder
  // needs results, and the processor's roles take the addresses of the controller and holder, so
  // these lines must keep this order.
  FakeDevices devices;
  FakeHost host;
  CDisplayController ctl{&host, &devices};
  CallLog results;
  RecordingResults holder{&results};
  CFSCommandProcessor processor{Roles()};
  CommandRoles Roles() {
    CommandRoles r;
    r.display = &ctl;
    r.results = &holder;
    return r;
  }
};

std::string Size2(int w, int h) { return std::to_string(w) + " " + std::to_string(h); }

}  // namespace

TEST_F(DisplayCommandsTest, WindowCommandsLayOutAndAnswerSizes) {
  EXPECT_EQ(Run(L"OSFC", L"on"), "");
  EXPECT_EQ(host.LastCall("onResize"), "1024 768 1024 768");
  RECT client = {}, win = WindowRect(host.hwnd);
  GetClientRect(host.hwnd, &client);
  EXPECT_EQ(Size2(client.right, client.bottom), "1024 768");
  EXPECT_EQ(Run(L"GWS", L"ws"), "A:ws=" + Size2(win.right - win.left, win.bottom - win.top));
  // SCR answers the work area less the dialog frames and caption. On the 1280x1024 fake monitor
  // that is 1280 less two frames wide, and 1024 less kTaskbar, two frames and the caption high,
  // followed by " 0".
  int sw = 1280 - 2 * GetSystemMetrics(SM_CXDLGFRAME);
  int sh = 1024 - kTaskbar - 2 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(Run(L"SCR", L"scr"), "A:scr=" + Size2(sw, sh) + " 0");
  // Clearing the recorded calls lets the next check prove that RBR itself sent the size report.
  host.calls.clear();
  Run(L"RBR", L"");
  EXPECT_EQ(host.LastCall("onResize"), "1024 768 1024 768");
  Run(L"HNR", L"");
  EXPECT_EQ(host.LastCall("hasNative"), "1");
}

TEST_F(DisplayCommandsTest, FullScreenRoundTripReturnsToTheSameRectangle) {
  Run(L"OSFC", L"off");
  RECT before = WindowRect(host.hwnd);
  EXPECT_EQ(Run(L"GF", L"gf"), "A:gf=off");
  Run(L"SF", L"");
  EXPECT_EQ(Run(L"GF", L"gf"), "A:gf=on");
  EXPECT_EQ(host.LastCall("onResize"), "1024 768 1024 768");
  // In full screen GWS answers the saved windowed rectangle, not the full-screen one.
  EXPECT_EQ(Run(L"GWS", L"ws"), "A:ws=" + Size2(before.right - before.left, before.bottom - before.top));
  Run(L"LF", L"");
  EXPECT_EQ(Run(L"GF", L"gf"), "A:gf=off");
  RECT after = WindowRect(host.hwnd);
  EXPECT_TRUE(SameRect(before, after)) << RectText(before) << " vs " << RectText(after);
}

TEST_F(DisplayCommandsTest, PreferenceCommands) {
  // No save store yet: the preset answers.
  EXPECT_EQ(Run(L"GPCR", L"r"), "A:r=0");
  EXPECT_EQ(Run(L"OFSR", L"f"), "A:f=1");
  host.savesWork = true;
  // "TRUE" turns the ratio preference on and "0" turns favour off. With the store working, the
  // getters then answer the stored values instead of the presets.
  Run(L"SPCR", L"TRUE");
  Run(L"OSFC", L"0");
  EXPECT_EQ(Run(L"GPCR", L"r"), "A:r=1");
  EXPECT_EQ(Run(L"OFSR", L"f"), "A:f=0");
  // This is one entry whose size, 800x600, fits the monitor. RLCR chooses it, copies it into the
  // requested size and restarts the movie once.
  host.cfg.fsModes = display::ParseFsModes("1x1,800x600,a,800x600");
  Run(L"RLCR", L"");
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(host.cfg.requestedWidth, 800);
}
