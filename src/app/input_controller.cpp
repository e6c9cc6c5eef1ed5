/*
 * Every message passes through the pre-translation chain here, where the mouse filter re-targets
 * mouse input at the plug-in's window and imitates hover and leave with a timer on the main
 * window. The hover timer arrives as WM_TIMER on that same filter path. EnableInput runs the queue
 * through the same chain before it turns input back on. A re-entry guard keeps a nested call from
 * starting a second pump.
 */
#include "app/input_controller.h"

#include "app/config_keys.h"
#include "app/frame_logic.h"
#include "framework/message_loop.h"
#include "framework/module.h"
#include "pluginhost/flash_holder.h"

void CInputController::AddKeys(CConfigKeys& keys) {
  keys.Add("KBDFILTER_LOWER_BOUND", [this](const Value& value, const char*) {
    charLow_ = static_cast<uint32_t>(value.lVal);
    return S_OK;
  });
  keys.Add("KBDFILTER_UPPER_BOUND", [this](const Value& value, const char*) {
    charHigh_ = static_cast<uint32_t>(value.lVal);
    return S_OK;
  });
  gamepad_.AddKeys(keys);
}

HWND CInputController::PlayerWindow() {
  HWND player = nullptr;
  // The null holder fails here, so without a plug-in this answers null, and every caller treats
  // null as no movie window.
  if (FAILED(host_->MovieWindow().GetPlayerWindow(&player))) return nullptr;
  return player;
}

// Order matters: repeats are dropped before anything else sees them, and the accelerators run
// before the character filter and the holder. TRUE stops dispatch.
BOOL CInputController::PreTranslateMessage(MSG* msg) {
  if (!msg) return FALSE;
  if (frame::DropsRepeat(msg->message, static_cast<uint32_t>(msg->lParam), keyRepeatEnabled_)) return TRUE;
  if (FilterMouse(msg)) return TRUE;
  if (host_->TranslateAccelerator(msg)) return TRUE;
  if (frame::IsAppsKey(msg->message, static_cast<uint32_t>(msg->wParam))) return TRUE;
  if (msg->message == WM_CHAR && !frame::CharPasses(static_cast<uint32_t>(msg->wParam), charLow_, charHigh_))
    return TRUE;
  // The rewrite stays in the message even when nothing consumes it, so dispatch sees the new
  // message.
  msg->message = frame::RightToMiddle(msg->message);
  if (SUCCEEDED(host_->MovieWindow().PreTranslateMessage(msg))) return TRUE;
  return FALSE;
}

bool CInputController::FilterMouse(MSG* msg) {
  const UINT message = msg->message;
  if (!frame::IsMouseFilterMessage(message)) return false;
  if (!inputEnabled_ && message != WM_TIMER) return true;  // lost, not queued
  HWND frameWindow = host_->MainWindow();
  HWND player = PlayerWindow();
  // The movie gets mouse input even while the frame has the capture or the message was posted here.
  if (message != WM_TIMER && player) msg->hwnd = player;

  if (message == WM_MOUSEMOVE && player) {
    // Signed shorts, because under the frame's capture a client position left of or above the
    // window is negative.
    POINT pt = {static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
    ::ClientToScreen(player, &pt);
    RECT r;
    // Setting the same timer id again restarts it, so the hover test runs kHoverDelayMs after the
    // latest move inside the movie.
    if (::GetWindowRect(player, &r) && ::PtInRect(&r, pt)) {
      ::SetTimer(frameWindow, frame::kHoverTimerId, frame::kHoverDelayMs, nullptr);
    } else {
      ::KillTimer(frameWindow, frame::kHoverTimerId);
      ::PostMessageA(frameWindow, WM_MOUSELEAVE, 0, 0);
    }
  } else if (message == WM_TIMER && msg->wParam == frame::kHoverTimerId && msg->hwnd == frameWindow) {
    POINT cursor;
    RECT r;
    if (player && ::GetCursorPos(&cursor) && ::GetWindowRect(player, &r) && ::PtInRect(&r, cursor)) {
      ::PostMessageA(player, WM_MOUSEHOVER, 0, 0);
    } else {
      // The cursor has left the movie: a capture taken on a button press is given up, so a press
      // that ends outside is not kept.
      if (::GetCapture() == frameWindow) ::ReleaseCapture();
      ::KillTimer(frameWindow, frame::kHoverTimerId);
      ::PostMessageA(frameWindow, WM_MOUSELEAVE, 0, 0);
    }
  }

  if (message == WM_LBUTTONDOWN) {
    if (::GetCapture() != frameWindow) ::SetCapture(frameWindow);
  } else if (message == WM_LBUTTONUP) {
    if (::GetCapture() == frameWindow) ::ReleaseCapture();
  }

  // The event code comes from the message as it arrived, before the right button becomes the
  // middle one.
  const char* code = frame::MouseEventCode(message);
  msg->message = frame::RightToMiddle(message);
  const CSmallStr& method = host_->MouseEventMethod();
  if (code && !method.IsEmpty())
    host_->CallMovieMethod(method, frame::MouseEventText(code, static_cast<uint32_t>(msg->lParam)));
  return false;  // an event never swallows its message
}

bool CInputController::PumpWaitingInput() {
  HWND frameWindow = host_->MainWindow();
  MSG msg;
  // Peeked without removal first, so that a quit or the frame's close is left in the queue for the
  // outer loop.
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    // WM_QUIT never names a window; it is left in the queue like a close.
    if (msg.message == WM_QUIT || ((msg.message == WM_CLOSE || msg.message == WM_DESTROY) && msg.hwnd == frameWindow))
      return true;
    // Taken without waiting: a sent message handled by the peek may leave the queue empty.
    if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) break;
    CMessageLoop* loop = AppModule().GetMessageLoop();
    // The loop's filter chain when there is one, so these messages take the same path as in the
    // main loop.
    BOOL dropped = loop ? loop->PreTranslateMessage(&msg) : PreTranslateMessage(&msg);
    if (!dropped) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return false;
}

HRESULT CInputController::EnableInput(int flag) {
  // A call made from inside the pump changes nothing and succeeds.
  if (pumping_) return S_OK;
  pumping_ = true;
  HRESULT result = S_OK;
  if (!inputEnabled_ && flag) {
    // The flag is set below even when the pump met a close.
    if (PumpWaitingInput()) {
      result = S_FALSE;
    } else {
      // Tell the movie where the mouse is now, since the moves while disabled were dropped.
      HWND player = PlayerWindow();
      POINT pt;
      // Dispatched directly, without the pre-translation chain, so the mouse filter never sees it.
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
  inputEnabled_ = flag != 0;
  pumping_ = false;
  return result;
}

HRESULT CInputController::EnableKeyRepeat(int flag) {
  keyRepeatEnabled_ = flag != 0;
  return S_OK;
}

HRESULT CInputController::SetMousePos(int* x, int* y) {
  if (!x || !y) return E_INVALIDARG;
  HWND player = nullptr;
  HRESULT hr = host_->MovieWindow().GetPlayerWindow(&player);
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

HRESULT CInputController::GetMousePos(int* x, int* y) {
  if (!x || !y) return E_INVALIDARG;
  POINT pt;
  if (!::GetCursorPos(&pt)) return E_FAIL;
  *x = pt.x;
  *y = pt.y;
  return S_OK;
}
