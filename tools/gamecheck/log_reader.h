// Reads a diagnostics player's log (player-diag.log) into a report: what the movie asked for and
// nothing held, commands the player does not know, statements that failed, error boxes, and how
// the run ended. Portable.
#pragma once

#include <istream>
#include <string>

#include "report.h"

namespace gamecheck {

// A line longer than this is no line the player writes: it is skipped.
constexpr size_t kMaxLogLine = 64 * 1024;

// Merges the log in `in` (named `name` in findings) into report. False with *error set when the
// text is no diagnostics log (its first line is not the player's "start" line).
bool MergeDiagnosticsLog(std::istream& in, const std::string& name, Report* report, std::string* error);

// A field as the log wrote it, with its %XX escapes undone (diaglog::DecodeField).
std::string DecodeLogField(const std::string& field);

}  // namespace gamecheck
