// The script interpreter: loading and preprocessing the start script, statements and functions.
#include "script/script_engine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>

#include "base/numbers.h"
#include "content/paths.h"
#include "script/engine_levels.h"
#include "script/script_limits.h"

using namespace script_limits;

namespace {

using namespace script_statements;

// The statement an element makes, worked out from its name once and then kept with the element (a
// new name drops it, copies keep it).
Statement StatementOf(CXMLElement* e) {
  if (e->NameTag() == CXMLElement::kNoNameTag) e->SetNameTag(FindStatement(e->Name()));
  return static_cast<Statement>(e->NameTag());
}

// Resolves every element of a prepared tree, so that running it, and copies of it (function and if
// bodies), never looks at names. The tree is within kMaxTreeDepth.
void ResolveStatements(CXMLElement* e) {
  StatementOf(e);
  for (CXMLElement* c : e->Children()) ResolveStatements(c);
}

bool Named(const CXMLElement* e, const char* name) { return e->Name().Compare(name) == 0; }

size_t AttributeLength(const CXMLElement* e) {
  size_t n = 0;
  for (const auto& kv : e->Attributes())
    n += static_cast<size_t>(kv.first.GetLength()) + static_cast<size_t>(kv.second.value.GetLength());
  return n;
}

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
  int32_t nodes = 0;  // of the tree being prepared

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

CScriptEngine::CScriptEngine(const ScriptRoles& roles)
    : player_(roles.player ? roles.player : &noPlayer_),
      timers_(roles.timers ? roles.timers : &noTimers_),
      loader_(roles.loader) {}

CScriptEngine::~CScriptEngine() {
  script_.reset();
  documents_.clear();
  ClearVariables();
}

void CScriptEngine::StartUnit(int64_t limit) {
  work_ = Work();
  work_.limit = limit;
}

bool CScriptEngine::Spend(int64_t steps) {
  if (work_.spent) return false;
  work_.steps += steps;
  if (work_.steps > work_.limit) work_.spent = true;
  return !work_.spent;
}

bool CScriptEngine::SpendAnswerText(size_t characters) { return entries_ == 0 || SpendText(characters); }

bool CScriptEngine::SpendText(size_t n) { return Spend(1 + static_cast<int64_t>(n / kCharactersPerStep)); }

bool CScriptEngine::SpendNodes(int32_t n) {
  if (n > kMaxNewNodes - work_.newNodes) {
    work_.spent = true;
    return false;
  }
  work_.newNodes += n;
  return Spend(n);
}

std::unique_ptr<CXMLElement> CScriptEngine::CopyWithin(const CXMLElement* e) {
  int32_t n = CountNodes(e, kMaxNewNodes - work_.newNodes);
  if (!SpendNodes(n)) return nullptr;
  return e->Clone(true);
}

HRESULT CScriptEngine::LoadStartScript() {
  Entry entry(this, Entry::kPrepare);
  if (entries_ == 1) {
    StartUnit(stepLimit_);
    startingUp_ = true;
  }
  HRESULT hr = OutOfMemoryFails([&] {
    CXMLParser parser;
    size_t bytes = 0;
    HRESULT loaded = LoadXml("init.xml", &parser, nullptr, loader_, &bytes);
    if (!SpendText(bytes)) return E_OUTOFMEMORY;
    if (FAILED(loaded)) return loaded;
    std::unique_ptr<CXMLElement> script = parser.Top()->Clone(true);
    parser.Parse(nullptr);  // the copy is all that is kept
    // A script that could not be prepared within the limits is not kept half prepared.
    HRESULT prepared = PrepareTree(script.get());
    if (FAILED(prepared)) return prepared;
    scriptNodes_ = CountNodes(script.get(), kMaxScriptNodes);
    script_ = std::move(script);
    return prepared;
  });
  if (FAILED(hr)) startingUp_ = false;
  return hr;
}

HRESULT CScriptEngine::PrepareScript(CXMLElement* top) {
  Entry entry(this, Entry::kPrepare);
  return OutOfMemoryFails([&] { return PrepareTree(top); });
}

HRESULT CScriptEngine::PrepareTree(CXMLElement* top) {
  if (!top) return E_FAIL;
  if (TreeHeight(top) > kMaxTreeDepth) return E_OUTOFMEMORY;
  IncludeState state;
  state.nodes = CountNodes(top, kMaxScriptNodes);
  if (state.nodes > kMaxScriptNodes) return E_OUTOFMEMORY;
  HRESULT hr = ExpandIncludes(top, 1, &state);
  if (FAILED(hr)) return hr;

  for (size_t i = 0; i < top->ChildCount(); ++i) {
    CXMLElement* define = top->Child(i);
    if (!Named(define, "define")) continue;
    CSmallStr name = define->Attribute("name");
    if (name.IsEmpty()) continue;
    CSmallStr pattern("#");
    pattern.Append(name);
    pattern.Append("#");
    if (!ApplyDefine(top, name, pattern, define->Attribute("value"))) return E_OUTOFMEMORY;
    // Unwrapping a top-level ifdef shifts the children; carry on after this define.
    int at = top->IndexOf(define);
    if (at >= 0) i = static_cast<size_t>(at);
  }
  ResolveStatements(top);
  return S_OK;
}

HRESULT CScriptEngine::ExpandIncludes(CXMLElement* element, int depth, IncludeState* state) {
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
        if (++work_.includes > kMaxIncludes) return E_OUTOFMEMORY;
        CXMLParser file;
        size_t bytes = 0;
        HRESULT hr = LoadXml(url, &file, nullptr, loader_, &bytes);
        if (!SpendText(bytes)) return E_OUTOFMEMORY;
        if (hr == E_OUTOFMEMORY) return hr;  // a file past a limit fails the script, as it would alone
        if (SUCCEEDED(hr)) {
          // The included top element is dropped: its children take the include's place, one level
          // below this element.
          if (depth + TreeHeight(file.Top()) - 1 > kMaxTreeDepth) return E_OUTOFMEMORY;
          int32_t added = 0;
          for (const CXMLElement* c : file.Top()->Children()) added += CountNodes(c, kMaxScriptNodes);
          int32_t removed = CountNodes(include, kMaxScriptNodes);
          if (added - removed > kMaxScriptNodes - state->nodes) return E_OUTOFMEMORY;
          if (!Spend(added)) return E_OUTOFMEMORY;
          state->nodes += added - removed;
          size_t count = file.Top()->ChildCount();
          state->chains.push_back({url, chain});
          state->origin.erase(include);
          // Splicing moves the siblings after the include along.
          if (!SpendText(element->ChildCount() + count)) return E_OUTOFMEMORY;
          element->ReplaceChildWithChildrenOf(i, file.Top());
          for (size_t k = i; k < i + count; ++k) state->origin[element->Child(k)] = &state->chains.back();
          continue;
        }
      }
    }
    ++i;
  }
  for (size_t k = 0; k < element->ChildCount(); ++k) {
    HRESULT hr = ExpandIncludes(element->Child(k), depth + 1, state);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

bool CScriptEngine::ApplyDefine(CXMLElement* element, const CSmallStr& name, const CSmallStr& pattern,
                                const CSmallStr& value) {
  if (Named(element, "ifdef")) return true;  // only its parent can unwrap it
  // A step for the element, and one per kCharactersPerStep characters its attributes make the
  // replacement read, out of what is left.
  const int64_t allowance = (work_.limit - work_.steps) * kCharactersPerStep;
  int64_t left = allowance;
  for (const auto& kv : element->Attributes()) {
    CSmallStr replaced = kv.second.value;
    if (!replaced.ReplaceBounded(pattern, value, kMaxTextLength, &left)) {
      SpendText(static_cast<size_t>(allowance - left));
      return false;
    }
    if (!replaced.SharesWith(kv.second.value)) element->SetAttribute(kv.first, replaced);
  }
  if (!SpendText(static_cast<size_t>(allowance - left))) return false;
  size_t i = 0;
  while (i < element->ChildCount()) {
    CXMLElement* child = element->Child(i);
    if (Named(child, "ifdef")) {
      if (child->Attribute("name").Compare(name) == 0) {
        // Its children take its place and are walked next. Children before it are already done.
        // Splicing moves the siblings after it along.
        if (!SpendText(element->ChildCount() + child->ChildCount())) return false;
        element->UnwrapChild(i);
        continue;
      }
      ++i;
      continue;
    }
    if (!ApplyDefine(child, name, pattern, value)) return false;
    ++i;
  }
  return true;
}

HRESULT CScriptEngine::AppendToScript(const CXMLElement* top) {
  Entry entry(this, Entry::kPrepare);
  if (!script_ || !top) return E_FAIL;
  return OutOfMemoryFails([&] {
    int32_t n = 0;
    for (const CXMLElement* c : top->Children()) n += CountNodes(c, kMaxScriptNodes);
    if (n > kMaxScriptNodes - scriptNodes_ || TreeHeight(top) > kMaxTreeDepth) return E_OUTOFMEMORY;
    if (!Spend(n)) return E_OUTOFMEMORY;
    std::vector<std::unique_ptr<CXMLElement>> made;
    made.reserve(top->ChildCount());
    for (const CXMLElement* c : top->Children()) made.push_back(c->Clone(true));
    for (auto& c : made) script_->AppendChild(std::move(c));
    scriptNodes_ += n;
    return S_OK;
  });
}

HRESULT CScriptEngine::Execute(CXMLElement* element, CExecContext* scope) {
  Entry entry(this, Entry::kRun);
  if (startingUp_ && entries_ == 1) {
    RunStartScript(element, scope);
    return S_OK;
  }
  OutOfMemoryFails([&] { return ExecuteChildren(element, scope); });  // statements fail alone
  return S_OK;
}

void CScriptEngine::RunStartScript(CXMLElement* element, CExecContext* scope) {
  if (!element) return;
  if (!scope) scope = this;
  // A statement that spends its unit fails alone: the game's later statements (its window, its
  // movie, its quit) still run. The run as a whole stays within kStartupRunUnits units.
  const int64_t unit = stepLimit_ > 0 ? stepLimit_ : 0;
  int64_t left = unit <= INT64_MAX / kStartupRunUnits ? unit * kStartupRunUnits : INT64_MAX;
  for (size_t i = 0; i < element->ChildCount() && left > 0; ++i) {
    StartUnit(unit < left ? unit : left);
    OutOfMemoryFails([&] { return ExecuteChild(element->Child(i), scope) ? S_OK : E_FAIL; });
    left -= work_.spent ? work_.limit : work_.steps;
  }
}

HRESULT CScriptEngine::ExecuteChildren(CXMLElement* element, CExecContext* scope) {
  if (!element) return S_OK;
  if (!scope) scope = this;
  for (size_t i = 0; i < element->ChildCount(); ++i)
    if (!ExecuteChild(element->Child(i), scope)) break;  // the unit's work is spent: the rest fails
  return S_OK;
}

bool CScriptEngine::ExecuteChild(CXMLElement* child, CExecContext* scope) {
  if (!Spend(1)) return false;  // also an element that is no statement: the engine looked at it
  Statement which = StatementOf(child);
  if (which == kNone) return true;
  // A failing statement just has no effect, also when memory ran out inside it. What it does with
  // its attributes takes time by their length.
  if (!SpendText(AttributeLength(child))) return false;
  if (observer_) observer_->BeforeStatement(child, scope);
  HRESULT hr = E_FAIL;
  try {
    hr = RunStatement(which, child, scope);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (const ValueError&) {
  }
  if (observer_) observer_->AfterStatement(child, scope, hr);
  return true;
}

bool CScriptEngine::InScript(const CXMLElement* e) const {
  // A copy (a function's or an if's body) still names the original's parent as its own, so walking
  // up from inside one reaches the script too: what runs while a copy runs is never in it.
  if (!script_ || runningCopies_ > 0) return false;
  while (e && e->Parent()) e = e->Parent();
  return e == script_.get();
}

HRESULT CScriptEngine::ExecuteCopy(CXMLElement* copy, CExecContext* scope) {
  ++runningCopies_;
  struct Leave {
    int* copies;
    ~Leave() { --*copies; }
  } leave{&runningCopies_};
  return ExecuteChildren(copy, scope);
}

HRESULT CScriptEngine::EvaluateAttribute(CXMLElement* e, const char* attribute, CExecContext* scope, Value* out) {
  return Evaluate(e->Attribute(attribute), scope, out);
}

HRESULT CScriptEngine::RunStatement(Statement which, CXMLElement* e, CExecContext* scope) {
  switch (which) {
    case kVar: return DoVar(e, scope);
    case kAssign: return DoAssign(e, scope);
    case kSet: return DoSet(e, scope);
    case kCall: {
      CSmallStr name = e->Attribute("name");
      return name.IsEmpty() ? E_FAIL : RunCall(name);
    }
    case kLoad: return Spend(kPlayerCallSteps) ? player_->LoadLayer(e) : E_FAIL;
    case kRef: return Spend(kPlayerCallSteps) ? player_->LoadReference(e) : E_FAIL;
    case kMovie: return Spend(kPlayerCallSteps) ? player_->StartMovie(e) : E_FAIL;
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
    case kNone: break;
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
  if (SUCCEEDED(player_->SetConfigValue(name, v, e->Attribute("__base__")))) return S_OK;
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
    Nesting level(this);
    if (!level) return E_FAIL;
    CExecContext body(scope);
    ExecuteChildren(e, &body);
    // Written only as far as the text limit and the work left allow.
    int64_t room = (work_.limit - work_.steps) * kCharactersPerStep;
    size_t limit = room < kMaxTextLength ? static_cast<size_t>(room > 0 ? room : 0) : kMaxTextLength;
    CSmallStr text;
    if (!e->SerializeWithin(&text, 0, true, false, limit)) {
      SpendText(limit);
      return E_OUTOFMEMORY;
    }
    if (!SpendText(static_cast<size_t>(text.GetLength()))) return E_OUTOFMEMORY;
    v.SetText(text);
  }
  // Making the answer copies its text (twice, on its way to the movie): that is paid for too, so
  // statements answering megabytes each spend the unit in a few.
  if (v.vt == VT_BSTR && v.bstrVal && !SpendText(SysStringLen(v.bstrVal))) return E_OUTOFMEMORY;
  return player_->AddResult(var, v);
}

HRESULT CScriptEngine::DoTimer(CXMLElement* e, bool interval) {
  CSmallStr value = e->Attribute("value");
  CSmallStr expr = e->Attribute("expr");
  if (value.IsEmpty() || expr.IsEmpty()) return E_FAIL;
  int delay = ParseIntSaturating(value);
  if (delay == 0 || !Spend(kPlayerCallSteps)) return E_FAIL;
  return interval ? timers_->SetInterval(delay, expr) : timers_->SetTimeout(delay, expr);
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
  CXMLParser* doc = LoadDocument(ResolvePath(url, base));
  if (!doc) return E_FAIL;
  std::unique_ptr<CXMLElement> copy = doc->Top()->Clone(false);
  if (!SpendNodes(CountNodes(copy.get(), kMaxNewNodes))) return E_OUTOFMEMORY;
  HRESULT hr = SelectStep(doc->Top(), select, scope, copy.get());
  if (FAILED(hr)) return hr;
  // The selection takes this element's place and keeps the tree within kMaxTreeDepth: a statement
  // runs at level 3 (below a function, or the top of a command's text) plus one per body around
  // it, and a selection is as deep as its steps; bodies and steps are all levels of nesting.
  static_assert(kMaxNesting + 3 <= kMaxTreeDepth, "an element statement could nest the tree too deep");
  const int32_t n = CountNodes(copy.get(), kMaxNewNodes);
  if (!SpendNodes(n)) return E_OUTOFMEMORY;
  // What lands in the start script itself stays there: every statement may copy its own unit's
  // worth, but the script keeps only so much of it.
  if (InScript(e)) {
    if (n > kMaxScriptGrowth - scriptGrowth_) return E_OUTOFMEMORY;
    scriptGrowth_ += n;
  }
  e->ReplaceContent(copy.get());
  return hr;
}

HRESULT CScriptEngine::DoFsCommand(CXMLElement* e, CExecContext* scope) {
  CSmallStr nameExpr = e->Attribute("name");
  if (nameExpr.IsEmpty()) return E_FAIL;
  Value name, args;
  if (FAILED(Evaluate(nameExpr, scope, &name))) return E_FAIL;
  if (e->GetAttribute("args", nullptr) && FAILED(EvaluateAttribute(e, "args", scope, &args))) return E_FAIL;
  if (!Spend(kPlayerCallSteps)) return E_FAIL;
  // The command processor may run script again from inside this call.
  Nesting level(this);
  if (!level) return E_FAIL;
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
  Nesting level(this);
  if (!level) return E_FAIL;
  CExecContext body(scope);
  // The body runs on a copy: its statements may change the tree they stand in.
  std::unique_ptr<CXMLElement> copy = CopyWithin(e);
  if (!copy) return E_OUTOFMEMORY;
  return ExecuteCopy(copy.get(), &body);
}

HRESULT CScriptEngine::CallFunction(const char* name) {
  Entry entry(this, Entry::kRun);
  return OutOfMemoryFails([&] { return RunCall(name); });
}

HRESULT CScriptEngine::RunCall(const char* name) {
  if (!name || !script_) return E_FAIL;
  // The search costs a step per kCharactersPerStep functions looked at, as text would.
  size_t looked = 0;
  for (size_t i = 0; i < script_->ChildCount(); ++i) {
    CXMLElement* f = script_->Child(i);
    ++looked;
    if (!Named(f, "function") || f->Attribute("name").Compare(name) != 0) continue;
    if (!SpendText(looked)) return E_OUTOFMEMORY;
    if (callDepth_ >= kMaxCallDepth) return E_FAIL;
    Nesting level(this);
    if (!level) return E_FAIL;
    ++callDepth_;
    struct Leave {
      int* depth;
      ~Leave() { --*depth; }
    } leave{&callDepth_};
    CExecContext body(this);
    std::unique_ptr<CXMLElement> copy = CopyWithin(f);
    if (!copy) return E_OUTOFMEMORY;
    return ExecuteCopy(copy.get(), &body);
  }
  return SpendText(looked) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CScriptEngine::ListFunctions(const char* type, std::vector<CSmallStr>* out) {
  if (!script_ || !out) return E_FAIL;
  try {
    for (size_t i = 0; i < script_->ChildCount(); ++i) {
      CXMLElement* f = script_->Child(i);
      if (!Named(f, "function")) continue;
      CSmallStr t;
      if (!f->GetAttribute("type", &t) || t.Compare(type ? type : "") != 0) continue;
      out->push_back(f->Attribute("name"));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

CXMLParser* CScriptEngine::GetDocument(const char* path) {
  Entry entry(this, Entry::kRun);
  try {
    return LoadDocument(path);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CXMLParser* CScriptEngine::LoadDocument(const char* path) {
  if (!path) return nullptr;
  CSmallStr key(path);
  auto it = documents_.find(key);
  if (it != documents_.end()) return it->second.get();
  auto parser = std::make_unique<CXMLParser>();
  // Cached documents stay: together they keep within their own limit.
  int32_t room = kMaxCachedNodes - cachedNodes_;
  parser->SetNodeLimit(room < kMaxDocumentNodes ? room : kMaxDocumentNodes);
  size_t bytes = 0;
  HRESULT hr = LoadXml(path, parser.get(), nullptr, loader_, &bytes);
  if (!SpendText(bytes) || FAILED(hr)) return nullptr;
  CXMLParser* doc = documents_.emplace(key, std::move(parser)).first->second.get();
  cachedNodes_ += doc->NodeCount();
  return doc;
}
