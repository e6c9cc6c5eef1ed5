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

// The file name of a save set inside the data folder. Names that a file name can hold map to
// themselves; separators, the characters <>:"/\|?*, control characters, '%', a leading or
// trailing dot or space, ".." and device names (CON, NUL, COM1, ...) are encoded as %XX, so every
// name maps to one file inside the folder; a name whose file name would pass maxLength characters
// becomes a prefix followed by a hash of the whole name.
CSmallStr SaveSetFileName(const char* setName, int maxLength = 200);
