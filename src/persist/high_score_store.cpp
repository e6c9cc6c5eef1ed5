/*
 * Each public call loads the whole store file with Load, works on the named table in a local
 * CHighScoreManager, and for changes writes the file back through Write. When the data folder has
 * no file, Load first copies one found in the current folder, provided it reads as an archive.
 * Guarded turns running out of memory into E_OUTOFMEMORY. MustNotWrite keeps a change from
 * replacing a file whose other tables could not be read.
 */
#include "persist/high_score_store.h"

#include <new>

#include "base/debug_assert.h"
#include "persist/high_scores.h"
#include "persist/store_names.h"

namespace {

template <class F>
HRESULT Guarded(F&& f) {
  // Only std::bad_alloc is caught; any other exception passes to the caller.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// A read after which the file must not be written: its other tables could not be read.
bool MustNotWrite(StoreRead r) { return r == StoreRead::kUnreadable || r == StoreRead::kNoMemory; }
// Called only after MustNotWrite, so any status other than kNoMemory here is kUnreadable.
HRESULT StatusOf(StoreRead r) { return r == StoreRead::kNoMemory ? E_OUTOFMEMORY : kStoreUnreadable; }

}  // namespace

StoreRead CHighScoreStore::Load(const char* table, CSmallStr* path, PackageDirectory* directory,
                                CHighScoreManager* scores) {
  *path = InFolder(places_.DataFolder(), kHighScoreFile);
  StoreRead r = ReadStoreFile(files_, *path, directory);
  if (r == StoreRead::kNoFile) {
    // Carried over from an older installation, when it is an archive at all.
    CSmallStr current = places_.CurrentFolder();
    CSmallStr carried = current.IsEmpty() ? CSmallStr() : InFolder(current, kHighScoreFile);
    PackageDirectory old;
    // Comparing while ignoring case keeps the data-folder file from being copied onto itself when
    // the current folder is the data folder.
    if (!carried.IsEmpty() && carried.CompareNoCase(*path) != 0 &&
        ReadStoreFileDirect(files_.Folder(), carried, &old) == StoreRead::kOk) {
      // The copy's result is not checked; the second read shows whether it worked, and its result
      // replaces r.
      files_.Create(*path, old.bytes->GetBytes(), static_cast<size_t>(old.bytes->GetSize()));
      r = ReadStoreFile(files_, *path, directory);
    }
  }
  CByteStream stream;
  if (r == StoreRead::kOk) r = ReadStoreEntry(directory, table, kScoresKey, &stream);
  if (r == StoreRead::kOk && FAILED(scores->ReadFrom(&stream))) r = StoreRead::kDamaged;
  if (r != StoreRead::kOk) *scores = CHighScoreManager();  // a table that cannot be read whole is empty
  return r;
}

HRESULT CHighScoreStore::Write(const char* table, const CSmallStr& path, PackageDirectory* directory,
                               const CHighScoreManager& scores, int keep) {
  CByteStream stream;
  HRESULT hr = scores.WriteTo(&stream, keep);
  if (FAILED(hr)) return hr;
  return WriteStoreFile(files_, path, directory, table, stream, kScoresKey);
}

HRESULT CHighScoreStore::GetHighScores(const char* table, CSmallStr* out) {
  DEBUG_ASSERT(table && out);
  return Guarded([&] {
    CSmallStr path;
    PackageDirectory directory;
    CHighScoreManager scores;
    // The read status is not needed here, because any failure already left scores empty, so the
    // text is that of an empty table.
    Load(table, &path, &directory, &scores);
    CSmallStr text;
    scores.ToXml(&text);
    *out = text;
    return S_OK;
  });
}

// keep is unused because ranking writes nothing.
HRESULT CHighScoreStore::RankHighScore(int, const char* table, const char* score, int* place) {
  DEBUG_ASSERT(table && score && place);
  return Guarded([&] {
    CSmallStr path;
    PackageDirectory directory;
    CHighScoreManager scores;
    Load(table, &path, &directory, &scores);
    *place = scores.InsertScore(score);
    return S_OK;
  });
}

HRESULT CHighScoreStore::AddHighScore(int keep, const char* table, const char* score) {
  DEBUG_ASSERT(table && score);
  return Guarded([&] {
    CSmallStr path;
    PackageDirectory directory;
    CHighScoreManager scores;
    StoreRead read = Load(table, &path, &directory, &scores);
    // kNoFile and kDamaged are not refused: the table starts empty and is written with just the
    // new score.
    if (MustNotWrite(read)) return StatusOf(read);
    scores.InsertScore(score);
    return Write(table, path, &directory, scores, keep);
  });
}

HRESULT CHighScoreStore::PutHighScore(int place, int keep, const char* table, const char* score) {
  DEBUG_ASSERT(table && score);
  return Guarded([&] {
    CSmallStr path;
    PackageDirectory directory;
    CHighScoreManager scores;
    StoreRead read = Load(table, &path, &directory, &scores);
    if (MustNotWrite(read)) return StatusOf(read);
    // keep 0 makes PutScore replace the text at place instead of inserting before it.
    HRESULT hr = scores.PutScore(place, score, keep == 0);
    if (FAILED(hr)) return hr;
    // keep 0 means all texts, which WriteTo spells -1.
    return Write(table, path, &directory, scores, keep != 0 ? keep : -1);
  });
}
