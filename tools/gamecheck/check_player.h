// The recording player of a dry run: the real player core (configuration keys, the movie
// statement, the command processor, the file loader), built with roles that record what would
// reach a window, the plug-in, the desktop or the clock instead of doing it, and null stores. It
// stands between the engine and the core to record the configuration, the movie and the commands,
// and watches every statement the engine runs, to name the ones that fail and why.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/player_core.h"
#include "check_context.h"

namespace gamecheck {

class CCheckPlayer : public IScriptPlayer,
                     public IScriptTimers,
                     public IPlayerWindow,
                     public IDisplayCommands,
                     public IWindowCommands,
                     public IInputCommands,
                     public IFileCommands,
                     public IStatementObserver {
 public:
  explicit CCheckPlayer(CheckContext* context);

  CPlayerCore& Core() { return core_; }

  // After the run: the configuration, geometry and movie as the game would get them, and the
  // findings that only the whole run can tell (no movie, a window without a size).
  void Finish(Report* report);

  // IScriptPlayer: the core's, recorded.
  HRESULT LoadLayer(CXMLElement* element) override { return core_.LoadLayer(element); }
  HRESULT LoadReference(CXMLElement* element) override { return core_.LoadReference(element); }
  HRESULT StartMovie(CXMLElement* element) override;
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override;
  HRESULT AddResult(const char*, const Value&) override { return S_OK; }
  HRESULT SendCommand(const char* command, const char* argument) override;

  // IScriptTimers
  HRESULT SetTimeout(int delay, const char* text) override;
  HRESULT SetInterval(int delay, const char* text) override;

  // IPlayerWindow
  HWND Handle() override { return nullptr; }
  HRESULT UpdateWindowLayout() override { return S_OK; }
  HRESULT ChooseFullScreenMode() override;
  HRESULT ChooseNativeResolution() override { return S_OK; }

  // IDisplayCommands
  HRESULT SetFullScreen(int flag) override;
  HRESULT GetFullScreen(int* flag) override;
  HRESULT GetScreenSize(int* width, int* height, int* third) override;
  HRESULT GetWindowSize(int* width, int* height) override;
  HRESULT ReportResize() override { return S_OK; }
  HRESULT ReportNativeResolution() override { return S_OK; }
  HRESULT SetRatioPreference(int) override { return S_OK; }
  HRESULT GetRatioPreference(int* value) override;
  HRESULT SetFavorPreference(int flag) override;
  HRESULT GetFavorPreference(int* value) override;
  HRESULT ReapplyResolution() override { return S_OK; }
  HRESULT SetScalePreference(int) override { return S_OK; }
  HRESULT GetScalePreference(int* value) override;

  // IWindowCommands
  HRESULT CloseGame() override { return S_OK; }
  HRESULT Minimize() override { return S_OK; }
  HRESULT SetMovieRect(int x, int y, int width, int height) override { return core_.SetMovieRect(x, y, width, height); }

  // IInputCommands
  HRESULT EnableInput(int) override { return 0; }
  HRESULT EnableKeyRepeat(int) override { return S_OK; }
  HRESULT SetMousePos(int*, int*) override { return S_OK; }
  HRESULT GetMousePos(int* x, int* y) override;

  // IFileCommands
  HRESULT CreateFolders(const char*, int) override { return S_OK; }
  HRESULT GetExecutableFolder(CSmallStr* out) override;

  // IStatementObserver
  void BeforeStatement(CXMLElement* statement, CExecContext* scope) override;
  void AfterStatement(CXMLElement* statement, CExecContext* scope, HRESULT status) override;

 private:
  // The keys the window and the input controller own, as a dry run takes them.
  void AddWindowKeys();
  void Record(const char* key, const std::string& value);
  void CheckValue(const std::string& key, const std::string& text);
  void Diagnose(CXMLElement* statement, CExecContext* scope);
  void AddTimer(bool repeat, int delay, const char* text);

  CheckContext* c_;
  CPlayerCore core_;
  std::vector<CXMLElement*> running_;  // the statements being run, innermost last
  std::map<std::string, size_t> configIndex_;
  std::vector<ConfigSetting> config_settings_;
  bool positionSet_ = false;
  bool fullScreen_ = false;
  bool favour_ = false;
  bool favourEarly_ = false;  // OSFC before POSITION or the movie statement
  int favourValue_ = 0;
};

}  // namespace gamecheck
