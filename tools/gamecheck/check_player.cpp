/*
 * CCheckPlayer is the host the player core calls back during a dry run. It builds the core with
 * itself as script player, timers, window, display, window commands, input and files, and turns
 * the callbacks into report entries instead of side effects. Configuration values are checked for
 * form and recorded per key, and timers and host commands are listed with the place of the
 * statement that made them. Window and screen queries answer zeros. BeforeStatement and
 * AfterStatement keep a stack of running statements so c_->current names a located one, and Finish
 * copies geometry and movie settings into the report with closing warnings.
 */
#include "check_player.h"

#include "app/display_modes.h"
#include "app/gamepad_mapping.h"
#include "commands/command_fields.h"
#include "content/paths.h"
#include "script/value.h"
#include "script/xml_reader.h"
#include "script_lint.h"
#include "script_rules.h"

namespace gamecheck {

namespace {

std::string Str(const CSmallStr& s) { return s.Text(); }

// The tags whose payload is read as lVal below.
bool IsIntegerTag(VARTYPE vt) { return vt == VT_I4 || vt == VT_INT || vt == VT_UI4 || vt == VT_UINT; }

}  // namespace

CCheckPlayer::CCheckPlayer(CheckContext* context)
    : c_(context),
      core_(CPlayerBuilder()
                .ScriptPlayer(this)
                .Timers(this)
                .Window(this)
                .Display(this)
                .WindowCommands(this)
                .Input(this)
                .Files(this)) {
  // Registers window-side keys in the core's key table so setting them is accepted and, for some,
  // checked during the dry run.
  AddWindowKeys();
}

// Keeps first-seen order: configIndex_ points into config_settings_, and setting a key again
// overwrites its value and counts the times.
void CCheckPlayer::Record(const char* key, const std::string& value) {
  auto it = configIndex_.find(key);
  if (it == configIndex_.end()) {
    configIndex_[key] = config_settings_.size();
    config_settings_.push_back(ConfigSetting{key, value, 1});
    return;
  }
  ConfigSetting& s = config_settings_[it->second];
  s.value = value;
  ++s.times;
}

void CCheckPlayer::CheckValue(const std::string& key, const std::string& text) {
  const CXMLElement* e = c_->current;
  auto warn = [&](const std::string& message) {
    c_->Add(Severity::kWarning, Origin::kRun, "malformed-value", e, key, message);
  };
  // Scratch space for ScanIntList; only whether the scan succeeds is used.
  int numbers[4];
  std::string quoted = key + " \"" + text + "\"";
  // Only the keys named in these branches get a form check; any other key passes without a
  // warning.
  if (key == "GAMENAME" || key == "GAMEID" || key == "GAMESAVES") {
    if (text.empty()) warn(key + " is given an empty text: the player ignores it");
  } else if (key == "POSITION") {
    if (!config::ScanIntList(text.c_str(), 4, numbers))
      warn(quoted + " is not x,y,width,height (four whole numbers, no spaces before a comma): it changes nothing");
  } else if (key == "FULLSCREEN") {
    if (!config::ScanIntList(text.c_str(), 2, numbers)) warn(quoted + " is not two numbers a,b: it changes nothing");
  } else if (key == "EXPL_RES") {
    if (!config::ScanIntList(text.c_str(), 3, numbers))
      warn(quoted + " is not width,height,rate: no explicit resolution is set");
  } else if (key == "FSMODES") {
    // entries counts what ParseFsModes accepted and pieces the entries as written, so 3 pieces
    // with 2 accepted warns that 1 of 3 is skipped.
    int entries = static_cast<int>(display::ParseFsModes(text.c_str()).size());
    int pieces = CountFsModePieces(text);
    if (entries == 0) warn(quoted + " holds no entry (NxF,WxH,text,WxH separated by ';'): the list stays empty");
    else if (entries < pieces)
      warn(quoted + ": " + std::to_string(pieces - entries) + " of " + std::to_string(pieces) +
           " entries are not NxF,WxH,text,WxH and are skipped");
  } else if (key == "GAMEPAD") {
    gamepad::Mapping mapping;
    std::string error;
    if (!gamepad::ParseMapping(text.c_str(), &mapping, &error))
      warn(quoted + " does not read (" + error + "): the gamepad keeps its mapping");
  } else if (key == "CENTER" || key == "SHOWCAPT" || key == "FSSCALE") {
    // An empty text is not warned about; any other text that IsClearFlag rejects is.
    if (!text.empty() && !IsClearFlag(text)) warn(quoted + " is read as off: write on, true or 1 (off, false or 0)");
  }
}

HRESULT CCheckPlayer::SetConfigValue(const char* key, const Value& value, const char* base) {
  // Keys the core does not know are passed straight through, neither checked nor recorded.
  if (!core_.Keys().Has(key)) return core_.SetConfigValue(key, value, base);
  const std::string name = key;
  std::string text = Str(ValueToAnsi(value));
  CheckValue(name, text);
  HRESULT hr = core_.SetConfigValue(key, value, base);
  // For the filter bounds the report shows the number lVal holds when the tag is an integer; other
  // tags keep their text, and the key's handler warns about them.
  if (name == "KBDFILTER_LOWER_BOUND" || name == "KBDFILTER_UPPER_BOUND")
    text = IsIntegerTag(value.vt) ? std::to_string(static_cast<long>(value.lVal)) : text;
  Record(key, text);
  int numbers[4];
  // positionSet_ becomes true only for a well-formed POSITION; SetFavorPreference uses it to tell
  // an early OSFC from a timely one.
  if (name == "POSITION" && config::ScanIntList(text.c_str(), 4, numbers)) positionSet_ = true;
  return hr;
}

void CCheckPlayer::AddWindowKeys() {
  CConfigKeys& keys = core_.Keys();
  // Accepted with no effect in a dry run.
  keys.Add("CAPTION", [](const Value&, const char*) { return S_OK; });
  keys.Add("REGION", [](const Value&, const char*) { return S_OK; });
  keys.Add("ICON", [this](const Value& value, const char* base) {
    std::string name = Str(ValueToAnsi(value));
    if (name.empty()) return S_OK;
    // As the window reads it: resolved against the script's folder, else the name as given.
    std::string resolved = Str(ResolvePath(name.c_str(), base ? base : ""));
    std::string served = c_->served(resolved);
    // When the resolved path is missing, the name as given is tried; the report lists the resolved
    // path either way.
    if (served == "missing") served = c_->served(name);
    c_->report->files.push_back(FileUse{c_->Display(resolved), "ICON", served});
    if (served == "missing")
      c_->Add(Severity::kWarning, Origin::kRun, "missing-file", c_->current, name,
              "ICON: no package or disk file holds " + name + ": the window keeps the player's icon");
    return S_OK;
  });
  keys.Add("SHOWCAPT", [this](const Value& value, const char*) {
    display::DisplayConfig& d = core_.Config().display;
    bool shown = d.captionShown;
    // captionShown changes only when ApplyOnFlag reads the value; otherwise the earlier setting
    // stands.
    if (config::ApplyOnFlag(ValueToAnsi(value), &shown)) d.captionShown = shown;
    return S_OK;
  });
  keys.Add("GAMEPAD", [](const Value&, const char*) { return S_OK; });  // read by CheckValue
  for (const char* bound : {"KBDFILTER_LOWER_BOUND", "KBDFILTER_UPPER_BOUND"}) {
    // bound points at a string literal, which has static storage, so capturing the pointer
    // outlives the loop.
    keys.Add(bound, [this, bound](const Value& value, const char*) {
      if (!IsIntegerTag(value.vt))
        c_->Add(Severity::kWarning, Origin::kRun, "malformed-value", c_->current, bound,
                "the character filter bound is given as text or another non-number: the player takes the value's "
                "raw payload; give a number (expr=\"255\", not \"'255'\")");
      return S_OK;
    });
  }
}

HRESULT CCheckPlayer::StartMovie(CXMLElement* element) {
  HRESULT hr = core_.StartMovie(element);
  // Only a successful start records the movie, and starts counts each one.
  if (SUCCEEDED(hr)) {
    const PlayerConfig& config = core_.Config();
    MovieInfo& m = c_->report->movie;
    m.started = true;
    m.url = c_->Display(Str(config.movieUrl));
    m.served = c_->served(Str(config.movieUrl));
    ++m.starts;
  }
  return hr;
}

void CCheckPlayer::AddTimer(bool repeat, int delay, const char* text) {
  // A null text is stored as empty; the place is that of the current statement.
  c_->report->timers.push_back(
      TimerInfo{repeat, delay, text ? text : "", c_->FileOf(c_->current), c_->LineOf(c_->current)});
}

HRESULT CCheckPlayer::SetTimeout(int delay, const char* text) {
  AddTimer(false, delay, text);
  return S_OK;
}

HRESULT CCheckPlayer::SetInterval(int delay, const char* text) {
  AddTimer(true, delay, text);
  return S_OK;
}

HRESULT CCheckPlayer::SendCommand(const char* command, const char* argument) {
  std::string cmd = command ? command : "";
  std::string arg = argument ? argument : "";
  const CXMLElement* e = c_->current;
  std::vector<CommandInfo>& list = c_->report->commands;
  size_t at = list.size();
  // The outcome is filled in later by index. It ends as unknown, ignored, not run in a dry run, or
  // run, and only run passes the command on to the core.
  list.push_back(CommandInfo{cmd, arg, "", "", c_->FileOf(e), c_->LineOf(e)});
  std::string code = CheckCommand(*c_, Origin::kRun, e, cmd, arg);
  list[at].code = code;
  if (code.empty()) {
    list[at].outcome = "unknown";
    return S_OK;
  }
  CSmallStrW wide(code.c_str());
  // A command shorter than its code's layout minimum is recorded as ignored and not sent.
  if (static_cast<int>(cmd.size()) < cmdfields::LayoutOf(wide.Text()).minLength) {
    list[at].outcome = "ignored";
    return S_OK;
  }
  // A text file on disk, or the desktop wallpaper: a dry run changes neither.
  if (code == "SEF" || code == "SW") {
    list[at].outcome = "not run in a dry run";
    return S_OK;
  }
  list[at].outcome = "run";
  return core_.SendCommand(command, argument);
}

HRESULT CCheckPlayer::ChooseFullScreenMode() {
  // The real choice depends on the monitor; the first entry is what every monitor may get.
  display::DisplayConfig& d = core_.Config().display;
  // With no modes listed the display configuration stays as it is.
  if (!d.fsModes.empty()) display::ApplyFsModeChoice(d.fsModes.front(), &d);
  return S_OK;
}

HRESULT CCheckPlayer::SetFullScreen(int flag) {
  // Full screen is only ever turned on; a later SF with 0 does not clear it, so the report says
  // full screen sized the window once any nonzero SF came.
  if (flag) fullScreen_ = true;
  return S_OK;
}

HRESULT CCheckPlayer::GetFullScreen(int* flag) {
  if (flag) *flag = fullScreen_ ? 1 : 0;
  return S_OK;
}

HRESULT CCheckPlayer::GetExecutableFolder(CSmallStr* out) {
  if (!out) return E_INVALIDARG;
  *out = c_->folder.c_str();
  return S_OK;
}

HRESULT CCheckPlayer::GetMousePos(int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return S_OK;
}

HRESULT CCheckPlayer::GetScreenSize(int* width, int* height, int*) {
  if (width) *width = 0;
  if (height) *height = 0;
  return S_OK;
}

HRESULT CCheckPlayer::GetRatioPreference(int* value) {
  if (value) *value = 0;
  return S_OK;
}

HRESULT CCheckPlayer::SetFavorPreference(int flag) {
  // The value is kept for GetFavorPreference either way. favour_ marks an OSFC that came after
  // both a well-formed POSITION and a started movie, and favourEarly_ one that came before.
  favourValue_ = flag;
  // The windowed geometry works from the game size (POSITION) and the safe area (movie).
  if (positionSet_ && c_->report->movie.started) favour_ = true;
  else favourEarly_ = true;
  return S_OK;
}

HRESULT CCheckPlayer::GetFavorPreference(int* value) {
  if (value) *value = favourValue_;
  return S_OK;
}

HRESULT CCheckPlayer::GetScalePreference(int* value) {
  if (value) *value = 0;
  return S_OK;
}

HRESULT CCheckPlayer::GetWindowSize(int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return S_OK;
}

void CCheckPlayer::BeforeStatement(CXMLElement* statement, CExecContext*) {
  running_.push_back(statement);
  // A statement with no source, such as script text run by EXEC, becomes current only when nothing
  // else is, so findings keep naming the enclosing located statement.
  if (!statement->Source().IsEmpty() || !c_->current) c_->current = statement;
}

void CCheckPlayer::AfterStatement(CXMLElement* statement, CExecContext* scope, HRESULT status) {
  // Diagnose runs while the failed statement is still on the stack and still current.
  if (FAILED(status)) Diagnose(statement, scope);
  if (!running_.empty()) running_.pop_back();
  c_->current = nullptr;
  // After the pop, current is the innermost running statement with a source, else the innermost
  // one, else null.
  for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
    if (!(*it)->Source().IsEmpty()) {
      c_->current = *it;
      break;
    }
  }
  if (!c_->current && !running_.empty()) c_->current = running_.back();
}

