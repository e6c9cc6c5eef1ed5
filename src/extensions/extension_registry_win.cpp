#include <windows.h>

#include <new>

#include "base/status_guard.h"
#include "content/paths_win.h"
#include "extensions/extension_files.h"
#include "extensions/extension_registry.h"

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
    const CSmallStr pattern = ExtensionLibraryPath(folder_.Text(), "*.dll");
    if (pattern.IsEmpty()) return S_OK;
    std::vector<FoundFile> found;
    CFileEnumerator(pattern.Text()).Enumerate(&found);
    std::vector<CSmallStr> names;
    for (const FoundFile& f : found)
      if (!(f.attributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.name);
    for (const CSmallStr& name : ExtensionLoadOrder(names)) LoadLibraryAt(name);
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
  IUnknown* made = nullptr;
  IULMAHostControl* host = host_.Get();
  HRESULT hr = StatusOf([&] { return entry(host, &made); });
  // A failed call's out value is not trusted to be an object.
  if (FAILED(hr) || !made) return;
  // The factory is known by slot, not by identifier: the pointer is the factory.
  CComPtr<IExtensionFactory> factory(reinterpret_cast<IExtensionFactory*>(made));
  try {
    records_.push_back(Record{name, std::move(module), std::move(factory)});
  } catch (...) {
    // Out of memory: the record dies, its factory released before its library is freed.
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
  for (Record& r : records_) {
    IUnknown* made = nullptr;
    HRESULT hr = StatusOf([&] { return r.factory->CreateObject(name.Get(), &made); });
    CComPtr<IUnknown> object(made);  // released in every case: the answer holds its own reference
    if (FAILED(hr) || !object) continue;
    IExtensionObject* answer = nullptr;
    hr = StatusOf([&] { return object->QueryInterface(IID_IExtensionObject, reinterpret_cast<void**>(&answer)); });
    if (SUCCEEDED(hr) && answer) {
      *out = answer;
      ReleaseQuietly(object);
      return S_OK;
    }
    ReleaseQuietly(object);
  }
  return E_NOTIMPL;
}

void CExtensionRegistry::UnloadExtensions() {
  std::vector<Record> records;
  records.swap(records_);
  for (Record& r : records) {
    ReleaseQuietly(r.factory);
    r.module.Reset();
  }
  loaded_ = false;
  if (host_) host_->Disconnect();
}

std::vector<CSmallStr> CExtensionRegistry::LibraryNames() const {
  std::vector<CSmallStr> names;
  for (const Record& r : records_) names.push_back(r.name);
  return names;
}
