#include "app/player_core.h"

#include <cstring>

#include "base/numbers.h"

#include "pluginhost/flash_holder.h"
#include "script/value.h"
#include "script/xml_reader.h"

CBasePlayerImpl::CBasePlayerImpl() : script_host_(&engine_) { holder_results_.SetEngine(&engine_); }

CBasePlayerImpl::~CBasePlayerImpl() = default;

void CBasePlayerImpl::WireServices() {
  processor_.SetScriptHost(&script_host_);
  processor_.SetDilator(static_cast<IFSCommandDilator*>(this));
  processor_.SetResults(holder_ ? &holder_results_ : nullptr);
  processor_.SetFileLoader(&loader_);
  engine_.SetPlayer(static_cast<IScriptDilator*>(this));
  engine_.SetFileLoader(&loader_);
}

void CBasePlayerImpl::SetHolder(IFlashHolder* holder) {
  holder_ = holder;
  holder_results_.SetHolder(holder);
  processor_.SetResults(holder ? &holder_results_ : nullptr);
}

HRESULT CBasePlayerImpl::ApplyWindowKey(config::Key, const Value&, const char*) { return E_FAIL; }

HRESULT CBasePlayerImpl::SetConfigValue(const char* key, const Value& value, const char* base) {
  using config::Key;
  Key k = config::FindKey(key);
  if (k == Key::kNone) return E_FAIL;
  if (config::IsWindowKey(k)) return ApplyWindowKey(k, value, base);
  CSmallStr text = ValueToAnsi(value);
  display::DisplayConfig& d = config_.display;
  switch (k) {
    case Key::kGameName: config_.identity.SetGameName(text); break;
    case Key::kGameId: config_.identity.SetGameId(text); break;
    case Key::kGameSaves: config_.identity.SetSavesName(text); break;
    case Key::kFocusVar: config_.focusVar = text; break;
    case Key::kGameCloseVar: config_.closeVar = text; break;
    case Key::kMouseMessageVar: config_.mouseMessageVar = text; break;
    case Key::kCenter:
      config::ApplyOnFlag(text, &d.center);
      UpdateWindowLayout();
      break;
    case Key::kPosition:
      if (config::ApplyPosition(text, &d)) UpdateWindowLayout();
      break;
    case Key::kFullScreen: config::ApplyFullScreenPair(text, config_.fullScreenPair); break;
    case Key::kGameUrl: config_.exitLink = text; break;
    case Key::kFlashVars:
      if (holder_) return holder_->SetFlashVars(ValueToWide(value).Text());
      break;
    case Key::kFsModes:
      d.fsModes = display::ParseFsModes(text);
      ChooseFullScreenMode();
      break;
    case Key::kExplicitRes: config::ApplyExplicitResolution(text, &d.explicitRes); break;
    case Key::kFocusMethod: config_.focusMethod = text; break;
    case Key::kGameCloseMethod: config_.closeMethod = text; break;
    case Key::kScriptCallback:
      config_.scriptCallback = text;
      if (holder_) return holder_->SetCallbackName(ValueToWide(value).Text());
      break;
    case Key::kMouseEventMethod: config_.mouseEventMethod = text; break;
    case Key::kResizedCallback: d.resizeCallback = text; break;
    case Key::kNativeResCallback: d.nativeResCallback = text; break;
    default: break;
  }
  return S_OK;
}

HRESULT CBasePlayerImpl::StartMovie(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  display::DisplayConfig& d = config_.display;
  CSmallStr safeW = element->Attribute("safeAreaWidth");
  CSmallStr safeH = element->Attribute("safeAreaHeight");
  d.safeWidth = safeW.IsEmpty() ? 1024 : ParseIntSaturating(safeW);
  d.safeHeight = safeH.IsEmpty() ? 768 : ParseIntSaturating(safeH);

  if (d.fsModes.empty()) {
    if (d.explicitRes.flag) {
      d.requestedWidth = d.explicitRes.width;
      d.requestedHeight = d.explicitRes.height;
    } else {
      CSmallStr w = element->Attribute("width");
      CSmallStr h = element->Attribute("height");
      d.requestedWidth = w.IsEmpty() ? config_.stageWidth : ParseIntSaturating(w);
      d.requestedHeight = h.IsEmpty() ? config_.stageHeight : ParseIntSaturating(h);
    }
    ChooseNativeResolution();
    config_.wide = config::IsWideRatio(d.requestedWidth, d.requestedHeight);
  }

  CSmallStr url = element->Attribute("url");
  CSmallStr resize = element->Attribute("resize");
  CSmallStr posx = element->Attribute("posx");
  CSmallStr posy = element->Attribute("posy");
  CSmallStr center = element->Attribute("center");
  config_.movieUrl = url;
  if (url.IsEmpty()) return E_FAIL;

  config::ApplyOnFlag(resize, &config_.movieResize);
  if (!posx.IsEmpty()) config_.movieX = ParseIntSaturating(posx);
  if (!posy.IsEmpty()) config_.movieY = ParseIntSaturating(posy);
  config::ApplyOnFlag(center, &config_.movieCenter);
  return StartMovieNow();
}

