// The main window under Wine: start-up with a real start script and engine, input filtering,
// mouse events, close rules, script timers, captions and folders. The plug-in is replaced by a
// recording holder whose child window records what reaches the movie.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "content/file_loader.h"
#include "content/paths_win.h"
#include "fake_holder.h"

namespace {

using Calls = std::vector<std::string>;

// What a test frame gets instead of the plug-in, the desktop, the data folder and the display
// code's window size: a recording holder, recorded error boxes, stores that keep nothing (these
// tests keep nothing between runs: the display preferences find no store, as before one existed)
// and a fixed 640 x 480 window.
struct FrameFakes : IPluginSession, IDesktop, IWindowSize {
  // The holder that Attach hands to the frame; tests read what reached the movie from its received
  // messages, recorded calls, variables and player window.
  FakeHolder holder;
  // Ids passed to ShowErrorBox, in the order shown; a start-up without init.xml leaves exactly
  // {131} here.
  std::vector<unsigned> errors;
  // Counts Shutdown calls, so close and quit tests can check that the plug-in session ended
  // exactly once.
  int shutdowns = 0;
  CNullPersistence stores;

  HRESULT Load(IFlashPlayerNotifySink*, IFileLoader2*) override { return S_OK; }
  // Reports the holder's roles through attached and returns AttachWindow's result unchanged, so
  // the frame sees the holder's own success or failure.
  HRESULT Attach(HWND parent, HolderRoles* attached) override {
    *attached = HolderRoles::Of(&holder);
    return holder.AttachWindow(parent);
  }
  void Shutdown() override { ++shutdowns; }
  // Answers kFirst, so start-up in these tests never finds another running instance.
  InstanceCheck CheckSingleInstance(const char*, HWND) override { return InstanceCheck::kFirst; }
  void ShowErrorBox(HWND, unsigned id) override { errors.push_back(id); }
  // A fixed 640 x 480 outer size, so placement does not depend on stored display preferences.
  display::Size OuterWindowSize() const override { return display::Size{640, 480}; }

  // The fake fills the plug-in, desktop and window-size roles itself; only the stores role is a
  // separate member.
  FrameParts Parts() {
    FrameParts parts;
    parts.plugin = this;
    parts.desktop = this;
    parts.stores = &stores;
    parts.windowSize = this;
    return parts;
  }
};

// FrameFakes is listed before CMainFrame, so it is constructed first, and Parts() can hand out its
// pointers in CMainFrame's initializer; swapping the base order would pass pointers to
// unconstructed members.
class TestFrame : public FrameFakes, public CMainFrame {
 public:
  TestFrame() : CMainFrame(Parts()) {}
};

// Binary mode keeps the bytes exactly as written, with no newline translation, so they can be
// compared with the strings the script wrote.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Contains(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter and the process id give each test its own folder under the temporary path, so
    // tests never see each other's init.xml or output files.
    static int counter = 0;
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "h5bframe_" + std::to_string(::GetCurrentProcessId()) + "_" +
             std::to_string(++counter) + "\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    // The loader takes the game folder with forward slashes; folder keeps backslashes for the
    // Win32 file calls.
    slashed = folder;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    frame.Loader().SetGameFolder(slashed.c_str());
  }
  void TearDown() override {
    // Some tests have already closed the window; pumping afterwards lets the destruction messages
    // run before the files are deleted.
    if (frame.m_hWnd && ::IsWindow(frame.m_hWnd)) ::DestroyWindow(frame.m_hWnd);
    Pump();
    ::DeleteFileA((folder + "init.xml").c_str());
    ::RemoveDirectoryA(folder.c_str());  // each test removes what else it wrote
  }

  // Writes init.xml (UTF-8) and creates the window, which runs the whole start-up sequence.
  bool Start(const std::string& body) {
    // Binary mode stops newline translation; the body is wrapped in the <init> root element the
    // start script needs.
    std::ofstream f(folder + "init.xml", std::ios::binary);
    f << "<init>" << body << "</init>";
    f.close();
    // Creating the window reads init.xml and runs the whole start-up, so a false result is the
    // frame's own start-up failure.
    return frame.CreateMainWindow();
  }

  // Runs the thread's queue through the frame's pre-translation, as the message loop does.
  void Pump() {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is recorded rather than ending the loop, so the messages still queued behind it
      // are drained and the quit code can be checked.
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(m.wParam);
        continue;
      }
      // A true result means the frame's pre-translation took the message, either filtering it or
      // retargeting it to the movie, so it is not dispatched again.
      if (!frame.PreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
    }
  }
  // Waits (bounded) for something the timers make happen.
  bool PumpUntil(const std::function<bool()>& done) {
    // At most 500 rounds of pumping and a 10 ms sleep, about five seconds, so a timer that never
    // fires fails the test instead of hanging it.
    for (int i = 0; i < 500 && !done(); ++i) {
      Pump();
      ::Sleep(10);
    }
    // The condition is checked once more, so the caller learns whether it came true during the
    // last round.
    return done();
  }

  // The wParam of each message of one kind that reached the movie's window, in arrival order.
  std::vector<WPARAM> PlayerParams(UINT message) const {
    std::vector<WPARAM> out;
    for (const auto& r : frame.holder.received)
      if (r.message == message) out.push_back(r.wParam);
    return out;
  }

  std::string folder;
  std::string slashed;  // the folder as the loader takes it
  TestFrame frame;
  bool quit = false;
  // Stays -1 until a WM_QUIT is pumped.
  int quitCode = -1;
};

}  // namespace

