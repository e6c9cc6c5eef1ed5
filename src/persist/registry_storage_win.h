// The settings store's access to the Windows registry below HKEY_CURRENT_USER. The player only
// reads: keys are opened for reading, writing opens an existing key for setting values only and
// never creates one. A value's type is not looked at: its bytes are the text, up to the first zero.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "persist/config_manager.h"

class RegistryStoragePolicy {
 public:
  HRESULT Read(const char* keyPath, const char* name, CSmallStr* out);
  HRESULT Write(const char* keyPath, const char* name, const char* text);
  HRESULT Enumerate(const char* keyPath, EnumValueProc proc, void* context);
};

using CRegistryConfigManager = CConfigManager<RegistryStoragePolicy>;
