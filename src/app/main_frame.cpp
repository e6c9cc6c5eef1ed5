#include "app/main_frame.h"

#include <cstring>

#include "../../res/resource_ids.h"
#include "app/startup_win.h"
#include "framework/resource_strings.h"
#include "content/paths.h"
#include "content/paths_win.h"
#include "framework/module.h"
#include "pluginhost/flash_holder.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_image.h"
#include "script/value.h"

namespace {
const char kMainWindowClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";
const DWORD kMainWindowStyle = 0x86CA0000;  // popup, caption, system menu, minimise box, clipping
const int kMaxCaption = 1024;               // UTF-16 units with the terminator

// EnableInput pumps messages; a nested call (from a message it dispatches) must not pump again.
bool g_enable_input_busy = false;

bool IsDrivePrefix(const CSmallStr& p) { return p.GetLength() == 2 && p.Text()[1] == ':'; }

void RegisterTermFunc(TermFunc func, void* data) { AppModule().AddTermFunc(func, data); }
}  // namespace

CMainFrame& MainFrame() {
  static CMainFrame frame;
  return frame;
}

CMainFrame::CMainFrame() = default;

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

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
  if (!msg) return FALSE;
  if (frame::DropsRepeat(msg->message, static_cast<uint32_t>(msg->lParam), key_repeat_enabled_)) return TRUE;
  if (FilterMouse(msg)) return TRUE;
  if (m_hAccel && m_hWnd && ::TranslateAcceleratorA(m_hWnd, m_hAccel, msg)) return TRUE;
  if (frame::IsAppsKey(msg->message, static_cast<uint32_t>(msg->wParam))) return TRUE;
  if (msg->message == WM_CHAR && !frame::CharPasses(static_cast<uint32_t>(msg->wParam), char_low_, char_high_))
    return TRUE;
  msg->message = frame::RightToMiddle(msg->message);
  if (holder_ && SUCCEEDED(holder_->PreTranslateMessage(msg))) return TRUE;
  return FALSE;
}

bool CMainFrame::FilterMouse(MSG* msg) {
  const UINT message = msg->message;
  if (!frame::IsMouseFilterMessage(message)) return false;
  if (!input_enabled_ && message != WM_TIMER) return true;  // lost, not queued
  if (!holder_) return false;
  HWND player = PlayerWindow();
  // The movie gets mouse input even while the frame has the capture or the message was posted here.
  if (message != WM_TIMER && player) msg->hwnd = player;

  if (message == WM_MOUSEMOVE && player) {
    POINT pt = {static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    ::ClientToScreen(player, &pt);
    RECT r;
    if (::GetWindowRect(player, &r) && ::PtInRect(&r, pt)) {
      ::SetTimer(m_hWnd, frame::kHoverTimerId, frame::kHoverDelayMs, nullptr);
    } else {
      ::KillTimer(m_hWnd, frame::kHoverTimerId);
      ::PostMessageA(m_hWnd, WM_MOUSELEAVE, 0, 0);
    }
  } else if (message == WM_TIMER && msg->wParam == frame::kHoverTimerId && msg->hwnd == m_hWnd) {
    POINT cursor;
    RECT r;
    if (player && ::GetCursorPos(&cursor) && ::GetWindowRect(player, &r) && ::PtInRect(&r, cursor)) {
      ::PostMessageA(player, WM_MOUSEHOVER, 0, 0);
    } else {
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      ::KillTimer(m_hWnd, frame::kHoverTimerId);
      ::PostMessageA(m_hWnd, WM_MOUSELEAVE, 0, 0);
    }
  }

  if (message == WM_LBUTTONDOWN) {
    if (::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
  } else if (message == WM_LBUTTONUP) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  }

  const char* code = frame::MouseEventCode(message);
  msg->message = frame::RightToMiddle(message);
  if (code && !config_.mouseEventMethod.IsEmpty())
    CallMovieMethod(config_.mouseEventMethod, frame::MouseEventText(code, static_cast<uint32_t>(msg->lParam)));
  return false;  // an event never swallows its message
}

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

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&) { return RunCreateSequence(*this); }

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

