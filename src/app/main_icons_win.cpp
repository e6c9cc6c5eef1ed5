/*
 * Loads the window class's 32 x 32 and 16 x 16 icons, either on a helper thread started by
 * LoadMeanwhile or in Take, which joins that thread and hands the handles over; the destructor
 * joins too and destroys icons never taken.
 */
#include "app/main_icons_win.h"

CMainIcons::~CMainIcons() {
  if (thread_) {
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  if (large_) ::DestroyIcon(large_);
  if (small_) ::DestroyIcon(small_);
}

void CMainIcons::Load() {
  large_ = static_cast<HICON>(::LoadImageA(instance_, MAKEINTRESOURCEA(id_), IMAGE_ICON, 32, 32, 0));
  small_ = static_cast<HICON>(::LoadImageA(instance_, MAKEINTRESOURCEA(id_), IMAGE_ICON, 16, 16, 0));
}

DWORD WINAPI CMainIcons::Run(void* self) {
  static_cast<CMainIcons*>(self)->Load();
  return 0;
}

void CMainIcons::LoadMeanwhile(HINSTANCE instance, int id) {
  if (thread_ || large_ || small_) return;
  instance_ = instance;
  id_ = id;
  // Room for the image decoding and what the window system's start needs below it.
  thread_ = ::CreateThread(nullptr, 256 * 1024, &CMainIcons::Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

void CMainIcons::Take(HINSTANCE instance, int id, HICON* large, HICON* small) {
  if (thread_) {
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    thread_ = nullptr;
  } else if (!large_ && !small_) {
    instance_ = instance;
    id_ = id;
    Load();
  }
  *large = large_;
  *small = small_;
  // Clearing hands ownership to the caller, so the destructor leaves these icons alone.
  large_ = small_ = nullptr;
}