// No Start call, so there is no init.xml in the folder; creation fails and exactly one error box,
// text 131, is shown.
TEST_F(FrameTest, MissingStartScriptShowsText131) {
  EXPECT_FALSE(frame.CreateMainWindow());
  EXPECT_EQ((std::vector<unsigned>{131}), frame.errors);
}

TEST_F(FrameTest, StartScriptWritesFilesThroughSef) {
  // W replaces, A appends with \" turned into ", AR appends raw.
  std::string out = folder + "sub\\deeper\\out.txt";
  // other is written with W and then with lowercase sef and an unknown mode letter x; the expected
  // "second" shows that the later write replaced the first.
  std::string other = folder + "other.txt";
  ASSERT_TRUE(Start("<fscommand name=\"'SEF|" + out +
                    "|W'\" args=\"'one'\"/>"
                    "<fscommand name=\"'SEF|" +
                    out +
                    "|A'\" args='\"+a\\\"\"b\"'/>"
                    "<fscommand name=\"'SEF|" +
                    out +
                    "|aR'\" args='\"+a\\\"\"b\"'/>"
                    "<fscommand name=\"'SEF|" +
                    other +
                    "|W'\" args=\"'first'\"/>"
                    "<fscommand name=\"'sef|" +
                    other + "|x'\" args=\"'second'\"/>"));
  // Trace: W writes one, A appends +a"b with the escaped quote turned into a plain quote, and aR
  // (mixed case) appends +a\"b unchanged; writing into sub\deeper also shows that the missing
  // folders were created.
  EXPECT_EQ("one+a\"b+a\\\"b", ReadFile(out));
  EXPECT_EQ("second", ReadFile(other));
  ::DeleteFileA(out.c_str());
  ::DeleteFileA(other.c_str());
  ::RemoveDirectoryA((folder + "sub\\deeper").c_str());
  ::RemoveDirectoryA((folder + "sub").c_str());
}

// A Q command run from a script timer closes the window: WM_QUIT carries code 1, Shutdown runs
// once, and no script timer is left.
TEST_F(FrameTest, QuitFromScriptTimerClosesTheWindow) {
  ASSERT_TRUE(Start("<function name='bye'><fscommand name=\"'Q'\"/></function><timeout value='20' expr='bye()'/>"));
  HWND window = frame.m_hWnd;
  ASSERT_EQ(1u, frame.ScriptTimers().Size());
  // The first script timer gets id 0x10001; the next test shows that the ids count up from there.
  EXPECT_EQ(0x10001u, frame.ScriptTimers().LastId());
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(window); }));
  EXPECT_TRUE(quit);
  EXPECT_EQ(1, quitCode);
  EXPECT_EQ(1, frame.shutdowns);
  EXPECT_EQ(0u, frame.ScriptTimers().Size());
}

// A once-timer whose function starts a second once-timer: the second gets the next id, 0x10002,
// and after both have fired the timer list is empty.
TEST_F(FrameTest, OnceTimerStartsAnotherOnceTimer) {
  ASSERT_TRUE(
      Start("<function name='first'><timeout value='10' expr='second()'/></function>"
            "<function name='second'><set var='r' expr=\"'second fired'\"/></function>"
            "<timeout value='10' expr='first()'/>"));
  // The script's set of r reaches the movie as an AddResultA call on the holder.
  EXPECT_TRUE(PumpUntil([&] { return Contains(frame.holder.calls, "AddResultA(r,second fired)"); }));
  EXPECT_EQ(0x10002u, frame.ScriptTimers().LastId());
  EXPECT_EQ(0u, frame.ScriptTimers().Size()) << "both once-timers are gone";
}

