/*
 * Unit tests for the movie language parser and runtime. Parse tests call ParseMovie directly and
 * inspect the Program structure and the first ParseError. Runtime tests load text into a layer
 * with LoadLayer and drive it with keys, mouse, timers, request completions and host calls. They
 * observe the effects through GetVariable (via Var), DisplayList, and the calls and traces
 * FakeHost records. Several tests check runtime limits: the per-event step budget, the
 * one-megabyte text cap, the 16-level nesting depth, and host calls that re-enter or reload the
 * running movie.
 */
#include <gtest/gtest.h>

#include <functional>

#include "movie_core.h"

using namespace movie;

namespace {

// Records everything the runtime asks of its host; hooks let a test act like a re-entrant host.
class FakeHost : public MovieHost {
 public:
  // trace holds every Trace line. calls holds ext, fs, dofs and open requests, each as a kind
  // prefix followed by "first|second".
  std::vector<std::string> trace, calls;
  // Timer id to interval in ms; an entry lives from StartTimer until StopTimer.
  std::map<int, int> timers;
  // Each URL is kept with its id, so a test can later complete that request with RequestDone.
  std::vector<std::pair<std::string, uint32_t>> requests;
  int invalidations = 0;
  // Runs inside CallExternal, so the test can call back into the runtime while the movie's action
  // is still executing.
  std::function<void(const std::string&, const std::string&)> onExternal;

  void Trace(const std::string& line) override { trace.push_back(line); }
  void CallExternal(const std::string& name, const std::string& arg) override {
    calls.push_back("ext " + name + "|" + arg);
    // Recording happens before the hook, so calls stays in issue order even when the hook triggers
    // more calls.
    if (onExternal) onExternal(name, arg);
  }
  void FsCommand(const std::string& c, const std::string& a) override { calls.push_back("fs " + c + "|" + a); }
  void DoFsCommand(const std::string& c, const std::string& a) override { calls.push_back("dofs " + c + "|" + a); }
  void RequestUrl(const std::string& url, uint32_t id) override { requests.push_back({url, id}); }
  void OpenUrl(const std::string& url, const std::string& target) override {
    calls.push_back("open " + url + "|" + target);
  }
  void StartTimer(int id, int ms) override { timers[id] = ms; }
  void StopTimer(int id) override { timers.erase(id); }
  void Invalidate() override { ++invalidations; }

  bool Traced(const std::string& line) const {
    for (const std::string& l : trace)
      if (l == line) return true;
    return false;
  }
  // Joins only lines starting with "error ", each followed by a newline. An empty result means no
  // errors, which tests compare with EXPECT_EQ against "".
  std::string Errors() const {
    std::string all;
    for (const std::string& l : trace)
      if (l.compare(0, 6, "error ") == 0) all += l + "\n";
    return all;
  }
};

// Relative paths resolve against its folder, for example "levels/x.txt" becomes
// ".../end_of_story/movies/levels/x.txt".
const char kBase[] = "http://zentrova.invalid/data.pak/end_of_story/movies/main.mov";

// "<undefined>" distinguishes a missing variable from one holding an empty string.
std::string Var(const MovieRuntime& rt, const char* name) {
  std::string v;
  return rt.GetVariable(name, &v) ? v : "<undefined>";
}

// Every argument is passed as InvokeArg::String. "<unhandled>" is returned when no handler took
// the call, and ok reports the same fact.
std::string Call(MovieRuntime& rt, const std::string& name, std::vector<std::string> args, bool* ok = nullptr) {
  std::vector<InvokeArg> a;
  for (auto& s : args) a.push_back({InvokeArg::String, s});
  std::string result;
  bool handled = rt.CallFunction(name, a, &result);
  if (ok) *ok = handled;
  return handled ? result : "<unhandled>";
}

}  // namespace

