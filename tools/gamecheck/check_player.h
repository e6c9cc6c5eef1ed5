// The recording player of a dry run: the real player core (configuration keys, the movie
// statement, the command processor, the file loader) with everything that would reach a window,
// the plug-in, the stores, the desktop or the clock recorded instead. It also watches every
// statement the engine runs, to name the ones that fail and why.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/player_core.h"
#include "check_context.h"

namespace gamecheck {

class CCheckPlayer : public CBasePlayerImpl, public IStatementObserver {
 public:
  explicit CCheckPlayer(CheckContext* context);

  // After the run: the configuration, geometry and movie as the game would get them, and the
  // findings that only the whole run can tell (no movie, a window without a size).
  void Finish(Report* report);

  // IScriptDilator
  HRESULT LoadLayer(CXMLElement* element) override;
  HRESULT LoadReference(CXMLElement* element) override;
  HRESULT StartMovie(CXMLElement* element) override;
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override;
  HRESULT AddResult(const char* name, const Value& value) override;
  HRESULT SetTimeout(int delay, const char* text) override;
  HRESULT SetInterval(int delay, const char* text) override;
  HRESULT SendCommand(const char* command, const char* argument) override;
  HRESULT UpdateWindowLayout() override { return S_OK; }
  HRESULT AttachPlayerWindow() override { return S_OK; }
  HRESULT ChooseFullScreenMode() override;
  HRESULT ChooseNativeResolution() override { return S_OK; }

  // IFSCommandDilator: the window and display operations
  HRESULT SetFullScreen(int flag) override;
  HRESULT GetFullScreen(int* flag) override;
  HRESULT CloseGame() override { return S_OK; }
  HRESULT Minimize() override { return S_OK; }
  HRESULT GetExecutableFolder(CSmallStr* out) override;
  HRESULT EnableInput(int) override { return 0; }
  HRESULT EnableKeyRepeat(int) override { return S_OK; }
  HRESULT SetMousePos(int*, int*) override { return S_OK; }
  HRESULT GetMousePos(int* x, int* y) override;
  HRESULT ReportResize() override { return S_OK; }
  HRESULT ReportNativeResolution() override { return S_OK; }
  HRESULT CreateFolders(const char*, int) override { return S_OK; }
  HRESULT GetMaxDisplayMode(int* width, int* height, int* bits) override;
  HRESULT GetScreenSize(int* width, int* height, int* third) override;
  HRESULT SetMovieRect(int x, int y, int width, int height) override;
  HRESULT SetRatioPreference(int) override { return S_OK; }
  HRESULT GetRatioPreference(int* value) override;
  HRESULT SetFavorPreference(int flag) override;
  HRESULT GetFavorPreference(int* value) override;
  HRESULT ReapplyResolution() override { return S_OK; }
  HRESULT GetWindowSize(int* width, int* height) override;

  // IStatementObserver
  void BeforeStatement(CXMLElement* statement, CExecContext* scope) override;
  void AfterStatement(CXMLElement* statement, CExecContext* scope, HRESULT status) override;

 protected:
  HRESULT ApplyWindowKey(config::Key key, const Value& value, const char* base) override;

 private:
  void Record(const char* key, const std::string& value);
  void CheckValue(config::Key key, const char* name, const std::string& text);
  void Diagnose(CXMLElement* statement, CExecContext* scope);
  void AddTimer(bool repeat, int delay, const char* text);

  CheckContext* c_;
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
