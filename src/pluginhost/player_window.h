// The plug-in's child window ("PlayerWindowClass") in the main window, and the NPWindow that tells
// the plug-in where it is.
#pragma once

#include <windows.h>

#include "pluginhost/npapi.h"

class CPlayerWindow {
 public:
  CPlayerWindow() = default;
  CPlayerWindow(const CPlayerWindow&) = delete;
  CPlayerWindow& operator=(const CPlayerWindow&) = delete;

  HWND Handle() const { return handle_; }
  bool Live() const { return handle_ && IsWindow(handle_); }
  // Makes the window over r in parent's client area unless a live one exists (*made: it was made
  // now); false when it cannot be made.
  bool Ensure(HWND parent, const RECT& r, bool* made);
  // The plug-in is told the window covers r.
  void Describe(const RECT& r);
  // Moves the window (when there is one) and the description to (left, top)-(right, bottom).
  void Place(int left, int top, int right, int bottom);
  // The plug-in is told there is no window.
  void Forget() { description_ = NPWindow{}; }
  void Destroy();
  void Focus() const;
  // Makes the loop run a pass even when nothing else is waiting.
  void Wake() const;
  NPWindow* Description() { return &description_; }
  const NPWindow& Description() const { return description_; }

 private:
  HWND handle_ = nullptr;
  NPWindow description_{};
};