TEST(MovieParse, AFullMovieParsesCleanly) {
  // The leading bytes, CRLF endings, a comment line and a blank line must all be accepted without
  // errors.
  const char* text =
      "\xEF\xBB\xBF# a comment\r\n"
      "stage 400 300 #203040\r\n"
      "var score 0\n"
      "text label 10 10 \"Score: $score\" #FFFFFF 20\n"
      "box paddle 10 280 60 10 #ffcc00\n"
      "\n"
      "on load {\n"
      "  set score 1\n"
      "  if $score == 1 {\n"
      "    trace \"one\"\n"
      "  } else {\n"
      "    trace \"other\"\n"
      "  }\n"
      "}\n"
      "on timer 100 {\n}\n"
      "on key left {\n}\n"
      "on keyup {\n}\n"
      "on mouse down {\n}\n"
      "on click paddle {\n}\n"
      "on call onResult {\n return \"x\"\n}\n"
      "on got data {\n}\n";
  std::vector<ParseError> errors;
  Program p = ParseMovie(text, &errors);
  // The streamed message is built only on failure, so errors[0] is read only when it exists.
  ASSERT_TRUE(errors.empty()) << errors[0].line << ": " << errors[0].message;
  EXPECT_TRUE(p.hasStage);
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.height, 300);
  EXPECT_EQ(p.background, 0x203040u);
  // The setup holds var, text and box; the stage statement fills the fields above instead.
  EXPECT_EQ(p.setup.size(), 3u);
  // Handlers keep file order, which the indexed checks below rely on.
  ASSERT_EQ(p.handlers.size(), 8u);
  EXPECT_EQ(p.handlers[0].kind, EventKind::Load);
  ASSERT_EQ(p.handlers[0].body.size(), 2u);
  EXPECT_EQ(p.handlers[0].body[1].kind, ActionKind::If);
  EXPECT_EQ(p.handlers[0].body[1].body.size(), 1u);
  EXPECT_EQ(p.handlers[0].body[1].elseBody.size(), 1u);
  EXPECT_EQ(p.handlers[1].number, 100);
  // "left" resolves to key code 37, matching KeyNames.
  EXPECT_EQ(p.handlers[2].number, 37);
  EXPECT_EQ(p.handlers[3].kind, EventKind::KeyUp);
  // -1 when no key is named.
  EXPECT_EQ(p.handlers[3].number, -1);
  EXPECT_EQ(p.handlers[5].name, "paddle");
  EXPECT_EQ(p.handlers[6].name, "onResult");
}

TEST(MovieParse, BadLinesAreReportedWithTheirLineNumber) {
  struct Case {
    const char* text;
    int line;
    const char* message;  // a part of the message
  } cases[] = {
      {"wobble 1 2", 1, "unknown statement"},
      {"stage 0 100", 1, "stage takes"},
      {"stage 10 10 red", 1, "stage takes"},
      {"\non load {\n  jump 3\n}", 3, "unknown action 'jump'"},
      {"on load {\n  move a 1\n}", 2, "wrong number of words"},
      {"on load {\n  set 9x 1\n}", 2, "bad variable name"},
      {"on load {\n  set x 1 +\n}", 2, "set takes"},
      {"on load {\n  set x 1 ^ 2\n}", 2, "unknown operator"},
      {"on load {\n  get a.txt to v\n}", 2, "get takes"},
      {"on load {\n  if $a ~ 1 {\n  }\n}", 2, "unknown comparison"},
      {"on load {\n  trace \"open\n}", 2, "unterminated string"},
      {"on timer fast {\n}", 1, "bad timer interval"},
      {"on key nosuchkey {\n}", 1, "unknown key"},
      {"on mouse sideways {\n}", 1, "mouse takes"},
      {"on sunrise {\n}", 1, "unknown event"},
      {"on load\n", 1, "ends with {"},
      {"on load {\n  trace \"x\"\n", 1, "missing }"},
      {"}\n", 1, "unexpected }"},
      {"on load {\n} else {\n}\n", 1, "else without if"},
  };
  for (const Case& c : cases) {
    std::vector<ParseError> errors;
    ParseMovie(c.text, &errors);
    ASSERT_FALSE(errors.empty()) << "case: " << c.text;
    EXPECT_EQ(errors[0].line, c.line) << "case: " << c.text;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
        << "case: " << c.text << " got " << errors[0].message;
  }
}

