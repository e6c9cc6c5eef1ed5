/*
 * Runs Initialise from the constructor. It opens mixer device 0 with a window callback, finds the
 * speakers destination line and that line's volume and mute controls, and prepares one details
 * request for each control. Each request points at a member buffer, so every get and set reuses
 * it. The hidden window's procedure finds the control through GWLP_USERDATA and passes messages to
 * OnMixerMessage, which filters them, reads the current volume and mute and reports both to the
 * callback. A failing step makes the constructor call Shutdown, which closes the handle, detaches
 * and destroys the window and drops the callback.
 */
#include <windows.h>
#include <mmsystem.h>

#include "audio/volume_control_win.h"
#include "audio/volume_scale.h"

namespace {

// Registered once per process; a later control accepts ERROR_CLASS_ALREADY_EXISTS.
const char kWindowClass[] = "BGPLAYER_VolumeControl_Wnd";

bool RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;  // 48 bytes on 32-bit
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = procedure;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  if (::RegisterClassExA(&wc)) return true;
  // Another control of this process registered it already, with this same procedure.
  return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// One channel and one 4-byte value (the DWORD volume or the BOOL mute). A get writes into the
// member that paDetails points at, and a set sends whatever that member holds.
void FillDetails(MIXERCONTROLDETAILS* details, DWORD controlId, void* value) {
  details->cbStruct = sizeof *details;
  details->dwControlID = controlId;
  details->cChannels = 1;
  details->cMultipleItems = 0;
  details->cbDetails = 4;
  details->paDetails = value;
}

}  // namespace

// handle_ keeps the same mixer, so the handle is closed through the IMixer that opened it.
CVolumeControl::CVolumeControl(IMixer& mixer) : mixer_(mixer), handle_(mixer) {
  ready_ = Initialise();
  // Shutdown undoes a partial start, for example destroying the window when Open failed.
  if (!ready_) Shutdown();
}

CVolumeControl::~CVolumeControl() { Shutdown(); }

bool CVolumeControl::Initialise() {
  // With no device, return before the class is registered, so no window exists.
  if (mixer_.GetNumDevs() == 0) return false;

  if (!RegisterWindowClass(&CVolumeControl::WindowProc)) return false;
  // Zero-sized, with no parent and never shown: it exists only to receive the mixer's messages.
  window_.Reset(
      ::CreateWindowExA(0, kWindowClass, "", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  if (!window_) return false;
  ::SetWindowLongPtrA(window_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  HMIXER handle = nullptr;
  // The window already points at the control, but ready_ stays false until the constructor sets
  // it, so OnMixerMessage drops any message that arrives during Initialise.
  if (mixer_.Open(&handle, 0, window_.Get(), CALLBACK_WINDOW | MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) return false;
  // Owned at once, so any later failing step closes it through Shutdown.
  handle_.Reset(handle);

  line_.cbStruct = sizeof line_;  // 168 bytes
  line_.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  // Looks the line up by component type and fills dwLineID, which FindControl and the notification
  // filter both use.
  if (mixer_.GetLineInfo(handle, &line_, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;

  if (!FindControl(MIXERCONTROL_CONTROLTYPE_VOLUME, &volumeControl_)) return false;
  if (!FindControl(MIXERCONTROL_CONTROLTYPE_MUTE, &muteControl_)) return false;

  FillDetails(&volumeDetails_, volumeControl_.dwControlID, &volumeValue_);
  FillDetails(&muteDetails_, muteControl_.dwControlID, &muteValue_);
  return true;
}

// request_ is reused for both lookups. ONEBYTYPE asks for the line's first control of that type
// and writes it into *control.
bool CVolumeControl::FindControl(DWORD type, MIXERCONTROLA* control) {
  request_.cbStruct = sizeof request_;  // 24 bytes
  request_.dwLineID = line_.dwLineID;
  request_.dwControlType = type;
  request_.cControls = 1;
  request_.cbmxctrl = sizeof *control;  // 148 bytes
  request_.pamxctrl = control;
  return mixer_.GetLineControls(handle_.Get(), &request_, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

void CVolumeControl::Shutdown() {
  // The handle closes before the window it reports to is destroyed.
  handle_.Reset();
  // A message still on its way finds no control.
  if (window_) ::SetWindowLongPtrA(window_.Get(), GWLP_USERDATA, 0);
  window_.Reset();
  SetCallback(nullptr);
  ready_ = false;
}

// For example, a maximum of 65535 gives M = 65535; a maximum of 0, or a control that is not ready,
// gives 1.
uint32_t CVolumeControl::Scale() const { return ScaleMaximum(ready_, volumeControl_.Bounds.dwMaximum); }

bool CVolumeControl::GetVolume(int* percent) {
  if (!ready_) return false;
  // On success the mixer has written into volumeValue_ through volumeDetails_. With M 65535, 26214
  // units give floor(2621400 / 65535) = 40.
  if (mixer_.GetControlDetails(handle_.Get(), &volumeDetails_, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
    return false;
  *percent = UnitsToPercent(volumeValue_, Scale());
  return true;
}

bool CVolumeControl::SetVolume(int percent) {
  if (!ready_) return false;
  // With M 65535, 40 % gives ceil(2621400 / 100) = 26214 units. Nothing is clamped.
  volumeValue_ = PercentToUnits(percent, Scale());
  return mixer_.SetControlDetails(handle_.Get(), &volumeDetails_, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool CVolumeControl::GetMute(bool* muted) {
  if (!ready_) return false;
  // Mute counts as on only when the value the mixer wrote is exactly 1.
  if (mixer_.GetControlDetails(handle_.Get(), &muteDetails_, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
    return false;
  *muted = muteValue_ == 1;
  return true;
}

bool CVolumeControl::SetMute(bool muted) {
  if (!ready_) return false;
  muteValue_ = muted ? 1 : 0;
  return mixer_.SetControlDetails(handle_.Get(), &muteDetails_, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

void CVolumeControl::OnMixerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Built from the current members on each message; after Shutdown the handle is null, so no real
  // message matches.
  MixerIds ids;
  ids.mixer = reinterpret_cast<uintptr_t>(handle_.Get());
  ids.line = line_.dwLineID;
  ids.volumeControl = volumeControl_.dwControlID;
  ids.muteControl = muteControl_.dwControlID;
  // Filter first; readiness and the callback are checked only for messages that count.
  if (!IsVolumeNotification(message, wParam, static_cast<uintptr_t>(lParam), ids)) return;
  if (!ready_ || !callback_) return;
  int percent = 0;
  bool muted = false;
  // Failed reads are ignored, so the report then carries 0 or false.
  GetVolume(&percent);
  GetMute(&muted);
  callback_->OnVolumeChange(percent, muted);
}

LRESULT CALLBACK CVolumeControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer is null before Initialise sets it and after Shutdown clears it; then the message
  // goes straight to DefWindowProc.
  auto* control = reinterpret_cast<CVolumeControl*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (control) {
    try {
      control->OnMixerMessage(message, wParam, lParam);
    } catch (...) {
      // No exception crosses a window procedure; the report is lost.
    }
  }
  // Every message, the mixer's included, still gets default handling.
  return ::DefWindowProcA(window, message, wParam, lParam);
}
