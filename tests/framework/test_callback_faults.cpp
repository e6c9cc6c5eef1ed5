// Faults in code run from the frame's window procedure: one nothing handles ends the process, even
// inside the window's creation, where the system would drop it and leave a half-made window.
#include <windows.h>

#include <gtest/gtest.h>

#include "framework/callback_faults.h"
#include "framework/frame_window.h"

namespace {

enum class Fault { kNone, kUnhandled, kHandledWhereRaised };

// A frame whose WM_CREATE runs "foreign" code that faults.
class FaultingFrame : public CFrameWindowImplEx<FaultingFrame> {
 public:
  explicit FaultingFrame(Fault fault) : fault_(fault) {}

  BEGIN_MSG_MAP(FaultingFrame)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  END_MSG_MAP()

  bool created = false;

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    if (fault_ == Fault::kUnhandled) *static_cast<volatile int*>(nullptr) = 1;
    // The system's own probe raises an access violation and handles it in its own frame.
    if (fault_ == Fault::kHandledWhereRaised) {
      EXPECT_TRUE(::IsBadWritePtr(nullptr, 4));
    }
    created = true;
    return 0;
  }

  Fault fault_;
};

HWND CreateFrame(FaultingFrame* frame) {
  FaultingFrame::RegisterClass({"CallbackFaultsTestFrame", 0, nullptr, nullptr, nullptr});
  return frame->Create("CallbackFaultsTestFrame", nullptr, "faults", WS_OVERLAPPEDWINDOW, 0);
}

bool CanMakeWindows() {
  HWND h = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (h) ::DestroyWindow(h);
  return h != nullptr;
}

// Guards against a fault in foreign code during window creation being dropped: start-up would go
// on from a half-made window that never ends.
TEST(CallbackFaultsDeathTest, AnUnhandledFaultInWindowCreationEndsTheProcess) {
  if (!CanMakeWindows()) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        FaultingFrame frame(Fault::kUnhandled);
        CreateFrame(&frame);
        ::ExitProcess(0);  // the fault was dropped
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
}

TEST(CallbackFaults, AFaultTheRaisingCodeHandlesGoesNoFurther) {
  if (!CanMakeWindows()) GTEST_SKIP() << "no window can be created here: run under a display (xvfb-run)";
  FaultingFrame frame(Fault::kHandledWhereRaised);
  HWND h = CreateFrame(&frame);
  ASSERT_NE(nullptr, h);
  EXPECT_TRUE(frame.created);
  ::DestroyWindow(h);
}

TEST(CallbackFaults, TheSystemsDroppingIsOffWhereItHasThePolicy) {
  using GetPolicy = BOOL(WINAPI*)(LPDWORD);
  auto get = reinterpret_cast<GetPolicy>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetProcessUserModeExceptionPolicy")));
  bool off = KeepCallbackFaults();
  if (!get) {
    EXPECT_FALSE(off) << "no policy to turn off (Wine and older systems)";
    return;
  }
  DWORD flags = 0;
  ASSERT_TRUE(get(&flags));
  EXPECT_TRUE(off);
  EXPECT_EQ(0u, flags & 0x1u) << "PROCESS_CALLBACK_FILTER_ENABLED is clear";
}

}  // namespace
