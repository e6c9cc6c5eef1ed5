// A test extension library, built against extension_api.h in several variants (EXT_TAG names it):
// every variant knows the class "Shared" and one class of its own (EXT_OWN_CLASS); EXT_REFUSE makes
// its objects deny IExtensionObject, EXT_NO_FACTORY makes GetClassObject fail, EXT_NO_EXPORT leaves
// the entry point out. Each step is appended as "<tag> <event>" to the file named by the
// environment variable EXT_TEST_LOG, so a test sees the order of loads, objects and unloads.
//
// Objects: method "Args" answers the argument array as it arrived ("c|b|a" for a, b, c); property
// "Who" answers the tag. Calls that reach back into the player while they run, as an extension's
// dialog does: method "Queue|text" queues text through the host ("call Queue" and "return Queue"
// logged around it); method "Pump" runs a message loop until WM_QUIT, which it posts again as the
// system's dialogs do ("call Pump", "return Pump"); the class "Reenter", known to every variant,
// queues "teardown" while it is being created ("create Reenter", "created Reenter").
#include "extension_api.h"

#include <string>

#if !defined(EXT_TAG) || !defined(EXT_OWN_CLASS)
#error "EXT_TAG names the variant, EXT_OWN_CLASS its own class"
#endif
#define EXT_WIDEN2(x) L##x
#define EXT_WIDEN(x) EXT_WIDEN2(x)

namespace {

LONG g_liveObjects = 0;

void Log(const std::string& event) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("EXT_TEST_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(EXT_TAG) + " " + event + "\n";
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; w && *w; ++w) s += static_cast<char>(*w);
  return s;
}

HRESULT SetText(VARIANT* result, const std::wstring& text) {
  result->vt = VT_BSTR;
  result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return result->bstrVal ? S_OK : E_OUTOFMEMORY;
}

// A message loop like a dialog's: ends at WM_QUIT, which it leaves for the loop below it. A thread
// timer ends it anyway after a while, so a test never hangs on it.
void PumpUntilQuit() {
  const UINT_PTR guard = SetTimer(nullptr, 0, 30000, nullptr);
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
    if (msg.message == WM_TIMER && !msg.hwnd && msg.wParam == guard) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  KillTimer(nullptr, guard);
  if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
}

class Object : public IExtensionObject {
 public:
  Object(const std::string& cls, IULMAHostControl* host) : class_(cls), host_(host) {
    host_->AddRef();
    ++g_liveObjects;
    Log("object+ " + class_);
  }
  virtual ~Object() {
    --g_liveObjects;
    Log("object- " + class_);
    host_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    bool known = IsEqualIID(iid, IID_IUnknown);
#ifndef EXT_REFUSE
    known = known || IsEqualIID(iid, IID_IExtensionObject);
#endif
    if (!known) {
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
  HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* args, VARIANT* result) override {
    const std::wstring name = member ? member : L"";
    if (kind == EXTENSION_CALL_PROPGET && name == L"Who") return SetText(result, EXT_WIDEN(EXT_TAG));
    if (kind == EXTENSION_CALL_METHOD && name == L"Queue" && args->cArgs == 1 && args->rgvarg[0].vt == VT_BSTR) {
      Log("call Queue");
      host_->QueueResult(L"", args->rgvarg[0].bstrVal);
      Log("return Queue");
      return SetText(result, L"queued");
    }
    if (kind == EXTENSION_CALL_METHOD && name == L"Pump") {
      Log("call Pump");
      PumpUntilQuit();
      Log("return Pump");
      return SetText(result, L"pumped");
    }
    if (kind != EXTENSION_CALL_METHOD || name != L"Args") return DISP_E_MEMBERNOTFOUND;
    std::wstring joined;
    for (UINT i = 0; i < args->cArgs; ++i) {
      if (args->rgvarg[i].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      joined += (i ? L"|" : L"") + std::wstring(args->rgvarg[i].bstrVal ? args->rgvarg[i].bstrVal : L"");
    }
    return SetText(result, joined);
  }

 private:
  std::string class_;
  IULMAHostControl* host_;
  ULONG refs_ = 1;
};

class Factory : public IExtensionFactory {
 public:
  explicit Factory(IULMAHostControl* host) : host_(host) {
    host_->AddRef();
    Log("factory+");
  }
  virtual ~Factory() {
    host_->Release();
    Log("factory-");
  }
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
    const std::wstring name = className ? className : L"";
    if (name == L"Reenter") {
      Log("create Reenter");
      host_->QueueResult(L"", L"teardown");
      Log("created Reenter");
    } else if (name != L"Shared" && name != EXT_WIDEN(EXT_OWN_CLASS)) {
      return CLASS_E_CLASSNOTAVAILABLE;
    }
    *object = new Object(Narrow(name.c_str()), host_);
    return S_OK;
  }

 private:
  IULMAHostControl* host_;
  ULONG refs_ = 1;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Log("attach");
  if (reason == DLL_PROCESS_DETACH) Log("detach");
  return TRUE;
}

// Objects of this library still alive.
EXTENSION_EXPORT LONG __cdecl LiveObjects() { return g_liveObjects; }

#ifndef EXT_NO_EXPORT
EXTENSION_EXPORT HRESULT __cdecl GetClassObject(IULMAHostControl* host, IUnknown** factory) {
  *factory = nullptr;
#ifdef EXT_NO_FACTORY
  (void)host;
  Log("refused");
  return E_FAIL;
#else
  *factory = new Factory(host);
  return S_OK;
#endif
}
#endif
