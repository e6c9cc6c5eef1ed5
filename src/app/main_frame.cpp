#include "app/main_frame.h"

#include <cstring>

#include "../../res/resource_ids.h"
#include "app/startup_win.h"
#include "framework/resource_strings.h"
#include "framework/module.h"
#include "pluginhost/flash_holder.h"
#include "script/addons.h"
#include "script/value.h"

static_assert(CMainFrame::ID_ALT_ENTER == ID_ACCEL_ALT_ENTER && CMainFrame::ID_CTRL_ENTER == ID_ACCEL_CTRL_ENTER &&
                  CMainFrame::ID_SCALE_TOGGLE == ID_ACCEL_SCALE_TOGGLE,
              "the frame's command ids are the accelerators'");

namespace {
const char kMainWindowClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";
const DWORD kMainWindowStyle = 0x86CA0000;  // popup, caption, system menu, minimise box, clipping
const int kMaxCaption = 1024;               // UTF-16 units with the terminator
}  // namespace

// The frame's role objects are members built after the core; it keeps their addresses only.
CMainFrame::CMainFrame(const FrameParts& parts)
    : core_(CPlayerBuilder()
                .Window(&player_window_)
                .Timers(&timers_)
                .Display(&display_)
                .WindowCommands(&window_)
                .Input(&input_)
                .Files(&files_)
                .Stores(parts.stores ? parts.stores : &stores_)
                .Volume(&volume_)
                .Extensions(&extensions_)),
      plugin_(parts.plugin ? parts.plugin : &session_),
      desktop_(parts.desktop ? parts.desktop : &SystemDesktop()),
      windowSize_(parts.windowSize ? parts.windowSize : &display_) {
  input_.AddKeys(core_.Keys());
  window_.AddKeys(core_.Keys());
  // Done meanwhile, each on a thread of its own, like the class icons: the plug-in ready for its
  // stage, the display's modes for the start script's movie statement.
  if (plugin_ == &session_) session_.PrepareMeanwhile();
  display_.PrefetchModes();
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::CreateMainWindow() {
  HINSTANCE inst = ::GetModuleHandleA(nullptr);
  FrameClassInfo info = {};
  info.name = kMainWindowClass;
  info.style = CS_OWNDC;
  info.background = reinterpret_cast<HBRUSH>(COLOR_WINDOWFRAME + 1);
  icons_.Take(inst, IDR_MAINFRAME, &info.icon, &info.small_icon);
  RegisterClass(info);
  CSmallStr caption;
  LoadResourceString(caption, IDR_MAINFRAME);
  if (!Create(kMainWindowClass, nullptr, caption.Text(), kMainWindowStyle, 0)) return false;
  m_hAccel = ::LoadAcceleratorsA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME));
  return true;
}

// ---- Start-up stages ---------------------------------------------------------------------------

class CMainFrame::Startup final : public IStartupStages {
 public:
  explicit Startup(CMainFrame& frame) : f_(frame) {}

