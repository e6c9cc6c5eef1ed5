// What the volume commands (VC*) need of the volume control manager: the change-callback name and
// the master volume and mute. Their answers go to the command results like every other answer.
#pragma once

#include "base/smallstr.h"

struct IVolumeManager {
  virtual void SetCallbackName(const char* name) = 0;
  virtual CSmallStr CallbackName() = 0;
  virtual bool GetVolume(int* percent) = 0;
  virtual bool SetVolume(int percent) = 0;
  virtual bool GetMute(bool* muted) = 0;
  virtual bool SetMute(bool muted) = 0;

 protected:
  ~IVolumeManager() = default;
};

// No mixer: keeps the callback name, every volume operation fails.
class CNullVolumeManager : public IVolumeManager {
 public:
  void SetCallbackName(const char* name) override { name_ = name; }
  CSmallStr CallbackName() override { return name_; }
  bool GetVolume(int*) override { return false; }
  bool SetVolume(int) override { return false; }
  bool GetMute(bool*) override { return false; }
  bool SetMute(bool) override { return false; }

 private:
  CSmallStr name_;
};
