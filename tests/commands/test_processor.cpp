// The command processor against recording collaborators: every row of the command table as a case
// (command text, argument) -> (calls made, results handed to the holder).
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <memory>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "base/status.h"
#include "commands/fscommand_processor.h"
#include "recorders.h"

// Logs first, then optionally builds real folders. Each prefix that ends just before a '\' or '/'
// is created, so "T\sub\out.txt" creates "T" and then "T\sub", while the last part has no
// separator after it and is not created. Starting at index 1 avoids an empty prefix.
// CreateDirectoryA results are ignored, so folders that already exist cause no error.
HRESULT RecordingRoles::CreateFolders(const char* path, int isFile) {
  HRESULT hr = R("CreateFolders", S(path) + "," + std::to_string(isFile));
  if (makeFolders) {
    std::string p(path);
    for (size_t i = 1; i < p.size(); ++i)
      if (p[i] == '\\' || p[i] == '/') CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
  }
  return hr;
}

HRESULT RecordingScriptHost::ExecuteText(const char* text) {
  log_->Add(std::string("ExecuteText(") + text + ")");
  // Replays the queued commands through the processor while this outer command is still inside its
  // handler, which is how the tests produce re-entrant dispatch. processor must already be set.
  for (const auto& c : nested) processor->OnFSCommand(c.first.c_str(), c.second.c_str());
  return S_OK;
}

namespace {

// An extension object owned by the test. The reference count is tracked but never frees anything,
// so tests can check that the processor returns every reference it takes.
class FakeObject : public IExtensionObject {
 public:
  explicit FakeObject(CallLog* log) : log_(log) {}
  LONG refs = 1;
  HRESULT invokeStatus = S_OK;
  std::function<void()> during;  // runs inside Invoke, before it answers (may throw)
  std::wstring resultText;       // when not empty, the call's text result instead of 42

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // Only the two known interfaces succeed, and each success adds a reference that the caller
    // must release.
    if (iid == IID_IUnknown || iid == IID_IExtensionObject) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // the test owns the memory
  HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* args, VARIANT* result) override {
    // The log line holds the member, the call kind, each argument in array order (quoted when it
    // is a BSTR, "?" otherwise) and the named-argument count. Rows show kind 1 for methods and 2
    // for property reads.
    std::string line = "Invoke(" + Narrow(member) + "," + std::to_string(kind) + ",[";
    // Flags a call that passes a non-null array with no arguments.
    if (args->cArgs == 0 && args->rgvarg != nullptr) line += "non-null array";
    for (UINT i = 0; i < args->cArgs; ++i) {
      const VARIANT& v = args->rgvarg[i];
      line += (i ? "," : "") + (v.vt == VT_BSTR ? "'" + Narrow(v.bstrVal) + "'" : std::string("?"));
    }
    line += "]," + std::to_string(args->cNamedArgs) + ")";
    log_->Add(line);
    // Runs after logging and before the answer, so a test can throw from inside the call and still
    // see it logged.
    if (during) during();
    if (FAILED(invokeStatus)) return invokeStatus;
    if (!resultText.empty()) {
      result->vt = VT_BSTR;
      // The BSTR goes out through the VARIANT for the caller to consume. Its length is given
      // explicitly so the text is copied exactly.
      result->bstrVal = SysAllocStringLen(resultText.data(), static_cast<UINT>(resultText.size()));
      return S_OK;
    }
    result->vt = VT_I4;
    // The default answer is the integer 42, which rows expect as the text "42".
    result->lVal = 42;
    return S_OK;
  }

 private:
  CallLog* log_;
};

class FakeExtensionHost : public IExtensionHost {
 public:
  explicit FakeExtensionHost(CallLog* log) : log_(log) {}
  std::vector<std::unique_ptr<FakeObject>> made;
  HRESULT CreateExtensionObject(const char* name, IExtensionObject** out) override {
    log_->Add(std::string("Create(") + name + ")");
    *out = nullptr;
    // Only "Calc" can be created. Any other name fails with the output already set to null.
    if (std::string(name) != "Calc") return E_NOTIMPL;
    // made keeps the objects alive for the whole rig, so references the processor still holds
    // point at live memory until ExtensionRig releases them.
    made.emplace_back(new FakeObject(log_));
    *out = made.back().get();
    return S_OK;
  }

 private:
  CallLog* log_;
};

// A global tick source read through FixedTicks so object ids are predictable. ExtensionRig resets
// it because tests change it.
unsigned long g_ticks = 1234;
unsigned long FixedTicks() { return g_ticks; }

struct Rig;
// Changes the roles a rig's processor is built with.
using RolesChange = std::function<void(Rig&, CommandRoles&)>;

// p is declared last, so it is built after every collaborator it points to and destroyed before
// them.
struct Rig {
  CallLog calls, results;
  RecordingRoles roles{&calls};
  RecordingResults holder{&results};
  RecordingScriptHost script{&calls};
  RecordingVolume volume{&calls};
  FakeShell shell{&calls};
  FakeLoader loader{&calls};
  FakeExtensionHost extensions{&calls};
  CFSCommandProcessor p;
  // A processor with every recorder as its roles (no extension host), unless change says otherwise.
  explicit Rig(const RolesChange& change = nullptr) : p(Roles(change)) { script.processor = &p; }
  // change runs after the defaults, so it can replace or null any role, including ones set here.
  CommandRoles Roles(const RolesChange& change) {
    CommandRoles r = roles.Roles();
    r.results = &holder;
    r.script = &script;
    r.volume = &volume;
    r.shell = &shell;
    r.loader = &loader;
    if (change) change(*this, r);
    return r;
  }
  // The HRESULT is dropped here. WithoutServicesNothingHappens checks it directly.
  void Run(const wchar_t* command, const wchar_t* argument) { p.OnFSCommand(command, argument); }
};

