// CPlayerCore: the player without its window. It holds the configuration record and the table of
// configuration keys, owns the file loader, the script engine and the command processor, and
// builds the engine and the processor from the roles it is given (CPlayerBuilder). It is the
// start script's player (the movie, layer, reference and result statements, the configuration
// keys, the host commands a script sends) and the plug-in holder's way in for the movie's commands.
#pragma once

#include "app/config_keys.h"
#include "app/config_parse.h"
#include "app/holder_adapters.h"
#include "app/player_builder.h"
#include "commands/command_roles.h"
#include "commands/fscommand_processor.h"
#include "commands/script_host_engine.h"
#include "content/file_loader.h"
#include "persist/persistence.h"
#include "persist/preferences.h"
#include "script/script_engine.h"
#include "script/script_player.h"

class CPlayerCore : public IScriptPlayer {
 public:
  // The roles are kept by address: they may be built after the core, but must be built before
  // anything runs.
  explicit CPlayerCore(const CPlayerBuilder& roles = CPlayerBuilder());
  CPlayerCore(const CPlayerCore&) = delete;
  CPlayerCore& operator=(const CPlayerCore&) = delete;
  virtual ~CPlayerCore();

  // IScriptPlayer
  HRESULT LoadLayer(CXMLElement* element) override;
  HRESULT LoadReference(CXMLElement* element) override;
  HRESULT StartMovie(CXMLElement* element) override;
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override;
  HRESULT AddResult(const char* name, const Value& value) override;
  HRESULT SendCommand(const char* command, const char* argument) override;

  // Starts the movie with the requested size and URL now current (the last step of the movie
  // statement; the display code runs it alone when it re-applies the resolution).
  HRESULT StartMovieNow();
  // The movie's place and size in the window (FP).
  HRESULT SetMovieRect(int x, int y, int width, int height);

  // The plug-in's holder once its window exists; null when it is gone. Without one, what acts on
  // the movie does nothing and the commands that only answer are skipped.
  void AttachHolder(const HolderRoles& roles) { holder_.Attach(roles); }
  template <class Holder>
  void AttachHolder(Holder* holder) {
    holder_.Attach(HolderRoles::Of(holder));
  }
  void AttachHolder(std::nullptr_t) { holder_.Attach(HolderRoles()); }
  bool HolderAttached() const { return holder_.Attached(); }
  // The attached holder's roles; a holder that does nothing when none is attached.
  IMovieControl& Movie() const { return holder_.Movie(); }
  IMovieScripting& MovieScripting() const { return holder_.Scripting(); }
  IMovieWindow& MovieWindow() const { return holder_.Window(); }

  PlayerConfig& Config() { return config_; }
  const PlayerConfig& Config() const { return config_; }
  CGameIdentity& Identity() { return config_.identity; }
  // The roles that own settings add their keys here.
  CConfigKeys& Keys() { return keys_; }
  const CConfigKeys& Keys() const { return keys_; }
  IPlayerWindow& Window() { return *window_; }
  IPlayerPersistence& Persistence() { return *stores_; }
  // The player's own settings (the display's), kept in the saved-game store.
  IPreferences& Preferences() { return preferences_; }
  // Where the movie's answers go (the attached holder); what the holder hands the movie's
  // commands to.
  ICommandResults& Results() { return results_; }
  IFlashPlayerNotifySink* CommandSink() { return &command_sink_; }
  CScriptEngine& Engine() { return engine_; }
  CFileLoader& Loader() { return loader_; }
  CFSCommandProcessor& Processor() { return processor_; }

 private:
  void AddPlayerKeys();
  CommandRoles ProcessorRoles(const CPlayerBuilder& roles);

  CNullPlayerWindow noWindow_;
  CNullPersistence noStores_;
  IPlayerWindow* window_;
  IPlayerPersistence* stores_;
  CSaveSetPreferences preferences_{*stores_};
  PlayerConfig config_;
  CConfigKeys keys_;
  CAttachedHolder holder_;
  CFileLoader loader_;
  CScriptEngine engine_;
  CScriptEngineHost script_host_{&engine_};
  CHolderResults results_{holder_, engine_};
  CFSCommandProcessor processor_;
  CCommandSink command_sink_{&processor_};
};
