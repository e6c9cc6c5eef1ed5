// What the command processor needs of native extensions: a host that creates objects by class
// name, and the objects' one call operation.
#pragma once

#include <windows.h>
#include <oaidl.h>

// {D27B4C90-6E15-4A83-9F3D-0A8C5E61B7E2}
extern "C" const IID IID_IExtensionObject;

struct IExtensionObject : public IUnknown {
  // kind: 1 = method call, 2 = property read. Arguments in reverse order, no named arguments.
  virtual HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* arguments,
                                           VARIANT* result) = 0;  // 3
};

enum : WORD { kExtensionMethod = 1, kExtensionPropertyGet = 2 };

struct IExtensionHost {
  // One reference in *out on success; E_NOTIMPL when no library knows the class.
  virtual HRESULT CreateExtensionObject(const char* className, IExtensionObject** out) = 0;

 protected:
  ~IExtensionHost() = default;
};

// No extension libraries: no class is known.
class CNullExtensionHost : public IExtensionHost {
 public:
  HRESULT CreateExtensionObject(const char*, IExtensionObject** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
};
