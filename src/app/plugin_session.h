// The player's plug-in: the holder, loading the plug-in image and connecting the holder to the
// player, creating the instance in the main window, shutting it down.
#pragma once

#include <windows.h>

#include "base/hresult.h"
#include "pluginhost/holder.h"

struct IFileLoader2;
struct IFlashPlayerNotifySink;

struct IPluginSession {
  // Prepares the holder (queue, peer, command sink, loader) and loads the plug-in image.
  virtual HRESULT Load(IFlashPlayerNotifySink* sink, IFileLoader2* loader) = 0;
  // Creates the instance and its child window in parent; *holder is the holder the player then
  // talks to.
  virtual HRESULT Attach(HWND parent, HolderRoles* holder) = 0;
  // Destroys the instance and frees the plug-in (WM_DESTROY); inside the plug-in's own call, once
  // that call is over.
  virtual void Shutdown() = 0;

 protected:
  ~IPluginSession() = default;
};

class CPluginSession : public IPluginSession {
 public:
  CPluginSession() = default;
  // Finishes an unload that had to wait for the plug-in's call (the session ends after the loop).
  ~CPluginSession();
  CPluginSession(const CPluginSession&) = delete;
  CPluginSession& operator=(const CPluginSession&) = delete;

  // Starts extracting and loading the plug-in image in the background, for Load to finish.
  void PrepareMeanwhile();
  HRESULT Load(IFlashPlayerNotifySink* sink, IFileLoader2* loader) override;
  HRESULT Attach(HWND parent, HolderRoles* holder) override;
  void Shutdown() override;

 private:
  CFlashHolder holder_;
};
