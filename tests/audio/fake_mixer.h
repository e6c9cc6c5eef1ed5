// A scripted mixer: one device with a speakers line (id 7), a volume control (id 21, maximum
// 65535) and a mute control (id 22). Every call lands in `log` as a short line; a request whose
// fixed fields differ from the 32-bit winmm layout the control must send lands in `errors`.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "audio/mixer.h"

// The class name expected for the control's hidden notification window; FindVolumeWindow and the
// tests match windows against it.
const char kVolumeWindowClass[] = "BGPLAYER_VolumeControl_Wnd";

// EnumThreadWindows callback: a window of another class returns TRUE to keep the walk going, while
// the first match is stored through `out` and FALSE stops the walk.
inline BOOL CALLBACK MatchVolumeWindow(HWND window, LPARAM out) {
  // Zero-filled so that an unnamed window compares as empty; GetClassNameA cuts longer class names
  // to fit, so those cannot match.
  char name[64] = {};
  ::GetClassNameA(window, name, sizeof name);
  if (std::string(name) != kVolumeWindowClass) return TRUE;
  *reinterpret_cast<HWND*>(out) = window;
  return FALSE;
}

// The notification window of that class owned by this thread, or null.
inline HWND FindVolumeWindow() {
  // Stays null when no window of this thread has the class.
  HWND found = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), MatchVolumeWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Each method logs first and checks second, so a malformed request still shows in `log` and its
// error names the current call.
class FakeMixer : public IMixer {
 public:
  static constexpr DWORD kLine = 7, kVolume = 21, kMute = 22;
  // The only handle that Open hands out; every other method records an error when given any other
  // handle.
  const HMIXER handle = reinterpret_cast<HMIXER>(0x5150);

  // Set to 0 to make the control find no device.
  UINT devices = 1;
  // Reported as the upper bound of the volume control; the mute control always reports 1.
  DWORD maximum = 65535;
  DWORD volume = 0;  // what the volume control holds, in units
  DWORD mute = 0;
  // Operations that answer MMSYSERR_ERROR: "Open", "GetLineInfo", "volume", "mute" (finding that
  // control), "GetDetails", "SetDetails".
  std::set<std::string> failing;
  std::vector<std::string> log;
  std::vector<std::string> errors;

  // Joins the log with ';' and no trailing separator, the form that the tests' expected strings
  // use.
  std::string Log() const {
    std::string s;
    for (size_t i = 0; i < log.size(); ++i) s += (i ? ";" : "") + log[i];
    return s;
  }

  UINT GetNumDevs() override {
    log.push_back("GetNumDevs");
    return devices;
  }
  // Logs the device, the window's class name (or "no window") and the flags in hex before any
  // failure, so a failed open still appears; on failure *mixer is left as it was.
  MMRESULT Open(HMIXER* mixer, UINT device, HWND window, DWORD flags) override {
    char name[64] = "no window";
    if (window) ::GetClassNameA(window, name, sizeof name);
    log.push_back("Open(" + std::to_string(device) + "," + name + "," + Hex(flags) + ")");
    if (Fails("Open")) return MMSYSERR_ERROR;
    *mixer = handle;
    return MMSYSERR_NOERROR;
  }
  // The size, flags and component type must equal the fixed values of the request. A mismatch is
  // recorded in `errors`, but the call still goes on.
  MMRESULT GetLineInfo(HMIXER mixer, MIXERLINEA* line, DWORD flags) override {
    log.push_back("GetLineInfo");
    Check(mixer);
    if (line->cbStruct != 168 || flags != 3 || line->dwComponentType != 4) Error("line info request");
    if (Fails("GetLineInfo")) return MMSYSERR_ERROR;
    // Answers with the speakers line as kLine, with two controls.
    line->dwLineID = kLine;
    line->cControls = 2;
    return MMSYSERR_NOERROR;
  }
  MMRESULT GetLineControls(HMIXER mixer, MIXERLINECONTROLSA* request, DWORD flags) override {
    // The two known control types are labelled "volume" and "mute" and any other type is logged in
    // hex; the label is also the key looked up in `failing`.
    std::string type = request->dwControlType == 0x50030001   ? "volume"
                       : request->dwControlType == 0x20010002 ? "mute"
                                                              : Hex(request->dwControlType);
    log.push_back("GetLineControls(" + std::to_string(request->dwLineID) + "," + type + ")");
    Check(mixer);
    // Exactly one control must be asked for, with the 32-bit control size and a buffer to fill.
    if (request->cbStruct != 24 || flags != 2 || request->cControls != 1 || request->cbmxctrl != 148 ||
        !request->pamxctrl)
      Error("line controls request");
    if (Fails(type)) return MMSYSERR_ERROR;
    MIXERCONTROLA* control = request->pamxctrl;
    control->cbStruct = 148;
    control->dwControlType = request->dwControlType;
    // Any type not labelled "volume" gets the mute id and the mute bounds.
    control->dwControlID = type == "volume" ? kVolume : kMute;
    control->Bounds.dwMinimum = 0;
    control->Bounds.dwMaximum = type == "volume" ? maximum : 1;
    return MMSYSERR_NOERROR;
  }
  // Writes one DWORD into the caller's buffer: the volume for kVolume, and the mute value for
  // every other control id.
  MMRESULT GetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override {
    log.push_back("GetDetails(" + std::to_string(details->dwControlID) + ")");
    CheckDetails(mixer, details, flags);
    if (Fails("GetDetails")) return MMSYSERR_ERROR;
    *static_cast<DWORD*>(details->paDetails) = details->dwControlID == kVolume ? volume : mute;
    return MMSYSERR_NOERROR;
  }
  MMRESULT SetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) override {
    // The value is read and logged before the request is checked.
    DWORD value = *static_cast<DWORD*>(details->paDetails);
    log.push_back("SetDetails(" + std::to_string(details->dwControlID) + "," + std::to_string(value) + ")");
    CheckDetails(mixer, details, flags);
    if (Fails("SetDetails")) return MMSYSERR_ERROR;
    (details->dwControlID == kVolume ? volume : mute) = value;
    return MMSYSERR_NOERROR;
  }
  // Always succeeds; only the handle is checked.
  MMRESULT Close(HMIXER mixer) override {
    log.push_back("Close");
    Check(mixer);
    return MMSYSERR_NOERROR;
  }

 private:
  static std::string Hex(DWORD v) {
    char text[16];
    // Eight upper-case hex digits after "0x", which fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(v));
    return text;
  }
  bool Fails(const std::string& op) const { return failing.count(op) != 0; }
  // Tagged with the log size. Since each method logs before it checks, this is the 1-based number
  // of the call being checked.
  void Error(const std::string& what) { errors.push_back(what + " at call " + std::to_string(log.size())); }
  void Check(HMIXER mixer) {
    if (mixer != handle) Error("wrong handle");
  }
  void CheckDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    Check(mixer);
    // A single channel, no multiple items, one 4-byte value, a buffer, and flags of 0.
    if (details->cbStruct != 24 || details->cChannels != 1 || details->cMultipleItems != 0 || details->cbDetails != 4 ||
        !details->paDetails || flags != 0)
      Error("details request");
  }
};
