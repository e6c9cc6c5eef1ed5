// CVolumeControl against the scripted mixer: initialisation and its failures, reads and writes
// through the details requests, and the mixer's change messages sent to its real hidden window.
#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "audio/volume_control_win.h"
#include "fake_mixer.h"

namespace {

const char kInitLog[] =
    "GetNumDevs;Open(0,BGPLAYER_VolumeControl_Wnd,0x80010000);GetLineInfo;GetLineControls(7,volume);"
    "GetLineControls(7,mute)";

// Appends each change as "(percent,muted)" with muted as 1 or 0, so a run of callbacks reads as
// one string.
class RecordingCallback : public CVolumeCallback {
 public:
  std::string calls;
  void OnVolumeChange(int percent, bool muted) override {
    calls += "(" + std::to_string(percent) + "," + (muted ? "1" : "0") + ")";
  }
};

// TearDown turns every request-layout error of the shared mixer into a failure and checks that no
// notification window is left, so each test of this fixture checks both.
class VolumeControlTest : public ::testing::Test {
 protected:
  FakeMixer mixer;
  void TearDown() override {
    for (const std::string& e : mixer.errors) ADD_FAILURE() << e;
    EXPECT_EQ(FindVolumeWindow(), nullptr) << "the notification window outlived its control";
  }
};

// The control lives in an inner scope so that the log can be checked after its destructor has
// added exactly one Close.
TEST_F(VolumeControlTest, OpensDeviceZeroAndFindsSpeakersVolumeAndMute) {
  {
    CVolumeControl control(mixer);
    EXPECT_TRUE(control.IsReady());
    EXPECT_EQ(mixer.Log(), kInitLog);

    HWND window = FindVolumeWindow();
    ASSERT_NE(window, nullptr);
    // The window is hidden, top-level and untitled, with the overlapped-window style and the class
    // style and background checked below; its user data holds the control's address.
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(::GetParent(window), nullptr);
    EXPECT_EQ(::GetWindowTextLengthA(window), 0);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // No extended style of ours; the system adds the edge to captioned windows.
    EXPECT_EQ(::GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_EQ(::GetClassLongA(window, GCL_STYLE), static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(::GetClassLongPtrA(window, GCLP_HBRBACKGROUND), 6);
    EXPECT_EQ(::GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&control));
  }
  EXPECT_EQ(mixer.Log(), std::string(kInitLog) + ";Close");
}

// Two controls built and destroyed in turn must both become ready.
TEST_F(VolumeControlTest, TwoControlsInTurnShareTheWindowClass) {
  // Guards against the second registration of the class failing the second control.
  for (int i = 0; i < 2; ++i) {
    CVolumeControl control(mixer);
    EXPECT_TRUE(control.IsReady()) << i;
  }
}

// Each row fails one step of the start and gives the calls expected up to it. There is no Close
// when there is no device or the open fails, and a Close once the mixer is open. A failing mute
// lookup still logs the whole start.
TEST_F(VolumeControlTest, AFailingStepLeavesItNotReadyAndCleanedUp) {
  struct Case {
    const char* failing;
    std::string log;
  } cases[] = {
      {"no device", "GetNumDevs"},
      {"Open", "GetNumDevs;Open(0,BGPLAYER_VolumeControl_Wnd,0x80010000)"},
      {"GetLineInfo", "GetNumDevs;Open(0,BGPLAYER_VolumeControl_Wnd,0x80010000);GetLineInfo;Close"},
      {"volume",
       "GetNumDevs;Open(0,BGPLAYER_VolumeControl_Wnd,0x80010000);GetLineInfo;GetLineControls(7,volume);Close"},
      {"mute", std::string(kInitLog) + ";Close"},
  };
  for (const Case& c : cases) {
    FakeMixer m;
    // The no-device row reports zero devices; every other row fails the named mixer operation.
    if (std::string(c.failing) == "no device") m.devices = 0;
    else m.failing = {c.failing};
    CVolumeControl control(m);
    EXPECT_FALSE(control.IsReady()) << c.failing;
    EXPECT_EQ(m.Log(), c.log) << c.failing;
    // Even a failed start leaves no notification window behind.
    EXPECT_EQ(FindVolumeWindow(), nullptr) << c.failing;

    // Set so that any read that did reach the mixer would change the outputs.
    m.volume = 32768;
    m.mute = 1;
    int percent = -7;
    bool muted = false;
    EXPECT_FALSE(control.GetVolume(&percent)) << c.failing;
    EXPECT_FALSE(control.SetVolume(50)) << c.failing;
    EXPECT_FALSE(control.GetMute(&muted)) << c.failing;
    EXPECT_FALSE(control.SetMute(true)) << c.failing;
    // The outputs keep their starting values while the control is not ready.
    EXPECT_EQ(percent, -7) << c.failing;
    EXPECT_FALSE(muted) << c.failing;
    // The log is unchanged, so none of the four calls reached the mixer.
    EXPECT_EQ(m.Log(), c.log) << c.failing << ": no mixer call once not ready";
    for (const std::string& e : m.errors) ADD_FAILURE() << c.failing << ": " << e;
  }
}

// Each row gives a maximum, the percent written, the units the mixer must receive and the percent
// read back. 50 % of 65535 writes 32768 and reads back 50. 150 % is written as 98303, with no
// clamping. With a maximum of 0 the scale is 1, so 50 % writes 1 and that 1 unit reads back as
// 100.
TEST_F(VolumeControlTest, VolumeGoesThroughTheScale) {
  struct Case {
    DWORD maximum;
    int percent;
    DWORD written;
    int readBack;
  } cases[] = {
      {65535, 50, 32768, 50}, {65535, 0, 0, 0}, {65535, 100, 65535, 100}, {65535, 150, 98303, 150},  // not clamped
      {100, 33, 33, 33},      {0, 50, 1, 100},  // a maximum of 0 scales as 1
  };
  for (const Case& c : cases) {
    FakeMixer m;
    m.maximum = c.maximum;
    CVolumeControl control(m);
    // Clearing the log after the start leaves only the set and the get to compare.
    m.log.clear();
    EXPECT_TRUE(control.SetVolume(c.percent));
    EXPECT_EQ(m.volume, c.written) << c.percent << " % of " << c.maximum;
    int percent = -1;
    EXPECT_TRUE(control.GetVolume(&percent));
    EXPECT_EQ(percent, c.readBack) << c.percent << " % of " << c.maximum;
    EXPECT_EQ(m.Log(), "SetDetails(21," + std::to_string(c.written) + ");GetDetails(21)");
    for (const std::string& e : m.errors) ADD_FAILURE() << e;
  }
}

TEST_F(VolumeControlTest, MuteIsTheValueOne) {
  CVolumeControl control(mixer);
  mixer.log.clear();
  // true writes 1 and false writes 0 to the mute control.
  EXPECT_TRUE(control.SetMute(true));
  EXPECT_EQ(mixer.mute, 1u);
  EXPECT_TRUE(control.SetMute(false));
  EXPECT_EQ(mixer.mute, 0u);
  EXPECT_EQ(mixer.Log(), "SetDetails(22,1);SetDetails(22,0)");

  struct Case {
    DWORD value;
    bool muted;
  } cases[] = {{1, true}, {0, false}, {2, false}};
  // Only the value 1 reads as muted; 2 reads as not muted.
  for (const Case& c : cases) {
    mixer.mute = c.value;
    // Starts opposite to the expected answer, so an output left unwritten would fail.
    bool muted = !c.muted;
    EXPECT_TRUE(control.GetMute(&muted));
    EXPECT_EQ(muted, c.muted) << c.value;
  }
}

// Failed reads and writes answer false and leave the outputs untouched, and the control stays
// ready.
TEST_F(VolumeControlTest, MixerRefusalsAnswerFalse) {
  CVolumeControl control(mixer);
  mixer.volume = 32768;
  mixer.mute = 1;
  mixer.failing = {"GetDetails", "SetDetails"};
  int percent = -7;
  bool muted = false;
  EXPECT_FALSE(control.GetVolume(&percent));
  EXPECT_FALSE(control.GetMute(&muted));
  EXPECT_EQ(percent, -7);
  EXPECT_FALSE(muted);
  EXPECT_FALSE(control.SetVolume(10));
  EXPECT_FALSE(control.SetMute(false));
  EXPECT_TRUE(control.IsReady());
}

// Messages go to the control's own window. 26214 units of 65535 read as 40 %, so each counted
// change reports (40,1).
TEST_F(VolumeControlTest, ChangeMessagesOfOurLineAndControlsAreReported) {
  CVolumeControl control(mixer);
  RecordingCallback callback;
  control.SetCallback(&callback);
  HWND window = FindVolumeWindow();
  ASSERT_NE(window, nullptr);
  mixer.volume = 26214;  // 40 %
  mixer.mute = 1;
  // A handle one above the mixer's stands for another mixer.
  WPARAM ours = reinterpret_cast<WPARAM>(mixer.handle), other = ours + 1;

  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* calls;
  } cases[] = {
      {"speakers line", MM_MIXM_LINE_CHANGE, ours, 7, "(40,1)"},
      {"volume control", MM_MIXM_CONTROL_CHANGE, ours, 21, "(40,1)"},
      {"mute control", MM_MIXM_CONTROL_CHANGE, ours, 22, "(40,1)"},
      {"another line", MM_MIXM_LINE_CHANGE, ours, 8, ""},
      {"another control", MM_MIXM_CONTROL_CHANGE, ours, 7, ""},
      {"another mixer", MM_MIXM_CONTROL_CHANGE, other, 21, ""},
  };
  for (const Case& c : cases) {
    callback.calls.clear();
    ::SendMessageA(window, c.message, c.wParam, c.lParam);
    // SendMessage runs the window procedure before it returns, so the callback has already been
    // called here.
    EXPECT_EQ(callback.calls, c.calls) << c.what;
  }

  // Reads that fail report 0 and not muted.
  mixer.failing = {"GetDetails"};
  callback.calls.clear();
  ::SendMessageA(window, MM_MIXM_CONTROL_CHANGE, ours, 21);
  // With the detail reads failing, a counted change still calls back, with 0 % and not muted.
  EXPECT_EQ(callback.calls, "(0,0)");

  // Without a callback a change is not read at all.
  control.SetCallback(nullptr);
  mixer.log.clear();
  ::SendMessageA(window, MM_MIXM_LINE_CHANGE, ours, 7);
  EXPECT_EQ(mixer.Log(), "");
}

// A posted change is handled only when the message loop dispatches it. 65535 of 65535 reads as 100
// %, and a mute value of 0 as not muted.
TEST_F(VolumeControlTest, PostedChangeArrivesThroughTheMessageLoop) {
  CVolumeControl control(mixer);
  RecordingCallback callback;
  control.SetCallback(&callback);
  mixer.volume = 65535;
  ::PostMessageA(FindVolumeWindow(), MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(mixer.handle), 22);
  // Nothing yet: the message is only queued.
  EXPECT_EQ(callback.calls, "");
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  EXPECT_EQ(callback.calls, "(100,0)");
}

}  // namespace
