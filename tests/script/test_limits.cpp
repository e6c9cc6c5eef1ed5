// Hostile start scripts against the engine's limits, each on a thread with half the stack of the
// player's main thread: every one must end by itself (or fail to load, which is the start-up
// failure message), and the engine must serve the next command afterwards. Natively (against the
// VARIANT stand-in, with the sanitizers) the same scripts run on the test's own stack.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "script/script_limits.h"

namespace {

using namespace script_limits;

// Half the 1 MB the player's main thread has: what the engine may take of it at most.
const size_t kStack = 512 * 1024;

// Runs f on a thread with a stack of the given size; a stack overflow ends the whole test program.
void RunOnStack(size_t bytes, const std::function<void()>& f) {
#ifndef _WIN32
  (void)bytes;  // frames of a native sanitized build are no measure of the player's
  f();
#else
  struct Call {
    const std::function<void()>* f;
    static DWORD WINAPI Run(void* p) {
      (*static_cast<Call*>(p)->f)();
      return 0;
    }
  } call{&f};
  HANDLE thread = CreateThread(nullptr, bytes, &Call::Run, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#endif
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
std::string Nested(const std::string& open, const std::string& close, int n, const std::string& inside) {
  return Repeat(open, n) + inside + Repeat(close, n);
}

const std::string kTrue = "<if expr1='1' expr2='1' op='=='>";
const std::string kPing = "<function name='ping'><fscommand name=\"'pong'\"/></function>";
const std::string kAfter = "<fscommand name=\"'after'\"/>";

// Counts results instead of keeping them; acts on the commands a script sends to the processor.
class HostilePlayer : public RecordingPlayer {
 public:
  size_t resultCharacters = 0;
  HRESULT AddResult(const char*, const Value& value) override {
    resultCharacters += static_cast<size_t>(ValueToWide(value).GetLength());
    return S_OK;
  }
  HRESULT SendCommand(const char* command, const char* argument) override {
    if (std::strcmp(command, "THROW") == 0) throw std::bad_alloc();
    return RecordingPlayer::SendCommand(command, argument);
  }
};

class ThrowingLoader : public IFileLoader {
 public:
  LoadedContent Load(const char*, const char*) override { throw std::bad_alloc(); }
};

struct HostileCase {
  const char* shape;  // the fault it guards against
  std::vector<std::pair<std::string, std::string>> files;
  bool loads;      // false: the start script fails to load (the start-up failure message)
  Calls commands;  // what the run sends to the player
};

struct Outcome {
  HRESULT load = E_FAIL;
  Calls commands;
  Calls afterwards;  // a fresh command after the start-up
  size_t resultCharacters = 0;
  std::string s;  // the variable s, if any
};

Outcome RunHostile(const HostileCase& c) {
  Outcome out;
  RunOnStack(kStack, [&] {
    FakeFileLoader loader;
    HostilePlayer player;
    CMainFrameCtx frame;
    CScriptEngine engine{player.Roles(&loader)};
    loader.Add("init.xml", c.files[0].second);
    for (size_t i = 1; i < c.files.size(); ++i) loader.Add(c.files[i].first, c.files[i].second);
    out.load = engine.LoadStartScript();
    if (FAILED(out.load)) return;
    engine.SetParent(&frame);
    engine.Execute(engine.Script(), &engine);
    out.commands = player.calls;
    player.calls.clear();
    engine.CallFunction("ping");
    out.afterwards = player.calls;
    out.resultCharacters = player.resultCharacters;
    Value s;
    if (SUCCEEDED(engine.GetVariable("s", &s))) out.s = ValueToAnsi(s).Text();
  });
  return out;
}

std::vector<std::pair<std::string, std::string>> Script(const std::string& body) {
  return {{"init.xml", "<g>" + kPing + body + "</g>"}};
}

// Files f0.xml ... f<count-1>.xml, each holding `levels` levels; file i includes file i+1
// `includes` times at its deepest level.
std::vector<std::pair<std::string, std::string>> Chain(int count, int levels, int includes) {
  std::vector<std::pair<std::string, std::string>> files = Script("<include url='f0.xml'/>");
  for (int i = 0; i < count; ++i) {
    std::string next = i + 1 < count ? Repeat("<include url='f" + std::to_string(i + 1) + ".xml'/>", includes) : "";
    files.push_back({"f" + std::to_string(i) + ".xml", Nested("<a>", "</a>", levels, next)});
  }
  return files;
}

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  cases.push_back({"stack: a function calling itself inside 50 nested ifs",
                   Script("<function name='f'>" + Nested(kTrue, "</if>", 50, "<call name='f'/>") +
                          "</function><call name='f'/>" + kAfter),
                   true,
                   {"SendCommand after|"}});
  cases.push_back({"stack: a self-calling function with parentheses 250 deep",
                   Script("<function name='f'><trace expr='" + Nested("(", ")", 250, "f()") + "'/></function>" +
                          "<call name='f'/>" + kAfter),
                   true,
                   {"SendCommand after|"}});
  cases.push_back({"stack: includes chained 20 files deep, each nested 900 levels", Chain(20, 900, 1), false, {}});
  cases.push_back({"truncation: a start script nested 1,001 levels, then more statements",
                   Script(Nested("<a>", "</a>", 1000, "") + kAfter),
                   false,
                   {}});
  cases.push_back({"truncation: 5,000 nested sets", Script(Nested("<set var='v'>", "</set>", 5000, "")), false, {}});
  // Each statement of the start script is a unit of its own: the runaway one fails alone, and the
  // script's later statements (its window, its movie, its quit) still run.
  cases.push_back({"work: a function calling itself twice",
                   Script("<function name='f'><call name='f'/><call name='f'/></function><call name='f'/>" + kAfter),
                   true,
                   {"SendCommand after|"}});
  cases.push_back({"work: 25 files each including the next twice", Chain(25, 1, 2), false, {}});
  cases.push_back({"work: a function calling itself twice, with a 1 MB attribute",
                   Script("<function name='f'><call name='f' pad='" + std::string(1 << 20, 'x') +
                          "'/><call name='f'/></function><call name='f'/>" + kAfter),
                   true,
                   {"SendCommand after|"}});
  cases.push_back({"work: 100,000 ifdef blocks opened side by side",
                   Script("<define name='A'/>" + Repeat("<ifdef name='A'><x/></ifdef>", 100000)),
                   false,
                   {}});
  std::string defines = "<define name='D0' value='0123456789'/>";
  for (int i = 1; i <= 28; ++i)
    defines += "<define name='D" + std::to_string(i) + "' value='#D" + std::to_string(i - 1) + "##D" +
               std::to_string(i - 1) + "#'/>";
  cases.push_back({"memory: 28 doubling defines", Script(defines + "<var name='s' expr=\"'#D28#'\"/>"), false, {}});
  cases.push_back({"memory: a self-calling function doubling a string",
                   Script("<var name='s' expr=\"'x'\"/><function name='f'><assign name='s' expr='s+s'/>"
                          "<call name='f'/></function><call name='f'/>" +
                          kAfter),
                   true,
                   {"SendCommand after|"}});  // copying megabytes of text spends the call's work
  cases.push_back({"memory: 1,000 nested sets (each serializes all below it)",
                   Script(Nested("<set var='v'>", "</set>", 998, "")),
                   true,
                   {}});
  cases.push_back({"memory: 1,000 nested true ifs (each copies all below it)",
                   Script(Nested(kTrue, "</if>", 998, "<fscommand name=\"'deep'\"/>") + kAfter),
                   true,
                   {"SendCommand after|"}});
  auto data = Script("<element select='d/i' url='d.xml'/>" + kAfter);
  std::string forty = "<d>" + Repeat("<i/>", 10 * 1000 * 1000) + "</d>";
  data.push_back({"d.xml", forty});
  cases.push_back({"memory: a 40 MB data file read by element", data, true, {"SendCommand after|"}});
  cases.push_back({"memory: a player call that runs out of memory",
                   Script("<fscommand name=\"'THROW'\"/>" + kAfter),
                   true,
                   {"SendCommand after|"}});
  return cases;
}

TEST(EngineLimits, HostileScriptsEndByThemselves) {
  for (const HostileCase& c : Cases()) {
    Outcome out = RunHostile(c);
    if (!c.loads) {
      EXPECT_EQ(E_OUTOFMEMORY, out.load) << c.shape;
      continue;
    }
    ASSERT_EQ(S_OK, out.load) << c.shape;
    EXPECT_EQ(c.commands, out.commands) << c.shape;
    EXPECT_EQ(Calls{"SendCommand pong|"}, out.afterwards) << c.shape << ": the next command runs afresh";
    EXPECT_LE(out.s.size(), static_cast<size_t>(kMaxTextLength)) << c.shape;
    EXPECT_LE(out.resultCharacters, static_cast<size_t>(kMaxSteps * kCharactersPerStep)) << c.shape;
  }
}

// Guards against an allocation failure while loading ending the process.
TEST(EngineLimits, OutOfMemoryWhileLoadingFailsTheLoad) {
  ThrowingLoader loader;
  CScriptEngine engine{ScriptRoles{&loader}};
  EXPECT_EQ(E_OUTOFMEMORY, engine.LoadStartScript());
  EXPECT_EQ(nullptr, engine.Script());
}

// Guards against one runaway statement of the start script failing every later one, while the run
// as a whole still ends: statements share at most kStartupRunUnits units' worth of steps.
TEST_F(EngineTest, EachStartScriptStatementHasItsOwnWork) {
  const int64_t unit = 10000;
  const std::string runaway = "<function name='f'><call name='f'/><call name='f'/></function>";
  // Ordinary statements of a few steps each: together several units' worth, within the run's.
  std::string ordinary;
  for (int i = 0; i < 5000; ++i)
    ordinary += "<var name='v" + std::to_string(i) + "' expr='" + std::to_string(i) + "'/>";
  struct Case {
    const char* shape;
    int runaways;  // statements that spend their whole unit, before the rest
    bool withOrdinary;
    bool afterRuns;
  } cases[] = {
      {"one runaway statement", 1, false, true},
      {"runaway statements short of the run's limit", kStartupRunUnits - 1, false, true},
      {"runaway statements past the run's limit", kStartupRunUnits + 1, false, false},
      {"5,000 ordinary statements", 0, true, true},
  };
  for (const Case& c : cases) {
    FakeFileLoader files;
    RecordingPlayer recorder;
    CScriptEngine fresh{recorder.Roles(&files)};
    fresh.SetStepLimit(unit);
    files.Add("init.xml", "<g>" + runaway + Repeat("<call name='f'/>", c.runaways) + (c.withOrdinary ? ordinary : "") +
                              kAfter + "</g>");
    ASSERT_EQ(S_OK, fresh.LoadStartScript()) << c.shape;
    fresh.SetParent(&frame);
    fresh.Execute(fresh.Script(), &fresh);
    EXPECT_EQ(c.afterRuns ? Calls{"SendCommand after|"} : Calls{}, recorder.calls) << c.shape;
    Value v;
    EXPECT_EQ(c.withOrdinary ? S_OK : E_FAIL, fresh.GetVariable("v4999", &v)) << c.shape;
  }
}

// Guards against work without end in a command: spent work fails the rest of that command only.
TEST_F(EngineTest, SpentWorkEndsOnlyItsOwnUnit) {
  Start("<g><function name='f'><call name='f'/><call name='f'/></function>" + kPing + "</g>");
  EXPECT_EQ(S_OK, engine.CallFunction("f"));
  Value v;
  EXPECT_EQ(E_FAIL, engine.Evaluate("f()", &engine, &v)) << "a timer's expression is a unit of its own";
  engine.CallFunction("ping");
  EXPECT_EQ(Calls{"SendCommand pong|"}, player.calls);
}

// Guards against element statements in a function's body (which runs on a copy) counting towards
// what the start script may grow by: a function that selects from data would stop working for the
// rest of the game after enough calls.
TEST_F(EngineTest, ElementStatementsInCopiesNeverUseTheScriptsGrowth) {
  std::string items;
  for (int i = 0; i < 1000; ++i) items += "<i/>";
  loader.Add("d.xml", "<d>" + items + "</d>");
  Start(
      "<g><function name='pick'><if expr1='1' expr2='1' op=='=='><set var='r'>"
      "<element select='d/i[position()&gt;0]' url='d.xml'/></set></if></function></g>");
  // 600 calls select 600,000 nodes in all, past what the script itself may take in.
  for (int call = 0; call < 600; ++call) {
    player.calls.clear();
    engine.CallFunction("pick");
    ASSERT_EQ(1u, player.calls.size()) << "call " << call;
    const std::string& result = player.calls[0];
    size_t items = 0;
    for (size_t at = result.find("<i/>"); at != std::string::npos; at = result.find("<i/>", at + 1)) ++items;
    ASSERT_EQ(1000u, items) << "call " << call << ": " << result.substr(0, 80);
  }
}

// Guards the work of elements that are no statement: each takes one step, as each statement is
// visited for one, however its name is resolved. A var statement with short attributes takes three:
// the visit, its attributes and its expression.
TEST_F(EngineTest, ElementsThatAreNoStatementTakeAStepEach) {
  const int64_t unit = 100;
  const std::string others[] = {"<note/>", "<variable/>", "<VA/>", "<If_/>", "<ifdef/>", "<function/>"};
  struct Case {
    int others;
    bool runs;
  } cases[] = {{0, true}, {97, true}, {98, false}};
  engine.SetStepLimit(unit);
  for (const Case& c : cases) {
    std::string text = "<s>";
    for (int i = 0; i < c.others; ++i) text += others[i % 6];
    std::string name = "x" + std::to_string(c.others);
    RunText(text + "<VAR name='" + name + "' expr='1'/></s>");
    EXPECT_EQ(c.runs ? "I4:1" : "undefined", Var(name.c_str())) << c.others << " elements before the statement";
  }
}

}  // namespace
