// The script interpreter: loading and preprocessing the start script, statements and functions.
#include "script/script_engine.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "base/numbers.h"
#include "content/paths.h"

namespace {

const char* const kStatements[] = {"var",   "assign",  "set",          "call",    "load",      "ref", "movie",
                                   "trace", "timeout", "timeinterval", "element", "fscommand", "if"};
enum Statement {
  kVar,
  kAssign,
  kSet,
  kCall,
  kLoad,
  kRef,
  kMovie,
  kTrace,
  kTimeout,
  kTimeInterval,
  kElement,
  kFsCommand,
  kIf
};

// Deeper nesting of function calls than this fails the call: a function that calls itself
// would otherwise run until the stack is exhausted.
const int kMaxCallDepth = 128;

bool Named(const CXMLElement* e, const char* name) { return e->Name().Compare(name) == 0; }

}  // namespace

// Where each element inserted by an include came from, to stop include cycles: an include whose
// file already lies on the chain of files that brought it in stays inert.
struct CScriptEngine::IncludeState {
  struct Chain {
    CSmallStr url;
    const Chain* outer;
  };
  std::deque<Chain> chains;
  std::unordered_map<const CXMLElement*, const Chain*> origin;

  const Chain* ChainOf(const CXMLElement* e) const {
    for (; e; e = e->Parent()) {
      auto it = origin.find(e);
      if (it != origin.end()) return it->second;
    }
    return nullptr;
  }
  static bool OnChain(const Chain* c, const CSmallStr& url) {
    for (; c; c = c->outer)
      if (c->url.CompareNoCase(url) == 0) return true;
    return false;
  }
};

CScriptEngine::CScriptEngine() = default;

CScriptEngine::~CScriptEngine() {
  script_.reset();
  documents_.clear();
  ClearVariables();
}

HRESULT CScriptEngine::LoadStartScript() {
  CXMLParser parser;
  HRESULT hr = LoadXml("init.xml", &parser, nullptr, loader_);
  if (FAILED(hr)) return hr;
  script_ = parser.Top()->Clone(true);
  script_->SetParent(nullptr);
  return PrepareScript(script_.get());
}

HRESULT CScriptEngine::PrepareScript(CXMLElement* top) {
  if (!top) return E_FAIL;
  IncludeState state;
  HRESULT hr = ExpandIncludes(top, &state);
  if (FAILED(hr)) return hr;

  for (size_t i = 0; i < top->ChildCount(); ++i) {
    CXMLElement* define = top->Child(i);
    if (!Named(define, "define")) continue;
    CSmallStr name = define->Attribute("name");
    if (name.IsEmpty()) continue;
    CSmallStr pattern("#");
    pattern.Append(name);
    pattern.Append("#");
    ApplyDefine(top, name, pattern, define->Attribute("value"));
    // Unwrapping a top-level ifdef shifts the children; carry on after this define.
    int at = top->IndexOf(define);
    if (at >= 0) i = static_cast<size_t>(at);
  }
  return S_OK;
}

