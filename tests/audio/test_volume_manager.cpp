// CVolumeControlManager over the scripted mixer: the commands' calls reach the mixer, and a change
// made elsewhere becomes "<percent> <1|0>" under the change-callback name.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "audio/volume_manager.h"
#include "fake_mixer.h"

namespace {

// Collects each narrow result as "name=text;" and each wide result only as "wide;"; reading a
// movie variable always fails.
class RecordingResults : public ICommandResults {
 public:
  std::string results;
  void AddResultA(const char* name, const char* text) override { results += std::string(name) + "=" + text + ";"; }
  void AddResultW(const wchar_t*, const wchar_t*) override { results += "wide;"; }
  HRESULT ReadMovieVariable(const wchar_t*, CSmallStrW*) override { return E_FAIL; }
};

// 50 % writes 32768 to the volume control, and the reads give back 50 and muted.
TEST(VolumeManager, ForwardsTheCommandsToTheControl) {
  FakeMixer mixer;
  CVolumeControlManager manager(mixer);
  mixer.log.clear();

  EXPECT_TRUE(manager.SetVolume(50));
  EXPECT_TRUE(manager.SetMute(true));
  int percent = -1;
  bool muted = false;
  EXPECT_TRUE(manager.GetVolume(&percent));
  EXPECT_TRUE(manager.GetMute(&muted));
  EXPECT_EQ(percent, 50);
  EXPECT_TRUE(muted);
  EXPECT_EQ(mixer.Log(), "SetDetails(21,32768);SetDetails(22,1);GetDetails(21);GetDetails(22)");

  // The callback name starts empty and reads back as it was set.
  EXPECT_STREQ(manager.CallbackName(), "");
  manager.SetCallbackName("vol");
  EXPECT_STREQ(manager.CallbackName(), "vol");
}

// A change is reported only when there is both a non-empty callback name and a result sink. "vol"
// with 40 % and muted gives "vol=40 1;", and if either is missing nothing is reported.
TEST(VolumeManager, ReportsAChangeAsPercentAndMuted) {
  struct Case {
    const char* what;
    const char* name;
    bool sink;
    const char* results;
  } cases[] = {
      {"name and sink", "vol", true, "vol=40 1;"},
      {"empty name", "", true, ""},
      {"no sink", "vol", false, ""},
  };
  for (const Case& c : cases) {
    FakeMixer mixer;
    RecordingResults results;
    // A null sink is passed when the row has none.
    CVolumeControlManager manager(mixer, c.sink ? &results : nullptr);
    manager.SetCallbackName(c.name);
    mixer.volume = 26214;  // 40 %
    mixer.mute = 1;
    ::SendMessageA(FindVolumeWindow(), MM_MIXM_LINE_CHANGE, reinterpret_cast<WPARAM>(mixer.handle), FakeMixer::kLine);
    EXPECT_EQ(results.results, c.results) << c.what;
  }
}

// With no device the manager stops after counting devices once: each command answers false and no
// other mixer call is made.
TEST(VolumeManager, WithoutAMixerEveryOperationFails) {
  FakeMixer mixer;
  mixer.devices = 0;
  CVolumeControlManager manager(mixer);
  int percent = 0;
  bool muted = false;
  EXPECT_FALSE(manager.GetVolume(&percent));
  EXPECT_FALSE(manager.SetVolume(50));
  EXPECT_FALSE(manager.GetMute(&muted));
  EXPECT_FALSE(manager.SetMute(true));
  manager.SetCallbackName("vol");  // the name is kept all the same
  EXPECT_STREQ(manager.CallbackName(), "vol");
  EXPECT_EQ(mixer.Log(), "GetNumDevs");
}

// Start-up must not open the mixer: the player builds the manager at the first volume command.
TEST(VolumeOnFirstUse, LeavesTheMixerAloneUntilACommandComes) {
  FakeMixer mixer;
  RecordingResults results;
  // Construction leaves the mixer untouched; the first command builds the manager.
  CVolumeOnFirstUse volume(mixer, &results);
  EXPECT_STREQ(volume.CallbackName(), "");
  EXPECT_FALSE(volume.Built());
  EXPECT_EQ(mixer.Log(), "");

  // Setting the callback name is enough to build the manager and open the mixer.
  volume.SetCallbackName("vol");
  EXPECT_TRUE(volume.Built());
  EXPECT_NE(mixer.Log(), "");
  EXPECT_STREQ(volume.CallbackName(), "vol");
  // Built by the command, it listens like a manager built at start.
  mixer.volume = 26214;  // 40 %
  mixer.mute = 1;
  ::SendMessageA(FindVolumeWindow(), MM_MIXM_LINE_CHANGE, reinterpret_cast<WPARAM>(mixer.handle), FakeMixer::kLine);
  EXPECT_EQ(results.results, "vol=40 1;");
  mixer.log.clear();
  // Once the manager is built, commands reach the mixer directly.
  EXPECT_TRUE(volume.SetVolume(50));
  EXPECT_EQ(mixer.Log(), "SetDetails(21,32768)");
}

}  // namespace
