// The package tool: packs a folder into a content package and lists, extracts, prints and
// verifies packages. Runs as a function so tests drive it without a process.
#pragma once

#include <ostream>

// argv[0] is the program name. Returns the exit code: 0 done, 1 failed, 2 bad usage.
int RunPakTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