HRESULT CBasePlayerImpl::StartMovieNow() {
  display::DisplayConfig& d = config_.display;
  config_.stageWidth = d.requestedWidth;
  config_.stageHeight = d.requestedHeight;
  d.windowWidth = d.requestedWidth;
  d.windowHeight = d.requestedHeight;
  UpdateWindowLayout();
  if (holder_) holder_->ResetInstance();
  AttachPlayerWindow();
  if (holder_) {
    holder_->SetMovieSize(config_.stageWidth, config_.stageHeight);
    holder_->OpenMovie(config_.movieUrl);
  }
  return S_OK;
}

HRESULT CBasePlayerImpl::LoadLayer(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  CSmallStr url = element->Attribute("url");
  CSmallStr layer = element->Attribute("layer");
  if (url.IsEmpty() || layer.IsEmpty()) return S_OK;
  int n = ParseIntSaturating(layer);
  if (n <= 0 || !holder_) return S_OK;
  return holder_->LoadMovie(n, url);
}

HRESULT CBasePlayerImpl::LoadReference(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  if (!holder_) return S_OK;
  CSmallStr url = element->Attribute("url");
  CSmallStr alias = element->Attribute("alias");
  HRESULT hr;
  if (!url.IsEmpty()) {
    hr = holder_->LoadMovie(-1, url);
  } else {
    CSmallStr text;
    element->Serialize(&text, 0, false, true);
    hr = holder_->RegisterDocument(-1, text, text.GetLength(), alias);
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBasePlayerImpl::AddResult(const char* name, const Value& value) {
  if (!holder_) return E_FAIL;
  return holder_->AddResultA(name, ValueToAnsi(value));
}

HRESULT CBasePlayerImpl::SendCommand(const char* command, const char* argument) {
  CSmallStrW c = AnsiToWide(command ? command : "");
  CSmallStrW a = AnsiToWide(argument ? argument : "");
  processor_.OnFSCommand(c.Text(), a.Text());
  return S_OK;  // whatever the command did
}

HRESULT CBasePlayerImpl::WriteVirtualRegistry(const char* name, const char* value, int scope) {
  return persistence_->WriteVirtualRegistry(name, value, scope);
}

HRESULT CBasePlayerImpl::ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) {
  return persistence_->ReadVirtualRegistry(name, out, scope);
}

// The registry commands only choose the scope: 1 for all users, 0 for the current user.
HRESULT CBasePlayerImpl::SetRegistryValue(const char* name, const char* value) {
  return WriteVirtualRegistry(name, value, 1);
}
HRESULT CBasePlayerImpl::GetRegistryValue(const char* name, CSmallStr* out) {
  return ReadVirtualRegistry(name, out, 1);
}
HRESULT CBasePlayerImpl::SetUserRegistryValue(const char* name, const char* value) {
  return WriteVirtualRegistry(name, value, 0);
}
HRESULT CBasePlayerImpl::GetUserRegistryValue(const char* name, CSmallStr* out) {
  return ReadVirtualRegistry(name, out, 0);
}

HRESULT CBasePlayerImpl::GetSaveList(const char* set, CSmallStr* out) { return persistence_->GetSaveList(set, out); }
HRESULT CBasePlayerImpl::LoadSave(const char* set, int slot, CSmallStr* out) {
  return persistence_->LoadSave(set, slot, out);
}
HRESULT CBasePlayerImpl::StoreSave(const char* set, int slot, const char* title, const char* data) {
  return persistence_->StoreSave(set, slot, title, data);
}
HRESULT CBasePlayerImpl::RemoveSave(const char* set, int slot) { return persistence_->RemoveSave(set, slot); }
HRESULT CBasePlayerImpl::GetHighScores(const char* table, CSmallStr* out) {
  return persistence_->GetHighScores(table, out);
}
HRESULT CBasePlayerImpl::AddHighScore(int keep, const char* table, const char* score) {
  return persistence_->AddHighScore(keep, table, score);
}
HRESULT CBasePlayerImpl::RankHighScore(int keep, const char* table, const char* score, int* place) {
  return persistence_->RankHighScore(keep, table, score, place);
}
HRESULT CBasePlayerImpl::PutHighScore(int place, int keep, const char* table, const char* score) {
  return persistence_->PutHighScore(place, keep, table, score);
}
