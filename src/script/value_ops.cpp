// Arithmetic and comparisons on Values for the expression evaluator. The rules are those of the
// script language: no coercion through the platform, and odd tag combinations leave the
// accumulator unchanged rather than failing.
#include <cstdint>
#include <type_traits>

#include "script/script_engine.h"
#include "script/script_limits.h"

namespace {

enum Op { kAdd, kSub, kMul, kDiv };

bool IsIntegerTag(VARTYPE t) { return t == VT_I4 || t == VT_UI4 || t == VT_INT || t == VT_UINT; }

// Sets a to the zero of tag t (empty text for VT_BSTR).
void MakeZero(Value* a, VARTYPE t) {
  if (t == VT_BSTR) {
    a->SetWide(L"", 0);
    return;
  }
  switch (t) {
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      a->Clear();
      a->vt = t;
      a->llVal = 0;
      break;
    default: break;  // objects and references have no zero: A stays empty and the operation leaves it so
  }
}

template <class S>
S SignedDiv(S a, S b) {
  // The one quotient that does not fit wraps, as the other operations do.
  if (b == -1) return static_cast<S>(0 - static_cast<typename std::make_unsigned<S>::type>(a));
  return static_cast<S>(a / b);
}

// Same-tag subtraction, multiplication, division on the payloads.
HRESULT SameTag(Value* a, const Value& b, Op op) {
  switch (a->vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: {
      bool sign = a->vt == VT_I1 || a->vt == VT_I2 || a->vt == VT_BOOL;
      bool narrow = a->vt == VT_I1 || a->vt == VT_UI1;
      int32_t x, y;
      if (narrow) {
        x = sign ? a->cVal : a->bVal;
        y = sign ? b.cVal : b.bVal;
      } else {
        x = sign ? a->iVal : a->uiVal;
        y = sign ? b.iVal : b.uiVal;
      }
      int32_t r;
      if (op == kSub) {
        r = x - y;
      } else if (op == kMul) {
        r = static_cast<int32_t>(static_cast<uint32_t>(x) * static_cast<uint32_t>(y));
      } else {
        if (y == 0) return E_FAIL;
        r = x / y;  // promoted to int: no trap, the store below wraps
      }
      if (narrow) {
        a->bVal = static_cast<BYTE>(r);
      } else {
        a->uiVal = static_cast<USHORT>(r);
      }
      return S_OK;
    }
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT: {
      uint32_t x = a->ulVal, y = b.ulVal;
      if (op == kSub) {
        a->ulVal = x - y;
      } else if (op == kMul) {
        a->ulVal = x * y;
      } else {
        if (y == 0) return E_FAIL;
        if (a->vt == VT_I4 || a->vt == VT_INT) a->lVal = SignedDiv<int32_t>(a->lVal, b.lVal);
        else a->ulVal = x / y;
      }
      return S_OK;
    }
    case VT_R4:
      if (op == kSub) a->fltVal -= b.fltVal;
      else if (op == kMul) a->fltVal *= b.fltVal;
      else a->fltVal /= b.fltVal;
      return S_OK;
    case VT_R8:
      if (op == kSub) a->dblVal -= b.dblVal;
      else if (op == kMul) a->dblVal *= b.dblVal;
      else a->dblVal /= b.dblVal;
      return S_OK;
    default: return S_OK;  // text, currency, dates, errors, null: unchanged
  }
}

// Whether a Value of tag t takes part in an operation whose result tag is r.
bool Contributes(VARTYPE r, VARTYPE t, Op op) {
  bool div = op == kDiv;
  switch (r) {
    case VT_R8: return t == VT_I4 || t == VT_INT || t == VT_UI4 || t == VT_UINT || t == VT_R8 || (t == VT_BOOL && !div);
    case VT_UI4: return IsIntegerTag(t) || (t == VT_BOOL && !div);
    case VT_I4: return t == VT_I4 || t == VT_INT || t == VT_UINT || (t == VT_BOOL && !div);
    case VT_UINT: return t == VT_INT || t == VT_UINT || (t == VT_BOOL && !div);
    case VT_INT: return t == VT_INT || (t == VT_BOOL && !div);
    default: return false;
  }
}

double AsDouble(const Value& v) {
  switch (v.vt) {
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_UI4:
    case VT_UINT: return v.ulVal;
    case VT_R8: return v.dblVal;
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? 1.0 : 0.0;
    default: return 0.0;
  }
}

uint32_t AsBits(const Value& v) {
  if (v.vt == VT_BOOL) return v.boolVal == VARIANT_TRUE ? 1u : 0u;
  return v.ulVal;
}

HRESULT Mixed(Value* a, const Value& b, Op op) {
  static const VARTYPE kOrder[] = {VT_R8, VT_UI4, VT_I4, VT_UINT, VT_INT};
  VARTYPE r = VT_EMPTY;
  for (VARTYPE t : kOrder) {
    if (a->vt == t || b.vt == t) {
      r = t;
      break;
    }
  }
  if (r == VT_EMPTY) return S_OK;
  bool aIn = Contributes(r, a->vt, op), bIn = Contributes(r, b.vt, op);
  if (r == VT_R8) {
    double x = aIn ? AsDouble(*a) : 0.0;
    if (bIn) {
      double y = AsDouble(b);
      x = op == kAdd ? x + y : op == kSub ? x - y : op == kMul ? x * y : x / y;
    }
    a->Clear();
    a->vt = VT_R8;
    a->dblVal = x;
    return S_OK;
  }
  uint32_t x = aIn ? AsBits(*a) : 0u;
  if (bIn) {
    uint32_t y = AsBits(b);
    switch (op) {
      case kAdd: x += y; break;
      case kSub: x -= y; break;
      case kMul: x *= y; break;
      case kDiv: {
        if (y == 0) return E_FAIL;
        // Signed only when both the result and the divisor are signed (I4 or INT).
        bool signedDiv = (r == VT_I4 || r == VT_INT) && (b.vt == VT_I4 || b.vt == VT_INT);
        x = signedDiv ? static_cast<uint32_t>(SignedDiv<int32_t>(static_cast<int32_t>(x), static_cast<int32_t>(y)))
                      : x / y;
        break;
      }
    }
  }
  a->Clear();
  a->vt = r;
  a->ulVal = x;
  return S_OK;
}

HRESULT Arith(Value* a, const Value& b, Op op) {
  if (a->vt == VT_EMPTY) MakeZero(a, b.vt);
  if (a->vt == b.vt) return SameTag(a, b, op);
  return Mixed(a, b, op);
}

// Characters of the text form of v: a text's own length, or that of the short form of a number.
int32_t TextLength(const Value& v) {
  if (v.vt == VT_BSTR) return v.bstrVal ? static_cast<int32_t>(SysStringLen(v.bstrVal)) : 0;
  return ValueToWide(v).GetLength();
}

int Difference(const Value& a, const Value& b) {
  Value d(a);
  SubtractValue(&d, b);
  return ValueToInt(d);
}

}  // namespace

