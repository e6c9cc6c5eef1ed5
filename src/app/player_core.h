// CBasePlayerImpl: the player core. Owns the script engine, the file loader and the command
// processor, holds the configuration record, and implements what the start script's statements
// and the persistence commands need. The window and display operations are the main frame's.
#pragma once

#include "app/config_parse.h"
#include "app/holder_adapters.h"
#include "commands/fscommand_dilator.h"
#include "commands/fscommand_processor.h"
#include "commands/script_host_engine.h"
#include "content/file_loader.h"
#include "persist/persistence.h"
#include "script/script_dilator.h"
#include "script/script_engine.h"

struct IFlashHolder;

// Slot 14 of the script interface does nothing, while the command interface's reserved slots answer
// E_NOTIMPL; both are named Reserved14, so each gets its own shim.
class CScriptDilatorSlots : public IScriptDilator {
 public:
  HRESULT Reserved14() final { return S_OK; }

 protected:
  ~CScriptDilatorSlots() = default;
};
class CCommandDilatorSlots : public IFSCommandDilator {
 public:
  HRESULT Reserved14() final { return E_NOTIMPL; }
  HRESULT Reserved15() final { return E_NOTIMPL; }
  HRESULT Reserved16() final { return E_NOTIMPL; }
  HRESULT Reserved35() final { return E_NOTIMPL; }

 protected:
  ~CCommandDilatorSlots() = default;
};

class CBasePlayerImpl : public CScriptDilatorSlots, public CCommandDilatorSlots {
 public:
  CBasePlayerImpl();
  CBasePlayerImpl(const CBasePlayerImpl&) = delete;
  CBasePlayerImpl& operator=(const CBasePlayerImpl&) = delete;
  virtual ~CBasePlayerImpl();

  // IScriptDilator (the player core's slots)
  HRESULT LoadLayer(CXMLElement* element) override;                                        // 0
  HRESULT LoadReference(CXMLElement* element) override;                                    // 1
  HRESULT StartMovie(CXMLElement* element) override;                                       // 2
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override;  // 3
  HRESULT AddResult(const char* name, const Value& value) override;                        // 4
  HRESULT SendCommand(const char* command, const char* argument) override;                 // 7
  HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) override;   // 10
  HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) override;       // 11

  // IFSCommandDilator (persistence)
  HRESULT SetRegistryValue(const char* name, const char* value) override;                      // 0
  HRESULT GetRegistryValue(const char* name, CSmallStr* out) override;                         // 1
  HRESULT GetSaveList(const char* set, CSmallStr* out) override;                               // 2
  HRESULT LoadSave(const char* set, int slot, CSmallStr* out) override;                        // 3
  HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) override;  // 4
  HRESULT RemoveSave(const char* set, int slot) override;                                      // 5
  HRESULT GetHighScores(const char* table, CSmallStr* out) override;                           // 6
  HRESULT AddHighScore(int keep, const char* table, const char* score) override;               // 7
  HRESULT RankHighScore(int keep, const char* table, const char* score, int* place) override;  // 8
  HRESULT PutHighScore(int place, int keep, const char* table, const char* score) override;    // 9
  HRESULT SetUserRegistryValue(const char* name, const char* value) override;                  // 27
  HRESULT GetUserRegistryValue(const char* name, CSmallStr* out) override;                     // 28

  // Points the command processor at the engine, this player, the holder and the loader, and the
  // engine at this player and the loader (start-up, before the start script is read).
  void WireServices();

  // Starts the movie with the requested size and URL now current (the last step of the movie
  // statement; the display code runs it alone when it re-applies the resolution).
  HRESULT StartMovieNow();

  PlayerConfig& Config() { return config_; }
  const PlayerConfig& Config() const { return config_; }
  IFlashHolder* Holder() const { return holder_; }
  // The holder the player talks to (null: none); the command processor's answers follow it.
  void SetHolder(IFlashHolder* holder);
  // What the holder hands the movie's commands to.
  IFlashPlayerNotifySink* CommandSink() { return &command_sink_; }
  CScriptEngine& Engine() { return engine_; }
  CFileLoader& Loader() { return loader_; }
  CFSCommandProcessor& Processor() { return processor_; }
  // Null restores the store that keeps nothing.
  void SetPersistence(IPlayerPersistence* persistence) { persistence_ = persistence ? persistence : &no_persistence_; }
  IPlayerPersistence& Persistence() { return *persistence_; }
  CGameIdentity& Identity() { return config_.identity; }

 protected:
  // The keys the window applies (CAPTION, ICON, SHOWCAPT, REGION, the character filter); a player
  // without a window knows none of them.
  virtual HRESULT ApplyWindowKey(config::Key key, const Value& value, const char* base);

  PlayerConfig config_;
  IFlashHolder* holder_ = nullptr;
  CScriptEngine engine_;
  CFileLoader loader_;
  CScriptEngineHost script_host_;
  CFSCommandProcessor processor_;
  CHolderResults holder_results_;
  CCommandSink command_sink_{&processor_};
  CNullPersistence no_persistence_;
  IPlayerPersistence* persistence_ = &no_persistence_;
};
