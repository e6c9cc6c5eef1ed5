// End-to-end: the real player plays games made of packaged start scripts and movies; our movie
// runtime's trace shows what the player delivered and called.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"
#include "game_folder.h"

namespace {

// Milliseconds allowed for the player to start and show its main window.
const DWORD kStartTimeout = 30000;

using Files = std::vector<std::pair<std::string, std::string>>;

// A start script for a game of width x height: the window size comes from POSITION and the movie
// statement's safe area, and the favour preference (OSFC) lays the window out.
// The games the tests ran; their data folders are removed after each test.
std::vector<std::string> g_games;

// extra is placed just before the movie statement and the OSFC fscommand comes last; e.g. 640 x
// 480 gives POSITION '0,0,640,480' and a safe area of the same size.
std::string StartScript(const std::string& game, const std::string& extra = "", int width = 320, int height = 240) {
  // A name used twice, as in the scaling-choice test, is recorded twice; TearDown then removes its
  // folder twice.
  g_games.push_back(game);
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<game>\n"
         "  <assign name=\"GAMENAME\" expr=\"'" +
         game +
         "'\"/>\n"
         "  <assign name=\"AS30CALLBACK\" expr=\"'onResult'\"/>\n"
         "  <assign name=\"GAMERESIZEDCALLBACK\" expr=\"'onResized'\"/>\n"
         "  <assign name=\"GAMECLOSEVAR\" expr=\"'gameclose'\"/>\n"
         "  <assign name=\"CAPTION\" expr=\"'" +
         game +
         "'\"/>\n"
         "  <assign name=\"POSITION\" expr=\"'0,0," +
         w + "," + h + "'\"/>\n" + extra + "  <movie url=\"main.mov\" width=\"" + w + "\" height=\"" + h +
         "\" safeAreaWidth=\"" + w + "\" safeAreaHeight=\"" + h +
         "\"/>\n"
         "  <fscommand name=\"'OSFC'\" args=\"'on'\"/>\n"
         "</game>\n";
}

// A movie that lets the window close from outside and answers the result callback in the trace.
std::string Movie(const std::string& body) {
  // The body follows the stage line, the gameclose variable and the onResult handler, so a test
  // adds only its own load, timer and key handlers.
  return "stage 320 240 #102030\nvar gameclose on\non call onResult {\n  trace \"result $argc $1\"\n}\n" + body;
}

class GameTest : public ::testing::Test {
 protected:
  // Fails when the package cannot be written, the player does not start, or no main window appears
  // within kStartTimeout; on success window_ holds that window.
  bool Play(const Files& files) {
    if (!folder_.WritePackage("data.pak", files)) return false;
    if (!game_.Start(folder_.AddPlayer(), folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}})) return false;
    window_ = game_.WaitMainWindow(kStartTimeout);
    return window_ != nullptr;
  }
  // Waits until a trace line starts with prefix; returns the trace.
  std::vector<std::string> WaitTrace(const std::string& prefix, DWORD timeout = 20000) {
    std::vector<std::string> lines;
    // The trace is read again on every poll; on timeout the last read is returned anyway, so the
    // caller's checks fail on what was traced so far.
    WaitFor([&] { return FindLine(lines = folder_.Trace(), prefix) >= 0; }, timeout);
    return lines;
  }
  void CloseAndExpectExit() {
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
    // Starts at 1 so a code never filled in cannot pass as 0; the ASSERT only leaves this helper,
    // not the calling test.
    DWORD code = 1;
    ASSERT_TRUE(game_.WaitExit(20000, &code));
    EXPECT_EQ(0u, code);
  }
  // The movie's child window under the main window, null while it does not exist; the tests post
  // key messages to it rather than to window_.
  HWND PlayerWindow() { return ::FindWindowExA(window_, nullptr, "PlayerWindowClass", nullptr); }
  void TearDown() override {
    // The player is ended before its data folders, and later the game folder, are removed; on
    // failure the whole trace is printed beside the failed checks.
    game_.Kill();
    for (const std::string& game : g_games) RemoveDataFolder(game);
    g_games.clear();
    if (!HasFailure()) return;
    for (const std::string& line : folder_.Trace()) std::printf("  trace| %s\n", line.c_str());
  }

  GameFolder folder_;
  GameProcess game_;
  HWND window_ = nullptr;
};

