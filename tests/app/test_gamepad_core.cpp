// Gamepads: the mapping's text form, and what a sequence of pad states turns into (keys down,
// repeats and up, the mouse), as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gamepad_events.h"
#include "app/gamepad_mapping.h"

using namespace gamepad;

namespace {

// Windows virtual-key codes that the default mapping and the key names produce.
const uint16_t kSpace = 0x20, kEnter = 0x0D, kEscape = 0x1B, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;

// Every control's action, a stick's mouse flags and the switch, for comparing mappings.
std::string Describe(const Mapping& m) {
  // Controls with a zero action are left out, so the text lists in control order only what each
  // control does, and the tests compare mappings through these texts.
  std::string s = m.enabled ? "on" : "off";
  for (int c = 0; c < kControlCount; ++c)
    if (m.action[c]) s += " " + std::to_string(c) + ":" + std::to_string(m.action[c]);
  if (m.stickMovesMouse[kLeftStick]) s += " lmouse";
  if (m.stickMovesMouse[kRightStick]) s += " rmouse";
  return s;
}

Mapping With(Mapping m, std::initializer_list<std::pair<Control, uint16_t>> actions) {
  // The mapping is taken by value, so the caller's copy is untouched; a control named twice keeps
  // its last action.
  for (const auto& a : actions) m.action[a.first] = a.second;
  return m;
}

}  // namespace

TEST(GamepadMapping, DefaultMakesArrowGamesPlayable) {
  Mapping m = DefaultMapping();
  EXPECT_TRUE(m.enabled);
  EXPECT_EQ(kSpace, m.action[kA]);
  EXPECT_EQ(kEscape, m.action[kB]);
  EXPECT_EQ(kEnter, m.action[kStart]);
  // The four directions are consecutive in Up, Down, Left, Right order from kDpadUp, kLeftStickUp
  // and kRightStickUp, which the index arithmetic relies on.
  const uint16_t arrows[4] = {kUp, kDown, kLeft, kRight};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(arrows[i], m.action[kDpadUp + i]);
    EXPECT_EQ(arrows[i], m.action[kLeftStickUp + i]);
    EXPECT_EQ(kNothing, m.action[kRightStickUp + i]) << "the right stick does nothing by default";
  }
  EXPECT_EQ(kNothing, m.action[kX]);
  EXPECT_EQ(kNothing, m.action[kRightTrigger]);
}

TEST(GamepadMapping, TextFormsThatRead) {
  // These cases show that a list without default starts from a plain Mapping rather than the
  // previous one, that names and keys are read in any letter case with surrounding spaces trimmed,
  // and that a direction or group set after RSTICK=mouse turns that stick's mouse flag off.
  Mapping empty;
  Mapping off;
  off.enabled = false;
  Mapping rightMouse = With(Mapping(), {{kRightTrigger, kClick}});
  rightMouse.stickMovesMouse[kRightStick] = true;
  struct Case {
    const char* text;
    Mapping expected;
  } cases[] = {
      {"off", off},
      {"  OFF ", off},
      {"default", DefaultMapping()},
      {"A=space,B=escape,START=enter,DPAD=arrows,LSTICK=arrows,X=z", With(DefaultMapping(), {{kX, 'Z'}})},
      {"X=z", With(empty, {{kX, 'Z'}})},  // a list names all the pad does
      {"default,A=none", With(DefaultMapping(), {{kA, kNothing}})},
      {"default , X = Z , dpad = Arrows", With(DefaultMapping(), {{kX, 'Z'}})},
      {"DPAD=wasd", With(empty, {{kDpadUp, 'W'}, {kDpadDown, 'S'}, {kDpadLeft, 'A'}, {kDpadRight, 'D'}})},
      {"default,LSTICK=none",
       With(DefaultMapping(), {{kLeftStickUp, 0}, {kLeftStickDown, 0}, {kLeftStickLeft, 0}, {kLeftStickRight, 0}})},
      {"RSTICK=mouse,RT=click", rightMouse},
      {"RSTICK=mouse,RSTICK_UP=w", With(empty, {{kRightStickUp, 'W'}})},  // a direction ends the mouse
      {"RSTICK=mouse,RSTICK=arrows",
       With(empty,
            {{kRightStickUp, kUp}, {kRightStickDown, kDown}, {kRightStickLeft, kLeft}, {kRightStickRight, kRight}})},
      {"Y=65,LB=f12,RB=7,BACK=tab,LS=shift,RS=alt,LT=ctrl,DPAD_UP=pageup", With(empty, {{kY, 65},
                                                                                        {kLeftShoulder, 0x7B},
                                                                                        {kRightShoulder, '7'},
                                                                                        {kBack, 0x09},
                                                                                        {kLeftThumb, 0x10},
                                                                                        {kRightThumb, 0x12},
                                                                                        {kLeftTrigger, 0x11},
                                                                                        {kDpadUp, 0x21}})},
      {"A=space,A=enter", With(empty, {{kA, kEnter}})},  // the later entry wins
      {"B=click", With(empty, {{kB, kClick}})},
  };
  for (const Case& c : cases) {
    // Each case starts from a mapping with Y on Q, so any trace of it in the result would show the
    // parse merged instead of replacing.
    Mapping m = With(DefaultMapping(), {{kY, 'Q'}});  // whatever was there before
    // The error is preset so a success is seen to clear it.
    std::string error = "x";
    EXPECT_TRUE(ParseMapping(c.text, &m, &error)) << c.text << ": " << error;
    EXPECT_EQ("", error) << c.text;
    EXPECT_EQ(Describe(c.expected), Describe(m)) << c.text;
  }
}

