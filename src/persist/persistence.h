// What the player keeps between runs: saved games, high scores and the virtual registry, the three
// roles the command processor's store commands act through (commands/command_roles.h), and the
// flush at the end.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/status.h"
#include "commands/command_roles.h"

struct IPlayerPersistence : ISavedGames, IHighScores, IVirtualRegistry {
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
