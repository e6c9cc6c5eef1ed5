// The player's glue between the plug-in holder and the command processor, which know only their
// own seams: the holder the player talks to (the attached one or none), the processor's answers
// and variable reads going to it, and the movie's commands that the holder receives going to the
// processor.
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

// The holder while there is none (before the plug-in's window exists, after it is gone): what acts
// on the movie does nothing and succeeds, as the statements always did without a plug-in; what
// reads from the movie, hands it an answer or needs its window fails.
class CNullFlashHolder : public IMovieControl, public IMovieScripting, public IMovieWindow {
 public:
  HRESULT LoadMovie(int, const char*) override { return S_OK; }
  HRESULT RegisterDocument(int, const char*, int, const char*) override { return S_OK; }
  HRESULT OpenMovie(const char*) override { return S_OK; }
  HRESULT AddResultW(const wchar_t*, const wchar_t*) override { return E_FAIL; }
  HRESULT AddResultA(const char*, const char*) override { return E_FAIL; }
  HRESULT GetVariableW(const wchar_t*, CSmallStrW*) override { return E_FAIL; }
  HRESULT GetVariableA(const char*, CSmallStr*) override { return E_FAIL; }
  HRESULT SetPlayerFocus(int) override { return S_OK; }
  HRESULT SetWindowRect(int, int, int, int) override { return S_OK; }
  HRESULT AttachWindow(HWND) override { return E_FAIL; }
  HRESULT SetMovieSize(int, int) override { return S_OK; }
  HRESULT ResetInstance() override { return S_OK; }
  HRESULT PreTranslateMessage(MSG*) override { return E_FAIL; }
  HRESULT GetPlayerWindow(HWND* window) override {
    if (window) *window = nullptr;
    return E_FAIL;
  }
  HRESULT SetFlashVars(const wchar_t*) override { return S_OK; }
  HRESULT SetTag(int) override { return S_OK; }
  HRESULT CallFunction(const wchar_t*, VARIANT*, int, VARIANT*) override { return E_FAIL; }
  HRESULT SetCallbackName(const wchar_t*) override { return S_OK; }
};

// The holder the player talks to: the attached one, else the null holder.
class CAttachedHolder {
 public:
  CAttachedHolder() = default;
  CAttachedHolder(const CAttachedHolder&) = delete;
  CAttachedHolder& operator=(const CAttachedHolder&) = delete;

  IMovieControl& Movie() const { return roles_.movie ? *roles_.movie : none_; }
  IMovieScripting& Scripting() const { return roles_.scripting ? *roles_.scripting : none_; }
  IMovieWindow& Window() const { return roles_.window ? *roles_.window : none_; }
  bool Attached() const { return roles_.movie != nullptr; }
  // A holder is attached whole: roles with any of the three missing detach.
  void Attach(const HolderRoles& roles) {
    roles_ = roles.movie && roles.scripting && roles.window ? roles : HolderRoles();
  }
  template <class Holder>
  void Attach(Holder* holder) {
    Attach(HolderRoles::Of(holder));
  }

 private:
  mutable CNullFlashHolder none_;
  HolderRoles roles_;
};

class CHolderResults : public ICommandResults {
 public:
  // engine: whose unit of work pays for the answers made while it runs (the commands a script
  // sends), so that a script that makes megabytes of answers spends its work in a few statements.
  CHolderResults(const CAttachedHolder& holder, CScriptEngine& engine) : holder_(holder), engine_(engine) {}

  bool Receiving() override { return holder_.Attached(); }
  void AddResultA(const char* name, const char* text) override {
    engine_.SpendAnswerText(text ? std::strlen(text) : 0);
    IDiagnostics* diagnostics = Diagnostics();
    if (diagnostics && diagnostics->WantsDetail())
      diagnostics->OnAnswer(AnsiToWide(name ? name : "").Text(), AnsiToWide(text ? text : "").Text());
    holder_.Scripting().AddResultA(name, text);
  }
  void AddResultW(const wchar_t* name, const wchar_t* text) override {
    engine_.SpendAnswerText(text ? std::wcslen(text) : 0);
    IDiagnostics* diagnostics = Diagnostics();
    if (diagnostics && diagnostics->WantsDetail()) diagnostics->OnAnswer(name ? name : L"", text ? text : L"");
    holder_.Scripting().AddResultW(name, text);
  }
  HRESULT ReadMovieVariable(const wchar_t* name, CSmallStrW* value) override {
    return holder_.Scripting().GetVariableW(name, value);
  }

 private:
  const CAttachedHolder& holder_;
  CScriptEngine& engine_;
};

class CCommandSink : public IFlashPlayerNotifySink {
 public:
  explicit CCommandSink(CFSCommandProcessor* processor) : processor_(processor) {}
  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) override {
    return processor_->OnFSCommand(command, argument);
  }

 private:
  CFSCommandProcessor* processor_;
};
