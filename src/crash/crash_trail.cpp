/*
 * Keeps a fixed ring of the latest host commands and content requests for crash reports, while
 * passing every diagnostics call on to the next receiver. Push reuses the oldest slot and
 * publishes it by advancing count_, a counter of every entry ever added. Snapshot reads entries
 * without a lock, and OnCommand marks the newest unfinished command as done. The activity hook
 * runs before each command is recorded and at each stage.
 */
#include "crash/crash_trail.h"

namespace {
constexpr uint32_t kSize = crash::kTrailEntries;
}  // namespace

// Drops the query and replaces control characters with '?'. A long name keeps "..." and its end.
// With the 71 bytes of room and a 100-character name, copying starts at byte 32, and the 68 copied
// characters plus the three dots fill the room exactly.
void TrailRequestText(const char* name, char (&out)[crash::kTrailText]) {
  size_t length = 0;
  while (name && name[length] && name[length] != '?') ++length;
  const size_t room = sizeof out - 1;
  size_t from = 0, at = 0;
  if (length > room) {
    out[at++] = '.';
    out[at++] = '.';
    out[at++] = '.';
    from = length - (room - at);
  }
  for (size_t i = from; i < length && at < room; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    out[at++] = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  out[at] = 0;
}

void TrailCommandText(const wchar_t* code, char (&out)[crash::kTrailText]) {
  size_t at = 0;
  for (; code && code[at] && at + 1 < sizeof out; ++at) {
    wchar_t c = code[at];
    out[at] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  out[at] = 0;
}

crash::TrailEntry& CCrashTrail::Push(crash::TrailKind kind) {
  uint32_t n = count_.load(std::memory_order_relaxed);
  // The slot of the entry kNone places back is reused; count_ modulo the ring size picks it.
  crash::TrailEntry& e = entries_[n % kSize];
  e.kind = crash::TrailKind::kNone;  // a reader meanwhile skips it
  e.finished = false;
  e.missing = false;
  e.text[0] = 0;
  // The entry is cleared before count_ is published and given its kind only afterwards. A
  // concurrent Snapshot therefore sees either the old entry or a kNone entry it skips. The caller
  // fills the text after Push returns.
  count_.store(n + 1, std::memory_order_release);
  e.kind = kind;
  return e;
}

int CCrashTrail::Snapshot(crash::TrailEntry* out) const {
  uint32_t n = count_.load(std::memory_order_acquire);
  // Only the newest kSize indices can still be in the ring.
  uint32_t first = n > kSize ? n - kSize : 0;
  int copied = 0;
  for (uint32_t i = first; i < n; ++i) {
    const crash::TrailEntry& e = entries_[i % kSize];
    // The copy goes into out[copied], so a skipped kNone entry is overwritten by the next one and
    // the kept entries stay packed oldest first.
    crash::TrailEntry& o = out[copied];
    o.kind = e.kind;
    o.finished = e.finished;
    o.missing = e.missing;
    for (int k = 0; k < crash::kTrailText; ++k) o.text[k] = e.text[k];
    // Terminated explicitly, because a concurrent writer may leave the source text without its
    // zero.
    o.text[crash::kTrailText - 1] = 0;
    if (o.kind != crash::TrailKind::kNone) ++copied;
  }
  return copied;
}

void CCrashTrail::OnContentRequest(const char* name, const char* source, int32_t size, double ms) {
  crash::TrailEntry& e = Push(crash::TrailKind::kRequest);
  TrailRequestText(name, e.text);
  // A null source records the request as one nothing held. Requests are marked finished at once.
  e.missing = source == nullptr;
  e.finished = true;
  if (IDiagnostics* next = Next()) next->OnContentRequest(name, source, size, ms);
}

void CCrashTrail::OnAnswer(const wchar_t* name, const wchar_t* text) {
  if (IDiagnostics* next = Next()) next->OnAnswer(name, text);
}

void CCrashTrail::OnCommandStarting(const wchar_t* code) {
  // The hook runs before the entry is pushed.
  if (void (*hook)() = activityHook_.load(std::memory_order_acquire)) hook();
  crash::TrailEntry& e = Push(crash::TrailKind::kCommand);
  if (code) {
    TrailCommandText(code, e.text);
  } else {
    static const char kUnknown[] = "(a code the player does not know)";
    crash::CopyText(e.text, sizeof e.text, kUnknown);
  }
  if (IDiagnostics* next = Next()) next->OnCommandStarting(code);
}

void CCrashTrail::OnCommand(const wchar_t* code, const wchar_t* argument, bool known, double ms) {
  // Commands end newest first (one a script sends runs inside another), so the newest unfinished
  // one is the one that ended.
  uint32_t n = count_.load(std::memory_order_acquire);
  uint32_t first = n > kSize ? n - kSize : 0;
  // Walks from newest to oldest within the ring and finishes only the first unfinished command it
  // meets.
  for (uint32_t i = n; i > first; --i) {
    crash::TrailEntry& e = entries_[(i - 1) % kSize];
    if (e.kind == crash::TrailKind::kCommand && !e.finished) {
      e.finished = true;
      break;
    }
  }
  if (IDiagnostics* next = Next()) next->OnCommand(code, argument, known, ms);
}

void CCrashTrail::OnStatementFailed(const char* where, const char* statement, const char* why) {
  if (IDiagnostics* next = Next()) next->OnStatementFailed(where, statement, why);
}

void CCrashTrail::OnStage(const char* stage, double ms) {
  if (void (*hook)() = activityHook_.load(std::memory_order_acquire)) hook();
  if (IDiagnostics* next = Next()) next->OnStage(stage, ms);
}

void CCrashTrail::OnMessageBox(const char* text) {
  if (IDiagnostics* next = Next()) next->OnMessageBox(text);
}
