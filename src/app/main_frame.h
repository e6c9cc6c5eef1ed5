// CMainFrame: the one top-level window of the program and its message handlers. The player core
// (configuration, script engine, command processor, file loader) is a member, built from the role
// objects the frame owns, and the frame hands each family of its work to one of them: the display
// controller (modes, full screen), the input controller (what input reaches the movie), the script
// timers, the window role (closing, the movie's place, caption and icon), the file commands, the
// plug-in session, the stores (saved games, high scores, the virtual registry), the volume
// manager and the extension registry.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../../res/resource_ids.h"
#include "app/display_win.h"
#include "app/file_commands.h"
#include "app/frame_logic.h"
#include "app/input_controller.h"
#include "app/main_icons_win.h"
#include "app/player_core.h"
#include "app/plugin_session.h"
#include "app/script_timers.h"
#include "app/startup.h"
#include "app/startup_win.h"
#include "app/statement_reporter.h"
#include "app/window_role.h"
#include "audio/mixer_win.h"
#include "audio/volume_manager.h"
#include "framework/frame_window.h"
#include "framework/message_loop.h"
#include "base/smallstr.h"
#include "extensions/extension_registry.h"
#include "persist/player_stores_win.h"

// What the main window takes from outside the process; each part left null is the real one.
struct FrameParts {
  IPluginSession* plugin = nullptr;      // the plug-in image and its instance
  IDesktop* desktop = nullptr;           // the one-copy check and the error boxes
  IPlayerPersistence* stores = nullptr;  // the stores in the game's data folder
  IWindowSize* windowSize = nullptr;     // the outer size the window is laid out with
};

class CMainFrame : public CFrameWindowImplEx<CMainFrame>, public CMessageFilter {
 public:
  explicit CMainFrame(const FrameParts& parts = FrameParts());
  ~CMainFrame() override;

  // Registers the window class and creates the window; false when WM_CREATE refused.
  bool CreateMainWindow();
  // The current exit link (GAMEURL), copied when the window has been torn down.
  CSmallStr ExitLink() const { return core_.Config().exitLink; }

  BOOL PreTranslateMessage(MSG* msg) override;

  // The movie's notifications; each does nothing without a plug-in.
  void NotifyFocus(bool gained);
  void NotifyGameClose();

  CPlayerCore& Core() { return core_; }
  PlayerConfig& Config() { return core_.Config(); }
  CFileLoader& Loader() { return core_.Loader(); }
  CScriptEngine& Engine() { return core_.Engine(); }
  IInputCommands& Input() { return input_; }
  IWindowCommands& WindowCommands() { return window_; }
  IFileCommands& Files() { return files_; }
  bool InputEnabled() const { return input_.InputEnabled(); }
  bool KeyRepeatEnabled() const { return input_.KeyRepeatEnabled(); }
  uint32_t CharFilterLow() const { return input_.CharFilterLow(); }
  uint32_t CharFilterHigh() const { return input_.CharFilterHigh(); }
  bool CaptionShown() const { return core_.Config().display.captionShown; }
  const frame::ScriptTimerTable& ScriptTimers() const { return timers_.Table(); }
  CSmallStr ProviderName() const { return core_.Config().identity.Provider(); }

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
  COMMAND_ID_HANDLER(ID_SCALE_TOGGLE, OnScaleToggle)
  MESSAGE_HANDLER(WM_SYSCOMMAND, OnSysCommand)
  MESSAGE_HANDLER(WM_EXITMENULOOP, OnExitMenuLoop)
  MESSAGE_HANDLER(WM_QUERYENDSESSION, OnQueryEndSession)
  MESSAGE_HANDLER(WM_ENDSESSION, OnEndSession)
  MESSAGE_HANDLER(WM_POWERBROADCAST, OnPowerBroadcast)
  MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
  MESSAGE_HANDLER(WM_DISPLAYCHANGE, OnDisplayChange)
  MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  END_MSG_MAP()

  enum : WORD { ID_ALT_ENTER = 32772, ID_CTRL_ENTER = 32774, ID_SCALE_TOGGLE = 32776 };

