// End-to-end: a gamepad's buttons and sticks reach the movie as the keyboard's keys, through the
// player's own input path. A scripted stand-in for XInput beside the player (xinput_standin.cpp)
// plays the pad; our movie runtime's trace shows the key messages the movie's window received.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "game_folder.h"

namespace {

const DWORD kStartTimeout = 30000;
const DWORD kPadRecheckMs = 2000;  // the player's re-check of a disconnected pad
const int kFullMouseStep = 16;     // pixels a fully pushed stick moves the mouse in one poll

std::string StartScript(const std::string& game, const std::string& extra) {
  return "<game>\n"
         "  <assign name=\"GAMENAME\" expr=\"'" +
         game +
         "'\"/>\n"
         "  <assign name=\"AS30CALLBACK\" expr=\"'onResult'\"/>\n"
         "  <assign name=\"GAMECLOSEVAR\" expr=\"'gameclose'\"/>\n"
         "  <assign name=\"POSITION\" expr=\"'0,0,320,240'\"/>\n" +
         extra +
         "  <movie url=\"main.mov\" width=\"320\" height=\"240\" safeAreaWidth=\"320\" safeAreaHeight=\"240\"/>\n"
         "</game>\n";
}

// Wine prefers its built-in XInput even to a library beside the executable. Its loader reads the
// override from the environment the test itself started with (the test's CMake rule sets it): one
// added to the block the test hands to the player is not seen.
bool XInputOverridden() {
  char current[1024] = {};
  DWORD n = ::GetEnvironmentVariableA("WINEDLLOVERRIDES", current, sizeof current);
  return n > 0 && n < sizeof current && std::string(current).find("xinput1_4") != std::string::npos;
}

bool UnderWine() { return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::string Movie(const std::string& body) {
  return "stage 320 240 #203040\nvar gameclose on\non call onResult {\n  trace \"result $argc $1\"\n}\n" + body;
}

// Key lines of the trace only, so that sequences read plainly in a failure.
std::vector<std::string> KeyLines(const std::vector<std::string>& trace) {
  std::vector<std::string> keys;
  for (const std::string& line : trace)
    if (line.compare(0, 4, "key ") == 0) keys.push_back(line);
  return keys;
}

// Index just past `expected` found in order within lines, or -1 with the first missing line named.
int FindInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected, std::string* missing) {
  size_t at = 0;
  for (const std::string& e : expected) {
    while (at < lines.size() && lines[at] != e) ++at;
    if (at == lines.size()) {
      *missing = e;
      return -1;
    }
    ++at;
  }
  return static_cast<int>(at);
}

int Count(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const std::string& l : lines) n += l == line;
  return n;
}

