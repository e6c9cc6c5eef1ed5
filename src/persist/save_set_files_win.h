// The save-set cache's files: one archive per set in the data folder, named by SaveSetFileName, with
// one entry named by the set and scrambled with the saves key. A set without a file there takes the
// file of the same name from the current folder (the carry-over copy), once.
#pragma once

#include "base/smallstr.h"
#include "persist/save_cache.h"

class CGameIdentity;
struct IFileLoader2;

class CSaveSetFiles : public ISaveSetFiles {
 public:
  CSaveSetFiles(const CGameIdentity& identity, IFileLoader2& loader) : identity_(identity), loader_(loader) {}
  CSaveSetFiles(const CSaveSetFiles&) = delete;
  CSaveSetFiles& operator=(const CSaveSetFiles&) = delete;

  HRESULT LoadSet(const char* name, CSaveManager* out) override;
  // E_INVALIDARG when the name cannot be an entry name (over 255 bytes): such a set lives in memory
  // only.
  HRESULT WriteSet(const char* name, const CByteStream& entry) override;
  HRESULT DeleteSet(const char* name) override;

  // The set's file name inside folder: SaveSetFileName within the path limit, and never the name of
  // another store's file.
  static CSmallStr FileNameIn(const char* folder, const char* name);
  // The set's file in the data folder (which is created).
  CSmallStr PathOf(const char* name) const;

 private:
  const CGameIdentity& identity_;
  IFileLoader2& loader_;
};
