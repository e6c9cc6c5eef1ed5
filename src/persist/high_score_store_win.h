// The high-score tables: all of a game's tables in "bstscore.dat" in the data folder, one entry per
// table (names match ignoring ASCII case), read on every call and rewritten whole by every change.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

class CGameIdentity;
class CHighScoreManager;
struct IFileLoader2;
struct PackageDirectory;

class CHighScoreStore {
 public:
  CHighScoreStore(const CGameIdentity& identity, IFileLoader2& loader) : identity_(identity), loader_(loader) {}
  CHighScoreStore(const CHighScoreStore&) = delete;
  CHighScoreStore& operator=(const CHighScoreStore&) = delete;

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
  // The table from the file (path set, directory keeps the parsed file). A failed read leaves the
  // table empty and gives the read's status.
  HRESULT Load(const char* table, CSmallStr* path, PackageDirectory* directory, CHighScoreManager* scores);
  HRESULT Write(const char* table, const CSmallStr& path, PackageDirectory* directory, const CHighScoreManager& scores,
                int keep);

  const CGameIdentity& identity_;
  IFileLoader2& loader_;
};