class GamepadTest : public ::testing::Test {
 protected:
  // Plays a game whose start script adds `extra`, with the stand-in beside the player; its pad is
  // not connected until the movie has traced `ready` and the pad's script is written.
  bool Play(const std::string& game, const std::string& extra, const std::string& movie, const std::string& pad,
            const std::string& ready = "load layer=0") {
    game_name_ = game;
    EXPECT_TRUE(!UnderWine() || XInputOverridden()) << "WINEDLLOVERRIDES must prefer a native xinput1_4";
    if (!::CopyFileA(XINPUT_STANDIN, folder_.File("xinput1_4.dll").c_str(), FALSE)) return false;
    if (!folder_.WritePackage("data.pak", {{"init.xml", StartScript(game, extra)}, {"main.mov", movie}})) return false;
    if (!game_.Start(folder_.AddPlayer(), folder_.Path(),
                     {{"MOVIE_TRACE", folder_.TracePath()},
                      {"XINPUT_STANDIN_SCRIPT", folder_.File("pad.txt")},
                      {"XINPUT_STANDIN_LOG", folder_.File("pad.log")}}))
      return false;
    window_ = game_.WaitMainWindow(kStartTimeout);
    if (!window_) return false;
    std::vector<std::string> lines;
    if (!WaitFor([&] { return FindLine(lines = folder_.Trace(), ready) >= 0; }, kStartTimeout)) return false;
    return pad.empty() || StartPad(pad);
  }
  // Writes the pad's script whole or not at all: the stand-in may look for it at any moment.
  bool StartPad(const std::string& pad) {
    return folder_.Write("pad.tmp", pad) &&
           ::MoveFileA(folder_.File("pad.tmp").c_str(), folder_.File("pad.txt").c_str()) != FALSE;
  }
  // Waits until the key lines hold `expected` in order; returns them.
  std::vector<std::string> WaitKeys(const std::vector<std::string>& expected, DWORD timeout = 30000) {
    std::vector<std::string> keys;
    std::string missing;
    WaitFor([&] { return FindInOrder(keys = KeyLines(folder_.Trace()), expected, &missing) >= 0; }, timeout);
    EXPECT_GE(FindInOrder(keys, expected, &missing), 0)
        << "no \"" << missing << "\" in order (is the stand-in loaded? WINEDLLOVERRIDES must prefer it)";
    return keys;
  }
  void CloseAndExpectExit() {
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
    DWORD code = 1;
    ASSERT_TRUE(game_.WaitExit(20000, &code));
    EXPECT_EQ(0u, code);
  }
  void TearDown() override {
    game_.Kill();
    if (!game_name_.empty()) RemoveDataFolder(game_name_);
    if (!HasFailure()) return;
    for (const std::string& line : folder_.Trace()) std::printf("  trace| %s\n", line.c_str());
    std::string log;
    if (folder_.Read("pad.log", &log)) std::printf("  the stand-in's log:\n%s", log.c_str());
    else std::printf("  the stand-in was never loaded\n");
  }

  GameFolder folder_;
  GameProcess game_;
  HWND window_ = nullptr;
  std::string game_name_;
};

TEST_F(GamepadTest, DefaultMappingPlaysArrowGamesAndSurvivesUnplugging) {
  ASSERT_TRUE(Play("E2E_PadDefault", "", Movie(""),
                   "20 0\n"
                   "90 0x1000\n"  // A held for about a second and a half: it repeats
                   "10 0\n"
                   "10 0x0004\n"  // d-pad left
                   "10 0\n"
                   "10 0 0 0 0 30000\n"  // left stick up
                   "10 0\n"
                   "10 0x0010\n"  // Start
                   "10 0\n"
                   "10 0x2000\n"  // B, still held when the pad goes away
                   "1 off\n"
                   "20 0x1000\n"));  // plugged in again, with A held; then gone for good
  std::vector<std::string> keys =
      WaitKeys({"key down vk=32", "key char code=32", "key down vk=32", "key up vk=32", "key down vk=37",
                "key up vk=37", "key down vk=38", "key up vk=38", "key down vk=13", "key up vk=13", "key down vk=27",
                "key up vk=27", "key down vk=32", "key up vk=32"});
  // The character filter treats the pad's Enter and Escape like the keyboard's: no characters.
  EXPECT_EQ(0, Count(keys, "key char code=13"));
  EXPECT_EQ(0, Count(keys, "key char code=27"));
  EXPECT_EQ(Count(keys, "key down vk=32"), Count(keys, "key char code=32")) << "a character for each space";
  EXPECT_GE(Count(keys, "key down vk=32"), 3) << "the held A repeats";
  CloseAndExpectExit();
}

