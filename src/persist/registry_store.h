// The virtual registry: two scopes (all users ".DEFAULT", and the Windows user) as two entries of
// "localrgs.dat" in the data folder, read on every call and rewritten whole by every change. A scope
// that the file lacks is seeded once from the game's key in the real registry
// (HKEY_CURRENT_USER\Software\Brivel\<GAMENAME>), which is only read. Portable.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/status.h"
#include "persist/store_archive.h"
#include "persist/store_files.h"

class CGameIdentity;
class CVirtualRegistryManager;
struct ISettingsStore;

class CVirtualRegistryStore {
 public:
  CVirtualRegistryStore(const CGameIdentity& identity, IStorePlaces& places, CStoreFiles& files,
                        ISettingsStore& settings)
      : identity_(identity), places_(places), files_(files), settings_(settings) {}
  CVirtualRegistryStore(const CVirtualRegistryStore&) = delete;
  CVirtualRegistryStore& operator=(const CVirtualRegistryStore&) = delete;

  // Both answer E_OUTOFMEMORY, writing nothing, when memory runs out, and kStoreUnreadable when the
  // file is there but cannot be read now (it is never replaced by one without its other scope).

  // scope: 1 all users, 0 the current user. S_OK; otherwise the failure of writing the file.
  HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope);
  // S_OK and the value; E_FAIL and an emptied out when the name is not there; the failure of
  // writing the file when the scope had to be seeded.
  HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope);

 private:
  // The scope's values from the file, or seeded and written when the file has no readable entry.
  HRESULT OpenScope(int scope, CSmallStr* path, CSmallStr* scopeName, PackageDirectory* directory,
                    CVirtualRegistryManager* values);

  const CGameIdentity& identity_;
  IStorePlaces& places_;
  CStoreFiles& files_;
  ISettingsStore& settings_;
};
