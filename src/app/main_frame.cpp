#include "app/main_frame.h"

#include <cstring>

#include "../../res/resource_ids.h"
#include "app/startup_win.h"
#include "framework/resource_strings.h"
#include "content/paths.h"
#include "content/paths_win.h"
#include "framework/module.h"
#include "pluginhost/flash_holder.h"
#include "script/addons.h"
#include "script/value.h"

namespace {
const char kMainWindowClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";
const DWORD kMainWindowStyle = 0x86CA0000;  // popup, caption, system menu, minimise box, clipping
const int kMaxCaption = 1024;               // UTF-16 units with the terminator
}  // namespace

CMainFrame::CMainFrame() {
  SetPersistence(&stores_);
  volume_.SetResults(&holder_results_);  // changes made elsewhere reach the movie through the holder
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::CreateMainWindow() {
  HINSTANCE inst = ::GetModuleHandleA(nullptr);
  FrameClassInfo info = {};
  info.name = kMainWindowClass;
  info.style = CS_OWNDC;
  info.background = reinterpret_cast<HBRUSH>(COLOR_WINDOWFRAME + 1);
  info.icon = static_cast<HICON>(::LoadImageA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 32, 32, 0));
  info.small_icon = static_cast<HICON>(::LoadImageA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
  RegisterClass(info);
  CSmallStr caption;
  LoadResourceString(caption, IDR_MAINFRAME);
  if (!Create(kMainWindowClass, nullptr, caption.Text(), kMainWindowStyle, 0)) return false;
  m_hAccel = ::LoadAcceleratorsA(inst, MAKEINTRESOURCEA(IDR_MAINFRAME));
  return true;
}

// ---- Pre-translation and idle ------------------------------------------------------------------

BOOL CMainFrame::PreTranslateMessage(MSG* msg) { return input_.PreTranslateMessage(msg); }

BOOL CMainFrame::OnIdle() {
  display_.OnIdle();  // keeps the machine awake and the window pinned while in full screen
  return FALSE;
}

// ---- Movie notifications -----------------------------------------------------------------------

HWND CMainFrame::PlayerWindow() const {
  HWND player = nullptr;
  if (!holder_ || FAILED(holder_->GetPlayerWindow(&player))) return nullptr;
  return player;
}

void CMainFrame::CallMovieMethod(const char* name, const char* text) {
  if (!holder_ || !name || !*name) return;
  CSmallStrW wide_name = AnsiToWide(name);
  Value argument;
  argument.SetText(text);
  VARIANT result;
  ::VariantInit(&result);
  holder_->CallFunction(wide_name.Text(), &argument, 1, &result);
  ::VariantClear(&result);
}

void CMainFrame::NotifyFocus(bool gained) {
  if (!holder_) return;
  holder_->SetPlayerFocus(gained ? 1 : 0);
  const char* text = gained ? "set" : "kill";
  if (!config_.focusVar.IsEmpty()) holder_->AddResultA(config_.focusVar, text);
  if (!config_.focusMethod.IsEmpty()) CallMovieMethod(config_.focusMethod, text);
}

void CMainFrame::NotifyGameClose() {
  if (!holder_) return;
  if (!config_.closeVar.IsEmpty()) holder_->AddResultA(config_.closeVar, "on");
  if (!config_.closeMethod.IsEmpty()) CallMovieMethod(config_.closeMethod, "on");
}

// ---- Window messages ---------------------------------------------------------------------------

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  if (IDiagnostics* diagnostics = Diagnostics()) {
    engine_.SetStatementObserver(&statement_reporter_);
    CReportedStartupStages reported(*this, *diagnostics);
    return RunCreateSequence(reported);
  }
  return RunCreateSequence(*this);
}

void CMainFrame::CloseNow() {
  display_.RememberDevice();
  display_.RestoreRegistryModeOnClose();
}

LRESULT CMainFrame::OnClose(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  const bool fromCloseGame = wParam == reinterpret_cast<WPARAM>(m_hWnd) && lParam == reinterpret_cast<LPARAM>(m_hWnd);
  CSmallStr value;
  bool read = false;
  if (!fromCloseGame && holder_) read = SUCCEEDED(holder_->GetVariableA(config_.closeVar, &value));
  if (frame::CloseRequestCloses(fromCloseGame, read, value)) {
    CloseNow();
    handled = FALSE;  // the default procedure destroys the window
    return 0;
  }
  NotifyGameClose();
  return 0;
}

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  timers_.KillAll(m_hWnd);
  // The movie's extension objects go first, then the libraries that hold their code. This may run
  // inside an extension's call whose own message loop dispatched the close: the registry frees that
  // library when the call returns. The frame itself outlives the call: it belongs to the function
  // that runs the outer message loop, below every call made from inside it.
  processor_.ReleaseExtensionObjects();
  extensions_.UnloadExtensions();
  if (holder_) {
    ShutdownPlugin();
    SetHolder(nullptr);
  }
  persistence_->Flush();  // no command can change a store any more
  if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  ::PostQuitMessage(1);
  return 0;
}

