#include "app/gamepad_win.h"

#include "app/config_keys.h"

namespace {

// XInput's libraries, newest first. Loaded by name through the normal search, so a game folder's
// own copy comes first, as for any library beside the executable.
const char* const kXInputNames[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};

template <class F>
F Function(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace

void CGamepad::AddKeys(CConfigKeys& keys) {
  keys.Add("GAMEPAD", [this](const Value& value, const char*) {
    gamepad::Mapping mapping = input_.GetMapping();
    if (!gamepad::ParseMapping(ValueToAnsi(value), &mapping, nullptr)) return S_OK;
    gamepad::Output released;
    input_.SetMapping(mapping, &released);
    Deliver(released);
    if (!mapping.enabled) StopPolling();
    else if (begun_ && active_ && !timerMs_) StartPolling();
    return S_OK;
  });
}

bool CGamepad::LoadXInput() {
  if (loadTried_) return getState_ != nullptr;
  loadTried_ = true;
  for (const char* name : kXInputNames) {
    HMODULE module = ::LoadLibraryA(name);  // kept for the life of the process
    if (!module) continue;
    getState_ = Function<GetStateFn>(module, "XInputGetState");
    if (getState_) return true;
    ::FreeLibrary(module);
  }
  return false;
}

void CGamepad::OnActivate(bool active) {
  if (stopped_) return;
  active_ = active;
  if (!begun_) return;
  if (active) StartPolling();
  else StopPolling();
}

void CGamepad::Begin() {
  if (stopped_ || begun_) return;
  begun_ = true;
  if (active_) StartPolling();
}

void CGamepad::StartPolling() {
  // A system already seen without XInput is not asked again; the library itself is loaded by the
  // first poll.
  if (!input_.GetMapping().enabled || (loadTried_ && !getState_)) return;
  int delay = 1, speed = 31;
  if (!::SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0)) delay = 1;
  if (!::SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0)) speed = 31;
  input_.SetRepeat(gamepad::RepeatDelayMs(delay), gamepad::RepeatIntervalMs(speed));
  rescanNow_ = true;
  SetPollTimer(kPollMs);
}

void CGamepad::StopPolling() {
  SetPollTimer(0);
  gamepad::Output released;
  input_.ReleaseAll(&released);
  Deliver(released);
}

void CGamepad::Stop() {
  StopPolling();
  stopped_ = true;
}

bool CGamepad::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return false;
  if (active_ && !stopped_ && timerMs_) Poll();
  return true;
}

void CGamepad::SetPollTimer(UINT ms) {
  if (ms == timerMs_) return;
  HWND window = host_->MainWindow();
  if (!window) return;
  if (ms == 0) ::KillTimer(window, kTimerId);
  else ::SetTimer(window, kTimerId, ms, nullptr);
  timerMs_ = ms;
}

void CGamepad::Poll() {
  if (!input_.GetMapping().enabled || !LoadXInput()) {
    StopPolling();
    return;
  }
  if (::IsIconic(host_->MainWindow())) {
    // Active but minimised (restored without another activation): nothing held, a slow look.
    gamepad::Output released;
    input_.ReleaseAll(&released);
    Deliver(released);
    SetPollTimer(kRescanMs);
    return;
  }
  const DWORD now = ::GetTickCount();
  bool any = false;
  for (bool c : connected_) any = any || c;
  // Asking for a pad that is not there is slow on some systems: only every couple of seconds.
  const bool rescan = rescanNow_ || !any || now - lastScan_ >= kRescanMs;
  gamepad::PadState pads[gamepad::kMaxPads];
  any = false;
  for (DWORD i = 0; i < gamepad::kMaxPads; ++i) {
    if (!connected_[i] && !rescan) continue;
    PadReport report = {};
    connected_[i] = getState_(i, &report) == ERROR_SUCCESS;
    if (!connected_[i]) continue;
    any = true;
    gamepad::PadState& pad = pads[i];
    pad.connected = true;
    pad.buttons = report.buttons;
    pad.leftTrigger = report.leftTrigger;
    pad.rightTrigger = report.rightTrigger;
    pad.leftX = report.leftX;
    pad.leftY = report.leftY;
    pad.rightX = report.rightX;
    pad.rightY = report.rightY;
  }
  if (rescan) {
    lastScan_ = now;
    rescanNow_ = false;
  }
  gamepad::Output out;
  input_.Poll(pads, now, &out);
  Deliver(out);
  SetPollTimer(any ? kPollMs : kRescanMs);
}

HWND CGamepad::KeyTarget() {
  // Where the keyboard's messages go: the focus window of this thread (the plug-in's window while
  // the game has the focus), else the plug-in's window, which also gets the keys released on a loss.
  if (HWND focus = ::GetFocus()) return focus;
  if (HWND player = host_->PlayerWindow()) return player;
  return host_->MainWindow();
}

void CGamepad::Deliver(const gamepad::Output& out) {
  if (stopped_) return;
  if (!out.events.empty()) {
    HWND keys = KeyTarget();
    HWND player = host_->PlayerWindow();
    for (const gamepad::Event& e : out.events) {
      if (e.kind == gamepad::Event::kButtonDown || e.kind == gamepad::Event::kButtonUp) {
        POINT pt;
        if (!player || !::GetCursorPos(&pt)) continue;
        RECT r;
        // A click lands where the cursor is, as the mouse's would: only on the movie.
        if (e.kind == gamepad::Event::kButtonDown && (!::GetWindowRect(player, &r) || !::PtInRect(&r, pt))) continue;
        ::ScreenToClient(player, &pt);
        const UINT message = e.kind == gamepad::Event::kButtonDown ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        ::PostMessageA(player, message, e.kind == gamepad::Event::kButtonDown ? MK_LBUTTON : 0, MAKELPARAM(pt.x, pt.y));
        continue;
      }
      if (!keys) continue;
      const bool up = e.kind == gamepad::Event::kKeyUp;
      const bool system = gamepad::IsSystemKey(e.vk);
      const UINT message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
      const UINT scan = ::MapVirtualKeyA(e.vk, 0 /* virtual key to scan code */);
      const uint32_t param = gamepad::KeyMessageParam(e.kind, scan, gamepad::IsExtendedKey(e.vk), e.vk == VK_MENU);
      ::PostMessageA(keys, message, e.vk, static_cast<LPARAM>(param));
    }
  }
  if (out.mouseDx || out.mouseDy) {
    POINT pt;
    if (::GetCursorPos(&pt)) ::SetCursorPos(pt.x + out.mouseDx, pt.y + out.mouseDy);
  }
}
