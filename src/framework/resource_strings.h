// Texts of the program's string table.
#pragma once

#include "base/smallstr.h"

// Fills out from the program's string table: the user's language first, then US English (1033).
// Returns false and leaves out unchanged when the entry does not exist.
bool LoadResourceString(CSmallStr& out, unsigned id);
