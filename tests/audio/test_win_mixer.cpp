// The winmm adapter on a system without mixer devices (Wine here): the control and the manager
// answer false to everything and create no window.
#include <windows.h>

#include <gtest/gtest.h>

#include "audio/mixer_win.h"
#include "audio/volume_control_win.h"
#include "audio/volume_manager.h"
#include "fake_mixer.h"

namespace {

// Runs against the real winmm adapter and skips every test when the system reports any mixer
// device.
class NoMixerTest : public ::testing::Test {
 protected:
  CWinMixer mixer;
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running.
    if (mixer.GetNumDevs() != 0) GTEST_SKIP() << "this system has a mixer";
  }
};

TEST_F(NoMixerTest, ControlAnswersFalseAndMakesNoWindow) {
  CVolumeControl control(mixer);
  EXPECT_FALSE(control.IsReady());
  EXPECT_EQ(FindVolumeWindow(), nullptr);
  // FindWindowA also looks at the top-level windows of other threads, so no window of the class
  // exists anywhere.
  EXPECT_EQ(::FindWindowA(kVolumeWindowClass, nullptr), nullptr);
  int percent = -7;
  bool muted = true;
  EXPECT_FALSE(control.GetVolume(&percent));
  EXPECT_FALSE(control.SetVolume(50));
  EXPECT_FALSE(control.GetMute(&muted));
  EXPECT_FALSE(control.SetMute(false));
  EXPECT_EQ(percent, -7);
  // The out-parameters keep their starting values, muted included.
  EXPECT_TRUE(muted);
}

TEST_F(NoMixerTest, ManagerAnswersFalse) {
  CVolumeControlManager manager(mixer);
  int percent = 0;
  bool muted = false;
  EXPECT_FALSE(manager.GetVolume(&percent));
  EXPECT_FALSE(manager.SetVolume(50));
  EXPECT_FALSE(manager.GetMute(&muted));
  EXPECT_FALSE(manager.SetMute(true));
  EXPECT_EQ(FindVolumeWindow(), nullptr);
}

TEST_F(NoMixerTest, OpeningDeviceZeroFails) {
  HMIXER handle = nullptr;
  // Opening device 0 directly, without a window or flags, does not succeed.
  EXPECT_NE(mixer.Open(&handle, 0, nullptr, 0), static_cast<MMRESULT>(MMSYSERR_NOERROR));
}

}  // namespace
