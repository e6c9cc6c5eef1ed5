// The system's mixer through winmm, bound on first use. Stateless: any number may exist.
#pragma once

#include "audio/mixer.h"

class CWinMixer : public IMixer {
 public:
  UINT GetNumDevs() override;
  MMRESULT Open(HMIXER* mixer, UINT device, HWND window, DWORD flags) override;
  MMRESULT GetLineInfo(HMIXER mixer, MIXERLINEA* line, DWORD flags) override;
  MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLSA* request, DWORD flags) override;
  MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
  MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override;
  MMRESULT Close(HMIXER mixer) override;
};