TEST_F(GameTest, DeliversTheMainMovieAndRequestedFilesFromThePackage) {
  const int temp_files_before = CountTempPluginFiles();
  // CR LF and the bytes 1, 2 and 255 check that a file's bytes arrive unchanged, with no text-mode
  // translation.
  const std::string data = "level data\r\n\x01\x02\xff";
  const std::string movie = Movie("on load {\n  get levels/one.txt into d\n}\non got d {\n  trace \"got $d\"\n}\n");
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Deliver")}, {"main.mov", movie}, {"levels/one.txt", data}}));
  std::vector<std::string> t = WaitTrace("trace got");

  // The whole creation line is compared, so any change in the instance's arguments or their order
  // fails here.
  int newp = FindLine(t, "newp ");
  ASSERT_GE(newp, 0);
  EXPECT_EQ(
      // The instance exists before the movie size is known, so it keeps the holder's 800 x 600.
      "newp type=application/x-shockwave-flash mode=1 argc=9 quality=high width=800 height=600 name=FlashPlayer "
      "type=application/x-shockwave-flash src= FlashVars=player=ulmapl (null)=(null) (null)=(null)",
      t[newp]);
  // The main movie arrives as a stream under the package's URL; its size and CRC must equal those
  // of the movie text written into the package.
  int main_stream = FindLine(t, "stream url=http://game.zentrova.invalid/data.pak/end_of_story");
  ASSERT_GE(main_stream, 0) << "no main movie stream";
  EXPECT_NE(std::string::npos, t[main_stream].find("/main.mov mime=application/x-shockwave-flash size=" +
                                                   std::to_string(movie.size()) + " crc=" + Crc32Hex(movie)))
      << t[main_stream];
  // The first stream after the main one must be the requested level file, and its notification
  // must come after that stream.
  int file_stream = FindLine(t, "stream url=", main_stream + 1);
  ASSERT_GE(file_stream, 0);
  EXPECT_NE(std::string::npos, t[file_stream].find("/levels/one.txt mime=application/x-shockwave-flash size=" +
                                                   std::to_string(data.size()) + " crc=" + Crc32Hex(data)))
      << t[file_stream];
  EXPECT_GT(FindLine(t, "urlnotify url=", file_stream), file_stream);

  CloseAndExpectExit();
  // Files that killed players left earlier may go at this start; this player's own must go too.
  EXPECT_LE(CountTempPluginFiles(), temp_files_before) << "the extracted plug-in file is left behind";
}

TEST_F(GameTest, ExternalInterfaceRunsTheCommandAndCallsBackWithResults) {
  // The movie text sends CVURL|a<b>\"c'd &amp; e, with an escaped quote and an entity, so quoting,
  // markup characters and entities all make the round trip.
  const std::string movie =
      Movie("on load {\n  ext \"CVURL|a<b>\\\"c'd &amp; e\" r\n  ext XYZ nothing\n  trace done\n}\n");
  // CVURL answers two backslashes and the rest of its command text; the movie reads entities back.
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Ext")}, {"main.mov", movie}}));
  std::vector<std::string> t = WaitTrace("trace done");
  // The answer travels back as invoke XML: the escaping must bring every character home.
  int first = FindLine(t, "call onResult args=");
  ASSERT_GE(first, 0);
  // The C++ literal spells four backslashes, a backslash-escaped quote, and the entity read back
  // as a plain &.
  EXPECT_EQ("call onResult args=[\"\\\\\\\\a<b>\\\"c'd & e\"]", t[first]);
  int second = FindLine(t, "call onResult args=", first + 1);
  ASSERT_GE(second, 0);
  EXPECT_EQ("call onResult args=[\"0\"]", t[second]) << "an unknown command still calls back with \"0\"";
  CloseAndExpectExit();
}

