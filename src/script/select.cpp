// Selection of elements from a data document by a path such as data/item[position()&lt;3].
#include <windows.h>

#include <cstdlib>
#include <set>

#include "base/numbers.h"
#include "script/engine_levels.h"
#include "script/script_engine.h"

void CScriptEngine::SeedRandom() {
  unsigned seed = GetTickCount();
  if (random_) random_->Seed(seed);
  else std::srand(seed);
}

int CScriptEngine::NextRandom() { return random_ ? random_->Draw() : std::rand(); }

HRESULT CScriptEngine::Select(CXMLElement* context, const char* pathText, CExecContext* scope, CXMLElement* target) {
  Entry entry(this, Entry::kRun);
  return OutOfMemoryFails([&] { return SelectStep(context, pathText, scope, target); });
}

// One step of a path, and the rest of it below each taken child: a level of the engine's nesting.
// Copies count against the unit's new nodes; reading the path and each candidate cost steps.
HRESULT CScriptEngine::SelectStep(CXMLElement* context, const char* pathText, CExecContext* scope,
                                  CXMLElement* target) {
  if (!context || !pathText || !target) return E_FAIL;
  Nesting level(this);
  if (!level) return E_FAIL;
  CSmallStr path(pathText);
  if (!SpendText(static_cast<size_t>(path.GetLength()))) return E_OUTOFMEMORY;
  int slash = path.Find('/');
  if (slash < 0) return E_FAIL;
  CSmallStr contextStep = path.Left(slash);
  CSmallStr remainder = path.Mid(slash + 1);
  if (!contextStep.IsEmpty()) {
    if (context->Name().Compare(contextStep) != 0) return E_FAIL;
    target->SetName(contextStep);
  }

  CSmallStr step = remainder, rest;
  int next = remainder.Find('/');
  if (next >= 0) {
    step = remainder.Left(next);
    rest = remainder.Mid(next);
  }

  CSmallStr predicate;
  int bracket = step.Find('[');
  if (bracket >= 0) {
    if (!step.EndsWith("]")) return E_FAIL;
    predicate = step.Mid(bracket + 1, step.GetLength() - bracket - 2);
    step = step.Left(bracket);
    predicate.Replace("&gt;", ">");
    predicate.Replace("&lt;", "<");
    predicate.Replace(" ", "");
  }

  bool random = false;
  int wanted = 1;
  int at = predicate.Find("random(");
  if (at >= 0) {
    random = true;
    const char* digits = predicate.Text() + at + 7;
    bool any = false;
    int32_t n = ParseIntSaturating(digits, &any);
    if (any) wanted = n < 0 ? 0 : n;
    int close = predicate.Find(')', at + 7);
    if (close < 0) return E_FAIL;
    CSmallStr replaced = predicate.Left(at);
    replaced.Append("RAND");
    replaced.Append(predicate.Mid(close + 1));
    predicate = replaced;
  }

  std::set<int> chosen;
  if (random) {
    int count = 0;
    for (const CXMLElement* c : context->Children()) count += c->Name().Compare(step) == 0;
    if (!SpendText(context->ChildCount())) return E_OUTOFMEMORY;
    if (wanted > count) wanted = count;
    if (wanted == 0) return S_OK;
    SeedRandom();
    // A generator that keeps repeating itself must not hang the player: after many fruitless
    // draws the lowest positions not yet chosen complete the set.
    long long budget = 64LL * count + 4096;
    while (static_cast<int>(chosen.size()) < wanted && budget-- > 0) {
      if (!Spend(1)) return E_OUTOFMEMORY;
      long long r1 = NextRandom(), r2 = NextRandom();
      long long product = r1 * r2;
      if (product < 0) product = -product;
      chosen.insert(static_cast<int>(product % count) + 1);
    }
    for (int pos = 1; static_cast<int>(chosen.size()) < wanted; ++pos) chosen.insert(pos);
  }
  auto cursor = chosen.begin();

  int counter = 1;
  // Index-based: a predicate may call a script function, which must not invalidate the walk.
  for (size_t i = 0; i < context->ChildCount(); ++i) {
    if (!Spend(1)) return E_OUTOFMEMORY;
    CXMLElement* child = context->Child(i);
    if (child->Name().Compare(step) != 0) continue;
    if (!predicate.IsEmpty()) {
      CSmallStr test = predicate;
      test.Replace("position()", DecimalText(counter));
      if (random) test.Replace("RAND", DecimalText(*cursor));
      Value v;
      HRESULT hr = Evaluate(test, scope, &v);
      if (FAILED(hr)) return hr;
      if (!ValueIsTrue(v)) {
        ++counter;
        continue;
      }
    }
    if (!SpendNodes(1 + static_cast<int32_t>(child->Attributes().size()))) return E_OUTOFMEMORY;
    std::unique_ptr<CXMLElement> copy = child->Clone(false);
    if (!rest.IsEmpty() && FAILED(SelectStep(child, rest, scope, copy.get()))) return E_FAIL;
    target->AppendChild(std::move(copy));
    if (random && ++cursor == chosen.end()) break;
    if (predicate.IsEmpty()) break;
    ++counter;
  }
  return S_OK;
}
