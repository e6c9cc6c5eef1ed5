// Display preferences, full screen and the window's size reports.
#include "base/numbers.h"
#include "commands/fscommand_processor.h"

using namespace cmdfields;

void CFSCommandProcessor::SetRatioPreference(const Command& c) {
  dilator_->SetRatioPreference(IsOnText(c.argument) ? 1 : 0);
}

void CFSCommandProcessor::GetRatioPreference(const Command& c) {
  int value = 0;  // the preset answers when the call fails
  dilator_->GetRatioPreference(&value);
  AddResultA(c.argument, value ? "1" : "0");
}

void CFSCommandProcessor::SetFavorPreference(const Command& c) {
  dilator_->SetFavorPreference(IsOnText(c.argument) ? 1 : 0);
}

void CFSCommandProcessor::GetFavorPreference(const Command& c) {
  int value = 1;
  dilator_->GetFavorPreference(&value);
  AddResultA(c.argument, value ? "1" : "0");
}

void CFSCommandProcessor::ReapplyResolution(const Command&) { dilator_->ReapplyResolution(); }

void CFSCommandProcessor::SetFull(const Command&) { dilator_->SetFullScreen(1); }

void CFSCommandProcessor::LeaveFull(const Command&) { dilator_->SetFullScreen(0); }

void CFSCommandProcessor::GetFull(const Command& c) {
  int flag = 0;
  if (FAILED(dilator_->GetFullScreen(&flag))) return;
  AddResultA(c.argument, flag ? "on" : "off");
}

void CFSCommandProcessor::ScreenSize(const Command& c) {
  // The third number is preset to 0: the display code fills only width and height.
  int width = 0, height = 0, third = 0;
  if (FAILED(dilator_->GetScreenSize(&width, &height, &third))) return;
  CSmallStr text = DecimalText(width);
  text.Append(' ');
  text.AppendInt(height);
  text.Append(' ');
  text.AppendInt(third);
  AddResultA(c.argument, text);
}

void CFSCommandProcessor::MoviePosition(const Command& c) {
  int rect[4];
  if (ParseMovieRect(c.text, c.layout, rect)) dilator_->SetMovieRect(rect[0], rect[1], rect[2], rect[3]);
}

void CFSCommandProcessor::GetWindowSize(const Command& c) {
  int width = 0, height = 0;
  if (FAILED(dilator_->GetWindowSize(&width, &height))) return;
  CSmallStr text = DecimalText(width);
  text.Append(' ');
  text.AppendInt(height);
  AddResultA(c.argument, text);
}

void CFSCommandProcessor::HaveNativeResolution(const Command&) { dilator_->ReportNativeResolution(); }

void CFSCommandProcessor::ReportResize(const Command&) { dilator_->ReportResize(); }