TEST(GamepadMapping, EmptyTextKeepsTheMapping) {
  // Empty, blank and null texts succeed and change nothing, and the error pointer may be null.
  for (const char* text : {"", "   ", static_cast<const char*>(nullptr)}) {
    Mapping m = With(Mapping(), {{kX, 'Z'}});
    EXPECT_TRUE(ParseMapping(text, &m, nullptr));
    EXPECT_EQ(Describe(With(Mapping(), {{kX, 'Z'}})), Describe(m));
  }
}

TEST(GamepadMapping, TextFormsThatDoNotReadChangeNothing) {
  // Each text is refused as a whole: ParseMapping returns false with a message and the earlier
  // mapping stays, even when entries before the faulty one were valid.
  const char* cases[] = {
      "A=spacebar",  // not a key name
      "Q=space",     // not a control
      "A",           // no action
      "A=",          // an empty action
      "=space",      // an empty control
      "A=space,,B=escape",
      "A=space,",
      ",A=space",
      "DPAD=mouse",  // only sticks move the mouse
      "DPAD=z",      // a group takes a set of keys
      "LSTICK=left",
      "default,off",  // off stands alone
      "Y=00",         // code 0 (a lone 0 is the digit key)
      "Y=255",
      "Y=1000",
      "Y=f0",
      "Y=f25",
      "Y=ff",
      "Y=-5",
      "Y=+",
      "DPAD_UP=mouse",
      "A=space B=escape",  // entries are separated by commas
  };
  for (const char* text : cases) {
    Mapping m = With(DefaultMapping(), {{kY, 'Q'}});
    std::string error;
    EXPECT_FALSE(ParseMapping(text, &m, &error)) << text;
    EXPECT_NE("", error) << text;
    EXPECT_EQ(Describe(With(DefaultMapping(), {{kY, 'Q'}})), Describe(m)) << text << " changed the mapping";
  }
}

// A script's text is bounded: an over-long text or too many entries is refused, not read at length.
TEST(GamepadMapping, TextsBeyondTheBoundsAreRefused) {
  std::string entries;  // within the length bound, one entry too many
  // Builds kMaxMappingEntries + 1 short entries, which still fit the length bound, so only the
  // entry count can refuse it.
  for (size_t i = 0; i <= kMaxMappingEntries; ++i) entries += i ? ",A=z" : "A=z";
  ASSERT_LE(entries.size(), kMaxMappingText);
  std::string longText = "A=z" + std::string(kMaxMappingText, ' ');  // spaces alone would be trimmed away
  std::string atBounds;                                              // the most entries there may be: read
  for (size_t i = 0; i < kMaxMappingEntries; ++i) atBounds += i ? ",B=x" : "B=x";
  struct Case {
    const std::string text;
    bool reads;
  } cases[] = {{entries, false}, {longText, false}, {atBounds, true}, {std::string(100000, 'A'), false}};
  for (const Case& c : cases) {
    Mapping m = DefaultMapping();
    std::string error;
    EXPECT_EQ(c.reads, ParseMapping(c.text.c_str(), &m, &error)) << c.text.size() << " characters";
    if (!c.reads) {
      EXPECT_NE("", error);
      EXPECT_EQ(Describe(DefaultMapping()), Describe(m));
    }
  }
}

