// libFuzzer target: the gamepad's mapping text and the pad-state machine. The input up to its first
// zero byte is a GAMEPAD text; the rest is a run of pad states, 13 bytes a poll (pad number, then
// buttons, triggers and stick axes) with a time step. Keys go down only when up and up only when
// down, repeats only while held, and letting go of everything leaves nothing held.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/gamepad_events.h"
#include "app/gamepad_mapping.h"

namespace {

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

void Check(const gamepad::Output& out, std::bitset<256>* held, bool* button) {
  for (const gamepad::Event& e : out.events) {
    switch (e.kind) {
      case gamepad::Event::kKeyDown:
        Require(!(*held)[e.vk] && e.vk != 0);
        held->set(e.vk);
        break;
      case gamepad::Event::kKeyRepeat: Require((*held)[e.vk]); break;
      case gamepad::Event::kKeyUp:
        Require((*held)[e.vk]);
        held->reset(e.vk);
        break;
      case gamepad::Event::kButtonDown:
        Require(!*button);
        *button = true;
        break;
      case gamepad::Event::kButtonUp:
        Require(*button);
        *button = false;
        break;
    }
  }
  Require(out.mouseDx >= -gamepad::kMaxPads * 2 * gamepad::kMouseMaxStep &&
          out.mouseDx <= gamepad::kMaxPads * 2 * gamepad::kMouseMaxStep);
}

int16_t Axis(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero ? static_cast<size_t>(zero - data) : size;
  const std::string text(reinterpret_cast<const char*>(data), textSize);
  gamepad::Mapping mapping = gamepad::DefaultMapping();
  std::string error;
  const bool read = gamepad::ParseMapping(text.c_str(), &mapping, &error);
  Require(read || !error.empty());
  if (read) {
    for (uint16_t action : mapping.action)
      Require(action == gamepad::kNothing || action == gamepad::kClick || (action >= 1 && action <= 254));
  }

  gamepad::CPadInput input;
  std::bitset<256> held;
  bool button = false;
  gamepad::Output out;
  input.SetMapping(mapping, &out);
  Check(out, &held, &button);
  input.SetRepeat(250, 33);
  gamepad::PadState pads[gamepad::kMaxPads];
  uint32_t now = 0xFFFFF000u;  // the tick count wraps within the run
  const size_t kPoll = 13;
  for (size_t at = textSize + 1; at + kPoll <= size; at += kPoll) {
    const uint8_t* p = data + at;
    gamepad::PadState& pad = pads[p[0] % gamepad::kMaxPads];
    pad.connected = (p[0] & 0x80) == 0;
    pad.buttons = static_cast<uint16_t>(p[1] | (p[2] << 8));
    pad.leftTrigger = p[3];
    pad.rightTrigger = p[4];
    pad.leftX = Axis(p + 5);
    pad.leftY = Axis(p + 7);
    pad.rightX = Axis(p + 9);
    pad.rightY = Axis(p + 11);
    now += static_cast<uint32_t>(p[0] & 0x7C) * 4;
    gamepad::Output polled;
    input.Poll(pads, now, &polled);
    Check(polled, &held, &button);
  }
  gamepad::Output released;
  input.ReleaseAll(&released);
  Check(released, &held, &button);
  Require(held.none() && !button && !input.Holding());
  return 0;
}