TEST_F(GameTest, FscommandThroughThePeerIsQueuedAndRunFromTheLoop) {
  // SEF|fs_out.txt|W writes the second argument into fs_out.txt in the game folder; the file
  // appears only once the player's loop has run the queued command.
  const std::string movie = Movie("on load {\n  fscommand \"SEF|fs_out.txt|W\" \"from the movie\"\n  trace sent\n}\n");
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Fs")}, {"main.mov", movie}}));
  WaitTrace("trace sent");
  std::string out;
  // Polls until the file can be opened, then compares its whole content.
  ASSERT_TRUE(WaitFor([&] { return folder_.Read("fs_out.txt", &out); }, 20000));
  EXPECT_EQ("from the movie", out);
  CloseAndExpectExit();
}

TEST_F(GameTest, MissingFileIsAnEmptyStreamAndRequestsKeepTheirOrder) {
  const std::string movie = Movie(
      "on load {\n  get a.txt into a\n  get nothere.txt into m\n  get b.txt into b\n}\n"
      "on got b {\n  trace \"all arrived\"\n}\n");
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Order")}, {"main.mov", movie}, {"a.txt", "A"}, {"b.txt", "BB"}}));
  // The missing file sits between a and b, so its place in the notifications shows whether request
  // order holds.
  std::vector<std::string> t = WaitTrace("trace all arrived");
  const std::string folder = "http://game.zentrova.invalid/data.pak/end_of_story/";
  int a = FindLine(t, "urlnotify url=" + folder + "a.txt");
  int m = FindLine(t, "urlnotify url=" + folder + "nothere.txt");
  int b = FindLine(t, "urlnotify url=" + folder + "b.txt");
  ASSERT_GE(a, 0);
  ASSERT_GE(m, 0);
  ASSERT_GE(b, 0);
  // Notifications keep request order, a then the missing file then b, even though the missing one
  // has nothing to read.
  EXPECT_LT(a, m);
  EXPECT_LT(m, b);
  // The missing file's stream has size 0 and CRC 00000000, the CRC-32 of no bytes, and must be
  // exactly one line before its notification.
  EXPECT_EQ(m - 1, FindLine(t,
                            "stream url=http://game.zentrova.invalid/data.pak/end_of_story"
                            "/nothere.txt mime=application/x-shockwave-flash size=0 crc=00000000"))
      << "a missing file arrives as an empty stream right before its notification";
  CloseAndExpectExit();
}

TEST_F(GameTest, RequestWithATargetMakesNoStream) {
  const std::string movie = Movie("on load {\n  open zz_no_such_page.html _blank\n  trace opened\n}\n");
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Open")}, {"main.mov", movie}}));
  std::vector<std::string> t = WaitTrace("trace opened");
  ::Sleep(1000);  // give a wrongly queued request the time to arrive
  t = folder_.Trace();
  EXPECT_GE(FindLine(t, "open url=zz_no_such_page.html target=_blank"), 0);
  // Only the open line may name the page; a stream or notification line naming it would mean the
  // targeted request was fetched as well.
  for (const std::string& line : t) {
    if (line.compare(0, 5, "open ") != 0) {
      EXPECT_EQ(std::string::npos, line.find("zz_no_such_page")) << line;
    }
  }
  CloseAndExpectExit();
}

TEST_F(GameTest, AltKeyReachesTheMovieAsSystemKeyAndAsPlainKey) {
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Alt")}, {"main.mov", Movie("")}}));
  WaitTrace("setwindow ");
  HWND player = PlayerWindow();
  ASSERT_NE(nullptr, player);
  ::PostMessageA(player, WM_SYSKEYDOWN, 'X', 0x20000001);
  // The post above uses lParam 0x20000001, a repeat count of 1 plus bit 29, the context code for
  // Alt held; 'X' is virtual key 88.
  std::vector<std::string> t = WaitTrace("key down vk=88");
  int sys = FindLine(t, "key sysdown vk=88");
  ASSERT_GE(sys, 0);
  // The movie must get the system-key event first and then the same key again as a plain key down.
  EXPECT_GT(FindLine(t, "key down vk=88"), sys);
  CloseAndExpectExit();
}

