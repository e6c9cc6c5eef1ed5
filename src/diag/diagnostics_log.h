// The diagnostics build's log: one line per reported event, and a summary at the end (files asked
// for that nothing held, commands the player does not know, slowest requests). The line format is
// diag/log_format.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "diag/log_format.h"

class CDiagnosticsLog : public IDiagnostics {
 public:
  // A field longer than this is cut and marked with how long it was.
  static constexpr size_t kMaxField = diaglog::kMaxField;
  // Past this many bytes the log stops taking events (a movie in a loop could fill the disk);
  // the summary is still written.
  static constexpr uint64_t kMaxBytes = 64ull << 20;
  // Distinct names kept for the summary; more are counted together.
  static constexpr size_t kMaxTallied = 4096;
  static constexpr size_t kSlowest = 5;

  // Takes ownership of file (may be null: then nothing is written). now: the clock, in ms.
  explicit CDiagnosticsLog(std::FILE* file, double (*now)() = DiagnosticsClockMs);
  ~CDiagnosticsLog() override;
  CDiagnosticsLog(const CDiagnosticsLog&) = delete;
  CDiagnosticsLog& operator=(const CDiagnosticsLog&) = delete;

  void OnContentRequest(const char* name, const char* source, int32_t size, double ms) override;
  void OnAnswer(const wchar_t* name, const wchar_t* text) override;
  void OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) override;
  void OnStatementFailed(const char* where, const char* statement, const char* why) override;
  void OnStage(const char* stage, double ms) override;
  void OnMessageBox(const char* text) override;

  // The first line: the executable's path, the product version and the executable's build id
  // (which names its symbols file).
  void Start(const char* executable, const char* buildId);
  // A free-form note.
  void Note(const char* kind, const char* text);
  // Writes the summary and closes the file; later events are dropped.
  void Finish();

 private:
  struct Slow {
    double ms;
    std::string name;
  };
  void Line(const char* kind, const std::vector<std::string>& fields);
  void WriteLine(const std::string& line);
  static void Tally(std::map<std::string, uint64_t>* counts, uint64_t* others, const std::string& key);

  std::mutex mutex_;
  std::FILE* file_;
  double (*now_)();
  double start_;
  uint64_t written_ = 0;
  bool full_ = false;
  std::map<std::string, uint64_t> missing_, unknown_;
  uint64_t missingOthers_ = 0, unknownOthers_ = 0;
  std::vector<Slow> slowest_;
};

// One field as the log writes it: control characters and '%' as %XX, cut past kMaxField.
inline std::string DiagnosticsField(const std::string& text) { return diaglog::EncodeField(text); }
