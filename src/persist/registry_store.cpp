/*
 * Reads and writes one scope of the virtual registry as an entry of the registry file in the data
 * folder. Each call loads the whole scope through OpenScope. When the file has no readable entry,
 * the scope is seeded from the game's key in the real registry and written at once. A write then
 * changes one value and rewrites the scope's entry. Memory running out anywhere in a call becomes
 * E_OUTOFMEMORY.
 */
#include "persist/registry_store.h"

#include <new>

#include "base/debug_assert.h"
#include "persist/config_manager.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"
#include "script/game_identity.h"

namespace {

// Enumeration callback whose context is the scope's value set: each registry value is kept, and
// S_OK lets the enumeration go on.
HRESULT KeepValue(const char* name, const char* text, void* context) {
  static_cast<CVirtualRegistryManager*>(context)->SetValue(name, text);
  return S_OK;
}

// Runs the body so that a std::bad_alloc thrown anywhere in it returns E_OUTOFMEMORY instead of
// leaving the call; other exceptions pass through.
template <class F>
HRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT CVirtualRegistryStore::OpenScope(int scope, CSmallStr* path, CSmallStr* scopeName, PackageDirectory* directory,
                                         CVirtualRegistryManager* values) {
  *scopeName = places_.ScopeName(scope);
  *path = InFolder(places_.DataFolder(), kRegistryFile);
  CByteStream stream;
  // The read's outcome chooses among the scope's values, a failure, or seeding.
  StoreRead r = ReadStoreEntry(files_, *path, *scopeName, kRegistryKey, directory, &stream);
  if (r == StoreRead::kOk) {
    values->ReadFrom(&stream);  // what could be read stays
    return S_OK;
  }
  // A file that is there but cannot be read now is not replaced by one built without its other
  // scope, nor one that could not be read for lack of memory.
  if (r == StoreRead::kNoMemory) return E_OUTOFMEMORY;
  if (r == StoreRead::kUnreadable) return kStoreUnreadable;
  // Any other outcome seeds the scope from the game's key, so the real registry's values appear
  // the first time a scope is used.
  CSmallStr key("Software\\Brivel\\");
  key.Append(identity_.GameName());
  settings_.EnumerateValues(key, KeepValue, values);  // a missing key leaves the scope empty
  CByteStream seeded;
  HRESULT hr = values->WriteTo(&seeded);
  if (FAILED(hr)) return hr;
  // The seeded scope is written even when the call only reads, so later calls find it in the file.
  return WriteStoreFile(files_, *path, directory, *scopeName, seeded, kRegistryKey);
}

HRESULT CVirtualRegistryStore::WriteVirtualRegistry(const char* name, const char* value, int scope) {
  DEBUG_ASSERT(name && value);
  return Guarded([&] {
    CSmallStr path, scopeName;
    PackageDirectory directory;
    CVirtualRegistryManager values;
    HRESULT hr = OpenScope(scope, &path, &scopeName, &directory, &values);
    if (FAILED(hr)) return hr;
    // Set on the whole loaded scope, so the scope's other values survive the rewrite.
    values.SetValue(name, value);
    CByteStream stream;
    hr = values.WriteTo(&stream);
    if (FAILED(hr)) return hr;
    return WriteStoreFile(files_, path, &directory, scopeName, stream, kRegistryKey);
  });
}

HRESULT CVirtualRegistryStore::ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) {
  DEBUG_ASSERT(name && out);
  // Emptied before anything can fail, so a failure from OpenScope leaves out empty.
  out->Reset();
  return Guarded([&] {
    CSmallStr path, scopeName;
    PackageDirectory directory;
    CVirtualRegistryManager values;
    HRESULT hr = OpenScope(scope, &path, &scopeName, &directory, &values);
    if (FAILED(hr)) return hr;
    if (!values.GetValue(name, out)) {
      out->Reset();
      return E_FAIL;
    }
    return S_OK;
  });
}
