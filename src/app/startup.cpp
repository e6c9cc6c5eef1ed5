/*
 * Holds the start-up sequence as a table of rows and the loop that runs it. It also holds the
 * single-instance logic as plain functions: the mutex name, the error code mapped to an outcome,
 * and the outcome mapped to a stage result. RunCreateSequence goes row by row and ends at
 * kStageStop, or at a failure of a row marked stopOnFailure. In that case it first runs that row's
 * `before` stage and then shows its message.
 */
#include "app/startup.h"

#include "../../res/resource_ids.h"
#include "base/name_hash.h"

namespace {
const unsigned long kErrorAccessDenied = 5;
const unsigned long kErrorAlreadyExists = 183;
}  // namespace

// For example, a failed start script load releases the extension host and then shows
// IDS_CANNOT_INIT. A failed extension host ends start-up without a message. The release row has no
// name, so it is never timed.
const StageRow kCreateSequence[] = {
    {Stage::kProviderName, "provider name", false, 0, Stage::kNone},
    {Stage::kDisplayModes, "display modes", false, 0, Stage::kNone},
    {Stage::kClearReturnToFullScreen, "full-screen return flag", false, 0, Stage::kNone},
    {Stage::kWindowLayout, "window layout", false, 0, Stage::kNone},
    {Stage::kPluginImage, "plug-in load", true, IDS_INTERNAL_ERROR, Stage::kNone},
    {Stage::kPluginWindow, "plug-in window", true, IDS_INTERNAL_ERROR, Stage::kNone},
    {Stage::kExtensionHost, "extension host", true, 0, Stage::kNone},
    {Stage::kExtensions, "extensions", false, 0, Stage::kNone},
    {Stage::kStartScriptLoad, "start script load", true, IDS_CANNOT_INIT, Stage::kReleaseExtensionHost},
    {Stage::kAddOns, "add-ons", false, 0, Stage::kNone},
    {Stage::kStartScriptRun, "start script run", false, 0, Stage::kNone},
    {Stage::kReleaseExtensionHost, nullptr, false, 0, Stage::kNone},
    {Stage::kPreferredDisplay, "preferred display", false, 0, Stage::kNone},
    {Stage::kSingleInstance, "single-copy check", true, IDS_RUNNING_OTHER_USER, Stage::kNone},
    {Stage::kLoopHandlers, "loop handlers", false, 0, Stage::kNone},
};
const size_t kCreateSequenceLength = sizeof kCreateSequence / sizeof kCreateSequence[0];

namespace {

HRESULT RunTimed(IStartupStages& s, const StageRow& row, IDiagnostics* diagnostics) {
  // Without a receiver or a name, the stage runs untimed.
  if (!diagnostics || !row.name) return s.Run(row.stage);
  const double start = DiagnosticsClockMs();
  HRESULT hr = s.Run(row.stage);
  diagnostics->OnStage(row.name, DiagnosticsClockMs() - start);
  return hr;
}

}  // namespace

int RunCreateSequence(IStartupStages& s, IDiagnostics* diagnostics) {
  for (const StageRow& row : kCreateSequence) {
    HRESULT hr = RunTimed(s, row, diagnostics);
    // kStageStop is checked first, so it ends start-up whatever the row's stopOnFailure says.
    if (hr == kStageStop) return -1;
    if (SUCCEEDED(hr) || !row.stopOnFailure) continue;
    // The `before` stage's answer is ignored and its time is not reported.
    if (row.before != Stage::kNone) s.Run(row.before);
    if (row.box) s.ShowErrorMessage(row.box);
    return -1;
  }
  return 0;
}

HRESULT InstanceStageResult(InstanceCheck check) {
  switch (check) {
    case InstanceCheck::kFirst: return S_OK;
    case InstanceCheck::kAlreadyRunning: return kStageStop;
    // Another user's copy is a failure, so the single-copy row stops and shows
    // IDS_RUNNING_OTHER_USER.
    case InstanceCheck::kOtherUser: return E_ACCESSDENIED;
  }
  // Reached only by a value outside the enumeration.
  return E_FAIL;
}

namespace {
const char kMutexSuffix[] = "_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5";
// A kernel object name holds at most this many characters, suffix included.
const int kMaxObjectName = 259;
// Room for the game part of a shortened name: a prefix, '~' and 16 hex digits of the hash.
const int kShortenedPrefix = kMaxObjectName - static_cast<int>(sizeof kMutexSuffix - 1) - 1 - 16;
}  // namespace

CSmallStr InstanceMutexName(const char* game_name) {
  CSmallStr game(game_name ? game_name : "");
  // '\' separates a kernel object's namespace from its name: a game name holding one made the
  // name invalid, and the one-copy check let every copy run.
  CSmallStr safe;
  // For example, "A\B" becomes "A%5CB".
  for (int i = 0; i < game.GetLength(); ++i) {
    char c = game.Text()[i];
    if (c == '\\') safe.Append("%5C");
    else safe.Append(c);
  }
  // When the escaped name plus the suffix is too long, the name keeps its first kShortenedPrefix
  // characters, then '~' and a hash of the unescaped game name. Two long names that share a prefix
  // still get different mutexes.
  if (safe.GetLength() + static_cast<int>(sizeof kMutexSuffix) - 1 > kMaxObjectName) {
    CSmallStr shortened = safe.Left(kShortenedPrefix);
    shortened.Append('~');
    shortened.Append(NameHashText(game.Text(), HashCase::kExact));
    safe = shortened;
  }
  safe.Append(kMutexSuffix);
  return safe;
}

InstanceCheck InstanceCheckFromError(unsigned long last_error) {
  if (last_error == kErrorAccessDenied) return InstanceCheck::kOtherUser;
  if (last_error == kErrorAlreadyExists) return InstanceCheck::kAlreadyRunning;
  // Every other code, zero included, counts as the first copy.
  return InstanceCheck::kFirst;
}