TEST(GamepadMapping, KeyNames) {
  // Names are read in any letter case; a single letter or digit is that character's key, while
  // longer digit strings are decimal codes from 1 to 254, so "0" is the digit key, "01" is code 1,
  // and "255", "0000", "f25" and "1x" give 0.
  struct Case {
    const char* name;
    unsigned vk;
  } cases[] = {
      {"left", 0x25},   {"RIGHT", 0x27},  {"up", 0x26},        {"down", 0x28},  {"space", 0x20},  {"enter", 0x0D},
      {"escape", 0x1B}, {"tab", 0x09},    {"backspace", 0x08}, {"shift", 0x10}, {"ctrl", 0x11},   {"alt", 0x12},
      {"delete", 0x2E}, {"insert", 0x2D}, {"home", 0x24},      {"end", 0x23},   {"pageup", 0x21}, {"pagedown", 0x22},
      {"f1", 0x70},     {"F10", 0x79},    {"f24", 0x87},       {"a", 'A'},      {"Z", 'Z'},       {"0", '0'},
      {"9", '9'},       {"65", 65},       {"01", 1},           {"254", 254},    {"255", 0},       {"f25", 0},
      {"", 0},          {"-", 0},         {"spacebar", 0},     {"f", 'F'},      {"1x", 0},        {"0000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.vk, KeyCodeOfName(c.name)) << c.name;
}

// ---- From pad states to events -------------------------------------------------------------------

namespace {

struct Pads {
  PadState pad[kMaxPads];
};

// Builds a connected pad with the given buttons, sticks and triggers; unlisted axes rest at zero.
PadState Pad(uint16_t buttons, int16_t lx = 0, int16_t ly = 0, uint8_t lt = 0, uint8_t rt = 0, int16_t rx = 0,
             int16_t ry = 0) {
  PadState p;
  p.connected = true;
  p.buttons = buttons;
  p.leftX = lx;
  p.leftY = ly;
  p.leftTrigger = lt;
  p.rightTrigger = rt;
  p.rightX = rx;
  p.rightY = ry;
  return p;
}
const PadState kGone;  // not connected

// Key events carry the virtual-key code; the click events below use 0.
Event Down(uint8_t vk) { return Event{Event::kKeyDown, vk}; }
Event Repeat(uint8_t vk) { return Event{Event::kKeyRepeat, vk}; }
Event Up(uint8_t vk) { return Event{Event::kKeyUp, vk}; }
const Event kClickDown{Event::kButtonDown, 0};
const Event kClickUp{Event::kButtonUp, 0};

// The names are indexed by Event kind, so they must stay in the kinds' order; a code is printed
// only when nonzero, which leaves clicks bare.
std::string Text(const std::vector<Event>& events) {
  std::string s;
  for (const Event& e : events) {
    const char* kinds[] = {"down", "repeat", "up", "click-down", "click-up"};
    s += std::string(s.empty() ? "" : " ") + kinds[e.kind];
    if (e.vk) s += ":" + std::to_string(e.vk);
  }
  return s;
}

// One poll of a script: the time, the first pad (or two pads), and what must come out.
struct Step {
  uint32_t now;
  PadState first;
  std::vector<Event> expected;
  // A default-constructed PadState, as kGone is, so scripts name a second pad only when they need
  // one.
  PadState second = PadState();
};

void Play(CPadInput& input, const std::vector<Step>& steps, const char* name) {
  for (size_t i = 0; i < steps.size(); ++i) {
    // The first two slots come from the step; the rest of the kMaxPads array is value-initialized.
    PadState pads[kMaxPads] = {steps[i].first, steps[i].second};
    // A fresh Output each poll, so only this step's events are compared.
    Output out;
    input.Poll(pads, steps[i].now, &out);
    EXPECT_EQ(Text(steps[i].expected), Text(out.events)) << name << ", step " << i << " at " << steps[i].now;
  }
}

// SetMapping reports releases into an Output, ignored here since nothing is held yet; the 500 ms
// delay and 33 ms interval are the timings every script expects, e.g. a first repeat at 500 and
// the next at 533.
CPadInput Input(const Mapping& mapping = DefaultMapping()) {
  CPadInput input;
  Output ignored;
  input.SetMapping(mapping, &ignored);
  input.SetRepeat(500, 33);
  return input;
}

}  // namespace

TEST(GamepadEvents, ScriptsOfPadStates) {
  // The scripts pin down these rules: a stick direction presses at 16000 and releases only below
  // 8000, so values between keep the previous state; two controls on one key share one press; a
  // new press takes over the repeat and a released key's repeat is not handed back; a late poll
  // yields one repeat and restarts the interval from that poll; a trigger presses at 64 and
  // releases below 32.
  struct Script {
    const char* name;
    Mapping mapping;
    std::vector<Step> steps;
  } scripts[] = {
      {"a held button goes down once, repeats after the delay, then at the interval, and goes up",
       DefaultMapping(),
       {{0, Pad(kButtonA), {Down(kSpace)}},
        {16, Pad(kButtonA), {}},
        {499, Pad(kButtonA), {}},
        {500, Pad(kButtonA), {Repeat(kSpace)}},
        {516, Pad(kButtonA), {}},
        {533, Pad(kButtonA), {Repeat(kSpace)}},
        {550, Pad(0), {Up(kSpace)}},
        {2000, Pad(0), {}}}},
      {"a late poll makes one repeat, not the ones it missed",
       DefaultMapping(),
       {{0, Pad(kButtonStart), {Down(kEnter)}},
        {5000, Pad(kButtonStart), {Repeat(kEnter)}},
        {5016, Pad(kButtonStart), {}},
        {5033, Pad(kButtonStart), {Repeat(kEnter)}}}},
      {"the stick's dead zone: a direction presses past half way and lets go only inside the dead zone",
       DefaultMapping(),
       {{0, Pad(0, 7000), {}},
        {16, Pad(0, 15999), {}},
        {32, Pad(0, 16000), {Down(kRight)}},
        {48, Pad(0, 9000), {}},  // between the thresholds: still held
        {64, Pad(0, 8000), {}},
        {80, Pad(0, 7999), {Up(kRight)}},
        {96, Pad(0, 9000), {}},  // not pressed again until past half way
        {112, Pad(0, 0, -32768), {Down(kDown)}},
        {128, Pad(0, 0, 32767), {Up(kDown), Down(kUp)}},  // a flip: up first
        {144, Pad(0, 23170, 23170), {Down(kRight)}},      // a diagonal holds two arrows
        {160, Pad(0), {Up(kUp), Up(kRight)}}}},
      {"d-pad and stick on the same key: one press, released when both let go",
       DefaultMapping(),
       {{0, Pad(kButtonDpadLeft), {Down(kLeft)}},
        {16, Pad(kButtonDpadLeft, -30000), {}},
        {32, Pad(0, -30000), {}},
        {48, Pad(0), {Up(kLeft)}}}},
      {"the last key pressed repeats; when it goes up no other held key takes the repeat over",
       DefaultMapping(),
       {{0, Pad(kButtonDpadLeft), {Down(kLeft)}},
        {200, Pad(kButtonDpadLeft | kButtonA), {Down(kSpace)}},
        {500, Pad(kButtonDpadLeft | kButtonA), {}},  // left's repeat was taken over by space
        {700, Pad(kButtonDpadLeft | kButtonA), {Repeat(kSpace)}},
        {720, Pad(kButtonDpadLeft), {Up(kSpace)}},
        {2000, Pad(kButtonDpadLeft), {}},
        {2016, Pad(0), {Up(kLeft)}}}},
      {"a pad that disconnects releases what it held; plugged in again it presses again",
       DefaultMapping(),
       {{0, Pad(kButtonB | kButtonDpadUp, 0, 0), {Down(kEscape), Down(kUp)}},
        {16, kGone, {Up(kEscape), Up(kUp)}},
        {600, kGone, {}},  // no repeat of a released key
        {2000, Pad(kButtonB), {Down(kEscape)}}}},
      {"two pads: a key stays down while either holds it",
       DefaultMapping(),
       {{0, Pad(kButtonA), {Down(kSpace)}, Pad(0)},
        {16, Pad(kButtonA), {}, Pad(kButtonA)},
        {32, Pad(0), {}, Pad(kButtonA)},
        {48, Pad(0), {Up(kSpace)}, kGone}}},
      {"unmapped controls do nothing",
       DefaultMapping(),
       {{0, Pad(kButtonX | kButtonY | kButtonBack | kButtonLeftShoulder, 0, 0, 255, 255, 32767, 32767), {}}}},
      {"a trigger clicks, with its own threshold",
       With(Mapping(), {{kRightTrigger, kClick}, {kLeftTrigger, 'Z'}}),
       {{0, Pad(0, 0, 0, 0, 63), {}},
        {16, Pad(0, 0, 0, 0, 64), {kClickDown}},
        {32, Pad(0, 0, 0, 0, 40), {}},
        {48, Pad(0, 0, 0, 0, 31), {kClickUp}},
        {64, Pad(0, 0, 0, 200, 0), {Down('Z')}},
        {80, Pad(0), {Up('Z')}}}},
      {"off: nothing at all",
       [] {
         // A default Mapping with its switch off; the lambda lets it sit inside the array
         // initializer.
         Mapping m;
         m.enabled = false;
         return m;
       }(),
       {{0, Pad(kButtonA | kButtonDpadLeft, 30000, 0, 255, 255), {}}, {600, Pad(kButtonA), {}}}},
  };
  for (const Script& s : scripts) {
    // Each script gets a fresh input, so no held key or repeat carries over.
    CPadInput input = Input(s.mapping);
    Play(input, s.steps, s.name);
  }
}

TEST(GamepadEvents, ReleaseAllOnFocusLossAndPressAgainAfter) {
  CPadInput input = Input();
  Play(input, {{0, Pad(kButtonA | kButtonDpadRight, 0, 20000), {Down(kSpace), Down(kUp), Down(kRight)}}}, "hold");
  EXPECT_TRUE(input.Holding());
  Output out;
  // ReleaseAll emits an up for each held key in the order they went down and clears the held set.
  input.ReleaseAll(&out);
  EXPECT_EQ(Text({Up(kSpace), Up(kUp), Up(kRight)}), Text(out.events));
  EXPECT_FALSE(input.Holding());
  // Output is reset so only the second call's events are checked.
  out = Output();
  input.ReleaseAll(&out);
  EXPECT_EQ("", Text(out.events)) << "nothing is released twice";
  // Back in focus with the controls still held: pressed again; no repeat of the released key before.
  Play(input, {{600, Pad(kButtonA, 0, 10000), {Down(kSpace)}}, {1100, Pad(kButtonA), {Repeat(kSpace)}}}, "focus back");
}

TEST(GamepadEvents, ANewMappingReleasesWhatTheOldOneHeld) {
  CPadInput input = Input();
  Play(input, {{0, Pad(kButtonA), {Down(kSpace)}}}, "hold");
  Output out;
  Mapping off;
  off.enabled = false;
  // Switching mappings emits ups for keys the old mapping held; while off the pad presses nothing,
  // so the next SetMapping has nothing to release.
  input.SetMapping(off, &out);
  EXPECT_EQ(Text({Up(kSpace)}), Text(out.events));
  Play(input, {{16, Pad(kButtonA), {}}}, "off");
  out = Output();
  input.SetMapping(With(Mapping(), {{kA, 'Z'}}), &out);
  EXPECT_EQ("", Text(out.events));
  // The still-held A counts as a new press under the new mapping.
  Play(input, {{32, Pad(kButtonA), {Down('Z')}}}, "new mapping");
}

TEST(GamepadEvents, AStickThatMovesTheMouse) {
  // The dead zone's edge, 8000, gives no motion, one more gives a pixel, and full deflection gives
  // kMouseMaxStep per poll in either sign; the stick produces no key events.
  Mapping m = DefaultMapping();
  m.stickMovesMouse[kRightStick] = true;
  m.action[kRightStickUp] = 'W';  // ignored while the stick moves the mouse
  CPadInput input = Input(m);
  struct Case {
    int16_t rx, ry;
    int dx, dy;
  } cases[] = {
      {0, 0, 0, 0},
      {8000, -8000, 0, 0},
      {32767, 0, kMouseMaxStep, 0},
      {0, 32767, 0, -kMouseMaxStep},  // up on the stick is up on the screen
      {-32768, -32768, -kMouseMaxStep, kMouseMaxStep},
      {8001, 0, 1, 0},   // just outside the dead zone: at least a pixel
      {20384, 0, 4, 0},  // half way through the live range: a quarter of the speed
  };
  for (const Case& c : cases) {
    PadState pads[kMaxPads] = {Pad(0, 0, 0, 0, 0, c.rx, c.ry)};
    Output out;
    // The time is the same for every case, so the deltas depend on deflection alone.
    input.Poll(pads, 0, &out);
    EXPECT_EQ(c.dx, out.mouseDx) << c.rx << "," << c.ry;
    EXPECT_EQ(c.dy, out.mouseDy) << c.rx << "," << c.ry;
    EXPECT_EQ("", Text(out.events)) << c.rx << "," << c.ry;
  }
}

TEST(GamepadEvents, RepeatsNearTheTickCountsWrap) {
  // Times are subtracted as unsigned 32-bit values: from 0xFFFFFF00 to 0x000000F4 is 0x100 + 0xF4
  // = 500 ms, exactly the delay, while 0xFFFFFFF0 is only 240 ms in.
  CPadInput input = Input();
  Play(input,
       {{0xFFFFFF00u, Pad(kButtonA), {Down(kSpace)}},
        {0xFFFFFFF0u, Pad(kButtonA), {}},
        {0x000000F4u, Pad(kButtonA), {Repeat(kSpace)}}},
       "wrap");
}

TEST(GamepadEvents, KeyboardRepeatSettings) {
  // The delay setting maps 0 to 3 onto (setting + 1) * 250 ms, clamped so -1 acts as 0 and 9 as 3;
  // the speed setting runs from 400 ms at 0 down to 33 ms at 31, strictly falling, and higher
  // settings clamp to 31.
  EXPECT_EQ(250u, RepeatDelayMs(0));
  EXPECT_EQ(500u, RepeatDelayMs(1));
  EXPECT_EQ(1000u, RepeatDelayMs(3));
  EXPECT_EQ(1000u, RepeatDelayMs(9));
  EXPECT_EQ(250u, RepeatDelayMs(-1));
  EXPECT_EQ(400u, RepeatIntervalMs(0));
  EXPECT_EQ(33u, RepeatIntervalMs(31));
  EXPECT_EQ(33u, RepeatIntervalMs(99));
  for (int s = 1; s <= 31; ++s) EXPECT_LT(RepeatIntervalMs(s), RepeatIntervalMs(s - 1)) << s;
}

TEST(GamepadEvents, KeyMessageParamsAsAKeyboardSendsThem) {
  // The result follows the keyboard message lParam: repeat count 1 in the low word, scan code in
  // bits 16 to 23, bit 24 for an extended key, bit 29 from the last flag, bit 30 for a repeat or
  // release and bit 31 for a release, so an extended 0x48 going up gives 0xC1480001.
  EXPECT_EQ(0x00390001u, KeyMessageParam(Event::kKeyDown, 0x39, false, false));
  EXPECT_EQ(0x41480001u, KeyMessageParam(Event::kKeyRepeat, 0x48, true, false));
  EXPECT_EQ(0xC1480001u, KeyMessageParam(Event::kKeyUp, 0x48, true, false));
  EXPECT_EQ(0x20380001u, KeyMessageParam(Event::kKeyDown, 0x38, false, true));
  // Page up, arrows, insert and delete are extended keys; space, enter, escape, letters and
  // function keys are not.
  for (unsigned vk : {0x21u, 0x25u, 0x28u, 0x2Du, 0x2Eu}) EXPECT_TRUE(IsExtendedKey(vk)) << vk;
  for (unsigned vk : {0x20u, 0x0Du, 0x1Bu, 0x41u, 0x70u}) EXPECT_FALSE(IsExtendedKey(vk)) << vk;
  // Alt and F10 count as system keys; space does not.
  EXPECT_TRUE(IsSystemKey(0x12));
  EXPECT_TRUE(IsSystemKey(0x79));
  EXPECT_FALSE(IsSystemKey(0x20));
}
