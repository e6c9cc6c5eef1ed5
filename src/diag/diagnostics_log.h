// The diagnostics build's log: one line per reported event, tab-separated, and a summary at the
// end (files asked for that nothing held, commands the player does not know, slowest requests).
//
//   <ms since start> <kind> <fields...>
//   0.00  start    D:\game\player-diag.exe  1.0.0  4bbf5686fa10e6b88c63b1ec0530fb38
//   12.4  stage    plug-in load  3.20
//   15.0  request  catch.mov  package D:\game\data.pak entry catch.mov  20480  0.41
//   15.2  request  nothere.png  missing  0  0.12
//   20.1  answer   r  1
//   20.1  command  SS  slot1,hello  known  0.03
//   31.0  summary  missing  nothere.png  3
//
// Fields are UTF-8; a tab, line break, other control character or '%' inside one is written as
// %XX, so every event stays one line. Long fields are cut (see kMaxField). Times are in ms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/diagnostics.h"

class CDiagnosticsLog : public IDiagnostics {
 public:
  // A field longer than this is cut and marked with how long it was.
  static constexpr size_t kMaxField = 1024;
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
std::string DiagnosticsField(const std::string& text);
