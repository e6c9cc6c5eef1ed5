#include <windows.h>

#include <new>
#include <utility>

#include "base/status_guard.h"
#include "content/paths_win.h"
#include "extensions/extension_files.h"
#include "extensions/extension_registry.h"
#include "framework/handles.h"

const char kGetClassObjectName[] = "GetClassObject";

namespace {

// LOAD_WITH_ALTERED_SEARCH_PATH: the library's own imports are looked for beside it first. The
// library itself is always named by its full path.
constexpr DWORD kLoadFlags = LOAD_WITH_ALTERED_SEARCH_PATH;

template <class T>
void ReleaseQuietly(CComPtr<T>& p) {
  try {
    p.Reset();
  } catch (...) {
  }
}

}  // namespace

// A library and its factory. Every holder counts: the registry's list, each object made from it
// and each call into it for as long as the call runs. The last one to let go releases the factory
// and then frees the library, so its code is never unmapped while it is on the stack or in use.
class CExtensionLibrary {
 public:
  CExtensionLibrary(const CSmallStr& name, CModuleHandle module) : name_(name), module_(std::move(module)) {}
  CExtensionLibrary(const CExtensionLibrary&) = delete;
  CExtensionLibrary& operator=(const CExtensionLibrary&) = delete;

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  const CSmallStr& Name() const { return name_; }
  IExtensionFactory* Factory() const { return factory_.Get(); }
  // Takes the reference GetClassObject handed out.
  void SetFactory(IExtensionFactory* factory) { factory_ = CComPtr<IExtensionFactory>(factory); }

 private:
  ~CExtensionLibrary() {
    ReleaseQuietly(factory_);  // the factory's code goes with the library
    module_.Reset();
  }

  unsigned long refs_ = 1;
  CSmallStr name_;
  CModuleHandle module_;
  CComPtr<IExtensionFactory> factory_;
};

namespace {

// What the movie's commands get: the library's object behind one of the player's, which holds the
// library while it lives and guards every call into it.
class CLibraryObject final : public IExtensionObject {
 public:
  // Takes over object's reference; null when memory runs out (object is then released).
  static IExtensionObject* Wrap(const CComPtr<CExtensionLibrary>& library, CComPtr<IExtensionObject> object) {
    CLibraryObject* made = new (std::nothrow) CLibraryObject(library);
    if (!made) {
      ReleaseQuietly(object);
      return nullptr;
    }
    made->object_ = std::move(object);
    return made;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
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
  HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* arguments, VARIANT* result) override {
    const CComPtr<CExtensionLibrary> call(library_);  // the call in progress holds the library
    return StatusOf([&] { return object_->Invoke(member, kind, arguments, result); });
  }

 private:
  explicit CLibraryObject(const CComPtr<CExtensionLibrary>& library) : library_(library) {}
  ~CLibraryObject() {
    const CComPtr<CExtensionLibrary> call(library_);
    ReleaseQuietly(object_);
  }

  ULONG refs_ = 1;
  CComPtr<CExtensionLibrary> library_;
  CComPtr<IExtensionObject> object_;
};

}  // namespace

CExtensionRegistry::CExtensionRegistry(const char* gameFolder, IFileLoader* loader, ICommandResults* results)
    : folder_(gameFolder ? gameFolder : ""), loader_(loader), results_(results) {}

CExtensionRegistry::~CExtensionRegistry() {
  UnloadExtensions();
  if (host_) host_->Disconnect();
}

void CExtensionRegistry::SetGameFolder(const char* gameFolder) { folder_ = gameFolder ? gameFolder : ""; }

void CExtensionRegistry::SetCommandResults(ICommandResults* results) {
  results_ = results;
  if (host_ && loaded_) host_->SetCommandResults(results);
}

HRESULT CExtensionRegistry::CreateHost() {
  if (host_) return S_OK;
  CHostControl* host = nullptr;
  HRESULT hr = CHostControl::CreateInstance(&host);
  if (FAILED(hr)) return hr;
  host->AddRef();
  host_ = CComPtr<CHostControl>(host);
  return S_OK;
}