struct Row {
  const wchar_t* command;
  const wchar_t* argument;
  const char* calls;    // the log, ';'-joined
  const char* results;  // the holders' results, ';'-joined
  std::function<void(Rig&)> setup;
};

// Each row gets a new Rig, so statuses, logs and the table order cannot leak from one row into the
// next. Both the calls and the answers must match exactly.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    Rig rig;
    if (row.setup) row.setup(rig);
    rig.Run(row.command, row.argument);
    std::string label = Narrow(row.command) + " / " + Narrow(row.argument);
    EXPECT_EQ(rig.calls.Joined(), row.calls) << label;
    EXPECT_EQ(rig.results.Joined(), row.results) << label;
  }
}

// Returns a setup that makes one operation answer hr. The call is still logged, so rows see both
// the call and the failure answer.
auto Fail(const char* op, HRESULT hr = E_FAIL) {
  return [op, hr](Rig& r) { r.roles.status[op] = hr; };
}

TEST(Processor, DisplayAndWindowRows) {
  // Set commands treat "on", "TRUE" and "1" as 1 and "yes" or "" as 0. Failed preference getters
  // still answer a preset, 0 or 1, while GF, SCR and GWS answer nothing on failure. SCR answers
  // three numbers, and its third is 0.
  RunRows({
      {L"SPCR", L"on", "SetRatioPreference(1)", ""},
      {L"spcr", L"TRUE", "SetRatioPreference(1)", ""},
      {L"SPCR", L"yes", "SetRatioPreference(0)", ""},
      {L"SPCR", L"", "SetRatioPreference(0)", ""},
      {L"GPCR", L"r", "GetRatioPreference()", "A:r=1"},
      {L"GPCR", L"r", "GetRatioPreference()", "A:r=0", Fail("GetRatioPreference")},  // preset 0
      {L"OSFC", L"1", "SetFavorPreference(1)", ""},
      {L"OSFC", L"off", "SetFavorPreference(0)", ""},
      {L"OFSR", L"f", "GetFavorPreference()", "A:f=0", [](Rig& r) { r.roles.flag = 0; }},
      {L"OFSR", L"f", "GetFavorPreference()", "A:f=1", Fail("GetFavorPreference")},  // preset 1
      {L"RLCR", L"", "ReapplyResolution()", ""},
      {L"SCFS", L"on", "SetScalePreference(1)", ""},
      {L"scfs", L"1", "SetScalePreference(1)", ""},
      {L"SCFS", L"off", "SetScalePreference(0)", ""},
      {L"SCFS", L"", "SetScalePreference(0)", ""},
      {L"GCFS", L"s", "GetScalePreference()", "A:s=1"},
      {L"GCFS", L"s", "GetScalePreference()", "A:s=0", [](Rig& r) { r.roles.flag = 0; }},
      {L"GCFS", L"s", "GetScalePreference()", "A:s=0", Fail("GetScalePreference")},  // preset 0
      // Like the other preference commands, the argument decides: the command text has no fields.
      {L"SPCR|on", L"off", "SetRatioPreference(0)", ""},
      {L"SCFS|on", L"off", "SetScalePreference(0)", ""},
      {L"GCFS|x", L"s", "GetScalePreference()", "A:s=1"},
      {L"Q", L"", "CloseGame()", ""},
      {L"q", L"", "CloseGame()", ""},
      {L"MIN", L"", "Minimize()", ""},
      {L"SF", L"", "SetFullScreen(1)", ""},
      {L"LF", L"", "SetFullScreen(0)", ""},
      {L"GF", L"fs", "GetFullScreen()", "A:fs=on"},
      {L"GFX", L"fs", "GetFullScreen()", "A:fs=on"},  // the code is a prefix of the text
      {L"GF", L"fs", "GetFullScreen()", "A:fs=off", [](Rig& r) { r.roles.flag = 0; }},
      {L"GF", L"fs", "GetFullScreen()", "", Fail("GetFullScreen")},
      {L"SCR", L"s", "GetScreenSize()", "A:s=1024 768 0"},
      {L"SCR", L"s", "GetScreenSize()", "", Fail("GetScreenSize")},
      {L"FP|1|2|3|4", L"", "SetMovieRect(1,2,3,4)", ""},
      {L"fp;10;20", L"", "SetMovieRect(10,20,0,0)", ""},
      {L"FP", L"", "", ""},
      {L"GWS", L"w", "GetWindowSize()", "A:w=800 600"},
      {L"GWS", L"w", "GetWindowSize()", "", Fail("GetWindowSize")},
      {L"HNR", L"", "ReportNativeResolution()", ""},
      {L"RBR", L"", "ReportResize()", ""},
  });
}

TEST(Processor, InputRows) {
  // SINPUT and SARKEYS act only on "on" or "off" in any case, and any other argument does nothing.
  // SMP acts even without a result name but answers only when given one, using the command's own
  // separator. GMP needs a separator, and its failure answers 0|0.
  RunRows({
      {L"SINPUT", L"ON", "EnableInput(1)", ""},
      {L"SINPUT", L"off", "EnableInput(0)", ""},
      {L"SINPUT", L"1", "", ""},
      {L"SARKEYS", L"On", "EnableKeyRepeat(1)", ""},
      {L"SARKEYS", L"OFF", "EnableKeyRepeat(0)", ""},
      {L"SARKEYS", L"", "", ""},
      {L"SMP|10|20", L"m", "SetMousePos(10,20)", "A:m=11|21"},  // the answer is after the call
      {L"SMP,10,20", L"m", "SetMousePos(10,20)", "A:m=11,21"},
      {L"SMP|10|20", L"", "SetMousePos(10,20)", ""},
      {L"SMP|10", L"m", "", ""},
      {L"GMP|", L"m", "GetMousePos()", "A:m=5|6"},
      {L"gmp:", L"m", "GetMousePos()", "A:m=5:6"},
      {L"GMP|", L"m", "GetMousePos()", "A:m=0|0", Fail("GetMousePos")},
      {L"GMP|", L"", "GetMousePos()", ""},
      {L"GMP", L"m", "", ""},
  });
}

