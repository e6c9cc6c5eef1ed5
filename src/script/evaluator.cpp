// The expression evaluator: literals, variables, calls, parentheses and nine operators applied
// strictly left to right, without precedence.
#include <cstdint>
#include <cstring>

#include "base/numbers.h"
#include "script/engine_levels.h"
#include "script/script_engine.h"
#include "script/script_limits.h"

namespace {

enum Operator { kAdd, kSubtract, kDivide, kMultiply, kLess, kGreater, kEqual, kLessOrEqual, kGreaterOrEqual };

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

HRESULT Apply(Value* acc, Operator op, const Value& operand) {
  switch (op) {
    case kAdd: return AddValue(acc, operand);
    case kSubtract: return SubtractValue(acc, operand);
    case kMultiply: return MultiplyValue(acc, operand);
    case kDivide: return DivideValue(acc, operand);
    case kLess: acc->SetBool(IsLess(*acc, operand)); return S_OK;
    case kGreater: acc->SetBool(IsGreater(*acc, operand)); return S_OK;
    case kEqual: acc->SetBool(IsEqual(*acc, operand)); return S_OK;
    case kLessOrEqual: acc->SetBool(IsLessOrEqual(*acc, operand)); return S_OK;
    case kGreaterOrEqual: acc->SetBool(IsGreaterOrEqual(*acc, operand)); return S_OK;
  }
  return E_FAIL;
}

// Characters of text a Value holds: what copying it costs.
size_t Held(const Value& v) { return v.vt == VT_BSTR && v.bstrVal ? SysStringLen(v.bstrVal) : 0; }

}  // namespace

// Applies an operand, paid for first: the texts it reads, and for a join the text it makes.
HRESULT CScriptEngine::ApplyOperand(Value* acc, int op, const Value& operand) {
  size_t text = Held(operand) + Held(*acc);
  if (op == kAdd) text *= 2;
  if (text && !SpendText(text)) return E_FAIL;
  return Apply(acc, static_cast<Operator>(op), operand);
}

// Reads from *pos to the end of the text or a ')' (then *closed is set and *pos is past it).
// Parentheses and call arguments recurse: each is a level of the engine's nesting.
HRESULT CScriptEngine::EvaluateFrom(const char** pos, CExecContext* scope, Value* acc, bool* closed) {
  Nesting level(this);
  if (!level) return E_FAIL;
  const char* p = *pos;
  Operator op = kAdd;
  char previous = 0;
  *closed = false;
  while (*p) {
    char c = *p;
    char started = c;
    if (c == ')') {
      ++p;
      *closed = true;
      break;
    } else if (c == '(') {
      ++p;
      Value operand;
      bool inner = false;
      if (FAILED(EvaluateFrom(&p, scope, &operand, &inner)) || !inner) return E_FAIL;
      if (FAILED(ApplyOperand(acc, op, operand))) return E_FAIL;
    } else if (IsDigit(c) || c == '.') {
      const char* b = p;
      bool dot = false;
      while (IsDigit(*p) || *p == '.') dot |= *p++ == '.';
      if (dot) return E_FAIL;
      Value operand;
      operand.SetInt(ParseDigitsSaturating(b, p));
      if (FAILED(ApplyOperand(acc, op, operand))) return E_FAIL;
    } else if (c == '\'' || c == '"') {
      const char* b = ++p;
      // A doubled quote stays inside the literal; the first single one ends it.
      while (*p && !(*p == c && p[1] != c)) p += (*p == c) ? 2 : 1;
      if (p - b > script_limits::kMaxTextLength) return E_FAIL;
      CSmallStr text(b, static_cast<int>(p - b));
      if (*p) ++p;
      const char one[2] = {c, 0};
      const char two[3] = {c, c, 0};
      text.Replace(two, one);
      Value operand;
      operand.SetUtf8(text.Text());
      if (FAILED(ApplyOperand(acc, op, operand))) return E_FAIL;
    } else if (c == '+') {
      op = kAdd, ++p;
    } else if (c == '-') {
      op = kSubtract, ++p;
    } else if (c == '*') {
      op = kMultiply, ++p;
    } else if (c == '/') {
      op = kDivide, ++p;
    } else if (c == '<') {
      op = kLess, ++p;
    } else if (c == '>') {
      op = kGreater, ++p;
    } else if (c == '=') {
      op = previous == '<' ? kLessOrEqual : previous == '>' ? kGreaterOrEqual : kEqual;
      ++p;
    } else if (IsLetter(c)) {
      const char* b = p;
      while (IsLetter(*p) || IsDigit(*p)) ++p;
      CSmallStr name(b, static_cast<int>(p - b));
      while (*p == ' ') ++p;
      if (*p == '(') {
        ++p;
        Value ignored;
        bool inner = false;
        if (FAILED(EvaluateFrom(&p, scope, &ignored, &inner)) || !inner) return E_FAIL;
        if (FAILED(CallFunction(name))) return E_FAIL;
      } else {
        Value operand;
        if (FAILED(scope->GetVariable(name, &operand))) return E_FAIL;
        if (FAILED(ApplyOperand(acc, op, operand))) return E_FAIL;
      }
    } else {
      ++p;  // spaces and every other character are skipped
    }
    previous = started;
  }
  *pos = p;
  return S_OK;
}

HRESULT CScriptEngine::Evaluate(const char* text, CExecContext* scope, Value* out, const char** position) {
  Entry entry(this, Entry::kRun);
  if (!out) return E_FAIL;
  const char* p = position && *position ? *position : text;
  if (!p) p = "";
  if (!scope) scope = this;
  const char* start = p;
  HRESULT hr = OutOfMemoryFails([&] {
    Value acc;
    bool closed = false;
    HRESULT read = EvaluateFrom(&p, scope, &acc, &closed);
    // Reading costs by the length read (a literal may be long); spent work fails the result.
    if (!SpendText(static_cast<size_t>(p - start)) || FAILED(read)) return E_FAIL;
    *out = acc;
    return S_OK;
  });
  if (FAILED(hr)) return E_FAIL;
  if (position) *position = p;
  return S_OK;
}
