// Where the player's store files live: <application data>\<maker>\<saves name>, created on demand.
// Nothing is cached: every call builds the path afresh from the game's identity.
#pragma once

#include "base/smallstr.h"

class CGameIdentity;

// The user's application-data folder (the Windows folder on the 95 family); empty when unknown.
CSmallStr GetStoreBaseFolder();
// Base folder, maker (the provider name) and SafeSavesPath of the saves name, without a trailing
// backslash. Creates every missing level and resets the maker folder's access list to the
// inherited entries only. Without a base folder the path starts at the root of the current drive.
CSmallStr GetDataFolder(const CGameIdentity& identity);
// The same path, without creating or changing anything (for who only needs to know it).
CSmallStr DataFolderPath(const CGameIdentity& identity);
// The same path under a base folder asked for earlier (GetStoreBaseFolder).
CSmallStr DataFolderPathIn(const CSmallStr& base, const CGameIdentity& identity);
// The process's current folder; empty when it cannot be read.
CSmallStr GetCurrentFolder();
// ".DEFAULT" for a non-zero scope; otherwise the Windows user name, empty when it cannot be read.
CSmallStr GetScopeName(int scope);
// Applies the access list (DACL) of a self-relative security descriptor to an existing folder.
// Returns whether it was applied.
bool SetFolderAccess(const char* path, void* securityDescriptor);