TEST(MovieParse, EveryActionKeywordResolvesToItsKind) {
  struct Case {
    const char* line;
    ActionKind kind;
  } cases[] = {
      {"set a 1", ActionKind::Set},
      {"var a", ActionKind::Var},
      {"random a 1 6", ActionKind::Random},
      {"if 1 == 1 {\n}", ActionKind::If},
      {"box b 0 0 1 1", ActionKind::Box},
      {"text t 0 0 \"x\"", ActionKind::Text},
      {"show b", ActionKind::Show},
      {"hide b", ActionKind::Hide},
      {"move b 1 2", ActionKind::Move},
      {"color b #000000", ActionKind::Color},
      {"ext n", ActionKind::Ext},
      {"fscommand c", ActionKind::FsCommand},
      {"dofscommand c", ActionKind::DoFsCommand},
      {"get u into v", ActionKind::Get},
      {"open u", ActionKind::Open},
      {"loadmovie 1 u", ActionKind::LoadMovie},
      {"unloadmovie 1", ActionKind::UnloadMovie},
      {"trace x", ActionKind::Trace},
      {"return", ActionKind::Return},
      {"call f", ActionKind::Call},
  };
  for (const Case& c : cases) {
    std::vector<ParseError> errors;
    // Each line is wrapped in a load handler. Note that "get" needs "into": the form with "to"
    // fails in the bad-lines cases.
    Program p = ParseMovie(std::string("on load {\n") + c.line + "\n}\n", &errors);
    ASSERT_TRUE(errors.empty()) << "case: " << c.line << " got " << errors[0].message;
    ASSERT_EQ(p.handlers.size(), 1u) << "case: " << c.line;
    ASSERT_EQ(p.handlers[0].body.size(), 1u) << "case: " << c.line;
    EXPECT_EQ(p.handlers[0].body[0].kind, c.kind) << "case: " << c.line;
  }
  // At the top level the same keywords make the setup actions.
  std::vector<ParseError> errors;
  // Text without quotes is accepted as a setup text.
  Program p = ParseMovie("var a\nbox b 0 0 1 1\ntext t 0 0 x\n", &errors);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(p.setup.size(), 3u);
  EXPECT_EQ(p.setup[0].kind, ActionKind::Var);
  EXPECT_EQ(p.setup[1].kind, ActionKind::Box);
  EXPECT_EQ(p.setup[2].kind, ActionKind::Text);
}

TEST(MovieParse, OnlyKnownKeywordsMakeActions) {
  // "if" is an action only as a block; keywords are matched exactly.
  const char* lines[] = {"if 1 == 1", "If 1 == 1 {", "SET a 1", "else", "stage 10 10", "on load"};
  for (const char* line : lines) {
    std::vector<ParseError> errors;
    Program p = ParseMovie(std::string("on load {\n") + line + "\n}\n", &errors);
    ASSERT_EQ(errors.size(), 1u) << "case: " << line;
    EXPECT_EQ(errors[0].line, 2) << "case: " << line;
    // The word is the text before the first space: "If 1 == 1 {" gives "If", and "else" has no
    // space, so npos makes the whole line the word.
    std::string word = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(errors[0].message, "unknown action '" + word + "'") << "case: " << line;
    ASSERT_EQ(p.handlers.size(), 1u) << "case: " << line;
    // The rejected line adds no action, but its handler still exists.
    EXPECT_TRUE(p.handlers[0].body.empty()) << "case: " << line;
  }
}

TEST(MovieParse, KeyNames) {
  struct Case {
    const char* name;
    int vk;
  } cases[] = {{"left", 37}, {"RIGHT", 39}, {"space", 32}, {"enter", 13}, {"a", 65}, {"Z", 90},  {"7", 55},
               {"f1", 112},  {"f12", 123},  {"65", 65},    {"f25", -1},   {"", -1},  {"foo", -1}};
  // Names are case-insensitive. A single character maps to its character code, f1 to f12 map to
  // 112 to 123, and longer digit strings are read as codes. So "7" gives 55 but "65" gives 65;
  // anything else gives -1.
  for (const Case& c : cases) EXPECT_EQ(KeyCode(c.name), c.vk) << "case: " << c.name;
}

