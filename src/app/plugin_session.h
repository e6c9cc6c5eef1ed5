// CPluginSession: the player's plug-in — the holder it owns, loading the plug-in image and wiring
// the holder to the player, creating the instance in the main window, shutting it down — and what
// the window takes from content: the icon and the caption.
#pragma once

#include <windows.h>

#include "base/hresult.h"
#include "framework/handles.h"
#include "pluginhost/holder.h"

struct IFileLoader2;
struct IFlashPlayerNotifySink;

class CPluginSession {
 public:
  CPluginSession() = default;
  CPluginSession(const CPluginSession&) = delete;
  CPluginSession& operator=(const CPluginSession&) = delete;

  // Prepares the holder (queue, peer, command sink, loader) and loads the plug-in image.
  HRESULT Load(IFlashPlayerNotifySink* sink, IFileLoader2* loader);
  // Creates the instance and its child window in parent.
  HRESULT Attach(HWND parent);
  // Destroys the instance and frees the plug-in (WM_DESTROY).
  void Shutdown();
  CFlashHolder& Holder() { return holder_; }

  // CAPTION: the value's UTF-16 text travels to the window as UTF-8 (WM_SETTEXT turns it back).
  static void SetCaption(HWND window, const wchar_t* caption);
  // ICON: an icon file from content (resolved against base, then by its plain name in the
  // packages) becomes the window's big icon; the icon it replaces is destroyed.
  void SetIconFromContent(HWND window, IFileLoader2& loader, const char* name, const char* base);

 private:
  CFlashHolder holder_;
  CIconHandle icon_;
};