LRESULT CMainFrame::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&) {
  if (!holder_) return 0;
  RECT client = {};
  if (m_hWnd) ::GetClientRect(m_hWnd, &client);
  display::Rect c{client.left, client.top, client.right, client.bottom};
  display::Rect r = frame::MovieRectOnSize(config_.movieResize, config_.movieCenter, LOWORD(lParam), HIWORD(lParam), c,
                                           config_.stageWidth, config_.stageHeight, config_.movieX, config_.movieY);
  holder_->SetWindowRect(r.left, r.top, r.right, r.bottom);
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
  if (display_.OnActivate(wParam)) NotifyFocus(false);  // deactivated in full screen
  handled = FALSE;
  return 0;
}

LRESULT CMainFrame::OnActivateApp(UINT, WPARAM wParam, LPARAM, BOOL&) {
  return display_.OnActivateApp(static_cast<BOOL>(wParam));
}

LRESULT CMainFrame::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  timers_.OnTimer(m_hWnd, static_cast<unsigned>(wParam), engine_);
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
  if (wParam) persistence_->Flush();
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

// ---- IScriptDilator ----------------------------------------------------------------------------

HRESULT CMainFrame::ApplyWindowKey(config::Key key, const Value& value, const char* base) {
  switch (key) {
    case config::Key::kCaption: CPluginSession::SetCaption(m_hWnd, ValueToWide(value).Text()); break;
    case config::Key::kIcon: session_.SetIconFromContent(m_hWnd, loader_, ValueToAnsi(value), base); break;
    case config::Key::kShowCaption: {
      bool shown = config_.display.captionShown;
      if (config::ApplyOnFlag(ValueToAnsi(value), &shown)) {
        config_.display.captionShown = shown;
        UpdateWindowLayout();
      }
      break;
    }
    case config::Key::kRegion:
      ValueToAnsi(value);
      break;  // accepted; the window stays rectangular
    // The bounds take the Value's 32-bit payload as it is, whatever its type.
    case config::Key::kCharFilterLow: input_.SetCharFilterLow(static_cast<uint32_t>(value.lVal)); break;
    case config::Key::kCharFilterHigh: input_.SetCharFilterHigh(static_cast<uint32_t>(value.lVal)); break;
    default: return E_FAIL;
  }
  return S_OK;
}

HRESULT CMainFrame::SetTimeout(int delay, const char* text) { return timers_.Start(m_hWnd, false, delay, text); }

HRESULT CMainFrame::SetInterval(int delay, const char* text) { return timers_.Start(m_hWnd, true, delay, text); }

HRESULT CMainFrame::UpdateWindowLayout() {
  if (!m_hWnd) return S_OK;
  display::Size outer;
  OuterWindowSize(&outer.width, &outer.height);
  int x = 0, y = 0;
  MonitorOrigin(&x, &y);
  display_.LayOutWindow(outer, POINT{x, y});
  return S_OK;
}

HRESULT CMainFrame::AttachPlayerWindow() {
  if (!holder_) return E_FAIL;
  return holder_->AttachWindow(m_hWnd);
}

// ---- Display (the display controller's operations) ---------------------------------------------

void CMainFrame::OuterWindowSize(int* width, int* height) {
  display::Size outer = display_.OuterWindowSize();
  *width = outer.width;
  *height = outer.height;
}
void CMainFrame::MonitorOrigin(int* x, int* y) {
  POINT p = display_.CurrentModePosition();
  *x = p.x;
  *y = p.y;
}

HRESULT CMainFrame::ChooseFullScreenMode() { return display_.ChooseFullScreenMode(); }
HRESULT CMainFrame::ChooseNativeResolution() { return display_.ChooseNativeResolution(); }
HRESULT CMainFrame::SetFullScreen(int flag) { return display_.SetFullScreen(flag); }
HRESULT CMainFrame::GetFullScreen(int* flag) { return display_.GetFullScreen(flag); }
HRESULT CMainFrame::ReportResize() { return display_.ReportResize(); }
HRESULT CMainFrame::ReportNativeResolution() { return display_.ReportNativeResolution(); }
HRESULT CMainFrame::GetMaxDisplayMode(int* w, int* h, int* bits) { return display_.GetMaxDisplayMode(w, h, bits); }
HRESULT CMainFrame::GetScreenSize(int* w, int* h, int* third) { return display_.GetScreenSize(w, h, third); }
HRESULT CMainFrame::SetRatioPreference(int flag) { return display_.SetRatioPreference(flag); }
HRESULT CMainFrame::GetRatioPreference(int* value) { return display_.GetRatioPreference(value); }
HRESULT CMainFrame::SetFavorPreference(int flag) { return display_.SetFavorPreference(flag); }
HRESULT CMainFrame::GetFavorPreference(int* value) { return display_.GetFavorPreference(value); }
HRESULT CMainFrame::GetWindowSize(int* w, int* h) { return display_.GetWindowSize(w, h); }
HRESULT CMainFrame::ReapplyResolution() { return display_.ReapplyResolution(); }

