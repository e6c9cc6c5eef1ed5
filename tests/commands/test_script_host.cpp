// The script engine as the processor's script host: CALL, EF and EXEC through CScriptEngineHost.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/fscommand_processor.h"
#include "commands/script_host_engine.h"
#include "recorders.h"
#include "script/script_engine.h"

namespace {

// Member order matters: each initializer takes the address of a member declared above it, and p is
// built from Roles(), which reads holder and host. Answers the processor sends through the results
// role land in results.
struct EngineRig {
  CallLog calls, results;
  RecordingResults holder{&results};
  FakeLoader loader{&calls};
  CScriptEngine engine{ScriptRoles{&loader}};
  CScriptEngineHost host{&engine};
  CFSCommandProcessor p{Roles()};
  CommandRoles Roles() {
    CommandRoles r;
    r.results = &holder;
    r.script = &host;
    return r;
  }
  EngineRig() {
    const char* script =
        "<game>"
        "<function name=\"onTick\" type=\"timer\"/>"
        "<function name=\"onBeat\" type=\"timer\"/>"
        "<function name=\"onKey\" type=\"input\"/>"
        "</game>";
    // The start script declares two functions of type timer and one of type input; LoadStartScript
    // reads it as init.xml from the fake loader.
    loader.files["init.xml"] = std::vector<unsigned char>(script, script + std::strlen(script));
  }
};

TEST(ScriptHost, ListsFunctionsOfAType) {
  EngineRig rig;
  ASSERT_EQ(rig.engine.LoadStartScript(), S_OK);
  // EF takes its type after either '|' or ';'. The answer lists matching names joined by '|' in
  // declaration order, or NULL when none match.
  rig.p.OnFSCommand(L"EF|timer", L"r");
  rig.p.OnFSCommand(L"EF;input", L"r");
  rig.p.OnFSCommand(L"EF|nothing", L"r");
  EXPECT_EQ(rig.results.Joined(), "A:r=onTick|onBeat;A:r=onKey;A:r=NULL");
}

TEST(ScriptHost, WithoutAScriptListingAnswersNull) {
  EngineRig rig;
  // LoadStartScript is never called here, so no script is loaded and a listing answers NULL.
  rig.p.OnFSCommand(L"EF|timer", L"r");
  EXPECT_EQ(rig.results.Joined(), "A:r=NULL");
}

TEST(ScriptHost, ExecRunsStatementsInTheGlobalScope) {
  EngineRig rig;
  // The EXEC argument is an element whose child statements run; the var defined here is then
  // visible to GetVariable.
  rig.p.OnFSCommand(L"EXEC", L"<s><var name=\"level\" expr=\"5\"/></s>");
  Value v;
  ASSERT_EQ(rig.engine.GetVariable("level", &v), S_OK);
  EXPECT_EQ(ValueToInt(v), 5);
}

TEST(ScriptHost, ExecOfTextWithoutAnElementDoesNothing) {
  EngineRig rig;
  EXPECT_EQ(rig.host.ExecuteText("just text"), E_FAIL);
  // A host built with no engine fails both ExecuteText and CallFunction with E_FAIL.
  CScriptEngineHost none;
  EXPECT_EQ(none.ExecuteText("<s/>"), E_FAIL);
  EXPECT_EQ(none.CallFunction("f"), E_FAIL);
}

}  // namespace