void CCheckPlayer::Diagnose(CXMLElement* e, CExecContext* scope) {
  if (c_->Flagged(e)) return;  // the script check has said why already
  std::string s = StatementName(Str(e->Name()));
  auto fails = [&](const std::string& code, const std::string& subject, const std::string& message) {
    c_->Add(Severity::kWarning, Origin::kRun, code, e, subject, message);
  };
  // call and element each get a single fixed explanation and return without looking at
  // expressions.
  if (s == "call") {
    fails("statement-fails", Str(e->Attribute("name")),
          "the call nests deeper than the player allows (a function that keeps calling itself): it does nothing");
    return;
  }
  if (s == "element") {
    std::string select = Str(e->Attribute("select"));
    fails("statement-fails", "select",
          "select \"" + select +
              "\" does not fit the document (its first step must name the document's top "
              "element, a '[' needs its ']'): the element stays as it is");
    return;
  }
  bool anyExpression = false;
  for (const auto& kv : e->Attributes()) {
    std::string a = Str(kv.first);
    std::string text = Str(kv.second.value);
    // Hidden attributes, attributes that are not expressions and empty values are skipped.
    if (kv.second.hidden || !IsExpressionAttribute(s, a) || text.empty()) continue;
    anyExpression = true;
    ExpressionScan scan = ScanExpression(text);
    std::string head = a + " \"" + text + "\" fails when it runs: ";
    // The first cause found ends the diagnosis, checked in this order: a scan fault, then an
    // undefined variable, then a zero divisor.
    if (!scan.fault.empty()) {
      fails("expression-fails", a, head + scan.fault);
      return;
    }
    for (const std::string& v : scan.variables) {
      Value ignored;
      if (FAILED(scope->GetVariable(v.c_str(), &ignored))) {
        fails("expression-fails", a, head + "the variable " + v + " is not defined there");
        return;
      }
    }
    for (const std::string& d : scan.divisors) {
      Value divisor;
      // A divisor counts as zero when it is the literal 0 or a variable with an integer tag whose
      // lVal is 0.
      if (d == "0" ||
          (SUCCEEDED(scope->GetVariable(d.c_str(), &divisor)) && IsIntegerTag(divisor.vt) && divisor.lVal == 0)) {
        fails("expression-fails", a, head + "division by zero" + (d == "0" ? "" : " (" + d + " is 0)"));
        return;
      }
    }
  }
  // No cause was found, so the wording depends on whether the statement had any expression to
  // point at.
  if (anyExpression)
    fails("expression-fails", s, "an expression of this " + s + " fails when it runs: the statement does nothing");
  else fails("statement-fails", s, "this " + s + " fails when it runs: it does nothing");
}