TEST_F(FrameTest, RepeatTimerKeepsFiring) {
  ASSERT_TRUE(
      Start("<var name='n' expr='0'/><function name='tick'><assign name='n' expr='n+1'/></function>"
            "<timeinterval value='10' expr='tick()'/>"));
  // The wait's result is ignored; the assertion just after it reports a timeout.
  PumpUntil([&] {
    Value n;
    return SUCCEEDED(frame.Engine().GetVariable("n", &n)) && ValueToInt(n) >= 3;
  });
  Value n;
  ASSERT_EQ(S_OK, frame.Engine().GetVariable("n", &n));
  EXPECT_GE(ValueToInt(n), 3);
  // Unlike the once-timers above, the repeat-timer is still listed after firing three times.
  EXPECT_EQ(1u, frame.ScriptTimers().Size()) << "a repeat-timer stays";
}

TEST_F(FrameTest, CharacterFilterBounds) {
  struct Case {
    const char* name;
    const char* script;
    // The WM_CHAR codes expected at the movie, in posting order.
    std::vector<WPARAM> passed;
  } cases[] = {
      {"default 32..126", "", {32, 126}},
      {"upper bound 255", "<assign name='KBDFILTER_UPPER_BOUND' expr='255'/>", {32, 126, 127, 0xE9}},
      {"lower bound 0", "<assign name='KBDFILTER_LOWER_BOUND' expr='0'/>", {9, 31, 32, 126}},
  };
  for (const Case& c : cases) {
    // A fresh frame for each case, because the bounds are read at start-up; each case overwrites
    // init.xml in the same folder.
    TestFrame f;
    f.Loader().SetGameFolder(slashed.c_str());
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the window is created.
    std::ofstream(folder + "init.xml", std::ios::binary) << "<init>" << c.script << "</init>";
    ASSERT_TRUE(f.CreateMainWindow()) << c.name;
    // The codes straddle both bounds: 9 and 31 are below the default 32, and 127 and 0xE9 are
    // above the default 126.
    for (WPARAM code : {WPARAM(9), WPARAM(31), WPARAM(32), WPARAM(126), WPARAM(127), WPARAM(0xE9)})
      ::PostMessageA(f.holder.player, WM_CHAR, code, 1);
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
      if (!f.PreTranslateMessage(&m)) ::DispatchMessageA(&m);
    std::vector<WPARAM> got;
    for (const auto& r : f.holder.received)
      if (r.message == WM_CHAR) got.push_back(r.wParam);
    EXPECT_EQ(c.passed, got) << c.name;
    ::DestroyWindow(f.m_hWnd);
  }
}

TEST_F(FrameTest, KeyRepeatOffLetsOnlyTheFirstKeyDownThrough) {
  ASSERT_TRUE(Start(""));
  // Bit 30 of lParam is the previous-key-state flag that Windows sets on auto-repeated key-downs.
  const LPARAM first = 1, repeated = 1 | (1 << 30);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'A', first);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'A', repeated);
  Pump();
  EXPECT_EQ(2u, PlayerParams(WM_KEYDOWN).size()) << "repeat is on by default";

  frame.holder.received.clear();
  IInputCommands* d = &frame.Input();
  // With repeat off, only the first key-down passes and both flagged repeats are dropped, leaving
  // one.
  d->EnableKeyRepeat(0);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'A', first);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'A', repeated);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'A', repeated);
  Pump();
  EXPECT_EQ(1u, PlayerParams(WM_KEYDOWN).size());
}

// Both the down and the up of VK_APPS are dropped, while the B that follows still passes, so no
// key-up reaches the movie at all.
TEST_F(FrameTest, AppsKeyNeverReachesTheMovie) {
  ASSERT_TRUE(Start(""));
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, VK_APPS, 1);
  ::PostMessageA(frame.holder.player, WM_KEYUP, VK_APPS, 1);
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'B', 1);
  Pump();
  EXPECT_EQ((std::vector<WPARAM>{'B'}), PlayerParams(WM_KEYDOWN));
  EXPECT_TRUE(PlayerParams(WM_KEYUP).empty());
}