TEST(Processor, ScriptRows) {
  // EF joins the function names with the command's separator and keeps the type's case. An empty
  // list or a failed listing answers NULL, and a bare "EF" does nothing.
  RunRows({
      {L"CALL", L"onStart", "CallFunction(onStart)", ""},
      {L"EF|timer", L"r", "ListFunctions(timer)", "A:r=onA|onB"},
      {L"ef#Timer", L"r", "ListFunctions(Timer)", "A:r=onA#onB"},
      {L"EF|", L"r", "ListFunctions()", "A:r=onA|onB"},
      {L"EF|none", L"r", "ListFunctions(none)", "A:r=NULL", [](Rig& r) { r.script.functions.clear(); }},
      {L"EF|x", L"r", "ListFunctions(x)", "A:r=NULL", [](Rig& r) { r.script.listStatus = E_FAIL; }},
      {L"EF", L"r", "", ""},
      {L"EXEC", L"<s><call name=\"f\"/></s>", "ExecuteText(<s><call name=\"f\"/></s>)", ""},
  });
}

TEST(Processor, RegistryRows) {
  // A failed read answers "unknown" instead of nothing.
  RunRows({
      {L"SK|volume", L"5", "SetRegistryValue(volume,5)", ""},
      {L"sk|Volume", L"5", "SetRegistryValue(Volume,5)", ""},  // fields keep their case
      {L"SK", L"5", "", ""},
      {L"LK|volume", L"r", "GetRegistryValue(volume)", "A:r=text"},
      {L"LK|volume", L"r", "GetRegistryValue(volume)", "A:r=unknown", Fail("GetRegistryValue")},
      {L"SUKvolume", L"5", "SetUserRegistryValue(volume,5)", ""},
      {L"SUK|volume", L"5", "SetUserRegistryValue(|volume,5)", ""},  // no separator is skipped
      {L"LUKvolume", L"r", "GetUserRegistryValue(volume)", "A:r=text"},
      {L"LUKvolume", L"r", "GetUserRegistryValue(volume)", "A:r=unknown", Fail("GetUserRegistryValue")},
  });
}

TEST(Processor, SaveRows) {
  // Save answers arrive as wide results. The store's own kStoreNotFound gives "empty", other
  // failures give "error", and a failed list gives "<empty/>".
  RunRows({
      {L"ES|set", L"r", "GetSaveList(set)", "W:r=text"},
      {L"ES|set", L"r", "GetSaveList(set)", "W:r=<empty/>", Fail("GetSaveList")},
      {L"ES|", L"r", "", ""},
      {L"GS|a|1", L"r", "LoadSave(a,1)", "W:r=text"},
      {L"gs|a|1", L"r", "LoadSave(a,1)", "W:r=text"},
      {L"GS|a|1", L"r", "LoadSave(a,1)", "W:r=empty", Fail("LoadSave", kStoreNotFound)},
      {L"GS|a|1", L"r", "LoadSave(a,1)", "W:r=error", Fail("LoadSave", E_FAIL)},
      // Only the stores' own "no such save" is empty: a borrowed platform code is a failure.
      {L"GS|a|1", L"r", "LoadSave(a,1)", "W:r=error", Fail("LoadSave", E_ACCESSDENIED)},
      {L"GS|a", L"r", "", ""},
      {L"SS|a|2|Title", L"data", "StoreSave(a,2,Title,data)", ""},
      {L"SS|a|2", L"data", "", ""},
      {L"RS|set|-1", L"", "RemoveSave(set,-1)", ""},
      {L"RS|set|12", L"", "RemoveSave(set,12)", ""},
      {L"RS|s", L"", "", ""},
  });
}

// Guards against a command left without its answer when the answer cannot be made (memory ran
// out while it was made, or it is too long to reach the movie): the movie waited for ever. The
// row's failure answer takes its place; a row without one answers nothing, as when it fails.
TEST(Processor, AnswersThatCannotBeMadeGiveTheFailureAnswer) {
  // One character over the processor's limit, so the answer text cannot be delivered.
  const std::string huge(CFSCommandProcessor::kMaxAnswerCharacters + 1, 'x');
  // throws makes the named role call raise bad_alloc after logging. hugeText makes every text the
  // role returns too long.
  auto throws = [](const char* op) { return [op](Rig& r) { r.roles.throwOn = op; }; };
  auto hugeText = [&](Rig& r) { r.roles.text = huge; };
  struct Case {
    const wchar_t* command;
    const wchar_t* argument;
    std::function<void(Rig&)> setup;
    const char* results;
  } cases[] = {
      {L"GS|a|1", L"r", hugeText, "W:r=error"},
      {L"GS|a|1", L"r", throws("LoadSave"), "W:r=error"},
      {L"LK|volume", L"r", throws("GetRegistryValue"), "W:r=unknown"},
      {L"LUKvolume", L"r", hugeText, "W:r=unknown"},
      {L"ES|set", L"r", throws("GetSaveList"), "W:r=<empty/>"},
      {L"GHS|table", L"r", hugeText, "W:r=<empty/>"},
      {L"EF|hooks", L"r", [&](Rig& r) { r.script.functions = {huge}; }, "W:r=NULL"},
      {L"GF", L"r", throws("GetFullScreen"), ""},
  };
  // These failure answers arrive as wide results even for LK and GHS, whose normal answer is
  // narrow in the row tables.
  for (const Case& c : cases) {
    Rig rig;
    c.setup(rig);
    std::string label = Narrow(c.command) + " / " + Narrow(c.argument);
    EXPECT_NO_THROW(rig.Run(c.command, c.argument)) << label;
    std::string results = rig.results.Joined();
    // Compared with == so that a failure prints only the first 60 characters instead of the whole
    // over-long string.
    EXPECT_TRUE(results == c.results) << label << ": " << results.substr(0, 60);
  }
}