TEST(MovieRuntime, LoadRunsSetupThenLoadHandlersAndPaintsInterpolatedText) {
  FakeHost host;
  MovieRuntime rt(host);
  // The movie's own stage statement then replaces this default, so 640 becomes 320.
  rt.SetDefaultStage(640, 480);
  EXPECT_EQ(rt.StageWidth(), 640);
  rt.LoadLayer(0, kBase,
               "stage 320 200 #102030\n"
               "var who \"World\"\n"
               "text hello 5 6 \"Hello, $who! ${who}s $$5\" #00FF00 24\n"
               "box b 1 2 3 4\n"
               "on load {\n set who \"Movie\"\n hide b\n}\n");
  EXPECT_EQ(host.Errors(), "");
  EXPECT_TRUE(host.Traced(std::string("load layer=0 url=") + kBase + " handlers=1 errors=0"));
  EXPECT_EQ(rt.StageWidth(), 320);
  EXPECT_EQ(rt.StageHeight(), 200);
  EXPECT_EQ(rt.StageColor(), 0x102030u);
  auto items = rt.DisplayList();
  ASSERT_EQ(items.size(), 1u);  // the box is hidden
  EXPECT_EQ(items[0].kind, DrawItem::Text);
  // The text shows "Movie", the value set by the load handler after setup, so interpolation is not
  // fixed at setup. "${who}s" joins a name to following letters, and "$$" yields a literal "$".
  EXPECT_EQ(items[0].text, "Hello, Movie! Movies $5");
  EXPECT_EQ(items[0].color, 0x00FF00u);
  EXPECT_EQ(items[0].size, 24);
  EXPECT_EQ(items[0].x, 5);
  EXPECT_GT(host.invalidations, 0);
}

TEST(MovieRuntime, ParseErrorsAreTracedAndTheRestStillRuns) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase, "var a 1\nbogus\non load {\n set a 2\n}\n");
  // The error names the layer and the line of the bad statement, and parsing continues to the load
  // handler.
  EXPECT_TRUE(host.Traced("error layer=0 line=2 unknown statement 'bogus'"));
  EXPECT_EQ(Var(rt, "a"), "2");
}

TEST(MovieRuntime, ArithmeticComparisonsAndRandom) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase,
               "on load {\n"
               " set a 7\n set b $a * 6\n set c $b / 5\n set d $b % 5\n set e $a - 10\n"
               " if 10 > 9 {\n  set numeric yes\n } else {\n  set numeric no\n }\n"
               " if abc < abd {\n  set text yes\n }\n"
               " if $missing == \"\" {\n  set undefinedIsEmpty yes\n }\n"
               " random r 3 5\n"
               " set z $a / 0\n"
               " set w x + 1\n"
               "}\n");
  // 7 * 6 = 42; then integer division gives 42 / 5 = 8, 42 % 5 = 2, and 7 - 10 = -3.
  EXPECT_EQ(Var(rt, "b"), "42");
  EXPECT_EQ(Var(rt, "c"), "8");
  EXPECT_EQ(Var(rt, "d"), "2");
  EXPECT_EQ(Var(rt, "e"), "-3");
  EXPECT_EQ(Var(rt, "numeric"), "yes");  // compared as numbers, not as text ("10" < "9")
  EXPECT_EQ(Var(rt, "text"), "yes");
  EXPECT_EQ(Var(rt, "undefinedIsEmpty"), "yes");
  int r = std::stoi(Var(rt, "r"));
  EXPECT_GE(r, 3);
  EXPECT_LE(r, 5);
  // A failed set leaves the variable untouched, here still undefined.
  EXPECT_EQ(Var(rt, "z"), "<undefined>");
  EXPECT_TRUE(host.Traced("error layer=0 line=19 division by zero"));
  EXPECT_TRUE(host.Traced("error layer=0 line=20 not a number: 'x'"));
}

