// The main window's pure decisions: input filters, mouse events, close rule, timers, folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frame_logic.h"

using namespace frame;

// Bit 30 of a key message's lParam is set when the key was already down, so a message is dropped
// only when it is a key-down that carries that bit while the repeat switch, the third argument, is
// off.
TEST(FrameLogic, RepeatFilterDropsOnlyRepeatedKeyDownsWhileOff) {
  const uint32_t repeat = 1u << 30;
  EXPECT_FALSE(DropsRepeat(kKeyDown, repeat, true)) << "repeat on by default";
  EXPECT_TRUE(DropsRepeat(kKeyDown, repeat | 1, false));
  EXPECT_FALSE(DropsRepeat(kKeyDown, 1, false)) << "the first key-down always arrives";
  EXPECT_FALSE(DropsRepeat(kChar, repeat, false)) << "only WM_KEYDOWN is filtered";
  EXPECT_FALSE(DropsRepeat(kSysKeyDown, repeat, false));
}

// Each case gives the code MouseEventCode returns and what RightToMiddle turns the message into:
// right-button messages become their middle-button twins, the others here pass unchanged, and
// moves, the wheel and the x buttons carry no code.
TEST(FrameLogic, MouseEventCodesAndRewrites) {
  struct Case {
    unsigned message;
    const char* code;  // null: no event
    unsigned rewritten;
  } cases[] = {
      {kLButtonDown, "0", kLButtonDown},     {kLButtonUp, "1", kLButtonUp},
      {kRButtonDown, "2", kMButtonDown},     {kRButtonUp, "3", kMButtonUp},
      {kLButtonDblClk, "4", kLButtonDblClk}, {kRButtonDblClk, "6", kMButtonDblClk},
      {kMButtonDblClk, "7", kMButtonDblClk}, {kMButtonDown, "8", kMButtonDown},
      {kMButtonUp, "9", kMButtonUp},         {kMouseHover, "10", kMouseHover},
      {kMouseLeave, "11", kMouseLeave},      {kMouseMove, nullptr, kMouseMove},
      {0x20A /* wheel */, nullptr, 0x20A},   {0x20B /* x button */, nullptr, 0x20B},
  };
  for (const Case& c : cases) {
    const char* code = MouseEventCode(c.message);
    // A null expected code means no event, so the pointer itself is compared rather than any text.
    if (c.code) EXPECT_STREQ(c.code, code) << std::hex << c.message;
    else EXPECT_EQ(nullptr, code) << std::hex << c.message;
    EXPECT_EQ(c.rewritten, RightToMiddle(c.message)) << std::hex << c.message;
  }
}

TEST(FrameLogic, MouseEventTextUsesSignedWords) {
  // The low word is x and the high word y, each read as a signed 16-bit value: 0xFFFFFFFB splits
  // into 0xFFFB, which is -5, and 0xFFFF, which is -1.
  EXPECT_STREQ("2 10 20", MouseEventText("2", (20u << 16) | 10u).Text());
  EXPECT_STREQ("0 -5 -1", MouseEventText("0", 0xFFFFFFFBu).Text()) << "coordinates left of or above the window";
}

TEST(FrameLogic, MouseFilterScope) {
  for (unsigned m = 0x200; m <= 0x20E; ++m) EXPECT_TRUE(IsMouseFilterMessage(m)) << std::hex << m;
  EXPECT_TRUE(IsMouseFilterMessage(kMouseHover));
  EXPECT_TRUE(IsMouseFilterMessage(kMouseLeave));
  EXPECT_TRUE(IsMouseFilterMessage(kTimer));
  // Messages just outside that range, 0x2A2, and keyboard character and key-down messages are not
  // filtered.
  for (unsigned m : {0x1FFu, 0x20Fu, 0x2A2u, unsigned(kChar), unsigned(kKeyDown)})
    EXPECT_FALSE(IsMouseFilterMessage(m)) << std::hex << m;
}

TEST(FrameLogic, CharacterFilterBounds) {
  // Bounds are inclusive: 0xE9 fails in [32,126] but passes in [32,255], and 0x0416 lies above
  // 255.
  struct Case {
    uint32_t code, low, high;
    bool passes;
  } cases[] = {
      {31, 32, 126, false},     {32, 32, 126, true},        {126, 32, 126, true},
      {127, 32, 126, false},    {0xE9, 32, 126, false},     {0xE9, 32, 255, true},
      {0x0416, 32, 255, false}, {5, 0xFFFFFFFFu, 0, false},  // unsigned compare: a negative low bound lets nothing
                                                             // through
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.passes, CharPasses(c.code, c.low, c.high)) << c.code << " in [" << c.low << "," << c.high << "]";
}

TEST(FrameLogic, AppsKeyIsDroppedInAllFourKeyMessages) {
  // The Apps key is dropped as a normal or system key-down or key-up; a character message or
  // another key code passes.
  for (unsigned m : {unsigned(kKeyDown), unsigned(kKeyUp), unsigned(kSysKeyDown), unsigned(kSysKeyUp)})
    EXPECT_TRUE(IsAppsKey(m, kVkApps)) << std::hex << m;
  EXPECT_FALSE(IsAppsKey(kChar, kVkApps));
  EXPECT_FALSE(IsAppsKey(kKeyDown, 0x41));
}

