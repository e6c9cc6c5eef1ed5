#include "app/startup.h"

#include "../../res/resource_ids.h"
#include "base/name_hash.h"

namespace {
const unsigned long kErrorAccessDenied = 5;
const unsigned long kErrorAlreadyExists = 183;
}  // namespace

int RunCreateSequence(IStartupStages& s) {
  s.LoadProviderName();
  s.RecordDisplayModes();
  s.ClearReturnToFullScreen();

  s.ApplyWindowLayout();
  if (FAILED(s.LoadPluginImage())) {
    s.ShowErrorMessage(IDS_INTERNAL_ERROR);
    return -1;
  }
  if (FAILED(s.AttachPluginWindow())) {
    s.ShowErrorMessage(IDS_INTERNAL_ERROR);
    return -1;
  }
  if (FAILED(s.CreateExtensionHost())) return -1;
  s.LoadExtensions();
  if (FAILED(s.LoadStartScript())) {
    s.ReleaseExtensionHost();
    s.ShowErrorMessage(IDS_CANNOT_INIT);
    return -1;
  }
  s.ApplyAddOns();
  s.RunStartScript();
  s.ReleaseExtensionHost();

  s.RestorePreferredDisplay();
  switch (s.CheckSingleInstance()) {
    case InstanceCheck::kOtherUser: s.ShowErrorMessage(IDS_RUNNING_OTHER_USER); return -1;
    case InstanceCheck::kAlreadyRunning: return -1;
    case InstanceCheck::kFirst: break;
  }
  s.RegisterLoopHandlers();
  return 0;
}

template <class F>
auto CReportedStartupStages::Timed(const char* stage, F f) -> decltype(f()) {
  const double start = DiagnosticsClockMs();
  struct Report {
    IDiagnostics& to;
    const char* stage;
    double start;
    ~Report() { to.OnStage(stage, DiagnosticsClockMs() - start); }
  } report{diagnostics_, stage, start};
  return f();
}

void CReportedStartupStages::LoadProviderName() {
  Timed("provider name", [&] { inner_.LoadProviderName(); });
}
void CReportedStartupStages::RecordDisplayModes() {
  Timed("display modes", [&] { inner_.RecordDisplayModes(); });
}
void CReportedStartupStages::ClearReturnToFullScreen() {
  Timed("full-screen return flag", [&] { inner_.ClearReturnToFullScreen(); });
}
void CReportedStartupStages::ApplyWindowLayout() {
  Timed("window layout", [&] { inner_.ApplyWindowLayout(); });
}
HRESULT CReportedStartupStages::LoadPluginImage() {
  return Timed("plug-in load", [&] { return inner_.LoadPluginImage(); });
}
HRESULT CReportedStartupStages::AttachPluginWindow() {
  return Timed("plug-in window", [&] { return inner_.AttachPluginWindow(); });
}
HRESULT CReportedStartupStages::CreateExtensionHost() {
  return Timed("extension host", [&] { return inner_.CreateExtensionHost(); });
}
void CReportedStartupStages::LoadExtensions() {
  Timed("extensions", [&] { inner_.LoadExtensions(); });
}
HRESULT CReportedStartupStages::LoadStartScript() {
  return Timed("start script load", [&] { return inner_.LoadStartScript(); });
}
void CReportedStartupStages::ApplyAddOns() {
  Timed("add-ons", [&] { inner_.ApplyAddOns(); });
}
void CReportedStartupStages::RunStartScript() {
  Timed("start script run", [&] { inner_.RunStartScript(); });
}
void CReportedStartupStages::ReleaseExtensionHost() { inner_.ReleaseExtensionHost(); }
void CReportedStartupStages::RestorePreferredDisplay() {
  Timed("preferred display", [&] { inner_.RestorePreferredDisplay(); });
}
InstanceCheck CReportedStartupStages::CheckSingleInstance() {
  return Timed("single-copy check", [&] { return inner_.CheckSingleInstance(); });
}
void CReportedStartupStages::RegisterLoopHandlers() {
  Timed("loop handlers", [&] { inner_.RegisterLoopHandlers(); });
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
  for (int i = 0; i < game.GetLength(); ++i) {
    char c = game.Text()[i];
    if (c == '\\') safe.Append("%5C");
    else safe.Append(c);
  }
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
  return InstanceCheck::kFirst;
}