TEST(MovieRuntime, HostCallbacksRunCallHandlersWithArguments) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase,
               "on call onResult {\n set got \"$1/$2/$argc\"\n return \"<$1>\"\n}\n"
               "on call quiet {\n set q 1\n}\n");
  std::string result;
  ASSERT_TRUE(
      rt.InvokeXml("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>a &amp; b</string>"
                   "<number>5</number></arguments></invoke>",
                   &result));
  // The trace shows the XML entity decoded and the number argument unquoted.
  EXPECT_TRUE(host.Traced("call onResult args=[\"a & b\",5]"));
  // $1 and $2 are the arguments and $argc is their count.
  EXPECT_EQ(Var(rt, "got"), "a & b/5/2");
  // The returned text is escaped back into XML inside a string element.
  EXPECT_EQ(result, "<string>&lt;a &amp; b&gt;</string>");
  bool ok = false;
  // A handler without return counts as handled and yields "<undefined/>".
  EXPECT_EQ(Call(rt, "quiet", {}, &ok), "<undefined/>");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Call(rt, "nobody", {}, &ok), "<unhandled>");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(rt.InvokeXml("<nonsense/>", &result));
  // Unparsable invoke XML is traced with "?" in place of the name.
  EXPECT_TRUE(host.Traced("call ? bad invoke xml=<nonsense/>"));
}

TEST(MovieRuntime, HostActionsCarryInterpolatedTexts) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase,
               "var n 3\n"
               "on load {\n"
               " ext \"IHS|catch|10|$n\" rank\n"
               " fscommand OSFC on\n"
               " dofscommand \"SK|best\" \"$n points\"\n"
               " ext GF\n"
               " open http://example.invalid/x\n"
               " open help.html _self\n"
               " trace \"two\\nlines\"\n"
               "}\n");
  // The name is interpolated and the argument appended after "|". An ext without an argument ends
  // in "|", and open without a target defaults to _blank.
  std::vector<std::string> expected = {"ext IHS|catch|10|3|rank",
                                       "fs OSFC|on",
                                       "dofs SK|best|3 points",
                                       "ext GF|",
                                       "open http://example.invalid/x|_blank",
                                       "open help.html|_self"};
  EXPECT_EQ(host.calls, expected);
  EXPECT_TRUE(host.Traced("ext IHS|catch|10|3 arg=rank"));
  EXPECT_TRUE(host.Traced("fscommand OSFC arg=on"));
  EXPECT_TRUE(host.Traced("dofscommand SK|best arg=3 points"));
  EXPECT_TRUE(host.Traced("open url=http://example.invalid/x target=_blank"));
  // The movie text holds a backslash and an n, which the trace keeps literally rather than as a
  // newline.
  EXPECT_TRUE(host.Traced("trace two\\nlines"));
}

// A host answers ExternalInterface calls by calling the movie back before evaluate returns.
TEST(MovieRuntime, ExternalCallsMayReenterTheMovie) {
  FakeHost host;
  MovieRuntime rt(host);
  // The hook answers by invoking onResult with the ext argument plus "-answer", before
  // CallExternal returns.
  host.onExternal = [&](const std::string& name, const std::string& arg) {
    std::string r;
    rt.InvokeXml("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>" + arg +
                     "-answer</string></arguments></invoke>",
                 &r);
  };
  rt.LoadLayer(0, kBase,
               "on load {\n set log start\n ext LK|best best\n set log \"$log,after\"\n}\n"
               "on call onResult {\n set log \"$log,$1\"\n}\n");
  // The callback's entry lands between "start" and "after", so it ran in the middle of the load
  // handler.
  EXPECT_EQ(Var(rt, "log"), "start,best-answer,after");
}

// Guards against a layer being freed while its own handler still runs (the host may reload the
// movie from inside an ExternalInterface call).
TEST(MovieRuntime, ReplacingTheRunningLayerFromAHostCallIsSafe) {
  FakeHost host;
  MovieRuntime rt(host);
  // Loading into layer 0 from inside the hook replaces the layer whose handler is running.
  host.onExternal = [&](const std::string&, const std::string&) { rt.LoadLayer(0, kBase, "var replaced yes\n"); };
  rt.LoadLayer(0, kBase, "on load {\n ext RELOAD\n set after 1\n move nothing 1 2\n}\n");
  EXPECT_EQ(Var(rt, "replaced"), "yes");
  EXPECT_EQ(Var(rt, "after"), "1");  // the old handler finishes on its own copy of the program
}

