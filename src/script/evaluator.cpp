// The expression evaluator: literals, variables, calls, parentheses and nine operators applied
// strictly left to right, without precedence.
#include <cstdint>
#include <cstring>

#include "base/numbers.h"
#include "script/script_engine.h"

namespace {

enum Operator { kAdd, kSubtract, kDivide, kMultiply, kLess, kGreater, kEqual, kLessOrEqual, kGreaterOrEqual };

// Parentheses nested deeper than this fail the evaluation instead of exhausting the stack.
const int kMaxNesting = 256;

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

struct Evaluator {
  CScriptEngine* engine;
  CExecContext* scope;

  // Reads from *pos to the end of the text or a ')' (then *closed is set and *pos is past it).
  HRESULT Run(const char** pos, Value* acc, bool* closed, int depth) {
    if (depth > kMaxNesting) return E_FAIL;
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
        if (FAILED(Run(&p, &operand, &inner, depth + 1)) || !inner) return E_FAIL;
        if (FAILED(Apply(acc, op, operand))) return E_FAIL;
      } else if (IsDigit(c) || c == '.') {
        const char* b = p;
        bool dot = false;
        while (IsDigit(*p) || *p == '.') dot |= *p++ == '.';
        if (dot) return E_FAIL;
        Value operand;
        operand.SetInt(ParseDigitsSaturating(b, p));
        if (FAILED(Apply(acc, op, operand))) return E_FAIL;
      } else if (c == '\'' || c == '"') {
        const char* b = ++p;
        // A doubled quote stays inside the literal; the first single one ends it.
        while (*p && !(*p == c && p[1] != c)) p += (*p == c) ? 2 : 1;
        CSmallStr text(b, static_cast<int>(p - b));
        if (*p) ++p;
        const char one[2] = {c, 0};
        const char two[3] = {c, c, 0};
        text.Replace(two, one);
        Value operand;
        operand.SetUtf8(text.Text());
        if (FAILED(Apply(acc, op, operand))) return E_FAIL;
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
          if (FAILED(Run(&p, &ignored, &inner, depth + 1)) || !inner) return E_FAIL;
          if (FAILED(engine->CallFunction(name))) return E_FAIL;
        } else {
          Value operand;
          if (FAILED(scope->GetVariable(name, &operand))) return E_FAIL;
          if (FAILED(Apply(acc, op, operand))) return E_FAIL;
        }
      } else {
        ++p;  // spaces and every other character are skipped
      }
      previous = started;
    }
    *pos = p;
    return S_OK;
  }
};

}  // namespace

HRESULT CScriptEngine::Evaluate(const char* text, CExecContext* scope, Value* out, const char** position) {
  if (!out) return E_FAIL;
  const char* p = position && *position ? *position : text;
  if (!p) p = "";
  if (!scope) scope = this;
  Evaluator ev{this, scope};
  Value acc;
  bool closed = false;
  if (FAILED(ev.Run(&p, &acc, &closed, 0))) return E_FAIL;
  *out = acc;
  if (position) *position = p;
  return S_OK;
}