TEST(Processor, HighScoreRows) {
  // An empty SHS count becomes 10 and a missing SHIP count becomes 0. IHS answers the recorder's
  // place 3, and nothing when it fails.
  RunRows({
      {L"GHS|top", L"r", "GetHighScores(top)", "A:r=text"},
      {L"GHS|top", L"r", "GetHighScores(top)", "A:r=<empty/>", Fail("GetHighScores")},
      {L"GHS|", L"r", "", ""},
      {L"SHS|top|5", L"100", "AddHighScore(5,top,100)", ""},
      {L"SHS|top|", L"100", "AddHighScore(10,top,100)", ""},
      {L"IHS|top|5|100", L"r", "RankHighScore(5,top,100)", "A:r=3"},
      {L"IHS|top|5|100", L"r", "RankHighScore(5,top,100)", "", Fail("RankHighScore")},
      {L"SHIP|top|2|5", L"100", "PutHighScore(2,5,top,100)", ""},
      {L"SHIP|top|2", L"100", "PutHighScore(2,0,top,100)", ""},
  });
}

TEST(Processor, LinkAndFolderRows) {
  // CVURL and GBD call no role. GBD turns "C:\Games\Game\game.exe" into "C:/Games/Game/" by
  // switching to forward slashes and dropping the file name. Without a module path it answers an
  // empty text.
  RunRows({
      {L"CVURL|srv/share", L"u", "", "A:u=\\\\srv/share"},
      {L"CVURL|", L"u", "", "A:u=NULL"},
      {L"CVURL|srv", L"", "", ""},
      {L"GBD", L"d", "", "A:d=C:/Games/Game/"},
      {L"GBD", L"", "", ""},
      {L"GBD", L"d", "", "A:d=", [](Rig& r) { r.shell.modulePath.clear(); }},
  });
}

TEST(Processor, VolumeRows) {
  // An empty VCSV argument sets volume 0. VCSM maps "true" to 1 and "no" to 0. A failed getter
  // answers nothing, and without a result name it is not even called.
  RunRows({
      {L"VCSC", L"onVol", "SetCallbackName(onVol)", ""},
      {L"VCGV", L"v", "GetVolume()", "A:v=40"},
      {L"VCGV", L"", "", ""},
      {L"VCGV", L"v", "GetVolume()", "", [](Rig& r) { r.volume.ok = false; }},
      {L"VCSV", L"55", "SetVolume(55)", ""},
      {L"VCSV", L"", "SetVolume(0)", ""},
      {L"VCGM", L"m", "GetMute()", "A:m=1"},
      {L"VCGM", L"m", "GetMute()", "A:m=0", [](Rig& r) { r.volume.muted = false; }},
      {L"VCSM", L"true", "SetMute(1)", ""},
      {L"VCSM", L"no", "SetMute(0)", ""},
  });
}

TEST(Processor, ServicesNotYetThereGiveTheirFailureTexts) {
  // A player whose persistence and display operations all answer E_NOTIMPL, no extension host.
  auto none = [](Rig& r) {
    // The same operations that Fail covers elsewhere, here answering E_NOTIMPL, to check that it
    // gets the ordinary failure text.
    for (const char* op : {"GetRegistryValue", "GetUserRegistryValue", "GetSaveList", "LoadSave", "GetHighScores",
                           "RankHighScore", "GetFullScreen", "GetScreenSize", "GetWindowSize"})
      r.roles.status[op] = E_NOTIMPL;
    r.script.listStatus = E_NOTIMPL;
  };
  // Each row expects the same answer as the matching Fail row. PLUGIN_CREATE without an extension
  // host answers NULL.
  RunRows({
      {L"LK|k", L"r", "GetRegistryValue(k)", "A:r=unknown", none},
      {L"LUKk", L"r", "GetUserRegistryValue(k)", "A:r=unknown", none},
      {L"ES|s", L"r", "GetSaveList(s)", "W:r=<empty/>", none},
      {L"GS|s|0", L"r", "LoadSave(s,0)", "W:r=error", none},
      {L"GHS|t", L"r", "GetHighScores(t)", "A:r=<empty/>", none},
      {L"IHS|t|5|9", L"r", "RankHighScore(5,t,9)", "", none},
      {L"GF", L"r", "GetFullScreen()", "", none},
      {L"EF|x", L"r", "ListFunctions(x)", "A:r=NULL", none},
      {L"PLUGIN_CREATE|r", L"Any", "", "W:r=NULL", none},
  });
}

TEST(Processor, UnknownAndShortCommandsDoNothing) {
  // "G" is shorter than every code, and "PLUGIN_" is only the start of longer codes, so neither
  // matches anything.
  RunRows({
      {L"XYZ", L"r", "", ""},
      {L"", L"r", "", ""},
      {L"G", L"r", "", ""},
      {L"PLUGIN_", L"r", "", ""},
  });
}

// A default-built processor has no recorders, so only its return value can be checked. Every
// command must answer S_OK and must not crash.
TEST(Processor, WithoutServicesNothingHappens) {
  // Null roles, holder, script host and volume manager: every row is quiet.
  CFSCommandProcessor p;
  const wchar_t* commands[] = {L"GS|a|1",
                               L"LK|x",
                               L"SK|x",
                               L"CALL",
                               L"EF|x",
                               L"VCGV",
                               L"VCSV",
                               L"GF",
                               L"GBD",
                               L"CVURL|x",
                               L"PLUGIN_CREATE|r",
                               L"PLUGIN_METHOD|o|r",
                               L"SW"};
  for (const wchar_t* c : commands) EXPECT_EQ(p.OnFSCommand(c, L"arg"), S_OK) << Narrow(c);
}

