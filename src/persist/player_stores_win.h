// The player's stores behind the persistence seam: saved games (the save-set cache and its writer
// thread), high scores and the virtual registry, all in the game's data folder, which is derived
// from the identity on every call (the start script may name the game after the first save).
#pragma once

#include "persist/high_score_store_win.h"
#include "persist/persistence.h"
#include "persist/registry_storage_win.h"
#include "persist/registry_store_win.h"
#include "persist/save_cache.h"
#include "persist/save_set_files_win.h"

class CGameIdentity;
struct IFileLoader2;

class CPlayerStores final : public IPlayerPersistence {
 public:
  // Both must outlive the stores. The loader is used on the calling (UI) thread only.
  CPlayerStores(const CGameIdentity& identity, IFileLoader2& loader);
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
  CSmallStr SaveSetPath(const char* set) const { return saveFiles_.PathOf(set); }
  bool SaveWriterStarted() const { return saves_.WriterStarted(); }

 private:
  CRegistryConfigManager settings_;
  CSaveSetFiles saveFiles_;
  CSaveSetCache saves_;  // after its files: flushed before they go
  CHighScoreStore scores_;
  CVirtualRegistryStore registry_;
};
