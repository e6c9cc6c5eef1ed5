// Reads a crash report the player wrote (<data folder>\crashes\crash-*.txt) and says in one line
// which module failed and what the movie was doing. Portable.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace gamecheck {

struct CrashSummary {
  std::string game;
  std::string executable;           // the player as the report names it ("player.exe")
  std::string crash;                // what happened ("access violation (0xC0000005) writing ...")
  std::string in;                   // where: MODULE+0xOFFSET, or "unknown (0x...)"
  std::string caller;               // the first code outside the system's libraries, when "in" is one of them
  std::string module;               // the module that failed: of "caller" when there is one, else of "in"
  bool plugin = false;              // that module is the plug-in
  std::vector<std::string> recent;  // "command X", "request Y", oldest first, with their marks
};

// A line longer than this, or more lines than that, is no report the player writes.
constexpr size_t kMaxCrashLine = 64 * 1024;
constexpr size_t kMaxCrashLines = 4096;

// False with *error set when the text is no crash report.
bool ReadCrashReport(std::istream& in, CrashSummary* summary, std::string* error);
// The one line: "<module> failed: <crash> at <address>, while the host command X was running
// (before it: ...)".
std::string CrashLine(const CrashSummary& summary);

}  // namespace gamecheck
