/*
 * Variable scopes chained to a parent: lookups and assignments try this scope's map, then walk up
 * the parent chain, while a declaration only touches this scope. The main frame's scope answers
 * CURRENTTIME itself before its own variables.
 */
#include <windows.h>

#include <cstring>

#include "script/script_engine.h"

CExecContext::~CExecContext() = default;

HRESULT CExecContext::GetVariable(const char* name, Value* out) {
  if (!name) return E_FAIL;
  auto it = variables_.find(CSmallStr(name));
  if (it != variables_.end()) {
    if (out) *out = it->second;
    return S_OK;
  }
  // A name found in no scope of the chain fails.
  return parent_ ? parent_->GetVariable(name, out) : E_FAIL;
}

HRESULT CExecContext::DeclareVariable(const char* name, const Value& value) {
  if (!name) return E_FAIL;
  CSmallStr key(name);
  if (variables_.count(key)) return E_FAIL;
  key.Trim();
  if (!key.RawText()) key = "";    // never a key without text: it would not order in the map
  variables_.emplace(key, value);  // no effect when the trimmed name is already there
  return S_OK;
}

HRESULT CExecContext::SetVariable(const char* name, const Value& value) {
  if (!name) return E_FAIL;
  auto it = variables_.find(CSmallStr(name));
  if (it != variables_.end()) {
    it->second = value;
    return S_OK;
  }
  // Assignment never creates a variable: only a name some ancestor already holds is passed up.
  if (parent_ && SUCCEEDED(parent_->GetVariable(name, nullptr))) return parent_->SetVariable(name, value);
  return E_FAIL;
}

HRESULT CMainFrameCtx::GetVariable(const char* name, Value* out) {
  // Computed afresh on every lookup, so it shadows any declared variable of that name.
  if (name && std::strcmp(name, "CURRENTTIME") == 0) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[128] = "";
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, text, sizeof text);
    if (out) out->SetText(text);
    return S_OK;
  }
  return CExecContext::GetVariable(name, out);
}
