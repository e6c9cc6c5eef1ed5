#include "diag/diagnostics_log.h"

#include <algorithm>

#include "base/text.h"
#include "base/version.h"

namespace {

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms);
  return text;
}

std::string Utf8(const wchar_t* wide) { return WideToUtf8(wide ? wide : L"").Text(); }

}  // namespace

std::string DiagnosticsField(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  const size_t n = std::min(text.size(), CDiagnosticsLog::kMaxField);
  out.reserve(n + 32);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > n) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

CDiagnosticsLog::CDiagnosticsLog(std::FILE* file, double (*now)()) : file_(file), now_(now), start_(now()) {}

CDiagnosticsLog::~CDiagnosticsLog() { Finish(); }

void CDiagnosticsLog::WriteLine(const std::string& line) {
  if (!file_ || full_) return;
  if (written_ + line.size() > kMaxBytes) {
    full_ = true;
    static const char kFull[] = "log full: later events are left out\n";
    std::fputs(kFull, file_);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);  // a crash must not take the last lines with it
  written_ += line.size();
}

void CDiagnosticsLog::Line(const char* kind, const std::vector<std::string>& fields) {
  std::string line = Ms(now_() - start_);
  line += '\t';
  line += kind;
  for (const std::string& f : fields) {
    line += '\t';
    line += DiagnosticsField(f);
  }
  line += '\n';
  WriteLine(line);
}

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
  Line("request", {requested, source ? source : "missing", std::to_string(size), Ms(ms)});
  if (!source) Tally(&missing_, &missingOthers_, DiagnosticsField(requested));
  if (!source) return;
  // The slowest few, slowest first.
  if (slowest_.size() < kSlowest || ms > slowest_.back().ms) {
    Slow s{ms, DiagnosticsField(requested)};
    slowest_.insert(
        std::upper_bound(slowest_.begin(), slowest_.end(), s, [](const Slow& a, const Slow& b) { return a.ms > b.ms; }),
        s);
    if (slowest_.size() > kSlowest) slowest_.pop_back();
  }
}

void CDiagnosticsLog::OnAnswer(const wchar_t* name, const wchar_t* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line("answer", {Utf8(name), Utf8(text)});
}

void CDiagnosticsLog::OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string c = Utf8(code);
  Line("command", {c, Utf8(argument), known ? "known" : "unknown", Ms(ms)});
  if (!known) Tally(&unknown_, &unknownOthers_, DiagnosticsField(c));
}

void CDiagnosticsLog::OnStatementFailed(const char* where, const char* statement, const char* why) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line("statement-failed", {where ? where : "", statement ? statement : "", why ? why : ""});
}

void CDiagnosticsLog::OnStage(const char* stage, double ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line("stage", {stage ? stage : "", Ms(ms)});
}

void CDiagnosticsLog::OnMessageBox(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line("box", {text ? text : ""});
}

void CDiagnosticsLog::Start(const char* executable, const char* buildId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Line("start", {executable ? executable : "", PRODUCT_VERSION, buildId ? buildId : ""});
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
  written_ = 0;
  auto summary = [&](const char* what, const std::map<std::string, uint64_t>& counts, uint64_t others) {
    // Names are already in their written form.
    for (const auto& c : counts)
      WriteLine(Ms(now_() - start_) + "\tsummary\t" + what + "\t" + c.first + "\t" + std::to_string(c.second) + "\n");
    if (others) WriteLine(Ms(now_() - start_) + "\tsummary\t" + what + "-others\t" + std::to_string(others) + "\n");
  };
  summary("missing", missing_, missingOthers_);
  summary("unknown-command", unknown_, unknownOthers_);
  for (const Slow& s : slowest_)
    WriteLine(Ms(now_() - start_) + "\tsummary\tslowest\t" + s.name + "\t" + Ms(s.ms) + "\n");
  Line("end", {});
  std::fclose(file_);
  file_ = nullptr;
}
