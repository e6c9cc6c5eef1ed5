// gamecheck: a dry run of a game folder with the player's own loader and script engine, telling
// the game maker what the player would silently ignore or get wrong. Runs as functions so tests
// drive it without a process.
#pragma once

#include <ostream>
#include <string>

#include "report.h"

namespace gamecheck {

// Opens the folder's packages and add-ons, loads and runs its start script against a recording
// player and fills report. False (report untouched) when folder is not a folder.
bool CheckGame(const std::string& folder, Report* report);

}  // namespace gamecheck

// gamecheck [--json] [FOLDER]. argv[0] is the program name. Returns the exit code: 0 no errors,
// 1 errors, 2 bad usage.
int RunGameCheck(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
