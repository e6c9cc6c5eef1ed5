// The player's glue between the plug-in holder and the command processor, which know only their
// own seams: the processor's answers and variable reads go to the holder, and the movie's
// commands that the holder receives go to the processor.
#pragma once

#include <cstring>
#include <cwchar>

#include "base/diagnostics.h"
#include "base/text.h"
#include "commands/command_results.h"
#include "commands/fscommand_processor.h"
#include "pluginhost/flash_holder.h"
#include "pluginhost/notify_sink.h"
#include "script/script_engine.h"

class CHolderResults : public ICommandResults {
 public:
  void SetHolder(IFlashHolder* holder) { holder_ = holder; }
  // The engine whose unit of work pays for the answers made while it runs (the commands a script
  // sends): a script that makes megabytes of answers spends its work in a few statements.
  void SetEngine(CScriptEngine* engine) { engine_ = engine; }
  void AddResultA(const char* name, const char* text) override {
    if (engine_) engine_->SpendAnswerText(text ? std::strlen(text) : 0);
    if (IDiagnostics* diagnostics = Diagnostics())
      diagnostics->OnAnswer(AnsiToWide(name ? name : "").Text(), AnsiToWide(text ? text : "").Text());
    if (holder_) holder_->AddResultA(name, text);
  }
  void AddResultW(const wchar_t* name, const wchar_t* text) override {
    if (engine_) engine_->SpendAnswerText(text ? std::wcslen(text) : 0);
    if (IDiagnostics* diagnostics = Diagnostics()) diagnostics->OnAnswer(name ? name : L"", text ? text : L"");
    if (holder_) holder_->AddResultW(name, text);
  }
  HRESULT ReadMovieVariable(const wchar_t* name, CSmallStrW* value) override {
    return holder_ ? holder_->GetVariableW(name, value) : E_FAIL;
  }

 private:
  IFlashHolder* holder_ = nullptr;
  CScriptEngine* engine_ = nullptr;
};

class CCommandSink : public IFlashPlayerNotifySink {
 public:
  explicit CCommandSink(CFSCommandProcessor* processor) : processor_(processor) {}
  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) override {
    return processor_->OnFSCommand(command, argument);
  }
  HRESULT Notify(int, int, int, int) override { return E_NOTIMPL; }

 private:
  CFSCommandProcessor* processor_;
};
