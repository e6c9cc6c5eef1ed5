// CMainFrame: the one top-level window of the program and, at the same time, the player object.
#pragma once

#include <windows.h>

#include "app/startup.h"
#include "framework/frame_window.h"
#include "framework/message_loop.h"
#include "script/smallstr.h"

class CMainFrame : public CFrameWindowImplEx<CMainFrame>,
                   public CMessageFilter,
                   public CIdleHandler,
                   private IStartupStages {
 public:
  // Registers the window class and creates the window; false when WM_CREATE refused.
  bool CreateMainWindow();
  // The current exit link (GAMEURL), copied when the window has been torn down.
  CSmallStr ExitLink() const { return exit_link_; }

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle() override;

  BEGIN_MSG_MAP(CMainFrame)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

  // IStartupStages
  void LoadProviderName() override;
  void RecordDisplayModes() override {}
  void ClearReturnToFullScreen() override {}
  void ApplyWindowLayout() override {}
  HRESULT LoadPluginImage() override;
  HRESULT AttachPluginWindow() override { return E_NOTIMPL; }
  HRESULT CreateExtensionHost() override { return E_NOTIMPL; }
  void LoadExtensions() override {}
  void WireCommandProcessor() override {}
  HRESULT LoadStartScript() override { return E_NOTIMPL; }
  void ApplyAddOns() override {}
  void RunStartScript() override {}
  void ReleaseExtensionHost() override {}
  void RestorePreferredDisplay() override {}
  InstanceCheck CheckSingleInstance() override;
  void RegisterLoopHandlers() override;
  void ShowErrorMessage(unsigned text_id) override;

  CSmallStr game_name_{"GameBase"};
  CSmallStr provider_name_{"ProviderBase"};
  CSmallStr exit_link_;
};

// The process's one player object.
CMainFrame& MainFrame();