// ---- IFSCommandDilator (window) ----------------------------------------------------------------

HRESULT CMainFrame::CloseGame() {
  ::PostMessageA(m_hWnd, WM_CLOSE, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(m_hWnd));
  return S_OK;
}

HRESULT CMainFrame::Minimize() {
  ::PostMessageA(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  return S_OK;
}

HRESULT CMainFrame::GetExecutableFolder(CSmallStr* out) {
  if (!out) return E_INVALIDARG;
  *out = loader_.GameFolder();
  return S_OK;
}

HRESULT CMainFrame::EnableInput(int flag) { return input_.EnableInput(flag); }
HRESULT CMainFrame::EnableKeyRepeat(int flag) { return input_.EnableKeyRepeat(flag); }
HRESULT CMainFrame::SetMousePos(int* x, int* y) { return input_.SetMousePos(x, y); }
HRESULT CMainFrame::GetMousePos(int* x, int* y) { return input_.GetMousePos(x, y); }

HRESULT CMainFrame::CreateFolders(const char* path, int isFileName) {
  if (!path) return E_INVALIDARG;
  CSmallStr folder(path);
  if (isFileName) {
    char full[MAX_PATH];
    char* file_part = nullptr;
    DWORD n = ::GetFullPathNameA(path, MAX_PATH, full, &file_part);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    folder = file_part ? CSmallStr(full, static_cast<int>(file_part - full)) : CSmallStr(full);
  }
  // Only the levels before a separator: a last name without one is a file's, not a folder's.
  return CreateFolderPath(CutAtFileName(folder)) ? S_OK : E_FAIL;
}

HRESULT CMainFrame::SetMovieRect(int x, int y, int width, int height) {
  config_.movieX = x;
  config_.movieY = y;
  config_.stageWidth = width;
  config_.stageHeight = height;
  if (holder_) {
    holder_->SetMovieSize(width, height);
    holder_->SetWindowRect(x, y, x + width, y + height);
  }
  return S_OK;
}

// ---- Start-up stages ---------------------------------------------------------------------------

void CMainFrame::LoadProviderName() {
  CSmallStr name;
  if (LoadResourceString(name, IDS_PROVIDER)) config_.identity.SetProvider(name);
}

void CMainFrame::RecordDisplayModes() { display_.OnCreate(); }

// The controller starts with the flag clear, and the window is created once.
void CMainFrame::ClearReturnToFullScreen() {}

void CMainFrame::ApplyWindowLayout() { UpdateWindowLayout(); }

HRESULT CMainFrame::LoadPluginImage() { return session_.Load(CommandSink(), &loader_); }

HRESULT CMainFrame::AttachPluginWindow() {
  HRESULT hr = session_.Attach(m_hWnd);
  SetHolder(SUCCEEDED(hr) ? &session_.Holder() : nullptr);
  return hr;
}

void CMainFrame::ShutdownPlugin() { session_.Shutdown(); }

HRESULT CMainFrame::CreateExtensionHost() { return extensions_.CreateHost(); }

void CMainFrame::LoadExtensions() {
  extensions_.SetGameFolder(loader_.GameFolder());
  extensions_.LoadExtensions();
}

void CMainFrame::WireCommandProcessor() {
  WireServices();
  processor_.SetVolumeManager(&volume_);
  processor_.SetExtensionHost(&extensions_);
}

HRESULT CMainFrame::LoadStartScript() { return engine_.LoadStartScript(); }

void CMainFrame::ApplyAddOns() { LoadAddOns(engine_); }

void CMainFrame::RunStartScript() {
  engine_.SetParent(&frame_ctx_);
  engine_.Execute(engine_.Script(), &engine_);
}

void CMainFrame::RestorePreferredDisplay() { display_.RestorePreferredDevice(); }

InstanceCheck CMainFrame::CheckSingleInstance() {
  return CheckSingleInstanceWin(config_.identity.GameName().Text(), m_hWnd);
}

void CMainFrame::RegisterLoopHandlers() {
  if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
}

void CMainFrame::ShowErrorMessage(unsigned text_id) { ShowErrorBox(m_hWnd, text_id); }
