// Which mixer messages are changes of the master volume or mute, and the text a change gives.
#include <gtest/gtest.h>

#include "audio/mixer_notify.h"
#include "audio/volume_text.h"

// A message counts only when wParam carries our mixer. A line change must name the speakers line,
// and a control change must name the volume or the mute control. Line ids and control ids are not
// interchangeable between the two message kinds.
TEST(MixerNotify, CountsOurLineAndOurTwoControlsOnly) {
  MixerIds ids;
  ids.mixer = 0x5150;
  ids.line = 7;
  ids.volumeControl = 21;
  ids.muteControl = 22;
  struct Case {
    const char* what;
    uint32_t message;
    uintptr_t wParam, lParam;
    bool counts;
  } cases[] = {
      {"speakers line changed", kMixerLineChange, 0x5150, 7, true},
      {"volume control changed", kMixerControlChange, 0x5150, 21, true},
      {"mute control changed", kMixerControlChange, 0x5150, 22, true},
      {"another line", kMixerLineChange, 0x5150, 8, false},
      {"a control id as line id", kMixerLineChange, 0x5150, 21, false},
      {"the line id as control id", kMixerControlChange, 0x5150, 7, false},
      {"another control", kMixerControlChange, 0x5150, 23, false},
      {"another mixer's line", kMixerLineChange, 0x5151, 7, false},
      {"another mixer's control", kMixerControlChange, 0x5151, 21, false},
      {"another message", 0x3D2, 0x5150, 21, false},
  };
  // The row's label is streamed so that a mismatch names its row.
  for (const Case& c : cases) EXPECT_EQ(IsVolumeNotification(c.message, c.wParam, c.lParam, ids), c.counts) << c.what;
}

// The text is the percent as given, a space, and 1 or 0 for muted; values below 0 or above 100
// pass through unchanged.
TEST(VolumeChangeText, PercentSpaceMuted) {
  EXPECT_STREQ(VolumeChangeText(40, true), "40 1");
  EXPECT_STREQ(VolumeChangeText(0, false), "0 0");
  EXPECT_STREQ(VolumeChangeText(150, false), "150 0");
  EXPECT_STREQ(VolumeChangeText(-3, true), "-3 1");
}
