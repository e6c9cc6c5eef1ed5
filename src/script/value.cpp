/*
 * Implements Value's members and the free conversions on top of OLE Automation calls. A failing
 * platform call goes through Check, and a failed BSTR allocation throws ValueError with
 * E_OUTOFMEMORY. Every text conversion builds a fresh BSTR in ValueToText; ValueToWide copies it
 * into a string and frees it, and ValueToAnsi narrows that copy.
 */
#include "script/value.h"

#include <cstdio>
#include <cstring>

namespace {
// Before throwing, the variant is reset to VT_ERROR carrying the failing status, so it never keeps
// its old tag over a payload that the failed call may have altered.
void Check(HRESULT hr, VARIANT* v) {
  if (FAILED(hr)) {
    VariantInit(v);
    v->vt = VT_ERROR;
    v->scode = hr;
    throw ValueError{hr};
  }
}

BSTR AllocBstr(const wchar_t* text, UINT n) {
  BSTR b = SysAllocStringLen(text, n);
  if (!b) throw ValueError{E_OUTOFMEMORY};
  return b;
}

}  // namespace

void Value::Clear() { Check(VariantClear(this), this); }

void Value::Copy(const VARIANT& src) { Check(VariantCopy(this, const_cast<VARIANT*>(&src)), this); }

// Clear frees this Value's old payload first. VariantInit on src after the bitwise copy leaves the
// payload with only one owner.
void Value::Attach(VARIANT& src) {
  Clear();
  *static_cast<VARIANT*>(this) = src;
  VariantInit(&src);
}

// A value that is already VT_BOOL has no payload to free, so Clear is skipped.
void Value::SetBool(bool b) {
  if (vt != VT_BOOL) Clear();
  vt = VT_BOOL;
  boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void Value::SetInt(int32_t v) {
  Clear();
  vt = VT_I4;
  lVal = v;
}

void Value::SetText(const char* ansi) {
  CSmallStrW w = AnsiToWide(ansi);
  SetWide(w.Text(), w.GetLength());
}

void Value::SetUtf8(const char* utf8) {
  CSmallStrW w = Utf8ToWide(utf8);
  SetWide(w.Text(), w.GetLength());
}

void Value::SetWide(const wchar_t* text) { SetWide(text ? text : L"", text ? static_cast<int>(wcslen(text)) : 0); }

// The BSTR is allocated before Clear, so if the allocation throws, the old value stays untouched.
void Value::SetWide(const wchar_t* text, int n) {
  BSTR b = AllocBstr(text, static_cast<UINT>(n));
  Clear();
  vt = VT_BSTR;
  bstrVal = b;
}

void Value::AdoptBstr(BSTR b) {
  Clear();
  vt = VT_BSTR;
  bstrVal = b;
}

// Numbers are printed into an ANSI buffer and then widened. VT_ERROR prints its status code, VT_R8
// uses %e (1.5 gives "1.500000e+00"), and a null VT_BSTR returns null rather than an empty BSTR.
BSTR ValueToText(const VARIANT& v) {
  char buf[128] = {};
  switch (v.vt) {
    case VT_BSTR: return v.bstrVal ? AllocBstr(v.bstrVal, SysStringLen(v.bstrVal)) : nullptr;
    case VT_EMPTY: buf[0] = 0; break;
    case VT_I2: snprintf(buf, sizeof buf, "%d", v.iVal); break;
    case VT_I4:
    case VT_ERROR:
    case VT_INT: snprintf(buf, sizeof buf, "%ld", static_cast<long>(v.lVal)); break;
    case VT_UI1: snprintf(buf, sizeof buf, "%d", v.bVal); break;
    case VT_UI2: snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.uiVal)); break;
    case VT_UI4:
    case VT_UINT: snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v.ulVal)); break;
    case VT_R4:
      _snprintf(buf, sizeof buf - 1, "%f", static_cast<double>(v.fltVal));  // the C runtime's own forms
      break;
    case VT_R8: _snprintf(buf, sizeof buf - 1, "%e", v.dblVal); break;
    case VT_CY: snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.cyVal.int64)); break;
    case VT_DATE: strcpy(buf, "VT_DATE"); break;
    case VT_BOOL: strcpy(buf, v.boolVal == VARIANT_TRUE ? "true" : "false"); break;
    default: strcpy(buf, "NOT_IMPL"); break;
  }
  CSmallStrW w = AnsiToWide(buf);
  return AllocBstr(w.Text(), static_cast<UINT>(w.GetLength()));
}

// VT_ERROR counts as true for any non-negative status, that is a success code. Text, empty and
// null values are false.
bool ValueIsTrue(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal != 0;
    case VT_I4:
    case VT_INT: return v.lVal != 0;
    case VT_UI1: return v.bVal != 0;
    case VT_UI2: return v.uiVal != 0;
    case VT_UI4:
    case VT_UINT: return v.ulVal != 0;
    case VT_R4: return !(v.fltVal == 0.0f);
    case VT_R8: return !(v.dblVal == 0.0);
    case VT_CY: return v.cyVal.int64 != 0;
    case VT_DATE: return true;
    case VT_ERROR: return v.scode >= 0;
    case VT_BOOL: return v.boolVal == VARIANT_TRUE;
    default: return false;
  }
}

// Unsigned 32-bit values are reinterpreted, so VT_UI4 4294967295 gives -1. VT_CY keeps the low 32
// bits of its raw scaled integer, and VT_DATE always gives 1.
int32_t ValueToInt(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_ERROR:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return v.lVal;
    case VT_R4: return static_cast<int32_t>(v.fltVal);
    case VT_R8: return static_cast<int32_t>(v.dblVal);
    case VT_CY: return static_cast<int32_t>(static_cast<uint32_t>(v.cyVal.int64 & 0xFFFFFFFF));
    case VT_DATE: return 1;
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? 1 : 0;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    default: return 0;
  }
}

namespace {
// Returns 0, 1 or 2, the same codes VarCmp uses for less, equal and greater.
template <class N>
int Three(N a, N b) {
  return a < b ? 0 : (a == b ? 1 : 2);
}
}  // namespace

// The switch reads only a's tag, and b is read through the same member. Every other tag goes to
// VarCmp under the user's default locale.
int ValueCompare(const VARIANT& a, const VARIANT& b) {
  switch (a.vt) {
    case VT_I1: return Three<signed char>(a.cVal, b.cVal);
    case VT_UI2: return Three<unsigned short>(a.uiVal, b.uiVal);
    case VT_UI4: return Three<unsigned long>(a.ulVal, b.ulVal);
    case VT_UI8: return Three<unsigned long long>(a.ullVal, b.ullVal);
    default:
      return static_cast<int>(VarCmp(const_cast<VARIANT*>(&a), const_cast<VARIANT*>(&b), GetUserDefaultLCID(), 0));
  }
}

// Two nulls are equal. Values with different tags are unequal without any comparison.
bool ValuesEqual(const VARIANT& a, const VARIANT& b) {
  if (a.vt == VT_NULL && b.vt == VT_NULL) return true;
  if (a.vt != b.vt) return false;
  return ValueCompare(a, b) == 1;
}

CSmallStrW ValueToWide(const VARIANT& v) {
  BSTR b = ValueToText(v);
  CSmallStrW out;
  if (b) {
    out.Assign(b, static_cast<int>(SysStringLen(b)));
    SysFreeString(b);
  }
  return out;
}

CSmallStr ValueToAnsi(const VARIANT& v) {
  CSmallStrW w = ValueToWide(v);
  return WideToAnsi(w.Text());
}

