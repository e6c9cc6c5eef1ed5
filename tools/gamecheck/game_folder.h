// The game folder as the player sees it: its absolute form and the files of a kind in it.
#pragma once

#include <string>
#include <vector>

namespace gamecheck {

// Absolute, '/' separators, a trailing '/'; empty when folder is no folder.
std::string GameFolder(const std::string& folder);

// Names (without folder) of the files in folder whose long name ends in extension (".pak"), folders
// left out, in the order the system lists them: the player's list (see ListFilesEndingIn).
std::vector<std::string> FilesEndingIn(const std::string& folder, const char* extension);

}  // namespace gamecheck
