// How the data folder's own part is formed from the game's configuration. Portable.
#pragma once

#include "base/smallstr.h"

// The saves name (GAMESAVES, else GAMENAME) as a relative path below the maker folder. Relative
// sub-folders (Saves\Slot) stay; nothing may lead outside the maker folder or name a device, so:
// steps are split at '\\' and '/'; empty, "." and ".." steps and a leading drive ("C:") are
// dropped; control characters and <>:"|?* become '_'; trailing dots and spaces (which Windows
// strips) are cut; a device name (CON, NUL, COM1, ...) gets a leading '_'. Steps are joined with
// '\\'. When nothing is left the result is "GameBase".
CSmallStr SafeSavesPath(const char* savesName);

// The longest store file name that keeps the file's path and its temporary sibling (tempSuffix
// characters longer) within the ANSI path limit of 259 characters, clamped to [32, 200].
int StoreFileNameLimit(int folderLength, int tempSuffix);
