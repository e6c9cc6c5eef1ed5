#include "persist/player_stores_win.h"

CPlayerStores::CPlayerStores(const CGameIdentity& identity, IFileLoader2& loader)
    : saveFiles_(identity, loader),
      saves_(saveFiles_),
      scores_(identity, loader),
      registry_(identity, loader, settings_) {}

CPlayerStores::~CPlayerStores() { saves_.Flush(); }

HRESULT CPlayerStores::GetSaveList(const char* set, CSmallStr* out) { return saves_.GetSaveList(set, out); }
HRESULT CPlayerStores::LoadSave(const char* set, int slot, CSmallStr* out) { return saves_.LoadSave(set, slot, out); }
HRESULT CPlayerStores::StoreSave(const char* set, int slot, const char* title, const char* data) {
  return saves_.StoreSave(set, slot, title, data);
}
HRESULT CPlayerStores::RemoveSave(const char* set, int slot) { return saves_.RemoveSave(set, slot); }

HRESULT CPlayerStores::GetHighScores(const char* table, CSmallStr* out) { return scores_.GetHighScores(table, out); }
HRESULT CPlayerStores::AddHighScore(int keep, const char* table, const char* score) {
  return scores_.AddHighScore(keep, table, score);
}
HRESULT CPlayerStores::RankHighScore(int keep, const char* table, const char* score, int* place) {
  return scores_.RankHighScore(keep, table, score, place);
}
HRESULT CPlayerStores::PutHighScore(int place, int keep, const char* table, const char* score) {
  return scores_.PutHighScore(place, keep, table, score);
}

HRESULT CPlayerStores::WriteVirtualRegistry(const char* name, const char* value, int scope) {
  return registry_.WriteVirtualRegistry(name, value, scope);
}
HRESULT CPlayerStores::ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) {
  return registry_.ReadVirtualRegistry(name, out, scope);
}

void CPlayerStores::Flush() { saves_.Flush(); }
