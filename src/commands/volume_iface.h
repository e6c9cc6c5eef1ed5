// What the volume commands (VC*) need of the volume control manager: the change-callback name,
// the master volume and mute, and the sink that receives their answers.
#pragma once

#include "base/smallstr.h"

struct IFlashHolder;

struct IVolumeManager {
  virtual void SetCallbackName(const char* name) = 0;
  virtual CSmallStr CallbackName() = 0;
  virtual bool GetVolume(int* percent) = 0;
  virtual bool SetVolume(int percent) = 0;
  virtual bool GetMute(bool* muted) = 0;
  virtual bool SetMute(bool muted) = 0;
  // Where VCGV and VCGM answers go; null when the manager has none.
  virtual IFlashHolder* ResultSink() = 0;

 protected:
  ~IVolumeManager() = default;
};