HRESULT CScriptEngine::ExpandIncludes(CXMLElement* element, IncludeState* state) {
  // A rescan from the first child after each expansion would only revisit children that are
  // already settled (plain elements, or includes that stay inert), so the scan resumes at the
  // inserted children instead: linear in the number of children.
  size_t i = 0;
  while (i < element->ChildCount()) {
    CXMLElement* include = element->Child(i);
    if (Named(include, "include")) {
      CSmallStr url = include->Attribute("url");
      const IncludeState::Chain* chain = state->ChainOf(include);
      if (!url.IsEmpty() && !IncludeState::OnChain(chain, url)) {
        CXMLParser file;
        if (SUCCEEDED(LoadXml(url, &file, nullptr, loader_))) {
          size_t count = file.Top()->ChildCount();
          state->chains.push_back({url, chain});
          state->origin.erase(include);
          include->ReplaceWithChildrenOf(file.Top());
          for (size_t k = i; k < i + count; ++k) state->origin[element->Child(k)] = &state->chains.back();
          continue;
        }
      }
    }
    ++i;
  }
  for (size_t k = 0; k < element->ChildCount(); ++k) {
    HRESULT hr = ExpandIncludes(element->Child(k), state);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void CScriptEngine::ApplyDefine(CXMLElement* element, const CSmallStr& name, const CSmallStr& pattern,
                                const CSmallStr& value) {
  if (Named(element, "ifdef")) return;  // only its parent can unwrap it
  for (const auto& kv : element->Attributes()) {
    if (kv.second.value.Find(pattern) < 0) continue;
    CSmallStr replaced = kv.second.value;
    replaced.Replace(pattern, value);
    element->SetAttribute(kv.first, replaced);
  }
  size_t i = 0;
  while (i < element->ChildCount()) {
    CXMLElement* child = element->Child(i);
    if (Named(child, "ifdef")) {
      if (child->Attribute("name").Compare(name) == 0) {
        // Its children take its place and are walked next. Children before it are already done.
        child->Unwrap();
        continue;
      }
      ++i;
      continue;
    }
    ApplyDefine(child, name, pattern, value);
    ++i;
  }
}

HRESULT CScriptEngine::Execute(CXMLElement* element, CExecContext* scope) {
  if (!element) return S_OK;
  if (!scope) scope = this;
  for (size_t i = 0; i < element->ChildCount(); ++i) {
    CXMLElement* child = element->Child(i);
    for (int k = 0; k < static_cast<int>(sizeof kStatements / sizeof kStatements[0]); ++k) {
      if (child->Name().CompareNoCase(kStatements[k]) == 0) {
        if (observer_) observer_->BeforeStatement(child, scope);
        HRESULT hr = RunStatement(k, child, scope);  // a failing statement just has no effect
        if (observer_) observer_->AfterStatement(child, scope, hr);
        break;
      }
    }
  }
  return S_OK;
}

HRESULT CScriptEngine::EvaluateAttribute(CXMLElement* e, const char* attribute, CExecContext* scope, Value* out) {
  return Evaluate(e->Attribute(attribute), scope, out);
}

HRESULT CScriptEngine::RunStatement(int which, CXMLElement* e, CExecContext* scope) {
  switch (which) {
    case kVar: return DoVar(e, scope);
    case kAssign: return DoAssign(e, scope);
    case kSet: return DoSet(e, scope);
    case kCall: {
      CSmallStr name = e->Attribute("name");
      return name.IsEmpty() ? E_FAIL : CallFunction(name);
    }
    case kLoad: return player_ ? player_->LoadLayer(e) : E_FAIL;
    case kRef: return player_ ? player_->LoadReference(e) : E_FAIL;
    case kMovie: return player_ ? player_->StartMovie(e) : E_FAIL;
    case kTrace: {
      CSmallStr expr = e->Attribute("expr");
      if (expr.IsEmpty()) return S_OK;
      Value ignored;
      return Evaluate(expr, scope, &ignored);
    }
    case kTimeout: return DoTimer(e, false);
    case kTimeInterval: return DoTimer(e, true);
    case kElement: return DoElement(e, scope);
    case kFsCommand: return DoFsCommand(e, scope);
    case kIf: return DoIf(e, scope);
  }
  return E_FAIL;
}

HRESULT CScriptEngine::DoVar(CXMLElement* e, CExecContext* scope) {
  CSmallStr name = e->Attribute("name");
  if (name.IsEmpty()) return E_FAIL;
  Value v;
  if (FAILED(EvaluateAttribute(e, "expr", scope, &v))) return E_FAIL;
  if (SUCCEEDED(scope->DeclareVariable(name, v))) return S_OK;
  return scope->SetVariable(name, v);
}

HRESULT CScriptEngine::DoAssign(CXMLElement* e, CExecContext* scope) {
  CSmallStr name = e->Attribute("name");
  if (name.IsEmpty()) return E_FAIL;
  Value v;
  if (FAILED(EvaluateAttribute(e, "expr", scope, &v))) return E_FAIL;
  if (player_ && SUCCEEDED(player_->SetConfigValue(name, v, e->Attribute("__base__")))) return S_OK;
  if (SUCCEEDED(scope->SetVariable(name, v))) return S_OK;
  return scope->DeclareVariable(name, v);
}

HRESULT CScriptEngine::DoSet(CXMLElement* e, CExecContext* scope) {
  CSmallStr var = e->Attribute("var");
  if (var.IsEmpty()) return E_FAIL;
  Value v;
  if (e->GetAttribute("expr", nullptr)) {
    if (FAILED(EvaluateAttribute(e, "expr", scope, &v))) return E_FAIL;
  } else {
    CExecContext body(scope);
    Execute(e, &body);
    CSmallStr text;
    e->Serialize(&text, 0, true, false);
    v.SetText(text);
  }
  return player_ ? player_->AddResult(var, v) : E_FAIL;
}

HRESULT CScriptEngine::DoTimer(CXMLElement* e, bool interval) {
  CSmallStr value = e->Attribute("value");
  CSmallStr expr = e->Attribute("expr");
  if (value.IsEmpty() || expr.IsEmpty()) return E_FAIL;
  int delay = ParseIntSaturating(value);
  if (delay == 0 || !player_) return E_FAIL;
  return interval ? player_->SetInterval(delay, expr) : player_->SetTimeout(delay, expr);
}

HRESULT CScriptEngine::DoElement(CXMLElement* e, CExecContext* scope) {
  CSmallStr select = e->Attribute("select");
  CSmallStr url = e->Attribute("url");
  if (select.IsEmpty() || url.IsEmpty()) return E_FAIL;
  CSmallStr base = e->Attribute("__base__");
  if (base.IsEmpty()) {
    Value dbBase;
    if (SUCCEEDED(scope->GetVariable("DBBASE", &dbBase))) base = ValueToAnsi(dbBase);
  }
  CXMLParser* doc = GetDocument(ResolvePath(url, base));
  if (!doc) return E_FAIL;
  std::unique_ptr<CXMLElement> copy = doc->Top()->Clone(false);
  HRESULT hr = Select(doc->Top(), select, scope, copy.get());
  if (SUCCEEDED(hr)) e->ReplaceContent(copy.get());
  return hr;
}

HRESULT CScriptEngine::DoFsCommand(CXMLElement* e, CExecContext* scope) {
  CSmallStr nameExpr = e->Attribute("name");
  if (nameExpr.IsEmpty()) return E_FAIL;
  Value name, args;
  if (FAILED(Evaluate(nameExpr, scope, &name))) return E_FAIL;
  if (e->GetAttribute("args", nullptr) && FAILED(EvaluateAttribute(e, "args", scope, &args))) return E_FAIL;
  if (!player_) return E_FAIL;
  return player_->SendCommand(ValueToAnsi(name), ValueToAnsi(args));
}

HRESULT CScriptEngine::DoIf(CXMLElement* e, CExecContext* scope) {
  CSmallStr op = e->Attribute("op");
  op.Replace("&gt;", ">");
  op.Replace("&lt;", "<");
  Value a, b;
  if (FAILED(EvaluateAttribute(e, "expr1", scope, &a))) return E_FAIL;
  if (FAILED(EvaluateAttribute(e, "expr2", scope, &b))) return E_FAIL;
  bool result;
  if (op.CompareNoCase("==") == 0) {
    result = IsEqual(a, b);
  } else if (op.CompareNoCase("!=") == 0) {
    bool aNull = a.vt == VT_NULL, bNull = b.vt == VT_NULL;
    result = aNull != bNull || (!aNull && !bNull && !ValuesEqual(a, b));
  } else if (op.CompareNoCase(">") == 0) {
    result = IsGreater(a, b);
  } else if (op.CompareNoCase("<") == 0) {
    result = IsLess(a, b);
  } else if (op.CompareNoCase(">=") == 0) {
    result = IsGreaterOrEqual(a, b);
  } else if (op.CompareNoCase("<=") == 0) {
    result = IsLessOrEqual(a, b);
  } else {
    return E_FAIL;
  }
  if (!result) return S_OK;
  CExecContext body(scope);
  // The body runs on a copy: its statements may change the tree they stand in.
  std::unique_ptr<CXMLElement> copy = e->Clone(true);
  return Execute(copy.get(), &body);
}

HRESULT CScriptEngine::CallFunction(const char* name) {
  if (!name || !script_) return E_FAIL;
  for (size_t i = 0; i < script_->ChildCount(); ++i) {
    CXMLElement* f = script_->Child(i);
    if (!Named(f, "function") || f->Attribute("name").Compare(name) != 0) continue;
    if (callDepth_ >= kMaxCallDepth) return E_FAIL;
    ++callDepth_;
    CExecContext body(this);
    std::unique_ptr<CXMLElement> copy = f->Clone(true);
    HRESULT hr = Execute(copy.get(), &body);
    --callDepth_;
    return hr;
  }
  return S_OK;
}

HRESULT CScriptEngine::ListFunctions(const char* type, std::vector<CSmallStr>* out) {
  if (!script_ || !out) return E_FAIL;
  for (size_t i = 0; i < script_->ChildCount(); ++i) {
    CXMLElement* f = script_->Child(i);
    if (!Named(f, "function")) continue;
    CSmallStr t;
    if (!f->GetAttribute("type", &t) || t.Compare(type ? type : "") != 0) continue;
    out->push_back(f->Attribute("name"));
  }
  return S_OK;
}

CXMLParser* CScriptEngine::GetDocument(const char* path) {
  if (!path) return nullptr;
  CSmallStr key(path);
  auto it = documents_.find(key);
  if (it != documents_.end()) return it->second.get();
  auto parser = std::make_unique<CXMLParser>();
  if (FAILED(LoadXml(path, parser.get(), nullptr, loader_))) return nullptr;
  return documents_.emplace(key, std::move(parser)).first->second.get();
}
