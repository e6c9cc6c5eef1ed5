// What the player keeps between runs: saved games, high scores and the virtual registry, as the
// player core reaches them (the command interface's slots 0-9, 27 and 28, and the script
// interface's registry slots).
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/status.h"

struct IPlayerPersistence {
  virtual HRESULT GetSaveList(const char* set, CSmallStr* out) = 0;
  // kStoreNotFound: no such save (or no readable file); E_FAIL: a damaged file.
  virtual HRESULT LoadSave(const char* set, int slot, CSmallStr* out) = 0;
  virtual HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) = 0;
  virtual HRESULT RemoveSave(const char* set, int slot) = 0;
  virtual HRESULT GetHighScores(const char* table, CSmallStr* out) = 0;
  virtual HRESULT AddHighScore(int keep, const char* table, const char* score) = 0;
  virtual HRESULT RankHighScore(int keep, const char* table, const char* score, int* place) = 0;
  virtual HRESULT PutHighScore(int place, int keep, const char* table, const char* score) = 0;
  // scope: 1 all users, 0 current user.
  virtual HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) = 0;
  virtual HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) = 0;
  // Writes every pending change now and stops background work for good; changes made after it are
  // written by the next Flush. The player calls it when its window is destroyed and when Windows
  // ends the session.
  virtual void Flush() = 0;

 protected:
  ~IPlayerPersistence() = default;
};

// Keeps nothing: LoadSave answers kStoreNotFound ("no such save"), the other operations E_FAIL.
class CNullPersistence : public IPlayerPersistence {
 public:
  HRESULT GetSaveList(const char*, CSmallStr*) override { return E_FAIL; }
  HRESULT LoadSave(const char*, int, CSmallStr*) override { return kStoreNotFound; }
  HRESULT StoreSave(const char*, int, const char*, const char*) override { return E_FAIL; }
  HRESULT RemoveSave(const char*, int) override { return E_FAIL; }
  HRESULT GetHighScores(const char*, CSmallStr*) override { return E_FAIL; }
  HRESULT AddHighScore(int, const char*, const char*) override { return E_FAIL; }
  HRESULT RankHighScore(int, const char*, const char*, int*) override { return E_FAIL; }
  HRESULT PutHighScore(int, int, const char*, const char*) override { return E_FAIL; }
  HRESULT WriteVirtualRegistry(const char*, const char*, int) override { return E_FAIL; }
  HRESULT ReadVirtualRegistry(const char*, CSmallStr*, int) override { return E_FAIL; }
  void Flush() override {}
};