void CMainFrame::KillScriptTimers() {
  for (unsigned id : timers_.Ids())
    if (m_hWnd) ::KillTimer(m_hWnd, id);
  timers_.Clear();
}

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  KillScriptTimers();
  if (holder_) {
    processor_.ReleaseExtensionObjects();
    // extensions: the extension libraries are unloaded here once they exist.
    ShutdownPlugin();
    holder_ = nullptr;
    processor_.SetHolder(nullptr);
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
  const unsigned id = static_cast<unsigned>(wParam);
  frame::ScriptTimerTable::Entry* entry = timers_.Find(id);
  if (!entry) return 0;
  Value ignored;
  if (entry->repeat) {
    CSmallStr copy(entry->text.Text());
    engine_.Evaluate(copy, engine_.GlobalScope(), &ignored);
    return 0;
  }
  // Taken out first: the script may pump messages and meet this timer again, or start new timers.
  CSmallStr text = entry->text;
  entry->text = CSmallStr();
  if (!text.IsEmpty()) engine_.Evaluate(text, engine_.GlobalScope(), &ignored);
  if (m_hWnd) ::KillTimer(m_hWnd, id);
  timers_.Remove(id);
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

HRESULT CMainFrame::SetConfigValue(const char* key, const Value& value, const char* base) {
  if (key && std::strcmp(key, "CAPTION") == 0) {
    CSmallStr utf8 = WideToUtf8(ValueToWide(value).Text());
    if (m_hWnd) ::SetWindowTextA(m_hWnd, utf8.Text());
    return S_OK;
  }
  if (key && std::strcmp(key, "ICON") == 0) {
    SetIconFromContent(ValueToAnsi(value), base);
    return S_OK;
  }
  if (key && std::strcmp(key, "SHOWCAPT") == 0) {
    CSmallStr text = ValueToAnsi(value);
    bool shown = config_.display.captionShown;
    if (config::ApplyOnFlag(text, &shown)) {
      config_.display.captionShown = shown;
      UpdateWindowLayout();
    }
    return S_OK;
  }
  if (key && std::strcmp(key, "REGION") == 0) {
    ValueToAnsi(value);  // accepted; the window keeps its rectangular shape
    return S_OK;
  }
  // The bounds take the Value's 32-bit payload as it is, whatever its type.
  if (key && std::strcmp(key, "KBDFILTER_LOWER_BOUND") == 0) {
    char_low_ = static_cast<uint32_t>(value.lVal);
    return S_OK;
  }
  if (key && std::strcmp(key, "KBDFILTER_UPPER_BOUND") == 0) {
    char_high_ = static_cast<uint32_t>(value.lVal);
    return S_OK;
  }
  return CBasePlayerImpl::SetConfigValue(key, value, base);
}

void CMainFrame::SetIconFromContent(const char* name, const char* base) {
  if (!name || !*name) return;
  CSmallStr resolved = ResolvePath(name, base);
  CSmartBuffer bytes;
  if (FAILED(loader_.Load(resolved, &bytes, nullptr, nullptr)) &&
      FAILED(loader_.LoadFromPackages(nullptr, nullptr, name, &bytes, nullptr)))
    return;
  unsigned char* data = bytes.GetData();
  int size = bytes.GetSize();
  if (data && size > 6) {
    // On an icon file the lookup answers the low word of the chosen entry's image offset.
    int offset = ::LookupIconIdFromDirectory(data, TRUE);
    if (offset > 0 && offset < size) {
      // Only the bytes that follow the offset belong to the image: never read past the file.
      HICON icon = ::CreateIconFromResource(data + offset, static_cast<DWORD>(size - offset), TRUE, 0x30000);
      if (icon) {
        if (m_hWnd) ::SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        content_icon_ = icon;
      }
    }
  }
}

HRESULT CMainFrame::StartScriptTimer(bool repeat, int delay, const char* text) {
  if (!m_hWnd) return E_FAIL;
  unsigned id = timers_.Add(repeat, text);
  ::SetTimer(m_hWnd, id, static_cast<UINT>(delay), nullptr);
  return S_OK;
}

HRESULT CMainFrame::SetTimeout(int delay, const char* text) { return StartScriptTimer(false, delay, text); }

HRESULT CMainFrame::SetInterval(int delay, const char* text) { return StartScriptTimer(true, delay, text); }

HRESULT CMainFrame::UpdateWindowLayout() {
  if (!m_hWnd) return S_OK;
  LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
  style = config_.display.captionShown ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
  ::SetWindowLongA(m_hWnd, GWL_STYLE, style);
  display::Size outer;
  OuterWindowSize(&outer.width, &outer.height);
  MONITORINFO mi = {};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  display::Rect work{mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
  int mx = 0, my = 0;
  MonitorOrigin(&mx, &my);
  int x = 0, y = 0;
  display::LayoutOrigin(work, outer, config_.display.center, config_.display.posX, config_.display.posY, mx, my, &x,
                        &y);
  ::SetWindowPos(m_hWnd, nullptr, x, y, outer.width, outer.height, SWP_NOZORDER | SWP_FRAMECHANGED);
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

HRESULT CMainFrame::EnableInput(int flag) {
  if (g_enable_input_busy) return 0;
  g_enable_input_busy = true;
  HRESULT result = 0;
  if (!input_enabled_ && flag) {
    bool stopped = false;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // WM_QUIT never names a window; it is left in the queue like a close.
      if (msg.message == WM_QUIT || ((msg.message == WM_CLOSE || msg.message == WM_DESTROY) && msg.hwnd == m_hWnd)) {
        stopped = true;
        result = 1;
        break;
      }
      if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
      CMessageLoop* loop = AppModule().GetMessageLoop();
      BOOL dropped = loop ? loop->PreTranslateMessage(&msg) : PreTranslateMessage(&msg);
      if (!dropped) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
    if (!stopped) {
      // Tell the movie where the mouse is now, since the moves while disabled were dropped.
      HWND player = PlayerWindow();
      POINT pt;
      if (player && ::GetCursorPos(&pt) && ::ScreenToClient(player, &pt)) {
        MSG move = {};
        move.hwnd = player;
        move.message = WM_MOUSEMOVE;
        move.lParam = MAKELPARAM(pt.x, pt.y);
        move.time = ::GetTickCount();
        ::TranslateMessage(&move);
        ::DispatchMessageA(&move);
      }
    }
  }
  input_enabled_ = flag != 0;
  g_enable_input_busy = false;
  return result;
}

HRESULT CMainFrame::EnableKeyRepeat(int flag) {
  key_repeat_enabled_ = flag != 0;
  return S_OK;
}

HRESULT CMainFrame::SetMousePos(int* x, int* y) {
  if (!x || !y) return E_INVALIDARG;
  if (!holder_) return E_FAIL;
  HWND player = nullptr;
  HRESULT hr = holder_->GetPlayerWindow(&player);
  if (FAILED(hr)) return hr;
  if (!::IsWindow(player)) return E_FAIL;
  BOOL moved = ::SetCursorPos(*x, *y);
  POINT pt = {};
  RECT r = {};
  ::GetCursorPos(&pt);
  ::GetWindowRect(player, &r);
  *x = pt.x - r.left;
  *y = pt.y - r.top;
  return moved ? S_OK : E_FAIL;
}

HRESULT CMainFrame::GetMousePos(int* x, int* y) {
  if (!x || !y) return E_INVALIDARG;
  POINT pt;
  if (!::GetCursorPos(&pt)) return E_FAIL;
  *x = pt.x;
  *y = pt.y;
  return S_OK;
}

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
  for (const CSmallStr& prefix : frame::FolderPrefixes(folder)) {
    // An empty prefix (a leading separator) or a drive ("C:") is no folder to create, and some
    // systems answer "access denied" for a drive rather than "already exists".
    if (prefix.IsEmpty() || IsDrivePrefix(prefix)) continue;
    if (!::CreateDirectoryA(prefix.Text(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return E_FAIL;
  }
  return S_OK;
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

HRESULT CMainFrame::LoadPluginImage() {
  SetPluginImage(PluginImageData(), PluginImageSize());
  SetTerminationRegistrar(&RegisterTermFunc);
  FillBrowserFunctions();
  CFlashHolder& holder = FlashHolder();
  holder.Clear();
  holder.SetPeer();
  holder.SetNotifySink(&processor_);
  holder.SetFileLoader(&loader_);
  return LoadPlugin(holder);
}

HRESULT CMainFrame::AttachPluginWindow() {
  ::CreateInstance();
  holder_ = &FlashHolder();
  HRESULT hr = AttachPlayerWindow();
  if (FAILED(hr)) holder_ = nullptr;
  return hr;
}

void CMainFrame::ShutdownPlugin() { ::Shutdown(); }

HRESULT CMainFrame::CreateExtensionHost() {
  // extensions: no extension host this round; start-up goes on without extensions.
  return S_OK;
}

void CMainFrame::WireCommandProcessor() { WireServices(); }

HRESULT CMainFrame::LoadStartScript() { return engine_.LoadStartScript(); }

void CMainFrame::ApplyAddOns() {
  // add-ons: the add-on loader extends the script and content here once it exists.
}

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
