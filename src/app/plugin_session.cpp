#include "app/plugin_session.h"

#include "app/frame_logic.h"
#include "base/text.h"
#include "content/file_loader.h"
#include "content/paths.h"
#include "framework/module.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_image.h"

namespace {
void RegisterTermFunc(TermFunc func, void* data) { AppModule().AddTermFunc(func, data); }
}  // namespace

HRESULT CPluginSession::Load(IFlashPlayerNotifySink* sink, IFileLoader2* loader) {
  SetPluginImage(PluginImageData(), PluginImageSize());
  SetTerminationRegistrar(&RegisterTermFunc);
  FillBrowserFunctions();
  holder_.Clear();
  holder_.SetPeer();
  holder_.SetNotifySink(sink);
  holder_.SetFileLoader(loader);
  return LoadPlugin(holder_);
}

HRESULT CPluginSession::Attach(HWND parent) {
  holder_.CreateInstance();
  return holder_.AttachWindow(parent);
}

void CPluginSession::Shutdown() { UnloadPlugin(holder_); }

void CPluginSession::SetCaption(HWND window, const wchar_t* caption) {
  CSmallStr utf8 = WideToUtf8(caption);
  if (window) ::SetWindowTextA(window, utf8.Text());
}

void CPluginSession::SetIconFromContent(HWND window, IFileLoader2& loader, const char* name, const char* base) {
  if (!name || !*name) return;
  CSmallStr resolved = ResolvePath(name, base);
  CSmartBuffer bytes;
  if (FAILED(loader.Load(resolved, &bytes, nullptr, nullptr)) &&
      FAILED(loader.LoadFromPackages(nullptr, nullptr, name, &bytes, nullptr)))
    return;
  unsigned char* data = bytes.GetData();
  int size = bytes.GetSize();
  // The system trusts the directory's entry count: check it fits before the system reads it.
  if (!frame::IconDirectoryFits(data, size)) return;
  // On an icon file the lookup answers the low word of the chosen entry's image offset.
  int chosen = ::LookupIconIdFromDirectory(data, TRUE);
  int offset = 0, length = 0;
  if (!frame::IconImageFits(data, size, chosen, &offset, &length)) return;
  HICON icon = ::CreateIconFromResource(data + offset, static_cast<DWORD>(length), TRUE, 0x30000);
  if (!icon) return;
  if (window) ::SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  icon_.Reset(icon);  // the window now shows the new one
}
