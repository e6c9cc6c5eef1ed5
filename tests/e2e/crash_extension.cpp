// An extension library that fails on command, built against the game makers' header with its own
// static C++ runtime (as every library of this build). Its class "Crash" has methods:
//   Fault       writes through a null pointer (an access violation nothing handles)
//   Terminate   std::terminate in its own C++ runtime
//   Abort       the C runtime's abort
//   Overflow    recurses until the stack is gone
//   ThreadFault an access violation on a thread of its own, while the player's thread waits for it
//   Handled     a C++ exception it catches itself, and an access violation a Windows function
//               handles (IsBadReadPtr); answers "handled"
#include "extension_api.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

int* volatile g_nowhere = nullptr;
volatile bool g_bottomless = true;

__attribute__((noipa)) void WriteNowhere(int value) { *g_nowhere = value; }

__attribute__((noipa)) int Recurse(volatile int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  if (!g_bottomless) return 0;
  return Recurse(depth + 1) + pad[0];
}

DWORD WINAPI FaultingThread(void*) {
  WriteNowhere(3);
  return 0;
}

HRESULT SetText(VARIANT* result, const wchar_t* text) {
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocString(text);
  return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

class CrashObject final : public IExtensionObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IExtensionObject)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IExtensionObject*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS*, VARIANT* result) override {
    const std::wstring name = member ? member : L"";
    if (kind != EXTENSION_CALL_METHOD) return DISP_E_MEMBERNOTFOUND;
    if (name == L"Fault") WriteNowhere(1);
    if (name == L"Terminate") std::terminate();
    if (name == L"Abort") std::abort();
    if (name == L"Overflow") return Recurse(0) ? S_OK : E_FAIL;
    if (name == L"ThreadFault") {
      HANDLE thread = CreateThread(nullptr, 0, &FaultingThread, nullptr, 0, nullptr);
      if (thread) WaitForSingleObject(thread, INFINITE);
      return E_FAIL;
    }
    if (name == L"Handled") {
      try {
        throw std::runtime_error("kept inside");
      } catch (const std::exception&) {
      }
      if (!IsBadReadPtr(nullptr, 4)) return E_FAIL;
      return SetText(result, L"handled");
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  ULONG refs_ = 1;
};

class Factory final : public IExtensionFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!IsEqualIID(iid, IID_IUnknown)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Reserved() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateObject(BSTR className, IUnknown** object) override {
    *object = nullptr;
    if (!className || std::wstring(className) != L"Crash") return CLASS_E_CLASSNOTAVAILABLE;
    *object = new CrashObject();
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
};

}  // namespace

EXTENSION_EXPORT HRESULT __cdecl GetClassObject(IULMAHostControl*, IUnknown** factory) {
  *factory = new Factory();
  return S_OK;
}
