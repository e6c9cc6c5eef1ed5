// What each control of a gamepad does, and the text form a start script gives it (configuration
// key GAMEPAD): "off", or a comma-separated list of CONTROL=ACTION entries and the word "default",
// later entries overriding earlier ones, for example "default,X=z,RSTICK=mouse,RT=click".
// Portable: no platform headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gamepad {

// The controls a mapping names. A stick's four directions and the d-pad's are separate controls.
enum Control : int {
  kA,
  kB,
  kX,
  kY,
  kLeftShoulder,   // LB
  kRightShoulder,  // RB
  kBack,
  kStart,
  kLeftThumb,   // LS: the left stick pressed in
  kRightThumb,  // RS
  kDpadUp,
  kDpadDown,
  kDpadLeft,
  kDpadRight,
  kLeftStickUp,
  kLeftStickDown,
  kLeftStickLeft,
  kLeftStickRight,
  kRightStickUp,
  kRightStickDown,
  kRightStickLeft,
  kRightStickRight,
  kLeftTrigger,   // LT
  kRightTrigger,  // RT
  kControlCount
};

// A control's action: nothing, a virtual-key code (1..254), or the left mouse button.
constexpr uint16_t kNothing = 0;
constexpr uint16_t kClick = 0x100;

enum Stick : int { kLeftStick = 0, kRightStick = 1 };

struct Mapping {
  bool enabled = true;  // "off": the pads are not even looked at
  uint16_t action[kControlCount] = {};
  bool stickMovesMouse[2] = {false, false};  // the stick moves the mouse instead of its directions' actions
};

// D-pad and left stick are the arrow keys, A is space, B escape, Start enter.
Mapping DefaultMapping();

// The bounds of a text form: its length in characters and its count of entries. Longer or more is
// refused like any text that does not read.
constexpr size_t kMaxMappingText = 1024;
constexpr size_t kMaxMappingEntries = 64;

// Reads the text form into *mapping. An empty text (spaces only) changes nothing and is accepted.
// False, with *mapping unchanged and the reason in *error, when any entry cannot be read.
bool ParseMapping(const char* text, Mapping* mapping, std::string* error);

// The virtual-key code of a key name: the movie language's names (left, right, up, down, space,
// enter, escape, tab, backspace, shift, ctrl, alt, delete, insert, home, end, pageup, pagedown,
// f1..f24), a single letter or digit, or a code of two or more digits (1..254). 0 when unknown.
unsigned KeyCodeOfName(const std::string& name);

}  // namespace gamepad
