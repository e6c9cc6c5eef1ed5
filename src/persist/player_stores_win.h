// The player's stores behind the persistence seam: saved games (the save-set cache and its writer
// thread), high scores and the virtual registry, all in the game's data folder, which is derived
// from the identity on every call (the start script may name the game after the first save).
// No exception leaves them: memory that runs out is a failure of the operation.
#pragma once

#include <chrono>

#include "persist/high_score_store.h"
#include "persist/persistence.h"
#include "persist/registry_storage_win.h"
#include "persist/registry_store.h"
#include "persist/save_cache.h"
#include "persist/save_set_files.h"
#include "persist/store_files.h"
#include "persist/store_folder_win.h"

class CGameIdentity;

class CPlayerStores final : public IPlayerPersistence {
 public:
  // How long closing the game waits, in all, for files other programs hold before it leaves their
  // new content beside them.
  static constexpr std::chrono::milliseconds kExitPatience{1000};

  // The identity must outlive the stores.
  explicit CPlayerStores(const CGameIdentity& identity);
  CPlayerStores(const CPlayerStores&) = delete;
  CPlayerStores& operator=(const CPlayerStores&) = delete;
  // Flushes.
  ~CPlayerStores();

  HRESULT GetSaveList(const char* set, CSmallStr* out) override;
  HRESULT LoadSave(const char* set, int slot, CSmallStr* out) override;
  HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) override;
  HRESULT RemoveSave(const char* set, int slot) override;
  HRESULT GetHighScores(const char* table, CSmallStr* out) override;
  HRESULT AddHighScore(int keep, const char* table, const char* score) override;
  HRESULT RankHighScore(int keep, const char* table, const char* score, int* place) override;
  HRESULT PutHighScore(int place, int keep, const char* table, const char* score) override;
  HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) override;
  HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) override;
  void Flush() override;

  // Tests: the set's file in the data folder; whether the writer thread has started.
  CSmallStr SaveSetPath(const char* set) { return saveFiles_.PathOf(set); }
  bool SaveWriterStarted() const { return saves_.WriterStarted(); }

 private:
  void RetryWithoutWriter();

  CRegistryConfigManager settings_;
  CWinStoreFolder folder_;
  CWinStorePlaces places_;
  CStoreFiles files_;
  CSaveSetFiles saveFiles_;
  CSaveSetCache saves_;  // after its files: flushed before they go
  CHighScoreStore scores_;
  CVirtualRegistryStore registry_;
};
