/*
 * Forwards each IMixer call to winmm's mixer functions, which are looked up by name once, the
 * first time any call needs them. The function pointers live in a function-local static table. If
 * the library does not load or any one export is missing, the table is marked incomplete, and
 * every call then answers no devices or MMSYSERR_NODRIVER without touching a pointer.
 */
#include "audio/mixer_win.h"

#include <windows.h>
#include <mmsystem.h>

#include "framework/system_library.h"

namespace {
// The handle is handed on where winmm expects a mixer object.
HMIXEROBJ Object(HMIXER mixer) { return reinterpret_cast<HMIXEROBJ>(mixer); }

// winmm is bound on first use rather than imported: loading it, and the audio drivers it brings,
// is a cost every start paid although most games never touch the volume.
struct WinmmFunctions {
  UINT(WINAPI* getNumDevs)();
  MMRESULT(WINAPI* open)(HMIXER*, UINT, DWORD_PTR, DWORD_PTR, DWORD);
  MMRESULT(WINAPI* getLineInfo)(HMIXEROBJ, MIXERLINEA*, DWORD);
  MMRESULT(WINAPI* getLineControls)(HMIXEROBJ, MIXERLINECONTROLSA*, DWORD);
  MMRESULT(WINAPI* getControlDetails)(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD);
  MMRESULT(WINAPI* setControlDetails)(HMIXEROBJ, MIXERCONTROLDETAILS*, DWORD);
  MMRESULT(WINAPI* close)(HMIXER);
  bool complete;
};

// GetProcAddress answers a generic function pointer; the cast through void* gives the exact
// signature, and a missing export leaves the pointer null.
template <typename F>
void Bind(HMODULE module, const char* name, F* f) {
  *f = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

WinmmFunctions LoadWinmm() {
  // Zeroed, so every pointer stays null and complete stays false unless all are bound.
  WinmmFunctions f = {};
  HMODULE winmm = LoadSystemLibrary(L"winmm.dll");  // kept for the process's life
  if (!winmm) return f;
  Bind(winmm, "mixerGetNumDevs", &f.getNumDevs);
  Bind(winmm, "mixerOpen", &f.open);
  Bind(winmm, "mixerGetLineInfoA", &f.getLineInfo);
  Bind(winmm, "mixerGetLineControlsA", &f.getLineControls);
  Bind(winmm, "mixerGetControlDetailsA", &f.getControlDetails);
  Bind(winmm, "mixerSetControlDetails", &f.setControlDetails);
  Bind(winmm, "mixerClose", &f.close);
  // One missing export makes the whole set unusable, rather than failing call by call.
  f.complete = f.getNumDevs && f.open && f.getLineInfo && f.getLineControls && f.getControlDetails &&
               f.setControlDetails && f.close;
  return f;
}

const WinmmFunctions& Winmm() {
  // Built on the first call from any method; every later call reuses the same table.
  static const WinmmFunctions functions = LoadWinmm();
  return functions;
}
}  // namespace

// Without a complete winmm the system has no mixer to offer: no devices, every call fails.
UINT CWinMixer::GetNumDevs() { return Winmm().complete ? Winmm().getNumDevs() : 0; }

MMRESULT CWinMixer::Open(HMIXER* mixer, UINT device, HWND window, DWORD flags) {
  if (!Winmm().complete) return MMSYSERR_NODRIVER;
  // The window goes as the callback value with instance data 0, so its change messages carry only
  // the handle and the ids.
  return Winmm().open(mixer, device, reinterpret_cast<DWORD_PTR>(window), 0, flags);
}

MMRESULT CWinMixer::GetLineInfo(HMIXER mixer, MIXERLINEA* line, DWORD flags) {
  return Winmm().complete ? Winmm().getLineInfo(Object(mixer), line, flags) : MMSYSERR_NODRIVER;
}

MMRESULT CWinMixer::GetLineControls(HMIXER mixer, MIXERLINECONTROLSA* request, DWORD flags) {
  return Winmm().complete ? Winmm().getLineControls(Object(mixer), request, flags) : MMSYSERR_NODRIVER;
}

MMRESULT CWinMixer::GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return Winmm().complete ? Winmm().getControlDetails(Object(mixer), details, flags) : MMSYSERR_NODRIVER;
}

MMRESULT CWinMixer::SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return Winmm().complete ? Winmm().setControlDetails(Object(mixer), details, flags) : MMSYSERR_NODRIVER;
}

MMRESULT CWinMixer::Close(HMIXER mixer) { return Winmm().complete ? Winmm().close(mixer) : MMSYSERR_NODRIVER; }
