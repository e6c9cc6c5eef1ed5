// COM object plumbing: single-threaded reference counting, QueryInterface answered from a table,
// and an object that deletes itself when its count reaches zero.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

struct QITableEntry {
  const IID* iid;    // null ends the table
  ptrdiff_t offset;  // of the interface inside the object
};

// Looks the identifier up in the table; IUnknown is answered with the first entry.
HRESULT QueryByTable(void* object, const QITableEntry* table, REFIID iid, void** out);

// T derives from one or more IUnknown-based interfaces and provides
// `static const QITableEntry* InterfaceTable()`.
template <class T>
class CComObject : public T {
 public:
  static HRESULT CreateInstance(CComObject** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) CComObject;
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return QueryByTable(this, T::InterfaceTable(), iid, out);
  }

 private:
  ULONG refs_ = 0;
};

#define COM_INTERFACE_ENTRY(cls, itf) \
  { &__uuidof(itf), reinterpret_cast<ptrdiff_t>(static_cast<itf*>(reinterpret_cast<cls*>(8))) - 8 }
