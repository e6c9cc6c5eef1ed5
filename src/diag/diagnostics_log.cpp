/*
 * Records each reported event as one timestamped line in the diaglog format. Along the way it
 * gathers the state the exit summary needs: per-name counts of missing content and unknown
 * commands, and the few slowest served requests. Every public method takes mutex_, encodes its
 * fields through Line and hands the finished line to WriteLine, which keeps to the byte budget.
 * The destructor calls Finish, and a second call does nothing because the file is closed and set
 * to null.
 */
#include "diag/diagnostics_log.h"

#include <algorithm>

#include "base/text.h"
#include "base/version.h"

namespace {

std::string Ms(double ms) { return diaglog::FormatTime(ms); }

std::string Utf8(const wchar_t* wide) { return WideToUtf8(wide ? wide : L"").Text(); }

}  // namespace

// start_ is read once here, so every line's time is in milliseconds since construction.
CDiagnosticsLog::CDiagnosticsLog(std::FILE* file, double (*now)()) : file_(file), now_(now), start_(now()) {}

CDiagnosticsLog::~CDiagnosticsLog() { Finish(); }

void CDiagnosticsLog::WriteLine(const std::string& line) {
  if (!file_ || full_) return;
  // The line that would push the total past kMaxBytes is dropped and the full marker is written
  // once in its place. full_ then keeps every later line out until Finish clears it.
  if (written_ + line.size() > kMaxBytes) {
    full_ = true;
    std::fputs(diaglog::kFullLine, file_);
    std::fputc('\n', file_);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);  // a crash must not take the last lines with it
  written_ += line.size();
}

void CDiagnosticsLog::Line(const char* kind, const std::vector<std::string>& fields) {
  std::vector<std::string> written;
  written.reserve(fields.size());
  // Each field is escaped and cut here, so a tab or line break inside one can never split the
  // record.
  for (const std::string& f : fields) written.push_back(diaglog::EncodeField(f));
  WriteLine(diaglog::FormatLine(now_() - start_, kind, written));
}

// A key already in the map keeps counting even once the map holds kMaxTallied names; only new keys
// past that bound go to others.
void CDiagnosticsLog::Tally(std::map<std::string, uint64_t>* counts, uint64_t* others, const std::string& key) {
  auto it = counts->find(key);
  if (it != counts->end()) {
    ++it->second;
  } else if (counts->size() < kMaxTallied) {
    (*counts)[key] = 1;
  } else {
    ++*others;
  }
}

void CDiagnosticsLog::OnContentRequest(const char* name, const char* source, int32_t size, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string requested = name ? name : "";
  Line(diaglog::kRequest, {requested, source ? source : diaglog::kMissing, std::to_string(size), Ms(ms)});
  // Only requests that nothing served are tallied, keyed by the encoded name so the summary can
  // write it unchanged.
  if (!source) Tally(&missing_, &missingOthers_, DiagnosticsField(requested));
  if (!source) return;
  // The slowest few, slowest first.
  if (slowest_.size() < kSlowest || ms > slowest_.back().ms) {
    // slowest_ stays sorted slowest first. With [9,7,5,3,2] and a 4 ms request, upper_bound places
    // 4 before 3, giving six entries, and pop_back drops the 2.
    Slow s{ms, DiagnosticsField(requested)};
    slowest_.insert(
        std::upper_bound(slowest_.begin(), slowest_.end(), s, [](const Slow& a, const Slow& b) { return a.ms > b.ms; }),
        s);
    if (slowest_.size() > kSlowest) slowest_.pop_back();
  }
}

void CDiagnosticsLog::OnAnswer(const wchar_t* name, const wchar_t* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(diaglog::kAnswer, {Utf8(name), Utf8(text)});
}

void CDiagnosticsLog::OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string c = Utf8(code);
  Line(diaglog::kCommand, {c, Utf8(argument), known ? diaglog::kKnown : diaglog::kUnknown, Ms(ms)});
  if (!known) Tally(&unknown_, &unknownOthers_, DiagnosticsField(c));
}

void CDiagnosticsLog::OnStatementFailed(const char* where, const char* statement, const char* why) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(diaglog::kStatementFailed, {where ? where : "", statement ? statement : "", why ? why : ""});
}

void CDiagnosticsLog::OnStage(const char* stage, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(diaglog::kStage, {stage ? stage : "", Ms(ms)});
}

void CDiagnosticsLog::OnMessageBox(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(diaglog::kBox, {text ? text : ""});
}

void CDiagnosticsLog::Start(const char* executable, const char* buildId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(diaglog::kStart, {executable ? executable : "", PRODUCT_VERSION, buildId ? buildId : ""});
}

void CDiagnosticsLog::Note(const char* kind, const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line(kind ? kind : "note", {text ? text : ""});
}

void CDiagnosticsLog::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) return;
  // The summary is written even when the log is full: it is what a reader looks for first.
  full_ = false;
  // Resetting the count gives the summary the whole kMaxBytes budget again.
  written_ = 0;
  // Names are already in their written form.
  auto summary = [&](const std::vector<std::string>& fields) {
    WriteLine(diaglog::FormatLine(now_() - start_, diaglog::kSummary, fields));
  };
  auto tallies = [&](const char* what, const char* whatOthers, const std::map<std::string, uint64_t>& counts,
                     uint64_t others) {
    // std::map iterates in key order, so the tallies come out sorted by encoded name.
    for (const auto& c : counts) summary({what, c.first, std::to_string(c.second)});
    if (others) summary({whatOthers, std::to_string(others)});
  };
  tallies(diaglog::kSummaryMissing, diaglog::kSummaryMissingOthers, missing_, missingOthers_);
  tallies(diaglog::kSummaryUnknownCommand, diaglog::kSummaryUnknownCommandOthers, unknown_, unknownOthers_);
  for (const Slow& s : slowest_) summary({diaglog::kSummarySlowest, s.name, Ms(s.ms)});
  Line(diaglog::kEnd, {});
  std::fclose(file_);
  file_ = nullptr;
}