TEST(Processor, WithoutHolderGettersDoNotCallTheirRole) {
  // Getters whose answer has nowhere to go skip their role call entirely. Setters such as SK and
  // SCFS still act.
  Rig rig([](Rig&, CommandRoles& r) { r.results = nullptr; });
  rig.Run(L"GS|a|1", L"r");
  rig.Run(L"LK|x", L"r");
  rig.Run(L"SK|x", L"v");  // no answer needed: still acts
  rig.Run(L"GPCR", L"r");
  rig.Run(L"GCFS", L"s");
  rig.Run(L"SCFS", L"on");
  EXPECT_EQ(rig.calls.Joined(), "SetRegistryValue(x,v);SetScalePreference(1)");
  EXPECT_EQ(rig.results.Joined(), "");
}

TEST(Processor, SaveTextsCrossAsUtf8) {
  Rig rig;
  // The store holds UTF-8, and the holder must receive it widened to the exact characters.
  rig.roles.text = "caf\xC3\xA9";  // UTF-8 in the store
  rig.Run(L"GS|a|0", L"r");
  ASSERT_EQ(rig.holder.wideTexts.size(), 1u);
  EXPECT_EQ(rig.holder.wideTexts[0], L"caf\u00E9");
  rig.calls.Clear();
  // In the other direction, wide command fields and arguments must reach the store as UTF-8 bytes.
  rig.Run(L"SS|a|1|\u00E9t\u00E9", L"\u20AC");
  EXPECT_EQ(rig.calls.Joined(), "StoreSave(a,1,\xC3\xA9t\xC3\xA9,\xE2\x82\xAC)");
}

// This test uses the platform shell, so it depends on the test executable's name and on a real
// documents folder existing.
TEST(Processor, RealShellFindsTheExecutableAndDocuments) {
  CSmallStr path, docs;
  ASSERT_TRUE(SystemShell().GetModulePath(&path));
  EXPECT_TRUE(std::string(path.Text()).find("test_commands") != std::string::npos) << path.Text();
  ASSERT_TRUE(SystemShell().GetDocumentsFolder(&docs));
  DWORD attributes = GetFileAttributesA(docs);
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << docs.Text();
  // GBD through the real shell: the executable's folder, forward slashes, trailing slash.
  Rig rig([](Rig&, CommandRoles& r) { r.shell = nullptr; });
  rig.Run(L"GBD", L"d");
  std::string folder(path.Text());
  for (char& c : folder)
    if (c == '\\') c = '/';
  // The slash stays: ".../test_commands.exe" becomes ".../".
  folder.erase(folder.rfind('/') + 1);
  EXPECT_EQ(rig.results.Joined(), "A:d=" + folder);
}

// Since Match accepts any code that prefixes the text and the table order changes with use, a code
// that prefixed another would make dispatch depend on which was used last. This test keeps the
// codes prefix-free.
TEST(Processor, NoCodeIsAPrefixOfAnother) {
  CFSCommandProcessor p;
  std::vector<std::wstring> codes;
  for (const auto& e : p.Table().Items()) codes.push_back(e.code);
  for (const auto& a : codes)
    for (const auto& b : codes)
      if (a != b) {
        EXPECT_NE(b.compare(0, a.size(), a), 0) << Narrow(a.c_str()) << " prefixes " << Narrow(b.c_str());
      }
}

// After "gs" the GS entry is first, an unknown code leaves the order alone, and VCSV then goes in
// front of GS.
TEST(Processor, UsedEntryMovesToFront) {
  Rig rig;
  rig.Run(L"gs|a|1", L"r");
  EXPECT_EQ(std::wstring(rig.p.Table().Items().front().code), L"GS");
  rig.Run(L"XYZ", L"");
  EXPECT_EQ(std::wstring(rig.p.Table().Items().front().code), L"GS");  // unknown codes change nothing
  rig.Run(L"VCSV", L"3");
  EXPECT_EQ(std::wstring(rig.p.Table().Items().front().code), L"VCSV");
  EXPECT_EQ(std::wstring(std::next(rig.p.Table().Items().begin())->code), L"GS");
}

TEST(Processor, CommandsDispatchedFromInsideAHandler) {
  // Regression: a script run by EXEC may send commands; the outer entry must still move correctly.
  Rig rig;
  // The nested commands run while EXEC's handler is still active, in the order listed.
  rig.script.nested = {{L"Q", L""}, {L"SK|k", L"v"}};
  rig.Run(L"EXEC", L"<s/>");
  EXPECT_EQ(rig.calls.Joined(), "ExecuteText(<s/>);CloseGame();SetRegistryValue(k,v)");
  auto it = rig.p.Table().Items().begin();
  // EXEC ends up first, ahead of the nested SK and Q. Its move to the front comes after the nested
  // commands have moved theirs.
  EXPECT_EQ(std::wstring((it++)->code), L"EXEC");
  EXPECT_EQ(std::wstring((it++)->code), L"SK");
  EXPECT_EQ(std::wstring((it++)->code), L"Q");
}

}  // namespace

// --- extension objects ---------------------------------------------------------------------------

