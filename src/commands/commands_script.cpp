// Calls into the start script's functions and statements.
#include "commands/fscommand_processor.h"

using namespace cmdfields;

void CFSCommandProcessor::CallFunction(const Command& c) { script_->CallFunction(CSmallStr(c.argument)); }

// Joins the names of the given type with the separator from the command text: names "a" and "b"
// with ',' answer "a,b"; a failed or empty listing answers "NULL".
void CFSCommandProcessor::EnumFunctions(const Command& c) {
  wchar_t sep;
  CSmallStrW type;
  if (!ParseListFunctions(c.text, c.layout, &sep, &type)) return;
  std::vector<CSmallStr> names;
  if (FAILED(script_->ListFunctions(CSmallStr(type), &names)) || names.empty()) {
    AddResultA(c.argument, "NULL");
    return;
  }
  // A one-character wide string, so the separator can go through the CSmallStr constructor.
  const wchar_t between[2] = {sep, 0};
  CSmallStr separator(between);
  CSmallStr joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) joined.Append(separator);
    joined.Append(names[i]);
  }
  AddResultA(c.argument, joined);
}

void CFSCommandProcessor::ExecuteScript(const Command& c) { script_->ExecuteText(CSmallStr(c.argument)); }
