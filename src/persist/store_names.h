// Names of the player's store files and the keys that scramble them. Portable.
#pragma once

#include "base/smallstr.h"

// The build's store keys (8 printable characters each; build settings SAVES_KEY, SCORES_KEY,
// REGISTRY_KEY).
extern const char kSavesKey[];
extern const char kScoresKey[];
extern const char kRegistryKey[];

// "bstscore.dat" and "localrgs.dat".
extern const char kHighScoreFile[];
extern const char kRegistryFile[];
// ".DEFAULT": the all-users scope of the virtual registry.
extern const char kAllUsersScope[];

enum class SetNameRule {
  kCurrent,
  kBeforeTilde,  // earlier versions wrote '~' as itself: their files are still read
};

// The file name of a save set inside the data folder. Names that a file name can hold map to
// themselves; separators, the characters <>:"/\|?*, control characters, '%', '~', a leading or
// trailing dot or space, ".." and device names (CON, NUL, COM1, ...) are encoded as %XX, so every
// name maps to one file inside the folder; a name whose file name would pass maxLength characters
// (at least 32) becomes a prefix, "%~" and a hash of the whole name; the empty name is "%00".
// Letters keep their case: names that differ only in case are separate sets in memory but share
// one file on Windows' case-insensitive file systems (the last one written wins).
CSmallStr SaveSetFileName(const char* setName, int maxLength = 200, SetNameRule rule = SetNameRule::kCurrent);