namespace {

struct ExtensionRig : Rig {
  FakeExtensionHost& host = extensions;
  ExtensionRig()
      : Rig([](Rig& rig, CommandRoles& r) {
          // Adds the fake extension host and the fixed tick source to the usual roles.
          r.extensions = &rig.extensions;
          r.ticks = FixedTicks;
        }) {
    // "obj" holds the id the first Calc gets at tick 1234. "stale" holds an id that no object was
    // given.
    g_ticks = 1234;
    holder.variables[L"obj"] = L"Calc_1234";
    holder.variables[L"stale"] = L"Calc_999";
  }
  // The fake objects die with the host, before the processor would release them.
  ~ExtensionRig() { p.ReleaseExtensionObjects(); }
};

TEST(ProcessorExtensions, CreateAnswersTheIdOrNull) {
  ExtensionRig rig;
  // The answer is the class name, '_' and the tick. The second call uses '#' as its separator and
  // a class the host refuses, so only one object is kept.
  rig.Run(L"PLUGIN_CREATE|res", L"Calc");
  rig.Run(L"plugin_create#Other", L"Nope");
  EXPECT_EQ(rig.calls.Joined(), "Create(Calc);Create(Nope)");
  EXPECT_EQ(rig.results.Joined(), "W:res=Calc_1234;W:Other=NULL");
  EXPECT_EQ(rig.p.ExtensionObjectCount(), 1u);
}

// Regression: two objects of one class created within one tick got one id, and the second was dropped.
TEST(ProcessorExtensions, EveryObjectGetsAnIdOfItsOwn) {
  ExtensionRig rig;
  rig.Run(L"PLUGIN_CREATE|a", L"Calc");
  // An id that is already taken moves to the next free number: 1234, then 1235 and 1236 in the
  // same tick. At tick 1235, ids 1235 and 1236 are taken, so it gets 1237. The tick 0xFFFFFFFF is
  // written as -1, and the next id after it is 0.
  rig.Run(L"PLUGIN_CREATE|b", L"Calc");  // same tick: the next free number
  rig.Run(L"PLUGIN_CREATE|c", L"Calc");
  g_ticks = 1235;  // a later tick whose id is already taken
  rig.Run(L"PLUGIN_CREATE|d", L"Calc");
  g_ticks = 0xFFFFFFFFul;  // written signed, and counted on across the wrap
  rig.Run(L"PLUGIN_CREATE|e", L"Calc");
  rig.Run(L"PLUGIN_CREATE|f", L"Calc");
  EXPECT_EQ(rig.results.Joined(), "W:a=Calc_1234;W:b=Calc_1235;W:c=Calc_1236;W:d=Calc_1237;W:e=Calc_-1;W:f=Calc_0");
  ASSERT_EQ(rig.host.made.size(), 6u);
  // Each object keeps exactly the one reference it was created with. ReleaseExtensionObjects
  // returns it, so all reach 0 below.
  for (const auto& made : rig.host.made) EXPECT_EQ(made->refs, 1);  // every one kept
  EXPECT_EQ(rig.p.ExtensionObjectCount(), 6u);
  // Each id reaches its own object.
  rig.holder.variables[L"second"] = L"Calc_1235";
  // Only the second object fails, so "NULL" for "second" and "42" for "obj" show that each id
  // reached a different object.
  rig.host.made[1]->invokeStatus = E_FAIL;
  rig.results.Clear();
  rig.Run(L"PLUGIN_PROPGET|obj|r", L"size");
  rig.Run(L"PLUGIN_PROPGET|second|r", L"size");
  EXPECT_EQ(rig.results.Joined(), "W:r=42;W:r=NULL");
  rig.p.ReleaseExtensionObjects();
  for (const auto& made : rig.host.made) EXPECT_EQ(made->refs, 0);
  EXPECT_EQ(rig.p.ExtensionObjectCount(), 0u);
}

TEST(ProcessorExtensions, CreateWithoutHostAnswersNull) {
  Rig rig;
  rig.Run(L"PLUGIN_CREATE|res", L"Calc");
  EXPECT_EQ(rig.results.Joined(), "W:res=NULL");
}

TEST(ProcessorExtensions, MethodAndPropertyRows) {
  // Method arguments reach Invoke in reverse order, "add|1|" giving ['','1']. The method argument
  // is trimmed, but a property name is used as is, spaces and separators included. A stale id or
  // unreadable variable answers NULL without a call, and a missing result separator gives no
  // answer.
  struct Case {
    const wchar_t* command;
    const wchar_t* argument;
    const char* calls;
    const char* results;
  } cases[] = {
      {L"PLUGIN_METHOD|obj|out", L"reset", "Invoke(reset,1,[],0)", "W:out=42"},
      // the last parameter first: "add|1|" has the parameters "1" and ""
      {L"PLUGIN_METHOD|obj|out", L"add|1|", "Invoke(add,1,['','1'],0)", "W:out=42"},
      {L"PLUGIN_METHOD#obj#out", L" add#a#b ", "Invoke(add,1,['b','a'],0)", "W:out=42"},
      {L"PLUGIN_METHOD|stale|out", L"reset", "", "W:out=NULL"},                     // not an id of a created object
      {L"PLUGIN_METHOD|missing|out", L"reset", "", "W:out=NULL"},                   // variable unreadable
      {L"PLUGIN_METHOD|obj", L"reset", "", ""},                                     // lacks the result separator
      {L"PLUGIN_PROPGET|obj|out", L" size ", "Invoke( size ,2,[],0)", "W:out=42"},  // used as it is
      {L"PLUGIN_PROPGET|obj|out", L"a|b", "Invoke(a|b,2,[],0)", "W:out=42"},
      {L"PLUGIN_PROPGET|stale|out", L"size", "", "W:out=NULL"},
  };
  for (const Case& c : cases) {
    ExtensionRig rig;
    // Each case starts from a rig holding one created object. The logs are then cleared, so only
    // the case's own command is compared.
    rig.Run(L"PLUGIN_CREATE|res", L"Calc");
    rig.calls.Clear();
    rig.results.Clear();
    rig.Run(c.command, c.argument);
    EXPECT_EQ(rig.calls.Joined(), c.calls) << Narrow(c.command) << " / " << Narrow(c.argument);
    EXPECT_EQ(rig.results.Joined(), c.results) << Narrow(c.command) << " / " << Narrow(c.argument);
  }
}

TEST(ProcessorExtensions, FailedCallAnswersNull) {
  ExtensionRig rig;
  rig.Run(L"PLUGIN_CREATE|res", L"Calc");
  rig.host.made[0]->invokeStatus = E_FAIL;
  rig.results.Clear();
  rig.Run(L"PLUGIN_METHOD|obj|out", L"boom");
  EXPECT_EQ(rig.results.Joined(), "W:out=NULL");
  // A count back at 1 shows that any reference the call took was released despite the failure.
  EXPECT_EQ(rig.host.made[0]->refs, 1);  // the call's own reference was given back
}

// Regression: an exception thrown by an extension's method left the processor and ended the game.
TEST(ProcessorExtensions, CallThatThrowsAnswersNullAndTheGameGoesOn) {
  // Covers a standard exception, an allocation failure and a thrown value that is not an exception
  // object.
  const std::function<void()> faults[] = {[] { throw std::runtime_error("extension fault"); },
                                          [] { throw std::bad_alloc(); }, [] { throw 7; }};
  for (const wchar_t* command : {L"PLUGIN_METHOD|obj|out", L"PLUGIN_PROPGET|obj|out"}) {
    for (size_t i = 0; i < sizeof faults / sizeof faults[0]; ++i) {
      ExtensionRig rig;
      rig.Run(L"PLUGIN_CREATE|res", L"Calc");
      rig.host.made[0]->during = faults[i];
      rig.results.Clear();
      EXPECT_NO_THROW(rig.Run(command, L"boom")) << Narrow(command) << " fault " << i;
      EXPECT_EQ(rig.results.Joined(), "W:out=NULL") << Narrow(command) << " fault " << i;
      EXPECT_EQ(rig.host.made[0]->refs, 1) << "the call's own reference was given back";
      // With the fault removed, the same id must still answer 42, so the object stayed registered
      // after the throw.
      rig.host.made[0]->during = nullptr;
      rig.results.Clear();
      rig.Run(command, L"again");
      EXPECT_EQ(rig.results.Joined(), "W:out=42") << "the object still answers";
    }
  }
}

// Guards against an extension's answer too long to reach the movie leaving the command without one.
TEST(ProcessorExtensions, AnAnswerTooLongForTheMovieIsNull) {
  ExtensionRig rig;
  rig.Run(L"PLUGIN_CREATE|res", L"Calc");
  // A BSTR answer longer than the limit must turn into NULL for both the method and the property
  // form.
  rig.host.made[0]->resultText.assign(CFSCommandProcessor::kMaxAnswerCharacters + 1, L'x');
  rig.results.Clear();
  rig.Run(L"PLUGIN_METHOD|obj|out", L"big");
  rig.Run(L"PLUGIN_PROPGET|obj|got", L"big");
  std::string results = rig.results.Joined();
  EXPECT_TRUE(results == "W:out=NULL;W:got=NULL") << results.substr(0, 60);
}

// --- files: SEF ----------------------------------------------------------------------------------

class TempFolder {
 public:
  TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The process id plus a per-process counter keep folders apart when several exist in one run.
    // GetTempPathA returns the path with a trailing backslash, so the name is appended directly.
    path_ = std::string(base) + "h5a_cmd_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter_++);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempFolder() { Remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  // Deletes depth first, files and subfolders, then the folder itself. Failures are ignored.
  static void Remove(const std::string& dir) {
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string name = f.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = dir + "\\" + name;
        if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Remove(full);
        else DeleteFileA(full.c_str());
      } while (FindNextFileA(h, &f));
      FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
  }
  static int counter_;
  std::string path_;
};
int TempFolder::counter_ = 0;

