// Who the game is: the names its data folder, its stores and the one-copy rule derive from. The
// start script may set them at any moment, and the save writer thread reads them while it runs:
// every access takes the lock and hands out a copy of its own.
#pragma once

#include <mutex>

#include "base/smallstr.h"

class CGameIdentity {
 public:
  CGameIdentity() = default;
  CGameIdentity(const CGameIdentity&) = delete;
  CGameIdentity& operator=(const CGameIdentity&) = delete;

  // The maker's name: "ProviderBase" until the window reads it from the string table.
  CSmallStr Provider() const { return Get(provider_); }
  void SetProvider(const char* name) { Set(provider_, name); }
  // GAMENAME: "GameBase" until the start script names the game.
  CSmallStr GameName() const { return Get(gameName_); }
  // GAMEID: "GameID" until set.
  CSmallStr GameId() const { return Get(gameId_); }
  // GAMESAVES: empty until set.
  CSmallStr SavesName() const { return Get(savesName_); }
  // The data folder's own name: GAMESAVES when it is not empty, else GAMENAME.
  CSmallStr SavesFolderName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return CSmallStr(savesName_.IsEmpty() ? gameName_.Text() : savesName_.Text());
  }

  // The configuration keys keep their value when given an empty text.
  void SetGameName(const char* name) { SetIfNotEmpty(gameName_, name); }
  void SetGameId(const char* id) { SetIfNotEmpty(gameId_, id); }
  void SetSavesName(const char* name) { SetIfNotEmpty(savesName_, name); }

  // One observer, told after every change on the thread that made it (outside the lock); null
  // for none. Who keeps what the identity names (the crash handler's folder) follows it so.
  using Observer = void (*)(const CGameIdentity& identity, void* context);
  void SetObserver(Observer observer, void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = observer;
    context_ = context;
  }

 private:
  // Copies never share a text block across threads: the block's count is not atomic.
  CSmallStr Get(const CSmallStr& s) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return CSmallStr(s.Text());
  }
  void Set(CSmallStr& s, const char* text) {
    Observer observer;
    void* context;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s.Assign(text ? text : "");
      observer = observer_;
      context = context_;
    }
    if (observer) observer(*this, context);
  }
  void SetIfNotEmpty(CSmallStr& s, const char* text) {
    if (text && *text) Set(s, text);
  }

  mutable std::mutex mutex_;
  CSmallStr provider_{"ProviderBase"};
  CSmallStr gameName_{"GameBase"};
  CSmallStr gameId_{"GameID"};
  CSmallStr savesName_;
  Observer observer_ = nullptr;
  void* context_ = nullptr;
};
