// libFuzzer target: the start-script engine with its limits in force. The input is a small game,
// its parts separated by NUL bytes:
//   init.xml \0 a.xml \0 b.xml \0 c.xml \0 addon.xml \0 command text \0 timer text
// (a missing part is a missing file). Start-up runs as the player runs it: load and prepare the
// start script, apply the add-on, run. Afterwards, each its own unit of work as in the player:
// the first functions are called once each, the command text runs as EXEC runs it, the timer text
// and the first timers the script set are evaluated. The player records what it is asked and, as
// the command processor does, sends CALL and EXEC back into the engine.
//
// Every limit is the player's except the steps of a unit: kFuzzSteps keeps a unit within some
// milliseconds, so that the fuzzer tries many inputs; spending them takes the same paths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_file_loader.h"
#include "script/addons.h"
#include "script/script_engine.h"
#include "script/xml_reader.h"

namespace {

const int64_t kFuzzSteps = 10000;

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

class FuzzPlayer : public IScriptPlayer, public IScriptTimers {
 public:
  CScriptEngine* engine = nullptr;
  std::vector<std::string> timers;
  size_t calls = 0;

  HRESULT LoadLayer(CXMLElement* e) override { return Touch(e); }
  HRESULT LoadReference(CXMLElement* e) override { return Touch(e); }
  HRESULT StartMovie(CXMLElement* e) override { return Touch(e); }
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override {
    ++calls;
    Require(key && base);
    ValueToAnsi(value);
    // A few keys are the player's, as GAMENAME is; the rest become variables.
    return std::strcmp(key, "GAMENAME") == 0 || std::strcmp(key, "CAPTION") == 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT AddResult(const char* name, const Value& value) override {
    ++calls;
    Require(name != nullptr);
    ValueToWide(value);
    return S_OK;
  }
  HRESULT SetTimeout(int delay, const char* text) override { return Timer(delay, text); }
  HRESULT SetInterval(int delay, const char* text) override { return Timer(delay, text); }
  HRESULT SendCommand(const char* command, const char* argument) override {
    ++calls;
    Require(command && argument);
    if (std::strcmp(command, "CALL") == 0) return engine->CallFunction(argument);
    if (std::strcmp(command, "EXEC") == 0) {
      CXMLParser parser;
      if (parser.Parse(argument)) engine->Execute(parser.Top(), engine->GlobalScope());
    }
    return S_OK;
  }

 private:
  HRESULT Touch(CXMLElement* e) {
    ++calls;
    Require(e != nullptr);
    CSmallStr text;
    e->Serialize(&text, 0, true, true);
    return S_OK;
  }
  HRESULT Timer(int delay, const char* text) {
    Require(delay != 0 && text && *text);
    if (timers.size() < 2) timers.push_back(text);
    return S_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) parts.emplace_back();
    else parts.back() += static_cast<char>(data[i]);
  }
  static const char* const kFiles[] = {"init.xml", "a.xml", "b.xml", "c.xml", "addon.xml"};
  FakeFileLoader loader;
  for (size_t i = 0; i < 5 && i < parts.size(); ++i) loader.Add(kFiles[i], parts[i]);

  FuzzPlayer player;
  CMainFrameCtx frame;
  CScriptEngine engine{ScriptRoles{&loader, &player, &player}};
  player.engine = &engine;
  engine.SetStepLimit(kFuzzSteps);

  if (SUCCEEDED(engine.LoadStartScript())) {
    Require(engine.Script() != nullptr);
    if (parts.size() > 4) LoadAddOns(engine, {CSmallStr("Addons\\x.ulm")});
    engine.SetParent(&frame);
    engine.Execute(engine.Script(), &engine);

    std::vector<CSmallStr> names;
    for (size_t i = 0; i < engine.Script()->ChildCount() && names.size() < 4; ++i) {
      const CXMLElement* f = engine.Script()->Child(i);
      if (f->Name().Compare("function") == 0) names.push_back(f->Attribute("name"));
    }
    for (const CSmallStr& name : names) engine.CallFunction(name);
    std::vector<CSmallStr> listed;
    Require(SUCCEEDED(engine.ListFunctions("", &listed)));
  } else {
    Require(engine.Script() == nullptr);
  }
  if (parts.size() > 5) {
    CXMLParser command;
    if (command.Parse(parts[5].c_str())) engine.Execute(command.Top(), engine.GlobalScope());
  }
  Value ignored;
  if (parts.size() > 6) engine.Evaluate(parts[6].c_str(), engine.GlobalScope(), &ignored);
  std::vector<std::string> timers = player.timers;
  for (const std::string& t : timers) engine.Evaluate(t.c_str(), engine.GlobalScope(), &ignored);
  return 0;
}
