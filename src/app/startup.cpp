#include "app/startup.h"

#include "../../res/resource_ids.h"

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
  s.WireCommandProcessor();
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

CSmallStr InstanceMutexName(const char* game_name) {
  CSmallStr name(game_name ? game_name : "");
  name.Append("_5B2E7A41-9C3D-4f08-A6B1-70D94E2C18F5");
  return name;
}

InstanceCheck InstanceCheckFromError(unsigned long last_error) {
  if (last_error == kErrorAccessDenied) return InstanceCheck::kOtherUser;
  if (last_error == kErrorAlreadyExists) return InstanceCheck::kAlreadyRunning;
  return InstanceCheck::kFirst;
}
