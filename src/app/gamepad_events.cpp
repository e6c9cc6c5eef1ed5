#include "app/gamepad_events.h"

namespace gamepad {

namespace {

constexpr uint32_t Bit(int control) { return 1u << control; }

// The stick a direction control belongs to, or -1.
int StickOf(int control) {
  if (control >= kLeftStickUp && control <= kLeftStickRight) return kLeftStick;
  if (control >= kRightStickUp && control <= kRightStickRight) return kRightStick;
  return -1;
}

// Wrap-safe "now is at or after then" for millisecond ticks.
bool Reached(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then) >= 0; }

}  // namespace

uint32_t HeldControls(const PadState& pad, uint32_t previous) {
  struct ButtonRow {
    uint16_t bit;
    Control control;
  };
  static const ButtonRow kButtons[] = {
      {kButtonA, kA},
      {kButtonB, kB},
      {kButtonX, kX},
      {kButtonY, kY},
      {kButtonLeftShoulder, kLeftShoulder},
      {kButtonRightShoulder, kRightShoulder},
      {kButtonBack, kBack},
      {kButtonStart, kStart},
      {kButtonLeftThumb, kLeftThumb},
      {kButtonRightThumb, kRightThumb},
      {kButtonDpadUp, kDpadUp},
      {kButtonDpadDown, kDpadDown},
      {kButtonDpadLeft, kDpadLeft},
      {kButtonDpadRight, kDpadRight},
  };
  uint32_t held = 0;
  for (const ButtonRow& b : kButtons)
    if (pad.buttons & b.bit) held |= Bit(b.control);
  // A direction or trigger goes down past the press threshold and stays down above the release one.
  auto latch = [&](int amount, Control control, int press, int release) {
    const bool was = (previous & Bit(control)) != 0;
    if (amount >= press || (was && amount >= release)) held |= Bit(control);
  };
  latch(pad.leftY, kLeftStickUp, kStickPress, kStickRelease);
  latch(-pad.leftY, kLeftStickDown, kStickPress, kStickRelease);
  latch(-pad.leftX, kLeftStickLeft, kStickPress, kStickRelease);
  latch(pad.leftX, kLeftStickRight, kStickPress, kStickRelease);
  latch(pad.rightY, kRightStickUp, kStickPress, kStickRelease);
  latch(-pad.rightY, kRightStickDown, kStickPress, kStickRelease);
  latch(-pad.rightX, kRightStickLeft, kStickPress, kStickRelease);
  latch(pad.rightX, kRightStickRight, kStickPress, kStickRelease);
  latch(pad.leftTrigger, kLeftTrigger, kTriggerPress, kTriggerRelease);
  latch(pad.rightTrigger, kRightTrigger, kTriggerPress, kTriggerRelease);
  return held;
}

int MouseStep(int axis) {
  const int magnitude = axis < 0 ? -axis : axis;
  if (magnitude <= kMouseDeadZone) return 0;
  // Squared, so small deflections aim finely; at least one pixel once outside the dead zone.
  const long long range = 32768 - kMouseDeadZone;
  const long long over = (magnitude > 32768 ? 32768 : magnitude) - kMouseDeadZone;
  int step = static_cast<int>((over * over * kMouseMaxStep + range * range - 1) / (range * range));
  if (step < 1) step = 1;
  return axis < 0 ? -step : step;
}

uint32_t RepeatDelayMs(int setting) {
  if (setting < 0) setting = 0;
  if (setting > 3) setting = 3;
  return static_cast<uint32_t>(setting + 1) * 250;
}

uint32_t RepeatIntervalMs(int setting) {
  if (setting < 0) setting = 0;
  if (setting > 31) setting = 31;
  // From about 2.5 repeats a second at 0 to about 30 at 31, evenly in between: 1000 / rate, rounded.
  const uint32_t tenthsPerSecond = 25 + static_cast<uint32_t>(setting) * 275 / 31;
  return (10000 + tenthsPerSecond / 2) / tenthsPerSecond;
}

uint32_t KeyMessageParam(Event::Kind kind, unsigned scanCode, bool extended, bool altDown) {
  uint32_t param = 1 | ((scanCode & 0xFFu) << 16);
  if (extended) param |= 1u << 24;
  if (altDown) param |= 1u << 29;
  if (kind == Event::kKeyRepeat || kind == Event::kKeyUp) param |= 1u << 30;
  if (kind == Event::kKeyUp) param |= 1u << 31;
  return param;
}

