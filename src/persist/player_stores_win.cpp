/*
 * Gathers the player's saves, high scores and virtual registry behind one object and forwards each
 * command to the matching store. Each call runs inside Guarded, so any exception reaches the
 * caller as E_OUTOFMEMORY. Score and registry changes first retry pending file work while the save
 * writer is not yet running. Flush, which the destructor also runs, flushes the saves and then
 * settles the file helper.
 */
#include "persist/player_stores_win.h"

#include <new>

namespace {

template <class F>
HRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// files_ and the stores are given references to other members, so each referenced member has to be
// constructed before the one that keeps the reference.
CPlayerStores::CPlayerStores(const CGameIdentity& identity)
    : places_(identity),
      files_(folder_),
      saveFiles_(places_, files_),
      saves_(saveFiles_),
      scores_(places_, files_),
      registry_(identity, places_, files_, settings_) {}

// Flushing at destruction writes what is pending while the stores still exist.
CPlayerStores::~CPlayerStores() { Flush(); }

HRESULT CPlayerStores::GetSaveList(const char* set, CSmallStr* out) {
  return Guarded([&] { return saves_.GetSaveList(set, out); });
}
HRESULT CPlayerStores::LoadSave(const char* set, int slot, CSmallStr* out) {
  return Guarded([&] { return saves_.LoadSave(set, slot, out); });
}
HRESULT CPlayerStores::StoreSave(const char* set, int slot, const char* title, const char* data) {
  return Guarded([&] { return saves_.StoreSave(set, slot, title, data); });
}
HRESULT CPlayerStores::RemoveSave(const char* set, int slot) {
  return Guarded([&] { return saves_.RemoveSave(set, slot); });
}

// The score and registry files are written on the calling thread; until the save writer runs (it
// tries again what another program held), each of their changes tries that once too.
void CPlayerStores::RetryWithoutWriter() {
  // Once the writer has started, pending retries are left to it.
  if (!saves_.WriterStarted()) files_.RetryPending();
}

HRESULT CPlayerStores::GetHighScores(const char* table, CSmallStr* out) {
  return Guarded([&] {
    RetryWithoutWriter();
    return scores_.GetHighScores(table, out);
  });
}
HRESULT CPlayerStores::AddHighScore(int keep, const char* table, const char* score) {
  return Guarded([&] {
    RetryWithoutWriter();
    return scores_.AddHighScore(keep, table, score);
  });
}
HRESULT CPlayerStores::RankHighScore(int keep, const char* table, const char* score, int* place) {
  // There is no retry here because ranking writes nothing.
  return Guarded([&] { return scores_.RankHighScore(keep, table, score, place); });
}
HRESULT CPlayerStores::PutHighScore(int place, int keep, const char* table, const char* score) {
  return Guarded([&] {
    RetryWithoutWriter();
    return scores_.PutHighScore(place, keep, table, score);
  });
}

HRESULT CPlayerStores::WriteVirtualRegistry(const char* name, const char* value, int scope) {
  return Guarded([&] {
    RetryWithoutWriter();
    return registry_.WriteVirtualRegistry(name, value, scope);
  });
}
HRESULT CPlayerStores::ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) {
  // Unlike GetHighScores, reading the registry does not retry pending file work first.
  return Guarded([&] { return registry_.ReadVirtualRegistry(name, out, scope); });
}

void CPlayerStores::Flush() {
  try {
    // A throw from saves_.Flush skips Settle; otherwise Settle gets kExitPatience to finish the
    // file work.
    saves_.Flush();
    files_.Settle(kExitPatience);
  } catch (...) {
    // Out of memory at exit: what could be written was.
  }
}