 private:
  class Startup;  // the stages of WM_CREATE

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
  LRESULT OnScaleToggle(WORD, WORD, HWND, BOOL&);
  LRESULT OnSysCommand(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnExitMenuLoop(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEndSession(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPowerBroadcast(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWindowPosChanging(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDisplayChange(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&);

  HWND PlayerWindow() const;
  // Calls a movie method with one text argument; failures are ignored.
  void CallMovieMethod(const char* name, const char* text);
  void CloseNow();
  // The window placed on its monitor at its outer size (nothing before the window exists).
  void UpdateWindowLayout();
  // The movie's window where the scaled full-screen view puts it; false when there is no such view.
  bool ScaledMovieRect(display::Rect* rect, display::Size* client) const;
  // The movie's window for the window as it is now.
  void PlaceMovie();
  bool IsFullScreen() const { return display_.IsFullScreen(); }

  // The core's view of the window: its handle, the layout and the display choices.
  class PlayerWindowRole : public IPlayerWindow {
   public:
    explicit PlayerWindowRole(CMainFrame* frame) : frame_(frame) {}
    HWND Handle() override { return frame_->m_hWnd; }
    HRESULT UpdateWindowLayout() override {
      frame_->UpdateWindowLayout();
      return S_OK;
    }
    HRESULT ChooseFullScreenMode() override { return frame_->display_.ChooseFullScreenMode(); }
    HRESULT ChooseNativeResolution() override { return frame_->display_.ChooseNativeResolution(); }
    void ToClientRect(int* left, int* top, int* right, int* bottom) override {
      display::ScaledScreen view;
      if (!frame_->display_.ScaledView(&view)) return;
      display::Rect r = display::ScaleRectToWindow(view, display::Rect{*left, *top, *right, *bottom});
      *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
    }

   private:
    CMainFrame* frame_;
  };

  // The display controller's view of the frame.
  class DisplayHost : public IDisplayHost {
   public:
    explicit DisplayHost(CMainFrame* frame) : frame_(frame) {}
    HWND Window() override { return frame_->m_hWnd; }
    display::DisplayConfig& Config() override { return frame_->core_.Config().display; }
    IPreferences& Preferences() override { return frame_->core_.Preferences(); }
    void UpdateWindowLayout() override { frame_->UpdateWindowLayout(); }
    void CallMovieMethod(const char* name, const char* text) override { frame_->CallMovieMethod(name, text); }
    void StartMovieAgain() override { frame_->core_.StartMovieNow(); }
    void PlaceMovie() override { frame_->PlaceMovie(); }

   private:
    CMainFrame* frame_;
  };

  // The input controller's view of the frame.
  class InputHost : public IInputHost {
   public:
    explicit InputHost(CMainFrame* frame) : frame_(frame) {}
    HWND MainWindow() override { return frame_->m_hWnd; }
    IMovieWindow& MovieWindow() override { return frame_->core_.MovieWindow(); }
    const CSmallStr& MouseEventMethod() override { return frame_->core_.Config().mouseEventMethod; }
    void CallMovieMethod(const char* name, const char* text) override { frame_->CallMovieMethod(name, text); }
    BOOL TranslateAccelerator(MSG* msg) override {
      return frame_->m_hAccel && frame_->m_hWnd && ::TranslateAcceleratorA(frame_->m_hWnd, frame_->m_hAccel, msg);
    }

   private:
    CMainFrame* frame_;
  };

  // The class icons start loading first of all, so that their thread starts the window system
  // while the members below are built and COM starts.
  CMainIcons icons_{::GetModuleHandleA(nullptr), IDR_MAINFRAME};
  // The core comes first after them: the role objects below are built from its state (the
  // identity, the loader, the movie's answers), and it keeps only their addresses until the frame
  // is built.
  CPlayerCore core_;
  PlayerWindowRole player_window_{this};
  DisplayHost display_host_{this};
  CDisplayController display_{&display_host_};
  InputHost input_host_{this};
  CInputController input_{&input_host_};
  CScriptTimers timers_{m_hWnd};
  CWindowRole window_{m_hWnd, core_};
  CFileCommands files_{core_.Loader()};
  CStatementReporter statement_reporter_;  // on the engine only in the diagnostics build
  CPluginSession session_;
  CMainFrameCtx frame_ctx_;
  // What the game keeps between runs, in the data folder its identity names.
  CPlayerStores stores_{core_.Identity()};
  // The master volume: the mixer first, so it outlives the manager that uses it.
  CWinMixer mixer_;
  CVolumeOnFirstUse volume_{mixer_, &core_.Results()};
  // Native extension libraries of the game folder, and the objects the movie makes of them.
  CExtensionRegistry extensions_{core_.Loader().GameFolder(), &core_.Loader(), &core_.Results()};
  IPluginSession* plugin_;
  IDesktop* desktop_;
  IWindowSize* windowSize_;
};
