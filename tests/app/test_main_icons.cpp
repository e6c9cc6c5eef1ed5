// The main window class's icons, loaded on a thread of their own or, when that never started, in
// place; a missing icon group gives no icons and never a wait without end.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/main_icons_win.h"

namespace {

// An icon group every system here has: the system's own application icon.
HINSTANCE SystemIcons() { return ::GetModuleHandleA("user32.dll"); }
constexpr int kApplicationIcon = 32512;

int Width(HICON icon) {
  ICONINFO info = {};
  if (!::GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap = {};
  ::GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TEST(MainIcons, LoadedMeanwhileAndTakenInBothSizes) {
  CMainIcons icons;
  icons.LoadMeanwhile(SystemIcons(), kApplicationIcon);
  HICON large = nullptr, small = nullptr;
  icons.Take(SystemIcons(), kApplicationIcon, &large, &small);
  ASSERT_NE(nullptr, large);
  ASSERT_NE(nullptr, small);
  EXPECT_EQ(32, Width(large));
  EXPECT_EQ(16, Width(small));
  ::DestroyIcon(large);
  ::DestroyIcon(small);
}

TEST(MainIcons, TakenWithoutLoadingMeanwhileLoadsThen) {
  CMainIcons icons;
  HICON large = nullptr, small = nullptr;
  icons.Take(SystemIcons(), kApplicationIcon, &large, &small);
  EXPECT_NE(nullptr, large);
  EXPECT_NE(nullptr, small);
  ::DestroyIcon(large);
  ::DestroyIcon(small);
}

TEST(MainIcons, AMissingGroupGivesNoIcons) {
  CMainIcons icons;
  icons.LoadMeanwhile(::GetModuleHandleA(nullptr), 4242);
  HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
  icons.Take(::GetModuleHandleA(nullptr), 4242, &large, &small);
  EXPECT_EQ(nullptr, large);
  EXPECT_EQ(nullptr, small);
}

TEST(MainIcons, NeverTakenIsWaitedForAndFreed) {
  {
    CMainIcons icons;
    icons.LoadMeanwhile(SystemIcons(), kApplicationIcon);
  }
  CMainIcons again;  // the same loading works again afterwards
  HICON large = nullptr, small = nullptr;
  again.Take(SystemIcons(), kApplicationIcon, &large, &small);
  EXPECT_NE(nullptr, large);
  ::DestroyIcon(large);
  ::DestroyIcon(small);
}

}  // namespace
