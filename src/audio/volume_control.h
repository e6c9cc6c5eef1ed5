// The master volume and mute as the player sees them, and the report of changes made elsewhere
// (the system's volume control, another program).
#pragma once

struct CVolumeCallback {
  virtual void OnVolumeChange(int percent, bool muted) = 0;

 protected:
  ~CVolumeCallback() = default;
};

// Every operation answers false when the control is not ready (no mixer, or a step of its
// initialisation failed) or the mixer refused.
struct IVolumeControl {
  // Null stops the reports.
  virtual void SetCallback(CVolumeCallback* callback) = 0;
  virtual bool GetVolume(int* percent) = 0;
  virtual bool SetVolume(int percent) = 0;
  virtual bool GetMute(bool* muted) = 0;
  virtual bool SetMute(bool muted) = 0;
  virtual ~IVolumeControl() = default;
};
