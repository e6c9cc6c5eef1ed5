/*
 * Reads a crash report line by line into a CrashSummary, then builds one sentence from it.
 * ReadCrashReport must run first: it rejects text whose first line lacks the report title, or that
 * has too few fields. It also derives the failing module and the plug-in flag that CrashLine
 * relies on.
 */
#include "crash_reader.h"

#include "crash/crash_report.h"

namespace gamecheck {

namespace {

// True also when tail is empty; a tail longer than s is false, without a negative offset.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The module of MODULE+0xOFFSET; "" for an unknown address.
std::string ModuleOf(const std::string& address) {
  // "player.exe+0x1a2b" gives "player.exe"; "unknown (0x...)" has no '+', and "+0x10" has nothing
  // before it, so both give "".
  size_t plus = address.find('+');
  return plus == std::string::npos || plus == 0 ? "" : address.substr(0, plus);
}

// How many entries before the one the line is about it names at most.
constexpr size_t kBefore = 2;

}  // namespace

bool ReadCrashReport(std::istream& in, CrashSummary* summary, std::string* error) {
  *summary = CrashSummary();
  std::string line;
  size_t count = 0;
  bool titled = false;
  while (std::getline(in, line)) {
    // The limits are checked before the trailing '\r' is dropped, so a CRLF line counts one byte
    // more.
    if (++count > kMaxCrashLines || line.size() > kMaxCrashLine) {
      *error = "not a crash report of the player (too long)";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (count == 1) {
      titled = EndsWith(line, crash::kReportTitle);
      // A wrong first line stops reading at once; the check after the loop turns that into the
      // error.
      if (!titled) break;
      continue;
    }
    // Only the first ": " splits, so a value may itself hold ": ".
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key == crash::kKeyGame) {
      summary->game = value;
    } else if (key == crash::kKeyPlayer) {
      // "1.0.0 player.exe build ..."
      size_t space = value.find(' ');
      // "1.0.0 player.exe build 7" has its first space at 5 and its next at 16, giving substr(6,
      // 10) = "player.exe"; with no second space, npos makes the substr run to the end.
      if (space != std::string::npos)
        summary->executable = value.substr(space + 1, value.find(' ', space + 1) - space - 1);
    } else if (key == crash::kKeyCrash) {
      summary->crash = value;
    } else if (key == crash::kKeyIn) {
      summary->in = value;
    } else if (key == crash::kKeyCaller) {
      summary->caller = value;
    } else if (key == crash::kKeyModule) {
      // The plug-in's line: "movieruntime.dll build ... at ... (the plug-in)".
      if (EndsWith(value, crash::kPluginMark) && value.rfind(crash::kPluginModuleName, 0) == 0) summary->plugin = true;
    } else if (key == crash::kKeyRecent) {
      summary->recent.push_back(value);
    }
  }
  if (!titled) {
    *error = "not a crash report of the player";
    return false;
  }
  if (summary->crash.empty() || summary->in.empty()) {
    *error = "a crash report without its crash and in lines";
    return false;
  }
  // The module is judged from the caller when there is one. The plug-in flag set by a MODULE line
  // only stands if that module is the plug-in too.
  summary->module = ModuleOf(summary->caller.empty() ? summary->in : summary->caller);
  summary->plugin = summary->plugin && summary->module == crash::kPluginModuleName;
  return true;
}

std::string CrashLine(const CrashSummary& s) {
  std::string line;
  if (s.module.empty()) {
    line = "code at an unknown address";
  } else if (s.plugin) {
    line = "the plug-in (" + s.module + ")";
  } else if (!s.executable.empty() && s.module == s.executable) {
    line = "the player (" + s.module + ")";
  } else {
    line = s.module;
  }
  line += " failed: " + s.crash + " at " + s.in;
  if (!s.caller.empty()) line += ", called from " + s.caller;

  // The newest command still running is what the movie was doing; else its last step.
  size_t at = s.recent.size();
  // Scans from the newest entry back, and takes the first "command " entry that ends in the
  // running mark.
  for (size_t i = s.recent.size(); i > 0; --i)
    if (s.recent[i - 1].rfind("command ", 0) == 0 && EndsWith(s.recent[i - 1], crash::kRunningMark)) {
      at = i - 1;
      break;
    }
  if (at < s.recent.size()) {
    const std::string& r = s.recent[at];
    // 8 is the length of "command "; the running mark is cut off the end, which leaves the
    // command's own name.
    line += ", while the host command " + r.substr(8, r.size() - 8 - std::string(crash::kRunningMark).size()) +
            " was running";
  } else if (!s.recent.empty()) {
    at = s.recent.size() - 1;
    line += ", after " + s.recent[at];
  } else {
    line += ", before the movie sent a command or asked for a file";
  }
  if (at < s.recent.size() && at > 0) {
    // At most kBefore entries come before the chosen one: with at = 4 that is entries 2 and 3, and
    // with at = 1 only entry 0.
    const size_t from = at > kBefore ? at - kBefore : 0;
    line += " (before it: ";
    for (size_t i = from; i < at; ++i) line += (i > from ? ", " : "") + s.recent[i];
    line += ")";
  }
  return line;
}

}  // namespace gamecheck
