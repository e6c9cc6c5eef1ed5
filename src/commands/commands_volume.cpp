// The master volume and mute (VC*).
#include "base/numbers.h"
#include "commands/fscommand_processor.h"

using namespace cmdfields;

void CFSCommandProcessor::VolumeSetCallback(const Command& c) { volume_->SetCallbackName(CSmallStr(c.argument)); }

void CFSCommandProcessor::VolumeGet(const Command& c) {
  int percent = 0;
  // Without an answer name, or when the read fails, nothing is answered; the answer is the percent
  // as decimal text.
  if (!c.argument.IsEmpty() && volume_->GetVolume(&percent)) AddResultA(c.argument, DecimalText(percent));
}

void CFSCommandProcessor::VolumeSet(const Command& c) { volume_->SetVolume(ReadInt(c.argument, 0)); }

void CFSCommandProcessor::VolumeGetMute(const Command& c) {
  bool muted = false;
  if (!c.argument.IsEmpty() && volume_->GetMute(&muted)) AddResultA(c.argument, muted ? "1" : "0");
}

// Whatever IsOnText does not accept as on unmutes, so this command never leaves the mute state
// unchanged.
void CFSCommandProcessor::VolumeSetMute(const Command& c) { volume_->SetMute(IsOnText(c.argument)); }
