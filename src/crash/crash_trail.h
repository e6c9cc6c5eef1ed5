// The last few host commands and content requests, kept always for a crash report: a small ring
// of fixed entries that never grows. It keeps a command's code only (never its fields or
// argument, which carry save data and the movie's own texts) and a request's name without its
// query. It receives the diagnostics reports and hands each on to the next receiver (the
// diagnostics log, where there is one). Portable.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/diagnostics.h"
#include "crash/crash_report.h"

class CCrashTrail : public IDiagnostics {
 public:
  CCrashTrail() = default;
  CCrashTrail(const CCrashTrail&) = delete;
  CCrashTrail& operator=(const CCrashTrail&) = delete;

  // Where every report goes on to (null: nowhere).
  void SetNext(IDiagnostics* next) { next_.store(next, std::memory_order_release); }

  // Copies the entries, oldest first, into out (room for crash::kTrailEntries); returns how many.
  // Takes no lock and allocates nothing: a crash handler calls it while another thread may be
  // adding an entry, which then reads cut or mixed but always terminated.
  int Snapshot(crash::TrailEntry* out) const;

  void OnContentRequest(const char* name, const char* source, int32_t size, double ms) override;
  void OnAnswer(const wchar_t* name, const wchar_t* text) override;
  void OnCommandStarting(const wchar_t* code) override;
  void OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) override;
  void OnStatementFailed(const char* where, const char* statement, const char* why) override;
  void OnStage(const char* stage, double ms) override;
  void OnMessageBox(const char* text) override;
  // The trail keeps neither answers nor failed statements: only what it hands them on to may.
  bool WantsDetail() const override {
    IDiagnostics* next = Next();
    return next && next->WantsDetail();
  }

  // Called at every start-up stage and before every command (the crash handler looks there for C
  // runtimes that libraries loaded meanwhile). Null: nothing.
  void SetActivityHook(void (*hook)()) { activityHook_.store(hook, std::memory_order_release); }

 private:
  crash::TrailEntry& Push(crash::TrailKind kind);
  IDiagnostics* Next() const { return next_.load(std::memory_order_acquire); }

  crash::TrailEntry entries_[crash::kTrailEntries];
  std::atomic<uint32_t> count_{0};  // entries ever added; the newest is at (count_ - 1) % size
  std::atomic<IDiagnostics*> next_{nullptr};
  std::atomic<void (*)()> activityHook_{nullptr};
};

// A request name as the trail keeps it: without a query ("?..."), control characters as '?', and
// when longer than fits, "..." and its end (the file name is the telling part). Allocates nothing.
void TrailRequestText(const char* name, char (&out)[crash::kTrailText]);
// A command code as the trail keeps it: ASCII, other characters as '?', cut to fit.
void TrailCommandText(const wchar_t* code, char (&out)[crash::kTrailText]);