TEST_F(GameTest, WindowIsCentredAndSizedByTheFavourPreference) {
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Size", "", 640, 480)}, {"main.mov", Movie("")}}));
  WindowInfo w = DescribeWindow(window_);
  EXPECT_TRUE(w.visible);
  EXPECT_EQ(640, w.client_width);
  EXPECT_EQ(480, w.client_height);
  RECT work = {};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  // Centred in the work area with integer division, e.g. a work area from 0 to 1920 and a 656-wide
  // window give a left edge of 632.
  EXPECT_EQ(work.left + (work.right - work.left - width) / 2, w.rect.left);
  EXPECT_EQ(work.top + (work.bottom - work.top - height) / 2, w.rect.top);
  std::vector<std::string> t = WaitTrace("call onResized");
  // The size report's first two numbers are the game's 640 x 480; what follows them is not
  // checked.
  EXPECT_GE(FindLine(t, "call onResized args=[\"640 480 "), 0) << "the size report reaches the movie";
  CloseAndExpectExit();
}

TEST_F(GameTest, WindowAndScreenSizesAndFullScreenRoundTrip) {
  // Once the start script has laid the window out: a timer that runs its body once.
  const std::string movie = Movie(
      "var ran 0\non timer 300 {\n  if $ran == 0 {\n    set ran 1\n"
      "    ext GWS w\n    ext SCR s\n    ext SF\n    ext GF f\n    ext LF\n    ext GWS w2\n    trace done\n  }\n}\n");
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Full")}, {"main.mov", movie}}));
  // GWS answers the outer window size, so the expected answer is built from the frame rectangle
  // read right after the window appeared.
  RECT before = DescribeWindow(window_).rect;
  std::vector<std::string> t = WaitTrace("trace done");
  int gws = FindLine(t, "call onResult args=[\"");
  ASSERT_GE(gws, 0);
  EXPECT_EQ("call onResult args=[\"" + std::to_string(before.right - before.left) + " " +
                std::to_string(before.bottom - before.top) + "\"]",
            t[gws]);
  int scr = FindLine(t, "call onResult args=[\"", gws + 1);
  ASSERT_GE(scr, 0);
  // The screen size answer is only checked to hold two parts separated by a space.
  EXPECT_NE(std::string::npos, t[scr].find(" ")) << t[scr];
  int gf = FindLine(t, "call onResult args=[\"on\"]", scr + 1);
  EXPECT_GE(gf, 0) << "GF after SF answers on";
  // The second GWS answer is searched from the ext GWS arg=w2 line on, so it is the one given
  // after LF.
  int gws2 = FindLine(t, "call onResult args=[\"", FindLine(t, "ext GWS arg=w2"));
  ASSERT_GE(gws2, 0);
  EXPECT_EQ(t[gws], t[gws2]) << "after LF the window has its old size";
  // Waits up to 5 s for the frame to be back in its old place; the checks below fail if it is not.
  WaitFor(
      [&] {
        RECT now = DescribeWindow(window_).rect;
        return ::EqualRect(&before, &now) != FALSE;
      },
      5000);
  RECT after = DescribeWindow(window_).rect;
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(before.right, after.right);
  EXPECT_EQ(before.bottom, after.bottom);
  CloseAndExpectExit();
}

// dmSize must be set before EnumDisplaySettingsA fills the structure with the current mode.
DEVMODEA CurrentMode() {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  ::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
  return mode;
}

bool SameMode(const DEVMODEA& a, const DEVMODEA& b) {
  // Only resolution and colour depth are compared; the refresh rate and other fields are ignored.
  return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel;
}

// Rectangles as text, so a failing EXPECT_EQ prints all four edges.
std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Keys drive the movie: F enters full screen, L leaves it, each step traced once it is done.
const char kFullScreenKeys[] = "on key f {\n  ext SF\n  trace entered\n}\non key l {\n  ext LF\n  trace left\n}\n";