TEST(MovieRuntime, ExponentialWorkStopsAtTheEventsStepBudgetAndTheNextEventRuns) {
  FakeHost host;
  MovieRuntime rt(host);
  // Calling itself three times within 16 levels would be 3^15 runs of the handler.
  rt.LoadLayer(0, kBase,
               "var n 0\non call f {\n set n $n + 1\n call f\n call f\n call f\n}\non load {\n call f\n}\n"
               "on key {\n set pressed yes\n}\n");
  EXPECT_NE(host.Errors().find("too much work for one event"), std::string::npos) << host.Errors();
  // Far below 3^15, so the budget cut the event short.
  EXPECT_LT(std::stoll(Var(rt, "n")), 100000);
  rt.KeyDown(32);
  EXPECT_EQ(Var(rt, "pressed"), "yes") << "the budget is per event";
}

TEST(MovieRuntime, TextMadeCountsTowardsTheEventsBudget) {
  FakeHost host;
  MovieRuntime rt(host);
  // Each call makes 64 KB of text; counted by actions alone, the event would copy gigabytes.
  std::string movie = "var a x\nvar n 0\non call f {\n set n $n + 1\n set b $a$a\n call f\n call f\n call f\n}\n";
  movie += "on load {\n";
  // Fifteen doublings of the one-byte "x" give 2^15 = 32768 bytes, so each call's "set b $a$a"
  // makes 64 KB.
  for (int i = 0; i < 15; ++i) movie += " set a $a$a\n";  // 32 KB
  rt.LoadLayer(0, kBase, movie + " call f\n}\n");
  EXPECT_NE(host.Errors().find("too much work for one event"), std::string::npos) << host.Errors();
  EXPECT_LT(std::stoll(Var(rt, "n")), 2000) << "about 64 steps per call for its text";
}

TEST(MovieRuntime, TextsAreCutAtOneMegabyte) {
  FakeHost host;
  MovieRuntime rt(host);
  std::string movie = "var a x\non load {\n";
  // Thirty doublings would give 2^30 bytes; the value is capped at exactly 2^20.
  for (int i = 0; i < 30; ++i) movie += " set a $a$a\n";  // 2^30 bytes uncut
  rt.LoadLayer(0, kBase, movie + "}\n");
  EXPECT_EQ(Var(rt, "a").size(), 1u << 20);
}

TEST(MovieRuntime, RunawayRecursionStops) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase, "var n 0\non call loop {\n set n $n + 1\n call loop\n}\non load {\n call loop\n}\n");
  EXPECT_EQ(Var(rt, "n"), "15");  // the load handler is the first of 16 levels
  // The depth limit is reported as an error trace.
  EXPECT_NE(host.Errors().find("nested too deeply"), std::string::npos);
}

TEST(MovieRuntime, TimersStartWithTheLayerAndStopWithIt) {
  FakeHost host;
  MovieRuntime rt(host);
  // The first-declared timer gets the lower id (begin holds 50). The interval 1 is raised to 10.
  rt.LoadLayer(0, kBase, "var t 0\non timer 50 {\n set t $t + 1\n}\non timer 1 {\n}\n");
  ASSERT_EQ(host.timers.size(), 2u);
  int first = host.timers.begin()->first;
  EXPECT_EQ(host.timers.begin()->second, 50);
  EXPECT_EQ(host.timers.rbegin()->second, 10);  // clamped to the shortest interval
  rt.Timer(first);
  rt.Timer(first);
  rt.Timer(9999);  // unknown ids are ignored
  EXPECT_EQ(Var(rt, "t"), "2");
  // Reloading layer 0 stops its old timers and starts only the new one.
  rt.LoadLayer(0, kBase, "on timer 20 {\n}\n");
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers.begin()->second, 20);
  rt.Timer(first);  // a stopped timer that still fires once does nothing
  EXPECT_EQ(Var(rt, "t"), "2");
  // Halt stops every running timer.
  rt.Halt();
  EXPECT_TRUE(host.timers.empty());
}