TEST_F(GamepadTest, TheMakersMappingAndTheRepeatSwitchApply) {
  // A does nothing in this mapping, X is Z; the movie turns key repeat off, which the pad's repeats obey.
  ASSERT_TRUE(Play("E2E_PadMapping", "  <assign name=\"GAMEPAD\" expr=\"'X=z,DPAD=wasd'\"/>\n",
                   Movie("on load {\n  ext SARKEYS OFF\n  trace norepeat\n}\n"),
                   "20 0\n"
                   "10 0x1000\n"  // A
                   "10 0\n"
                   "90 0x4000\n"  // X held: no repeats reach the movie
                   "10 0\n"
                   "10 0x0008\n"  // d-pad right is D
                   "10 0\n",
                   "trace norepeat"));
  std::vector<std::string> keys =
      WaitKeys({"key down vk=90", "key char code=122", "key up vk=90", "key down vk=68", "key up vk=68"});
  EXPECT_EQ(1, Count(keys, "key down vk=90")) << "repeats dropped after SARKEYS OFF";
  EXPECT_EQ(0, Count(keys, "key down vk=32")) << "A is not mapped";
  EXPECT_EQ(0, Count(keys, "key down vk=39")) << "the d-pad is not the arrows";
  CloseAndExpectExit();
}

TEST_F(GamepadTest, LosingTheFocusReleasesHeldKeysAndRegainingItPressesThemAgain) {
  ASSERT_TRUE(Play("E2E_PadFocus", "", Movie(""), "20 0\n0 0x1000\n"));  // A held for ever
  WaitKeys({"key down vk=32"});
  // Another window takes the activation: the held key goes up.
  HWND other = ::CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, other);
  ::SetForegroundWindow(other);
  WaitKeys({"key down vk=32", "key up vk=32"});
  ::SetForegroundWindow(window_);
  WaitKeys({"key down vk=32", "key up vk=32", "key down vk=32"});
  ::DestroyWindow(other);
  CloseAndExpectExit();
}

TEST_F(GamepadTest, OffLeavesThePadsUnread) {
  ASSERT_TRUE(Play("E2E_PadOff", "  <assign name=\"GAMEPAD\" expr=\"'off'\"/>\n", Movie(""), "0 0x1000\n"));
  // Longer than a disconnected pad's re-check: a pad that is looked at would have pressed A by now.
  ::Sleep(3 * kPadRecheckMs);
  // (The extension host looks at every library in the game folder, the stand-in too: loaded, never asked.)
  std::string log;
  folder_.Read("pad.log", &log);
  EXPECT_EQ(std::string::npos, log.find("first poll")) << "the pad was polled";
  EXPECT_EQ(0u, KeyLines(folder_.Trace()).size());
  CloseAndExpectExit();
}

TEST_F(GamepadTest, TheRightStickMovesTheMouseAndATriggerClicks) {
  ASSERT_TRUE(Play("E2E_PadMouse", "  <assign name=\"GAMEPAD\" expr=\"'default,RSTICK=mouse,RT=click'\"/>\n", Movie(""),
                   ""));  // no pad until the cursor is in place
  HWND player = ::FindWindowExA(window_, nullptr, "PlayerWindowClass", nullptr);
  ASSERT_NE(nullptr, player);
  POINT start = {100, 100};
  ::ClientToScreen(player, &start);
  ASSERT_TRUE(::SetCursorPos(start.x, start.y));
  ASSERT_TRUE(
      StartPad("20 0\n"
               "5 0 0 0 0 0 32767 0\n"  // the right stick fully right: a full step a poll
               "10 0\n"
               "10 0 0 255\n"  // the right trigger pulled
               "10 0\n"));
  std::vector<std::string> trace;
  ASSERT_TRUE(WaitFor([&] { return FindLine(trace = folder_.Trace(), "mouse up ") >= 0; }, 30000));
  const int down = FindLine(trace, "mouse down ");
  ASSERT_GE(down, 0);
  int x = 0, y = 0;
  ASSERT_EQ(2, std::sscanf(trace[down].c_str(), "mouse down %d %d", &x, &y)) << trace[down];
  // Five full steps to the right, and no more: the stick was let go before the click.
  EXPECT_EQ(100 + 5 * kFullMouseStep, x);
  EXPECT_EQ(100, y);
  EXPECT_GT(FindLine(trace, "mouse up ", down), down);
  CloseAndExpectExit();
}

}  // namespace