// Binary mode keeps the bytes exact. A file that cannot be opened gives the marker "<missing>"
// instead of an empty string, so it cannot be mistaken for an empty file.
std::string ReadFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Widens byte by byte, which keeps ASCII paths such as the temp folder exact.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(ProcessorFiles, WriteModesAndQuoteRule) {
  TempFolder temp;
  Rig rig;
  // Lets CreateFolders really build sub\deeper, so the first write can open its file.
  rig.roles.makeFolders = true;
  std::string file = temp.Path() + "\\sub\\deeper\\out.txt";
  struct Step {
    const char* mode;
    const wchar_t* argument;
    // Each step writes the same file, and content is the whole file afterwards. Appends therefore
    // accumulate, and W or an empty mode starts the file over.
    const char* content;  // whole file after the step
  } steps[] = {
      {"W", L"say \\\"hi\\\"", "say \"hi\""},                           // created, folders first
      {"A", L" x\\\"", "say \"hi\" x\""},                               // appended, pairs turned into quotes
      {"AR", L" r\\\"", "say \"hi\" x\" r\\\""},                        // raw: unchanged
      {"ar", L"!", "say \"hi\" x\" r\\\"!"},     {"w", L"new", "new"},  // any other letter replaces
      {"", L"empty mode", "empty mode"},
  };
  for (const Step& s : steps) {
    std::wstring command = L"SEF|" + Wide(file) + L"|" + Wide(s.mode);
    rig.Run(command.c_str(), s.argument);
    EXPECT_EQ(ReadFile(file), s.content) << "mode '" << s.mode << "'";
  }
  // The first logged call creates the folders for the file, with isFile set to 1, before anything
  // is written.
  EXPECT_EQ(rig.calls.lines.front(), "CreateFolders(" + file + ",1)");
  EXPECT_EQ(rig.results.Joined(), "");
}

TEST(ProcessorFiles, FailuresStaySilent) {
  TempFolder temp;
  Rig rig;
  std::string blocker = temp.Path() + "\\file";
  // An empty file named "file" takes the place where a folder is needed, so opening "file\x.txt"
  // has to fail.
  FILE* f = std::fopen(blocker.c_str(), "wb");
  std::fclose(f);
  // A file where a folder should be: the open fails, nothing is reported, nothing crashes.
  std::wstring command = L"SEF|" + Wide(blocker) + L"\\x.txt|W";
  rig.Run(command.c_str(), L"data");
  EXPECT_EQ(ReadFile(blocker + "\\x.txt"), "<missing>");
  // A command without its third field is rejected before any file work.
  rig.Run(L"SEF|no-second-separator", L"data");
  EXPECT_EQ(rig.results.Joined(), "");
}

