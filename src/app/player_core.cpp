/*
 * Implements the player core. The constructor fills each role the builder left out with a null
 * object or with the core itself, and hands the command processor the core's own stores, script
 * host, results and loader. It then registers the core's configuration keys and the display's.
 * After that, the start script drives the core through the IScriptPlayer calls. Keys go through
 * the key table. The movie statement fills the display record, and StartMovieNow then opens the
 * movie. Layers, references, results and host commands pass on to the holder or the processor.
 * Each movie call goes through Movie(), MovieScripting() or MovieWindow(), which reach whichever
 * holder is attached at the time of the call.
 */
#include "app/player_core.h"

#include "app/display_keys.h"
#include "base/numbers.h"
#include "pluginhost/flash_holder.h"
#include "script/value.h"
#include "script/xml_reader.h"

// Members are initialized in declaration order, not in this list's order. window_ and stores_
// follow the null objects they may point to, and precede preferences_, which reads *stores_.
// processor_ follows loader_, script_host_ and results_, whose addresses ProcessorRoles hands it.
CPlayerCore::CPlayerCore(const CPlayerBuilder& roles)
    : window_(roles.window ? roles.window : &noWindow_),
      stores_(roles.stores ? roles.stores : &noStores_),
      engine_(ScriptRoles{&loader_, roles.scriptPlayer ? roles.scriptPlayer : this, roles.timers}),
      processor_(ProcessorRoles(roles)) {
  AddPlayerKeys();
  // The display keys get the resolved window, so they never see a null role.
  AddDisplayKeys(keys_, config_.display, *window_);
}

CPlayerCore::~CPlayerCore() = default;

// The roles the builder left null stay null here, except the three store roles. All three point to
// stores_, so they reach the null store when none was given.
CommandRoles CPlayerCore::ProcessorRoles(const CPlayerBuilder& roles) {
  CommandRoles r;
  r.display = roles.display;
  r.window = roles.windowCommands;
  r.input = roles.input;
  r.files = roles.files;
  r.saves = stores_;
  r.scores = stores_;
  r.registry = stores_;
  r.script = &script_host_;
  r.extensions = roles.extensions;
  r.volume = roles.volume;
  r.results = &results_;
  r.loader = &loader_;
  r.shell = roles.shell;
  return r;
}

// Every handler writes into config_ or reaches the movie, and ignores the base argument. GAMENAME,
// GAMEID and GAMESAVES go through the identity's setters rather than plain fields.
void CPlayerCore::AddPlayerKeys() {
  PlayerConfig& c = config_;
  // A key whose value is kept as text.
  auto text = [](CSmallStr* field) {
    // The field pointer is captured by value and points into config_, which lives as long as
    // keys_.
    return [field](const Value& value, const char*) {
      *field = ValueToAnsi(value);
      return S_OK;
    };
  };
  keys_.Add("GAMENAME", [&c](const Value& value, const char*) {
    c.identity.SetGameName(ValueToAnsi(value));
    return S_OK;
  });
  keys_.Add("GAMEID", [&c](const Value& value, const char*) {
    c.identity.SetGameId(ValueToAnsi(value));
    return S_OK;
  });
  keys_.Add("GAMESAVES", [&c](const Value& value, const char*) {
    c.identity.SetSavesName(ValueToAnsi(value));
    return S_OK;
  });
  keys_.Add("FOCUSVAR", text(&c.focusVar));
  keys_.Add("FOCUSMETHOD", text(&c.focusMethod));
  keys_.Add("GAMECLOSEVAR", text(&c.closeVar));
  keys_.Add("GAMECLOSEMETHOD", text(&c.closeMethod));
  keys_.Add("MOUSEMESSAGEVAR", text(&c.mouseMessageVar));
  keys_.Add("MOUSEEVENTMETHOD", text(&c.mouseEventMethod));
  keys_.Add("GAMEURL", text(&c.exitLink));
  keys_.Add("FULLSCREEN", [&c](const Value& value, const char*) {
    config::ApplyFullScreenPair(ValueToAnsi(value), c.fullScreenPair);
    return S_OK;
  });
  // FLASHVARS is not kept in the configuration. It reaches only the holder attached when the key
  // is set, and the key's result is that holder's answer.
  keys_.Add("FLASHVARS",
            [this](const Value& value, const char*) { return Movie().SetFlashVars(ValueToWide(value).Text()); });
  keys_.Add("AS30CALLBACK", [this](const Value& value, const char*) {
    // The name is stored before the holder is asked, so it is kept even when the holder's call
    // fails.
    config_.scriptCallback = ValueToAnsi(value);
    return MovieScripting().SetCallbackName(ValueToWide(value).Text());
  });
}

HRESULT CPlayerCore::SetConfigValue(const char* key, const Value& value, const char* base) {
  return keys_.Set(key, value, base);
}