  HRESULT Run(Stage stage) override {
    switch (stage) {
      case Stage::kProviderName: {
        CSmallStr name;
        if (LoadResourceString(name, IDS_PROVIDER)) f_.core_.Identity().SetProvider(name);
        return S_OK;
      }
      case Stage::kDisplayModes: f_.display_.OnCreate(); return S_OK;
      // The controller starts with the flag clear, and the window is created once.
      case Stage::kClearReturnToFullScreen: return S_OK;
      case Stage::kWindowLayout: f_.UpdateWindowLayout(); return S_OK;
      case Stage::kPluginImage: return f_.plugin_->Load(f_.core_.CommandSink(), &f_.core_.Loader());
      case Stage::kPluginWindow: {
        HolderRoles holder;
        HRESULT hr = f_.plugin_->Attach(f_.m_hWnd, &holder);
        f_.core_.AttachHolder(SUCCEEDED(hr) ? holder : HolderRoles());
        return hr;
      }
      case Stage::kExtensionHost: return f_.extensions_.CreateHost();
      case Stage::kExtensions:
        f_.extensions_.SetGameFolder(f_.core_.Loader().GameFolder());
        f_.extensions_.LoadExtensions();
        return S_OK;
      case Stage::kStartScriptLoad: return f_.core_.Engine().LoadStartScript();
      case Stage::kAddOns: LoadAddOns(f_.core_.Engine()); return S_OK;
      case Stage::kStartScriptRun: {
        CScriptEngine& engine = f_.core_.Engine();
        engine.SetParent(&f_.frame_ctx_);
        engine.Execute(engine.Script(), &engine);
        return S_OK;
      }
      case Stage::kReleaseExtensionHost: return S_OK;  // the registry is held by the frame itself
      case Stage::kPreferredDisplay: f_.display_.RestorePreferredDevice(); return S_OK;
      case Stage::kSingleInstance:
        return InstanceStageResult(f_.desktop_->CheckSingleInstance(f_.core_.Identity().GameName().Text(), f_.m_hWnd));
      case Stage::kLoopHandlers:
        if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
          loop->AddMessageFilter(&f_);
          loop->AddIdleHandler(&f_.display_);
        }
        f_.input_.BeginGamepad();  // its keys take the pre-translation just added
        return S_OK;
      case Stage::kNone: return S_OK;
    }
    return S_OK;
  }
  void ShowErrorMessage(unsigned text_id) override { f_.desktop_->ShowErrorBox(f_.m_hWnd, text_id); }

 private:
  CMainFrame& f_;
};

// ---- Pre-translation ---------------------------------------------------------------------------

BOOL CMainFrame::PreTranslateMessage(MSG* msg) { return input_.PreTranslateMessage(msg); }

// ---- Movie notifications -----------------------------------------------------------------------

HWND CMainFrame::PlayerWindow() const {
  HWND player = nullptr;
  if (FAILED(core_.MovieWindow().GetPlayerWindow(&player))) return nullptr;
  return player;
}

void CMainFrame::CallMovieMethod(const char* name, const char* text) {
  if (!name || !*name) return;
  CSmallStrW wide_name = AnsiToWide(name);
  Value argument;
  argument.SetText(text);
  VARIANT result;
  ::VariantInit(&result);
  core_.MovieScripting().CallFunction(wide_name.Text(), &argument, 1, &result);
  ::VariantClear(&result);
}

void CMainFrame::NotifyFocus(bool gained) {
  const PlayerConfig& config = core_.Config();
  core_.MovieWindow().SetPlayerFocus(gained ? 1 : 0);
  const char* text = gained ? "set" : "kill";
  if (!config.focusVar.IsEmpty()) core_.MovieScripting().AddResultA(config.focusVar, text);
  if (!config.focusMethod.IsEmpty()) CallMovieMethod(config.focusMethod, text);
}

void CMainFrame::NotifyGameClose() {
  const PlayerConfig& config = core_.Config();
  if (!config.closeVar.IsEmpty()) core_.MovieScripting().AddResultA(config.closeVar, "on");
  if (!config.closeMethod.IsEmpty()) CallMovieMethod(config.closeMethod, "on");
}

// ---- Window messages ---------------------------------------------------------------------------

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  Startup stages(*this);
  IDiagnostics* diagnostics = Diagnostics();
  if (diagnostics && diagnostics->WantsDetail()) core_.Engine().SetStatementObserver(&statement_reporter_);
  return RunCreateSequence(stages, diagnostics);
}

void CMainFrame::CloseNow() {
  display_.RememberDevice();
  display_.RestoreRegistryModeOnClose();
}

