// The display mode lists: read once per device, read again after a display change, bounded, and
// the background reading handed over whole.
#include <gtest/gtest.h>

#include <atomic>

#include "app/mode_lists_win.h"
#include "display_fakes.h"

namespace display {
bool operator==(const Mode& a, const Mode& b) {
  return a.width == b.width && a.height == b.height && a.bits == b.bits && a.freq == b.freq;
}
}  // namespace display

namespace {

using display_fakes::FakeDevices;
using display_fakes::kDevice;
using display_fakes::M;

// Counts the mode questions; thread-safe enough for one reader at a time plus the counter.
struct CountingDevices : FakeDevices {
  std::atomic<int> asked{0};
  std::atomic<bool> endless{false};
  BOOL EnumSettings(const char* device, DWORD index, DEVMODEA* dm) override {
    if (index != ENUM_CURRENT_SETTINGS) ++asked;
    if (endless && index != ENUM_CURRENT_SETTINGS) {
      dm->dmPelsWidth = 640 + index;
      dm->dmPelsHeight = 480;
      return TRUE;
    }
    return FakeDevices::EnumSettings(device, index, dm);
  }
};

TEST(ModeLists, ReadOncePerDeviceUntilForgotten) {
  CountingDevices devices;
  CModeLists lists(&devices);
  std::vector<display::Mode> first = lists.Modes(kDevice);
  ASSERT_EQ(devices.modes.size(), first.size());
  EXPECT_EQ(M(1280, 1024), first.back());
  const int asked = devices.asked;

  // The same device under another case: no new questions.
  EXPECT_EQ(first, lists.Modes("\\\\.\\display1"));
  EXPECT_EQ(asked, devices.asked);

  // A display change: the new list is read.
  devices.modes.push_back(M(1600, 1200));
  EXPECT_EQ(first, lists.Modes(kDevice));
  lists.Forget();
  EXPECT_EQ(M(1600, 1200), lists.Modes(kDevice).back());
  EXPECT_GT(devices.asked, asked);
}

TEST(ModeLists, UnknownDeviceHasNoModes) {
  CountingDevices devices;
  CModeLists lists(&devices);
  EXPECT_TRUE(lists.Modes("\\\\.\\DISPLAY9").empty());
}

TEST(ModeLists, EndlessListIsBounded) {
  CountingDevices devices;
  devices.endless = true;
  CModeLists lists(&devices);
  EXPECT_EQ(CModeLists::kMaxModes, lists.Modes(kDevice).size());
}

TEST(ModeLists, PrefetchedListIsHandedOver) {
  CountingDevices devices;
  CModeLists lists(&devices);
  lists.Prefetch();
  std::vector<display::Mode> modes = lists.Modes(kDevice);  // waits for the reading
  EXPECT_EQ(devices.modes.size(), modes.size());
  const int asked = devices.asked;
  EXPECT_EQ(static_cast<int>(devices.modes.size()) + 1, asked);  // the list and its end
  EXPECT_EQ(modes, lists.Modes(kDevice));
  EXPECT_EQ(asked, devices.asked);
}

TEST(ModeLists, ForgetDuringPrefetchDropsIt) {
  CountingDevices devices;
  CModeLists lists(&devices);
  lists.Prefetch();
  lists.Forget();
  devices.modes = {M(800, 600)};
  EXPECT_EQ(1u, lists.Modes(kDevice).size());
}

TEST(ModeLists, DestroyedWhilePrefetching) {
  CountingDevices devices;
  devices.endless = true;  // the longest reading there is
  {
    CModeLists lists(&devices);
    lists.Prefetch();
  }
  EXPECT_GT(devices.asked, 0);
}

}  // namespace
