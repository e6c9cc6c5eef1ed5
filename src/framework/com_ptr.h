// Owning wrappers for COM and OLE Automation resources: an interface pointer and a BSTR. Each
// releases what it holds exactly once; neither can be copied by accident.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  // Takes over a reference the caller owns.
  explicit CComPtr(T* owned) : p_(owned) {}
  CComPtr(const CComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  CComPtr(CComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  CComPtr& operator=(CComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~CComPtr() { Reset(); }

  void Reset() {
    T* p = p_;
    p_ = nullptr;
    if (p) p->Release();  // cleared first: a Release may call back into the owner
  }
  // For out-parameters: releases what is held and hands out the slot.
  T** Receive() {
    Reset();
    return &p_;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

class CBstr {
 public:
  CBstr() = default;
  // A copy of n UTF-16 units; Get() is null when the allocation failed.
  CBstr(const wchar_t* text, UINT n) : b_(::SysAllocStringLen(text, n)) {}
  CBstr(const CBstr&) = delete;
  CBstr& operator=(const CBstr&) = delete;
  CBstr(CBstr&& o) noexcept : b_(o.b_) { o.b_ = nullptr; }
  ~CBstr() { ::SysFreeString(b_); }

  BSTR Get() const { return b_; }
  // Hands the string to a new owner.
  BSTR Detach() {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }

 private:
  BSTR b_ = nullptr;
};