LRESULT CMainFrame::OnClose(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  const bool fromCloseGame = wParam == reinterpret_cast<WPARAM>(m_hWnd) && lParam == reinterpret_cast<LPARAM>(m_hWnd);
  CSmallStr value;
  bool read = false;
  if (!fromCloseGame) read = SUCCEEDED(core_.MovieScripting().GetVariableA(core_.Config().closeVar, &value));
  if (frame::CloseRequestCloses(fromCloseGame, read, value)) {
    CloseNow();
    handled = FALSE;  // the default procedure destroys the window
    return 0;
  }
  NotifyGameClose();
  return 0;
}

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  timers_.KillAll();
  input_.StopGamepad();
  // The movie's extension objects go first, then the libraries that hold their code. This may run
  // inside an extension's call whose own message loop dispatched the close: the registry frees that
  // library when the call returns. The frame itself outlives the call: it belongs to the function
  // that runs the outer message loop, below every call made from inside it.
  core_.Processor().ReleaseExtensionObjects();
  extensions_.UnloadExtensions();
  if (core_.HolderAttached()) {
    plugin_->Shutdown();
    core_.AttachHolder(nullptr);
  }
  core_.Persistence().Flush();  // no command can change a store any more
  if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(&display_);
  }
  ::PostQuitMessage(1);
  return 0;
}

LRESULT CMainFrame::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
  display::Rect scaled;
  display::Size scaledClient;
  if (ScaledMovieRect(&scaled, &scaledClient)) {
    core_.MovieWindow().SetWindowRect(scaled.left, scaled.top, scaled.right, scaled.bottom);
    return 0;
  }
  const PlayerConfig& config = core_.Config();
  RECT client = {};
  if (m_hWnd) ::GetClientRect(m_hWnd, &client);
  display::Rect c{client.left, client.top, client.right, client.bottom};
  display::Rect r = frame::MovieRectOnSize(config.movieResize, config.movieCenter, LOWORD(lParam), HIWORD(lParam), c,
                                           config.stageWidth, config.stageHeight, config.movieX, config.movieY);
  core_.MovieWindow().SetWindowRect(r.left, r.top, r.right, r.bottom);
  return 0;
}

LRESULT CMainFrame::OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) {
  NotifyFocus(true);
  return 0;
}

LRESULT CMainFrame::OnKillFocus(UINT, WPARAM, LPARAM, BOOL&) {
  // Focus that moves within the process (to the plug-in's window, say) is no loss for the movie.
  HWND focus = ::GetFocus();
  DWORD pid = 0;
  if (focus) ::GetWindowThreadProcessId(focus, &pid);
  if (!focus || pid != ::GetCurrentProcessId()) NotifyFocus(false);
  return 0;
}

LRESULT CMainFrame::OnActivate(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  input_.OnActivate(LOWORD(wParam) != WA_INACTIVE);
  if (display_.OnActivate(wParam)) NotifyFocus(false);  // deactivated in full screen
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnActivateApp(UINT, WPARAM wParam, LPARAM, BOOL&) {
  return display_.OnActivateApp(static_cast<BOOL>(wParam));
}

LRESULT CMainFrame::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (input_.OnTimer(wParam)) return 0;
  timers_.OnTimer(static_cast<unsigned>(wParam), core_.Engine());
  return 0;
}

LRESULT CMainFrame::OnAltEnter(WORD code, WORD, HWND, BOOL& handled) {
  if (code != 1) {  // only the accelerator
    handled = FALSE;
    return 0;
  }
  if (HWND player = PlayerWindow()) ::PostMessageA(player, WM_KEYDOWN, VK_CONTROL, 1);
  return 0;
}

LRESULT CMainFrame::OnCtrlEnter(WORD code, WORD, HWND, BOOL& handled) {
  if (code != 1) handled = FALSE;
  return 0;  // the keystroke is consumed
}

LRESULT CMainFrame::OnScaleToggle(WORD code, WORD, HWND, BOOL& handled) {
  if (code != 1) {  // only the accelerator
    handled = FALSE;
    return 0;
  }
  display_.ToggleScalePreference();
  return 0;
}