HRESULT AddValue(Value* a, const Value& b) {
  if (a->vt == b.vt) {
    switch (a->vt) {
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT: a->ulVal += b.ulVal; return S_OK;
      case VT_R8: a->dblVal += b.dblVal; return S_OK;
      case VT_BOOL: a->boolVal = static_cast<VARIANT_BOOL>(a->boolVal + b.boolVal); return S_OK;
      default: break;
    }
  }
  if (a->vt == VT_EMPTY) {
    *a = b;
    return S_OK;
  }
  if (a->vt == VT_BSTR || b.vt == VT_BSTR) {
    // Past the longest text a value may hold the join fails, before anything is copied.
    if (TextLength(*a) > script_limits::kMaxTextLength - TextLength(b)) return E_FAIL;
    CSmallStrW text = ValueToWide(*a);
    CSmallStrW more = ValueToWide(b);
    text.Append(more.Text());
    a->SetWide(text.Text(), text.GetLength());
    return S_OK;
  }
  if (a->vt == b.vt) return S_OK;
  return Mixed(a, b, kAdd);
}

HRESULT SubtractValue(Value* a, const Value& b) { return Arith(a, b, kSub); }
HRESULT MultiplyValue(Value* a, const Value& b) { return Arith(a, b, kMul); }
HRESULT DivideValue(Value* a, const Value& b) { return Arith(a, b, kDiv); }

bool IsLess(const Value& a, const Value& b) { return Difference(a, b) < 0; }
bool IsGreater(const Value& a, const Value& b) { return Difference(a, b) > 0; }
bool IsEqual(const Value& a, const Value& b) { return Difference(a, b) == 0; }
bool IsLessOrEqual(const Value& a, const Value& b) { return Difference(a, b) <= 0; }
bool IsGreaterOrEqual(const Value& a, const Value& b) { return Difference(a, b) >= 0; }
