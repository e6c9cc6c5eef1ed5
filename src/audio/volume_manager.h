// CVolumeControlManager: the volume commands' side of the mixer volume control. It forwards the
// commands' reads and writes and turns changes made elsewhere into a pending result for the
// movie: "<percent> <1|0>" under the change-callback name.
//
// The player owns one (no process-wide instance) and constructs it on its UI thread: the
// control's notification window belongs to that thread, so change reports reach the movie from
// the main message loop.
#pragma once

#include <memory>

#include "audio/mixer.h"
#include "audio/volume_control.h"
#include "base/smallstr.h"
#include "commands/command_results.h"
#include "commands/volume_iface.h"

class CVolumeControlManager final : public IVolumeManager, public CVolumeCallback {
 public:
  // Builds the volume control over `mixer` (which must outlive the manager) and listens to it.
  // Change reports go to results (null: nowhere).
  explicit CVolumeControlManager(IMixer& mixer, ICommandResults* results = nullptr);
  ~CVolumeControlManager();
  CVolumeControlManager(const CVolumeControlManager&) = delete;
  CVolumeControlManager& operator=(const CVolumeControlManager&) = delete;

  void SetCallbackName(const char* name) override;
  CSmallStr CallbackName() override { return callbackName_; }
  bool GetVolume(int* percent) override { return control_->GetVolume(percent); }
  bool SetVolume(int percent) override { return control_->SetVolume(percent); }
  bool GetMute(bool* muted) override { return control_->GetMute(muted); }
  bool SetMute(bool muted) override { return control_->SetMute(muted); }

  void OnVolumeChange(int percent, bool muted) override;

 private:
  std::unique_ptr<IVolumeControl> control_;
  CNullCommandResults noResults_;
  ICommandResults* results_;
  CSmallStr callbackName_;
};

// The manager as the player holds it: built by the first volume command, not at start. Opening
// the mixer (its library, the audio drivers, the notification window) is a cost most games never
// need, and change reports only matter once a command has named a callback.
class CVolumeOnFirstUse final : public IVolumeManager {
 public:
  // `mixer` must outlive this object; results may be null.
  explicit CVolumeOnFirstUse(IMixer& mixer, ICommandResults* results = nullptr) : mixer_(mixer), results_(results) {}

  void SetCallbackName(const char* name) override { Manager().SetCallbackName(name); }
  CSmallStr CallbackName() override { return manager_ ? manager_->CallbackName() : CSmallStr(); }
  bool GetVolume(int* percent) override { return Manager().GetVolume(percent); }
  bool SetVolume(int percent) override { return Manager().SetVolume(percent); }
  bool GetMute(bool* muted) override { return Manager().GetMute(muted); }
  bool SetMute(bool muted) override { return Manager().SetMute(muted); }

  bool Built() const { return manager_ != nullptr; }

 private:
  CVolumeControlManager& Manager() {
    if (!manager_) manager_.reset(new CVolumeControlManager(mixer_, results_));
    return *manager_;
  }

  IMixer& mixer_;
  ICommandResults* results_;
  std::unique_ptr<CVolumeControlManager> manager_;
};
