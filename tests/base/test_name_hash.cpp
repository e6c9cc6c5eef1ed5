#include <gtest/gtest.h>

#include "base/name_hash.h"

namespace {

// Shortened names already on disk carry this hash: its values must never change. The exact ones
// are the published FNV-1a 64-bit test vectors.
TEST(NameHash, KeepsItsValues) {
  struct Case {
    const char* name;
    HashCase rule;
    const char* hash;
  } cases[] = {
      {"", HashCase::kExact, "CBF29CE484222325"},         {"a", HashCase::kExact, "AF63DC4C8601EC8C"},
      {"foobar", HashCase::kExact, "85944171F73967E8"},   {"A", HashCase::kExact, "AF63FC4C860222EC"},
      {"A", HashCase::kFoldAscii, "AF63DC4C8601EC8C"},    {"FooBar", HashCase::kFoldAscii, "85944171F73967E8"},
      {"\xC4", HashCase::kFoldAscii, "AF64794C8602F753"},  // only ASCII letters fold
  };
  for (const Case& c : cases) EXPECT_STREQ(c.hash, NameHashText(c.name, c.rule).Text()) << c.name;
  EXPECT_STREQ("AF64794C8602F753", NameHashText("\xC4", HashCase::kExact).Text());
}

}  // namespace
