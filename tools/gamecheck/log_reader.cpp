/*
 * Turns a diagnostics player's log into report->log and into findings. MergeDiagnosticsLog rejects
 * the text unless its first line splits into a start line. It then reads one line at a time
 * through ReadLine, splits each with diaglog::SplitLine and dispatches on the kind field. Missing
 * names and unknown codes are tallied in maps through Tally, and summary lines, when present,
 * replace the event tallies. Only after the whole log is read do the maps become LogCount lists
 * and one finding per name, and every list kept is capped by the limits below.
 */
#include "log_reader.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "diag/log_format.h"

namespace gamecheck {

namespace {

// What the report keeps of a log is bounded whatever the log holds.
constexpr size_t kMaxNames = 4096;
// Caps both log.stages and log.slowest.
constexpr size_t kMaxStages = 64;
constexpr size_t kMaxBoxes = 16;
// Lines past this cap are still counted in statementFindings but add no finding.
constexpr size_t kMaxStatementFindings = 256;

// Text that is not a number reads as 0, and strtoull and strtod stop at the first character they
// cannot use, so "12ms" reads as 12.
uint64_t Count(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }
double Ms(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Adds n to a name already held. A new name is kept only while fewer than kMaxNames are held, so
// once 4096 names are held the count of a further new name is dropped and goes nowhere.
void Tally(std::map<std::string, uint64_t>* names, const std::string& name, uint64_t n) {
  auto it = names->find(name);
  if (it != names->end()) it->second += n;
  else if (names->size() < kMaxNames) (*names)[name] = n;
}

// Reads one line of at most kMaxLogLine characters; a longer one is consumed and reported as
// too long. False at the end of the input.
bool ReadLine(std::istream& in, std::string* line, bool* tooLong) {
  // For a 70,000-character line, the first kMaxLogLine characters are kept, the rest are read and
  // thrown away up to the line feed, and *tooLong tells the caller to skip the line.
  line->clear();
  *tooLong = false;
  for (;;) {
    int c = in.get();
    // At the end of input, a last line with no line feed is still returned, and an empty remainder
    // ends the caller's loop.
    if (c == std::char_traits<char>::eof()) return !line->empty() || *tooLong;
    if (c == '\n') break;
    if (line->size() < kMaxLogLine) line->push_back(static_cast<char>(c));
    else *tooLong = true;
  }
  // Drops the carriage return of a CRLF line so that field comparisons see the same text.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

std::string DecodeLogField(const std::string& field) { return diaglog::DecodeField(field); }

bool MergeDiagnosticsLog(std::istream& in, const std::string& name, Report* report, std::string* error) {
  LogInfo& log = report->log;
  // Resets only the log part of the report; findings added by earlier steps stay.
  log = LogInfo();
  log.file = name;
  std::string line;
  bool tooLong = false;
  std::vector<std::string> first;
  // A first line that is too long, has fewer than kStartVersionAt fields or is not of the start
  // kind rejects the whole text. The version and build id beyond that minimum are optional and are
  // read only when the line holds them.
  if (!ReadLine(in, &line, &tooLong) || tooLong ||
      (first = diaglog::SplitLine(line)).size() < diaglog::kStartVersionAt ||
      first[diaglog::kKindAt] != diaglog::kStart) {
    *error = name + ": not a log of the diagnostics player (player-diag.exe)";
    return false;
  }
  log.read = true;
  log.executable = first[diaglog::kStartExecutableAt];
  if (first.size() > diaglog::kStartVersionAt) log.version = first[diaglog::kStartVersionAt];
  if (first.size() > diaglog::kStartBuildIdAt) log.buildId = first[diaglog::kStartBuildIdAt];

  // Counted from the events; the exit summary, when there is one, counts also what a full log
  // left out, so it replaces them.
  std::map<std::string, uint64_t> missing, unknown, summaryMissing, summaryUnknown;
  bool summaryMissingSeen = false, summaryUnknownSeen = false;
  size_t statementFindings = 0;
  while (ReadLine(in, &line, &tooLong)) {
    if (tooLong) {
      ++log.skippedLines;
      continue;
    }
    // The full-line marker is matched as a prefix before splitting, so it needs no field layout.
    if (line.rfind(diaglog::kFullLine, 0) == 0) {
      log.full = true;
      continue;
    }
    std::vector<std::string> f = diaglog::SplitLine(line);
    // A blank line is passed over silently, while any other line with fewer than two fields counts
    // as skipped.
    if (f.size() < 2) {
      if (!line.empty()) ++log.skippedLines;
      continue;
    }
    using namespace diaglog;
    const std::string& kind = f[kKindAt];
    // Each kind needs its minimum field count. A too-short request, command, stage, box, statement
    // or summary line falls through to the final else and counts as skipped.
    if (kind == kRequest && f.size() >= kRequestFields) {
      ++log.requests;
      if (f[kRequestSourceAt] == kMissing) {
        ++log.missingRequests;
        Tally(&missing, f[kRequestNameAt], 1);
      }
    } else if (kind == kCommand && f.size() >= kCommandFields) {
      ++log.commands;
      if (f[kCommandKnownAt] == kUnknown) {
        ++log.unknownCommands;
        Tally(&unknown, f[kCommandCodeAt], 1);
      }
    } else if (kind == kAnswer) {
      ++log.answers;
    } else if (kind == kStage && f.size() >= kStageFields) {
      if (log.stages.size() < kMaxStages) log.stages.push_back({f[kStageNameAt], Ms(f[kStageMsAt])});
    } else if (kind == kBox && f.size() >= kBoxFields) {
      const std::string& text = f[kBoxTextAt];
      if (log.boxes.size() < kMaxBoxes) log.boxes.push_back(text);
      Finding x;
      x.severity = Severity::kError;
      x.origin = Origin::kLog;
      x.code = "message-box";
      x.file = name;
      x.subject = text;
      x.message = "the player showed an error box: " + text;
      report->Add(x);
    } else if (kind == kStatementFailed && f.size() >= kStatementFields) {
      if (statementFindings++ < kMaxStatementFindings) {
        Finding x;
        x.origin = Origin::kLog;
        x.code = "statement-fails";
        // The file is the place the log names, not the log's own name, so the same failure at two
        // places gives two findings.
        x.file = f[kStatementWhereAt];
        x.element = f[kStatementTextAt];
        x.subject = f[kStatementWhyAt];
        x.message = "failed while the game ran: " + f[kStatementWhyAt];
        report->Add(x);
      }
    } else if (kind == kSummary && f.size() >= kSummaryOthersFields) {
      const std::string& what = f[kSummaryWhatAt];
      if (what == kSummaryMissing && f.size() >= kSummaryFields) {
        summaryMissingSeen = true;
        Tally(&summaryMissing, f[kSummaryNameAt], Count(f[kSummaryCountAt]));
      } else if (what == kSummaryUnknownCommand && f.size() >= kSummaryFields) {
        summaryUnknownSeen = true;
        Tally(&summaryUnknown, f[kSummaryNameAt], Count(f[kSummaryCountAt]));
      } else if (what == kSummaryMissingOthers) {
        summaryMissingSeen = true;
        log.otherMissing += Count(f[kSummaryOthersCountAt]);
      } else if (what == kSummaryUnknownCommandOthers) {
        summaryUnknownSeen = true;
        log.otherUnknown += Count(f[kSummaryOthersCountAt]);
      } else if (what == kSummarySlowest && f.size() >= kSummaryFields) {
        if (log.slowest.size() < kMaxStages) log.slowest.push_back({f[kSummaryNameAt], Ms(f[kSummarySlowestMsAt])});
      }
    } else if (kind == kEnd) {
      log.ended = true;
    } else {
      ++log.skippedLines;
    }
  }
  // Each category is replaced on its own. For example, events that count a name twice and a
  // summary that counts it five times give a count of 5, while a category without summary lines
  // keeps its event count.
  if (summaryMissingSeen) missing.swap(summaryMissing);
  if (summaryUnknownSeen) unknown.swap(summaryUnknown);
  auto add = [&](const char* code, const std::string& subject, const std::string& message) {
    Finding x;
    x.origin = Origin::kLog;
    x.code = code;
    x.file = name;
    x.subject = subject;
    x.message = message;
    report->Add(x);
  };
  auto times = [](uint64_t n) { return " (" + std::to_string(n) + (n == 1 ? " time)" : " times)"); };
  // std::map iterates in name order, so the lists and findings come out sorted by name whatever
  // order the log used.
  for (const auto& m : missing) {
    log.missing.push_back({m.first, m.second});
    add("missing-file", m.first,
        "the movie asked for " + m.first + times(m.second) + " and no package or file holds it");
  }
  for (const auto& u : unknown) {
    log.unknown.push_back({u.first, u.second});
    add("unknown-command", u.first,
        "the movie sent " + u.first + times(u.second) + ", which the player does not know: nothing happened");
  }
  // These findings, like the missing-file and unknown-command ones, keep the default warning
  // severity; only error boxes are errors.
  if (!log.ended)
    add("log-incomplete", "", "the log has no end: the player crashed or was stopped, so the run's summary is missing");
  if (log.full)
    add("log-full", "", "the log reached its size limit: later events are left out (the summary still counts them)");
  return true;
}

}  // namespace gamecheck
