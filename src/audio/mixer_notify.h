// Which mixer messages are changes of the master volume or mute: the notification window's filter.
#pragma once

#include <cstdint>

// The mixer's window messages (MM_MIXM_LINE_CHANGE, MM_MIXM_CONTROL_CHANGE).
constexpr uint32_t kMixerLineChange = 0x3D0;
constexpr uint32_t kMixerControlChange = 0x3D1;

// What the volume control opened and found: the mixer handle's value, the speakers line and its
// volume and mute controls.
struct MixerIds {
  uintptr_t mixer = 0;
  uint32_t line = 0;
  uint32_t volumeControl = 0;
  uint32_t muteControl = 0;
};

// A line change of the speakers line, or a control change of the volume or mute control, both
// from our mixer handle (wParam). Everything else, other mixers' messages included, does not count.
bool IsVolumeNotification(uint32_t message, uintptr_t wParam, uintptr_t lParam, const MixerIds& ids);
