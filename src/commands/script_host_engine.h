// The player's script engine seen as the command processor's script host.
#pragma once

#include "commands/script_host.h"

class CScriptEngine;

class CScriptEngineHost : public IScriptHost {
 public:
  // Without an engine every call fails.
  explicit CScriptEngineHost(CScriptEngine* engine = nullptr) : engine_(engine) {}

  HRESULT CallFunction(const char* name) override;
  HRESULT ListFunctions(const char* type, std::vector<CSmallStr>* names) override;
  HRESULT ExecuteText(const char* text) override;

 private:
  CScriptEngine* engine_;
};
