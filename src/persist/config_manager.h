// The settings store: text values by key path and name, and a walk over all values of a key. The
// storage policy supplies the access (the Windows registry under the current user in the player);
// the manager offers it through the store's interface. Portable.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

// Called once per value of a walk; a negative answer stops the walk.
using EnumValueProc = HRESULT (*)(const char* name, const char* text, void* context);

struct ISettingsStore {
  // S_OK with out set; E_FAIL when the key cannot be opened or the value cannot be read (out kept).
  virtual HRESULT ReadValue(const char* keyPath, const char* name, CSmallStr* out) = 0;
  // S_OK; E_FAIL when the key cannot be opened (keys are never created) or the value not set.
  virtual HRESULT WriteValue(const char* keyPath, const char* name, const char* text) = 0;
  // S_OK after the walk, also when the callback stopped it; E_FAIL when the key cannot be opened.
  // Values that cannot be read are skipped.
  virtual HRESULT EnumerateValues(const char* keyPath, EnumValueProc proc, void* context) = 0;

 protected:
  ~ISettingsStore() = default;
};

template <class StoragePolicy>
class CConfigManager : public ISettingsStore, public StoragePolicy {
 public:
  HRESULT ReadValue(const char* keyPath, const char* name, CSmallStr* out) override {
    return StoragePolicy::Read(keyPath, name, out);
  }
  HRESULT WriteValue(const char* keyPath, const char* name, const char* text) override {
    return StoragePolicy::Write(keyPath, name, text);
  }
  HRESULT EnumerateValues(const char* keyPath, EnumValueProc proc, void* context) override {
    return StoragePolicy::Enumerate(keyPath, proc, context);
  }
};