// --- wallpaper: SW -------------------------------------------------------------------------------

// A small JPEG made with the platform encoder.
std::vector<unsigned char> MakeJpeg() {
  // Encodes an 8×8, 24-bit BGR image with WIC into a stream backed by global memory. Any failure
  // returns an empty vector, which SetUp's size check reports.
  std::vector<unsigned char> bytes;
  IWICImagingFactory* factory = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return bytes;
  IStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  // TRUE makes the stream free its memory on Release, so the bytes are copied out before the
  // stream is released.
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (stream && SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(frame->SetSize(8, 8))) {
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    frame->SetPixelFormat(&format);
    BYTE pixels[8 * 8 * 3];
    // Fills the pixels with a varied pattern (i*7 wraps modulo 256) so the encoder has real image
    // data.
    for (int i = 0; i < 8 * 8 * 3; ++i) pixels[i] = static_cast<BYTE>(i * 7);
    if (SUCCEEDED(frame->WritePixels(8, 8 * 3, sizeof pixels, pixels)) && SUCCEEDED(frame->Commit()) &&
        SUCCEEDED(encoder->Commit())) {
      HGLOBAL global = nullptr;
      GetHGlobalFromStream(stream, &global);
      STATSTG stat = {};
      stream->Stat(&stat, STATFLAG_NONAME);
      const unsigned char* p = static_cast<const unsigned char*>(GlobalLock(global));
      // cbSize is the length of the encoded data in the stream, so only those bytes are copied.
      bytes.assign(p, p + stat.cbSize.LowPart);
      GlobalUnlock(global);
    }
  }
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  factory->Release();
  return bytes;
}

class ProcessorWallpaper : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM must be initialized on this thread before MakeJpeg creates the WIC factory.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    jpeg_ = MakeJpeg();
    ASSERT_GT(jpeg_.size(), 100u) << "the platform JPEG encoder made no image";
    // The first two bytes must be the JPEG start-of-image marker, checked the same way the
    // processor is expected to tell a JPEG from other content.
    ASSERT_EQ(jpeg_[0], 0xFF);
    ASSERT_EQ(jpeg_[1], 0xD8);
    rig_.shell.documents = temp_.Path();
    rig_.loader.files["gfx/photo.jpg"] = jpeg_;
    rig_.loader.files["my.pics/photo"] = jpeg_;
    // Content that is not a JPEG, used to check that SW leaves the wallpaper alone.
    const char* png = "\x89PNG\r\n\x1a\n not really";
    rig_.loader.files["gfx/other.png"] = std::vector<unsigned char>(png, png + std::strlen(png));
  }
  void TearDown() override { CoUninitialize(); }

  TempFolder temp_;
  Rig rig_;
  std::vector<unsigned char> jpeg_;
};

TEST_F(ProcessorWallpaper, JpegBecomesBitmapInDocumentsAndWallpaper) {
  std::string bmp = temp_.Path() + "\\photo.bmp";
  // An older file of that name is placed first, so the check below shows the bitmap replaced it.
  FILE* f = std::fopen(bmp.c_str(), "wb");  // an older file of that name is replaced
  std::fputs("old", f);
  std::fclose(f);
  rig_.Run(L"SW", L"gfx/photo.jpg");
  // The bitmap goes into the documents folder, named from the source's last part. The answer pairs
  // the argument with the bitmap's path.
  EXPECT_EQ(rig_.calls.Joined(), "Load(gfx/photo.jpg);SetWallpaper(" + bmp + ")");
  EXPECT_EQ(rig_.results.Joined(), "A:gfx/photo.jpg=" + bmp);
  std::string data = ReadFile(bmp);
  // The BMP headers take 54 bytes. Offset 18 holds the low byte of the width (8), and offset 28
  // holds the bits per pixel (24).
  ASSERT_GT(data.size(), 54u);
  EXPECT_EQ(data.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(data[18]), 8);   // width
  EXPECT_EQ(static_cast<unsigned char>(data[28]), 24);  // bits per pixel
}

TEST_F(ProcessorWallpaper, NameRuleUsesTheLastPathPart) {
  // "my.pics/photo" still yields photo.bmp, because the dot lies in the folder part. The
  // lower-case "sw" still matches.
  rig_.Run(L"sw", L"my.pics/photo");
  EXPECT_EQ(ReadFile(temp_.Path() + "\\photo.bmp").substr(0, 2), "BM");
}

TEST_F(ProcessorWallpaper, NotAJpegLeavesTheWallpaperAlone) {
  rig_.Run(L"SW", L"gfx/other.png");
  rig_.Run(L"SW", L"gfx/missing.jpg");
  // Both sources are loaded, but neither reaches SetWallpaper or produces an answer, and no bitmap
  // is written.
  EXPECT_EQ(rig_.calls.Joined(), "Load(gfx/other.png);Load(gfx/missing.jpg)");
  EXPECT_EQ(rig_.results.Joined(), "");
  EXPECT_EQ(ReadFile(temp_.Path() + "\\other.bmp"), "<missing>");
}

TEST_F(ProcessorWallpaper, NoDocumentsFolderEndsTheCommand) {
  rig_.shell.documents.clear();
  rig_.Run(L"SW", L"gfx/photo.jpg");
  // Without a documents folder the command stops after loading: no bitmap, no wallpaper, no
  // answer.
  EXPECT_EQ(rig_.calls.Joined(), "Load(gfx/photo.jpg)");
  EXPECT_EQ(rig_.results.Joined(), "");
}

}  // namespace