TEST(FrameLogic, CloseRule) {
  // A close from the quit command closes unconditionally; otherwise the variable must be readable
  // and equal on in any letter case, with nothing trimmed, so 'on ' keeps the window open.
  struct Case {
    const char* name;
    bool fromCloseGame, read;
    const char* value;
    bool closes;
  } cases[] = {
      {"quit command", true, false, "", true},       {"variable on", false, true, "on", true},
      {"variable ON", false, true, "ON", true},      {"variable off", false, true, "off", false},
      {"variable 'on '", false, true, "on ", false}, {"unreadable", false, false, "on", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.closes, CloseRequestCloses(c.fromCloseGame, c.read, c.value)) << c.name;
}

TEST(FrameLogic, TimerTableCountsFromFirstScriptId) {
  // Script timer ids start at 0x10001 and only grow, so a removed id stays unknown to Find and no
  // script id collides with 111.
  ScriptTimerTable t;
  EXPECT_EQ(0x10001u, t.Add(false, "a()"));
  EXPECT_EQ(0x10002u, t.Add(true, "b()"));
  t.Remove(0x10001u);
  EXPECT_EQ(0x10003u, t.Add(false, "c()")) << "ids are never reused";
  ASSERT_NE(nullptr, t.Find(0x10002u));
  EXPECT_TRUE(t.Find(0x10002u)->repeat);
  EXPECT_STREQ("b()", t.Find(0x10002u)->text.Text());
  EXPECT_EQ(nullptr, t.Find(0x10001u));
  EXPECT_EQ(nullptr, t.Find(111)) << "the hover timer is no script timer";
  t.Clear();
  EXPECT_EQ(0u, t.Size());
}

// Regression: a 22-byte icon file claiming 65,535 entries made the system read past the file.
TEST(FrameLogic, IconDirectoryMustFitTheFile) {
  // Builds a little-endian icon file: bytes 4 and 5 hold the entry count, and the first 16-byte
  // directory entry starts at offset 6 with the image size 8 bytes in and the image offset 12
  // bytes in; fields that do not fit a short file are left out.
  auto icon = [](uint16_t count, uint32_t bytes, uint32_t offset, size_t size) {
    std::vector<unsigned char> d(size, 0);
    if (size >= 6) {
      d[2] = 1;  // type: icon
      d[4] = static_cast<unsigned char>(count), d[5] = static_cast<unsigned char>(count >> 8);
    }
    if (size >= 22) {
      for (int i = 0; i < 4; ++i) d[6 + 8 + i] = static_cast<unsigned char>(bytes >> (8 * i));
      for (int i = 0; i < 4; ++i) d[6 + 12 + i] = static_cast<unsigned char>(offset >> (8 * i));
    }
    return d;
  };
  // A directory fits when it has an entry and 6 plus 16 bytes per entry lie in the file: one entry
  // needs 22 bytes, 65,535 need 1,048,566. An image fits when the chosen offset is an entry's and
  // offset plus size stays inside: 22 plus 40 is exactly 62, but 22 plus 400 or an offset of 900
  // overrun.
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
    bool directoryFits;
    int chosen;
    bool imageFits;
  } cases[] = {
      {"one entry, image inside", icon(1, 40, 22, 62), true, 22, true},
      {"65,535 entries in 22 bytes", icon(65535, 40, 22, 22), false, 22, false},
      {"no entries", icon(0, 0, 0, 22), false, 0, false},
      {"short header", icon(1, 0, 0, 5), false, 0, false},
      {"image runs past the end", icon(1, 400, 22, 62), true, 22, false},
      {"image starts past the end", icon(1, 4, 900, 62), true, 900, false},
      {"chosen offset names no entry", icon(1, 40, 22, 62), true, 30, false},
  };
  for (const Case& c : cases) {
    const int size = static_cast<int>(c.file.size());
    EXPECT_EQ(c.directoryFits, IconDirectoryFits(c.file.data(), size)) << c.name;
    int offset = 0, bytes = 0;
    EXPECT_EQ(c.imageFits, IconImageFits(c.file.data(), size, c.chosen, &offset, &bytes)) << c.name;
  }
}

TEST(FrameLogic, MovieRectangleOnResize) {
  // With a 1000 by 700 client and an 800 by 600 stage, centring gives (1000-800)/2 = 100 and
  // (700-600)/2 = 50, the movie position puts the stage at 7,9, and a resize spans the new 1024 by
  // 768 from the origin.
  display::Rect client{0, 0, 1000, 700};
  struct Case {
    const char* name;
    bool resize, center;
    display::Rect expected;
  } cases[] = {
      {"resize fills the new client", true, true, {0, 0, 1024, 768}},
      {"centred stage", false, true, {100, 50, 900, 650}},
      {"at the movie position", false, false, {7, 9, 807, 609}},
  };
  for (const Case& c : cases) {
    display::Rect r = MovieRectOnSize(c.resize, c.center, 1024, 768, client, 800, 600, 7, 9);
    EXPECT_EQ(c.expected.left, r.left) << c.name;
    EXPECT_EQ(c.expected.top, r.top) << c.name;
    EXPECT_EQ(c.expected.right, r.right) << c.name;
    EXPECT_EQ(c.expected.bottom, r.bottom) << c.name;
  }
  // A stage larger than the client goes negative, halved by an arithmetic shift (rounds down).
  display::Rect r = MovieRectOnSize(false, true, 0, 0, display::Rect{0, 0, 799, 599}, 800, 600, 0, 0);
  // 799 - 800 is -1, and -1 shifted right stays -1 where division would truncate to 0.
  EXPECT_EQ(-1, r.left);
  EXPECT_EQ(-1, r.top);
}
