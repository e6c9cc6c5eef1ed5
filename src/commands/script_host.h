// What the command processor needs of the script engine (CALL, EF, EXEC). The player core adapts
// its CScriptEngine to this (CScriptEngineHost); tests use a fake.
#pragma once

#include <vector>

#include "base/hresult.h"
#include "base/smallstr.h"

struct IScriptHost {
  virtual HRESULT CallFunction(const char* name) = 0;
  virtual HRESULT ListFunctions(const char* type, std::vector<CSmallStr>* names) = 0;
  // Parses text as an XML document; when that succeeds, runs its top element's children as
  // statements in the engine's global scope.
  virtual HRESULT ExecuteText(const char* text) = 0;

 protected:
  ~IScriptHost() = default;
};

// No script: every call fails.
class CNullScriptHost : public IScriptHost {
 public:
  HRESULT CallFunction(const char*) override { return E_FAIL; }
  HRESULT ListFunctions(const char*, std::vector<CSmallStr>*) override { return E_FAIL; }
  HRESULT ExecuteText(const char*) override { return E_FAIL; }
};
