/*
 * Parses a gamepad mapping text such as "A=space, LSTICK=mouse" into a Mapping, and turns key
 * names into virtual-key codes. ParseMapping bounds the text, treats empty as no change and "off"
 * as disabled, then splits at commas and applies each entry in order to a fresh Mapping, so later
 * entries override earlier ones. ApplyEntry resolves a direction group or a single control and
 * uses KeyCodeOfName for key values. The caller's Mapping is written only when every entry is
 * accepted.
 */
#include "app/gamepad_mapping.h"

#include <cctype>
#include <cstring>
#include <string>

namespace gamepad {

namespace {

// Virtual-key codes the names stand for.
enum : unsigned {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
};

struct NamedKey {
  const char* name;
  unsigned vk;
};
// Matched exactly against a lower-cased name; letters, digits, f-keys and numeric codes are
// handled after this table in KeyCodeOfName.
const NamedKey kKeyNames[] = {
    {"left", kVkLeft},    {"right", kVkRight},   {"up", kVkUp},         {"down", kVkDown},      {"space", kVkSpace},
    {"enter", kVkReturn}, {"escape", kVkEscape}, {"tab", kVkTab},       {"backspace", kVkBack}, {"shift", kVkShift},
    {"ctrl", kVkControl}, {"alt", kVkMenu},      {"delete", kVkDelete}, {"insert", kVkInsert},  {"home", kVkHome},
    {"end", kVkEnd},      {"pageup", kVkPrior},  {"pagedown", kVkNext},
};

struct NamedControl {
  const char* name;
  Control control;
};
// Matched exactly against an upper-cased name, so "DPAD_UP" never matches the group "DPAD".
const NamedControl kControlNames[] = {
    {"A", kA},
    {"B", kB},
    {"X", kX},
    {"Y", kY},
    {"LB", kLeftShoulder},
    {"RB", kRightShoulder},
    {"BACK", kBack},
    {"START", kStart},
    {"LS", kLeftThumb},
    {"RS", kRightThumb},
    {"LT", kLeftTrigger},
    {"RT", kRightTrigger},
    {"DPAD_UP", kDpadUp},
    {"DPAD_DOWN", kDpadDown},
    {"DPAD_LEFT", kDpadLeft},
    {"DPAD_RIGHT", kDpadRight},
    {"LSTICK_UP", kLeftStickUp},
    {"LSTICK_DOWN", kLeftStickDown},
    {"LSTICK_LEFT", kLeftStickLeft},
    {"LSTICK_RIGHT", kLeftStickRight},
    {"RSTICK_UP", kRightStickUp},
    {"RSTICK_DOWN", kRightStickDown},
    {"RSTICK_LEFT", kRightStickLeft},
    {"RSTICK_RIGHT", kRightStickRight},
};

// A group names four controls in the order up, down, left, right.
struct NamedGroup {
  const char* name;
  // ApplyEntry writes action[first + i] for i from 0 to 3, so a group's four controls must follow
  // first as up, down, left, right.
  Control first;
  int stick;  // -1 for the d-pad
};
const NamedGroup kGroupNames[] = {
    {"DPAD", kDpadUp, -1},
    {"LSTICK", kLeftStickUp, kLeftStick},
    {"RSTICK", kRightStickUp, kRightStick},
};

// The keys a group value gives its directions (up, down, left, right).
struct NamedSet {
  const char* name;
  unsigned vk[4];
};
const NamedSet kSetNames[] = {
    {"arrows", {kVkUp, kVkDown, kVkLeft, kVkRight}},
    {"wasd", {'W', 'S', 'A', 'D'}},
    {"none", {0, 0, 0, 0}},
};

std::string Trimmed(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  // A string of only spaces comes back empty.
  return s.substr(begin, end - begin);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The stick a direction control belongs to, or -1.
int StickOf(int control) {
  if (control >= kLeftStickUp && control <= kLeftStickRight) return kLeftStick;
  if (control >= kRightStickUp && control <= kRightStickRight) return kRightStick;
  return -1;
}

// One CONTROL=ACTION entry (name upper-cased, value lower-cased, both trimmed).
bool ApplyEntry(const std::string& name, const std::string& value, Mapping* m, std::string* error) {
  // Groups are tried before single controls; a name matching neither falls through to the
  // unknown-control error.
  for (const NamedGroup& g : kGroupNames) {
    if (name != g.name) continue;
    if (value == "mouse") {
      if (g.stick < 0) {
        *error = "DPAD cannot move the mouse (only LSTICK and RSTICK)";
        return false;
      }
      m->stickMovesMouse[g.stick] = true;
      // The stick's four directions are cleared, so they press no key while it moves the mouse.
      for (int i = 0; i < 4; ++i) m->action[g.first + i] = kNothing;
      return true;
    }
    for (const NamedSet& set : kSetNames) {
      if (value != set.name) continue;
      // Naming a key set for a stick ends its mouse movement.
      if (g.stick >= 0) m->stickMovesMouse[g.stick] = false;
      for (int i = 0; i < 4; ++i) m->action[g.first + i] = static_cast<uint16_t>(set.vk[i]);
      return true;
    }
    *error = name + "=" + value + ": a direction group takes arrows, wasd, none" + (g.stick >= 0 ? " or mouse" : "");
    return false;
  }
  for (const NamedControl& c : kControlNames) {
    if (name != c.name) continue;
    uint16_t action = kNothing;
    if (value == "click") {
      action = kClick;
    } else if (value != "none") {
      // The value is already lower-cased here, and KeyCodeOfName lower-cases it again.
      unsigned vk = KeyCodeOfName(value);
      if (vk == 0) {
        *error = name + "=" + value + ": not a key name (left, space, enter, a letter, f1, ...), none or click";
        return false;
      }
      action = static_cast<uint16_t>(vk);
    }
    const int stick = StickOf(c.control);
    if (stick >= 0 && m->stickMovesMouse[stick]) {
      // A direction of its own ends the stick's mouse movement; its other directions do nothing.
      m->stickMovesMouse[stick] = false;
    }
    m->action[c.control] = action;
    return true;
  }
  *error = "unknown control " + name +
           " (A, B, X, Y, LB, RB, BACK, START, LS, RS, LT, RT, DPAD, LSTICK, RSTICK, or a direction such as "
           "DPAD_UP)";
  return false;
}

}  // namespace

// The d-pad and left stick give the arrows, A gives space, B escape and Start enter; every other
// control keeps a fresh Mapping's value.
Mapping DefaultMapping() {
  Mapping m;
  const unsigned arrows[4] = {kVkUp, kVkDown, kVkLeft, kVkRight};
  for (int i = 0; i < 4; ++i) {
    m.action[kDpadUp + i] = static_cast<uint16_t>(arrows[i]);
    m.action[kLeftStickUp + i] = static_cast<uint16_t>(arrows[i]);
  }
  m.action[kA] = kVkSpace;
  m.action[kB] = kVkEscape;
  m.action[kStart] = kVkReturn;
  return m;
}

unsigned KeyCodeOfName(const std::string& text) {
  const std::string name = Lower(text);
  // An empty name maps to no key.
  if (name.empty()) return 0;
  for (const NamedKey& k : kKeyNames)
    if (name == k.name) return k.vk;
  if (name.size() == 1) {
    const char c = name[0];
    // Letters map to the upper-case codes: "w" gives 87.
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 'A');
    // Digits map to their character codes: "7" gives 55.
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c);
    return 0;
  }
  // A lone "f" was already taken as the letter F above. Here "f12" gives 0x70 + 11 = 0x7B, while
  // "f0" and "f25" give 0.
  if (name[0] == 'f' && name.size() <= 3) {
    unsigned n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
      n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n >= 1 && n <= 24 ? kVkF1 + n - 1 : 0;
  }
  // A code: two or more digits, at most three (no code is above 254).
  if (name.size() > 3) return 0;
  unsigned code = 0;
  for (char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    code = code * 10 + static_cast<unsigned>(c - '0');
  }
  return code >= 1 && code <= 254 ? code : 0;
}

