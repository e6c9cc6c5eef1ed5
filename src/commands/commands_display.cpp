// Display preferences, full screen and the window's size reports.
#include "base/numbers.h"
#include "commands/fscommand_processor.h"

using namespace cmdfields;

void CFSCommandProcessor::SetRatioPreference(const Command& c) {
  // Any text other than the on forms, including an empty argument, sets the preference to 0.
  display_->SetRatioPreference(IsOnText(c.argument) ? 1 : 0);
}

void CFSCommandProcessor::GetRatioPreference(const Command& c) {
  int value = 0;  // the preset answers when the call fails
  display_->GetRatioPreference(&value);
  AddResultA(c.argument, value ? "1" : "0");
}

void CFSCommandProcessor::SetFavorPreference(const Command& c) {
  display_->SetFavorPreference(IsOnText(c.argument) ? 1 : 0);
}

void CFSCommandProcessor::GetFavorPreference(const Command& c) {
  // Preset to 1, so a failed or missing display answers "1".
  int value = 1;
  display_->GetFavorPreference(&value);
  AddResultA(c.argument, value ? "1" : "0");
}

void CFSCommandProcessor::ReapplyResolution(const Command&) { display_->ReapplyResolution(); }

void CFSCommandProcessor::SetScalePreference(const Command& c) {
  display_->SetScalePreference(IsOnText(c.argument) ? 1 : 0);
}

void CFSCommandProcessor::GetScalePreference(const Command& c) {
  int value = 0;  // a player without a display switches the mode
  display_->GetScalePreference(&value);
  AddResultA(c.argument, value ? "1" : "0");
}

void CFSCommandProcessor::SetFull(const Command&) { display_->SetFullScreen(1); }

void CFSCommandProcessor::LeaveFull(const Command&) { display_->SetFullScreen(0); }

void CFSCommandProcessor::GetFull(const Command& c) {
  int flag = 0;
  // Unlike the preference getters, which answer their preset, a failure here gives no answer at
  // all.
  if (FAILED(display_->GetFullScreen(&flag))) return;
  AddResultA(c.argument, flag ? "on" : "off");
}

void CFSCommandProcessor::ScreenSize(const Command& c) {
  // The third number is preset to 0: the display code fills only width and height.
  int width = 0, height = 0, third = 0;
  // The answer is three numbers separated by spaces, such as "1920 1080 0"; a failed call gives no
  // answer.
  if (FAILED(display_->GetScreenSize(&width, &height, &third))) return;
  CSmallStr text = DecimalText(width);
  text.Append(' ');
  text.AppendInt(height);
  text.Append(' ');
  text.AppendInt(third);
  AddResultA(c.argument, text);
}

void CFSCommandProcessor::GetWindowSize(const Command& c) {
  int width = 0, height = 0;
  // The answer is the two numbers separated by a space, such as "800 600"; a failed call gives no
  // answer.
  if (FAILED(display_->GetWindowSize(&width, &height))) return;
  CSmallStr text = DecimalText(width);
  text.Append(' ');
  text.AppendInt(height);
  AddResultA(c.argument, text);
}

void CFSCommandProcessor::HaveNativeResolution(const Command&) { display_->ReportNativeResolution(); }

void CFSCommandProcessor::ReportResize(const Command&) { display_->ReportResize(); }
