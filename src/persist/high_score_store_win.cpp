/*
 * Each call reads the whole store file from the data folder through the loader, works on the named
 * table in a local CHighScoreManager, and for changes rewrites that table's entry with
 * ReplaceArchiveEntry. Arguments are checked here. A change is refused only when the read was
 * denied on a file that exists.
 */
#include "persist/high_score_store_win.h"

#include "content/package.h"
#include "persist/archive_files.h"
#include "persist/atomic_file_win.h"
#include "persist/data_folder.h"
#include "persist/high_scores.h"
#include "persist/store_files_win.h"
#include "persist/store_names.h"

HRESULT CHighScoreStore::Load(const char* table, CSmallStr* path, PackageDirectory* directory,
                              CHighScoreManager* scores) {
  *path = InFolder(GetDataFolder(identity_), kHighScoreFile);
  CByteStream stream;
  HRESULT hr = ReadStoreEntry(&loader_, *path, kHighScoreFile, true, table, kScoresKey, directory, &stream);
  if (SUCCEEDED(hr)) hr = scores->ReadFrom(&stream);
  // A table that cannot be read whole is an empty one.
  if (FAILED(hr)) *scores = CHighScoreManager();
  return hr;
}

HRESULT CHighScoreStore::Write(const char* table, const CSmallStr& path, PackageDirectory* directory,
                               const CHighScoreManager& scores, int keep) {
  CByteStream stream;
  HRESULT hr = scores.WriteTo(&stream, keep);
  if (FAILED(hr)) return hr;
  return ReplaceArchiveEntry(stream, path, table, kScoresKey, directory);
}

HRESULT CHighScoreStore::GetHighScores(const char* table, CSmallStr* out) {
  if (!table || !out) return E_INVALIDARG;
  CSmallStr path;
  PackageDirectory directory;
  CHighScoreManager scores;
  Load(table, &path, &directory, &scores);
  // Load's status is dropped here: a failed read left scores empty, so out gets the text of an
  // empty table.
  scores.ToXml(out);
  return S_OK;
}

// keep is unused because nothing is written.
HRESULT CHighScoreStore::RankHighScore(int keep, const char* table, const char* score, int* place) {
  if (!table || !score || !place) return E_INVALIDARG;
  CSmallStr path;
  PackageDirectory directory;
  CHighScoreManager scores;
  Load(table, &path, &directory, &scores);
  *place = scores.InsertScore(score);
  return S_OK;
}

HRESULT CHighScoreStore::AddHighScore(int keep, const char* table, const char* score) {
  if (!table || !score) return E_INVALIDARG;
  CSmallStr path;
  PackageDirectory directory;
  CHighScoreManager scores;
  HRESULT read = Load(table, &path, &directory, &scores);
  // A file that is there but cannot be read is not replaced by one built without its other tables.
  if (read == E_ACCESSDENIED && PathExists(path)) return read;
  // Any other failed read, a missing file among them, starts from an empty table, and Write builds
  // on whatever Load left in directory.
  scores.InsertScore(score);
  return Write(table, path, &directory, scores, keep);
}

HRESULT CHighScoreStore::PutHighScore(int place, int keep, const char* table, const char* score) {
  if (!table || !score) return E_INVALIDARG;
  CSmallStr path;
  PackageDirectory directory;
  CHighScoreManager scores;
  HRESULT read = Load(table, &path, &directory, &scores);
  // This is the same refusal as in AddHighScore, checked before PutScore, so a refused read
  // changes nothing.
  if (read == E_ACCESSDENIED && PathExists(path)) return read;
  HRESULT hr = scores.PutScore(place, score, keep == 0);
  if (FAILED(hr)) return hr;
  // keep 0 asks for all texts, which WriteTo spells -1.
  return Write(table, path, &directory, scores, keep != 0 ? keep : -1);
}
