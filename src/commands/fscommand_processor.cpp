// The command table and the dispatch; the handlers live with their family in commands_*.cpp.
#include <windows.h>

#include "commands/fscommand_processor.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/diagnostics.h"
#include "framework/shell.h"
#include "script/value.h"

namespace {
unsigned long SystemTicks() { return GetTickCount(); }
}  // namespace

CFSCommandProcessor::CFSCommandProcessor() : shell_(&SystemShell()), ticks_(SystemTicks) {
  using P = CFSCommandProcessor;
  // Table order is search order before the first command; a code is never a prefix of another.
  // `true`: the row only answers.
  struct Entry {
    const wchar_t* code;
    Handler handler;
    bool answers;
    const wchar_t* failure = nullptr;
  };
  static const Entry kRows[] = {
      {L"SPCR", &P::SetRatioPreference, false},
      {L"GPCR", &P::GetRatioPreference, true},
      {L"OSFC", &P::SetFavorPreference, false},
      {L"OFSR", &P::GetFavorPreference, true},
      {L"RLCR", &P::ReapplyResolution, false},
      {L"CALL", &P::CallFunction, false},
      {L"EF", &P::EnumFunctions, true, L"NULL"},
      {L"EXEC", &P::ExecuteScript, false},
      {L"Q", &P::Quit, false},
      {L"MIN", &P::Minimize, false},
      {L"SF", &P::SetFull, false},
      {L"LF", &P::LeaveFull, false},
      {L"GF", &P::GetFull, true},
      {L"SCR", &P::ScreenSize, true},
      {L"FP", &P::MoviePosition, false},
      {L"PLUGIN_CREATE", &P::PluginCreate, true, L"NULL"},
      {L"PLUGIN_METHOD", &P::PluginMethod, true, L"NULL"},
      {L"PLUGIN_PROPGET", &P::PluginPropGet, true, L"NULL"},
      {L"SK", &P::SetKey, false},
      {L"LK", &P::LoadKey, true, L"unknown"},
      {L"SUK", &P::SetUserKey, false},
      {L"LUK", &P::LoadUserKey, true, L"unknown"},
      {L"ES", &P::EnumSaves, true, L"<empty/>"},
      {L"GS", &P::GetSave, true, L"error"},
      {L"SS", &P::SetSave, false},
      {L"RS", &P::RemoveSave, false},
      {L"GHS", &P::GetHighScores, true, L"<empty/>"},
      {L"SHS", &P::SetHighScore, false},
      {L"IHS", &P::InsertHighScore, true},
      {L"SHIP", &P::SetHighScoreInPlace, false},
      {L"SEF", &P::SaveExternalFile, false},
      {L"GBD", &P::GetBaseDirectory, true},
      {L"CVURL", &P::ConvertUrl, true},
      {L"SINPUT", &P::SetInput, false},
      {L"SARKEYS", &P::SetAutoRepeatKeys, false},
      {L"SMP", &P::SetMousePos, false},
      {L"GMP", &P::GetMousePos, true},
      {L"GWS", &P::GetWindowSize, true},
      {L"VCSC", &P::VolumeSetCallback, false},
      {L"VCGV", &P::VolumeGet, true},
      {L"VCSV", &P::VolumeSet, false},
      {L"VCGM", &P::VolumeGetMute, true},
      {L"VCSM", &P::VolumeSetMute, false},
      {L"HNR", &P::HaveNativeResolution, false},
      {L"RBR", &P::ReportResize, false},
      {L"SW", &P::SetWallpaper, false},
  };
  for (const Entry& e : kRows) table_.Add(e.code, Row{e.handler, e.answers, cmdfields::LayoutOf(e.code), e.failure});
}

CFSCommandProcessor::~CFSCommandProcessor() { ReleaseExtensionObjects(); }

void CFSCommandProcessor::SetDilator(IFSCommandDilator* dilator) { dilator_ = dilator ? dilator : &null_dilator_; }
void CFSCommandProcessor::SetScriptHost(IScriptHost* host) { script_ = host ? host : &null_script_; }
void CFSCommandProcessor::SetExtensionHost(IExtensionHost* host) { extensions_ = host ? host : &null_extensions_; }
void CFSCommandProcessor::SetVolumeManager(IVolumeManager* volume) { volume_ = volume ? volume : &null_volume_; }
void CFSCommandProcessor::SetShell(IShell* shell) { shell_ = shell ? shell : &SystemShell(); }

HRESULT CFSCommandProcessor::OnFSCommand(const wchar_t* command, const wchar_t* argument) {
  if (!command) return E_INVALIDARG;
  CSmallStrW sent(command);
  CSmallStrW upper(sent);
  upper.MakeUpper();
  CSmallStrW arg(argument ? argument : L"");
  IDiagnostics* diagnostics = Diagnostics();
  const double start = diagnostics ? DiagnosticsClockMs() : 0;
  auto entry = table_.Match(upper.Text());
  if (diagnostics) diagnostics->OnCommandStarting(entry == table_.End() ? nullptr : entry->code);
  if (entry == table_.End()) {
    if (diagnostics) diagnostics->OnCommand(sent.Text(), arg.Text(), false, DiagnosticsClockMs() - start);
    return S_OK;
  }
  const Row row = entry->row;  // a copy: the handler may dispatch again and move entries
  if (!row.answers || results_) {
    const Command c{sent, arg, row.layout};
    // A command a script sends runs inside another: the outer one's failure answer comes back.
    struct Failure {
      const wchar_t*& current;
      const wchar_t* outer;
      ~Failure() { current = outer; }
    } restore{failure_, failure_};
    failure_ = row.failure;
    try {
      (this->*row.handler)(c);
    } catch (const std::bad_alloc&) {
      AnswerFailure(row, c);
    } catch (const ValueError&) {
      AnswerFailure(row, c);
    }
  }
  table_.MoveToFront(entry);
  if (diagnostics) diagnostics->OnCommand(sent.Text(), arg.Text(), true, DiagnosticsClockMs() - start);
  return S_OK;
}

void CFSCommandProcessor::ReleaseExtensionObjects() {
  // Empty the map first: a Release may re-enter the processor.
  std::map<CSmallStr, CComPtr<IExtensionObject>> objects;
  objects.swap(objects_);
}

void CFSCommandProcessor::AddResultA(const CSmallStrW& name, const char* text) {
  if (!results_) return;
  if (text && std::strlen(text) > kMaxAnswerCharacters) {
    if (failure_) results_->AddResultW(name, failure_);
    return;
  }
  results_->AddResultA(CSmallStr(name), text);
}

void CFSCommandProcessor::AddResultW(const CSmallStrW& name, const wchar_t* text) {
  if (!results_) return;
  if (text && std::wcslen(text) > kMaxAnswerCharacters) text = failure_;
  if (text) results_->AddResultW(name, text);
}

void CFSCommandProcessor::AnswerFailure(const Row& row, const Command& c) {
  if (!row.failure || !results_) return;
  // The extension rows name their answer in the command text; the others name it with A.
  CSmallStrW name = c.argument;
  wchar_t sep;
  CSmallStrW objectVar;
  if (row.handler == &CFSCommandProcessor::PluginCreate && !cmdfields::ParsePluginCreate(c.text, c.layout, &name))
    return;
  if ((row.handler == &CFSCommandProcessor::PluginMethod || row.handler == &CFSCommandProcessor::PluginPropGet) &&
      !cmdfields::ParsePluginTarget(c.text, c.layout, &sep, &objectVar, &name))
    return;
  results_->AddResultW(name, row.failure);
}
