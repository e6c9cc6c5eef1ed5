// The save-set cache's files: one archive per set in the data folder, named by SaveSetFileName, with
// one entry named by the set and scrambled with the saves key. Beside a set's file there may be:
// - "<file>%gone": the set was removed. No file is carried over for it from the current folder, and
//   a file that could not be deleted (read-only, or held by another program until the end) and is
//   still the version that was removed (same size and time) counts as no file.
// - "<file>%unmerged": changes made in a run that could never read the file; the next load merges
//   them in, and they go once the merged set is written.
// A set without a file takes, once, a file of the same name from the current folder (carried over
// from an older installation) when that file reads as the set. Portable.
#pragma once

#include "base/smallstr.h"
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "persist/save_cache.h"
#include "persist/store_archive.h"
#include "persist/store_files.h"
#include "persist/store_names.h"

extern const char kRemovedSuffix[];   // "%gone"
extern const char kUnmergedSuffix[];  // "%unmerged"

class CSaveSetFiles : public ISaveSetFiles {
 public:
  CSaveSetFiles(IStorePlaces& places, CStoreFiles& files) : places_(places), files_(files) {}
  CSaveSetFiles(const CSaveSetFiles&) = delete;
  CSaveSetFiles& operator=(const CSaveSetFiles&) = delete;

  HRESULT LoadSet(const char* name, CSaveManager* out, bool* merged) override;
  // E_INVALIDARG when the name cannot be an entry name (over 255 bytes): such a set lives in memory
  // only. E_ACCESSDENIED: the file cannot be written as things stand (read-only).
  HRESULT WriteSet(const char* name, const CByteStream& entry) override;
  HRESULT DeleteSet(const char* name) override;
  HRESULT KeepUnmerged(const char* name, const CSaveManager& changes, const std::set<int32_t>& removed) override;
  void RetryPending() override { files_.RetryPending(); }

  // The set's file name inside folder: SaveSetFileName within the path limit, and never the name of
  // another store's file.
  static CSmallStr FileNameIn(const char* folder, const char* name, SetNameRule rule = SetNameRule::kCurrent);
  // The set's file in the data folder (which is created).
  CSmallStr PathOf(const char* name);

 private:
  // The set's saves from the archive at path, read through what the stores keep or directly.
  StoreRead ReadSet(const char* path, const char* name, bool direct, CSaveManager* out,
                    std::vector<unsigned char>* bytes = nullptr);
  // The file at path is the version of the set that was removed.
  bool IsRemovedVersion(const CSmallStr& path);
  // A file of the set read from where an older version of the player kept it: its name before '~'
  // was encoded, or the current folder.
  bool ReadFromOlderPlace(const CSmallStr& folder, const CSmallStr& path, const char* name, CSaveManager* out);
  // Changes kept beside the file by an earlier run, merged into saves (*merged then set).
  StoreRead MergeUnmerged(const CSmallStr& path, const char* name, CSaveManager* saves, bool* merged);

  IStorePlaces& places_;
  CStoreFiles& files_;
  std::mutex mergedLock_;
  std::set<std::string> merged_;  // sets whose "%unmerged" file was merged in: it goes once they are written
};
