/*
 * Creates the plug-in's child window and keeps its NPWindow description in step with it. Ensure
 * registers the class and creates the window when none is live. Describe and Place fill the
 * description from a rectangle, and Place also moves an existing window. Destroy clears the handle
 * so a later Ensure makes a new one, while Forget clears only the description.
 */
#include "pluginhost/player_window.h"

namespace {

const char kPlayerWindowClass[] = "PlayerWindowClass";

LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE: return 0;
    case WM_PAINT: {
      // The plug-in paints the window; validating here keeps an unpainted window from being
      // sent WM_PAINT over and over.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Finds the module from PlayerWindowProc's own address, so the class is registered under the
// module that holds this code even when it is not the executable.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&PlayerWindowProc), &module);
  return module;
}

HWND CreatePlayerWindow(HWND parent, const RECT& r) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &PlayerWindowProc;
  wc.hInstance = ThisModule();
  wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kPlayerWindowClass;
  RegisterClassA(&wc);  // fails harmlessly when the class exists
  return CreateWindowExA(0, kPlayerWindowClass, nullptr, WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, wc.hInstance, nullptr);
}

}  // namespace

bool CPlayerWindow::Ensure(HWND parent, const RECT& r, bool* made) {
  *made = false;
  // A live window is kept as it is and r is not applied, so callers reposition it with Place.
  if (Live()) return true;
  handle_ = CreatePlayerWindow(parent, r);
  *made = handle_ != nullptr;
  return *made;
}

void CPlayerWindow::Describe(const RECT& r) {
  description_.window = handle_;
  description_.x = r.left;
  description_.y = r.top;
  description_.width = static_cast<uint32_t>(r.right - r.left);
  description_.height = static_cast<uint32_t>(r.bottom - r.top);
  // NPRect fields are 16-bit, so coordinates wrap: a left of -10 becomes 65526.
  description_.clipRect = NPRect{static_cast<uint16_t>(r.top), static_cast<uint16_t>(r.left),
                                 static_cast<uint16_t>(r.bottom), static_cast<uint16_t>(r.right)};
  description_.type = NPWindowTypeWindow;
}

void CPlayerWindow::Place(int left, int top, int right, int bottom) {
  description_.x = left;
  description_.y = top;
  description_.width = static_cast<uint32_t>(right - left);
  description_.height = static_cast<uint32_t>(bottom - top);
  description_.clipRect = NPRect{static_cast<uint16_t>(top), static_cast<uint16_t>(left), static_cast<uint16_t>(bottom),
                                 static_cast<uint16_t>(right)};
  description_.type = NPWindowTypeWindow;
  // MoveWindow takes a width and height rather than right and bottom edges, and TRUE asks for a
  // repaint.
  if (handle_) MoveWindow(handle_, left, top, right - left, bottom - top, TRUE);
}

void CPlayerWindow::Destroy() {
  if (Live()) DestroyWindow(handle_);
  // The handle is cleared even when the window is already gone, so Live, Focus and Wake never act
  // on a stale handle.
  handle_ = nullptr;
}

void CPlayerWindow::Focus() const {
  if (handle_) SetFocus(handle_);
}

void CPlayerWindow::Wake() const {
  if (Live()) PostMessageA(handle_, WM_NULL, 0, 0);
}