bool IsExtendedKey(unsigned vk) {
  return (vk >= 0x21 && vk <= 0x28) ||                          // page up and down, end, home, the arrows
         vk == 0x2D || vk == 0x2E ||                            // insert, delete
         (vk >= 0x5B && vk <= 0x5D) ||                          // the Windows and menu keys
         vk == 0x6F || vk == 0x90 || vk == 0xA3 || vk == 0xA5;  // divide, num lock, right ctrl and alt
}

bool IsSystemKey(unsigned vk) { return vk == 0x12 || vk == 0x79; }

void CPadInput::SetMapping(const Mapping& mapping, Output* out) {
  ReleaseAll(out);
  mapping_ = mapping;
}

void CPadInput::SetRepeat(uint32_t delayMs, uint32_t intervalMs) {
  delayMs_ = delayMs;
  intervalMs_ = intervalMs > 0 ? intervalMs : 1;
}

void CPadInput::ReleaseAll(Output* out) {
  for (unsigned vk = 1; vk < keys_.size(); ++vk)
    if (keys_[vk]) out->events.push_back(Event{Event::kKeyUp, static_cast<uint8_t>(vk)});
  if (button_) out->events.push_back(Event{Event::kButtonUp, 0});
  keys_.reset();
  button_ = false;
  repeatVk_ = 0;
  for (uint32_t& l : latched_) l = 0;
}

void CPadInput::Poll(const PadState (&pads)[kMaxPads], uint32_t nowMs, Output* out) {
  if (!mapping_.enabled) {
    ReleaseAll(out);
    return;
  }
  std::bitset<256> keys;
  bool button = false;
  for (int p = 0; p < kMaxPads; ++p) {
    const PadState& pad = pads[p];
    if (!pad.connected) {
      latched_[p] = 0;  // what a pad that went away held is released
      continue;
    }
    const uint32_t held = HeldControls(pad, latched_[p]);
    latched_[p] = held;
    for (int c = 0; c < kControlCount; ++c) {
      if (!(held & Bit(c))) continue;
      const int stick = StickOf(c);
      if (stick >= 0 && mapping_.stickMovesMouse[stick]) continue;
      const uint16_t action = mapping_.action[c];
      if (action == kClick) button = true;
      else if (action > 0 && action < keys.size()) keys.set(action);
    }
    if (mapping_.stickMovesMouse[kLeftStick]) {
      out->mouseDx += MouseStep(pad.leftX);
      out->mouseDy -= MouseStep(pad.leftY);
    }
    if (mapping_.stickMovesMouse[kRightStick]) {
      out->mouseDx += MouseStep(pad.rightX);
      out->mouseDy -= MouseStep(pad.rightY);
    }
  }

  for (unsigned vk = 1; vk < keys.size(); ++vk) {
    if (!keys_[vk] || keys[vk]) continue;
    out->events.push_back(Event{Event::kKeyUp, static_cast<uint8_t>(vk)});
    if (vk == repeatVk_) repeatVk_ = 0;  // as on a keyboard, no other held key takes the repeat over
  }
  if (button_ && !button) out->events.push_back(Event{Event::kButtonUp, 0});

  bool pressed = false;
  for (unsigned vk = 1; vk < keys.size(); ++vk) {
    if (keys_[vk] || !keys[vk]) continue;
    out->events.push_back(Event{Event::kKeyDown, static_cast<uint8_t>(vk)});
    repeatVk_ = static_cast<uint8_t>(vk);
    repeatAt_ = nowMs + delayMs_;
    pressed = true;
  }
  if (!button_ && button) out->events.push_back(Event{Event::kButtonDown, 0});

  if (!pressed && repeatVk_ && Reached(nowMs, repeatAt_)) {
    // One repeat a poll at most: a late poll does not make up for the repeats it missed.
    out->events.push_back(Event{Event::kKeyRepeat, repeatVk_});
    repeatAt_ = nowMs + intervalMs_;
  }
  keys_ = keys;
  button_ = button;
}

}  // namespace gamepad