TEST(MovieRuntime, KeysAndMouse) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase,
               "var keys \"\"\nvar clicks 0\n"
               "box btn 10 10 20 20\nbox hidden 0 0 100 100\n"
               "on key {\n set keys \"$keys,$key\"\n}\n"
               "on key left {\n set left yes\n}\n"
               "on keyup space {\n set up yes\n}\n"
               "on mouse down {\n set at \"$x,$y\"\n move btn 500 500\n}\n"
               "on mouse move {\n set moved \"$x,$y\"\n}\n"
               "on click btn {\n set clicks $clicks + 1\n}\n"
               "on click hidden {\n set hiddenClicked yes\n}\n"
               "on load {\n hide hidden\n}\n");
  // "on key" fires for both presses, and "on key left" fires for 37 only. KeyUp 37 matches no
  // handler, while KeyUp 32 fires "keyup space". keys starts empty, so the result begins with a
  // comma.
  rt.KeyDown(65);
  rt.KeyDown(37);
  rt.KeyUp(37);
  rt.KeyUp(32);
  EXPECT_EQ(Var(rt, "keys"), ",65,37");
  EXPECT_EQ(Var(rt, "left"), "yes");
  EXPECT_EQ(Var(rt, "up"), "yes");
  rt.Mouse(MouseKind::Move, 3, 4);
  EXPECT_EQ(Var(rt, "moved"), "3,4");
  rt.Mouse(MouseKind::Down, 15, 15);  // hit is decided before the handler moves the box away
  EXPECT_EQ(Var(rt, "at"), "15,15");
  EXPECT_EQ(Var(rt, "clicks"), "1");
  // The box now sits at 500,500, so the same point misses it.
  rt.Mouse(MouseKind::Down, 15, 15);
  EXPECT_EQ(Var(rt, "clicks"), "1");
  // Hidden boxes receive no clicks.
  EXPECT_EQ(Var(rt, "hiddenClicked"), "<undefined>");
}

TEST(MovieRuntime, FileRequestsResolveAgainstTheMovieAndFillAVariable) {
  FakeHost host;
  MovieRuntime rt(host);
  // $n is undefined and interpolates to nothing, so the URL ends in "levels/.txt".
  rt.LoadLayer(0, kBase,
               "on load {\n get \"levels/$n.txt\" into level\n}\non got level {\n set seen \"$level@$url\"\n}\n");
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].first, "http://zentrova.invalid/data.pak/end_of_story/movies/levels/.txt");
  uint32_t id = host.requests[0].second;
  EXPECT_TRUE(rt.IsRequest(id));
  // The URL passed here is not used: $url in the got handler shows the request's resolved URL.
  rt.RequestDone(id, "ignored", "LEVEL DATA");
  EXPECT_FALSE(rt.IsRequest(id));
  EXPECT_EQ(Var(rt, "seen"), "LEVEL DATA@http://zentrova.invalid/data.pak/end_of_story/movies/levels/.txt");
  rt.RequestDone(id, "", "again");  // a second notification for the same id is ignored
  EXPECT_EQ(Var(rt, "level"), "LEVEL DATA");
}

TEST(MovieRuntime, LayersLoadFromRequestsAndResolveAgainstTheirOwnUrl) {
  FakeHost host;
  MovieRuntime rt(host);
  // loadmovie resolves its path against the main movie's folder, like get.
  rt.LoadLayer(0, kBase, "on load {\n loadmovie 2 extra/layer.mov\n}\non call ping {\n return main\n}\n");
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_TRUE(
      host.Traced("loadmovie layer=2 url=http://zentrova.invalid/data.pak/end_of_story/movies/extra/layer.mov"));
  const std::string layerUrl = "http://zentrova.invalid/data.pak/end_of_story/movies/extra/layer.mov";
  // The new layer's own get resolves against layerUrl's folder, ".../movies/extra/".
  rt.RequestDone(host.requests[0].second, layerUrl,
                 "box l2 0 0 5 5\non load {\n get data.txt into d\n}\non call ping {\n return layer\n}\n");
  EXPECT_TRUE(rt.HasLayer(2));
  ASSERT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(host.requests[1].first, "http://zentrova.invalid/data.pak/end_of_story/movies/extra/data.txt");
  // Only layer 2's box is drawn; layer 0 has no objects.
  EXPECT_EQ(rt.DisplayList().size(), 1u);
  EXPECT_EQ(Call(rt, "ping", {}), "<string>main</string>");  // the lowest layer answers first
  rt.RequestLayer(-1, "doc.xml");                            // fetched only
  ASSERT_EQ(host.requests.size(), 3u);
  rt.RequestDone(host.requests[2].second, "", "stage 1 1\n");
  // A negative layer only fetches: nothing is loaded, and the stage statement in the text leaves
  // the width at 800.
  EXPECT_FALSE(rt.HasLayer(-1));
  EXPECT_EQ(rt.StageWidth(), 800);
  // Unloading layer 2 removes its box from the display list.
  rt.UnloadLayer(2);
  EXPECT_TRUE(rt.DisplayList().empty());
}

