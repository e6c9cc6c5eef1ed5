#include <windows.h>
#include <mmsystem.h>

#include "audio/mixer_win.h"

namespace {
HMIXEROBJ Object(HMIXER mixer) { return reinterpret_cast<HMIXEROBJ>(mixer); }
}  // namespace

UINT CWinMixer::GetNumDevs() { return ::mixerGetNumDevs(); }

MMRESULT CWinMixer::Open(HMIXER* mixer, UINT device, HWND window, DWORD flags) {
  return ::mixerOpen(mixer, device, reinterpret_cast<DWORD_PTR>(window), 0, flags);
}

MMRESULT CWinMixer::GetLineInfo(HMIXER mixer, MIXERLINEA* line, DWORD flags) {
  return ::mixerGetLineInfoA(Object(mixer), line, flags);
}

MMRESULT CWinMixer::GetLineControls(HMIXER mixer, MIXERLINECONTROLSA* request, DWORD flags) {
  return ::mixerGetLineControlsA(Object(mixer), request, flags);
}

MMRESULT CWinMixer::GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return ::mixerGetControlDetailsA(Object(mixer), details, flags);
}

MMRESULT CWinMixer::SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return ::mixerSetControlDetails(Object(mixer), details, flags);
}

MMRESULT CWinMixer::Close(HMIXER mixer) { return ::mixerClose(mixer); }
