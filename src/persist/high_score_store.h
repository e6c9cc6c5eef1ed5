// The high-score tables: all of a game's tables in "bstscore.dat" in the data folder, one entry per
// table (names match ignoring ASCII case), read on every call and rewritten whole by every change.
// A file the data folder lacks is carried over from the current folder when it reads as an
// archive. Portable.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/status.h"
#include "persist/store_archive.h"
#include "persist/store_files.h"

class CHighScoreManager;

class CHighScoreStore {
 public:
  CHighScoreStore(IStorePlaces& places, CStoreFiles& files) : places_(places), files_(files) {}
  CHighScoreStore(const CHighScoreStore&) = delete;
  CHighScoreStore& operator=(const CHighScoreStore&) = delete;

  // Every operation answers E_OUTOFMEMORY, writing nothing, when memory runs out. A change to a file
  // that is there but cannot be read now fails (kStoreUnreadable) rather than replacing the file with
  // one that lacks its other tables.

  // S_OK and the table text; a table that cannot be read is an empty one.
  HRESULT GetHighScores(const char* table, CSmallStr* out);
  // The score joins the table, which is written with its first keep texts (-1: all).
  HRESULT AddHighScore(int keep, const char* table, const char* score);
  // The place the score would take; nothing is written.
  HRESULT RankHighScore(int keep, const char* table, const char* score, int* place);
  // The text at place (keep 0: in place of the text there), then the table is written with its
  // first keep texts (0: all). E_INVALIDARG for a negative place: nothing is written.
  HRESULT PutHighScore(int place, int keep, const char* table, const char* score);

 private:
  // The table from the file (path set, directory keeps the parsed file). Anything but kOk leaves
  // the table empty.
  StoreRead Load(const char* table, CSmallStr* path, PackageDirectory* directory, CHighScoreManager* scores);
  HRESULT Write(const char* table, const CSmallStr& path, PackageDirectory* directory, const CHighScoreManager& scores,
                int keep);

  IStorePlaces& places_;
  CStoreFiles& files_;
};
