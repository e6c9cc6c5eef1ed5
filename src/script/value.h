// Value: the dynamically typed value of scripts, configuration and the scripting interfaces,
// an OLE Automation VARIANT that owns its payload.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "base/smallstr.h"
#include "base/text.h"

// Raised when a VARIANT or BSTR operation of the platform fails; nothing catches it.
struct ValueError {
  HRESULT status;
};

class Value : public VARIANT {
 public:
  Value() { VariantInit(this); }
  Value(const Value& o) {
    VariantInit(this);
    Copy(o);
  }
  explicit Value(const VARIANT& o) {
    VariantInit(this);
    Copy(o);
  }
  ~Value() { VariantClear(this); }
  Value& operator=(const Value& o) {
    if (&o != this) Copy(o);
    return *this;
  }

  void Clear();
  void Copy(const VARIANT& src);
  // Moves the payload of src into this Value; src becomes empty.
  void Attach(VARIANT& src);

  void SetBool(bool b);
  void SetInt(int32_t v);             // VT_I4
  void SetText(const char* ansi);     // through the thread's ANSI code page
  void SetUtf8(const char* utf8);     // script string literals
  void SetWide(const wchar_t* text);  // VT_BSTR copy of UTF-16 text
  void SetWide(const wchar_t* text, int n);
  void AdoptBstr(BSTR b);  // takes ownership

  VARTYPE Tag() const { return vt; }
  bool IsEmpty() const { return vt == VT_EMPTY; }
};

// The text form of a Value (a new BSTR; null for a VT_BSTR holding null). Caller frees it.
BSTR ValueToText(const VARIANT& v);
bool ValueIsTrue(const VARIANT& v);
int32_t ValueToInt(const VARIANT& v);
// 0 less, 1 equal, 2 greater.
int ValueCompare(const VARIANT& a, const VARIANT& b);
bool ValuesEqual(const VARIANT& a, const VARIANT& b);

// Conveniences over ValueToText: UTF-16 text, and narrow text in the thread's ANSI code page.
CSmallStrW ValueToWide(const VARIANT& v);
CSmallStr ValueToAnsi(const VARIANT& v);