TEST(MovieRuntime, HostVariablesAcceptFlashStylePaths) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase, "var gameclose off\n");
  std::string v;
  // The "_root.", "/:" and "_level0." prefixes all name the same plain variable.
  ASSERT_TRUE(rt.GetVariable("_root.gameclose", &v));
  EXPECT_EQ(v, "off");
  ASSERT_TRUE(rt.GetVariable("/:gameclose", &v));
  rt.SetVariable("_level0.gameclose", "on");
  EXPECT_EQ(Var(rt, "gameclose"), "on");
  EXPECT_FALSE(rt.GetVariable("nothing", &v));
}

TEST(MovieRuntime, AHaltedRuntimeDoesNothing) {
  FakeHost host;
  MovieRuntime rt(host);
  rt.LoadLayer(0, kBase, "on key {\n set k 1\n}\non call f {\n return x\n}\n");
  // After Halt, events are ignored, calls go unhandled, and later loads produce no trace at all.
  rt.Halt();
  rt.KeyDown(65);
  EXPECT_EQ(Var(rt, "k"), "<undefined>");
  bool ok = true;
  Call(rt, "f", {}, &ok);
  EXPECT_FALSE(ok);
  size_t before = host.trace.size();
  rt.LoadLayer(0, kBase, "var a 1\n");
  EXPECT_EQ(host.trace.size(), before);
}

// Guards against crashes and reads past the end on broken movies: every text must load, report
// its errors and leave a usable runtime.
TEST(MovieRuntime, MalformedMoviesLoadWithoutHarm) {
  const std::string cases[] = {
      "",
      "\n\n\r\n",
      "\xEF\xBB\xBF",
      "on",
      "on {",
      "on load {",
      "on load {\n if {\n",
      "on load {\n if 1 == 1 {\n } else {\n } else {\n}\n}\n",
      "on load {\n } else {\n}\n",
      "on load {\n set x ${unclosed\n set y $\n set z \"$\"\n trace \"$x|$y|$z\"\n}\n",
      "text t 0 0 \"${\"\nbox b 1 1 1 1 #GGGGGG\non load {\n box c x y 1 1\n color b red\n}\n",
      "\"quoted\" statement\non load {\n \"quoted\" action\n}\n",
      "stage 99999 1\nstage 10 10 #00000\n",
      "on timer 0 {\n}\non timer -5 {\n}\non timer 99999999999999999999 {\n}\n",
      "on load {\n" + std::string(5000, 'x') + "\n}\n",
      "on load {\n loadmovie x y\n unloadmovie 99\n get \"\" into v\n open \"\"\n}\n",
      "on load {\n set n 9223372036854775807 + 1\n set m -9223372036854775807 - 10\n set d -7 / 2\n"
      " set big 999999999999999999 * 999999999999999999\n set big $big * $big\n set q $big / -1\n"
      " set r $big % -1\n random w -999999999999999999 999999999999999999\n}\n",
  };
  // Each case gets a fresh host and runtime and touches every entry point once. The only
  // requirement is that layer 0 exists afterwards.
  for (const std::string& text : cases) {
    FakeHost host;
    MovieRuntime rt(host);
    rt.LoadLayer(0, kBase, text);
    rt.KeyDown(65);
    rt.Mouse(MouseKind::Down, 1, 1);
    // The loop iterates over a copy, because Timer may start or stop timers and change host.timers
    // mid-loop.
    for (const auto& t : std::map<int, int>(host.timers)) rt.Timer(t.first);
    rt.DisplayList();
    std::string r;
    rt.InvokeXml("<invoke name=\"x\"><arguments></arguments></invoke>", &r);
    EXPECT_TRUE(rt.HasLayer(0)) << "case: " << text.substr(0, 60);
  }
}
