// The order in which the player comes to life inside the main window's creation, each stage
// behind one call so that the sequence itself is plain logic.
#pragma once

#include "base/diagnostics.h"
#include "base/hresult.h"
#include "base/smallstr.h"

enum class InstanceCheck {
  kFirst,           // this is the only copy: go on
  kAlreadyRunning,  // the running copy was brought to the front: stop without a message
  kOtherUser,       // the name exists but may not be opened: another Windows user runs the game
};

struct IStartupStages {
  virtual void LoadProviderName() = 0;
  virtual void RecordDisplayModes() = 0;
  virtual void ClearReturnToFullScreen() = 0;
  // Main initialisation.
  virtual void ApplyWindowLayout() = 0;
  virtual HRESULT LoadPluginImage() = 0;      // prepares the holder, then loads the plug-in image
  virtual HRESULT AttachPluginWindow() = 0;   // creates the plug-in's child window
  virtual HRESULT CreateExtensionHost() = 0;  // fails without a message box
  virtual void LoadExtensions() = 0;
  virtual HRESULT LoadStartScript() = 0;
  virtual void ApplyAddOns() = 0;
  virtual void RunStartScript() = 0;
  virtual void ReleaseExtensionHost() = 0;  // the local reference taken for start-up
  // After main initialisation.
  virtual void RestorePreferredDisplay() = 0;
  virtual InstanceCheck CheckSingleInstance() = 0;
  virtual void RegisterLoopHandlers() = 0;
  virtual void ShowErrorMessage(unsigned text_id) = 0;
};

// Runs the WM_CREATE sequence; 0 to go on, -1 to make window creation fail.
int RunCreateSequence(IStartupStages& stages);

// Passes every stage on to inner and reports each one's name and time to a diagnostics receiver.
class CReportedStartupStages : public IStartupStages {
 public:
  CReportedStartupStages(IStartupStages& inner, IDiagnostics& diagnostics) : inner_(inner), diagnostics_(diagnostics) {}
  void LoadProviderName() override;
  void RecordDisplayModes() override;
  void ClearReturnToFullScreen() override;
  void ApplyWindowLayout() override;
  HRESULT LoadPluginImage() override;
  HRESULT AttachPluginWindow() override;
  HRESULT CreateExtensionHost() override;
  void LoadExtensions() override;
  HRESULT LoadStartScript() override;
  void ApplyAddOns() override;
  void RunStartScript() override;
  void ReleaseExtensionHost() override;
  void RestorePreferredDisplay() override;
  InstanceCheck CheckSingleInstance() override;
  void RegisterLoopHandlers() override;
  void ShowErrorMessage(unsigned text_id) override { inner_.ShowErrorMessage(text_id); }

 private:
  template <class F>
  auto Timed(const char* stage, F f) -> decltype(f());
  IStartupStages& inner_;
  IDiagnostics& diagnostics_;
};

// The single-instance mutex name: the game name followed by a fixed suffix.
CSmallStr InstanceMutexName(const char* game_name);
// What the error code of creating the mutex means.
InstanceCheck InstanceCheckFromError(unsigned long last_error);