LRESULT CMainFrame::OnSysCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  const bool full = IsFullScreen();
  switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      // The close box, Alt+F4 and the window menu only ask the movie.
      NotifyGameClose();
      return 0;
    case SC_MOVE:
    case SC_SCREENSAVE:
      if (full) return 0;
      break;
    case SC_KEYMENU:
    case SC_MOUSEMENU:
      if (full || lParam == 0) return 0;
      NotifyFocus(false);
      break;
    case SC_RESTORE:
      if (full) {
        ::ShowWindow(m_hWnd, SW_RESTORE);
        ::SetActiveWindow(m_hWnd);
        ::SetForegroundWindow(m_hWnd);
        return 0;
      }
      break;
    default: break;
  }
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnExitMenuLoop(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (!IsFullScreen()) NotifyFocus(true);
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnQueryEndSession(UINT, WPARAM, LPARAM, BOOL&) {
  HWND player = PlayerWindow();
  if (player && ::IsWindow(player)) {
    NotifyGameClose();
    ::SendMessageA(player, WM_TIMER, 1, 0);
  }
  return TRUE;
}

LRESULT CMainFrame::OnEndSession(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // The process may end without another message once this returns.
  if (wParam) core_.Persistence().Flush();
  return 0;
}

LRESULT CMainFrame::OnPowerBroadcast(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  display_.OnPowerBroadcast(wParam);
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
  // The size lock: while the outer size is known, every resize is forced to it.
  handled = display_.OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam)) ? TRUE : FALSE;
  return 0;
}

LRESULT CMainFrame::OnDisplayChange(UINT, WPARAM, LPARAM, BOOL&) {
  display_.OnDisplayChange();
  return 0;
}

LRESULT CMainFrame::OnSetText(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
  // Captions arrive as UTF-8 (SetConfigValue CAPTION), so every character survives the ANSI window.
  CSmallStrW wide = Utf8ToWide(reinterpret_cast<const char*>(lParam));
  wchar_t text[kMaxCaption];
  int n = wide.GetLength() < kMaxCaption - 1 ? wide.GetLength() : kMaxCaption - 1;
  std::memcpy(text, wide.Text(), sizeof(wchar_t) * n);
  text[n] = 0;
  return ::DefWindowProcW(m_hWnd, WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(text));
}

LRESULT CMainFrame::OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
  display::Rect stage;
  display::Size client;
  if (!ScaledMovieRect(&stage, &client)) {
    handled = FALSE;  // the class brush, as always
    return 0;
  }
  // Scaled full screen: black bars around the movie's window.
  HDC dc = reinterpret_cast<HDC>(wParam);
  display::Rect bars[4];
  int n = display::BarsAround(client, stage, bars);
  for (int i = 0; i < n; ++i) {
    RECT r = {bars[i].left, bars[i].top, bars[i].right, bars[i].bottom};
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
  return 1;
}

// ---- Layout ------------------------------------------------------------------------------------

void CMainFrame::UpdateWindowLayout() {
  if (!m_hWnd) return;
  display_.LayOutWindow(windowSize_->OuterWindowSize(), display_.CurrentModePosition());
}

bool CMainFrame::ScaledMovieRect(display::Rect* rect, display::Size* client) const {
  display::ScaledScreen view;
  if (!display_.ScaledView(&view)) return false;
  // The movie goes where it would go on the game's screen after a mode switch, then scaled.
  const PlayerConfig& config = core_.Config();
  const display::Rect screen{0, 0, view.from.width, view.from.height};
  display::Rect onScreen =
      frame::MovieRectOnSize(config.movieResize, config.movieCenter, view.from.width, view.from.height, screen,
                             config.stageWidth, config.stageHeight, config.movieX, config.movieY);
  *rect = display::ScaleRectToWindow(view, onScreen);
  RECT c = {};
  if (m_hWnd) ::GetClientRect(m_hWnd, &c);
  *client = display::Size{c.right - c.left, c.bottom - c.top};
  return true;
}

void CMainFrame::PlaceMovie() {
  RECT c = {};
  if (m_hWnd) ::GetClientRect(m_hWnd, &c);
  BOOL handled = TRUE;
  OnSize(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top), handled);
}
