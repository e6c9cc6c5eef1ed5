// CMainFrame: the one top-level window of the program, and the player whose script and command
// slots touch the window. It hands each family of its work to an object it owns: the display
// controller (modes, full screen), the input controller (what input reaches the movie), the script
// timers, the plug-in session (the holder, the icon and caption from content), the stores (saved
// games, high scores, the virtual registry) and the volume manager.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/display_win.h"
#include "app/frame_logic.h"
#include "app/input_controller.h"
#include "app/player_core.h"
#include "app/plugin_session.h"
#include "app/script_timers.h"
#include "app/startup.h"
#include "app/statement_reporter.h"
#include "audio/mixer_win.h"
#include "audio/volume_manager.h"
#include "framework/frame_window.h"
#include "framework/message_loop.h"
#include "base/smallstr.h"
#include "extensions/extension_registry.h"
#include "persist/player_stores_win.h"

class CMainFrame : public CFrameWindowImplEx<CMainFrame>,
                   public CMessageFilter,
                   public CIdleHandler,
                   public CBasePlayerImpl,
                   protected IStartupStages {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // Registers the window class and creates the window; false when WM_CREATE refused.
  bool CreateMainWindow();
  // The current exit link (GAMEURL), copied when the window has been torn down.
  CSmallStr ExitLink() const { return config_.exitLink; }

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle() override;

  // IScriptDilator (the window's slots)
  HRESULT SetTimeout(int delay, const char* text) override;   // 5
  HRESULT SetInterval(int delay, const char* text) override;  // 6
  HRESULT UpdateWindowLayout() override;                      // 8
  HRESULT AttachPlayerWindow() override;                      // 9
  HRESULT ChooseFullScreenMode() override;                    // 12
  HRESULT ChooseNativeResolution() override;                  // 13

  // IFSCommandDilator (window and display)
  HRESULT SetFullScreen(int flag) override;                                // 10
  HRESULT GetFullScreen(int* flag) override;                               // 11
  HRESULT CloseGame() override;                                            // 12
  HRESULT Minimize() override;                                             // 13
  HRESULT GetExecutableFolder(CSmallStr* out) override;                    // 17
  HRESULT EnableInput(int flag) override;                                  // 18
  HRESULT EnableKeyRepeat(int flag) override;                              // 19
  HRESULT SetMousePos(int* x, int* y) override;                            // 20
  HRESULT GetMousePos(int* x, int* y) override;                            // 21
  HRESULT ReportResize() override;                                         // 22
  HRESULT ReportNativeResolution() override;                               // 23
  HRESULT CreateFolders(const char* path, int isFileName) override;        // 24
  HRESULT GetMaxDisplayMode(int* width, int* height, int* bits) override;  // 25
  HRESULT GetScreenSize(int* width, int* height, int* third) override;     // 26
  HRESULT SetMovieRect(int x, int y, int width, int height) override;      // 29
  HRESULT SetRatioPreference(int flag) override;                           // 30
  HRESULT GetRatioPreference(int* value) override;                         // 31
  HRESULT SetFavorPreference(int flag) override;                           // 32
  HRESULT GetFavorPreference(int* value) override;                         // 33
  HRESULT ReapplyResolution() override;                                    // 34
  HRESULT GetWindowSize(int* width, int* height) override;                 // 36

  // The movie's notifications; each does nothing without a plug-in holder.
  void NotifyFocus(bool gained);
  void NotifyGameClose();

  bool InputEnabled() const { return input_.InputEnabled(); }
  bool KeyRepeatEnabled() const { return input_.KeyRepeatEnabled(); }
  uint32_t CharFilterLow() const { return input_.CharFilterLow(); }
  uint32_t CharFilterHigh() const { return input_.CharFilterHigh(); }
  bool CaptionShown() const { return config_.display.captionShown; }
  const frame::ScriptTimerTable& ScriptTimers() const { return timers_.Table(); }
  CSmallStr ProviderName() const { return config_.identity.Provider(); }

  BEGIN_MSG_MAP(CMainFrame)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_CLOSE, OnClose)
  MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
  MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
  MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
  MESSAGE_HANDLER(WM_ACTIVATEAPP, OnActivateApp)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  COMMAND_ID_HANDLER(ID_ALT_ENTER, OnAltEnter)
  COMMAND_ID_HANDLER(ID_CTRL_ENTER, OnCtrlEnter)
  MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
  MESSAGE_HANDLER(WM_EXITMENULOOP, OnExitMenuLoop)
  MESSAGE_HANDLER(WM_QUERYENDSESSION, OnQueryEndSession)
  MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
  MESSAGE_HANDLER(WM_POWERBROADCAST, OnPowerBroadcast)
  MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
  MESSAGE_HANDLER(WM_DISPLAYCHANGE, OnDisplayChange)
  MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
  END_MSG_MAP()

  enum : WORD { ID_ALT_ENTER = 32772, ID_CTRL_ENTER = 32774 };

 protected:
  HRESULT ApplyWindowKey(config::Key key, const Value& value, const char* base) override;

  // IStartupStages. The plug-in stages are virtual so a test frame can put a fake holder in.
  void LoadProviderName() override;
  void RecordDisplayModes() override;
  void ClearReturnToFullScreen() override;
  void ApplyWindowLayout() override;
  HRESULT LoadPluginImage() override;
  HRESULT AttachPluginWindow() override;
  HRESULT CreateExtensionHost() override;
  void LoadExtensions() override;
  void WireCommandProcessor() override;
  HRESULT LoadStartScript() override;
  void ApplyAddOns() override;
  void RunStartScript() override;
  void ReleaseExtensionHost() override {}
  void RestorePreferredDisplay() override;
  InstanceCheck CheckSingleInstance() override;
  void RegisterLoopHandlers() override;
  void ShowErrorMessage(unsigned text_id) override;
  // WM_DESTROY: shuts the plug-in down.
  virtual void ShutdownPlugin();

  // What the window layout takes from the display controller (virtual so tests can fix the size).
  // Outer size 0 x 0 means "not computed yet".
  virtual void OuterWindowSize(int* width, int* height);
  virtual void MonitorOrigin(int* x, int* y);
  bool IsFullScreen() const { return display_.IsFullScreen(); }
  CDisplayController& Display() { return display_; }
  CPluginSession& Session() { return session_; }

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnActivateApp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAltEnter(WORD, WORD, HWND, BOOL&);
  LRESULT OnCtrlEnter(WORD, WORD, HWND, BOOL&);
  LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnExitMenuLoop(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEndSession(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPowerBroadcast(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWindowPosChanging(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDisplayChange(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL&);

  HWND PlayerWindow() const;
  // Calls a movie method with one text argument; failures are ignored.
  void CallMovieMethod(const char* name, const char* text);
  void CloseNow();

  // The display controller's view of the frame (a separate object: IDisplayHost's names clash with
  // the player interfaces').
  class DisplayHost : public IDisplayHost {
   public:
    explicit DisplayHost(CMainFrame* frame) : frame_(frame) {}
    HWND Window() override { return frame_->m_hWnd; }
    display::DisplayConfig& Config() override { return frame_->config_.display; }
    HRESULT LoadSave(const char* set, int slot, CSmallStr* out) override { return frame_->LoadSave(set, slot, out); }
    HRESULT StoreSave(const char* set, int slot, const char* title, const char* data) override {
      return frame_->StoreSave(set, slot, title, data);
    }
    void UpdateWindowLayout() override { frame_->UpdateWindowLayout(); }
    void CallMovieMethod(const char* name, const char* text) override { frame_->CallMovieMethod(name, text); }
    void StartMovieAgain() override { frame_->StartMovieNow(); }

   private:
    CMainFrame* frame_;
  };

  // The input controller's view of the frame.
  class InputHost : public IInputHost {
   public:
    explicit InputHost(CMainFrame* frame) : frame_(frame) {}
    HWND MainWindow() override { return frame_->m_hWnd; }
    IFlashHolder* Holder() override { return frame_->holder_; }
    const CSmallStr& MouseEventMethod() override { return frame_->config_.mouseEventMethod; }
    void CallMovieMethod(const char* name, const char* text) override { frame_->CallMovieMethod(name, text); }
    BOOL TranslateAccelerator(MSG* msg) override {
      return frame_->m_hAccel && frame_->m_hWnd && ::TranslateAcceleratorA(frame_->m_hWnd, frame_->m_hAccel, msg);
    }

   private:
    CMainFrame* frame_;
  };

  DisplayHost display_host_{this};
  CDisplayController display_{&display_host_};
  InputHost input_host_{this};
  CInputController input_{&input_host_};
  CScriptTimers timers_;
  CStatementReporter statement_reporter_;  // on the engine only in the diagnostics build
  CPluginSession session_;
  CMainFrameCtx frame_ctx_;
  // What the game keeps between runs, in the data folder its identity names.
  CPlayerStores stores_{config_.identity};
  // The master volume: the mixer first, so it outlives the manager that uses it.
  CWinMixer mixer_;
  CVolumeControlManager volume_{mixer_};
  // Native extension libraries of the game folder, and the objects the movie makes of them.
  CExtensionRegistry extensions_{loader_.GameFolder(), &loader_, &holder_results_};
};
