/*
 * Matches one mixer window message against the ids the volume control found: wParam carries the
 * sending mixer's handle, lParam the changed line or control id.
 */
#include "audio/mixer_notify.h"

bool IsVolumeNotification(uint32_t message, uintptr_t wParam, uintptr_t lParam, const MixerIds& ids) {
  // A message from any other mixer handle is rejected before its line or control id is looked at.
  if (wParam != ids.mixer) return false;
  if (message == kMixerLineChange) return lParam == ids.line;
  if (message == kMixerControlChange) return lParam == ids.volumeControl || lParam == ids.muteControl;
  return false;
}