void CCheckPlayer::Finish(Report* report) {
  report->config = config_settings_;
  const PlayerConfig& config = core_.Config();
  const display::DisplayConfig& d = config.display;
  Geometry& g = report->geometry;
  g.windowWidth = d.windowWidth;
  g.windowHeight = d.windowHeight;
  g.posX = d.posX;
  g.posY = d.posY;
  g.center = d.center;
  g.captionShown = d.captionShown;
  g.gameWidth = d.gameWidth;
  g.gameHeight = d.gameHeight;
  g.safeWidth = d.safeWidth;
  g.safeHeight = d.safeHeight;
  g.requestedWidth = d.requestedWidth;
  g.requestedHeight = d.requestedHeight;
  g.stageWidth = config.stageWidth;
  g.stageHeight = config.stageHeight;
  g.wide = config.wide;
  g.explicitRes = d.explicitRes.flag != 0;
  g.explicitWidth = d.explicitRes.width;
  g.explicitHeight = d.explicitRes.height;
  g.explicitRate = d.explicitRes.rate;
  g.fsModes = static_cast<int>(d.fsModes.size());
  // Full screen takes precedence over OSFC in the report's wording.
  g.sizedBy = fullScreen_ ? "full screen (SF)" : favour_ ? "OSFC" : "nothing: it stays 0 x 0";

  MovieInfo& m = report->movie;
  m.resize = config.movieResize;
  m.posX = config.movieX;
  m.posY = config.movieY;
  m.center = config.movieCenter;

  // Without a started movie the window warnings are skipped, and the missing movie is reported as
  // an error.
  if (!m.started) {
    c_->Add(Severity::kError, Origin::kRun, "no-movie", nullptr, "movie",
            "no movie statement with a url runs: the player starts no movie and its window stays empty");
    return;
  }
  // Full screen or a timely OSFC has sized the window, so there is nothing to warn about.
  if (fullScreen_ || favour_) return;
  if (favourEarly_)
    c_->Add(Severity::kWarning, Origin::kRun, "window-zero", nullptr, "OSFC",
            "OSFC is sent before POSITION and the movie statement have run: the window is sized from a game size "
            "and safe area that are not set yet; send OSFC after both");
  else
    c_->Add(Severity::kWarning, Origin::kRun, "window-zero", nullptr, "OSFC",
            "neither OSFC nor SF is sent: the window stays 0 x 0 (only its frame shows) unless the movie sends one; "
            "send OSFC after POSITION and the movie statement (<fscommand name=\"'OSFC'\" args=\"'on'\"/>)");
}

}  // namespace gamecheck
