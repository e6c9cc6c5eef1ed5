// A small frame-window template with message maps, in the style the rest of the player expects:
// handlers take (message, wParam, lParam, handled) and clear `handled` to fall through to the
// default window procedure.
#pragma once

#include <windows.h>

#include "framework/callback_faults.h"

class CWindowBase {
 public:
  virtual ~CWindowBase() = default;
  // True when the message was handled; lResult then holds the answer.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    return FALSE;
  }
  // After WM_NCDESTROY, when the handle is gone.
  virtual void OnFinalMessage(HWND hWnd) {}

  HWND m_hWnd = nullptr;
};

#define BEGIN_MSG_MAP(cls)                                                                                   \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override { \
    BOOL bHandled = TRUE;                                                                                    \
    (void)hWnd;                                                                                              \
    (void)bHandled;
#define MESSAGE_HANDLER(msg, func)                  \
  if (uMsg == (msg)) {                              \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }
#define MESSAGE_RANGE_HANDLER(first, last, func)    \
  if (uMsg >= (first) && uMsg <= (last)) {          \
    bHandled = TRUE;                                \
    lResult = func(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                      \
  }
#define COMMAND_ID_HANDLER(id, func)                                                          \
  if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                         \
    bHandled = TRUE;                                                                          \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
    if (bHandled) return TRUE;                                                                \
  }
#define CHAIN_MSG_MAP(base) \
  if (base::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
#define END_MSG_MAP() \
  return FALSE;       \
  }

struct FrameClassInfo {
  const char* name;
  UINT style;
  HBRUSH background;
  HICON icon;
  HICON small_icon;
};

template <class T>
class CFrameWindowImplEx : public CWindowBase {
 public:
  // Registers the window class once; an already registered class counts as success.
  static bool RegisterClass(const FrameClassInfo& info) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = info.style;
    wc.lpfnWndProc = &CFrameWindowImplEx::StartWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hIcon = info.icon;
    wc.hIconSm = info.small_icon;
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = info.background;
    wc.lpszClassName = info.name;
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }

  HWND Create(const char* class_name, HWND parent, const char* caption, DWORD style, DWORD ex_style) {
    return ::CreateWindowExA(ex_style, class_name, caption, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, parent, nullptr, ::GetModuleHandleA(nullptr), static_cast<T*>(this));
  }

  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(m_hWnd, msg, wp, lp); }

  HACCEL m_hAccel = nullptr;

 private:
  static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      T* self = static_cast<T*>(reinterpret_cast<CFrameWindowImplEx*>(cs->lpCreateParams));
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->m_hWnd = hwnd;
    }
    T* self = reinterpret_cast<T*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcA(hwnd, msg, wp, lp);
    LRESULT result = 0;
    BOOL handled = FALSE;
    // No exception may unwind through the system's frames: a handler that raised one counts as
    // not having handled the message. A fault nothing handles ends the process here, before the
    // system could drop it at the callback's boundary.
    try {
      CCallbackFaultFrame lastChance;
      handled = self->ProcessWindowMessage(hwnd, msg, wp, lp, result);
    } catch (...) {
      handled = FALSE;
      result = 0;
    }
    if (!handled) result = ::DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hwnd);
    }
    return result;
  }
};
