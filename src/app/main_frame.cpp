#include "app/main_frame.h"

#include "../../res/resource_ids.h"
#include "app/startup_win.h"
#include "framework/module.h"
#include "script/value.h"

namespace {
const char kMainWindowClass[] = "__ULMAPLAYERMAINWINDOWCLASS__";
const DWORD kMainWindowStyle = 0x86CA0000;  // popup, caption, system menu, minimise box, clipping
}  // namespace

CMainFrame& MainFrame() {
  static CMainFrame frame;
  return frame;
}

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

LRESULT CMainFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL&) { return RunCreateSequence(*this); }

LRESULT CMainFrame::OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
  ::PostQuitMessage(1);
  return 0;
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) { return FALSE; }

BOOL CMainFrame::OnIdle() { return FALSE; }

void CMainFrame::LoadProviderName() { LoadResourceString(provider_name_, IDS_PROVIDER); }

HRESULT CMainFrame::LoadPluginImage() { return E_NOTIMPL; }

InstanceCheck CMainFrame::CheckSingleInstance() { return CheckSingleInstanceWin(game_name_.Text(), m_hWnd); }

void CMainFrame::RegisterLoopHandlers() {
  if (CMessageLoop* loop = AppModule().GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
}

void CMainFrame::ShowErrorMessage(unsigned text_id) { ShowErrorBox(m_hWnd, text_id); }
