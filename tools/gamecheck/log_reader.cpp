#include "log_reader.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace gamecheck {

namespace {

// What the report keeps of a log is bounded whatever the log holds.
constexpr size_t kMaxNames = 4096;
constexpr size_t kMaxStages = 64;
constexpr size_t kMaxBoxes = 16;
constexpr size_t kMaxStatementFindings = 256;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    fields.push_back(DecodeLogField(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return fields;
}

uint64_t Count(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }
double Ms(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

void Tally(std::map<std::string, uint64_t>* names, const std::string& name, uint64_t n) {
  auto it = names->find(name);
  if (it != names->end()) it->second += n;
  else if (names->size() < kMaxNames) (*names)[name] = n;
}

// Reads one line of at most kMaxLogLine characters; a longer one is consumed and reported as
// too long. False at the end of the input.
bool ReadLine(std::istream& in, std::string* line, bool* tooLong) {
  line->clear();
  *tooLong = false;
  for (;;) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return !line->empty() || *tooLong;
    if (c == '\n') break;
    if (line->size() < kMaxLogLine) line->push_back(static_cast<char>(c));
    else *tooLong = true;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

std::string DecodeLogField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    int hi, lo;
    if (field[i] == '%' && i + 2 < field.size() && (hi = HexDigit(field[i + 1])) >= 0 &&
        (lo = HexDigit(field[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool MergeDiagnosticsLog(std::istream& in, const std::string& name, Report* report, std::string* error) {
  LogInfo& log = report->log;
  log = LogInfo();
  log.file = name;
  std::string line;
  bool tooLong = false;
  std::vector<std::string> first;
  if (!ReadLine(in, &line, &tooLong) || tooLong || (first = SplitTabs(line)).size() < 3 || first[1] != "start") {
    *error = name + ": not a log of the diagnostics player (player-diag.exe)";
    return false;
  }
  log.read = true;
  log.executable = first[2];
  if (first.size() > 3) log.version = first[3];
  if (first.size() > 4) log.buildId = first[4];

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
    if (line.rfind("log full", 0) == 0) {
      log.full = true;
      continue;
    }
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 2) {
      if (!line.empty()) ++log.skippedLines;
      continue;
    }
    const std::string& kind = f[1];
    if (kind == "request" && f.size() >= 6) {
      ++log.requests;
      if (f[3] == "missing") {
        ++log.missingRequests;
        Tally(&missing, f[2], 1);
      }
    } else if (kind == "command" && f.size() >= 6) {
      ++log.commands;
      if (f[4] == "unknown") {
        ++log.unknownCommands;
        Tally(&unknown, f[2], 1);
      }
    } else if (kind == "answer") {
      ++log.answers;
    } else if (kind == "stage" && f.size() >= 4) {
      if (log.stages.size() < kMaxStages) log.stages.push_back({f[2], Ms(f[3])});
    } else if (kind == "box" && f.size() >= 3) {
      if (log.boxes.size() < kMaxBoxes) log.boxes.push_back(f[2]);
      Finding x;
      x.severity = Severity::kError;
      x.origin = Origin::kLog;
      x.code = "message-box";
      x.file = name;
      x.subject = f[2];
      x.message = "the player showed an error box: " + f[2];
      report->Add(x);
    } else if (kind == "statement-failed" && f.size() >= 5) {
      if (statementFindings++ < kMaxStatementFindings) {
        Finding x;
        x.origin = Origin::kLog;
        x.code = "statement-fails";
        x.file = f[2];
        x.element = f[3];
        x.subject = f[4];
        x.message = "failed while the game ran: " + f[4];
        report->Add(x);
      }
    } else if (kind == "summary" && f.size() >= 4) {
      if (f[2] == "missing" && f.size() >= 5) {
        summaryMissingSeen = true;
        Tally(&summaryMissing, f[3], Count(f[4]));
      } else if (f[2] == "unknown-command" && f.size() >= 5) {
        summaryUnknownSeen = true;
        Tally(&summaryUnknown, f[3], Count(f[4]));
      } else if (f[2] == "missing-others") {
        summaryMissingSeen = true;
        log.otherMissing += Count(f[3]);
      } else if (f[2] == "unknown-command-others") {
        summaryUnknownSeen = true;
        log.otherUnknown += Count(f[3]);
      } else if (f[2] == "slowest" && f.size() >= 5) {
        if (log.slowest.size() < kMaxStages) log.slowest.push_back({f[3], Ms(f[4])});
      }
    } else if (kind == "end") {
      log.ended = true;
    } else {
      ++log.skippedLines;
    }
  }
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
  if (!log.ended)
    add("log-incomplete", "", "the log has no end: the player crashed or was stopped, so the run's summary is missing");
  if (log.full)
    add("log-full", "", "the log reached its size limit: later events are left out (the summary still counts them)");
  return true;
}

}  // namespace gamecheck
