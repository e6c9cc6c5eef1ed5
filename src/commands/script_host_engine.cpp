#include "commands/script_host_engine.h"

#include "script/script_engine.h"
#include "script/xml_reader.h"

HRESULT CScriptEngineHost::CallFunction(const char* name) { return engine_ ? engine_->CallFunction(name) : E_FAIL; }

HRESULT CScriptEngineHost::ListFunctions(const char* type, std::vector<CSmallStr>* names) {
  return engine_ ? engine_->ListFunctions(type, names) : E_FAIL;
}

HRESULT CScriptEngineHost::ExecuteText(const char* text) {
  if (!engine_) return E_FAIL;
  // A fresh parser per command: the statements run on its tree, which goes away afterwards.
  CXMLParser parser;
  if (!parser.Parse(text)) return E_FAIL;
  return engine_->Execute(parser.Top(), engine_->GlobalScope());
}
