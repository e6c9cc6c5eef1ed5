// The stand-ins declared in windows.h beside this file. Deterministic: the clock stands still.
#include <windows.h>

#include <cstdlib>
#include <cstring>

// Allocates a 32-bit byte count, then length units plus one terminator, and returns the address
// just past the count; SysStringLen and SysFreeString step back by sizeof(uint32_t) to reach it.
// Where wchar_t is 4 bytes, length 3 takes 4 + 16 = 20 bytes and stores 12. With null text the
// units are zeroed.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // The length in bytes before the text, as the platform keeps it.
  void* block = std::malloc(sizeof(uint32_t) + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR));
  if (!block) return nullptr;
  *static_cast<uint32_t*>(block) = static_cast<uint32_t>(length * sizeof(OLECHAR));
  BSTR b = reinterpret_cast<BSTR>(static_cast<char*>(block) + sizeof(uint32_t));
  if (text) std::memcpy(b, text, length * sizeof(OLECHAR));
  else std::memset(b, 0, length * sizeof(OLECHAR));
  b[length] = 0;
  return b;
}

// A null BSTR reads as length 0; otherwise the stored byte count is divided back into units.
UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - sizeof(uint32_t)) / sizeof(OLECHAR);
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VariantInit(v);
  return S_OK;
}

// A self-copy returns at once, since clearing dest would free src's string. BSTRs are copied into
// a new allocation; if that fails, dest is left cleared as VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, VARIANT* src) {
  if (dest == src) return S_OK;
  VariantClear(dest);
  if (src->vt == VT_BSTR && src->bstrVal) {
    BSTR copy = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!copy) return E_OUTOFMEMORY;
    *dest = *src;
    dest->bstrVal = copy;
    return S_OK;
  }
  *dest = *src;
  return S_OK;
}

namespace {
// Reads any numeric tag as a double; tags not listed, such as VT_EMPTY and VT_BSTR, read as 0, and
// VT_BOOL true gives -1.
double Number(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_CY: return static_cast<double>(v.cyVal.int64);
    case VT_DATE: return v.date;
    case VT_ERROR: return v.scode;
    case VT_BOOL: return v.boolVal;
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4:
    case VT_UINT: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    default: return 0;
  }
}
}  // namespace

// VT_NULL on either side wins; two BSTRs compare by code unit, with a null BSTR as empty text; any
// other pair compares as numbers, so VT_I4 2 and VT_R8 2.0 give VARCMP_EQ. The locale and flags
// are ignored.
HRESULT VarCmp(VARIANT* left, VARIANT* right, LCID, ULONG) {
  if (left->vt == VT_NULL || right->vt == VT_NULL) return VARCMP_NULL;
  if (left->vt == VT_BSTR && right->vt == VT_BSTR) {
    int c = std::wcscmp(left->bstrVal ? left->bstrVal : L"", right->bstrVal ? right->bstrVal : L"");
    return c < 0 ? VARCMP_LT : c > 0 ? VARCMP_GT : VARCMP_EQ;
  }
  double a = Number(*left), b = Number(*right);
  return a < b ? VARCMP_LT : a > b ? VARCMP_GT : VARCMP_EQ;
}

LCID GetUserDefaultLCID() { return 0x409; }

DWORD GetTickCount() { return 12345; }

void GetLocalTime(SYSTEMTIME* time) { *time = SYSTEMTIME{2024, 1, 1, 1, 12, 34, 56, 0}; }

int GetTimeFormatA(LCID, DWORD, const SYSTEMTIME* time, const char*, char* out, int size) {
  // Flags and format are ignored and the text is always hours and minutes; the count returned
  // includes the terminator.
  return std::snprintf(out, static_cast<size_t>(size), "%02u:%02u", time->wHour, time->wMinute) + 1;
}