TEST_F(GameTest, ScaledFullScreenKeepsTheModeScalesTheMovieAndRestoresTheWindow) {
  // FSSCALE on asks for scaled full screen, so GCFS is expected to answer 1 from the start.
  const std::string extra = "  <assign name=\"FSSCALE\" expr=\"'on'\"/>\n";
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Scale", extra, 640, 480)},
                    {"main.mov", Movie(std::string("on load {\n  ext GCFS s\n}\n") + kFullScreenKeys)}}));
  std::vector<std::string> t = WaitTrace("call onResized");
  EXPECT_GE(FindLine(t, "call onResult args=[\"1\"]"), 0) << "GCFS: the maker's key";
  const DEVMODEA mode = CurrentMode();
  const RECT before = DescribeWindow(window_).rect;
  HWND player = PlayerWindow();
  ASSERT_NE(nullptr, player);

  ::PostMessageA(player, WM_KEYDOWN, 'F', 1);
  t = WaitTrace("trace entered");
  // Scaled full screen must leave the display mode as it was.
  EXPECT_TRUE(SameMode(mode, CurrentMode())) << "the display mode is not switched";
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &mi));
  const RECT monitor = mi.rcMonitor;
  RECT now = {};
  WaitFor(
      [&] {
        now = DescribeWindow(window_).rect;
        return ::EqualRect(&now, &monitor) != FALSE;
      },
      5000);
  EXPECT_EQ(RectText(monitor), RectText(now)) << "the window covers the monitor";
  // In full screen the main window's style has no caption.
  EXPECT_FALSE(::GetWindowLongA(window_, GWL_STYLE) & WS_CAPTION);
  // The game's 640 x 480 screen scaled into the monitor: as wide or as high as it, centred.
  const int mw = monitor.right - monitor.left, mh = monitor.bottom - monitor.top;
  // A 4:3 stage fitted into the monitor: when mw*3 <= mh*4 the width fills it, otherwise the
  // height does. A 1920 x 1080 monitor gives 1440 x 1080 with left edge 240; a 1280 x 1024 one
  // gives 1280 x 960 with top edge 32.
  const int w = mw * 3 <= mh * 4 ? mw : mh * 4 / 3, h = mw * 3 <= mh * 4 ? mw * 3 / 4 : mh;
  const RECT stage = {monitor.left + (mw - w) / 2, monitor.top + (mh - h) / 2, monitor.left + (mw - w) / 2 + w,
                      monitor.top + (mh - h) / 2 + h};
  RECT movie = {};
  WaitFor(
      [&] {
        ::GetWindowRect(player, &movie);
        return ::EqualRect(&movie, &stage) != FALSE;
      },
      5000);
  EXPECT_EQ(RectText(stage), RectText(movie)) << "the movie's window";
  // The size report of full screen, as after a mode switch: the explicit resolution twice.
  int entered = FindLine(t, "ext SF arg=");
  ASSERT_GE(entered, 0);
  // After SF the size report carries 640 480 twice; searching from the ext SF line keeps an
  // earlier report from matching.
  EXPECT_GE(FindLine(t, "call onResized args=[\"640 480 640 480\"]", entered), 0);

  ::PostMessageA(player, WM_KEYDOWN, 'L', 1);
  t = WaitTrace("trace left");
  // Leaving also sends a size report, looked for after the ext LF line.
  EXPECT_GE(FindLine(t, "call onResized args=[", FindLine(t, "ext LF arg=")), 0) << "leaving reports the size";
  WaitFor(
      [&] {
        now = DescribeWindow(window_).rect;
        return ::EqualRect(&now, &before) != FALSE;
      },
      5000);
  EXPECT_EQ(RectText(before), RectText(now)) << "leaving restores the window";
  // Leaving puts the caption back, and the display mode stays unchanged the whole time.
  EXPECT_TRUE(::GetWindowLongA(window_, GWL_STYLE) & WS_CAPTION);
  EXPECT_TRUE(SameMode(mode, CurrentMode()));
  CloseAndExpectExit();
}

