// Where extension libraries are and in which order they load: decisions over plain text, so that
// the order is the same on every file system and a library is only ever named by its full path.
#pragma once

#include <vector>

#include "base/smallstr.h"

// The game folder as extensions are told it: '/' separators and a trailing '/'. Empty stays empty.
CSmallStr ForwardSlashFolder(const char* folder);

// True for a full path the system cannot resolve through its search path: a drive letter with a
// separator ("C:\\", "C:/") or a UNC path ("\\\\server\\share", "//server/share").
bool IsFullPath(const char* path);

// The names among found that are extension libraries (plain file names ending in ".dll", ASCII
// case ignored), in load order: byte order with ASCII letters folded to lower case; names that
// differ only in case follow plain byte order.
std::vector<CSmallStr> ExtensionLoadOrder(const std::vector<CSmallStr>& found);

// folder (either separator) joined with name, in '\\' form. Empty when the folder is no full path,
// so that a library is never looked for through the system's search path.
CSmallStr ExtensionLibraryPath(const char* folder, const char* name);
