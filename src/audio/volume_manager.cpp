/*
 * Owns a CVolumeControl, registers itself as its callback, and turns each reported change into a
 * result under the callback name, such as "40 1".
 */
#include "audio/volume_manager.h"

#include "audio/volume_control_win.h"
#include "audio/volume_text.h"

CVolumeControlManager::CVolumeControlManager(IMixer& mixer, ICommandResults* results)
    : control_(new CVolumeControl(mixer)), results_(results ? results : &noResults_) {
  control_->SetCallback(this);
}

// Stops the reports before control_ is destroyed.
CVolumeControlManager::~CVolumeControlManager() { control_->SetCallback(nullptr); }

void CVolumeControlManager::SetCallbackName(const char* name) { callbackName_ = name ? name : ""; }

void CVolumeControlManager::OnVolumeChange(int percent, bool muted) {
  // With no name, or a null or empty one, the change is dropped.
  if (callbackName_.IsEmpty()) return;
  results_->AddResultA(callbackName_, VolumeChangeText(percent, muted));
}