TEST_F(GameTest, ThePlayersScalingChoiceIsKeptBetweenRuns) {
  // No FSSCALE: the player's choice (SCFS) alone makes full screen scale, in this run and the next.
  const std::string game = "E2E_ScaleChoice";
  ASSERT_TRUE(Play({{"init.xml", StartScript(game, "", 640, 480)},
                    {"main.mov", Movie("on load {\n  ext GCFS a\n  ext SCFS on\n  ext GCFS b\n  trace chosen\n}\n")}}));
  std::vector<std::string> t = WaitTrace("trace chosen");
  int a = FindLine(t, "ext GCFS arg=a");
  ASSERT_GE(a, 0);
  // The answer to GCFS a must be the very next line and be 0, as this script has no FSSCALE and no
  // choice is stored yet.
  EXPECT_EQ(a + 1, FindLine(t, "call onResult args=[\"0\"]", a)) << "no key, no choice: the mode switch";
  int b = FindLine(t, "ext GCFS arg=b");
  ASSERT_GE(b, 0);
  EXPECT_EQ(b + 1, FindLine(t, "call onResult args=[\"1\"]", b));
  CloseAndExpectExit();

  ::DeleteFileA(folder_.TracePath().c_str());
  // The old trace was deleted so the second run's WaitTrace cannot match lines from the first; the
  // same game name keeps the data folder and its stored choice for this run.
  ASSERT_TRUE(folder_.WritePackage(
      "data.pak", {{"init.xml", StartScript(game, "", 640, 480)},
                   {"main.mov", Movie(std::string("on load {\n  ext GCFS s\n}\n") + kFullScreenKeys)}}));
  GameProcess again;
  // The player copied in the first run is still in the folder; again is a new process object
  // because game_ already waited for its exit.
  ASSERT_TRUE(again.Start(folder_.File("player.exe"), folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}}));
  window_ = again.WaitMainWindow(kStartTimeout);
  ASSERT_NE(nullptr, window_);
  t = WaitTrace("call onResult");
  // With no FSSCALE in this script, a 1 here comes from the choice the first run stored.
  EXPECT_GE(FindLine(t, "call onResult args=[\"1\"]"), 0) << "the choice came back from the store";
  const DEVMODEA mode = CurrentMode();
  ::PostMessageA(PlayerWindow(), WM_KEYDOWN, 'F', 1);
  WaitTrace("trace entered");
  // An unchanged mode after F shows full screen scaled instead of switching the mode.
  EXPECT_TRUE(SameMode(mode, CurrentMode())) << "full screen scales";
  ::PostMessageA(PlayerWindow(), WM_KEYDOWN, 'L', 1);
  WaitTrace("trace left");
  ::PostMessageA(window_, WM_CLOSE, 0, 0);
  DWORD code = 1;
  ASSERT_TRUE(again.WaitExit(20000, &code));
  EXPECT_EQ(0u, code);
}

TEST_F(GameTest, StartScriptWritesFilesAndQuitsFromATimer) {
  // Single-quoted attributes, so the expressions can hold double quotes (doubled inside literals).
  const std::string extra =
      "  <fscommand name=\"'SEF|script_out.txt|W'\" args='\"one \\\"\"quoted\\\"\"\"'/>\n"
      "  <fscommand name=\"'SEF|script_out.txt|A'\" args=\"' two'\"/>\n"
      "  <fscommand name=\"'SEF|raw_out.txt|WR'\" args='\"keep \\\"\"as is\\\"\"\"'/>\n"
      "  <timeout value=\"1500\" expr=\"quit()\"/>\n"
      "  <function name=\"quit\"><fscommand name=\"'Q'\"/></function>\n";
  // The first SEF writes text whose quotes are given as backslash-quote pairs, the A command
  // appends to it, and WR writes raw; the expected results show W turning each pair into a plain
  // quote while WR keeps the backslashes. The timeout calls quit after 1.5 s, and its Q command
  // ends the player.
  ASSERT_TRUE(
      folder_.WritePackage("data.pak", {{"init.xml", StartScript("E2E_Script", extra)}, {"main.mov", Movie("")}}));
  // No window wait here: the game is expected to end by itself through Q.
  ASSERT_TRUE(game_.Start(folder_.AddPlayer(), folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}}));
  DWORD code = 1;
  ASSERT_TRUE(game_.WaitExit(30000, &code)) << "Q from the script timer closes the game";
  EXPECT_EQ(0u, code);
  std::string out;
  ASSERT_TRUE(folder_.Read("script_out.txt", &out));
  EXPECT_EQ("one \"quoted\" two", out);
  ASSERT_TRUE(folder_.Read("raw_out.txt", &out));
  EXPECT_EQ("keep \\\"as is\\\"", out);
}