// Right-button messages posted to the frame reach the movie as middle-button messages, and
// MOUSEEVENTMETHOD is called with event 2 for the press and 3 for the release, each followed by x
// and y.
TEST_F(FrameTest, RightClickReachesTheMovieAsMiddleWithEventCode2) {
  ASSERT_TRUE(Start("<assign name='MOUSEEVENTMETHOD' expr=\"'onMouse'\"/>"));
  ::PostMessageA(frame.m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 20));
  ::PostMessageA(frame.m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(10, 20));
  ::PostMessageA(frame.m_hWnd, WM_MOUSEWHEEL, 0, MAKELPARAM(10, 20));
  Pump();
  // The range WM_LBUTTONDOWN..WM_MBUTTONDBLCLK covers every left, right and middle button message,
  // so nothing else button-like arrived.
  EXPECT_EQ((std::vector<UINT>{WM_MBUTTONDOWN, WM_MBUTTONUP}),
            frame.holder.ReceivedMessages(WM_LBUTTONDOWN, WM_MBUTTONDBLCLK));
  EXPECT_EQ((Calls{"CallFunction(onMouse(2 10 20))", "CallFunction(onMouse(3 10 20))"}),
            frame.holder.CallsStartingWith("CallFunction(onMouse"))
      << "moves and wheels make no event";
}

// Hover and leave are emulated: after a move over the movie, WM_MOUSEHOVER reaches the movie with
// event 10, and a later move outside it brings WM_MOUSELEAVE with event 11.
TEST_F(FrameTest, HoverAndLeaveAreEmulated) {
  ASSERT_TRUE(Start("<assign name='MOUSEEVENTMETHOD' expr=\"'onMouse'\"/>"));
  RECT r;
  ::GetWindowRect(frame.holder.player, &r);
  // The centre in screen coordinates, where the real cursor is placed so that the hover check
  // finds it over the movie.
  POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(::SetCursorPos(centre.x, centre.y));
  // The posted WM_MOUSEMOVE needs the same point in the movie window's client coordinates.
  POINT client = centre;
  ::ScreenToClient(frame.holder.player, &client);
  ::PostMessageA(frame.holder.player, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
  EXPECT_TRUE(PumpUntil([&] { return !frame.holder.ReceivedMessages(WM_MOUSEHOVER, WM_MOUSEHOVER).empty(); }))
      << "the cursor rests over the movie";
  EXPECT_TRUE(Contains(frame.holder.calls, "CallFunction(onMouse(10 0 0))"));

  // A move outside the movie's window ends the hover with a leave event.
  ::PostMessageA(frame.holder.player, WM_MOUSEMOVE, 0, MAKELPARAM(-50, -50));
  // The hover ends on its own, so this waits on the timers again rather than pumping once.
  EXPECT_TRUE(PumpUntil([&] { return !frame.holder.ReceivedMessages(WM_MOUSELEAVE, WM_MOUSELEAVE).empty(); }));
  EXPECT_TRUE(Contains(frame.holder.calls, "CallFunction(onMouse(11 0 0))"));
}

// SetMousePos takes screen coordinates and writes back the position inside the movie window:
// r.left + 5, r.top + 7 comes back as 5, 7, while GetMousePos reports screen coordinates.
TEST_F(FrameTest, SetMousePosAnswersThePositionInTheMovieWindow) {
  ASSERT_TRUE(Start(""));
  RECT r;
  ::GetWindowRect(frame.holder.player, &r);
  int x = r.left + 5, y = r.top + 7;
  IInputCommands* d = &frame.Input();
  EXPECT_EQ(S_OK, d->SetMousePos(&x, &y));
  EXPECT_EQ(5, x);
  EXPECT_EQ(7, y);
  int sx = 0, sy = 0;
  EXPECT_EQ(S_OK, d->GetMousePos(&sx, &sy));
  EXPECT_EQ(r.left + 5, sx) << "screen coordinates";
  EXPECT_EQ(r.top + 7, sy);
}

// Without MOUSEEVENTMETHOD no mouse function is called, but clicks posted to the frame still reach
// the movie.
TEST_F(FrameTest, MouseEventsAreOffWithoutAMethod) {
  ASSERT_TRUE(Start(""));
  ::PostMessageA(frame.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2));
  ::PostMessageA(frame.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(1, 2));
  Pump();
  EXPECT_TRUE(frame.holder.CallsStartingWith("CallFunction").empty());
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}),
            frame.holder.ReceivedMessages(WM_LBUTTONDOWN, WM_MBUTTONDBLCLK))
      << "messages posted to the frame are retargeted to the movie";
}

