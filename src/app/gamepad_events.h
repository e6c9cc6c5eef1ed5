// From the pads' states to the input the movie gets, as a pure state machine: which keys go down,
// repeat and go up, what the mouse does. The Win32 side (gamepad_win.cpp) reads the pads, feeds
// each poll in and posts what comes out. Portable: no platform headers.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "app/gamepad_mapping.h"

namespace gamepad {

constexpr int kMaxPads = 4;

// The button bits of a pad's state (the layout XInput reports).
enum : uint16_t {
  kButtonDpadUp = 0x0001,
  kButtonDpadDown = 0x0002,
  kButtonDpadLeft = 0x0004,
  kButtonDpadRight = 0x0008,
  kButtonStart = 0x0010,
  kButtonBack = 0x0020,
  kButtonLeftThumb = 0x0040,
  kButtonRightThumb = 0x0080,
  kButtonLeftShoulder = 0x0100,
  kButtonRightShoulder = 0x0200,
  kButtonA = 0x1000,
  kButtonB = 0x2000,
  kButtonX = 0x4000,
  kButtonY = 0x8000,
};

// One pad as one poll saw it. Stick axes run from -32768 to 32767, up and right positive.
struct PadState {
  bool connected = false;
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0, rightTrigger = 0;
  int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
};

// A stick direction presses its control past kStickPress and lets go under kStickRelease (the dead
// zone), so a stick resting near the line does not chatter. Triggers likewise.
constexpr int kStickPress = 16000;
constexpr int kStickRelease = 8000;
constexpr int kTriggerPress = 64;
constexpr int kTriggerRelease = 32;
// A stick that moves the mouse: nothing inside the dead zone, at most this many pixels a poll.
constexpr int kMouseDeadZone = 8000;
constexpr int kMouseMaxStep = 16;

struct Event {
  enum Kind : uint8_t { kKeyDown, kKeyRepeat, kKeyUp, kButtonDown, kButtonUp };
  Kind kind;
  uint8_t vk;  // the key; 0 for the mouse button
  bool operator==(const Event& o) const { return kind == o.kind && vk == o.vk; }
};

struct Output {
  std::vector<Event> events;  // in the order they are to be delivered
  int mouseDx = 0, mouseDy = 0;
};

class CPadInput {
 public:
  CPadInput() : mapping_(DefaultMapping()) {}

  // A new mapping; everything held goes up first.
  void SetMapping(const Mapping& mapping, Output* out);
  const Mapping& GetMapping() const { return mapping_; }
  // The keyboard's repeat: the first repeat after delayMs, then one every intervalMs.
  void SetRepeat(uint32_t delayMs, uint32_t intervalMs);

  // One poll of every pad at time nowMs (a millisecond tick that may wrap). Keys released come
  // first, then keys pressed (the last one pressed repeats, as on a keyboard), then a due repeat.
  void Poll(const PadState (&pads)[kMaxPads], uint32_t nowMs, Output* out);
  // Everything held goes up: the window lost the focus or stops polling.
  void ReleaseAll(Output* out);
  bool Holding() const { return keys_.any() || button_; }

 private:
  Mapping mapping_;
  std::bitset<256> keys_;  // keys down
  bool button_ = false;    // the mouse button down
  uint8_t repeatVk_ = 0;   // the key that repeats, 0 for none
  uint32_t repeatAt_ = 0;
  uint32_t delayMs_ = 500, intervalMs_ = 33;
  uint32_t latched_[kMaxPads] = {};  // per pad: the stick directions and triggers held (control bits)
};

// The controls a pad holds: the buttons and, with the latch of the previous poll, the stick
// directions and triggers. Bit n is control n.
uint32_t HeldControls(const PadState& pad, uint32_t previous);

// Pixels a stick axis moves the mouse in one poll (signed like the axis).
int MouseStep(int axis);

// The keyboard's repeat settings (SPI_GETKEYBOARDDELAY 0..3, SPI_GETKEYBOARDSPEED 0..31) in
// milliseconds; out-of-range settings are clamped.
uint32_t RepeatDelayMs(int delaySetting);
uint32_t RepeatIntervalMs(int speedSetting);

// The lParam a keyboard gives a key message: repeat count 1, the scan code, the extended-key
// bit, the context bit (Alt), the previous state (set for repeats and releases), the transition
// (set for releases).
uint32_t KeyMessageParam(Event::Kind kind, unsigned scanCode, bool extended, bool altDown);
// Keys whose keyboard messages carry the extended bit (the arrows and the block above them).
bool IsExtendedKey(unsigned vk);
// Keys a keyboard sends as system keys (WM_SYSKEYDOWN): Alt and F10.
bool IsSystemKey(unsigned vk);

}  // namespace gamepad
