// The game folder as the player sees it: its absolute form and the files of a kind in it.
#pragma once

#include <string>
#include <vector>

namespace gamecheck {

// Absolute, '/' separators, a trailing '/'; empty when folder is no folder.
std::string GameFolder(const std::string& folder);

// Names (without folder) of the files matching pattern (e.g. "*.pak", "Addons\\*.ulm") in the
// folder, folders left out, in the order the system lists them: the player's order.
std::vector<std::string> FilesMatching(const std::string& folder, const char* pattern);

}  // namespace gamecheck