// The safe area defaults to 1024 by 768 for each missing attribute. For example,
// safeAreaWidth="800" with no height gives 800 by 768.
HRESULT CPlayerCore::StartMovie(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  display::DisplayConfig& d = config_.display;
  CSmallStr safeW = element->Attribute("safeAreaWidth");
  CSmallStr safeH = element->Attribute("safeAreaHeight");
  d.safeWidth = safeW.IsEmpty() ? 1024 : ParseIntSaturating(safeW);
  d.safeHeight = safeH.IsEmpty() ? 768 : ParseIntSaturating(safeH);

  // When FSMODES entries exist, the requested size and the wide flag are left as they are.
  // Otherwise an explicit resolution wins, then the element's width and height, each falling back
  // to the current stage size. For example, width="800" with no height and no explicit resolution
  // gives 800 by stageHeight.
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
    // The requested size is set before the window chooses, and the window's answer is ignored.
    window_->ChooseNativeResolution();
    config_.wide = config::IsWideRatio(d.requestedWidth, d.requestedHeight);
  }

  CSmallStr url = element->Attribute("url");
  CSmallStr resize = element->Attribute("resize");
  CSmallStr posx = element->Attribute("posx");
  CSmallStr posy = element->Attribute("posy");
  CSmallStr center = element->Attribute("center");
  // The URL is stored before the check, so an empty url clears it. It then returns E_FAIL, with
  // the display fields above already changed.
  config_.movieUrl = url;
  if (url.IsEmpty()) return E_FAIL;

  config::ApplyOnFlag(resize, &config_.movieResize);
  // posx and posy keep their earlier values when absent.
  if (!posx.IsEmpty()) config_.movieX = ParseIntSaturating(posx);
  if (!posy.IsEmpty()) config_.movieY = ParseIntSaturating(posy);
  config::ApplyOnFlag(center, &config_.movieCenter);
  return StartMovieNow();
}

// The requested size becomes both the stage size and the window size. The window is then laid out
// before the instance is reset, given the window handle, sized and opened. The answers of these
// calls are not checked, so the result is always S_OK.
HRESULT CPlayerCore::StartMovieNow() {
  display::DisplayConfig& d = config_.display;
  config_.stageWidth = d.requestedWidth;
  config_.stageHeight = d.requestedHeight;
  d.windowWidth = d.requestedWidth;
  d.windowHeight = d.requestedHeight;
  window_->UpdateWindowLayout();
  IMovieControl& movie = Movie();
  movie.ResetInstance();
  MovieWindow().AttachWindow(window_->Handle());
  movie.SetMovieSize(config_.stageWidth, config_.stageHeight);
  movie.OpenMovie(config_.movieUrl);
  return S_OK;
}

HRESULT CPlayerCore::SetMovieRect(int x, int y, int width, int height) {
  config_.movieX = x;
  config_.movieY = y;
  config_.stageWidth = width;
  config_.stageHeight = height;
  Movie().SetMovieSize(width, height);
  // Right and bottom are one past the edges. For example, x=10 and width=640 give left 10 and
  // right 650. Without a full-screen window role, ToClientRect leaves them as they are.
  int left = x, top = y, right = x + width, bottom = y + height;
  window_->ToClientRect(&left, &top, &right, &bottom);
  MovieWindow().SetWindowRect(left, top, right, bottom);
  return S_OK;
}

HRESULT CPlayerCore::LoadLayer(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  CSmallStr url = element->Attribute("url");
  CSmallStr layer = element->Attribute("layer");
  // A missing url or layer, or a layer of zero or less such as "0" or "-2", is skipped with S_OK,
  // so the statement counts as done.
  if (url.IsEmpty() || layer.IsEmpty()) return S_OK;
  int n = ParseIntSaturating(layer);
  if (n <= 0) return S_OK;
  return Movie().LoadMovie(n, url);
}

HRESULT CPlayerCore::LoadReference(CXMLElement* element) {
  if (!element) return E_INVALIDARG;
  CSmallStr url = element->Attribute("url");
  CSmallStr alias = element->Attribute("alias");
  HRESULT hr;
  // With a url, the reference is loaded into layer -1. Without one, the element's own content is
  // serialized to text and registered under the alias.
  if (!url.IsEmpty()) {
    hr = Movie().LoadMovie(-1, url);
  } else {
    CSmallStr text;
    element->Serialize(&text, 0, false, true);
    hr = Movie().RegisterDocument(-1, text, text.GetLength(), alias);
  }
  // Success codes such as S_FALSE collapse to S_OK.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CPlayerCore::AddResult(const char* name, const Value& value) {
  return MovieScripting().AddResultA(name, ValueToAnsi(value));
}

HRESULT CPlayerCore::SendCommand(const char* command, const char* argument) {
  // A null command or argument is sent as an empty string.
  CSmallStrW c = AnsiToWide(command ? command : "");
  CSmallStrW a = AnsiToWide(argument ? argument : "");
  processor_.OnFSCommand(c.Text(), a.Text());
  return S_OK;  // whatever the command did
}