bool ParseMapping(const char* text, Mapping* mapping, std::string* error) {
  std::string ignored;
  // The error text is optional; without it messages go to a local string.
  if (!error) error = &ignored;
  error->clear();
  // A null mapping fails with an empty error text.
  if (!mapping) return false;
  if (!text) text = "";
  // Measured without reading past the bound: the text comes from a game's script.
  size_t length = 0;
  while (length <= kMaxMappingText && text[length]) ++length;
  if (length > kMaxMappingText) {
    *error = "longer than " + std::to_string(kMaxMappingText) + " characters";
    return false;
  }
  const std::string all = Trimmed(std::string(text, length));
  // Empty or blank text succeeds and leaves *mapping as it was.
  if (all.empty()) return true;
  if (Lower(all) == "off") {
    *mapping = Mapping();
    mapping->enabled = false;
    return true;
  }
  // The list builds on a fresh Mapping, not on the caller's current one.
  Mapping m;  // a list names everything the pad does: what it leaves out does nothing
  size_t start = 0;
  for (size_t entries = 1;; ++entries) {
    // The count is checked before each entry, so with a limit of N the (N+1)th entry fails.
    if (entries > kMaxMappingEntries) {
      *error = "more than " + std::to_string(kMaxMappingEntries) + " entries";
      return false;
    }
    const size_t comma = all.find(',', start);
    const std::string entry =
        Trimmed(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (entry.empty()) {
      *error = "an empty entry (two commas in a row, or one at the end)";
      return false;
    }
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      // "default" replaces everything applied before it: "A=enter, default" gives the plain
      // default mapping.
      if (Lower(entry) == "default") {
        m = DefaultMapping();
      } else if (Lower(entry) == "off") {
        *error = "off stands alone: it turns the gamepad off";
        return false;
      } else {
        *error = entry + ": not CONTROL=ACTION, default or off";
        return false;
      }
    } else if (!ApplyEntry(Upper(Trimmed(entry.substr(0, eq))), Lower(Trimmed(entry.substr(eq + 1))), &m, error)) {
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *mapping = m;
  return true;
}

}  // namespace gamepad
