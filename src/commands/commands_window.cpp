// Closing, minimising, the movie's place in the window, input switches and the mouse position.
#include "base/numbers.h"
#include "commands/fscommand_processor.h"

using namespace cmdfields;

namespace {
// "x<sep>y", the mouse answers' form.
CSmallStr MouseText(int x, wchar_t sep, int y) {
  // Builds the text from x, the separator and y: x 10, separator ',' and y 20 give "10,20".
  CSmallStr text = DecimalText(x);
  const wchar_t between[2] = {sep, 0};
  text.Append(CSmallStr(between));
  text.AppendInt(y);
  return text;
}
}  // namespace

void CFSCommandProcessor::Quit(const Command&) { window_->CloseGame(); }

void CFSCommandProcessor::Minimize(const Command&) { window_->Minimize(); }

void CFSCommandProcessor::MoviePosition(const Command& c) {
  int rect[4];
  // The four parsed numbers go to SetMovieRect in order; when the fields do not parse, the movie
  // keeps its place.
  if (ParseMovieRect(c.text, c.layout, rect)) window_->SetMovieRect(rect[0], rect[1], rect[2], rect[3]);
}

void CFSCommandProcessor::SetInput(const Command& c) {
  // ON and OFF match in any case; any other text leaves input as it is.
  if (c.argument.CompareNoCase(L"ON") == 0) input_->EnableInput(1);
  else if (c.argument.CompareNoCase(L"OFF") == 0) input_->EnableInput(0);
}

void CFSCommandProcessor::SetAutoRepeatKeys(const Command& c) {
  if (c.argument.CompareNoCase(L"ON") == 0) input_->EnableKeyRepeat(1);
  else if (c.argument.CompareNoCase(L"OFF") == 0) input_->EnableKeyRepeat(0);
}

void CFSCommandProcessor::SetMousePos(const Command& c) {
  wchar_t sep;
  int x, y;
  if (!ParseMousePos(c.text, c.layout, &sep, &x, &y)) return;
  // x and y go by pointer, and the answer reports them as they are after the call.
  input_->SetMousePos(&x, &y);
  if (!c.argument.IsEmpty()) AddResultA(c.argument, MouseText(x, sep, y));
}

void CFSCommandProcessor::GetMousePos(const Command& c) {
  wchar_t sep;
  if (!SeparatorOf(c.text, c.layout, &sep)) return;
  int x = 0, y = 0;
  // The result of the read is ignored, so a failed read answers "0<sep>0" from the initial values.
  input_->GetMousePos(&x, &y);
  if (!c.argument.IsEmpty()) AddResultA(c.argument, MouseText(x, sep, y));
}