HRESULT CExtensionRegistry::LoadExtensions() {
  HRESULT hr = CreateHost();
  if (FAILED(hr)) return hr;
  if (loaded_) return S_OK;
  loaded_ = true;
  host_->Connect(folder_.Text(), loader_, results_);
  try {
    if (!IsFullPath(folder_.Text())) return S_OK;
    // By long name: a "*.dll" pattern also takes "old.dll_off" through its short name "OLD~1.DLL".
    std::vector<CSmallStr> names;
    for (const FoundFile& f : ListFilesEndingIn(folder_.Text(), ".dll")) names.push_back(f.name);
    const unsigned generation = generation_;
    for (const CSmallStr& name : ExtensionLoadOrder(names)) {
      LoadLibraryAt(name);
      if (generation != generation_) break;  // a library's call unloaded the registry: load no more
    }
  } catch (...) {
    // Out of memory while listing: the libraries loaded so far stay.
  }
  return S_OK;
}

void CExtensionRegistry::LoadLibraryAt(const CSmallStr& name) {
  const CSmallStr path = ExtensionLibraryPath(folder_.Text(), name.Text());
  if (path.IsEmpty()) return;
  CModuleHandle module(::LoadLibraryExA(path.Text(), nullptr, kLoadFlags));
  if (!module) return;
  auto entry = reinterpret_cast<GetClassObjectFunc>(
      reinterpret_cast<void*>(::GetProcAddress(module.Get(), kGetClassObjectName)));
  if (!entry) return;  // a library of some other kind: freed again
  // Held here for the call: the library stays loaded until it returns, whatever the call does.
  CComPtr<CExtensionLibrary> library(new (std::nothrow) CExtensionLibrary(name, std::move(module)));
  if (!library) return;
  const unsigned generation = generation_;
  IUnknown* made = nullptr;
  IULMAHostControl* host = host_.Get();
  HRESULT hr = StatusOf([&] { return entry(host, &made); });
  // A failed call's out value is not trusted to be an object.
  if (FAILED(hr) || !made) return;
  // The factory is known by slot, not by identifier: the pointer is the factory.
  library->SetFactory(reinterpret_cast<IExtensionFactory*>(made));
  if (generation != generation_) return;  // unloaded during the call: the library goes again
  try {
    records_.push_back(library);
  } catch (...) {
    // Out of memory: the library goes, its factory released before it is freed.
  }
}

HRESULT CExtensionRegistry::CreateExtensionObject(const char* className, IExtensionObject** out) {
  if (!className || !out) return E_INVALIDARG;
  *out = nullptr;
  // Byte for unit: the exact inverse of how the command processor made the narrow name.
  CSmallStrW wide;
  try {
    wide = CSmallStrW(className);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  CBstr name(wide.Text(), static_cast<UINT>(wide.GetLength()));
  if (!name.Get()) return E_OUTOFMEMORY;
  // By index, with the unload count checked after every call: a call may unload the registry and
  // free the list; then the walk stops and no new object comes out.
  const unsigned generation = generation_;
  for (size_t i = 0; i < records_.size(); ++i) {
    const CComPtr<CExtensionLibrary> library(records_[i]);  // held for the calls below
    IUnknown* made = nullptr;
    HRESULT hr = StatusOf([&] { return library->Factory()->CreateObject(name.Get(), &made); });
    CComPtr<IUnknown> object(made);  // released in every case: the answer holds its own reference
    CComPtr<IExtensionObject> answer;
    if (SUCCEEDED(hr) && object) {
      IExtensionObject* queried = nullptr;
      hr = StatusOf([&] { return object->QueryInterface(IID_IExtensionObject, reinterpret_cast<void**>(&queried)); });
      if (SUCCEEDED(hr)) answer = CComPtr<IExtensionObject>(queried);
    }
    ReleaseQuietly(object);
    if (generation != generation_) {
      ReleaseQuietly(answer);
      return E_NOTIMPL;  // the libraries are gone: no class is known any more
    }
    if (answer) {
      *out = CLibraryObject::Wrap(library, std::move(answer));
      return *out ? S_OK : E_OUTOFMEMORY;
    }
  }
  return E_NOTIMPL;
}

void CExtensionRegistry::UnloadExtensions() {
  ++generation_;
  std::vector<CComPtr<CExtensionLibrary>> records;
  records.swap(records_);
  for (CComPtr<CExtensionLibrary>& r : records) r.Reset();  // in load order
  loaded_ = false;
  if (host_) host_->Disconnect();
}

std::vector<CSmallStr> CExtensionRegistry::LibraryNames() const {
  std::vector<CSmallStr> names;
  for (const CComPtr<CExtensionLibrary>& r : records_) names.push_back(r->Name());
  return names;
}
