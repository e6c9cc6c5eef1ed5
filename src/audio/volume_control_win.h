// CVolumeControl: mixer device 0, its speakers line and that line's volume and mute controls,
// with a hidden window of class "BGPLAYER_VolumeControl_Wnd" that receives the mixer's change
// messages.
//
// Threading: the window belongs to the thread that constructs the control, so change reports run
// on that thread's message loop; the player constructs it on its UI thread, and every call
// (destruction included) must come from there.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include "audio/mixer.h"
#include "audio/mixer_notify.h"
#include "audio/volume_control.h"
#include "framework/handles.h"

struct NotifyWindowTraits {
  static HWND Invalid() { return nullptr; }
  static void Free(HWND h) {
    if (::IsWindow(h)) ::DestroyWindow(h);
  }
};
using CNotifyWindow = CUniqueHandle<HWND, NotifyWindowTraits>;  // CreateWindowEx

class CVolumeControl final : public IVolumeControl {
 public:
  // Initialises at once; without a mixer device no window is created. A failing step leaves the
  // control not ready for good (there is no retry). `mixer` must outlive the control.
  explicit CVolumeControl(IMixer& mixer);
  ~CVolumeControl() override;
  CVolumeControl(const CVolumeControl&) = delete;
  CVolumeControl& operator=(const CVolumeControl&) = delete;

  void SetCallback(CVolumeCallback* callback) override { callback_ = callback; }
  bool GetVolume(int* percent) override;
  bool SetVolume(int percent) override;
  bool GetMute(bool* muted) override;
  bool SetMute(bool muted) override;

  bool IsReady() const { return ready_; }

 private:
  bool Initialise();
  bool FindControl(DWORD type, MIXERCONTROLA* control);
  void Shutdown();
  uint32_t Scale() const;
  void OnMixerMessage(UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  IMixer& mixer_;
  bool ready_ = false;
  // Declared before the mixer handle: the handle closes first, then the window it reports to goes.
  CNotifyWindow window_;
  CMixerHandle handle_;
  MIXERLINEA line_ = {};
  MIXERLINECONTROLSA request_ = {};
  MIXERCONTROLA volumeControl_ = {};
  MIXERCONTROLA muteControl_ = {};
  MIXERCONTROLDETAILS volumeDetails_ = {};
  MIXERCONTROLDETAILS muteDetails_ = {};
  DWORD volumeValue_ = 0;   // the volume request's details buffer
  BOOL muteValue_ = FALSE;  // the mute request's details buffer
  CVolumeCallback* callback_ = nullptr;
};
