// The percent scale: ceil on the way to the mixer, floor on the way back, 32-bit unsigned
// products, single-precision quotients, no clamping. Expected values are worked out by hand.
#include <gtest/gtest.h>

#include "audio/volume_scale.h"

TEST(VolumeScale, MaximumFallsBackToOne) {
  EXPECT_EQ(ScaleMaximum(true, 65535), 65535u);
  EXPECT_EQ(ScaleMaximum(true, 0), 1u);
  EXPECT_EQ(ScaleMaximum(false, 65535), 1u);
}

TEST(VolumeScale, PercentToUnits) {
  struct Case {
    int percent;
    uint32_t max;
    uint32_t units;
  } cases[] = {
      {50, 65535, 32768},  // 32767.5 rounds up
      {0, 65535, 0},
      {100, 65535, 65535},
      {1, 65535, 656},  // 655.35
      {99, 65535, 64880},
      {33, 100, 33},
      {7, 1, 1},
      {150, 65535, 98303},         // not clamped: 98302.5 rounds up beyond the maximum
      {-1, 65535, 42949016},       // not clamped: -1 is 0xFFFFFFFF, the product wraps to 0xFFFF0001
      {-50, 65535, 42916904},      // (2^32 - 3276750) / 100, through a float
      {1, 0xFFFFFFFFu, 42949672},  // single precision: 4294967295 becomes 2^32, 42949672.96 becomes 42949672
      {100, 16777217, 16777218},   // single precision: 1677721700 becomes 1677721728, /100 rounds to 16777218
  };
  for (const Case& c : cases) EXPECT_EQ(PercentToUnits(c.percent, c.max), c.units) << c.percent << " % of " << c.max;
}

TEST(VolumeScale, UnitsToPercent) {
  struct Case {
    uint32_t units;
    uint32_t max;
    int percent;
  } cases[] = {
      {32768, 65535, 50},  // what 50 % writes reads back as 50
      {0, 65535, 0},
      {65535, 65535, 100},
      {655, 65535, 0},  // 0.9995 rounds down
      {656, 65535, 1},
      {1, 3, 33},
      {3, 3, 100},
      {2, 1, 200},
      {98303, 65535, 150},             // not clamped
      {16777217, 16777217, 100},       // single precision: exactly 99.99999404 would give 99
      {42949673, 65535, 0},            // the product wraps: 4294967300 is 4
      {21474837, 1, -2147483647 - 1},  // 2147483700 becomes 2^31 as a float, beyond the int range
      {42949672, 1, 0},                // 4294967200 becomes 2^32 as a float, which wraps to 0
  };
  for (const Case& c : cases) EXPECT_EQ(UnitsToPercent(c.units, c.max), c.percent) << c.units << " units of " << c.max;
}
