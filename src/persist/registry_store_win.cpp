/*
 * Keeps the virtual registry's two scopes as entries of the registry file in the game's data
 * folder, using the Windows file helpers. Each call reads the scope's entry through OpenScope.
 * When that read fails, except for a denied existing file, the scope is seeded from the real
 * registry and written back. A write changes one value and replaces the scope's entry through
 * WriteScope. Null arguments answer E_INVALIDARG.
 */
#include "persist/registry_store_win.h"

#include "content/package.h"
#include "persist/archive_files.h"
#include "persist/atomic_file_win.h"
#include "persist/config_manager.h"
#include "persist/data_folder.h"
#include "persist/store_files_win.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"
#include "script/game_identity.h"

namespace {

// Enumeration callback: context is the scope's value set, and every value the registry key gives
// is kept; S_OK lets the enumeration continue.
HRESULT KeepValue(const char* name, const char* text, void* context) {
  static_cast<CVirtualRegistryManager*>(context)->SetValue(name, text);
  return S_OK;
}

// Serialises all of the scope's values and replaces only its entry in the file, using the
// directory the read filled in.
HRESULT WriteScope(const CVirtualRegistryManager& values, const CSmallStr& path, const CSmallStr& scopeName,
                   PackageDirectory* directory) {
  CByteStream stream;
  HRESULT hr = values.WriteTo(&stream);
  if (FAILED(hr)) return hr;
  return ReplaceArchiveEntry(stream, path, scopeName, kRegistryKey, directory);
}

}  // namespace

HRESULT CVirtualRegistryStore::OpenScope(int scope, CSmallStr* path, CSmallStr* scopeName, PackageDirectory* directory,
                                         CVirtualRegistryManager* values) {
  *scopeName = GetScopeName(scope);
  *path = InFolder(GetDataFolder(identity_), kRegistryFile);
  CByteStream stream;
  HRESULT hr = ReadStoreEntry(&loader_, *path, kRegistryFile, false, *scopeName, kRegistryKey, directory, &stream);
  if (SUCCEEDED(hr)) {
    values->ReadFrom(&stream);  // what could be read stays
    return S_OK;
  }
  // A file that is there but cannot be read now is not replaced by one built without its other scope.
  if (hr == E_ACCESSDENIED && PathExists(*path)) return hr;
  CSmallStr key("Software\\Brivel\\");
  key.Append(identity_.GameName());
  settings_.EnumerateValues(key, KeepValue, values);  // a missing key leaves the scope empty
  return WriteScope(*values, *path, *scopeName, directory);
}

HRESULT CVirtualRegistryStore::WriteVirtualRegistry(const char* name, const char* value, int scope) {
  // Checked before OpenScope, so null arguments never reach the file or the seeding.
  if (!name || !value) return E_INVALIDARG;
  CSmallStr path, scopeName;
  PackageDirectory directory;
  CVirtualRegistryManager values;
  HRESULT hr = OpenScope(scope, &path, &scopeName, &directory, &values);
  if (FAILED(hr)) return hr;
  values.SetValue(name, value);
  return WriteScope(values, path, scopeName, &directory);
}

HRESULT CVirtualRegistryStore::ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) {
  if (!out) return E_INVALIDARG;
  out->Reset();
  // out is checked and emptied before name, so a null name still leaves out empty.
  if (!name) return E_INVALIDARG;
  CSmallStr path, scopeName;
  PackageDirectory directory;
  CVirtualRegistryManager values;
  HRESULT hr = OpenScope(scope, &path, &scopeName, &directory, &values);
  if (FAILED(hr)) return hr;
  // A missing name answers E_FAIL with out emptied, even when the scope was just seeded and
  // written.
  if (!values.GetValue(name, out)) {
    out->Reset();
    return E_FAIL;
  }
  return S_OK;
}
