// sample_extension.dll: a native extension for the Zentrova game player, built only against
// extension_api.h. It knows two classes:
//
//   Calculator   method Add(n...)       adds every argument to the running value, answers it
//                method Subtract(a, b)  answers a - b (the arguments arrive last-first)
//                method Clear()         sets the running value to 0
//                property Value         the running value
//   Greeter      method Greet(name)           "Hello, <name>!"
//                method GreetPlayer(variable) greets the text of a movie variable
//                method ReadText(file)        the text of a game content file (UTF-8, at most 64 KB)
//                method Announce(text)        queues text as a result for the movie, answers "queued"
//                property BaseFolder          the game folder
//
// Names of classes, methods and properties are matched without regard to case.
#include "extension_api.h"

#include <cerrno>
#include <cwchar>
#include <new>
#include <string>

namespace {

const ULONG kMaxTextBytes = 64 * 1024;  // ReadText refuses larger files

// --- small helpers over the Automation types ------------------------------------------------------

bool Is(const wchar_t* a, const wchar_t* b) { return a && _wcsicmp(a, b) == 0; }

// Argument i in the order the movie wrote them (the array holds them last-first).
HRESULT Argument(const DISPPARAMS* args, UINT i, std::wstring* out) {
  if (!args || i >= args->cArgs || !args->rgvarg) return DISP_E_BADPARAMCOUNT;
  const VARIANT& v = args->rgvarg[args->cArgs - 1 - i];
  if (v.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  out->assign(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0);
  return S_OK;
}

HRESULT IntArgument(const DISPPARAMS* args, UINT i, long* out) {
  std::wstring text;
  HRESULT hr = Argument(args, i, &text);
  if (FAILED(hr)) return hr;
  wchar_t* end = nullptr;
  errno = 0;
  *out = std::wcstol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno == ERANGE) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

HRESULT SetText(VARIANT* result, const std::wstring& text) {
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!b) return E_OUTOFMEMORY;
  result->vt = VT_BSTR;
  result->bstrVal = b;
  return S_OK;
}

HRESULT SetInt(VARIANT* result, long value) {
  result->vt = VT_I4;
  result->lVal = value;
  return S_OK;
}

// Takes over a BSTR the host handed out.
std::wstring TakeBstr(BSTR b) {
  std::wstring s(b ? b : L"", b ? SysStringLen(b) : 0);
  SysFreeString(b);
  return s;
}

// --- the objects ----------------------------------------------------------------------------------

// Reference counting and QueryInterface shared by both classes. Objects keep the host alive.
class ObjectBase : public IExtensionObject {
 public:
  explicit ObjectBase(IULMAHostControl* host) : host_(host) { host_->AddRef(); }
  virtual ~ObjectBase() { host_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IExtensionObject)) {
      *out = static_cast<IExtensionObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // No exception may leave the library: a C++ exception cannot cross into the player.
  HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* args, VARIANT* result) override {
    if (!member || !result) return E_INVALIDARG;
    try {
      return kind == EXTENSION_CALL_METHOD ? Call(member, args, result) : Get(member, result);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 protected:
  virtual HRESULT Call(const wchar_t* method, const DISPPARAMS* args, VARIANT* result) = 0;
  virtual HRESULT Get(const wchar_t* property, VARIANT* result) = 0;
  IULMAHostControl* host_;

 private:
  ULONG refs_ = 1;
};

class Calculator : public ObjectBase {
 public:
  using ObjectBase::ObjectBase;

 protected:
  HRESULT Call(const wchar_t* method, const DISPPARAMS* args, VARIANT* result) override {
    if (Is(method, L"Add")) {
      long sum = value_;
      for (UINT i = 0; args && i < args->cArgs; ++i) {
        long n = 0;
        HRESULT hr = IntArgument(args, i, &n);
        if (FAILED(hr)) return hr;
        sum += n;
      }
      value_ = sum;
      return SetInt(result, value_);
    }
    if (Is(method, L"Subtract")) {
      long a = 0, b = 0;
      HRESULT hr = IntArgument(args, 0, &a);
      if (SUCCEEDED(hr)) hr = IntArgument(args, 1, &b);
      return FAILED(hr) ? hr : SetInt(result, a - b);
    }
    if (Is(method, L"Clear")) {
      value_ = 0;
      return SetInt(result, value_);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT Get(const wchar_t* property, VARIANT* result) override {
    if (Is(property, L"Value")) return SetInt(result, value_);
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  long value_ = 0;
};

class Greeter : public ObjectBase {
 public:
  using ObjectBase::ObjectBase;

 protected:
  HRESULT Call(const wchar_t* method, const DISPPARAMS* args, VARIANT* result) override {
    std::wstring arg;
    HRESULT hr = Argument(args, 0, &arg);
    if (FAILED(hr)) return hr;
    if (Is(method, L"Greet")) return SetText(result, L"Hello, " + arg + L"!");
    if (Is(method, L"GreetPlayer")) {
      BSTR value = nullptr;
      hr = host_->ReadMovieVariable(arg.c_str(), &value);
      if (FAILED(hr)) return hr;
      return SetText(result, L"Hello, " + TakeBstr(value) + L"!");
    }
    if (Is(method, L"ReadText")) return ReadText(arg, result);
    if (Is(method, L"Announce")) {
      hr = host_->QueueResult(L"announce", arg.c_str());
      return FAILED(hr) ? hr : SetText(result, L"queued");
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT Get(const wchar_t* property, VARIANT* result) override {
    if (Is(property, L"BaseFolder")) {
      BSTR folder = nullptr;
      HRESULT hr = host_->GetBaseFolder(&folder);
      return FAILED(hr) ? hr : SetText(result, TakeBstr(folder));
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  HRESULT ReadText(const std::wstring& name, VARIANT* result) {
    IStream* stream = nullptr;
    HRESULT hr = host_->OpenContentStream(name.c_str(), &stream);
    if (FAILED(hr)) return hr;
    std::string bytes;
    char chunk[4096];
    ULONG got = 0;
    while (SUCCEEDED(hr = stream->Read(chunk, sizeof(chunk), &got)) && got > 0) {
      if (bytes.size() + got > kMaxTextBytes) {
        hr = E_FAIL;
        break;
      }
      bytes.append(chunk, got);
    }
    stream->Release();
    if (FAILED(hr)) return hr;
    std::wstring text;
    if (!bytes.empty()) {
      int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
      if (n <= 0) return E_FAIL;
      text.resize(static_cast<size_t>(n));
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], n);
    }
    return SetText(result, text);
  }
};

// --- the factory ----------------------------------------------------------------------------------

class Factory : public IExtensionFactory {
 public:
  explicit Factory(IULMAHostControl* host) : host_(host) { host_->AddRef(); }
  virtual ~Factory() { host_->Release(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Reserved() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateObject(BSTR className, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    ObjectBase* made = nullptr;
    if (Is(className, L"Calculator")) made = new (std::nothrow) Calculator(host_);
    else if (Is(className, L"Greeter")) made = new (std::nothrow) Greeter(host_);
    else return CLASS_E_CLASSNOTAVAILABLE;
    if (!made) return E_OUTOFMEMORY;
    *object = made;  // the reference the object was born with goes to the caller
    return S_OK;
  }

 private:
  IULMAHostControl* host_;
  ULONG refs_ = 1;
};

}  // namespace

EXTENSION_EXPORT HRESULT __cdecl GetClassObject(IULMAHostControl* host, IUnknown** factory) {
  if (!host || !factory) return E_POINTER;
  *factory = nullptr;
  Factory* made = new (std::nothrow) Factory(host);
  if (!made) return E_OUTOFMEMORY;
  *factory = made;
  return S_OK;
}
