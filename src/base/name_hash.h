// The tail that keeps a shortened name unique (a save-set file name, a kernel object name): the
// FNV-1a 64-bit hash of the whole name, as 16 upper-case hex digits. The value is part of names
// already on disk: it never changes.
#pragma once

#include "base/smallstr.h"

enum class HashCase {
  kExact,
  kFoldAscii,  // A-Z hash as a-z, so names that differ only in ASCII case share the hash
};

CSmallStr NameHashText(const char* name, HashCase rule);
