// The Windows multimedia mixer calls the volume control makes, one for one with winmm, so a fake
// can stand in for a system without a mixer or with a scripted one. Every call answers an
// MMRESULT (MMSYSERR_NOERROR = 0 on success); flags are passed through unchanged.
#pragma once

#include <windows.h>
#include <mmsystem.h>

struct IMixer {
  virtual UINT GetNumDevs() = 0;
  // Opens mixer `device`; its change messages go to `window` when flags ask for CALLBACK_WINDOW.
  virtual MMRESULT Open(HMIXER* mixer, UINT device, HWND window, DWORD flags) = 0;
  virtual MMRESULT GetLineInfo(HMIXER mixer, MIXERLINEA* line, DWORD flags) = 0;
  virtual MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLSA* request, DWORD flags) = 0;
  virtual MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
  virtual MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) = 0;
  virtual MMRESULT Close(HMIXER mixer) = 0;

 protected:
  ~IMixer() = default;
};

// An open mixer handle, closed exactly once through the mixer that opened it.
class CMixerHandle {
 public:
  explicit CMixerHandle(IMixer& mixer) : mixer_(mixer) {}
  CMixerHandle(const CMixerHandle&) = delete;
  CMixerHandle& operator=(const CMixerHandle&) = delete;
  ~CMixerHandle() { Reset(); }

  void Reset(HMIXER handle = nullptr) {
    HMIXER old = handle_;
    handle_ = handle;
    if (old) mixer_.Close(old);
  }
  HMIXER Get() const { return handle_; }

 private:
  IMixer& mixer_;
  HMIXER handle_ = nullptr;
};
