#include "app/window_role.h"

#include "app/config_keys.h"
#include "app/frame_logic.h"
#include "app/player_core.h"
#include "base/text.h"
#include "content/file_loader.h"
#include "content/paths.h"

void CWindowRole::AddKeys(CConfigKeys& keys) {
  keys.Add("CAPTION", [this](const Value& value, const char*) {
    SetCaption(window_, ValueToWide(value).Text());
    return S_OK;
  });
  keys.Add("ICON", [this](const Value& value, const char* base) {
    SetIconFromContent(core_.Loader(), ValueToAnsi(value), base);
    return S_OK;
  });
  keys.Add("SHOWCAPT", [this](const Value& value, const char*) {
    display::DisplayConfig& d = core_.Config().display;
    bool shown = d.captionShown;
    if (config::ApplyOnFlag(ValueToAnsi(value), &shown)) {
      d.captionShown = shown;
      core_.Window().UpdateWindowLayout();
    }
    return S_OK;
  });
  keys.Add("REGION", [](const Value& value, const char*) {
    ValueToAnsi(value);
    return S_OK;  // accepted; the window stays rectangular
  });
}

HRESULT CWindowRole::CloseGame() {
  ::PostMessageA(window_, WM_CLOSE, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(window_));
  return S_OK;
}

HRESULT CWindowRole::Minimize() {
  ::PostMessageA(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  return S_OK;
}

HRESULT CWindowRole::SetMovieRect(int x, int y, int width, int height) {
  return core_.SetMovieRect(x, y, width, height);
}

void CWindowRole::SetCaption(HWND window, const wchar_t* caption) {
  CSmallStr utf8 = WideToUtf8(caption);
  if (window) ::SetWindowTextA(window, utf8.Text());
}

void CWindowRole::SetIconFromContent(IFileLoader2& loader, const char* name, const char* base) {
  if (!name || !*name) return;
  CSmallStr resolved = ResolvePath(name, base);
  LoadedContent loaded = loader.Load(resolved, nullptr);
  if (!loaded.Found()) loaded = loader.LoadFromPackages(name, nullptr, nullptr);
  if (!loaded.Found()) return;
  // The system's icon calls take writable bytes: they get a copy, never a package's own.
  CSmartBuffer bytes;
  if (!loaded.bytes.CopyTo(&bytes)) return;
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
  if (window_) ::SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  icon_.Reset(icon);  // the window now shows the new one
}