TEST_F(GameTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Twice")}, {"main.mov", Movie("")}}));
  ::ShowWindow(window_, SW_MINIMIZE);
  GameProcess second;
  // The second copy starts in the same folder, without a trace; it must end with 0 and leave no
  // visible dialog (class #32770) behind.
  ASSERT_TRUE(second.Start(folder_.File("player.exe"), folder_.Path()));
  DWORD code = 1;
  ASSERT_TRUE(second.WaitExit(30000, &code));
  EXPECT_EQ(0u, code);
  EXPECT_EQ(nullptr, FindProcessWindow(second.Id(), "#32770", true));
  // The first copy, minimised above, must come back from its icon.
  EXPECT_TRUE(WaitFor([&] { return !::IsIconic(window_); }, 5000)) << "the running copy is restored";
  CloseAndExpectExit();
}

TEST_F(GameTest, ExitLinkOpensWithTheShellAfterTheWindowCloses) {
  // The shell runs a batch file, which leaves a marker.
  ASSERT_TRUE(folder_.Write("exitlink.bat", "@echo off\r\necho opened> \"%~dp0marker.txt\"\r\n"));
  // GAMEURL points at the batch file; %~dp0 in it is the batch file's own folder, so the marker
  // lands in the game folder.
  const std::string extra = "  <assign name=\"GAMEURL\" expr=\"'" + folder_.File("exitlink.bat") + "'\"/>\n";
  ASSERT_TRUE(Play({{"init.xml", StartScript("E2E_Url", extra)}, {"main.mov", Movie("")}}));
  // No marker while the game runs: the link opens only after the window closes.
  EXPECT_FALSE(folder_.Exists("marker.txt"));
  CloseAndExpectExit();
  EXPECT_TRUE(WaitFor([&] { return folder_.Exists("marker.txt"); }, 20000));
}

TEST_F(GameTest, DemoGameOpensAtItsSizeAndPlays) {
  std::string demo;
  {
    // DEMO_PACKAGE is the demo game packed by the build; it is written as data.pak unchanged
    // instead of a package built here.
    std::ifstream f(DEMO_PACKAGE, std::ios::binary);
    ASSERT_TRUE(f) << "the build packs the demo game into " << DEMO_PACKAGE;
    demo.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(folder_.Write("data.pak", demo));
  ASSERT_TRUE(game_.Start(folder_.AddPlayer(), folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}}));
  window_ = game_.WaitMainWindow(kStartTimeout);
  ASSERT_NE(nullptr, window_);
  WindowInfo w = DescribeWindow(window_);
  EXPECT_EQ("Catch! - a demo game", w.caption);
  EXPECT_EQ(640, w.client_width);
  EXPECT_EQ(480, w.client_height);
  // Waits for the movie window to report its 640 x 480 size before sending a key; VK_SPACE is
  // virtual key 32.
  WaitTrace("setwindow 640x480");
  ::PostMessageA(PlayerWindow(), WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_GE(FindLine(WaitTrace("key down vk=32"), "key down vk=32"), 0);
  CloseAndExpectExit();
}

}  // namespace