TEST_F(FrameTest, InputDisabledLosesClicksAndEnablingSendsOneMove) {
  ASSERT_TRUE(Start(""));
  IInputCommands* d = &frame.Input();
  // EnableInput answers 0 here; disabling drops the click posted to the frame but lets the
  // key-down through.
  EXPECT_EQ(0, d->EnableInput(0));
  ::PostMessageA(frame.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  ::PostMessageA(frame.holder.player, WM_KEYDOWN, 'C', 1);
  Pump();
  EXPECT_TRUE(frame.holder.ReceivedMessages(WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty());
  EXPECT_EQ(1u, PlayerParams(WM_KEYDOWN).size()) << "only mouse input is switched off";

  ::PostMessageA(frame.m_hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  // The click posted just above is still queued; clearing the record means only what EnableInput
  // itself causes is checked.
  frame.holder.received.clear();
  // Enabling removes the queued click without delivering it and sends the movie exactly one
  // WM_MOUSEMOVE.
  EXPECT_EQ(0, d->EnableInput(1));
  EXPECT_TRUE(frame.InputEnabled());
  EXPECT_TRUE(frame.holder.ReceivedMessages(WM_LBUTTONDOWN, WM_LBUTTONDOWN).empty()) << "queued clicks are lost";
  EXPECT_EQ(1u, frame.holder.ReceivedMessages(WM_MOUSEMOVE, WM_MOUSEMOVE).size());
}

// With a WM_CLOSE queued, enabling answers 1, still turns input on, sends no mouse move and leaves
// the close where it is.
TEST_F(FrameTest, EnablingInputStopsAtAPendingClose) {
  ASSERT_TRUE(Start(""));
  IInputCommands* d = &frame.Input();
  d->EnableInput(0);
  ::PostMessageA(frame.m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(1, d->EnableInput(1));
  EXPECT_TRUE(frame.InputEnabled());
  EXPECT_TRUE(frame.holder.ReceivedMessages(WM_MOUSEMOVE, WM_MOUSEMOVE).empty());
  MSG m;
  // PM_NOREMOVE, so the check itself does not take the close from the queue.
  EXPECT_TRUE(::PeekMessageA(&m, frame.m_hWnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "the close stays queued";
}

// The close box keeps the window; the last two calls set GAMECLOSEVAR to on and then call
// GAMECLOSEMETHOD with on.
TEST_F(FrameTest, CloseBoxOnlyNotifiesTheMovie) {
  ASSERT_TRUE(Start("<assign name='GAMECLOSEVAR' expr=\"'cv'\"/><assign name='GAMECLOSEMETHOD' expr=\"'onClose'\"/>"));
  ::SendMessageA(frame.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(::IsWindow(frame.m_hWnd));
  EXPECT_EQ((Calls{"AddResultA(cv,on)", "CallFunction(onClose(on))"}),
            std::vector<std::string>(frame.holder.calls.end() - 2, frame.holder.calls.end()));
}

// A plain WM_CLOSE sets cv to on first and then decides by reading it back: with off or an
// unreadable value the window stays, and with On the window is destroyed and Shutdown runs once.
TEST_F(FrameTest, OutsideCloseFollowsTheMovieVariable) {
  ASSERT_TRUE(Start("<assign name='GAMECLOSEVAR' expr=\"'cv'\"/>"));
  HWND window = frame.m_hWnd;
  frame.holder.variables["cv"] = "off";
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_EQ("AddResultA(cv,on)", frame.holder.calls.back());

  frame.holder.variables.erase("cv");
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(window)) << "an unreadable variable keeps the window";

  frame.holder.variables["cv"] = "On";
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(1, frame.shutdowns);
}

TEST_F(FrameTest, CaptionKeepsCharactersOutsideTheCodePage) {
  ASSERT_TRUE(Start("<assign name='CAPTION' expr=\"'Spiel \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96'\"/>"));
  // The stored text, which the title bar shows (GetWindowTextW would ask the ANSI window procedure).
  wchar_t text[64] = {};
  ::DefWindowProcW(frame.m_hWnd, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
  // The UTF-8 caption in the script comes back as the same characters in UTF-16, including those
  // outside the ANSI code page.
  EXPECT_EQ(std::wstring(L"Spiel \x65E5\x672C \x0416"), std::wstring(text));
}

// A 16x16, 32-bit icon file with one image.
std::string TinyIcon() {
  std::string ico;
  // Little-endian: the low byte goes first.
  auto put16 = [&](unsigned v) { ico += char(v & 0xFF), ico += char(v >> 8 & 0xFF); };
  // The low 16 bits go first, keeping the whole value little-endian.
  auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
  // The image is 1128 bytes: a 40-byte bitmap header, 16 x 16 pixels of 4 bytes (1024), and 16
  // mask rows of 4 bytes (64).
  const unsigned image = 40 + 16 * 16 * 4 + 16 * 4;
  put16(0), put16(1), put16(1);  // directory: icon, one entry
  // Width 16, height 16, a colour count of 0 and a reserved byte of 0.
  ico += char(16), ico += char(16), ico += char(0), ico += char(0);
  // The image starts at byte 22, after the 6-byte directory header and its single 16-byte entry.
  put16(1), put16(32), put32(image), put32(6 + 16);      // planes, bits, size, offset
  put32(40), put32(16), put32(32), put16(1), put16(32);  // header: height counts both masks
  // No compression, 1088 bytes of pixel data (1024 + 64), then four zero resolution and palette
  // fields.
  put32(0), put32(16 * 16 * 4 + 16 * 4), put32(0), put32(0), put32(0), put32(0);
  for (int i = 0; i < 16 * 16; ++i) put32(0xFF3366CC);  // colour
  // Each 16-pixel mask row is 2 bytes, padded to 4; an all-zero AND mask draws every pixel from
  // the colour data.
  for (int i = 0; i < 16; ++i) put32(0);                // mask rows
  return ico;
}

// WM_GETICON answers 0 while no icon is set: a missing file and a file that is not an icon both
// leave it unset, and only the valid file sets one.
TEST_F(FrameTest, IconComesFromTheContent) {
  std::ofstream(folder + "game.ico", std::ios::binary) << TinyIcon();
  std::ofstream(folder + "broken.ico", std::ios::binary) << "not an icon at all";
  ASSERT_TRUE(Start("<assign name='ICON' expr=\"'missing.ico'\"/>"));
  EXPECT_EQ(0, ::SendMessageA(frame.m_hWnd, WM_GETICON, ICON_BIG, 0)) << "a missing file leaves the icon alone";
  Value name;
  name.SetText("broken.ico");
  EXPECT_EQ(S_OK, frame.Core().SetConfigValue("ICON", name, ""));
  EXPECT_EQ(0, ::SendMessageA(frame.m_hWnd, WM_GETICON, ICON_BIG, 0));
  name.SetText("game.ico");
  EXPECT_EQ(S_OK, frame.Core().SetConfigValue("ICON", name, ""));
  EXPECT_NE(0, ::SendMessageA(frame.m_hWnd, WM_GETICON, ICON_BIG, 0));
  ::DeleteFileA((folder + "game.ico").c_str());
  ::DeleteFileA((folder + "broken.ico").c_str());
}

TEST_F(FrameTest, CaptionCanBeHidden) {
  ASSERT_TRUE(Start(""));
  // The window starts with a caption, and SHOWCAPT off removes the WS_CAPTION bits.
  EXPECT_NE(0, ::GetWindowLongA(frame.m_hWnd, GWL_STYLE) & WS_CAPTION);
  Value off;
  off.SetText("off");
  EXPECT_EQ(S_OK, frame.Core().SetConfigValue("SHOWCAPT", off, ""));
  EXPECT_EQ(0, ::GetWindowLongA(frame.m_hWnd, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(frame.CaptionShown());
  Value region;
  region.SetText("whatever");
  EXPECT_EQ(S_OK, frame.Core().SetConfigValue("REGION", region, "")) << "accepted and ignored";
}

// Each focus change produces three calls in order: SetPlayerFocus, then FOCUSVAR set to set or
// kill, then FOCUSMETHOD called with the same word.
TEST_F(FrameTest, FocusNotifications) {
  ASSERT_TRUE(Start("<assign name='FOCUSVAR' expr=\"'fv'\"/><assign name='FOCUSMETHOD' expr=\"'onFocus'\"/>"));
  frame.holder.calls.clear();
  frame.NotifyFocus(true);
  frame.NotifyFocus(false);
  EXPECT_EQ((Calls{"SetPlayerFocus(1)", "AddResultA(fv,set)", "CallFunction(onFocus(set))", "SetPlayerFocus(0)",
                   "AddResultA(fv,kill)", "CallFunction(onFocus(kill))"}),
            frame.holder.calls);
}

TEST_F(FrameTest, FocusMovingInsideTheProcessIsNoLoss) {
  ASSERT_TRUE(Start("<assign name='FOCUSVAR' expr=\"'fv'\"/>"));
  ::ShowWindow(frame.m_hWnd, SW_SHOW);
  ::SetForegroundWindow(frame.m_hWnd);
  ::SetFocus(frame.m_hWnd);
  ASSERT_EQ(frame.m_hWnd, ::GetFocus());
  frame.holder.calls.clear();
  ::SetFocus(frame.holder.player);  // the movie's own window, as the holder does on a gain
  EXPECT_TRUE(frame.holder.CallsStartingWith("AddResultA(fv,kill)").empty());
  ::SetFocus(frame.m_hWnd);
  frame.holder.calls.clear();
  ::SetFocus(nullptr);  // focus leaves for no window of this process
  // Only a loss to no window of this process reports kill, and it does so exactly once.
  EXPECT_EQ((Calls{"AddResultA(fv,kill)"}), frame.holder.CallsStartingWith("AddResultA"));
}

TEST_F(FrameTest, AltEnterSendsControlToTheMovie) {
  ASSERT_TRUE(Start(""));
  ::SendMessageA(frame.m_hWnd, WM_COMMAND, MAKEWPARAM(CMainFrame::ID_ALT_ENTER, 1), 0);
  Pump();
  EXPECT_EQ((std::vector<WPARAM>{VK_CONTROL}), PlayerParams(WM_KEYDOWN));
}

TEST_F(FrameTest, ScaledFullScreenPlacesTheMovieOnTheScaledScreen) {
  ASSERT_TRUE(
      Start("<assign name='FSSCALE' expr=\"'on'\"/><assign name='EXPL_RES' expr=\"'640,480,0'\"/>"
            "<movie url='m.swf' width='640' height='480'/>"));
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromWindow(frame.m_hWnd, MONITOR_DEFAULTTONEAREST), &mi));
  const int mw = mi.rcMonitor.right - mi.rcMonitor.left, mh = mi.rcMonitor.bottom - mi.rcMonitor.top;
  // The expected rectangles assume a 1280 x 1024 monitor; on any other size the test is skipped.
  if (mw != 1280 || mh != 1024) GTEST_SKIP() << "the rectangles below are for the 1280 x 1024 test screen";
  frame.holder.calls.clear();
  frame.Core().SendCommand("SF", "");
  Pump();
  // 640 x 480 doubled on 1280 x 1024: 32 rows of bar above and below.
  ASSERT_FALSE(frame.holder.CallsStartingWith("SetWindowRect").empty());
  // 640 x 480 doubled is 1280 x 960; (1024 - 960) / 2 = 32, giving 0,32 to 1280,992.
  EXPECT_EQ("SetWindowRect(0,32,1280,992)", frame.holder.CallsStartingWith("SetWindowRect").back());
  frame.holder.calls.clear();
  frame.Core().SendCommand("FP|10|20|320|240", "");  // on the game's screen, scaled with it
  // FP 10,20,320,240 doubled is 20,40 with size 640 x 480; adding the 32-row bar gives 20,72 to
  // 660,552.
  EXPECT_EQ((Calls{"SetWindowRect(20,72,660,552)"}), frame.holder.CallsStartingWith("SetWindowRect"));
  // Leaves full screen again before TearDown destroys the window.
  frame.Core().SendCommand("LF", "");
  Pump();
}

TEST_F(FrameTest, CtrlAltEnterSwitchesThePlayersFullScreenChoice) {
  ASSERT_TRUE(Start("<assign name='FSSCALE' expr=\"'on'\"/>"));
  frame.holder.calls.clear();
  // GCFS writes the current full-screen choice into s: 1 at first, because FSSCALE is on.
  frame.Core().SendCommand("GCFS", "s");
  ::SendMessageA(frame.m_hWnd, WM_COMMAND, MAKEWPARAM(CMainFrame::ID_SCALE_TOGGLE, 1), 0);
  frame.Core().SendCommand("GCFS", "s");
  ::SendMessageA(frame.m_hWnd, WM_COMMAND, MAKEWPARAM(CMainFrame::ID_SCALE_TOGGLE, 0), 0);  // not the key
  frame.Core().SendCommand("GCFS", "s");
  ::SendMessageA(frame.m_hWnd, WM_COMMAND, MAKEWPARAM(CMainFrame::ID_SCALE_TOGGLE, 1), 0);
  frame.Core().SendCommand("GCFS", "s");
  EXPECT_EQ((Calls{"AddResultA(s,1)", "AddResultA(s,0)", "AddResultA(s,0)", "AddResultA(s,1)"}),
            frame.holder.CallsStartingWith("AddResultA"));
}

TEST_F(FrameTest, EndOfSessionNotifiesAndTicksTheMovie) {
  ASSERT_TRUE(Start("<assign name='GAMECLOSEVAR' expr=\"'cv'\"/>"));
  // The session end is allowed (TRUE), and the movie gets one WM_TIMER with wParam 1 and cv set to
  // on.
  EXPECT_EQ(TRUE, ::SendMessageA(frame.m_hWnd, WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ((std::vector<WPARAM>{1}), PlayerParams(WM_TIMER));
  EXPECT_EQ("AddResultA(cv,on)", frame.holder.calls.back());
}

TEST_F(FrameTest, MovieRectangleFollowsTheWindowSize) {
  ASSERT_TRUE(Start("<movie url='m.swf' width='400' height='300' center='on'/>"));
  frame.holder.calls.clear();
  ::SendMessageA(frame.m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(500, 400));
  RECT rc;
  ::GetClientRect(frame.m_hWnd, &rc);
  // The movie is centred in the client area; for a 500 x 400 client this gives (500 - 400) >> 1 =
  // 50 and (400 - 300) >> 1 = 50.
  int left = (rc.right - 400 - rc.left) >> 1, top = (rc.bottom - 300 - rc.top) >> 1;
  EXPECT_EQ((Calls{"SetWindowRect(" + std::to_string(left) + "," + std::to_string(top) + "," +
                   std::to_string(left + 400) + "," + std::to_string(top + 300) + ")"}),
            frame.holder.calls);
}

TEST_F(FrameTest, MovieRectAndMinimize) {
  ASSERT_TRUE(Start(""));
  frame.holder.calls.clear();
  IWindowCommands* d = &frame.WindowCommands();
  // The size is set first and the rectangle second, right = x + width, and the stage size and
  // movie position in the configuration follow the new values.
  EXPECT_EQ(S_OK, d->SetMovieRect(5, 6, 300, 200));
  EXPECT_EQ((Calls{"SetMovieSize(300,200)", "SetWindowRect(5,6,305,206)"}), frame.holder.calls);
  EXPECT_EQ(300, frame.Config().stageWidth);
  EXPECT_EQ(200, frame.Config().stageHeight);
  EXPECT_EQ(5, frame.Config().movieX);
  EXPECT_EQ(6, frame.Config().movieY);

  ::ShowWindow(frame.m_hWnd, SW_SHOW);
  EXPECT_EQ(S_OK, d->Minimize());
  // Minimizing completes through queued messages, so the test waits for the window to become
  // iconic.
  EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(frame.m_hWnd) != FALSE; }));
}

TEST_F(FrameTest, CreateFoldersMakesEveryFolderBeforeASeparator) {
  ASSERT_TRUE(Start(""));
  IFileCommands* d = &frame.Files();
  // Both separators count; with flag 1, a\b/c.txt creates a and a\b but not the file name after
  // the last separator.
  EXPECT_EQ(S_OK, d->CreateFolders((folder + "a\\b/c.txt").c_str(), 1));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((folder + "a\\b").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((folder + "a\\b\\c.txt").c_str()));
  EXPECT_EQ(S_OK, d->CreateFolders((folder + "x\\y").c_str(), 0));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((folder + "x").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((folder + "x\\y").c_str()))
      << "a last component without separator is not created";
  // Regression: a path rooted without a drive once failed on its empty first step. (The current
  // folder moves to the temporary folder's drive, so the path stays inside it.)
  char previous[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(::SetCurrentDirectoryA(folder.c_str()));
  // substr(2) drops the drive letter and colon, leaving a path rooted without a drive, which
  // resolves on the current folder's drive.
  EXPECT_EQ(S_OK, d->CreateFolders((folder.substr(2) + "r\\").c_str(), 0));
  ::SetCurrentDirectoryA(previous);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((folder + "r").c_str()));
  ::RemoveDirectoryA((folder + "r").c_str());
  // A file where a folder should be stops the walk.
  std::ofstream(folder + "file", std::ios::binary) << "x";
  // An existing file where a folder is needed makes CreateFolders answer E_FAIL.
  EXPECT_EQ(E_FAIL, d->CreateFolders((folder + "file\\sub\\").c_str(), 0));
  ::DeleteFileA((folder + "file").c_str());
  ::RemoveDirectoryA((folder + "a\\b").c_str());
  ::RemoveDirectoryA((folder + "a").c_str());
  ::RemoveDirectoryA((folder + "x").c_str());
}

TEST_F(FrameTest, ExecutableFolderAndMousePosition) {
  ASSERT_TRUE(Start(""));
  IFileCommands* d = &frame.Files();
  IInputCommands* input = &frame.Input();
  // A null output is refused with E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, d->GetExecutableFolder(nullptr));
  CSmallStr exe;
  EXPECT_EQ(S_OK, d->GetExecutableFolder(&exe));
  std::string slashed = folder;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // In this setup the reported folder is the game folder, with forward slashes and a trailing one.
  EXPECT_EQ(slashed, exe.Text());

  int x = 0, y = 0;
  EXPECT_EQ(S_OK, input->GetMousePos(&x, &y));
  // Without a movie window, SetMousePos has no window to measure against and answers E_FAIL.
  frame.holder.player = nullptr;  // the holder has no window any more
  int sx = 1, sy = 1;
  EXPECT_EQ(E_FAIL, input->SetMousePos(&sx, &sy));
}
