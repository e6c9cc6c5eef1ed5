/*
 * Takes the plug-in holder through its life. PrepareMeanwhile may start work on the image early.
 * Load sets the image again, gives the plug-in code the module's termination list, readies the
 * holder and loads the plug-in. Attach creates the instance and its window. Shutdown unloads, or
 * the destructor does when an unload is still pending.
 */
#include "app/plugin_session.h"

#include "content/file_loader.h"
#include "framework/module.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_image.h"

namespace {
void RegisterTermFunc(TermFunc func, void* data) { AppModule().AddTermFunc(func, data); }
}  // namespace

void CPluginSession::PrepareMeanwhile() {
  holder_.Library().SetImage(PluginImageData(), PluginImageSize());
  holder_.Library().PrepareMeanwhile();
}

HRESULT CPluginSession::Load(IFlashPlayerNotifySink* sink, IFileLoader2* loader) {
  // The image is set again here, so Load also works when PrepareMeanwhile never ran.
  holder_.Library().SetImage(PluginImageData(), PluginImageSize());
  SetTerminationRegistrar(&RegisterTermFunc);
  FillBrowserFunctions();
  // Clear runs first, so the peer, sink and loader set after it are what the loaded plug-in sees.
  holder_.Clear();
  holder_.SetPeer();
  holder_.SetNotifySink(sink);
  holder_.SetFileLoader(loader);
  return LoadPlugin(holder_);
}

HRESULT CPluginSession::Attach(HWND parent, HolderRoles* holder) {
  holder_.CreateInstance();
  // The holder's roles are handed out even when creating the window then fails.
  if (holder) *holder = HolderRoles::Of(&holder_);
  return holder_.AttachWindow(parent);
}

CPluginSession::~CPluginSession() {
  if (holder_.UnloadPending()) UnloadPlugin(holder_);
}

void CPluginSession::Shutdown() { UnloadPlugin(holder_); }
