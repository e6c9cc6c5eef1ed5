#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/handles.h"
#include "persist/registry_storage_win.h"

namespace {

// Registry values are not trusted to be small: a value that keeps growing between calls, or one
// over 16 MB, is a failed read, never an endless retry.
constexpr DWORD kFirstSize = 100;
constexpr DWORD kLargestValue = 16u << 20;
constexpr int kMaxTries = 4;

// The game's key under HKEY_CURRENT_USER; empty when it cannot be opened.
CRegKeyHandle OpenUserKey(const char* path, REGSAM access) {
  HKEY key = nullptr;
  if (!path || RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &key) != ERROR_SUCCESS) return CRegKeyHandle();
  return CRegKeyHandle(key);
}

bool ReadText(HKEY key, const char* name, CSmallStr* out) {
  DWORD capacity = kFirstSize;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    std::vector<unsigned char> buffer(capacity + 1, 0);
    DWORD size = capacity;
    LONG r = RegQueryValueExA(key, name, nullptr, nullptr, buffer.data(), &size);
    if (r == ERROR_MORE_DATA) {
      if (size <= capacity || size > kLargestValue) return false;
      capacity = size;
      continue;
    }
    if (r != ERROR_SUCCESS || size > capacity) return false;
    // The bytes up to the first zero or the value's end, whichever comes first.
    size_t n = 0;
    while (n < size && buffer[n]) ++n;
    out->Assign(reinterpret_cast<const char*>(buffer.data()), static_cast<int>(n));
    return true;
  }
  return false;
}

}  // namespace

HRESULT RegistryStoragePolicy::Read(const char* keyPath, const char* name, CSmallStr* out) {
  if (!out) return E_INVALIDARG;
  CRegKeyHandle key = OpenUserKey(keyPath, KEY_READ);
  if (!key) return E_FAIL;
  CSmallStr text;
  if (!ReadText(key.Get(), name, &text)) return E_FAIL;
  *out = text;
  return S_OK;
}

HRESULT RegistryStoragePolicy::Write(const char* keyPath, const char* name, const char* text) {
  if (!text) return E_INVALIDARG;
  CRegKeyHandle key = OpenUserKey(keyPath, KEY_SET_VALUE);
  if (!key) return E_FAIL;
  DWORD size = static_cast<DWORD>(std::strlen(text) + 1);  // the terminating zero is stored
  LONG r = RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size);
  return r == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT RegistryStoragePolicy::Enumerate(const char* keyPath, EnumValueProc proc, void* context) {
  CRegKeyHandle key = OpenUserKey(keyPath, KEY_READ);
  if (!key) return E_FAIL;
  char className[260] = {};
  DWORD classLength = sizeof(className);
  DWORD values = 0;
  if (RegQueryInfoKeyA(key.Get(), className, &classLength, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    values = 0;
  std::unique_ptr<char[]> name(new char[16384]);
  for (DWORD index = 0; index < values; ++index) {
    DWORD nameLength = 16383;
    if (RegEnumValueA(key.Get(), index, name.get(), &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    CSmallStr text;
    if (!ReadText(key.Get(), name.get(), &text)) continue;
    if (proc && FAILED(proc(name.get(), text, context))) break;
  }
  return S_OK;
}
