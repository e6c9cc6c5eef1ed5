// DEBUG_ASSERT as a debug build compiles it, whatever this build is.
#undef NDEBUG
#include "base/debug_assert.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugAssert, AKeptConditionIsEvaluatedOnceAndGoesOn) {
  int evaluated = 0;
  DEBUG_ASSERT(++evaluated == 1);
  EXPECT_EQ(1, evaluated);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(DebugAssertDeathTest, ABrokenConditionStopsNamingItAndThePlace) {
  const char* out = nullptr;
  EXPECT_DEATH(DEBUG_ASSERT(out != nullptr), "test_debug_assert.cpp:[0-9]+: assertion failed: out != nullptr");
}
#endif

}  // namespace
